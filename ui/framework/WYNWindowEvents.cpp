// Asks for JUCE's X declarations, which it keeps out of its public header otherwise: this file
// includes JUCE first, and nothing else that would need the X macros kept away.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

bool dispatchQueuedWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    int queued = 0;
    int fd = -1;
    {
        // The OpenGL thread may be inside Xlib on this display right now.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
        fd = juce::X11Symbols::getInstance()->xConnectionNumber(display);
    }
    if (queued <= 0)
        return false;
    // The same callback the loop runs when the socket is readable: it takes every queued event.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    return true;
#else
    return false;
#endif
}
