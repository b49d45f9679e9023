/*
 * Checks how one element paints and composites its layers, using TestElement objects drawn into a
 * small raster surface. The id given to the constructor selects a layout row, and each colour adds
 * a layer filled with it. A draw first repaints the layers whose dirty state calls for it, each
 * into its own surface, then composites the visible ones onto the target; mDraws counts the
 * repaints and pixels of the target show the composites. The last test covers the clamping and
 * peak search of meter records.
 */
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/gfx/Surface.h"
#include "visualisers/tests/SketchTestSupport.h"

using sketch_test::TestElement;
namespace gfx = qzv::gfx;

namespace
{
constexpr gfx::Color kRed = gfx::argb(255, 255, 0, 0);
constexpr gfx::Color kBlue = gfx::argb(255, 0, 0, 255);

// Much smaller than the 262 x 76 element, so a fill covers the whole surface unless it is shifted.
// Several tests rely on it starting out transparent, with pixels equal to 0.
std::unique_ptr<gfx::Surface> target()
{
    return gfx::Surface::makeRaster(40, 30);
}
}  // namespace

// There is no row 8 or -1, and the lookup's exception has to leave the constructor. The exact text
// is checked too, including the two spaces after the colon.
TEST(SketchElement, MissingLayoutRowThrows)
{
    EXPECT_THROW(TestElement(8, {kRed}), std::out_of_range);
    try
    {
        TestElement e(-1, {kRed});
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "map::at:  key not found");
    }
}

// Row 0 has no linked parameter, so its optional id must be tested with isValid before get is
// called; rows 6 and 3 link to parameters 37 and 8.
TEST(SketchElement, StripAndLinkedParameterComeFromTheRow)
{
    TestElement readout(0, {});
    EXPECT_FALSE(readout.mInStrip);
    EXPECT_FALSE(readout.getLinkedParameter().isValid());
    TestElement meter(6, {});
    ASSERT_TRUE(meter.getLinkedParameter().isValid());
    EXPECT_EQ(meter.getLinkedParameter().get(), 37);
    TestElement timing(3, {});
    EXPECT_EQ(timing.getLinkedParameter().get(), 8);
}

// Coordinates are relative to the element, and all four edges belong to it: 262 hits, 262.01 does
// not.
TEST(SketchElement, HitTestIncludesRightAndBottomEdges)
{
    TestElement e(1, {});  // 262 x 76
    struct Case
    {
        float x, y;
        bool hits;
    } cases[] = {{0.0f, 0.0f, true},      {262.0f, 76.0f, true},  {262.01f, 76.0f, false},
                 {262.0f, 76.01f, false}, {-0.01f, 10.0f, false}, {131.0f, -0.01f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(e.hitTest(c.x, c.y), c.hits) << c.x << ", " << c.y;
}

// Setting a function at index 3 grows the list to four, leaving three layers with an empty
// callable. Calling one of those would throw, so a draw has to pass over them.
TEST(SketchElement, DrawFunctionAtIndexThreeMakesFourLayersAndTheEmptyOnesAreSkipped)
{
    TestElement e(1, {});
    int calls = 0;
    e.setLayerDrawFunction(3, [&](gfx::Canvas*) { ++calls; });
    ASSERT_EQ(e.mLayers.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(e.mLayers[size_t(i)].mDraw);
    EXPECT_EQ(e.mLayers[3].mDirty, 2);
    e.mLayers[0].mDirty = 2;  // dirty but without a callable: skipped, not a failure
    auto t = target();
    e.draw(t.get(), false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.mLayers[3].mDirty, 0);
    // A skipped layer keeps its dirty mark, as nothing was painted to justify clearing it.
    EXPECT_EQ(e.mLayers[0].mDirty, 2);
    // A full redraw skips it as well, and paints the others.
    e.mNeedsRedraw = true;
    EXPECT_NO_THROW(e.draw(t.get(), false));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(e.mLayers[0].mSurface);
}

// Dirty state 1 means the layer may be redrawn and 2 that it must be. An element restricted to
// must-redraw ignores state 1 on an ordinary pass and honours it when the second argument of draw
// forces the pass; state 2 is painted either way.
TEST(SketchElement, MustRedrawOnlyWaitsForAForcedPassOnMayRedrawLayers)
{
    TestElement e(1, {kRed}, /*mustRedrawOnly*/ true);
    auto t = target();
    e.draw(t.get(), false);
    ASSERT_EQ(e.mDraws[0], 1);
    e.mLayers[0].mDirty = 1;
    e.draw(t.get(), false);
    EXPECT_EQ(e.mDraws[0], 1);
    e.draw(t.get(), true);
    EXPECT_EQ(e.mDraws[0], 2);
    e.mLayers[0].mDirty = 2;
    e.draw(t.get(), false);
    EXPECT_EQ(e.mDraws[0], 3);
}

// Painting and compositing are gated separately. With metering off, even a forced pass leaves a
// live layer unpainted; mNeedsRedraw overrides that for the painting, but the target stays
// untouched until metering is on again.
TEST(SketchElement, LiveLayersRestWhileMeteringIsOffUnlessAFullRedrawIsAsked)
{
    TestElement live(2, {kRed});  // a live-meter row
    ASSERT_TRUE(live.mLayers[0].mLiveMeter);
    live.mMeteringOn = false;
    auto t = target();
    live.draw(t.get(), true);
    EXPECT_EQ(live.mDraws[0], 0);
    EXPECT_EQ(t->getPixel(5, 5), 0u);
    live.mNeedsRedraw = true;
    live.draw(t.get(), false);
    EXPECT_EQ(live.mDraws[0], 1);
    // Repainted, but still not composited while metering is off.
    EXPECT_EQ(t->getPixel(5, 5), 0u);
    live.mMeteringOn = true;
    live.draw(t.get(), false);
    EXPECT_EQ(t->getPixel(5, 5), kRed);
}

// Blue comes later in the list, so it covers red.
TEST(SketchElement, LayersCompositeInListOrderAndHiddenOnesAreLeftOut)
{
    TestElement e(1, {kRed, kBlue});
    auto t = target();
    e.draw(t.get(), false);
    EXPECT_EQ(t->getPixel(10, 10), kBlue);
    e.setLayersHidden(true);
    EXPECT_TRUE(e.mNeedsRedraw);
    // A draw composites over whatever the target holds, so the earlier blue has to be wiped or it
    // would pass for a visible layer.
    t->canvas().clear(0);
    e.draw(t.get(), false);
    EXPECT_EQ(t->getPixel(10, 10), 0u);
    e.mLayers[0].mHidden = false;
    e.draw(t.get(), false);
    EXPECT_EQ(t->getPixel(10, 10), kRed);
}

// 102 is 40 % of 255. The layer is opaque white over a transparent target, so the alpha read back
// is the compositing alpha itself.
TEST(SketchElement, DimmedElementCompositesAtAlpha102)
{
    TestElement e(1, {gfx::argb(255, 255, 255, 255)});
    e.setDimmed(true);
    EXPECT_TRUE(e.mDimmed);
    EXPECT_TRUE(e.mDimChanged);
    auto t = target();
    e.draw(t.get(), false);
    EXPECT_EQ(gfx::colorA(t->getPixel(20, 15)), 102u);
}

// The element is dimmed while either the sketch or the controls ask for it. mDimChanged follows
// the combined result: adding or removing one request while the other holds changes nothing
// visible and must not raise it.
TEST(SketchElement, DimRequestsCombineAndOnlyAVisibleChangeIsFlagged)
{
    TestElement e(1, {});
    e.setDimmedByControls(true);
    EXPECT_TRUE(e.mDimmed);
    e.mDimChanged = false;
    e.setDimmed(true);
    EXPECT_TRUE(e.mDimmedBySketch);
    EXPECT_FALSE(e.mDimChanged);
    e.setDimmedByControls(false);
    EXPECT_TRUE(e.mDimmed);
    EXPECT_FALSE(e.mDimChanged);
    e.setDimmed(false);
    EXPECT_FALSE(e.mDimmed);
    EXPECT_TRUE(e.mDimChanged);
}

// A null target is allowed: the layer functions still run and the dirty mark is cleared, but no
// surface is made.
TEST(SketchElement, WithoutATargetOnlyTheCallablesRun)
{
    TestElement e(1, {kRed});
    e.draw(nullptr, false);
    EXPECT_EQ(e.mDraws[0], 1);
    EXPECT_EQ(e.mLayers[0].mDirty, 0);
    EXPECT_FALSE(e.mLayers[0].mSurface);
}

TEST(SketchElement, LayerSurfacesTakeTheTargetSizeAndTransformAndSurviveUntilReleased)
{
    TestElement e(1, {kRed});
    auto t = target();
    t->canvas().translate(3.0f, 4.0f);
    e.draw(t.get(), false);
    const auto& layer = e.mLayers[0];
    ASSERT_TRUE(layer.mSurface);
    EXPECT_EQ(layer.mSurface->width(), 40);
    EXPECT_EQ(layer.mSurface->height(), 30);
    EXPECT_EQ(layer.mSurface->canvas().getTotalMatrix().tx, 3.0f);
    // Drawn in the element's coordinates, blitted in device pixels: the fill starts at (3, 4).
    t->canvas().resetMatrix();
    t->canvas().clear(0);
    // The layer is clean by now, so this composites the stored picture, still offset by (3, 4).
    // Red at (2, 10) would mean it had been painted again under the reset matrix.
    e.draw(t.get(), false);
    EXPECT_EQ(t->getPixel(2, 10), 0u);
    EXPECT_EQ(t->getPixel(3, 4), kRed);
    const void* pixels = layer.mPixels.data();
    e.releaseSurfaces();
    EXPECT_FALSE(e.mLayers[0].mSurface);
    EXPECT_EQ(e.mLayers[0].mPixels.data(), pixels);  // the pixel memory is kept for the next surface
}

TEST(SketchElement, LayerPaintIsUsedOnlyWhenAsked)
{
    TestElement e(1, {kRed});
    e.mLayers[0].mPaint.setAlpha(128);
    auto t = target();
    e.draw(t.get(), false);
    EXPECT_EQ(gfx::colorA(t->getPixel(5, 5)), 255u);
    e.mLayers[0].mUsePaint = true;
    // Without clearing, half-transparent red over the opaque red of the first draw would still
    // read as alpha 255.
    t->canvas().clear(0);
    e.draw(t.get(), false);
    EXPECT_NEAR(double(gfx::colorA(t->getPixel(5, 5))), 128.0, 1.0);
}

// Unlike an empty draw function, an empty composite function is not skipped: calling it throws
// std::bad_function_call, which draw lets through to its caller.
TEST(SketchElement, AnEmptyCompositeIsAFaultForTheContainer)
{
    TestElement e(1, {kRed});
    e.mLayers[0].mComposite = nullptr;
    auto t = target();
    EXPECT_THROW(e.draw(t.get(), false), std::bad_function_call);
}


#include <limits>

#include "visualisers/WYNMeterBlock.h"

// The usable count is the smallest of the stated size, the record's four slots and the caller's
// limit, so a size of 1000 never reads past the data. The peak is the largest absolute value
// within that count: with a limit of 2 the result is 0.2, although 0.9 follows. NaN compares false
// with everything and is left out, so a record of nothing but NaN gives 0.
TEST(SketchMeterBlock, NaNIsSkippedInfinityIsFullScaleAndCountsAreClamped)
{
    SharedMeterTypes::DataArray<float> record(4);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float values[4];
        uint32_t size;
        uint32_t limit;
        float peak;
        uint32_t usable;
    } cases[] = {
        {{0.25f, -0.5f, 0.1f, 0.0f}, 4, UINT32_MAX, 0.5f, 4},
        {{nan, 0.3f, nan, -0.2f}, 4, UINT32_MAX, 0.3f, 4},
        {{0.1f, -inf, 0.2f, 0.0f}, 4, UINT32_MAX, 1.0f, 4},
        {{nan, nan, nan, nan}, 4, UINT32_MAX, 0.0f, 4},
        {{0.1f, 0.2f, 0.3f, 0.9f}, 1000, UINT32_MAX, 0.9f, 4},  // a count beyond the record
        {{0.1f, 0.2f, 0.3f, 0.9f}, 4, 2, 0.2f, 2},              // a count beyond the ring
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            record.mData[size_t(i)] = c.values[i];
        record.mSize = c.size;
        EXPECT_EQ(WYNMeterBlock::usableCount(record, c.limit), c.usable);
        EXPECT_EQ(WYNMeterBlock::peak(record, c.limit), c.peak);
    }
}
