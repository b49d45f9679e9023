#pragma once
// Real X input (XTEST) that goes on only once JUCE has taken each step in. The X server takes the
// input at once, JUCE reads it from its own connection whenever its loop comes round: a press
// sent straight after a move lands, as JUCE sees it, where the pointer had been, and a check made
// after a fixed pause fails whenever the machine is slower than the pause. Each step here waits
// for what JUCE saw: the pointer's event at the new place, a button's or modifier's state, and
// after a key an event queued behind it. Every turn of a wait also hands JUCE the events Xlib
// already holds (the OpenGL thread's replies bring them in), as the editor's tick does: a test
// window has no such tick, and its input would otherwise wait for the next X traffic.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/window/XInputDriver.h"
#include "ui/framework/WYNWindowEvents.h"
#include "ui/tests/harness/GLTestWindow.h"

class XInputWaits : private juce::MouseListener
{
public:
    // Bounds only a hang: every wait ends as soon as its condition holds.
    static constexpr int kTimeoutMs = GLTestWindow::kWaitLimitMs;

    // tick runs on every turn of a wait, for a component whose timer a test drives itself.
    explicit XInputWaits(std::function<void()> tick = {}) : mTick(std::move(tick)) {}
    ~XInputWaits() override
    {
        for (auto& w : mWatched)
            if (w != nullptr)
                w->removeMouseListener(this);
    }
    XInputWaits(const XInputWaits&) = delete;
    XInputWaits& operator=(const XInputWaits&) = delete;

    bool isOpen() const noexcept { return mDriver.isOpen(); }

    // Runs the message loop (and the tick) until pred holds or the time is up; the last answer.
    template <typename Pred>
    bool waitFor(Pred pred, int timeoutMs = kTimeoutMs)
    {
        auto nextTick = std::chrono::steady_clock::now();
        return GLTestWindow::pumpUntil([&] { return bool(pred()); }, timeoutMs, [&] {
            // The tick at a timer's pace; the loop itself turns quickly, to go on at once.
            const auto now = std::chrono::steady_clock::now();
            if (mTick && now >= nextTick)
            {
                mTick();
                nextTick = now + std::chrono::milliseconds(16);
            }
            watchWindows();
            dispatchQueuedWindowEvents();
        });
    }

    // The pointer at p, seen by JUCE as an event there when p lies on one of its windows (or a
    // button is held, so that a window keeps the pointer).
    bool moveTo(juce::Point<int> p)
    {
        watchWindows();
        // Already there at the server but not seen: only a move makes an event.
        if (juce::Desktop::getMousePosition() == p && mSeen != p)
            mDriver.moveTo(p.x + 1, p.y);
        mDriver.moveTo(p.x, p.y);
        const bool held = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        if (!held && juce::Desktop::getInstance().findComponentAt(p) == nullptr)
        {
            // Off JUCE's windows no event tells: the server has it there (XTEST syncs).
            mSeen.reset();
            return waitFor([&] { return juce::Desktop::getMousePosition() == p; });
        }
        // A window under a modal one takes no events, only the position the server sends with
        // the next press: the server's is enough there. A modal window (a submenu) can also open
        // while the event is on its way, so the check is made on every turn of the wait.
        const auto seenOrBlocked = [&] {
            return mSeen == p || (!held && blockedAt(p) && juce::Desktop::getMousePosition() == p);
        };
        if (waitFor(seenOrBlocked, kTimeoutMs / 3))
            return true;
        // A window that appeared under the pointer (a submenu) can take the event before this
        // listener is on it: move away and back, for an event it now reports.
        watchWindows();
        mDriver.moveTo(p.x + 1, p.y);
        mDriver.moveTo(p.x, p.y);
        return waitFor(seenOrBlocked);
    }
    bool moveTo(const juce::Component& c, juce::Point<int> local) { return moveTo(c.localPointToGlobal(local)); }

    // The window is on screen at the server, not only for JUCE, once the pointer put on a bare
    // spot of it (its top-left corner) comes back as an event: a window not yet mapped gets
    // none, and takes neither the keyboard focus nor clicks.
    bool onWindow(const juce::Component& window, const juce::Component& probe)
    {
        return waitFor([&] { return probe.isShowing(); }) && moveTo(window.localPointToGlobal(juce::Point<int>(1, 1)));
    }

    // Button 1 left, 2 middle, 3 right, 4 and 5 a wheel notch (taken on the press).
    bool button(unsigned int which, bool down)
    {
        watchWindows();
        if (which == 4 || which == 5)
        {
            const int wheels = mWheels;
            mDriver.button(which, down);
            return !down || waitFor([&] { return mWheels > wheels; });
        }
        // JUCE's own record of the buttons, kept from its events (the modifiers it also reads
        // live from the server, which does not tell what JUCE has handled).
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const int clicks = juce::Desktop::getInstance().getMouseButtonClickCounter();
        mDriver.button(which, down);
        return waitFor([&] {
            const auto m = source.getCurrentModifiers();
            const bool isDown = which == 1 ? m.isLeftButtonDown() : which == 3 ? m.isRightButtonDown() : m.isMiddleButtonDown();
            return isDown == down && (!down || juce::Desktop::getInstance().getMouseButtonClickCounter() != clicks);
        });
    }
    bool click(juce::Point<int> p, unsigned int which = 1)
    {
        return moveTo(p) && button(which, true) && button(which, false);
    }

    // A modifier's state as JUCE keeps it; any other key followed until JUCE has handled it.
    bool key(unsigned long keySym, bool down)
    {
        mDriver.key(keySym, down);
        if (const int flag = modifierFlag(keySym); flag != 0)
            return waitFor([&] { return juce::ModifierKeys::currentModifiers.testFlags(flag) == down; });
        return sync();
    }
    // Press and release sent together: a press left waiting on a slow run would outlast the
    // server's auto-repeat delay and come back as several presses.
    bool tap(unsigned long keySym)
    {
        mDriver.key(keySym, true);
        mDriver.key(keySym, false);
        return sync();
    }

    // JUCE takes a press within its double-click time of the last press as a double click: real
    // time has to pass before a press that must count alone, only as much of it as is left.
    static bool pastDoubleClick()
    {
        const auto lastDown = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
        const auto after = lastDown + juce::RelativeTime::milliseconds(juce::MouseEvent::getDoubleClickTimeout() + 20);
        return GLTestWindow::pumpUntil([&] { return juce::Time::getCurrentTime() > after; }, GLTestWindow::kWaitLimitMs,
                                       [] { dispatchQueuedWindowEvents(); });
    }

    // Waits until JUCE has handled every event the server sent it so far: events reach JUCE's
    // connection in order, so once a pointer step made after them is seen, they were handled.
    // The step is one pixel and back; off JUCE's windows there is nothing to wait for.
    bool sync()
    {
        watchWindows();
        const auto at = juce::Desktop::getMousePosition();
        if (juce::Desktop::getInstance().findComponentAt(at) == nullptr
            || juce::Desktop::getInstance().findComponentAt(at + juce::Point<int>(1, 0)) == nullptr)
        {
            GLTestWindow::pump(20);
            return true;
        }
        return moveTo(at + juce::Point<int>(1, 0)) && moveTo(at);
    }

private:
    static bool blockedAt(juce::Point<int> p)
    {
        auto* top = juce::Desktop::getInstance().findComponentAt(p);
        auto* under = top != nullptr ? top->getComponentAt(top->getLocalPoint(nullptr, p)) : nullptr;
        return under != nullptr && under->isCurrentlyBlockedByAnotherModalComponent();
    }

    static int modifierFlag(unsigned long keySym)
    {
        switch (keySym)
        {
            case 0xffe1:  // Shift_L
            case 0xffe2:  // Shift_R
                return juce::ModifierKeys::shiftModifier;
            case 0xffe3:  // Control_L
            case 0xffe4:  // Control_R
                return juce::ModifierKeys::ctrlModifier;
            case 0xffe9:  // Alt_L
            case 0xffea:  // Alt_R
                return juce::ModifierKeys::altModifier;
            default:
                return 0;
        }
    }

    // Every window on the desktop reports its mouse events here, the menus that open included.
    void watchWindows()
    {
        mWatched.erase(std::remove_if(mWatched.begin(), mWatched.end(), [](const auto& w) { return w == nullptr; }),
                       mWatched.end());
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent(i);
            if (std::none_of(mWatched.begin(), mWatched.end(), [c](const auto& w) { return w == c; }))
            {
                c->addMouseListener(this, true);
                mWatched.emplace_back(c);
            }
        }
    }

    // From the event's own position (the source's would be read live from the server).
    void seen(const juce::MouseEvent& e)
    {
        if (e.eventComponent != nullptr)
            mSeen = e.eventComponent->localPointToGlobal(e.position).roundToInt();
    }
    void mouseMove(const juce::MouseEvent& e) override { seen(e); }
    void mouseEnter(const juce::MouseEvent& e) override { seen(e); }
    void mouseDrag(const juce::MouseEvent& e) override { seen(e); }
    void mouseDown(const juce::MouseEvent& e) override { seen(e); }
    void mouseUp(const juce::MouseEvent& e) override { seen(e); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++mWheels; }

    XInputDriver mDriver;
    std::function<void()> mTick;
    std::vector<juce::Component::SafePointer<juce::Component>> mWatched;
    std::optional<juce::Point<int>> mSeen;
    int mWheels = 0;
};
