#pragma once
// The pixels of a native window as the X server holds them, for tests that look at what the
// OpenGL frame drew. Kept apart from the tests: Xlib's macros clash with other headers.

#include <cstdint>
#include <vector>

// 0xAARRGGBB, top row first; empty when the window cannot be read.
std::vector<std::uint32_t> grabXWindow(void* nativeHandle, int width, int height);
