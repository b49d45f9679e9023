/*
 * Drives the editor with real X mouse input and checks what reaches the parameter, the window and
 * the plug-in state. Both tests give the input helper a callback that runs the editor's timer
 * tick, so the editor can update while a test waits. One drags a slider and counts the
 * notifications; the other clicks a button twice.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "controls/WYNToolbars.h"
#include "controls/tests/window/XInputWaits.h"
#include "editor/tests/EditorTestSupport.h"

namespace
{
using editor_window_test::EditorFixture;
using EditorInput = EditorFixture;

// Counts what the host hears of one parameter: value changes and gesture begins and ends.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    // The conditional yields the counter itself, not a copy, so the increment lands in begins or
    // ends.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int values = 0, begins = 0, ends = 0;
};
}  // namespace

TEST_F(EditorInput, DraggingAControlChangesItsParameterInOneGesture)
{
    auto& editor = openEditor();
    XInputWaits input([&] { editor.timerCallback(); });
    ASSERT_TRUE(input.isOpen());

    constexpr int feedback = 16;  // a vertical slider of the main page
    auto& control = *editor.mControls[feedback];
    auto* parameter = processor().getParameterByIndex(feedback);
    parameter->setValueNotifyingHost(0.2f);
    editor.parameterValueChanged(feedback, 0.2f, 0.2f);
    const float before = parameter->getValue();
    HostListener host;
    // Added after the value is set to 0.2, so the setup does not count as part of the drag.
    parameter->addListener(&host);

    const auto centre = control.getScreenBounds().getCentre();
    ASSERT_TRUE(input.moveTo(centre));
    ASSERT_TRUE(input.button(1, true));
    // Screen y grows downwards: the pointer climbs 5 pixels a step, ending 60 above the centre.
    for (int step = 1; step <= 12; ++step)
        ASSERT_TRUE(input.moveTo(centre.translated(0, -5 * step)));
    ASSERT_TRUE(input.button(1, false));
    parameter->removeListener(&host);

    EXPECT_GT(parameter->getValue(), before);
    EXPECT_GT(host.values, 0);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

TEST_F(EditorInput, ClickingThePaneButtonOpensAndClosesThePane)
{
    auto& editor = openEditor();
    XInputWaits input([&] { editor.timerCallback(); });
    ASSERT_TRUE(input.isOpen());
    auto& button = *editor.mTaskButtons->mButtons.at(0);

    // Opening comes first, so the pane has to start closed.
    for (const bool open : {true, false})
    {
        ASSERT_TRUE(input.click(button.getScreenBounds().getCentre()));
        // The window takes its new size on a tick.
        input.waitFor([&] { return editor.isAdvancedPaneOpen() == open && editor.getWidth() == (open ? 902 : 562); });
        EXPECT_EQ(editor.isAdvancedPaneOpen(), open);
        EXPECT_EQ(editor.getWidth(), open ? 902 : 562);
        // Held to the end of the pass, so it is released before the next click.
        auto lock = processor().lockState();
        // The default -1 matches neither 1 nor 0, so a missing attribute fails either pass.
        EXPECT_EQ(processor().pluginState().getStateElement().getIntAttribute("AdvancedPaneOpen", -1), open ? 1 : 0);
    }
}
