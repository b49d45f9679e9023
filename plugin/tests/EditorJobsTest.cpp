// The jobs the audio thread posts to an open editor: tempo for the controls, playback, position
// and resets for the pictures. They go out only while an editor drains the rings.

#include <gtest/gtest.h>

#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace
{

struct EditorRings : ::testing::Test
{
    EditorRings() : processor(plugin_test::makeProcessor(plugin_test::recordingFactory(log)))
    {
        processor->prepareToPlay(48000.0, 256);
        head.mInfo.setBpm(120.0);
        head.mInfo.setPpqPosition(0.0);
        head.mInfo.setIsPlaying(true);
        processor->setPlayHead(&head);
    }

    // One block; a playing transport moves on by the block's length (at 120 BPM and 48 kHz).
    void block()
    {
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        if (head.mInfo.getIsPlaying())
            head.mInfo.setPpqPosition(*head.mInfo.getPpqPosition() + 256.0 / 24000.0);
    }

    // An editor's tick and frame announce themselves on their rings; nullptr runs the jobs
    // without an editor (each job does nothing then).
    void openEditor()
    {
        processor->editorTimerJobs().markConsumerActive();
        processor->editorRenderJobs().markConsumerActive();
    }
    void drain()
    {
        processor->editorTimerJobs().drain(nullptr);
        processor->editorRenderJobs().drain(nullptr);
    }
    int timerJobs() { return processor->editorTimerJobs().pending(); }
    int renderJobs() { return processor->editorRenderJobs().pending(); }

    std::shared_ptr<plugin_test::EngineLog> log = std::make_shared<plugin_test::EngineLog>();
    plugin_test::ProcessorPtr processor;
    plugin_test::TestPlayHead head;
    juce::AudioBuffer<float> buffer{2, 256};
};

TEST_F(EditorRings, NothingIsPostedWhileNoEditorIsOpen)
{
    for (int i = 0; i < 5; ++i)
        block();
    processor->reset();
    EXPECT_EQ(timerJobs(), 0);
    EXPECT_EQ(renderJobs(), 0);
}

TEST_F(EditorRings, EachBlockPostsTempoAndTimeAndAStartOfPlaybackOnce)
{
    openEditor();
    block();
    // Tempo for the controls; playback started (the engine was stopped) and the position for the
    // pictures.
    EXPECT_EQ(timerJobs(), 1);
    EXPECT_EQ(renderJobs(), 2);
    drain();
    block();
    block();
    // Playing as before: only tempo and position, once per block.
    EXPECT_EQ(timerJobs(), 2);
    EXPECT_EQ(renderJobs(), 2);
    drain();
    head.mInfo.setIsPlaying(false);
    head.mInfo.setPpqPosition(*head.mInfo.getPpqPosition() + 256.0 / 24000.0);
    block();
    // Stopped: playback's end and where it stopped; then nothing for the pictures while the
    // position and tempo stay (the controls still get the tempo every block).
    EXPECT_EQ(renderJobs(), 2);
    drain();
    block();  // the stop is posted until the engine has taken it
    drain();
    block();
    block();
    EXPECT_EQ(renderJobs(), 0);
    EXPECT_EQ(timerJobs(), 2);
    // A tempo change is news, and so is a new editor's wish for the position once more.
    drain();
    head.mInfo.setBpm(90.0);
    block();
    EXPECT_EQ(renderJobs(), 1);
    drain();
    processor->resendHostTime();
    block();
    EXPECT_EQ(renderJobs(), 1);
}

TEST_F(EditorRings, AHostWithoutTempoOrPositionPostsNoTempoJobs)
{
    struct Case
    {
        bool tempo, position, hasInfo;
    };
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}})
    {
        head.mInfo = {};
        if (c.tempo)
            head.mInfo.setBpm(100.0);
        if (c.position)
            head.mInfo.setPpqPosition(2.0);
        head.mInfo.setIsPlaying(false);
        head.mHasPosition = c.hasInfo;
        openEditor();
        block();
        EXPECT_EQ(timerJobs(), 0) << c.tempo << c.position << c.hasInfo;
        drain();
    }
}

TEST_F(EditorRings, AResetPostsAVisualiserResetToAnOpenEditorOnly)
{
    processor->reset();
    EXPECT_EQ(renderJobs(), 0);
    openEditor();
    processor->reset();
    EXPECT_EQ(renderJobs(), 1);
    EXPECT_EQ(timerJobs(), 0);
    // The editor goes: nothing more arrives.
    drain();
    processor->editorRenderJobs().markConsumerInactive();
    processor->editorTimerJobs().markConsumerInactive();
    processor->reset();
    block();
    EXPECT_EQ(renderJobs(), 0);
    EXPECT_EQ(timerJobs(), 0);
}

TEST_F(EditorRings, AnEditorThatStopsDrainingLosesJobsNotBlocks)
{
    openEditor();
    for (int i = 0; i < 150; ++i)
        block();
    // The rings hold 99 jobs each; the rest were refused and the blocks went on.
    EXPECT_EQ(timerJobs(), 99);
    EXPECT_EQ(renderJobs(), 99);
    EXPECT_EQ(log->calls.size(), 150u);
}

} // namespace
