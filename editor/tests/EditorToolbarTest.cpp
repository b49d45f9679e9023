// The toolbar and task-button actions on a real editor: window size steps, undo and redo, preset
// stepping, A/B compare, the preset browser, menu anchors and the web addresses.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>
#include <vector>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYLayoutSpecs.h"

using namespace url_test;

namespace
{
// One row for the scale steps: the current scale in percent, the window width limits and the
// unscaled width in pixels, then the expected answers.
struct StepCase
{
    int percent, minimum, maximum, base;
    bool canGrow, canShrink;
    // Where a direction is not available, its value is the scale the window already counts as
    // having, so 200 percent has 200 as its larger step.
    float smaller, larger;
};

// The steps run through 80, 100, 120, 140 and 200 percent. The current scale is first matched to
// the nearest of them, and the neighbours on either side become the answers, so 113 counts as 120
// and gives 100 and 140. A step qualifies only if the base width times the scale lies within the
// limits.
const StepCase kStepCases[] = {
    // Pane closed, ordinary host limits.
    {100, 100, 2000, 562, true, true, 80.0f, 120.0f},
    {80, 100, 2000, 562, true, false, 80.0f, 100.0f},
    {200, 100, 2000, 562, false, true, 140.0f, 200.0f},
    // 113 is nearest 120.
    {113, 100, 2000, 562, true, true, 100.0f, 140.0f},
    // Ties go to the earlier (smaller) candidate: 90 to 80, 110 to 100.
    {90, 100, 2000, 562, true, true, 80.0f, 100.0f},
    {110, 100, 2000, 562, true, true, 80.0f, 120.0f},
    // Beyond the candidates.
    {250, 100, 2000, 562, false, true, 140.0f, 200.0f},
    {50, 100, 2000, 562, true, false, 80.0f, 100.0f},
    // The narrow limits, pane closed: 449.6 is below 453, so 80 is out.
    {100, 453, 1511, 562, true, false, 100.0f, 120.0f},
    // The narrow limits, pane open: 1804 is above 1511, so 200 is out.
    {140, 453, 1511, 902, false, true, 120.0f, 140.0f},
    {100, 453, 1511, 902, true, true, 80.0f, 120.0f},
    // No candidate fits.
    {100, 5000, 6000, 562, false, false, 100.0f, 100.0f},
};

// Adds readers for the main toolbar's items to the shared home. They go through editor(), so they
// look at the same window the test is driving.
class EditorToolbar : public ProcessorHome
{
protected:
    // Opens the window on first use and returns the same one afterwards, so a test can prepare the
    // processor before its first call.
    WYNAudioProcessorEditor& editor()
    {
        if (mEditor == nullptr)
            openEditor();
        return *mEditor;
    }
    juce::String tooltipOf(int item) { return editor().mMainToolbar->item(item).getTooltipText(); }
    // The glyph an item shows in its first state.
    std::string glyphOf(int item)
    {
        const auto& data = editor().mMainToolbar->item(item).getStates().at(0);
        // Each check guards the next one: state data, text lines, then at least one line. If any
        // is missing the result is an empty string, so a caller comparing glyphs should first make
        // sure it has one.
        return data && data->textLines && !data->textLines->lines.mLines.empty()
                   ? data->textLines->lines.mLines.front().getText()
                   : std::string();
    }
};
}  // namespace

TEST(EditorWindowScaleSteps, CandidatesTiesAndLimitsByTable)
{
    for (const auto& c : kStepCases)
    {
        const WindowScaleSteps s = windowScaleSteps(c.percent, c.minimum, c.maximum, c.base);
        SCOPED_TRACE(testing::Message() << c.percent << "% in " << c.minimum << ".." << c.maximum << " of " << c.base);
        EXPECT_EQ(s.canGrow, c.canGrow);
        EXPECT_EQ(s.canShrink, c.canShrink);
        EXPECT_EQ(s.smaller, c.smaller);
        EXPECT_EQ(s.larger, c.larger);
    }
}

TEST(EditorToolbarMenus, EachMenuItemOpensItsMenuAtTheTopLeftOfTheItem)
{
    using Menu = WYNAudioProcessorEditor::ToolbarMenu;
    // The lookup is static and needs neither a processor nor a window. The four menus share one
    // height and differ only in their horizontal position.
    const std::tuple<int, Menu, juce::Point<int>> cases[] = {{12, Menu::Settings, {86, 338}},
                                                             {13, Menu::Diagnostics, {105, 338}},
                                                             {15, Menu::Language, {162, 338}},
                                                             {19, Menu::MidiLearn, {181, 338}}};
    for (const auto& [item, menu, point] : cases)
    {
        const auto request = WYNAudioProcessorEditor::toolbarMenuFor(item);
        ASSERT_TRUE(request.has_value()) << item;
        EXPECT_EQ(request->menu, menu) << item;
        EXPECT_EQ(request->anchor, point) << item;
    }
    for (int item : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 16, 17, 18})
        EXPECT_FALSE(WYNAudioProcessorEditor::toolbarMenuFor(item).has_value()) << item;
    // An item that does not exist gives the origin instead of failing.
    EXPECT_EQ(WYNAudioProcessorEditor::toolbarMenuAnchor(999), juce::Point<int>());
    // The plug-in menu opens under the options button.
    EXPECT_EQ(WYNAudioProcessorEditor::pluginMenuAnchor(), juce::Point<int>(504, 358));
    EXPECT_EQ(WYNAudioProcessorEditor::prereleaseAddress().toString(false), "https://tovarine.com/kl52/prerelease/3X");
}

TEST_F(EditorToolbar, SizeItemsStepResetAndJumpTheWindow)
{
    auto& e = editor();
    ASSERT_FALSE(e.isAdvancedPaneOpen());
    ASSERT_EQ(e.getWidth(), 562);
    const auto look = WYNLookAndFeelWrapper::getInstance();
    struct Action
    {
        const char* what;
        std::function<void()> run;
        // The state expected after the action. At 120 percent the width is 562 x 1.2 = 674.4, cut
        // to 674, and the height 674 x 360 / 562 = 431.7, cut to 431. Deriving the height from the
        // full scale would give 432.
        int percent, width, height;
    };
    // The width is the design width times the scale rounded down, the height follows the width.
    const std::vector<Action> actions = {
        {"larger", [&] { e.toolbarItemClicked(17, 1); }, 120, 674, 431},
        {"larger again", [&] { e.toolbarItemClicked(17, 1); }, 140, 786, 503},
        {"smaller", [&] { e.toolbarItemClicked(18, 1); }, 120, 674, 431},
        {"option on larger", [&] { e.toolbarItemOptionClicked(17); }, 100, 562, 360},
        {"command on smaller", [&] { e.toolbarItemCommandClicked(18); }, 80, 449, 287},
        {"smaller at the smallest", [&] { e.toolbarItemClicked(18, 1); }, 80, 449, 287},
        {"option on smaller", [&] { e.toolbarItemOptionClicked(18); }, 100, 562, 360},
        {"command on larger", [&] { e.toolbarItemCommandClicked(17); }, 200, 1124, 720},
        {"larger at the largest", [&] { e.toolbarItemClicked(17, 1); }, 200, 1124, 720},
    };
    // The actions build on each other, so their order matters: "larger again" reaches 140 only
    // because the row before it left the window at 120.
    for (const auto& a : actions)
    {
        a.run();
        // The scale is held both in the editor's preferences and in the look and feel, and the two
        // have to move together with the window.
        EXPECT_EQ(e.mPrefs.mUIScale.mValue, a.percent) << a.what;
        EXPECT_EQ(look->mUIScale.load(), a.percent) << a.what;
        EXPECT_EQ(e.getWidth(), a.width) << a.what;
        EXPECT_EQ(e.getHeight(), a.height) << a.what;
    }
    // The readout follows: at 200 the larger item is off and names 2.0x.
    EXPECT_EQ(e.mBannerToolbar->item(17).getCurrentState(), 0u);
    EXPECT_EQ(e.mBannerToolbar->item(18).getCurrentState(), 1u);
    // From 200 the next step down is 140, which the tooltip writes as a factor.
    EXPECT_TRUE(e.mBannerToolbar->item(18).getTooltipText().endsWith("1.4x"));
    // Puts the scale back to 100 percent, so the 200 is not left behind in the preference and the
    // look and feel.
    e.toolbarItemOptionClicked(17);
}

TEST_F(EditorToolbar, TheStepsFollowThePaneWidth)
{
    auto& e = editor();
    e.taskButtonClicked(WYNAudioProcessorEditor::kTaskAdvancedPane, 1);
    ASSERT_TRUE(e.isAdvancedPaneOpen());
    // The base width is the design width of the visible part, so opening the pane changes which
    // scales fit the limits.
    EXPECT_EQ(e.windowScaleLimits().baseWidth, 902);
    e.toolbarItemClicked(17, 1);
    // The same 120 percent now applies to 902: 1082.4 is cut to 1082, and the height follows as
    // 431. Closing the pane below keeps the scale and returns to 674.
    EXPECT_EQ(e.getWidth(), 1082);
    EXPECT_EQ(e.getHeight(), 431);
    e.taskButtonClicked(WYNAudioProcessorEditor::kTaskAdvancedPane, 0);
    EXPECT_FALSE(e.isAdvancedPaneOpen());
    EXPECT_EQ(e.getWidth(), 674);
    EXPECT_EQ(e.windowScaleLimits().baseWidth, 562);
    e.toolbarItemOptionClicked(18);
}

TEST_F(EditorToolbar, UndoAndRedoItemsWalkTheHistory)
{
    auto& e = editor();
    const float before = plain(kFeedback);
    // Applying an address with a feedback value leaves a change in the undo history, which items 4
    // and 5 then take back and repeat.
    ASSERT_TRUE(e.applySettingsURL(WYNPresetURL::baseAddress() + "?fb=75"));
    ASSERT_EQ(plain(kFeedback), 75.0f);
    e.toolbarItemClicked(4, 0);
    EXPECT_EQ(plain(kFeedback), before);
    e.toolbarItemClicked(5, 0);
    EXPECT_EQ(plain(kFeedback), 75.0f);
}

TEST_F(EditorToolbar, PresetStepsWrapAtBothEndsAndNeedACurrentPreset)
{
    auto& e = editor();
    auto& presets = *processor().presetController();
    const unsigned count = unsigned(presets.mPresets.size());
    // With at least two presets, the first and the last differ and last - 1 can't wrap below zero.
    ASSERT_GE(count, 2u);
    const unsigned last = count - 1;

    ASSERT_TRUE(presets.loadPreset(last, 0, false));
    // Moves feedback away before the step, so that finding the preset's value afterwards shows it
    // was really applied.
    setPlain(kFeedback, 123.0f);
    // Item 8 steps forward, and from the last preset it wraps to index 0. Item 6 steps back and
    // wraps the other way.
    e.toolbarItemClicked(8, 0);
    ASSERT_TRUE(presets.mCurrent.isValid());
    EXPECT_EQ(presets.mCurrent.get(), 0u);
    // The values were applied: every value the preset stores is the parameter's now.
    for (int i = 0; i < int(parameterCount); ++i)
    {
        // A preset need not store every parameter; those without a valid value are left out of the
        // comparison.
        if (const auto& stored = presets.mPresets[0].values[std::size_t(i)]; stored.isValid())
        {
            EXPECT_NEAR(parameter(i).getValue(), stored.get(), 1e-6f) << i;
        }
    }
    // Makes sure the loop above did cover feedback, the parameter that was moved on purpose.
    ASSERT_TRUE(presets.mPresets[0].values[kFeedback].isValid());

    e.toolbarItemClicked(6, 0);
    EXPECT_EQ(presets.mCurrent.get(), last);
    e.toolbarItemClicked(6, 0);
    EXPECT_EQ(presets.mCurrent.get(), last - 1);
    e.toolbarItemClicked(8, 0);
    EXPECT_EQ(presets.mCurrent.get(), last);

    // Without a current preset neither item does anything.
    presets.mCurrent = QZVChecked<unsigned int>();
    // The index alone would not show a preset being applied by mistake, so all values are compared
    // as well.
    const auto plainBefore = allPlain();
    e.toolbarItemClicked(6, 0);
    e.toolbarItemClicked(8, 0);
    EXPECT_FALSE(presets.mCurrent.isValid());
    EXPECT_EQ(allPlain(), plainBefore);
}

TEST_F(EditorToolbar, ABItemsAndControlRequestsSwitchAndSelectTheMiddleGlyph)
{
    auto& e = editor();
    auto& manager = processor().parameterManager();
    const int start = manager.mABState;
    const juce::String startTip = tooltipOf(10);
    const std::string startGlyph = glyphOf(10);
    // An empty glyph would mean there was nothing to read, and the comparisons below would say
    // little.
    ASSERT_FALSE(startGlyph.empty());

    e.toolbarItemClicked(9, 0);
    EXPECT_NE(manager.mABState, start);
    EXPECT_NE(tooltipOf(10), startTip);
    EXPECT_NE(glyphOf(10), startGlyph);
    // Item 11 undoes the switch made by item 9, and the middle item's tooltip and glyph have to
    // return with the state.
    e.toolbarItemClicked(11, 0);
    EXPECT_EQ(manager.mABState, start);
    EXPECT_EQ(tooltipOf(10), startTip);
    EXPECT_EQ(glyphOf(10), startGlyph);

    // A control's switch request runs item 9's action.
    e.abActionTriggered(WYNControl::ABAction::kSwitch);
    EXPECT_NE(manager.mABState, start);
    // There are two sides, so a second request leads back to the starting one.
    e.abActionTriggered(WYNControl::ABAction::kSwitch);
    EXPECT_EQ(manager.mABState, start);
}

TEST_F(EditorToolbar, ThePresetNameItemOpensAndClosesTheBrowser)
{
    auto& e = editor();
    e.toolbarItemClicked(7, 1);
    // The modal state, the view's visibility and the modal stack describe the same thing and have
    // to change together, on opening and on closing.
    EXPECT_EQ(e.mModalState.load(), WYNAudioProcessorEditor::PresetBrowser);
    EXPECT_TRUE(e.mPresetView->isVisible());
    EXPECT_EQ(e.mModalStack.size(), 1u);
    e.toolbarItemClicked(7, 0);
    EXPECT_EQ(e.mModalState.load(), WYNAudioProcessorEditor::None);
    EXPECT_FALSE(e.mPresetView->isVisible());
    EXPECT_TRUE(e.mModalStack.empty());
}

TEST_F(EditorToolbar, WebItemsGoThroughTheOpenerAndCommandCopiesTheURL)
{
    auto& e = editor();
    std::vector<juce::String> opened;
    // Replaces the opener, and the next hook the clipboard, so the addresses are recorded and no
    // browser starts. Both refer to local variables and are valid only while this test body runs.
    e.mOpenURL = [&](const juce::URL& url) { opened.push_back(url.toString(true)); };
    juce::String copied;
    e.mCopyToClipboard = [&](const juce::String& text) { copied = text; };
    setPlain(kFeedback, 75.0f);
    // Computed after feedback is set and not changed again, so it matches what the items build
    // when they are clicked.
    const juce::String settings = WYNAudioProcessorEditor::currentSettingsURL(processor());

    e.toolbarItemClicked(14, 0);
    e.toolbarItemClicked(16, 0);
    e.taskButtonClicked(3, 0);
    e.taskButtonClicked(20, 0);
    // Stops here on a wrong count, since the entries are read by index next. The toolbar's item 16
    // and task button 3 both lead to the settings address.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], "https://tovarine.com/kl52/manual/3.15");
    EXPECT_EQ(opened[1], settings);
    EXPECT_EQ(opened[2], settings);
    EXPECT_EQ(opened[3], "https://tovarine.com/kl52/prerelease/3X");

    // Command-click copies instead of opening.
    e.toolbarItemCommandClicked(16);
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_EQ(copied, settings);
    // Items without a Command or Option action do nothing.
    for (int item : {4, 5, 6, 8, 9, 12})
    {
        e.toolbarItemCommandClicked(item);
        e.toolbarItemOptionClicked(item);
    }
    EXPECT_EQ(opened.size(), 4u);
    // The unchanged width shows that none of these clicks resized the window either.
    EXPECT_EQ(e.getWidth(), 562);
}

TEST_F(EditorToolbar, OptionOnThePresetNameReloadsTheRecordedPreset)
{
    auto& e = editor();
    auto& presets = *processor().presetController();
    ASSERT_GE(presets.mPresets.size(), 2u);
    ASSERT_TRUE(presets.loadPreset(unsigned(presets.mPresets.size() - 1), 1, true));
    // Taken straight after loading, as the reference for what the reload has to bring back.
    const auto loaded = allPlain();
    // Picks a value that differs from the loaded one: normally 150, or 20 if feedback is already
    // at 150.
    setPlain(kFeedback, plain(kFeedback) == 150.0f ? 20.0f : 150.0f);
    ASSERT_NE(allPlain(), loaded);
    // The tick brings the change to the editor, which marks the preset modified.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The timer is called by hand until the flag appears. The thirty seconds only bound a hang,
    // and the assertion after the loop tells the two ways out apart.
    while (!presets.mModified && std::chrono::steady_clock::now() < end)
    {
        e.timerCallback();
        GLTestWindow::pump(16);
    }
    ASSERT_TRUE(presets.mModified);
    e.toolbarItemOptionClicked(7);
    // All parameters are compared, so the reload must restore feedback without disturbing the
    // others.
    EXPECT_EQ(allPlain(), loaded);
}
