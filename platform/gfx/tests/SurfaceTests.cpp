// Raster surfaces over caller memory (RGBA and BGRA), owning surfaces, zero sizes, PNG files.

#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qzv::gfx {
namespace {

struct FormatCase {
    const char* name;
    PixelFormat format;
    int redByte, blueByte;  // where red and blue sit in a pixel's four bytes
};

class DirectSurfaceTest : public ::testing::TestWithParam<FormatCase> {};

// Draws into a buffer owned by the test and then reads its bytes directly, which shows the channel
// order, the premultiplied storage and that the row padding is left alone.
TEST_P(DirectSurfaceTest, DrawsInTheCallersLayoutAndKeepsWhatWasThere) {
    const FormatCase& c = GetParam();
    constexpr int w = 8, h = 6;
    // 8 pixels of 4 bytes plus 8 bytes of padding give 40 bytes per row. Code that took rows to be
    // 32 bytes long would hit the wrong pixels.
    constexpr size_t stride = w * 4 + 8;  // padded rows
    std::vector<uint8_t> px(stride * h, 0);
    for (int y = 0; y < h; ++y)
        std::fill_n(&px[size_t(y) * stride + w * 4], 8, uint8_t(0xEE));  // row padding
    // Opaque blue at (0, 0), already there before the surface is made.
    uint8_t* p0 = &px[0];
    // Green is byte 1 and alpha byte 3 in both layouts; only red and blue trade places.
    p0[c.redByte] = 0, p0[1] = 0, p0[c.blueByte] = 255, p0[3] = 255;
    auto s = Surface::makeRasterDirect(w, h, c.format, px.data(), stride);
    ASSERT_NE(s, nullptr);
    // Making the surface doesn't clear the memory, and getPixel gives the same ARGB value
    // whichever layout is stored.
    EXPECT_EQ(s->getPixel(0, 0), argb(255, 0, 0, 255));

    s->canvas().drawRect(Rect::makeLTRB(2, 2, 5, 5), Paint(argb(255, 255, 0, 0)));
    // Covers just the pixel (5, 0), which is still transparent, so the stored bytes are the source
    // colour alone.
    s->canvas().drawRect(Rect::makeLTRB(5, 0, 6, 1), Paint(argb(128, 255, 0, 0)));
    // Drawing has to be flushed before the caller's memory is read directly, as the lines below
    // do.
    s->flush();
    // Pixel (3, 3) starts at byte 3 * 40 + 3 * 4 = 132.
    const uint8_t* red = &px[3 * stride + 3 * 4];
    EXPECT_EQ(red[c.redByte], 255);
    EXPECT_EQ(red[c.blueByte], 0);
    EXPECT_EQ(red[3], 255);
    // Premultiplied: half-transparent red is stored as (128, 0, 0, 128).
    const uint8_t* half = &px[5 * 4];
    EXPECT_NEAR(half[c.redByte], 128, 1);
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_EQ(px[c.blueByte], 255);  // the earlier blue pixel
    EXPECT_EQ(px[stride - 1], 0xEE);  // row padding untouched
    EXPECT_EQ(s->getPixel(3, 3), argb(255, 255, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectSurfaceTest,
                         ::testing::Values(FormatCase{"rgba", PixelFormat::RGBA8888Premul, 0, 2},
                                           FormatCase{"bgra", PixelFormat::BGRA8888Premul, 2, 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct BadArgs {
    const char* name;
    int w, h;
    bool nullPixels;
    size_t rowBytes;
};

class BadDirectSurfaceTest : public ::testing::TestWithParam<BadArgs> {};

TEST_P(BadDirectSurfaceTest, GivesNoSurface) {
    const BadArgs& a = GetParam();
    // Far more than the 64 bytes that a 4 by 4 image needs, so the refusals come from the
    // arguments and not from a shortage of memory.
    std::vector<uint8_t> px(4096);
    EXPECT_EQ(Surface::makeRasterDirect(a.w, a.h, PixelFormat::RGBA8888Premul, a.nullPixels ? nullptr : px.data(),
                                        a.rowBytes),
              nullptr);
}

// A row of 4 pixels needs 16 bytes. 12 is too short, while 18 is long enough but not a multiple of
// the 4-byte pixel.
INSTANTIATE_TEST_SUITE_P(Cases, BadDirectSurfaceTest,
                         ::testing::Values(BadArgs{"null_pixels", 4, 4, true, 16}, BadArgs{"short_rows", 4, 4, false, 12},
                                           BadArgs{"unaligned_rows", 4, 4, false, 18},
                                           BadArgs{"negative", -1, 4, false, 16},
                                           BadArgs{"too_large", Surface::kMaxDimension + 1, 1, false, 70000}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Surface, OwningSurfaceStartsTransparentAndRefusesAbsurdSizes) {
    auto s = Surface::makeRaster(3, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format(), PixelFormat::BGRA8888Premul);
    EXPECT_EQ(s->getPixel(1, 1), 0u);
    // Reading outside the surface is allowed and gives 0. With a width of 3, x = 3 is the first
    // column past the edge.
    EXPECT_EQ(s->getPixel(-1, 0), 0u);
    EXPECT_EQ(s->getPixel(3, 0), 0u);
    EXPECT_EQ(Surface::makeRaster(-3, 2), nullptr);
    EXPECT_EQ(Surface::makeRaster(2, Surface::kMaxDimension + 1), nullptr);
}

TEST(Surface, ZeroSizeIsValidAndEmpty) {
    // Null pixels and a row size of 0 are accepted here because there is no pixel to store; the
    // same null pointer is refused for a 4 by 4 surface.
    std::unique_ptr<Surface> surfaces[] = {Surface::makeRaster(0, 0), Surface::makeRaster(0, 7),
                                           Surface::makeRasterDirect(0, 5, PixelFormat::RGBA8888Premul, nullptr, 0)};
    for (auto& s : surfaces) {
        ASSERT_NE(s, nullptr);
        Canvas& c = s->canvas();
        c.clear(kColorWhite);
        // The layer and the blurred circle take the drawing code through steps that need room for
        // pixels, here with a size of zero.
        c.saveLayerAlpha(nullptr, 100);
        Paint p;
        p.setMaskFilter(MaskFilter::makeBlur(4));
        c.drawCircle(0, 0, 10, p);
        c.restore();
        s->flush();
        EXPECT_TRUE(s->healthy());
        EXPECT_EQ(s->getPixel(0, 0), 0u);
        EXPECT_TRUE(c.getDeviceClipBounds().isEmpty());
        // An image without pixels isn't written, and the failure is reported through the return
        // value while the surface itself stays healthy.
        EXPECT_FALSE(s->writePng((std::filesystem::temp_directory_path() / "qzv_gfx_empty.png").string()));
    }
}

TEST(Surface, PngRoundTripKeepsPixels) {
    auto s = Surface::makeRaster(16, 9);
    s->canvas().clear(argb(255, 10, 200, 30));
    // Blended over an opaque background, so the result is opaque too and the file needs to carry
    // no partial alpha.
    s->canvas().drawRect(Rect::makeLTRB(4, 2, 12, 7), Paint(argb(100, 250, 20, 120)));
    s->canvas().drawRect(Rect::makeLTRB(0, 0, 2, 2), Paint(argb(0, 0, 0, 0)));  // nothing
    const auto path = std::filesystem::temp_directory_path() / "qzv_gfx_roundtrip.png";
    ASSERT_TRUE(s->writePng(path.string()));
    auto back = Surface::readPng(path.string());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width(), 16);
    ASSERT_EQ(back->height(), 9);
    // Samples the background, the blended rectangle and the far corner. Channels are compared one
    // by one, because a difference of 1 in a high channel would be huge in the packed value. Only
    // the first pair is spelled out, as it fixes the element type for the rest.
    for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {15, 8}})
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((back->getPixel(x, y) >> shift) & 0xFF), int((s->getPixel(x, y) >> shift) & 0xFF), 1);
    std::filesystem::remove(path);
}

TEST(Surface, ReadingSomethingThatIsNotAPngGivesNull) {
    const auto path = std::filesystem::temp_directory_path() / "qzv_gfx_not_a_png.png";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before readPng opens it.
    std::ofstream(path) << "definitely not a PNG";
    EXPECT_EQ(Surface::readPng(path.string()), nullptr);
    EXPECT_EQ(Surface::readPng("/nonexistent/qzv.png"), nullptr);
    std::filesystem::remove(path);
}

TEST(Surface, CanvasPersistsItsStateBetweenUses) {
    auto s = Surface::makeRaster(10, 10);
    s->canvas().scale(2, 2);
    // The scale set through the earlier canvas() call makes this rectangle cover device pixels 0
    // to 3 each way. Without it only 0 and 1 would be black, and the check at (3, 3) would fail.
    s->canvas().drawRect(Rect::makeLTRB(0, 0, 2, 2), Paint(kColorBlack));
    EXPECT_EQ(s->getPixel(3, 3), kColorBlack);
    EXPECT_EQ(s->canvas().getTotalMatrix(), Matrix::scale(2, 2));
}

}  // namespace
}  // namespace qzv::gfx
