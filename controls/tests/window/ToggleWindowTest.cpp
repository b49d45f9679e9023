// Toggles in a real window on the test's private Xvfb, driven through the X server: options are
// chosen by click, drag and arrow keys, the switch flips by click; every gesture reaches the
// parameter as exactly one host gesture.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNToggle.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "controls/tests/window/IndexedWindowSupport.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/GLTestWindow.h"

using namespace controls_test;

// Sends pointer and key input to two toggles in a shown window and checks the parameter's value
// and the gestures its listener saw. SetUp builds the plugin, the toggles bound to its parameters,
// the window and the input, in that order, and TearDown undoes it. A test calls watch() before any
// input, which sets the start value and attaches the listener. The event counts are never reset
// within a test, so later checks expect running totals.
static const bool toggleTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool togglePrivateFolders = usePrivateFolders("qzv-controls-toggle-window-tests-");

namespace
{
// These are X key symbols and not JUCE key codes, because the keys are sent through the X server.
constexpr unsigned long kLeftKey = 0xff51;
constexpr unsigned long kRightKey = 0xff53;

using FollowedToggle = Followed<WYNToggle>;

class ToggleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Plugin>();
        // Three options in a row (a choice toggle) and a two-position switch, placed by their
        // records in a 300 x 100 editor.
        WYParameterSpec choices = parameterSpecs[static_cast<std::size_t>(indexOf("Ping Pong"))];
        choices.mControlKind = 8;
        choices.mStyle = 0;
        choices.mBounds = {10, 10, 120, 30};
        // The rectangles are in editor coordinates and fill the bounds, 10 to 130. The tests click
        // in the toggle's own coordinates, 10 less, where the options start at 0, 40 and 80.
        row = std::make_unique<FollowedToggle>(&plugin->parameter(choices.mIndex), static_cast<unsigned>(choices.mIndex),
                                               std::vector<WYRectangle>{{10, 12, 40, 26}, {50, 12, 40, 26}, {90, 12, 40, 26}},
                                               choices);
        WYParameterSpec two = parameterSpecs[static_cast<std::size_t>(indexOf("Glide Mode"))];
        two.mControlKind = 7;
        two.mStyle = 7;
        two.mBounds = {10, 50, 60, 30};
        knob = std::make_unique<FollowedToggle>(&plugin->parameter(two.mIndex), static_cast<unsigned>(two.mIndex),
                                                std::vector<WYRectangle>{{10, 50, 30, 30}, {40, 50, 30, 30}}, two);
        window = makeTestWindow(300, 100);
        for (auto* t : {row.get(), knob.get()})
        {
            t->setTopLeftPosition(static_cast<int>(t->getSpec().mBounds.mX), static_cast<int>(t->getSpec().mBounds.mY));
            window->addAndMakeVisible(*t);
        }
        input = std::make_unique<WindowInput>();
        // A failed assertion here skips the test body, but TearDown still runs, so it must cope
        // with a test that never called watch().
        ASSERT_TRUE(input->input.isOpen());
        ASSERT_TRUE(showTestWindow(*window, *knob, input->input));
    }
    void TearDown() override
    {
        input.reset();
        // The listener comes off while the toggle and its parameter still exist. The plugin goes
        // last, since the toggles were given references into its parameters.
        if (watched != nullptr)
            watched->getParameter()->removeListener(&events);
        window.reset();
        row.reset();
        knob.reset();
        plugin.reset();
        GLTestWindow::pump(50);
    }
    WYNToggle& watch(WYNToggle& t, float startPlain)
    {
        // The start value is set before the listener is attached, so setting it does not show up
        // in the event counts.
        t.getParameter()->setValueNotifyingHost(plainToNormalised(static_cast<int32_t>(t.getParameterIndex()), startPlain));
        watched = &t;
        t.getParameter()->addListener(&events);
        return t;
    }
    float plain(WYNToggle& t) const
    {
        return plainOf(static_cast<int32_t>(t.getParameterIndex()), t.getParameter()->getValue());
    }
    void moveTo(WYNToggle& t, juce::Point<float> local) { input->moveTo(t, local); }
    void button(bool down) { input->button(down); }
    void key(unsigned long sym) { input->key(sym); }
    void click(WYNToggle& t, juce::Point<float> local) { input->click(t, local); }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<FollowedToggle> row;
    std::unique_ptr<FollowedToggle> knob;
    std::unique_ptr<juce::Component> window;
    // Not owned, and null until watch() is called. It holds one toggle, so TearDown detaches the
    // listener from the last one watched.
    WYNToggle* watched = nullptr;
    ParameterEvents events;
    std::unique_ptr<WindowInput> input;
};
}  // namespace

TEST_F(ToggleWindow, OptionsChosenByClickDragAndKeys)
{
    auto& t = watch(*row, 0.0f);
    // Local x 100 lies in the third option, 80 to 120, which has the value 2.
    click(t, {100.0f, 15.0f});
    EXPECT_EQ(plain(t), 2.0f);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);

    // A drag from the last option back to the first passes over the middle one.
    moveTo(t, {100.0f, 15.0f});
    button(true);
    // Eleven moves from 95 down to 15. 95 and 87 are in the last option, 79 to 47 in the middle
    // one and 39 to 15 in the first; a step wider than an option could jump over the middle.
    for (float x = 95.0f; x >= 15.0f; x -= 8.0f)
        moveTo(t, {x, 15.0f});
    button(false);
    EXPECT_EQ(plain(t), 0.0f);
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
    // The click gave 2 and the drag adds 1 and then 0, so the last value but one is the middle
    // option's.
    ASSERT_GE(events.values.size(), 3u);
    EXPECT_EQ(plainOf(static_cast<int32_t>(t.getParameterIndex()), events.values[events.values.size() - 2]), 1.0f);

    GLTestWindow::pump(450);
    // The arrow keys go to the focused component, so without focus the checks below would fail for
    // another reason.
    ASSERT_TRUE(t.hasKeyboardFocus(false));
    key(kRightKey);
    EXPECT_EQ(plain(t), 1.0f);
    key(kLeftKey);
    EXPECT_EQ(plain(t), 0.0f);
    // Two pointer gestures and two key presses, each with its own begin and end.
    EXPECT_EQ(events.begins, 4);
    EXPECT_EQ(events.ends, 4);
}

TEST_F(ToggleWindow, SwitchFlipsByClick)
{
    auto& t = watch(*knob, 0.0f);
    // Local x 45 is in the right half, 30 to 60. The first click brings the knob there, so the
    // second, at the same point, lands on the knob and returns the value to 0; choosing by
    // position alone would leave it at 1.
    click(t, {45.0f, 15.0f});
    EXPECT_EQ(plain(t), 1.0f) << "a press off the knob moves it";
    click(t, {45.0f, 15.0f});
    EXPECT_EQ(plain(t), 0.0f) << "a click on the knob flips it back";
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
}
