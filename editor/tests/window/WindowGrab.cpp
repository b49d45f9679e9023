/*
 * Copies a JUCE component's window into a vector of pixels over an X connection of its own, opened
 * and closed within the call. The peer supplies the window id, and the component supplies the
 * width and height that are read.
 */
#include "editor/tests/window/WindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace editor_window_test
{
std::vector<std::uint32_t> grabWindowPixels(juce::Component& window)
{
    std::vector<std::uint32_t> out;
    auto* peer = window.getPeer();
    Display* display = XOpenDisplay(nullptr);
    if (peer == nullptr || display == nullptr)
    {
        if (display != nullptr)
            XCloseDisplay(display);
        return out;
    }
    XSync(display, False);
    const int w = window.getWidth(), h = window.getHeight();
    const auto id = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    if (XImage* image = XGetImage(display, id, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap))
    {
        out.resize(std::size_t(w * h));
        // Row by row: with w = 200, pixel (3, 2) lands at 403. The top byte is forced to opaque.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[std::size_t(y * w + x)] = 0xff000000u | std::uint32_t(XGetPixel(image, x, y) & 0xffffffu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}
}  // namespace editor_window_test
