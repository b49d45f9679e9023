#pragma once

// JUCE's OpenGL thread talks to the X server over the windows' own connection. A reply it waits
// for can bring input events along, which Xlib then keeps in its queue: the socket has nothing
// more to read, so JUCE's message loop (which waits on the socket) does not see them until some
// other X traffic arrives. A window that draws only when something changes sends none, and a click
// could wait for the next mouse move. Called on the message thread, this hands events already in
// the queue to JUCE's own reader; with none queued it costs one look under the display's lock.
// Returns whether events were waiting.
bool dispatchQueuedWindowEvents();
