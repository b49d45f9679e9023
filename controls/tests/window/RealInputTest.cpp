// Real input through the X server: pointer, wheel and key events made with the XTEST extension
// on the test's private Xvfb reach a control in a real window through JUCE's event loop. Each
// gesture must reach the processor's parameter as exactly one host gesture.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/XInputDriver.h"
#include "editor/tests/TestFonts.h"
#include "editor/tests/harness/GLTestWindow.h"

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
        control->setTopLeftPosition(20, 20);
        parameter = &plugin->parameter(i);
        parameter->addListener(&events);

        window = std::make_unique<juce::Component>();
        window->setSize(200, 100);
        window->addAndMakeVisible(*control);
        window->setOpaque(true);
        window->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        window->setTopLeftPosition(50, 50);
        window->setVisible(true);
        window->toFront(true);
        input = std::make_unique<XInputDriver>();
        ASSERT_TRUE(input->isOpen());
        for (int i2 = 0; i2 < 100 && !control->isShowing(); ++i2)
            GLTestWindow::pump(20);
        GLTestWindow::pump(200);
        ASSERT_TRUE(control->isShowing());
    }
    void TearDown() override
    {
        input.reset();
        parameter->removeListener(&events);
        window.reset();
        control.reset();
        plugin.reset();
        GLTestWindow::pump(50);
    }

    // A point of the control in screen pixels.
    juce::Point<int> onControl(int x, int y) const { return control->localPointToGlobal(juce::Point<int>(x, y)); }
    // Each input is given time to travel through the server and JUCE's event loop.
    void moveTo(juce::Point<int> p)
    {
        input->moveTo(p.x, p.y);
        GLTestWindow::pump(40);
    }
    void button(unsigned b, bool down)
    {
        input->button(b, down);
        GLTestWindow::pump(40);
    }
    void key(unsigned long sym, bool down)
    {
        input->key(sym, down);
        GLTestWindow::pump(40);
    }
    float plain() const { return plainOf(18, parameter->getValue()); }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<TestControl> control;
    std::unique_ptr<juce::Component> window;
    WYNAudioParameter* parameter = nullptr;
    ParameterEvents events;
    std::unique_ptr<XInputDriver> input;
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
    GLTestWindow::pump(WYNControl::kWheelGestureRestMs + 200);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(plain(), before);
}

TEST_F(RealInput, ArrowKeyBurstIsOneGesture)
{
    control->grabKeyboardFocus();
    GLTestWindow::pump(100);
    ASSERT_TRUE(control->hasKeyboardFocus(false));
    const float before = plain();
    // Held long enough for the server's key repeat to step a few times.
    key(XInputDriver::kUp, true);
    GLTestWindow::pump(1200);
    key(XInputDriver::kUp, false);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(plain(), before + 1.0f);
}
