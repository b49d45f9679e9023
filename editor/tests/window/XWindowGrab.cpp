/*
 * Reads a native window's pixels through a short-lived X connection, so the caller needs only the
 * handle and the size and shares no Xlib state with it.
 */
#include "editor/tests/window/XWindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<std::uint32_t> grabXWindow(void* nativeHandle, int width, int height)
{
    std::vector<std::uint32_t> out;
    Display* display = XOpenDisplay(nullptr);
    // Checked after opening, so the early return must still close a display that did open.
    if (display == nullptr || nativeHandle == nullptr || width <= 0 || height <= 0)
    {
        if (display != nullptr)
            XCloseDisplay(display);
        return out;
    }
    XSync(display, False);
    const auto id = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(nativeHandle));
    if (XImage* image = XGetImage(display, id, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap))
    {
        // Each factor is widened before multiplying, so the product is not computed in int.
        out.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    0xff000000u | std::uint32_t(XGetPixel(image, x, y) & 0xffffffu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}
