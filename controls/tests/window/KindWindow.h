#pragma once
// A real window on the test's private Xvfb holding the components under test, and real pointer
// and key input through the X server (XTEST), each step given time to travel through JUCE.

#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/window/XInputDriver.h"
#include "editor/tests/harness/GLTestWindow.h"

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
        mInput = std::make_unique<XInputDriver>();
        if (!mInput->isOpen())
            return false;
        for (int i = 0; i < 100 && !probe.isShowing(); ++i)
            GLTestWindow::pump(20);
        GLTestWindow::pump(200);
        return probe.isShowing();
    }

    void moveTo(juce::Component& c, int x, int y)
    {
        const auto p = c.localPointToGlobal(juce::Point<int>(x, y));
        mInput->moveTo(p.x, p.y);
        GLTestWindow::pump(40);
    }
    void button(bool down)
    {
        mInput->button(1, down);
        GLTestWindow::pump(40);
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
        mInput->key(keySym, true);
        GLTestWindow::pump(60);
        mInput->key(keySym, false);
        GLTestWindow::pump(60);
    }

private:
    juce::Component mWindow;
    std::unique_ptr<XInputDriver> mInput;
};
}  // namespace controls_test
