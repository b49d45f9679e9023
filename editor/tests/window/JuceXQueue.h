#pragma once
// Events put straight into Xlib's queue of JUCE's own display connection, behind the socket: what
// is left there when another thread's X request read input off the socket. Kept apart from the
// tests: Xlib's macros clash with other headers.

#include <vector>

namespace editor_window_test
{
struct QueuedPointerEvent
{
    enum Kind
    {
        kMotion,
        kPress,
        kRelease
    };
    Kind kind = kMotion;
    int x = 0, y = 0;  // in the window, physical pixels
};

// Queues the events, in order, for the native window; false without JUCE's display or when
// Xlib's queue does not hold them afterwards.
bool queueBehindSocket(void* nativeWindow, const std::vector<QueuedPointerEvent>& events);
// Events in the queue of JUCE's display connection that JUCE has not taken yet.
int queuedOnJuceDisplay();
}  // namespace editor_window_test
