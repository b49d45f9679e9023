#include <gtest/gtest.h>

#include "editor/tests/EditorTestSupport.h"

namespace
{
using editor_window_test::EditorFixture;
using EditorLifecycle = EditorFixture;

// One block with one controller message, as a host delivers it.
void playControllerBlock(WYNAudioProcessor& processor, int controller)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, 64), 0);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    processor.processBlock(buffer, midi);
}
}  // namespace

// A learn mode armed in an editor ends with the editor: a controller that moves after the window
// has closed must not be bound to a parameter nobody can see being learnt.
TEST_F(EditorLifecycle, ClosingTheEditorEndsMidiLearn)
{
    for (const bool closeFirst : {false, true})
    {
        SCOPED_TRACE(closeFirst ? "editor closed" : "editor open");
        mProcessor.reset();
        auto& editor = openEditor();
        processor().prepareToPlay(48000.0, 64);
        processor().setMidiLearn(true, 16);
        editor.mMidiLearnActive = true;
        if (closeFirst)
            closeEditor();
        playControllerBlock(processor(), 20);
        const MidiMap learnt{{{MidiMessageType::Controller, 20}, 16}};
        if (closeFirst)
            GLTestWindow::pump(100);  // nothing to wait for: nothing may arrive
        else
            tickUntil([&] {
                auto lock = processor().lockState();
                return processor().pluginState().getMidiMap() == learnt && mEditor->mMidiMap == learnt;
            });

        MidiMap stored;
        {
            auto lock = processor().lockState();
            stored = processor().pluginState().getMidiMap();
        }
        if (closeFirst)
        {
            EXPECT_TRUE(stored.empty());
        }
        else
        {
            EXPECT_EQ(stored, learnt);
            // The open editor's copy follows the processor's map signal.
            EXPECT_EQ(mEditor->mMidiMap, learnt);
        }
        closeEditor();
    }
}

TEST_F(EditorLifecycle, OpensAndClosesRepeatedlyOnOneProcessor)
{
    for (int i = 0; i < 5; ++i)
    {
        auto& editor = openEditor();
        EXPECT_EQ(editor.mControls.size(), parameterCount);
        closeEditor();
    }
    // The processor stops posting jobs once no editor consumes them.
    EXPECT_FALSE(processor().editorTimerJobs().canPush());
    EXPECT_FALSE(processor().editorRenderJobs().canPush());
}
