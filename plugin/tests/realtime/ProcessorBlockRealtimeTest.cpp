// The processor's block road under the realtime sanitizer, with a recording engine and with the
// product engine at several rates and block sizes: whole blocks of processBlock and
// processBlockBypassed with mapped MIDI, MIDI learn, host automation, momentary switches, "HQ Mode"
// swaps, transport changes, the load measurement, blocks longer than prepared and blocks of 0
// samples. Nothing may allocate, free, lock or wait except the named locks, each marked where it
// is taken and exempt for the lock alone: the update queue's trigger mutex, the host frame's worker
// mutex and the spring convolvers' hand-off to their workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/RealtimeCheck.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace {

using plugin_test::MessageThread;


TEST(ProcessorBlockRealtime, TheCheckerIsLinked)
{
    ASSERT_TRUE(qzv::rt::checking());
    EXPECT_DEATH(
        {
            std::mutex m;
            qzv::rt::RealtimeScope audio;
            m.lock();
            m.unlock();
        },
        "Real-time violation");
}

// Whole blocks as a host runs them, 200 rounds: mapped MIDI, a MIDI learn, host automation of the
// given parameters, transport changes, blocks longer than prepared, bypassed and empty blocks, and
// five "HQ Mode" changes. Everything the blocks use is made before the brackets. The worker builds
// and disposes of instances while the blocks run, as it does in a session: nothing waits for it
// outside the brackets, so a change may reach the audio thread while the worker is still busy
// (the post then waits for the worker's lock, the one wait allowed there) or be taken up later.
struct BlockRoad
{
    static constexpr int rounds = 200;

    BlockRoad(WYNAudioProcessor& p, double sampleRate = 48000.0, int blockSize = 256)
        : processor(p), rate(sampleRate), block(blockSize), buffer(2, 4 * blockSize), shortBuffer(2, blockSize)
    {
        head.mInfo.setBpm(120.0);
        head.mInfo.setPpqPosition(0.0);
        head.mInfo.setTimeInSeconds(0.0);
        head.mInfo.setIsPlaying(false);
        head.mInfo.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(30).withDrop());
        processor.setPlayHead(&head);
        {
            auto lock = processor.lockState();
            processor.pluginState().setMidiMap({{{MidiMessageType::Controller, 7}, 3},
                                                {{MidiMessageType::Note, 60}, 19},
                                                {{MidiMessageType::PitchBend, -1}, 10}});
        }
        processor.midiMapUpdated();
        processor.prepareToPlay(rate, block);
        processor.getDSPUsage()->mEnabled = true;

        // Event offsets laid out for 256 frames, scaled to the block.
        const auto at = [this](int offset) { return offset * block / 256; };
        for (int b = 0; b < 8; ++b)
        {
            midi[std::size_t(b)].ensureSize(4096);
            midi[std::size_t(b)].addEvent(plugin_test::controller(7, 16 * b), at(3 + b));
            midi[std::size_t(b)].addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), at(40 + b));
            midi[std::size_t(b)].addEvent(juce::MidiMessage::noteOff(1, 60), at(90 + b));
            midi[std::size_t(b)].addEvent(juce::MidiMessage::pitchWheel(1, 1000 * b), at(200));
            midi[std::size_t(b)].addEvent(plugin_test::controller(21 + b, 5), at(250)); // learn candidates
            midi[std::size_t(b)].addEvent(juce::MidiMessage::programChange(1, b), at(251));
        }
        const std::vector<juce::uint8> sysex(600, 0x11); // a long event the scan must not copy
        midi[5].addEvent(juce::MidiMessage::createSysExMessage(sysex.data(), int(sysex.size())), at(10));
        learnBlock.addEvent(plugin_test::controller(99, 64), at(17));
        processor.getPublicDSP()->dspSwapped.connect(&counter, &SwapCounter::onSwap);
    }

    // One block inside the bracket.
    void block1(int round)
    {
        const int b = round % 8;
        const juce::AudioPlayHead::PositionInfo info = head.mInfo;
        head.mInfo.setIsPlaying(round % 50 > 10);
        head.mInfo.setPpqPosition(info.getPpqPosition().orFallback(0.0) + 0.1);
        head.mInfo.setBpm(round % 17 == 0 ? std::numeric_limits<double>::quiet_NaN() : 90.0 + b);
        head.mHasPosition = round % 23 != 0;

        const bool longBlock = round % 11 == 0;
        juce::AudioBuffer<float>& target = longBlock ? buffer : shortBuffer;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < target.getNumSamples(); ++i)
                target.setSample(c, i, std::sin(0.01f * float(i + round)));

        juce::MidiBuffer& events = round == 60 ? learnBlock : (round % 5 == 4 ? noMidi : midi[std::size_t(b)]);
        if (round % 13 == 0)
            processor.processBlock(emptyBuffer, events);
        else if (round % 7 == 0)
            processor.processBlockBypassed(target, events);
        else
            processor.processBlock(target, events);
    }

    // automate(round) sets parameters inside the bracket; afterBlock(round) checks outside it.
    // After the rounds, blocks go on (at most ten seconds' worth, paced like a host's callbacks)
    // until the last requested quality is running and the worker has disposed of the old instance.
    template <typename Automate, typename AfterBlock>
    int run(Automate&& automate, AfterBlock&& afterBlock)
    {
        int blocks = 0;
        bool wantHQ = false;
        for (int round = 0; round < rounds; ++round)
        {
            {
                qzv::rt::RealtimeScope audio;
                const int b = round % 8;
                // Host automation and transport between blocks, on the audio thread as hosts do.
                processor.getParameterByIndex(5)->setValue(float(b) / 8.0f);
                processor.getParameterByIndex(9)->setValue(round % 3 == 0 ? 0.0f : 0.5f);
                processor.getParameterByIndex(20)->setValue(1.0f);
                processor.getParameterByIndex(20)->setValue(0.0f);
                automate(round);
                if (round == 30 || round == 90 || round == 150)
                    processor.getParameterByIndex(48)->setValue(1.0f);
                if (round == 60 || round == 120)
                    processor.getParameterByIndex(48)->setValue(0.0f);
                if (round == 60)
                    processor.setMidiLearn(true, 4);
                if (round == 61)
                    processor.setMidiLearn(false, -1);
                block1(round);
                ++blocks;
            }
            wantHQ = round >= 150 || (round >= 30 && round < 60) || (round >= 90 && round < 120);
            afterBlock(round);
        }
        QZVPublicDSP& manager = *processor.getPublicDSP();
        const int pace = std::max(1, int(1000.0 * block / rate));
        for (int extra = 0; extra < 10000 / pace; ++extra)
        {
            if (!manager.isSwapPending() && manager.activeIsHighQuality() == wantHQ)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pace));
            {
                qzv::rt::RealtimeScope audio;
                block1(rounds + extra);
                ++blocks;
            }
            afterBlock(rounds + extra);
        }
        return blocks;
    }

    // The learnt map and the mapped changes reach the message thread afterwards.
    bool learntMapArrives()
    {
        return MessageThread::instance().waitFor([&] {
            auto lock = processor.lockState();
            return processor.pluginState().getMidiMap().count({MidiMessageType::Controller, 99}) == 1;
        });
    }

    bool outputIsFinite() const
    {
        for (const auto* b : {&shortBuffer, &buffer})
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b->getNumSamples(); ++i)
                    if (!std::isfinite(b->getSample(c, i)))
                        return false;
        return true;
    }

    struct SwapCounter : WYNSignals::Trackable
    {
        void onSwap() { ++swaps; }
        int swaps = 0;
    };

    WYNAudioProcessor& processor;
    const double rate;
    const int block;
    plugin_test::TestPlayHead head;
    juce::AudioBuffer<float> buffer;
    juce::AudioBuffer<float> shortBuffer;
    juce::AudioBuffer<float> emptyBuffer{2, 0};
    std::vector<juce::MidiBuffer> midi = std::vector<juce::MidiBuffer>(8);
    juce::MidiBuffer learnBlock;
    juce::MidiBuffer noMidi;
    SwapCounter counter;
};

TEST(ProcessorBlockRealtime, BlocksWithMidiAutomationAndTransport)
{
    auto log = std::make_shared<plugin_test::EngineLog>();
    WYNAudioProcessor processor(plugin_test::recordingFactory(log, 0.5f));
    BlockRoad road(processor);
    EXPECT_GE(road.run([](int) {}, [](int) {}), BlockRoad::rounds);
    EXPECT_TRUE(processor.getPublicDSP()->activeIsHighQuality());
    // Changes that came while a swap was under way were taken up after it: at least one swap, and
    // an odd number, since the last request (on) differs from the start (off).
    EXPECT_GE(road.counter.swaps, 1);
    EXPECT_EQ(road.counter.swaps % 2, 1);
    EXPECT_TRUE(road.outputIsFinite());
    EXPECT_GT(log->calls.size(), 200u);
    EXPECT_GT(processor.getDSPUsage()->mCount.load(), 100u);
    EXPECT_TRUE(road.learntMapArrives());
}

// Counts the processor's reports of a latency change to the host.
struct LatencyReports : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    std::atomic<int> count{0};
};

// The same road with the product engine the plug-in ships, every parameter but "HQ Mode" automated
// in turn, at several rates (32 kHz, where high quality keeps the rate, among them) and block
// sizes. A swap reports the new instance's latency from the audio thread, and a changed latency
// would reach the host's listeners under JUCE's listener lock; the engine hides all its latency in
// its delay times, so in either quality the latency stays 0 and nothing is reported.
TEST(ProcessorBlockRealtime, ProductEngineBlocksWithMidiAutomationAndHqSwaps)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const Case c : {Case{32000.0, 128}, Case{44100.0, 512}, Case{48000.0, 256}, Case{96000.0, 64}})
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, blocks of " << c.block);
        WYNAudioProcessor processor;
        LatencyReports reports;
        processor.addListener(&reports);
        BlockRoad road(processor, c.rate, c.block);
        ASSERT_EQ(processor.getLatencySamples(), 0);

        int nonZeroLatency = 0;
        const int blocks = road.run(
            [&](int round) {
                for (int k = 0; k < 3; ++k)
                {
                    const int index = (round * 3 + k) % 71;
                    if (index != 48)
                        processor.getParameterByIndex(index)->setValue(float((round * 7 + k * 3) % 11) / 10.0f);
                }
            },
            [&](int) {
                if (processor.getLatencySamples() != 0 || processor.getPublicDSP()->currentLatency() != 0)
                    ++nonZeroLatency;
            });
        const int reported = reports.count.load();
        // The listener does see a change of latency.
        processor.setLatencySamples(1);
        EXPECT_EQ(reports.count.load(), reported + 1);
        processor.removeListener(&reports);

        EXPECT_GE(blocks, BlockRoad::rounds);
        EXPECT_TRUE(processor.getPublicDSP()->activeIsHighQuality());
        EXPECT_GE(road.counter.swaps, 1);
        EXPECT_EQ(road.counter.swaps % 2, 1);
        EXPECT_EQ(nonZeroLatency, 0);
        EXPECT_EQ(reported, 0);
        EXPECT_TRUE(road.outputIsFinite());
        EXPECT_GT(processor.getDSPUsage()->mCount.load(), 100u);
        EXPECT_TRUE(road.learntMapArrives());
    }
}

// The same road at every rate a host may set, pulled-up and pulled-down video rates and rates that
// are not whole among them, each with a block size of its own; and the rates the engine does not
// run at, where the blocks pass the input through, also without allocating or waiting.
TEST(ProcessorBlockRealtime, EveryRateAHostMaySet)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const Case c : {Case{8000.0, 17}, Case{22050.0, 64}, Case{44100.25, 512}, Case{44100.5, 17},
                         Case{47999.99, 64}, Case{48000.5, 4096}, Case{88200.5, 64}, Case{96000.5, 17},
                         Case{88111.888, 512}, Case{176223.776, 64}, Case{44144.1, 1}, Case{176576.4, 512},
                         Case{192000.0, 17}, Case{384000.0, 512}, Case{768000.0, 64}})
    {
        SCOPED_TRACE(::testing::Message() << std::setprecision(12) << c.rate << " Hz, blocks of " << c.block);
        WYNAudioProcessor processor;
        BlockRoad road(processor, c.rate, c.block);
        ASSERT_NE(processor.getPublicDSP(), nullptr);
        EXPECT_GE(road.run([](int) {}, [](int) {}), BlockRoad::rounds);
        EXPECT_TRUE(road.outputIsFinite());
        EXPECT_TRUE(processor.engineStatus().isEmpty()) << processor.engineStatus();
    }

    for (const double rate : {1000.0, 4000.0, 1000000.0})
    {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        WYNAudioProcessor processor;
        processor.prepareToPlay(rate, 64);
        ASSERT_EQ(processor.getPublicDSP(), nullptr);
        EXPECT_FALSE(processor.engineStatus().isEmpty());
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize(256);
        midi.addEvent(plugin_test::controller(7, 20), 3);
        for (int round = 0; round < 50; ++round)
        {
            for (int i = 0; i < 64; ++i)
                buffer.setSample(0, i, std::sin(0.1f * float(i + round)));
            buffer.clear(1, 0, 64);
            {
                qzv::rt::RealtimeScope audio;
                processor.processBlock(buffer, midi);
            }
            // Stereo in: passed through as it came.
            EXPECT_EQ(buffer.getSample(0, 5), std::sin(0.1f * float(5 + round)));
            EXPECT_EQ(buffer.getSample(1, 5), 0.0f);
        }
    }
}

} // namespace
