#pragma once
// What the indexed control and toggle window tests share: a top-level window on the test's X
// server and real pointer and key input through it, each event given time to travel through the
// server and JUCE's event loop.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/window/XInputDriver.h"
#include "editor/tests/harness/GLTestWindow.h"

namespace controls_test
{
// A window of the given size at (50, 50), shown once its children are in.
inline std::unique_ptr<juce::Component> makeTestWindow(int width, int height)
{
    auto window = std::make_unique<juce::Component>();
    window->setSize(width, height);
    window->setOpaque(true);
    return window;
}

// Puts the window on the desktop and waits until `last` shows; false when it never does.
inline bool showTestWindow(juce::Component& window, const juce::Component& last)
{
    window.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    window.setTopLeftPosition(50, 50);
    window.setVisible(true);
    window.toFront(true);
    for (int i = 0; i < 100 && !last.isShowing(); ++i)
        GLTestWindow::pump(20);
    GLTestWindow::pump(200);
    return last.isShowing();
}

struct WindowInput
{
    void moveTo(juce::Point<int> screen)
    {
        driver.moveTo(screen.x, screen.y);
        GLTestWindow::pump(40);
    }
    void moveTo(juce::Component& c, juce::Point<float> local) { moveTo(c.localPointToGlobal(local).toInt()); }
    void button(bool down)
    {
        driver.button(1, down);
        GLTestWindow::pump(60);
    }
    // A key pressed and released.
    void key(unsigned long sym)
    {
        driver.key(sym, true);
        GLTestWindow::pump(40);
        driver.key(sym, false);
        GLTestWindow::pump(60);
    }
    // A click, followed by a pause long enough that the next click is no double click.
    void click(juce::Component& c, juce::Point<float> local)
    {
        moveTo(c, local);
        button(true);
        button(false);
        GLTestWindow::pump(450);
    }

    XInputDriver driver;
};
}  // namespace controls_test
