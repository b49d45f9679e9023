#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ui/framework/WYNFocusRingParent.h"
#include "platform/gfx/PathMeasure.h"
#include "platform/gfx/Surface.h"

namespace
{
using Painter = WYNFocusRingParent::Painter;

WYNFocusRing::Data ringAround(float w, float h)
{
    WYNFocusRing::Data d;
    d.id = 4;
    d.colour[0] = 1.0f, d.colour[1] = 0.0f, d.colour[2] = 0.0f, d.colour[3] = 1.0f;
    d.visible = true;
    d.x = 0.0f, d.y = 0.0f;
    d.width = w, d.height = h;
    return d;
}
}  // namespace

TEST(FocusRingData, EmptyRecordHasTheDocumentedDefaults)
{
    const WYNFocusRing::Data d;
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.dashOn, 4.0f);
    EXPECT_EQ(d.dashOff, 3.0f);
    EXPECT_EQ(d.outset, 3.0f);
    EXPECT_EQ(d.strokeWidth, 2.0f);
    EXPECT_FALSE(d.visible);
    EXPECT_EQ(d.kind, 0);
    EXPECT_TRUE(d.transform.isIdentity());
}

TEST(FocusRingData, ValuesDifferingInOneFieldAreUnequal)
{
    const WYNFocusRing::Data base = ringAround(20, 10);
    auto changed = [&](auto&& mutate) {
        WYNFocusRing::Data d = base;
        mutate(d);
        return d;
    };
    EXPECT_EQ(base, base);
    EXPECT_NE(base, changed([](auto& d) { d.colour[2] = 0.25f; }));
    EXPECT_NE(base, changed([](auto& d) { d.colour[3] = 0.5f; }));
    EXPECT_NE(base, changed([](auto& d) { d.dashOff = 2.0f; }));
    EXPECT_NE(base, changed([](auto& d) { d.kind = 3; }));
    EXPECT_NE(base, changed([](auto& d) { d.transform = juce::AffineTransform::translation(0.0f, 1.0f); }));
}

TEST(FocusRingDashes, AWholeNumberOfDashesFitsAndNeverNone)
{
    struct Case
    {
        float length;
        float wantCount;  // dashes along the outline
        bool drawn;
    };
    // Period 7 (4 on, 3 off).
    const Case cases[] = {{70.0f, 10.0f, true}, {73.0f, 10.0f, true}, {74.0f, 11.0f, true},
                          {3.4f, 1.0f, true},   {0.5f, 1.0f, true},   {0.0f, 0.0f, false}};
    const WYNFocusRing::Data d = ringAround(10, 10);
    for (const Case& c : cases)
    {
        Painter::Dashes dashes;
        const bool drawn = Painter::dashesFor(c.length, d, -0.25f, &dashes);
        EXPECT_EQ(drawn, c.drawn) << c.length;
        if (!drawn)
            continue;
        const float period = dashes.on + dashes.off;
        EXPECT_NEAR(c.length / period, c.wantCount, 1e-4f) << c.length;
        EXPECT_NEAR(dashes.on / dashes.off, 4.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(dashes.phase, -0.25f * period, 1e-5f);
    }
}

TEST(FocusRingDashes, AZeroPeriodDrawsNothing)
{
    WYNFocusRing::Data d = ringAround(10, 10);
    d.dashOn = 0.0f, d.dashOff = 0.0f;
    Painter::Dashes dashes;
    EXPECT_FALSE(Painter::dashesFor(40.0f, d, 0.0f, &dashes));
}

TEST(FocusRingOutline, EachKindHasItsShape)
{
    struct Case
    {
        int kind;
        float wantLength;  // of the first contour
    };
    // 20 x 10 shape, outset 3, radius 0.
    const Case cases[] = {{0, 2.0f * (26.0f + 16.0f)}, {3, 23.0f}, {1, std::hypot(20.0f, 10.0f)}, {2, 23.0f + 16.0f + 23.0f}};
    for (const Case& c : cases)
    {
        WYNFocusRing::Data d = ringAround(20, 10);
        d.kind = c.kind;
        const float length = qzv::gfx::PathMeasure(Painter::outline(d), false).length();
        EXPECT_NEAR(length, c.wantLength, 0.05f) << "kind " << c.kind;
    }
}

TEST(FocusRingPainter, InvisibleRingDrawsNothingAndKeepsItsPhase)
{
    auto surface = qzv::gfx::Surface::makeRaster(60, 40);
    ASSERT_TRUE(surface);
    Painter p(nullptr);
    p.data = ringAround(20, 10);
    p.data.visible = false;
    p.paint(&surface->canvas());
    surface->flush();
    EXPECT_EQ(p.phase, 0.0f);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 60; x += 3)
            ASSERT_EQ(surface->getPixel(x, y), 0u) << x << "," << y;
}

TEST(FocusRingPainter, VisibleRingIsDashedAroundTheShapeAndAdvances)
{
    auto surface = qzv::gfx::Surface::makeRaster(60, 40);
    ASSERT_TRUE(surface);
    Painter p(nullptr);
    p.data = ringAround(30, 10);
    p.paint(&surface->canvas());
    surface->flush();
    EXPECT_NEAR(p.phase, -1.0f / 90.0f, 1e-6f);
    // The ring runs 3 outside the shape, itself at (8, 8) in the overlay: the top edge is y = 5.
    int inked = 0, gaps = 0;
    for (int x = 8; x < 38; ++x)
    {
        const auto c = surface->getPixel(x, 5);
        if (qzv::gfx::colorA(c) > 100)
            ++inked;
        else
            ++gaps;
    }
    EXPECT_GT(inked, 8);
    EXPECT_GT(gaps, 4);
    // Colour red at 65 % of the record's alpha.
    bool sawRed = false;
    for (int x = 8; x < 38 && !sawRed; ++x)
    {
        const auto c = surface->getPixel(x, 5);
        sawRed = qzv::gfx::colorR(c) > 200 && qzv::gfx::colorG(c) < 30 && qzv::gfx::colorA(c) >= 150
                 && qzv::gfx::colorA(c) <= 170;
    }
    EXPECT_TRUE(sawRed);
    // Nothing inside the shape.
    EXPECT_EQ(surface->getPixel(20, 13), 0u);
}

TEST(FocusRingPainter, ZeroLengthOutlineDrawsNothing)
{
    auto surface = qzv::gfx::Surface::makeRaster(40, 40);
    ASSERT_TRUE(surface);
    Painter p(nullptr);
    p.data = ringAround(0, 0);
    p.data.kind = 1;  // a line from (0, 0) to (0, 0)
    EXPECT_NO_THROW(p.paint(&surface->canvas()));
    surface->flush();
    for (int y = 0; y < 40; y += 2)
        for (int x = 0; x < 40; x += 2)
            ASSERT_EQ(surface->getPixel(x, y), 0u) << x << "," << y;
}

TEST(FocusRingParent, TreeDataDecidesWhatIsApplied)
{
    WYNFocusRingParent overlay;
    auto s = overlay.getScaffold();
    auto ringA = std::make_shared<WYNFocusRing::Data>(ringAround(20, 10));
    auto ringB = std::make_shared<WYNFocusRing::Data>(ringAround(30, 12));
    ringB->id = 9;

    EXPECT_TRUE(overlay.setCurrent(ringA));
    EXPECT_TRUE(overlay.ringChanged);
    EXPECT_FALSE(overlay.setCurrent(ringA));

    // A tree from an older tick carries another pointer: the empty record is shown meanwhile.
    s->dirty = false;
    overlay.applyFocusRingData(ringB);
    EXPECT_EQ(overlay.painter->data, WYNFocusRing::Data{});
    EXPECT_FALSE(s->dirty.load());  // nothing changed

    overlay.applyFocusRingData(ringA);
    EXPECT_EQ(overlay.painter->data, *ringA);
    EXPECT_EQ(overlay.applied, *ringA);
    EXPECT_TRUE(s->dirty.exchange(false));

    overlay.applyFocusRingData(ringA);  // same data again: no repaint
    EXPECT_FALSE(s->dirty.load());

    overlay.setCurrent(nullptr);  // focus left: the next frame shows the empty record
    overlay.applyFocusRingData(nullptr);
    EXPECT_FALSE(overlay.painter->data.visible);
    EXPECT_TRUE(s->dirty.load());
}

TEST(FocusRingParent, RepaintsEveryTickWhileARingIsShown)
{
    WYNFocusRingParent overlay;
    EXPECT_FALSE(overlay.updatePainter(false));
    overlay.setCurrent(std::make_shared<WYNFocusRing::Data>(ringAround(5, 5)));
    EXPECT_TRUE(overlay.updatePainter(false));
    EXPECT_FALSE(overlay.ringChanged);
    EXPECT_TRUE(overlay.updatePainter(false));
    overlay.setCurrent(nullptr);
    EXPECT_TRUE(overlay.updatePainter(false));  // the change itself
    EXPECT_FALSE(overlay.updatePainter(false));
    EXPECT_TRUE(overlay.updatePainter(true));
    bool self = true, kids = true;
    overlay.getInterceptsMouseClicks(self, kids);
    EXPECT_FALSE(self);
    EXPECT_FALSE(kids);
    EXPECT_FALSE(overlay.getWantsKeyboardFocus());
}

namespace
{
// A focusable owner that changes its record in place, as the controls do when they resize.
struct RingOwner : WYNFocusRing
{
    void move(float x) { mFocusRingData->x = x; }
};
}  // namespace

TEST(FocusRingHandOver, ARecordHandedOutIsNeverChangedAndAChangeIsANewRecord)
{
    RingOwner owner;
    owner.move(10.0f);
    const std::shared_ptr<const WYNFocusRing::Data> first = owner.getFocusRingData();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 10.0f);
    // Unchanged: the same record again, so the overlay sees no change of ring.
    EXPECT_EQ(owner.getFocusRingData(), first);

    // Changed after it was handed out (the render thread may be reading it): the old record keeps
    // its values and the owner hands out a new one.
    owner.move(25.0f);
    const std::shared_ptr<const WYNFocusRing::Data> second = owner.getFocusRingData();
    EXPECT_EQ(first->x, 10.0f);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->x, 25.0f);

    // The overlay takes the new record as a change of ring.
    WYNFocusRingParent overlay;
    EXPECT_TRUE(overlay.setCurrent(first));
    EXPECT_TRUE(overlay.setCurrent(second));
    overlay.applyFocusRingData(second);
    EXPECT_EQ(overlay.painter->data.x, 25.0f);
}
