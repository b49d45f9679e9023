/*
 * Each input call sends one fake XTEST event, then waits in flush until the server has processed
 * it. The connection opens and closes with the object, and input calls need isOpen to be true.
 */
#include "controls/tests/window/XInputDriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
Display* asDisplay(void* d)
{
    return static_cast<Display*>(d);
}
}  // namespace

XInputDriver::XInputDriver() : mDisplay(XOpenDisplay(nullptr)) {}

XInputDriver::~XInputDriver()
{
    if (mDisplay != nullptr)
        XCloseDisplay(asDisplay(mDisplay));
}

void XInputDriver::flush()
{
    XFlush(asDisplay(mDisplay));
    XSync(asDisplay(mDisplay), 0);
}

void XInputDriver::moveTo(int screenX, int screenY)
{
    // Screen -1 means the one the pointer is already on.
    XTestFakeMotionEvent(asDisplay(mDisplay), -1, screenX, screenY, 0);
    flush();
}

void XInputDriver::button(unsigned int b, bool down)
{
    XTestFakeButtonEvent(asDisplay(mDisplay), b, down ? 1 : 0, 0);
    flush();
}

void XInputDriver::key(unsigned long keySym, bool down)
{
    XTestFakeKeyEvent(asDisplay(mDisplay), XKeysymToKeycode(asDisplay(mDisplay), keySym), down ? 1 : 0, 0);
    flush();
}
