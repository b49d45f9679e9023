// The threads the Linux formats use at once: blocks on the audio thread (under the callback lock,
// as the wrappers call them), reset from another thread (VST3 may call it from its UI or its
// processing thread), the state calls from a host thread of their own (LV2 restores state off the
// framework's message thread) and the update queue's jobs on the message thread. Built for
// ThreadSanitizer too; here it checks that nothing is lost or torn.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace {

using plugin_test::MessageThread;

TEST(ProcessorThreads, BlocksResetAndStateCallsAtOnce)
{
    auto log = std::make_shared<plugin_test::EngineLog>();
    const auto processorOwned = plugin_test::makeProcessor(plugin_test::recordingFactory(log, 0.5f));
    WYNAudioProcessor& processor = *processorOwned;
    plugin_test::TestPlayHead head;
    head.mInfo.setBpm(100.0);
    head.mInfo.setPpqPosition(1.0);
    processor.setPlayHead(&head);
    {
        auto lock = processor.lockState();
        processor.pluginState().setMidiMap({{{MidiMessageType::Controller, 7}, 3}});
    }
    processor.midiMapUpdated();
    processor.prepareToPlay(48000.0, 128);

    // A blob that maps controller 8 to parameter 5, restored over and over.
    juce::MemoryBlock blob;
    {
        const auto otherOwned = plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{});
        WYNAudioProcessor& other = *otherOwned;
        {
            auto lock = other.lockState();
            other.pluginState().setMidiMap({{{MidiMessageType::Controller, 8}, 5}});
        }
        other.getStateInformation(blob);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> resets{0};
    std::atomic<int> restores{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        // At least 600 blocks, and on until the other threads have had their turns.
        for (int b = 0; b < 600 || ((resets < 20 || restores < 20) && b < 1000000); ++b)
        {
            midi.clear();
            midi.addEvent(plugin_test::controller(7, b % 128), b % 128);
            midi.addEvent(plugin_test::controller(8, (3 * b) % 128), 64);
            if (b == 300)
                processor.setMidiLearn(true, 6);
            midi.addEvent(plugin_test::controller(30 + b % 10, 1), 100);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample(c, i, std::sin(0.1f * float(i + b)));
            {
                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
            for (int i = 0; i < 128; ++i)
                if (!std::isfinite(buffer.getSample(0, i)))
                    finite = false;
            ++blocks;
        }
        stop = true;
    });
    std::thread resetter([&] {
        while (!stop)
        {
            processor.reset();
            ++resets;
            std::this_thread::yield();
        }
    });
    std::thread host([&] {
        while (!stop)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            processor.setStateInformation(blob.getData(), int(blob.getSize()));
            ++restores;
        }
    });
    audio.join();
    resetter.join();
    host.join();

    EXPECT_GE(blocks.load(), 600);
    EXPECT_TRUE(finite.load());
    EXPECT_GE(resets.load(), 20);
    EXPECT_GE(restores.load(), 20);

    // Learn is still armed: one more block teaches a source whatever the last restore left, the
    // message thread stores the learnt map, and a saved state reads back.
    {
        juce::AudioBuffer<float> buffer(2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(plugin_test::controller(40, 1), 0);
        processor.processBlock(buffer, midi);
    }
    ASSERT_TRUE(MessageThread::instance().waitFor([&] {
        auto lock = processor.lockState();
        for (const auto& [source, index] : processor.pluginState().getMidiMap())
            if (index == 6)
                return true;
        return false;
    }));
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto copyOwned = plugin_test::makeProcessor(QZVPublicDSP::EngineFactory{});
    WYNAudioProcessor& copy = *copyOwned;
    copy.setStateInformation(saved.getData(), int(saved.getSize()));
    for (int i = 0; i < 71; ++i)
        EXPECT_EQ(copy.getParameterByIndex(i)->getValue(), processor.getParameterByIndex(i)->getValue()) << i;
}

} // namespace
