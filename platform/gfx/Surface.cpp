/*
 * Makes image surfaces, hands out the canvas that draws into them, and reads the result back. Each
 * factory checks its input, creates the Cairo image and checks its status before building the
 * canvas, so a caller gets either a working surface or null. Drawing goes through the canvas into
 * that Cairo image, which is the caller's own memory only for a non-empty BGRA surface. getPixel,
 * bgraPixels and writePng read the Cairo image, while caller RGBA memory changes only in flush().
 */
#include "platform/gfx/Surface.h"

#include "platform/gfx/SurfaceImpl.h"

#include <cstring>

namespace qzv::gfx {

namespace {

// Zero passes and the limit is inclusive: 16384 is accepted, 16385 is not. At the limit a row is
// 65536 bytes and the whole image 1 GiB, so both still fit an int.
bool validSize(int w, int h) { return w >= 0 && h >= 0 && w <= Surface::kMaxDimension && h <= Surface::kMaxDimension; }

// Premultiplied BGRA <-> RGBA: swap bytes 0 and 2 of every pixel.
void swizzleRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int w, int h) {
    // Rows are found by stride, since the two buffers may pad their rows differently. Swapping
    // twice gives the original back, so one routine serves both directions.
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const uint8_t b0 = s[0], b1 = s[1], b2 = s[2], b3 = s[3];
            d[0] = b2, d[1] = b1, d[2] = b0, d[3] = b3;
        }
    }
}

}  // namespace

Surface::Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Surface::~Surface() = default;

std::unique_ptr<Surface> Surface::makeRaster(int width, int height) {
    if (!validSize(width, height))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->cairo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not a null pointer; Impl's destructor
    // releases it on this early return.
    if (cairo_surface_status(impl->cairo) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    impl->canvas = std::make_unique<RasterCanvas>(impl->cairo);
    return std::unique_ptr<Surface>(new Surface(std::move(impl)));
}

std::unique_ptr<Surface> Surface::makeRasterDirect(int width, int height, PixelFormat format, void* pixels,
                                                   size_t rowBytes) {
    // Null pixels are fine when a side is zero. The sign check comes first, so size_t(width) can't
    // wrap. A width of 100 needs at least 400 bytes a row, 402 fails the multiple of 4, and the
    // upper bound keeps the int cast below exact.
    if (!validSize(width, height) || (pixels == nullptr && width > 0 && height > 0) ||
        rowBytes < size_t(width) * 4 || rowBytes % 4 != 0 || rowBytes > size_t(INT32_MAX))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->format = format;
    // An empty BGRA surface also takes the else branch: it gets an empty Cairo image and never
    // touches the caller's pointer.
    if (format == PixelFormat::BGRA8888Premul && width > 0 && height > 0) {
        impl->cairo = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                          width, height, int(rowBytes));
    } else {
        // RGBA: draw into our own BGRA copy, swizzled from the caller's pixels now and into them
        // on flush (see the header).
        impl->cairo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (format == PixelFormat::RGBA8888Premul && width > 0 && height > 0) {
            impl->rgbaPixels = static_cast<uint8_t*>(pixels);
            impl->rgbaRowBytes = rowBytes;
            if (cairo_surface_status(impl->cairo) == CAIRO_STATUS_SUCCESS) {
                // Cairo requires a flush before its pixels are accessed directly and mark_dirty
                // after they are changed, or it may work from stale contents.
                cairo_surface_flush(impl->cairo);
                swizzleRows(impl->rgbaPixels, rowBytes, cairo_image_surface_get_data(impl->cairo),
                            size_t(cairo_image_surface_get_stride(impl->cairo)), width, height);
                cairo_surface_mark_dirty(impl->cairo);
            }
        }
    }
    if (cairo_surface_status(impl->cairo) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    impl->canvas = std::make_unique<RasterCanvas>(impl->cairo);
    return std::unique_ptr<Surface>(new Surface(std::move(impl)));
}

std::unique_ptr<Surface> Surface::readPng(const std::string& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // makeRaster applies the size limit here too, so a readable PNG with a side over 16384 still
    // gives null.
    auto s = makeRaster(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    if (s) {
        // Copy whatever format the file gave into premultiplied BGRA.
        cairo_t* c = cairo_create(s->impl_->cairo);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(c, png, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_flush(s->impl_->cairo);
    }
    cairo_surface_destroy(png);
    return s;
}

int Surface::width() const { return impl_->width; }
int Surface::height() const { return impl_->height; }
PixelFormat Surface::format() const { return impl_->format; }
Canvas& Surface::canvas() { return *impl_->canvas; }

void Surface::flush() {
    // The canvas must finish first, or the copy below could miss drawing. rgbaPixels is set only
    // for a non-empty RGBA surface.
    impl_->canvas->flush();
    if (impl_->rgbaPixels)
        swizzleRows(cairo_image_surface_get_data(impl_->cairo), size_t(cairo_image_surface_get_stride(impl_->cairo)),
                    impl_->rgbaPixels, impl_->rgbaRowBytes, impl_->width, impl_->height);
}

bool Surface::healthy() const { return impl_->canvas->healthy(); }

Color Surface::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= impl_->width || y >= impl_->height)
        return 0;
    cairo_surface_flush(impl_->cairo);
    const uint8_t* p = bgraPixels() + size_t(y) * bgraRowBytes() + size_t(x) * 4;
    uint32_t px;
    std::memcpy(&px, p, 4);  // ARGB32 in native (little-endian) order
    const unsigned a = px >> 24;
    if (a == 0)
        return 0;
    // Divides by alpha with rounding: v = 64 at a = 128 gives (16320 + 64) / 128 = 128. The cap
    // holds a channel larger than its alpha at 255, and the early return above keeps a zero alpha
    // out of the division.
    auto un = [a](unsigned v) { return std::min(255u, (v * 255u + a / 2) / a); };
    return argb(a, un((px >> 16) & 0xFF), un((px >> 8) & 0xFF), un(px & 0xFF));
}

// For an RGBA surface this is the private BGRA copy, not the caller's memory. There is no flush
// here, so call flush() before reading.
const uint8_t* Surface::bgraPixels() const { return cairo_image_surface_get_data(impl_->cairo); }
size_t Surface::bgraRowBytes() const { return size_t(cairo_image_surface_get_stride(impl_->cairo)); }

bool Surface::writePng(const std::string& path) const {
    if (impl_->width == 0 || impl_->height == 0)
        return false;  // PNG has no empty images
    cairo_surface_flush(impl_->cairo);
    return cairo_surface_write_to_png(impl_->cairo, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qzv::gfx
