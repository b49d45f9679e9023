#pragma once
// A real window on the test's private Xvfb holding the components under test, and real pointer
// and key input through the X server (XTEST), each step waited for until JUCE has taken it in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/WidgetTestSupport.h"
#include "controls/tests/window/XInputWaits.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "ui/tests/harness/MiniEditor.h"

namespace controls_test
{
class KindWindow
{
public:
    static constexpr unsigned long kRight = 0xff53;

    KindWindow(int width, int height)
    {
        mWindow.setSize(width, height);
        mWindow.setOpaque(true);
    }
    ~KindWindow()
    {
        mInput.reset();
        mWindow.removeAllChildren();
        mWindow.removeFromDesktop();
        GLTestWindow::pump(50);
    }

    juce::Component& content() { return mWindow; }

    // Puts the window on screen and waits until `probe` shows; false when it never does.
    bool open(juce::Component& probe)
    {
        mWindow.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        mWindow.setTopLeftPosition(50, 50);
        mWindow.setVisible(true);
        mWindow.toFront(true);
        mInput = std::make_unique<XInputWaits>();
        if (!mInput->isOpen())
            return false;
        return mInput->onWindow(mWindow, probe);
    }

    void moveTo(juce::Component& c, int x, int y) { moveTo(c.localPointToGlobal(juce::Point<int>(x, y))); }
    void moveTo(juce::Point<int> screen)
    {
        EXPECT_TRUE(mInput->moveTo(screen)) << "JUCE never saw the pointer at " << screen.toString();
    }
    // Button 1 left, 3 right, 4 and 5 the wheel.
    void button(bool down, unsigned int which = 1)
    {
        EXPECT_TRUE(mInput->button(which, down)) << "JUCE never saw button " << which << (down ? " down" : " up");
    }
    void key(unsigned long keySym, bool down)
    {
        EXPECT_TRUE(mInput->key(keySym, down)) << "JUCE never took key " << keySym << " in";
    }
    void click(juce::Component& c, int x, int y)
    {
        moveTo(c, x, y);
        button(true);
        button(false);
    }
    // A press at (x0, y) dragged in steps to (x1, y) and released.
    void drag(juce::Component& c, int x0, int x1, int y)
    {
        moveTo(c, x0, y);
        button(true);
        const int step = x1 > x0 ? 4 : -4;
        for (int x = x0 + step; step > 0 ? x < x1 : x > x1; x += step)
            moveTo(c, x, y);
        moveTo(c, x1, y);
        button(false);
    }
    void tapKey(unsigned long keySym)
    {
        EXPECT_TRUE(mInput->key(keySym, true)) << "JUCE never took key " << keySym << " in";
        EXPECT_TRUE(mInput->key(keySym, false)) << "JUCE never took key " << keySym << " in";
    }

private:
    juce::Component mWindow;
    std::unique_ptr<XInputWaits> mInput;
};
// One control of a kind over one parameter of a fresh processor, at (10, 10) in a real window,
// the parameter's values and host gestures counted from the moment the window shows.
template <typename Kind>
class OneControlWindow : public ::testing::Test
{
protected:
    template <typename... Args>
    void openWith(const char* parameterName, int width, int height, Args&&... args)
    {
        plugin = std::make_unique<Plugin>();
        index = indexOf(parameterName);
        parameter = &plugin->parameter(index);
        control = std::make_unique<Kind>(parameter, static_cast<unsigned>(index), std::forward<Args>(args)...);
        window = std::make_unique<KindWindow>(width, height);
        control->setTopLeftPosition(10, 10);
        window->content().addAndMakeVisible(*control);
        ASSERT_TRUE(window->open(*control));
        parameter->addListener(&events);
    }
    void TearDown() override
    {
        if (parameter != nullptr)
            parameter->removeListener(&events);
        window.reset();
        control.reset();
        plugin.reset();
    }
    float plain() const { return plainOf(index, parameter->getValue()); }

    std::unique_ptr<Plugin> plugin;
    int32_t index = 0;
    WYNAudioParameter* parameter = nullptr;
    std::unique_ptr<Kind> control;
    ParameterEvents events;
    std::unique_ptr<KindWindow> window;
};

// The editor's renderer in a real OpenGL window over the scheme's panel colour, light (mode 0)
// or dark (mode 1); the look-and-feel goes back to following the host when it ends.
class PictureWindow
{
public:
    PictureWindow(int width, int height, int mode)
        : mWidth(width), mHeight(height), mLookAndFeel(WYNLookAndFeelWrapper::getInstance()),
          mEditor(width, height, juce::Colours::black)
    {
        mLookAndFeel->setDarkMode(mode);
        mPanelColour = mLookAndFeel->schemeColour(WYNColourIds::kPanelBackground);
        mPanel = std::make_unique<widgets_test::Panel>(mPanelColour);
        mPanel->setBounds(0, 0, width, height);
    }
    ~PictureWindow()
    {
        mEditor.content().removeAllChildren();
        mLookAndFeel->setDarkMode(2);
    }

    bool open()
    {
        if (!mEditor.window().waitForContext())
            return false;
        mEditor.content().addAndMakeVisible(*mPanel);
        return true;
    }
    juce::Component& content() { return mEditor.content(); }
    std::uint32_t panelColour() const noexcept { return mPanelColour; }

    // Runs `tick` and renders `frames` times; false when no full frame came back.
    bool capture(int frames, const std::function<void()>& tick)
    {
        for (int i = 0; i < frames; ++i)
        {
            tick();
            mPixels = mEditor.tickAndCapture();
        }
        return mPixels.size() == static_cast<std::size_t>(mWidth * mHeight);
    }
    std::uint32_t pixel(int x, int y) const { return GLTestWindow::pixelAt(mPixels, mWidth, x, y); }
    bool save(const std::string& name) const
    {
        return GLTestWindow::writePng(mPixels, mWidth, mHeight, testOutputPath(name));
    }

private:
    int mWidth;
    int mHeight;
    std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
    MiniEditor mEditor;
    std::uint32_t mPanelColour = 0;
    std::unique_ptr<widgets_test::Panel> mPanel;
    std::vector<std::uint32_t> mPixels;
};
}  // namespace controls_test
