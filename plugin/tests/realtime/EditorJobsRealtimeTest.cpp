// Posting the editor's jobs from the audio thread under the realtime sanitizer: with an editor
// draining both rings, blocks with a changing tempo, position and playing state, past the point
// where every slot of the rings has been used once, so that each push also replaces an old job.

#include <gtest/gtest.h>

#include "platform/RealtimeCheck.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

TEST(EditorJobsRealtime, PostingToAnOpenEditorNeitherAllocatesNorWaits)
{
    ASSERT_TRUE(qzv::rt::checking());
    auto log = std::make_shared<plugin_test::EngineLog>();
    WYNAudioProcessor processor(plugin_test::recordingFactory(log));
    processor.prepareToPlay(48000.0, 128);
    plugin_test::TestPlayHead head;
    processor.setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    auto& timer = processor.editorTimerJobs();
    auto& render = processor.editorRenderJobs();
    timer.markConsumerActive();
    render.markConsumerActive();

    int drained = 0;
    for (int b = 0; b < 400; ++b)
    {
        head.mInfo.setBpm(90.0 + (b % 7));
        head.mInfo.setPpqPosition(0.1 * b);
        head.mInfo.setIsPlaying((b / 10) % 2 == 0);
        {
            qzv::rt::RealtimeScope audio;
            processor.processBlock(buffer, midi);
        }
        // The editor drains every few blocks, on its own thread in a session.
        if (b % 3 == 0)
        {
            drained += timer.pending() + render.pending();
            timer.drain(nullptr);
            render.drain(nullptr);
        }
    }
    // At least one tempo and one position job per block went out (more than the 100 slots).
    EXPECT_GT(drained, 2 * 390);
}
