// Real input through the X server: pointer, wheel and key events made with the XTEST extension
// on the test's private Xvfb reach a control in a real window through JUCE's event loop. Each
// gesture must reach the processor's parameter as exactly one host gesture.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool testFontsInstalled = qzv::editor::test::installTestFonts();
static const bool privateFolders = usePrivateFolders("qzv-controls-window-tests-");

namespace
{
class RealInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Plugin>();
        const int32_t i = indexOf("Mix");
        WYNControl::Options o;
        o.gestureOnPress = true;
        control = std::make_unique<TestControl>(&plugin->parameter(i), static_cast<unsigned>(i), o);
        control->mWheelEnabled = true;
        parameter = &plugin->parameter(i);
        parameter->addListener(&events);
        window = std::make_unique<KindWindow>(200, 100);
        control->setTopLeftPosition(20, 20);
        window->content().addAndMakeVisible(*control);
        ASSERT_TRUE(window->open(*control));
    }
    void TearDown() override
    {
        parameter->removeListener(&events);
        window.reset();
        control.reset();
        plugin.reset();
    }

    juce::Point<int> onControl(int x, int y) const { return control->localPointToGlobal(juce::Point<int>(x, y)); }
    void moveTo(juce::Point<int> p) { window->moveTo(p); }
    void button(unsigned b, bool down) { window->button(down, b); }
    void key(unsigned long sym, bool down) { window->key(sym, down); }
    float plain() const { return plainOf(18, parameter->getValue()); }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<TestControl> control;
    WYNAudioParameter* parameter = nullptr;
    ParameterEvents events;
    std::unique_ptr<KindWindow> window;
};
}  // namespace

TEST_F(RealInput, DragIsOneGesture)
{
    const float before = plain();
    moveTo(onControl(40, 20));
    button(1, true);
    for (int x = 45; x <= 90; x += 5)
        moveTo(onControl(x, 20));
    button(1, false);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(plain(), before);
}

TEST_F(RealInput, WheelBurstIsOneGesture)
{
    const float before = plain();
    moveTo(onControl(40, 20));
    for (int i = 0; i < 5; ++i)
    {
        button(4, true);  // X11 reports a wheel notch as a press and release of button 4
        button(4, false);
    }
    // Had the gesture closed between notches, the next would have opened another.
    EXPECT_EQ(events.begins, 1);
    // It closes once the wheel has rested.
    pumpUntil([&] { return events.ends > 0; });
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(plain(), before);
}

TEST_F(RealInput, ArrowKeyBurstIsClosedGestures)
{
    control->grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return control->hasKeyboardFocus(false); }));
    const float before = plain();
    // A held key as the server repeats it: further presses with no release between them. They
    // are sent here rather than left to the server's own repeat, whose release-and-press pairs
    // JUCE can only tell from a real release when both are already queued.
    key(XInputDriver::kUp, true);
    for (int i = 0; i < 4; ++i)
    {
        GLTestWindow::pump(150);
        key(XInputDriver::kUp, true);
    }
    GLTestWindow::pump(150);
    key(XInputDriver::kUp, false);
    // Every step is inside a gesture and every gesture is closed. A loaded machine can deliver a
    // repeat's release before its press, which ends the gesture early; one gesture per press and
    // release is what the control promises, not how the X server groups them.
    EXPECT_GE(events.begins, 1);
    EXPECT_EQ(events.begins, events.ends);
    EXPECT_GT(plain(), before + 1.0f);
}
