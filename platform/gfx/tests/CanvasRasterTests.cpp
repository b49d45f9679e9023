// The raster canvas, probed pixel by pixel: blend modes, clips, layers, strokes, gradients,
// blur, drop shadows, surfaces drawn into surfaces, and bad input that must never reach Cairo.

#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qzv::gfx {
namespace {

// Draws small shapes on a raster surface through its canvas, then reads single pixels back and
// compares them with values worked out by hand. Comparisons are exact where a pixel should be
// fully covered or untouched, and have a tolerance where coverage or blending rounds. The fixture
// tests share one surface per test and clear it between steps when earlier ink would disturb a
// count. The parameterised suite runs a hostile callback between a save and a restore, then
// requires an ordinary rectangle to come out right. The last tests pin down what a bad clip, a
// singular matrix or a huge rectangle draws.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Color kRed = argb(255, 255, 0, 0);

class RasterCanvasTest : public ::testing::Test {
protected:
    // A new surface per test keeps matrix, clip and pixels from carrying over. Tests that expect 0
    // without clearing first rely on it starting out transparent.
    void SetUp() override { surface = Surface::makeRaster(40, 40); }
    Canvas& canvas() { return surface->canvas(); }
    Color px(int x, int y) { return surface->getPixel(x, y); }
    // Pixels with any coverage along row y (or column x).
    int coveredInRow(int y) {
        int n = 0;
        // Alpha above zero counts as one, so a faint anti-aliased pixel weighs as much as a solid
        // one. Stroke widths measured this way are exact only when the edges fall on pixel
        // borders.
        for (int x = 0; x < surface->width(); ++x)
            n += colorA(px(x, y)) > 0;
        return n;
    }
    int coveredInColumn(int x) {
        int n = 0;
        for (int y = 0; y < surface->height(); ++y)
            n += colorA(px(x, y)) > 0;
        return n;
    }
    // Owns the canvas that canvas() returns by reference, so that reference must not outlive the
    // test.
    std::unique_ptr<Surface> surface;
};

TEST_F(RasterCanvasTest, SourceModeReplacesAndClearEmpties) {
    canvas().clear(kColorWhite);
    // Src stores the half-transparent blue as it is instead of blending it with the white. Blue
    // reads back as 255, not 128, so getPixel returns unpremultiplied channels.
    canvas().drawColor(argb(128, 0, 0, 255), BlendMode::Src);
    EXPECT_EQ(colorA(px(5, 5)), 128u);
    EXPECT_EQ(colorB(px(5, 5)), 255u);
    canvas().clear(kColorWhite);
    // Black at alpha 128 leaves 255 - 128 = 127 of the white in each channel, while the alpha
    // stays 255 because the backdrop is opaque.
    canvas().drawColor(argb(128, 0, 0, 0));  // over: a grey
    EXPECT_EQ(colorA(px(5, 5)), 255u);
    EXPECT_NEAR(int(colorR(px(5, 5))), 127, 1);
    // The paint's colour plays no part in Clear mode. The probe at (25, 15) shows that only pixels
    // inside the rectangle are emptied.
    Paint hole;
    hole.setBlendMode(BlendMode::Clear);
    canvas().drawRect(Rect::makeLTRB(10, 10, 20, 20), hole);
    EXPECT_EQ(px(15, 15), 0u);
    EXPECT_EQ(px(25, 15), px(5, 5));
    // Drawn over the opaque grey, a blended red would leave alpha at 255. Reading 64 shows that
    // Src replaces the backdrop for shapes as well as for drawColor.
    Paint src(argb(64, 255, 0, 0));
    src.setBlendMode(BlendMode::Src);
    canvas().drawRect(Rect::makeLTRB(0, 0, 5, 5), src);
    EXPECT_EQ(colorA(px(2, 2)), 64u);
}

TEST_F(RasterCanvasTest, ClipRectEdgesExactWithoutAntiAliasAndBlendedWith) {
    canvas().save();
    canvas().clipRect(Rect::makeLTRB(4, 4, 12, 12));
    canvas().drawColor(kRed);
    canvas().restore();
    // The clip is half-open: 4 to 12 keeps pixels 4 to 11, so both sides of each edge are probed.
    EXPECT_EQ(px(3, 4), 0u);
    EXPECT_EQ(px(4, 4), kRed);
    EXPECT_EQ(px(11, 11), kRed);
    EXPECT_EQ(px(12, 11), 0u);

    canvas().save();
    // The last argument turns on anti-aliasing. The right edge at 30.5 covers half of pixel column
    // 30, giving about 255 / 2 = 128, while column 29 stays fully covered.
    canvas().clipRect(Rect::makeLTRB(20, 20, 30.5f, 30), true);
    canvas().drawColor(kRed);
    canvas().restore();
    EXPECT_NEAR(int(colorA(px(30, 25))), 128, 3);  // half covered
    EXPECT_EQ(px(29, 25), kRed);
    // After restore the clip is gone.
    canvas().drawColor(kColorBlack);
    EXPECT_EQ(px(0, 0), kColorBlack);
}

TEST_F(RasterCanvasTest, DifferenceClipsCutHolesAndIntersectAfterThem) {
    // The hole is cut first and the rounded clip is intersected afterwards, so a clip that kept
    // only the latest shape would fill the hole again.
    canvas().clipRect(Rect::makeLTRB(10, 10, 20, 20), ClipOp::Difference, false);
    canvas().clipRRect(RRect::makeRectXY(Rect::makeLTRB(0, 0, 30, 30), 4, 4), ClipOp::Intersect, true);
    canvas().drawColor(kRed);
    EXPECT_EQ(px(15, 15), 0u);   // the hole
    EXPECT_EQ(px(5, 15), kRed);  // around it
    EXPECT_EQ(px(35, 15), 0u);   // outside the rounded clip
    EXPECT_LT(colorA(px(0, 0)), 255u);  // its rounded, anti-aliased corner
    // The bounds are the enclosing box of the clip, so neither the hole nor the rounded corners
    // shrink them.
    EXPECT_EQ(canvas().getDeviceClipBounds(), Rect::makeLTRB(0, 0, 30, 30));
}

TEST_F(RasterCanvasTest, AlphaLayersMultiplyAndCompositeOnce) {
    canvas().saveLayerAlpha(nullptr, 128);
    Paint p(kRed);
    canvas().drawRect(Rect::makeLTRB(0, 0, 20, 20), p);
    // Both rectangles are opaque inside the layer, so the overlap is reduced to 128 just once.
    // Drawn directly at alpha 128 each, it would build up to about 192.
    canvas().drawRect(Rect::makeLTRB(10, 0, 30, 20), p);  // overlap: still one layer
    // This layer opens inside the first, so its content is reduced twice: 255 to 128, then 128 *
    // 128 / 255, about 64.
    canvas().saveLayerAlpha(nullptr, 128);
    canvas().drawRect(Rect::makeLTRB(0, 30, 10, 40), p);
    // Closes both layers, inner before outer. The save count starts at 1, so this is the untouched
    // state, and nothing reaches the surface before it.
    canvas().restoreToCount(1);
    EXPECT_NEAR(int(colorA(px(5, 5))), 128, 1);
    EXPECT_EQ(px(15, 5), px(5, 5));
    EXPECT_NEAR(int(colorA(px(5, 35))), 64, 1);
    EXPECT_EQ(canvas().getSaveCount(), 1);
}

TEST_F(RasterCanvasTest, LayerBoundsLimitWhatIsKept) {
    const Rect bounds = Rect::makeLTRB(0, 0, 10, 10);
    // With alpha 255 the layer changes no colour, so its bounds alone explain why the fill of the
    // whole canvas stops at 10.
    canvas().saveLayerAlpha(&bounds, 255);
    canvas().drawColor(kRed);
    canvas().restore();
    EXPECT_EQ(px(5, 5), kRed);
    EXPECT_EQ(px(15, 15), 0u);
}

TEST_F(RasterCanvasTest, HairlinesStayOnePixelAndWidthsScale) {
    Paint hair(kColorBlack);
    hair.setStyle(PaintStyle::Stroke);
    // Width 0 means a hairline, one device pixel wide whatever the matrix. If the width followed
    // the scale like an ordinary stroke, it would be 0 here as well and nothing would show.
    hair.setStrokeWidth(0);
    canvas().save();
    canvas().scale(4, 4);
    canvas().drawLine(1, 2.6f, 9, 2.6f, hair);  // device y = 10.4
    canvas().restore();
    EXPECT_EQ(coveredInColumn(20), 1);

    canvas().clear(kColorTransparent);
    Paint wide(kColorBlack);
    wide.setStrokeWidth(2);  // fill style: a line is stroked anyway
    canvas().save();
    canvas().scale(3, 3);
    // Width 2 under scale 3 gives 6 pixels, from y = 12 to 18. Rows 12 and 17 are the first and
    // last covered, which also shows that the stroke is centred on the line.
    canvas().drawLine(1, 5, 12, 5, wide);  // 6 device pixels wide around y = 15
    canvas().restore();
    EXPECT_EQ(coveredInColumn(20), 6);
    EXPECT_EQ(px(20, 12), kColorBlack);
    EXPECT_EQ(px(20, 17), kColorBlack);
}

TEST_F(RasterCanvasTest, CapsDecideHowFarAStrokeReaches) {
    Paint p(kColorBlack);
    p.setStrokeWidth(6);
    // For Square and Round, reach holds the 20 pixel line plus one cap of half the stroke width,
    // 20 + 3 = 23. The check below adds the cap at the other end, making 26.
    for (auto [cap, reach] : {std::pair{StrokeCap::Butt, 20}, {StrokeCap::Square, 23}, {StrokeCap::Round, 23}}) {
        canvas().clear(kColorTransparent);
        p.setStrokeCap(cap);
        canvas().drawLine(10, 20, 30, 20, p);
        EXPECT_EQ(coveredInRow(20), reach + (cap == StrokeCap::Butt ? 0 : 3)) << int(cap);
    }
}

TEST_F(RasterCanvasTest, GradientClampsAtItsEndsAndTakesThePaintAlpha) {
    const Color cols[] = {argb(255, 255, 0, 0), argb(255, 0, 0, 255)};
    Paint p;
    // Without positions the two stops sit at the ends, x = 10 and x = 30. A channel moves 255 /
    // 20, about 13 steps, per pixel, so half a pixel of sampling offset at the middle already
    // costs about 6, hence the tolerance of 8.
    p.setShader(Shader::makeLinear({10, 0}, {30, 0}, cols, nullptr, 2));
    canvas().drawPaint(p);
    EXPECT_EQ(px(2, 5), argb(255, 255, 0, 0));
    EXPECT_EQ(px(38, 5), argb(255, 0, 0, 255));
    EXPECT_NEAR(int(colorR(px(20, 5))), 127, 8);
    EXPECT_NEAR(int(colorB(px(20, 5))), 127, 8);
    // The gradient is in local space: under a translation it moves along.
    canvas().clear(kColorTransparent);
    canvas().save();
    // The ramp now runs from device x = 20 to 40, so pixel 12 lies before it and is pure red. Had
    // the ramp stayed at 10 to 30, some blue would show there.
    canvas().translate(10, 0);
    p.setAlpha(128);
    canvas().drawRect(Rect::makeLTRB(-10, 0, 30, 10), p);
    canvas().restore();
    EXPECT_EQ(colorB(px(12, 5)), 0u);
    EXPECT_NEAR(int(colorA(px(12, 5))), 128, 1);
}

TEST_F(RasterCanvasTest, ArcsWithAndWithoutCentre) {
    Paint p(kColorBlack);
    // The oval is centred on (20, 20) with radius 20, and angles grow from the positive x axis
    // towards positive y, so this sweep fills the lower right quadrant.
    canvas().drawArc(Rect::makeLTRB(0, 0, 40, 40), 0, 90, true, p);
    EXPECT_EQ(px(24, 24), kColorBlack);  // inside the wedge, near the centre
    EXPECT_EQ(px(16, 24), 0u);            // other quadrant
    canvas().clear(kColorTransparent);
    // Without the centre, the shape is closed by the chord from (40, 20) to (20, 40), the line x +
    // y = 60. Pixel (24, 24) is on the centre's side of it, (32, 32) on the arc's side.
    canvas().drawArc(Rect::makeLTRB(0, 0, 40, 40), 0, 90, false, p);
    EXPECT_EQ(px(24, 24), 0u);            // a chord leaves the centre out
    EXPECT_EQ(px(32, 32), kColorBlack);
}

TEST_F(RasterCanvasTest, BlurSpreadsWithTheSigmaAndTheTransform) {
    // Width of the visible spread beyond a blurred square's edge.
    auto spread = [this](float sigma, float scale, bool respect) {
        canvas().clear(kColorTransparent);
        Paint p(kColorBlack);
        p.setMaskFilter(MaskFilter::makeBlur(sigma, respect));
        canvas().save();
        canvas().scale(scale, scale);
        // Dividing by the scale keeps the square at device 16 to 24 in each run, so only the blur
        // can change the count.
        canvas().drawRect(Rect::makeLTRB(16 / scale, 16 / scale, 24 / scale, 24 / scale), p);
        canvas().restore();
        int n = 0;
        // Counts along the middle row, left of the square. The threshold of 2 drops the faintest
        // tail, where rounding would make the count unsteady.
        for (int x = 0; x < 16; ++x)
            n += colorA(px(x, 20)) > 2;
        return n;
    };
    const int s1 = spread(1.5f, 1, true);
    const int s2 = spread(3.0f, 1, true);
    EXPECT_GE(s1, 3);
    EXPECT_GT(s2, s1 + 2);
    EXPECT_EQ(spread(1.5f, 2, true), s2);   // sigma in local units doubles under scale 2
    EXPECT_EQ(spread(1.5f, 2, false), s1);  // in device units it does not
    // Symmetric about the square and about as heavy as it.
    spread(2.0f, 1, true);
    // The square covers pixels 16 to 23, so 14 and 25 are both the second pixel outside it.
    EXPECT_EQ(px(14, 20), px(25, 20));
    EXPECT_EQ(px(20, 14), px(20, 25));
    // Blurring moves coverage around without adding or removing any, so the sum stays near the 8 *
    // 8 = 64 pixels of the sharp square. The surface leaves 16 pixels on each side, enough to hold
    // the tail.
    double mass = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            mass += colorA(px(x, y)) / 255.0;
    EXPECT_NEAR(mass, 64.0, 2.0);
}

TEST_F(RasterCanvasTest, DropShadowSitsBeneathTheLayerAtItsOffset) {
    Paint layer;
    // Both sigmas are 0, so the shadow is an exact copy at 15 to 25 by 13 to 23, and its pixels
    // can be compared exactly.
    layer.setImageFilter(ImageFilter::makeDropShadow(5, 3, 0, 0, argb(255, 0, 0, 255)));
    canvas().saveLayer(nullptr, &layer);
    canvas().drawRect(Rect::makeLTRB(10, 10, 20, 20), Paint(kRed));
    canvas().restore();
    EXPECT_EQ(px(15, 15), kRed);                    // the layer on top
    EXPECT_EQ(px(22, 21), argb(255, 0, 0, 255));    // the sharp shadow, moved by (5, 3)
    EXPECT_EQ(px(12, 9), 0u);
    EXPECT_EQ(px(26, 15), 0u);

    // The offset and sigma follow the canvas transform.
    canvas().clear(kColorTransparent);
    canvas().save();
    canvas().scale(2, 2);
    canvas().saveLayer(nullptr, &layer);
    canvas().drawRect(Rect::makeLTRB(2, 2, 6, 6), Paint(kRed));
    // The first restore composites the layer together with its shadow; the second drops the scale.
    canvas().restore();
    canvas().restore();
    EXPECT_EQ(px(20, 14), argb(255, 0, 0, 255));  // (4..12) + 10, (4..12) + 6
    // The shadow starts at x = 14 and the layer ends at 12, so this pixel lies between them. An
    // unscaled offset of (5, 3) would put the shadow at 9 to 17 by 7 to 15 and colour it.
    EXPECT_EQ(px(13, 13), 0u);
}

TEST_F(RasterCanvasTest, DrawsOtherSurfacesWithSamplingAndAlpha) {
    auto tile = Surface::makeRaster(2, 2);
    // Only one of the four tile pixels is red. Placed at (1, 1) under scale 4 it covers device 4
    // to 8, and its transparent neighbour begins at (8, 8).
    tile->canvas().drawRect(Rect::makeLTRB(0, 0, 1, 1), Paint(kRed));
    canvas().save();
    canvas().scale(4, 4);
    Paint half;
    half.setAlpha(128);
    canvas().drawSurface(*tile, 1, 1, SamplingOptions{FilterMode::Nearest}, &half);
    canvas().restore();
    EXPECT_NEAR(int(colorA(px(4, 4))), 128, 1);
    EXPECT_NEAR(int(colorA(px(7, 7))), 128, 1);  // nearest: a hard 4x4 block
    EXPECT_EQ(px(8, 8), 0u);
    // A surface drawn into itself is refused rather than read while written.
    canvas().drawSurface(*surface, 1, 0, SamplingOptions{}, nullptr);
    EXPECT_TRUE(surface->healthy());
}

// Bad input: each case does something unreasonable; afterwards the surface is still healthy and
// draws normally.
struct BadCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // May leave saves or layers open, or restore too often; the test body brings the save stack
    // back.
    std::function<void(Canvas&)> bad;
};

class RasterBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(RasterBadInputTest, NeverBreaksTheSurface) {
    auto s = Surface::makeRaster(32, 32);
    Canvas& c = s->canvas();
    const int base = c.save();
    GetParam().bad(c);
    // Closes whatever the case left open, so an unfinished layer is composited here, after the
    // callback's local variables are gone.
    c.restoreToCount(base);
    EXPECT_TRUE(s->healthy());
    // Puts the probe rectangle in device coordinates. It is opaque, so anything the case painted
    // beneath it does not matter.
    c.resetMatrix();
    c.drawRect(Rect::makeLTRB(10, 10, 20, 20), Paint(argb(255, 0, 255, 0)));
    EXPECT_EQ(s->getPixel(15, 15), argb(255, 0, 255, 0));
    EXPECT_TRUE(s->healthy());
}

// Passes the width on unchecked, which lets the cases below feed in negative, NaN and huge
// strokes.
Paint stroked(float width) {
    Paint p(kColorBlack);
    p.setStyle(PaintStyle::Stroke);
    p.setStrokeWidth(width);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterBadInputTest,
    ::testing::Values(
        BadCase{"nan_rect", [](Canvas& c) { c.drawRect(Rect::makeLTRB(kNaN, 0, 10, 10), Paint()); }},
        BadCase{"inf_circle", [](Canvas& c) { c.drawCircle(kInf, 5, 3, Paint()); }},
        BadCase{"huge_coordinates", [](Canvas& c) { c.drawRect(Rect::makeLTRB(-1e30f, -1e30f, 1e30f, 1e30f), Paint()); }},
        BadCase{"huge_radius", [](Canvas& c) { c.drawCircle(0, 0, 3e38f, stroked(2)); }},
        BadCase{"nan_radius", [](Canvas& c) { c.drawRRect(RRect::makeRectXY(Rect::makeWH(9, 9), kNaN, kNaN), Paint()); }},
        BadCase{"negative_stroke", [](Canvas& c) { c.drawLine(0, 0, 10, 10, stroked(-3)); }},
        BadCase{"nan_stroke", [](Canvas& c) { c.drawLine(0, 0, 10, 10, stroked(kNaN)); }},
        BadCase{"huge_stroke", [](Canvas& c) { c.drawLine(0, 0, 10, 10, stroked(1e30f)); }},
        BadCase{"zero_scale", [](Canvas& c) { c.scale(0, 0); c.drawRect(Rect::makeWH(9, 9), Paint()); c.clipRect(Rect::makeWH(4, 4)); }},
        BadCase{"nan_matrix", [](Canvas& c) { c.setMatrix(Matrix::translate(kNaN, 0)); c.concat(Matrix::scale(kInf, 1)); c.drawColor(0x10000000); }},
        BadCase{"tiny_scale", [](Canvas& c) { c.scale(1e-30f, 1e-30f); c.drawCircle(1, 1, 1, stroked(1)); }},
        BadCase{"huge_scale", [](Canvas& c) { c.scale(1e30f, 1e30f); c.drawCircle(1, 1, 1, stroked(1)); c.drawColor(0); }},
        BadCase{"nan_clip", [](Canvas& c) { c.clipRect(Rect::makeLTRB(kNaN, 0, 5, 5), ClipOp::Difference, true); c.clipRect(Rect::makeLTRB(kNaN, 0, 5, 5), true); c.drawColor(kRed); }},
        BadCase{"restore_past_base", [](Canvas& c) { for (int i = 0; i < 5; ++i) c.restore(); c.restoreToCount(-3); }},
        BadCase{"nan_arc", [](Canvas& c) { c.drawArc(Rect::makeWH(9, 9), kNaN, 90, true, Paint()); c.drawArc(Rect::makeWH(9, 9), 0, kInf, false, stroked(1)); }},
        BadCase{"blur_under_huge_scale", [](Canvas& c) {
            Paint p;
            p.setMaskFilter(MaskFilter::makeBlur(10));
            // A sigma that follows the transform becomes 10 * 1e6 = 1e7 device pixels, far more
            // than a kernel could be built for, on a surface 32 pixels wide.
            c.scale(1e6f, 1e6f);
            c.drawRect(Rect::makeWH(1, 1), p);
        }},
        BadCase{"nan_layer_bounds", [](Canvas& c) {
            const Rect b = Rect::makeLTRB(kNaN, kNaN, 1, 1);
            c.saveLayerAlpha(&b, 100);
            c.drawColor(kRed);
        }},
        BadCase{"huge_shadow", [](Canvas& c) {
            Paint layer;
            // The layer stays open, so the filter with its huge offset and sigma takes effect in
            // the test's restoreToCount. By then this paint is destroyed, and the canvas must not
            // depend on the pointer to it.
            layer.setImageFilter(ImageFilter::makeDropShadow(1e9f, -1e9f, 1e9f, 1e9f, kRed));
            c.saveLayer(nullptr, &layer);
            c.drawRect(Rect::makeWH(5, 5), Paint());
        }},
        BadCase{"nan_path_effects", [](Canvas& c) {
            Paint p = stroked(1);
            const float iv[] = {1e-6f, 1e-6f};
            p.setPathEffect(PathEffect::makeDash(iv, 2, 0));
            // The values here are finite but extreme: 2e7 units of line at 2e-6 per dash and gap
            // would be 1e13 dashes, so expanding them one by one would practically not end.
            c.drawLine(-1e7f, 0, 1e7f, 0, p);
            p.setPathEffect(PathEffect::makeDiscrete(1e-6f, 1e30f, 1));
            // The line is about 14 units long, which at 1e-6 per segment makes some 14 million
            // pieces, each free to move by up to 1e30.
            c.drawLine(0, 0, 10, 10, p);
        }},
        BadCase{"nan_positions", [](Canvas& c) {
            auto other = Surface::makeRaster(2, 2);
            c.drawSurface(*other, kNaN, 0, SamplingOptions{}, nullptr);
            Path p;
            // The NaN vertex sits between two good ones, and the same path is then used both as a
            // fill and as a difference clip.
            p.moveTo(0, 0).lineTo(kNaN, 3).lineTo(4, 4);
            c.drawPath(p, Paint());
            c.clipPath(p, ClipOp::Difference, false);
        }}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(RasterBadInput, UnusableClipDrawsNothingUntilRestored) {
    auto s = Surface::makeRaster(8, 8);
    Canvas& c = s->canvas();
    c.save();
    // One NaN edge makes the whole clip empty rather than being ignored. Pixel (2, 2) would be red
    // if the clip were skipped.
    c.clipRect(Rect::makeLTRB(kNaN, 0, 5, 5));
    c.drawColor(kRed);
    EXPECT_EQ(s->getPixel(2, 2), 0u);
    EXPECT_TRUE(c.getDeviceClipBounds().isEmpty());
    c.restore();
    c.drawColor(kRed);
    EXPECT_EQ(s->getPixel(2, 2), kRed);
}

TEST(RasterBadInput, SingularMatrixStillFillsWithAColourButNotAGradient) {
    auto s = Surface::makeRaster(8, 8);
    Canvas& c = s->canvas();
    // Collapses the plane to a point and has no inverse. A plain colour needs no mapping from
    // pixels back to local space, but a gradient does.
    c.scale(0, 0);
    c.drawPaint(Paint(kRed));
    EXPECT_EQ(s->getPixel(3, 3), kRed);
    const Color cols[] = {kColorBlack, kColorWhite};
    Paint g;
    g.setShader(Shader::makeLinear({0, 0}, {8, 0}, cols, nullptr, 2));
    c.drawPaint(g);
    // The rectangle shrinks to zero area. Red was painted first, so a stray gradient or black fill
    // would show up at (3, 3).
    c.drawRect(Rect::makeWH(8, 8), Paint(kColorBlack));
    EXPECT_EQ(s->getPixel(3, 3), kRed);
    EXPECT_TRUE(s->healthy());
}

TEST(RasterBadInput, HugeRectangleIsClampedNotDropped) {
    auto s = Surface::makeRaster(8, 8);
    // Cairo keeps path coordinates in fixed point, which cannot hold 1e30, so the edges must be
    // pulled in first while still enclosing the surface. The two opposite corners check that.
    s->canvas().drawRect(Rect::makeLTRB(-1e30f, -1e30f, 1e30f, 1e30f), Paint(kRed));
    EXPECT_EQ(s->getPixel(0, 0), kRed);
    EXPECT_EQ(s->getPixel(7, 7), kRed);
}

}  // namespace
}  // namespace qzv::gfx
