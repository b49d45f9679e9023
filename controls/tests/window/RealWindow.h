#pragma once
// A real top-level window on the test's private Xvfb holding one component, and input made
// through the X server: what every real-input test needs before it can press anything. Each
// input is given time to travel through the server and JUCE's event loop.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/window/XInputDriver.h"
#include "editor/tests/harness/GLTestWindow.h"

namespace controls_test
{
class RealWindow
{
public:
    static constexpr int kInputSettleMs = 40;

    // Shows `content` at `position` in a window of the given size and waits until it is on
    // screen. isReady() says whether both the window and the input connection came up.
    RealWindow(juce::Component& content, juce::Point<int> position, int width, int height) : mContent(content)
    {
        content.setTopLeftPosition(position);
        mWindow.setSize(width, height);
        mWindow.addAndMakeVisible(content);
        mWindow.setOpaque(true);
        mWindow.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        mWindow.setTopLeftPosition(50, 50);
        mWindow.setVisible(true);
        mWindow.toFront(true);
        for (int i = 0; i < 100 && !content.isShowing(); ++i)
            GLTestWindow::pump(20);
        GLTestWindow::pump(200);
    }
    ~RealWindow()
    {
        mInput.reset();
        mWindow.removeChildComponent(&mContent);
        mWindow.removeFromDesktop();
        GLTestWindow::pump(50);
    }
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;

    bool isReady() const { return mInput->isOpen() && mContent.isShowing(); }

    // A point of the content in screen pixels.
    juce::Point<int> onContent(int x, int y) const { return mContent.localPointToGlobal(juce::Point<int>(x, y)); }
    void moveTo(juce::Point<int> screen)
    {
        mInput->moveTo(screen.x, screen.y);
        GLTestWindow::pump(kInputSettleMs);
    }
    // Button 1 left, 3 right, 4 and 5 the wheel.
    void button(unsigned b, bool down)
    {
        mInput->button(b, down);
        GLTestWindow::pump(kInputSettleMs);
    }
    void key(unsigned long sym, bool down)
    {
        mInput->key(sym, down);
        GLTestWindow::pump(kInputSettleMs);
    }
    void clickAt(int x, int y, unsigned b = 1)
    {
        moveTo(onContent(x, y));
        button(b, true);
        button(b, false);
    }

private:
    juce::Component& mContent;
    juce::Component mWindow;
    std::unique_ptr<XInputDriver> mInput = std::make_unique<XInputDriver>();
};
}  // namespace controls_test
