// Plants synthetic pointer events in the Xlib queue that JUCE reads from, without a trip through
// the X server, and counts what waits there. Both functions reach the connection through JUCE's
// own window system and hold its X lock while they touch the queue. The define must precede the
// JUCE include, or the X11 types used below are not pulled in.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/tests/window/JuceXQueue.h"

#include <cstdint>

namespace editor_window_test
{
namespace
{
::Display* juceDisplay()
{
    // Takes an existing instance only, so asking never starts JUCE's window system.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
}  // namespace

bool queueBehindSocket(void* nativeWindow, const std::vector<QueuedPointerEvent>& events)
{
    ::Display* display = juceDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return false;
    const auto window = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(nativeWindow));
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready neither flushes nor reads the socket, so input still in the socket does not
    // disturb the count.
    const int before = XEventsQueued(display, QueuedAlready);
    // Put back goes to the queue's head: the last event first.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
    {
        XEvent event{};
        const bool motion = it->kind == QueuedPointerEvent::kMotion;
        // Shared fields of the pointer and button records.
        auto fill = [&](auto& e) {
            e.display = display;
            e.window = window;
            e.root = DefaultRootWindow(display);
            e.time = CurrentTime;
            e.x = it->x;
            e.y = it->y;
            e.same_screen = True;
        };
        if (motion)
        {
            event.type = MotionNotify;
            fill(event.xmotion);
        }
        else
        {
            event.type = it->kind == QueuedPointerEvent::kPress ? ButtonPress : ButtonRelease;
            fill(event.xbutton);
            event.xbutton.button = Button1;
            // A release reports the button as held until then.
            event.xbutton.state = it->kind == QueuedPointerEvent::kRelease ? Button1Mask : 0;
        }
        // Xlib copies the event, so the loop's local may go.
        XPutBackEvent(display, &event);
    }
    // With 2 events waiting and 3 put back, this needs exactly 5; an empty list gives true.
    return XEventsQueued(display, QueuedAlready) == before + int(events.size());
}

int queuedOnJuceDisplay()
{
    ::Display* display = juceDisplay();
    // Zero therefore means either no display or an empty queue.
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return XEventsQueued(display, QueuedAlready);
}
}  // namespace editor_window_test
