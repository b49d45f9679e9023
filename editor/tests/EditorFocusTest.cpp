// The editor's focus order with and without the advanced pane, the focused parameter it reports,
// its answer to a change of the desktop's appearance, and the tooltip window's rim.

#include <gtest/gtest.h>

#include <set>

#include "editor/tests/PresetURLTestSupport.h"
#include "productdef/WYProductConstants.h"

using namespace url_test;

namespace
{
class EditorFocus : public ProcessorHome
{
protected:
    void SetUp() override
    {
        ProcessorHome::SetUp();
        openEditor();
    }
    WYNAudioProcessorEditor& e() { return *mEditor; }

    // The pages Tab reaches from the editor in one round.
    std::set<int> pagesInTheOrder()
    {
        std::set<int> pages;
        auto traverser = e().createKeyboardFocusTraverser();
        juce::Component* at = traverser->getNextComponent(&e());
        for (int i = 0; i < int(parameterCount) && at != nullptr; ++i)
        {
            auto* control = dynamic_cast<WYNControl*>(at);
            if (control == nullptr)
                break;
            pages.insert(control->getSpec().mPageGroup);
            at = traverser->getNextComponent(at);
        }
        return pages;
    }
};
}  // namespace

TEST_F(EditorFocus, TheAdvancedPagesAreInTheOrderOnlyWithThePaneOpen)
{
    ASSERT_FALSE(e().isAdvancedPaneOpen());
    auto closed = pagesInTheOrder();
    EXPECT_TRUE(closed.count(WYPageMain));
    EXPECT_FALSE(closed.count(WYPageAdvanced));
    EXPECT_FALSE(closed.count(WYPageAdvancedOther));

    e().setAdvancedPaneOpen(true, false);
    ASSERT_TRUE(e().isAdvancedPaneOpen());
    auto open = pagesInTheOrder();
    EXPECT_TRUE(open.count(WYPageMain));
    EXPECT_TRUE(open.count(WYPageAdvanced) || open.count(WYPageAdvancedOther));
}

TEST_F(EditorFocus, ShiftTabFromTheEditorStartsAtTheLastPosition)
{
    e().setAdvancedPaneOpen(true, false);
    auto traverser = e().createKeyboardFocusTraverser();
    const int last = parameterOrder.at(parameterCount - 1);
    auto* previous = traverser->getPreviousComponent(&e());
    // The last position's control when it can take the focus, otherwise none.
    auto& lastControl = *e().mControls.at(std::size_t(last));
    if (lastControl.isShowing() && lastControl.getWantsKeyboardFocus() && lastControl.isEnabled())
    {
        EXPECT_EQ(previous, &lastControl);
    }
    else
    {
        EXPECT_EQ(previous, nullptr);
    }
    // The default component is the editor itself.
    EXPECT_EQ(traverser->getDefaultComponent(&e()), e().getWantsKeyboardFocus() ? &e() : nullptr);
}

TEST_F(EditorFocus, OnlyAControlOfThisWindowIsTheFocusedParameter)
{
    auto& control = *e().mControls.at(kFeedback);
    e().globalFocusChanged(&control);
    EXPECT_EQ(e().mSketchHost.mFocusedParameter.get(), kFeedback);
    EXPECT_EQ(processor().getFocusedParameter(), kFeedback);

    // A control in another window (another instance's editor) is not this editor's focus.
    WYNAudioProcessor other;
    std::unique_ptr<WYNAudioProcessorEditor> otherEditor(dynamic_cast<WYNAudioProcessorEditor*>(other.createEditor()));
    ASSERT_NE(otherEditor, nullptr);
    e().globalFocusChanged(otherEditor->mControls.at(kATime).get());
    EXPECT_EQ(e().mSketchHost.mFocusedParameter.get(), -1);
    EXPECT_EQ(processor().getFocusedParameter(), -1);
    otherEditor.reset();

    e().globalFocusChanged(&control);
    e().globalFocusChanged(nullptr);
    EXPECT_EQ(e().mSketchHost.mFocusedParameter.get(), -1);
    e().globalFocusChanged(&e());
    EXPECT_EQ(processor().getFocusedParameter(), -1);
}

TEST_F(EditorFocus, TheDesktopsAppearanceIsTakenOnAChange)
{
    const bool desktop = juce::Desktop::getInstance().isDarkModeActive();
    e().mSystemDarkMode = !desktop;
    e().darkModeSettingChanged();
    EXPECT_EQ(e().mSystemDarkMode, desktop);
}

TEST(EditorTooltipWindow, TheRimNeverTakesTheMouse)
{
    WYNTooltipWindow tip;
    tip.setSize(200, 40);
    const std::tuple<int, int, bool> points[] = {
        {12, 12, true}, {187, 27, true}, {100, 20, true}, {11, 20, false}, {188, 20, false}, {100, 11, false}, {100, 28, false}};
    for (const auto& [x, y, hit] : points)
        EXPECT_EQ(tip.hitTest(x, y), hit) << x << "," << y;
    // 24 pixels or less: never hit.
    tip.setSize(24, 40);
    for (int x = 0; x < 24; ++x)
        EXPECT_FALSE(tip.hitTest(x, 20)) << x;
}
