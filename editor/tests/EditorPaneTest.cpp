/*
 * Checks how the editor sizes its window, opens and closes the advanced pane, and passes parameter
 * changes on to controls, pictures and buttons. Preferences are written first, then a processor is
 * created and its editor opened, because the opening size depends on both the preference and the
 * pane state stored in the processor. The wiring tests call the editor's change handlers directly
 * with normalised values, so no audio or host is needed. What they look at afterwards is
 * visibility, dimming, animation flags and the stored value pairs.
 */
#include <gtest/gtest.h>

#include "controls/WYNToolbars.h"
#include "editor/tests/EditorTestSupport.h"
#include "productdef/WYValueCurves.h"

namespace
{
using editor_window_test::EditorFixture;
using EditorPane = EditorFixture;
using EditorWiring = EditorFixture;

struct SizeCase
{
    int uiScale;        // percent
    int alwaysOpen;     // the AlwaysOpenAdvPane preference
    int width, height;  // the window
};

// Closed: the left 562 x 360 of the design; open: all 902 x 360; both times the window scale.
const SizeCase sizeCases[] = {
    {100, 0, 562, 360},
    {100, 1, 902, 360},
    {200, 0, 1124, 720},
    {200, 1, 1804, 720},
    {150, 1, 1353, 540},
};

// Reads the raw attribute under the state lock; the returned string is constructed before the lock
// is released. A missing attribute gives "absent", which can't be mistaken for "0" or "1".
juce::String stateAttribute(WYNAudioProcessor& p, const char* name)
{
    auto lock = p.lockState();
    return p.pluginState().getStateElement().getStringAttribute(name, "absent");
}
}  // namespace

TEST_F(EditorPane, WindowHasTheDesignSizeTimesTheScale)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.uiScale << ", pane " << c.alwaysOpen);
        setPreference(true, "UIScale", c.uiScale);
        setPreference(true, "AlwaysOpenAdvPane", c.alwaysOpen);
        mProcessor.reset();  // a new instance: no pane state recorded yet
        auto& editor = openEditor();
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getHeight(), c.height);
        EXPECT_FLOAT_EQ(editor.mContentScale, float(c.uiScale) / 100.0f);
        // The content keeps its design size and only its transform scales. At 150 percent with the
        // pane open it stays 902 x 360, while the window becomes 1353 x 540.
        EXPECT_EQ(editor.mContent.getWidth(), c.alwaysOpen ? 902 : 562);
        EXPECT_EQ(editor.mContent.getHeight(), 360);
        EXPECT_EQ(editor.mContent.getTransform(), juce::AffineTransform::scale(editor.mContentScale));
        EXPECT_EQ(editor.mAdvancedPanel.isVisible(), c.alwaysOpen == 1);
        EXPECT_EQ(editor.mTaskButtons->mButtons.at(0)->getCurrentState(), unsigned(c.alwaysOpen));
        // The editor has to go before the next round resets the processor it belongs to.
        closeEditor();
    }
}

TEST_F(EditorPane, StoredPaneStateBeatsThePreference)
{
    setPreference(true, "AlwaysOpenAdvPane", 1);
    {
        auto lock = processor().lockState();
        // Preference and stored state disagree on purpose: 1 asks for an open pane, the recorded 0
        // for a closed one, and the width of 562 shows that the record wins.
        processor().pluginState().setAdvancedPaneOpen(0);
    }
    auto& editor = openEditor();
    EXPECT_FALSE(editor.isAdvancedPaneOpen());
    EXPECT_EQ(editor.getWidth(), 562);
}

TEST_F(EditorPane, PaneButtonTogglesTheWindowAndTheStoredState)
{
    auto& editor = openEditor();
    // The sequence below begins with an opening click, so it only makes sense from a closed pane.
    ASSERT_EQ(editor.getWidth(), 562);
    auto& button = *editor.mTaskButtons->mButtons.at(0);
    const int expectedWidths[] = {902, 562, 902};
    for (const int width : expectedWidths)
    {
        const bool open = width == 902;
        // The first argument is the button's new state, 1 to open and 0 to close; emitting it
        // takes the place of a mouse click.
        button.mClicked.emit(open ? 1u : 0u, 0u);
        EXPECT_EQ(editor.getWidth(), width);
        EXPECT_EQ(editor.isAdvancedPaneOpen(), open);
        EXPECT_EQ(editor.mAdvancedPanel.isVisible(), open);
        // Each toggle writes two attributes, and they have to agree after every click.
        EXPECT_EQ(stateAttribute(processor(), "AdvancedPaneOpen"), open ? "1" : "0");
        EXPECT_EQ(stateAttribute(processor(), "AdvancedPaneIsOpen"), open ? "1" : "0");
    }
    // The next editor of the instance opens the way the last one was left.
    closeEditor();
    // closeEditor leaves the processor alive, so the state recorded by the last click, open, is
    // what the new editor finds.
    EXPECT_EQ(openEditor().getWidth(), 902);
}

TEST_F(EditorPane, SameHostScaleFactorChangesNothing)
{
    auto& editor = openEditor();
    editor.setScaleFactor(1.0f);
    EXPECT_TRUE(editor.getTransform().isIdentity());
    editor.setScaleFactor(1.5f);
    EXPECT_FALSE(editor.getTransform().isIdentity());
    EXPECT_FLOAT_EQ(editor.mHostScaleFactor, 1.5f);
}

TEST_F(EditorWiring, TempoModeShowsHidesAndDimsTheTempoControls)
{
    auto& editor = openEditor();
    constexpr int tempoMode = 9, bpm = 10, ms = 11;
    struct Case
    {
        float plain;
        bool bpmVisible, msVisible;
    };
    // Mode 2 shows the milliseconds and hides the tempo number; modes 1 and 0 do the reverse. Mode
    // 2 comes both first and after mode 1, so the swap is exercised in both directions.
    for (const Case c : {Case{2.0f, false, true}, Case{1.0f, true, false}, Case{2.0f, false, true},
                         Case{0.0f, true, false}})
    {
        // The table holds plain mode numbers, but the handler expects normalised values.
        const float normalised = plainToNormalised(tempoMode, c.plain);
        editor.parameterValueChanged(tempoMode, normalised, normalised);
        EXPECT_EQ(editor.mControls[bpm]->isVisible(), c.bpmVisible) << c.plain;
        EXPECT_EQ(editor.mControls[ms]->isVisible(), c.msVisible) << c.plain;
    }
    // "BPM Sync" (0) dims the tempo number; another mode clears that.
    editor.parameterValueChanged(tempoMode, plainToNormalised(tempoMode, 0.0f), 0.0f);
    EXPECT_TRUE(editor.mControls[bpm]->isDimmed());
    editor.parameterValueChanged(tempoMode, plainToNormalised(tempoMode, 1.0f), 0.0f);
    EXPECT_FALSE(editor.mControls[bpm]->isDimmed());
}

TEST_F(EditorWiring, ValuePairsReachThePicturesOnlyWhenNew)
{
    auto& editor = openEditor();
    // Cleared first, because opening the editor may already have set it.
    editor.mSketchHost.mValuesChanged.store(false);
    const auto pair = editor.mSketchHost.mParameterValues[16].load();
    // Sending back exactly the stored pair must leave the flag alone; the next call differs and
    // must raise it.
    editor.parameterValueChanged(16, pair.mLatest, pair.mBefore);
    EXPECT_FALSE(editor.mSketchHost.mValuesChanged.load());
    editor.parameterValueChanged(16, 0.25f, 0.5f);
    EXPECT_TRUE(editor.mSketchHost.mValuesChanged.load());
    const auto stored = editor.mSketchHost.mParameterValues[16].load();
    EXPECT_EQ(stored.mLatest, 0.25f);
    EXPECT_EQ(stored.mBefore, 0.5f);
    EXPECT_FLOAT_EQ(editor.mControls[16]->getValue(), 0.25f);
}

TEST_F(EditorWiring, AdvancedChangeWhileClosedCallsAttentionToThePaneButton)
{
    auto& editor = openEditor();
    ASSERT_FALSE(editor.isAdvancedPaneOpen());
    auto& painter = editor.mTaskButtons->mButtons.at(0)->getPainter();
    constexpr int tapeAmount = 24;  // on the advanced pane
    const float start = editor.mControls[tapeAmount]->getValue();
    // Always at least 0.4 away from the start: 0.2 leads to 0.9, and 0.7 leads to 0.1. That makes
    // the later call a real change whatever the default is.
    const float other = start < 0.5f ? 0.9f : 0.1f;

    // The same value again: nothing changed, no attention.
    painter->animation(1).running.store(false);
    editor.parameterValueChanged(tapeAmount, start, start);
    EXPECT_FALSE(painter->animation(1).running.load());

    editor.parameterValueChanged(tapeAmount, other, other);
    // The request may show up as a running animation or as a pending restart, so either one
    // counts.
    EXPECT_TRUE(painter->animation(1).running.load() || painter->animation(1).restartPending.load());

    // A main-page control never calls attention, nor does any control while the pane is open.
    painter->animation(1).running.store(false);
    painter->animation(1).restartPending.store(false);
    editor.parameterValueChanged(16, 0.3f, 0.3f);
    EXPECT_FALSE(painter->animation(1).running.load() || painter->animation(1).restartPending.load());
    editor.setAdvancedPaneOpen(true, false);
    // The control last received the other value, so this is a real change again; only the open
    // pane can keep the button quiet.
    editor.parameterValueChanged(tapeAmount, start, start);
    EXPECT_FALSE(painter->animation(1).running.load() || painter->animation(1).restartPending.load());
}

TEST_F(EditorWiring, HeadsUpValuesSetTheParameter)
{
    auto& editor = openEditor();
    editor.hudValueChanged(16, 0.75f);
    EXPECT_FLOAT_EQ(processor().getParameterByIndex(16)->getValue(), 0.75f);
    // Indexes beyond the parameters are ignored: nothing changes.
    std::vector<float> before;
    // Taken after the valid change, so the snapshot already contains the 0.75, and an exact
    // comparison is enough to show that the two calls below wrote nothing.
    for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
        before.push_back(processor().getParameterByIndex(i)->getValue());
    editor.hudValueChanged(71, 0.5f);
    editor.hudValueChanged(-1, 0.5f);
    for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
        EXPECT_EQ(processor().getParameterByIndex(i)->getValue(), before[std::size_t(i)]) << i;
}
