#pragma once
// What the indexed control and toggle window tests share: a top-level window on the test's X
// server and real pointer and key input through it, each event waited for until JUCE has taken
// it in.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/window/XInputWaits.h"
#include "ui/tests/harness/GLTestWindow.h"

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

// Puts the window on the desktop and waits until `last` shows and the server has the window;
// false when it never does.
inline bool showTestWindow(juce::Component& window, const juce::Component& last, XInputWaits& input)
{
    window.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    window.setTopLeftPosition(50, 50);
    window.setVisible(true);
    window.toFront(true);
    return input.onWindow(window, last);
}

struct WindowInput
{
    void moveTo(juce::Point<int> screen)
    {
        EXPECT_TRUE(input.moveTo(screen)) << "JUCE never saw the pointer at " << screen.toString();
    }
    void moveTo(juce::Component& c, juce::Point<float> local) { moveTo(c.localPointToGlobal(local).toInt()); }
    void button(bool down)
    {
        EXPECT_TRUE(input.button(1, down)) << "JUCE never saw the button " << (down ? "down" : "up");
    }
    // A key pressed and released.
    void key(unsigned long sym)
    {
        EXPECT_TRUE(input.key(sym, true)) << "JUCE never took key " << sym << " in";
        EXPECT_TRUE(input.key(sym, false)) << "JUCE never took key " << sym << " in";
    }
    // A click, followed by a pause long enough that the next click is no double click.
    void click(juce::Component& c, juce::Point<float> local)
    {
        moveTo(c, local);
        button(true);
        button(false);
        GLTestWindow::pump(450);
    }

    XInputWaits input;
};
}  // namespace controls_test
