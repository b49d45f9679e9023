// A MIDI map edited on the message side (mappings removed from the editor's menu) reaches the
// audio thread by a job: the blocks that take it up neither allocate nor free, and from the next
// block on only the remaining sources move their parameters. More maps are posted than the ring
// has slots, so each post also replaces (and frees, on the posting side) an old job.

#include <gtest/gtest.h>

#include "platform/RealtimeCheck.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"
#include "productdef/WYValueCurves.h"

TEST(MidiMapJobRealtime, PostedMapsAreTakenUpWithoutAllocating)
{
    ASSERT_TRUE(qzv::rt::checking());
    auto log = std::make_shared<plugin_test::EngineLog>();
    WYNAudioProcessor processor(plugin_test::recordingFactory(log));
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();

    using T = MidiMessageType;
    const MidiMap both{{{T::Controller, 74}, 16}, {{T::Controller, 7}, 18}};
    const MidiMap onlyVolume{{{T::Controller, 7}, 18}};
    auto* feedback = processor.getParameterByIndex(16);
    auto* mix = processor.getParameterByIndex(18);

    juce::MidiBuffer midi;
    midi.ensureSize(256);
    for (int round = 0; round < 150; ++round)
    {
        const bool full = round % 2 == 0;
        ASSERT_TRUE(processor.postMidiMap(full ? both : onlyVolume)) << round;
        // Values that differ from the last round, so every mapped change shows.
        const int value = round % 2 == 0 ? 20 + round % 50 : 100 - round % 50;
        midi.clear();
        midi.addEvent(plugin_test::controller(74, value), 0);
        midi.addEvent(plugin_test::controller(7, value), 1);
        const float feedbackBefore = feedback->getSnappedValue();
        {
            qzv::rt::RealtimeScope audio;
            processor.processBlock(buffer, midi);
        }
        if (full)
            EXPECT_FLOAT_EQ(feedback->getSnappedValue(),
                            snapPlainValue(16, normalisedToPlain(16, float(value) / 127.0f)))
                << round;
        else
            EXPECT_EQ(feedback->getSnappedValue(), feedbackBefore) << round;
        EXPECT_FLOAT_EQ(mix->getSnappedValue(), snapPlainValue(18, normalisedToPlain(18, float(value) / 127.0f)))
            << round;
    }
}
