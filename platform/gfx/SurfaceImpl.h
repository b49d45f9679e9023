#pragma once
// The inside of a Surface (internal to the drawing layer).

#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/Surface.h"

#include <cairo.h>

#include <memory>

namespace qzv::gfx {

struct Surface::Impl {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::BGRA8888Premul;
    cairo_surface_t* cairo = nullptr;  // premultiplied BGRA, what the canvas draws into
    uint8_t* rgbaPixels = nullptr;     // caller's RGBA memory, filled on flush (RGBA surfaces only)
    size_t rgbaRowBytes = 0;
    std::unique_ptr<RasterCanvas> canvas;

    ~Impl() {
        canvas.reset();
        if (cairo)
            cairo_surface_destroy(cairo);
    }
};

}  // namespace qzv::gfx
