#pragma once
// Raster surfaces: pixels plus the canvas that draws into them. Either over the caller's memory
// (premultiplied RGBA or BGRA, 4 bytes a pixel) or owning their pixels (premultiplied BGRA, the
// layout Cairo and JUCE images use on x86).
//
// Trade-off for RGBA over caller memory: Cairo only renders premultiplied BGRA, so such a surface
// renders into a BGRA copy it owns and swizzles into the caller's pixels on flush (and from them
// when made). That costs a second buffer and one pass over the pixels per flush; the alternative,
// telling callers to use BGRA, would push a swizzle into every GPU upload instead.

#include "platform/gfx/Canvas.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qzv::gfx {

enum class PixelFormat : uint8_t { RGBA8888Premul, BGRA8888Premul };

class Surface {
public:
    // Largest side accepted; larger requests give null rather than an enormous allocation.
    static constexpr int kMaxDimension = 16384;

    // An owning surface, transparent black. Null for a negative or too large size; a zero size is
    // a valid surface with no pixels, whose canvas draws nothing.
    static std::unique_ptr<Surface> makeRaster(int width, int height);
    // A surface over `pixels` (rowBytes apart, at least width * 4, a multiple of 4); the memory
    // must outlive the surface. Null for bad arguments. An RGBA surface reads the caller's pixels
    // once, when it is made, and writes them on every flush.
    static std::unique_ptr<Surface> makeRasterDirect(int width, int height, PixelFormat format, void* pixels,
                                                     size_t rowBytes);
    // Reads a PNG (any format libpng through Cairo reads) into an owning surface; null on failure.
    static std::unique_ptr<Surface> readPng(const std::string& path);

    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const;
    int height() const;
    PixelFormat format() const;
    // The surface's one canvas, valid as long as the surface (the save stack persists between
    // calls, as a caller that keeps a scale on it expects).
    Canvas& canvas();
    // Finishes drawing and, for RGBA over caller memory, copies the result into it.
    void flush();

    // The pixel at (x, y) as unpremultiplied 0xAARRGGBB (0 outside the surface).
    Color getPixel(int x, int y) const;
    // The premultiplied BGRA pixels Cairo draws into, and their row stride (for blits and tests).
    const uint8_t* bgraPixels() const;
    size_t bgraRowBytes() const;

    // False once the drawing library reports an error that would spoil further drawing (the
    // canvas keeps bad input from getting that far; tests check it stays true).
    bool healthy() const;

    // Writes the pixels as an 8-bit RGBA PNG; false on failure (and for an empty surface).
    bool writePng(const std::string& path) const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit Surface(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qzv::gfx
