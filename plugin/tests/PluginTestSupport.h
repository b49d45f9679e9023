#pragma once

// What the processor's tests share: the plug-in framework's message loop on a thread of its own,
// a play head the test sets, and an engine that records what each of its blocks received.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "plugin/WYNAudioProcessor.h"
#include "processor/tests/TestEngine.h"

namespace plugin_test {

// The message thread of the whole test program: the update queue's jobs run here.
class MessageThread
{
public:
    static MessageThread& instance()
    {
        static MessageThread thread;
        return thread;
    }

    // Runs fn on the message thread and returns when it has run.
    void run(const std::function<void()>& fn)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync([&] {
            fn();
            done.signal();
        });
        done.wait();
    }

    // Waits until pred holds, letting the message thread run meanwhile; false on timeout (which
    // only bounds a hang).
    bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until)
        {
            bool holds = false;
            run([&] { holds = pred(); });
            if (holds)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

private:
    MessageThread()
    {
        juce::WaitableEvent ready;
        mThread = std::thread([this, &ready] {
            juce::initialiseJuce_GUI();
            auto* manager = juce::MessageManager::getInstance();
            manager->setCurrentThreadAsMessageThread();
            ready.signal();
            manager->runDispatchLoop();
            // stop()'s post may still hold the queue's lock after its message has run: the queue
            // is deleted only once that post has returned.
            mStopPosted.wait();
            juce::shutdownJuce_GUI();
        });
        ready.wait();
    }

    ~MessageThread() { stop(); }

public:
    // Ends the loop; from the test program's tear-down, while the framework is still whole.
    void stop()
    {
        if (!mThread.joinable())
            return;
        // Stopped from its own thread: stopDispatchLoop writes to the manager after posting, and
        // the loop's thread deletes the manager as soon as it has stopped.
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        mStopPosted.signal();
        mThread.join();
    }

private:
    juce::WaitableEvent mStopPosted;
    std::thread mThread;
};

// Starts the message thread when the test program starts (not during static initialisation,
// while the framework's own statics may still be unset).
class MessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { MessageThread::instance(); }
    void TearDown() override { MessageThread::instance().stop(); }
};
inline ::testing::Environment* const messageThreadEnvironment =
    ::testing::AddGlobalTestEnvironment(new MessageThreadEnvironment);

// Hosts create and destroy the processor on the message thread, where its update queue delivers
// its jobs: the tests do so too, so that no delivery is in flight while a processor goes away.
struct DestroyOnMessageThread
{
    void operator()(WYNAudioProcessor* processor) const
    {
        MessageThread::instance().run([processor] { delete processor; });
    }
};
using ProcessorPtr = std::unique_ptr<WYNAudioProcessor, DestroyOnMessageThread>;

// A processor made on the message thread, as the given format's wrapper would make it.
inline ProcessorPtr makeProcessor(QZVPublicDSP::EngineFactory factory,
                                  juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
{
    WYNAudioProcessor* processor = nullptr;
    MessageThread::instance().run([&] {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        processor = new WYNAudioProcessor(std::move(factory));
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    });
    return ProcessorPtr(processor);
}

// A play head whose position the test sets between blocks.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!mHasPosition)
            return {};
        return mInfo;
    }

    bool mHasPosition = true;
    PositionInfo mInfo;
};

// What one block of the engine received.
struct EngineCall
{
    uint32_t frames = 0;
    std::array<float, parameterCount> values{};
    double ppq = 0.0;
    double bpm = 0.0;
    double seconds = 0.0;
    int32_t frameRate = 0;
    bool playing = false;
    bool changed[parameterCount]{};
};

struct EngineLog
{
    EngineLog() { calls.reserve(100000); }
    // Written by the audio thread; read by the test after the blocks.
    std::vector<EngineCall> calls;
};

// Scales like the frame's test engine and records each block's values and transport.
class RecordingEngine : public qzv_test::TestEngine
{
public:
    RecordingEngine(const HostConfig& h, uint32_t oversampling, float factor, std::shared_ptr<EngineLog> log)
        : qzv_test::TestEngine(h, oversampling, factor, nullptr), mLog(std::move(log))
    {
    }

    using QZVAbstractDSP::process;
    void process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>& sidechain,
                 uint32_t n, bool flag) override
    {
        if (mLog->calls.size() < mLog->calls.capacity())
        {
            EngineCall call;
            call.frames = n;
            for (std::size_t i = 0; i < parameterCount; ++i)
            {
                call.values[i] = slot(uint32_t(i)).value;
                call.changed[i] = slot(uint32_t(i)).changed;
            }
            call.ppq = mTransport.ppqPosition;
            call.bpm = mTransport.bpm;
            call.seconds = mTransport.timeInSeconds;
            call.frameRate = mTransport.frameRate;
            call.playing = mTransport.playing;
            mLog->calls.push_back(call);
        }
        qzv_test::TestEngine::process(input, output, sidechain, n, flag);
    }

private:
    std::shared_ptr<EngineLog> mLog;
};

inline QZVPublicDSP::EngineFactory recordingFactory(std::shared_ptr<EngineLog> log, float factor = 0.5f)
{
    return [log, factor](const QZVAbstractDSP::HostConfig& h, uint32_t oversampling) {
        return std::make_shared<RecordingEngine>(h, oversampling, factor, log);
    };
}

inline juce::MidiMessage controller(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

} // namespace plugin_test
