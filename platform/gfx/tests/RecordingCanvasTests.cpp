// The recording canvas: calls with their arguments, matrix and clip; the save-count rules every
// canvas shares.

#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/text/TextBlob.h"

#include <gtest/gtest.h>

namespace qzv::gfx {
namespace {

// Checks that a recorded call keeps its geometry in local coordinates, next to the matrix and the
// device clip that were current when it was made.
TEST(RecordingCanvas, RecordsArgumentsWithTheMatrixAndClipInForce) {
    RecordingCanvas c(200, 100);
    c.translate(10, 20);
    // The clip follows the translation, so it is mapped by it: (0, 0, 50, 50) becomes (10, 20, 60,
    // 70) in device space, which lies wholly inside the 200 by 100 canvas.
    c.clipRect(Rect::makeLTRB(0, 0, 50, 50), true);
    Paint p(argb(255, 1, 2, 3));
    p.setStyle(PaintStyle::Stroke);
    p.setStrokeWidth(3);
    c.drawRect(Rect::makeLTRB(1, 2, 3, 4), p);
    c.drawArc(Rect::makeLTRB(0, 0, 10, 10), 45, 90, true, p);
    c.drawLine(1, 2, 3, 4, p);

    const auto rects = c.callsOf(DrawOp::DrawRect);
    // Stops the test before rects[0] is read if nothing was recorded; the other size checks here
    // do the same.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->rect, Rect::makeLTRB(1, 2, 3, 4));
    EXPECT_EQ(rects[0]->matrix, Matrix::translate(10, 20));
    EXPECT_EQ(rects[0]->clipBounds, Rect::makeLTRB(10, 20, 60, 70));
    EXPECT_EQ(rects[0]->paint.color(), argb(255, 1, 2, 3));
    EXPECT_EQ(rects[0]->paint.strokeWidth(), 3.0f);

    const auto arcs = c.callsOf(DrawOp::DrawArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->startAngle, 45.0f);
    EXPECT_EQ(arcs[0]->sweepAngle, 90.0f);
    EXPECT_TRUE(arcs[0]->useCenter);

    const auto clips = c.callsOf(DrawOp::ClipRect);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips[0]->antiAlias);
    // The call gave no operation, only the anti-alias flag, so this is the default.
    EXPECT_EQ(clips[0]->clipOp, ClipOp::Intersect);

    const auto lines = c.callsOf(DrawOp::DrawLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ((Point{lines[0]->x1, lines[0]->y1}), (Point{3, 4}));
}

TEST(RecordingCanvas, ClipBoundsIntersectAndDifferenceStaysConservative) {
    RecordingCanvas c(100, 100);
    c.save();
    c.clipRect(Rect::makeLTRB(10, 10, 60, 60));
    c.clipRect(Rect::makeLTRB(40, 0, 90, 50));
    // The left and top edges take the larger value and the right and bottom the smaller: 40, 10,
    // 60, 50.
    EXPECT_EQ(c.getDeviceClipBounds(), Rect::makeLTRB(40, 10, 60, 50));
    // The hole lies inside the clip, and what remains still reaches all four edges. A single
    // rectangle can't express the hole, so the bounds stay as they were.
    c.clipRect(Rect::makeLTRB(45, 20, 50, 30), ClipOp::Difference, false);
    EXPECT_EQ(c.getDeviceClipBounds(), Rect::makeLTRB(40, 10, 60, 50));
    c.clipRect(Rect::makeLTRB(0, 0, 5, 5));  // disjoint
    EXPECT_TRUE(c.getDeviceClipBounds().isEmpty());
    // The one save above covers all four clips, so a single restore brings back the full canvas.
    c.restore();
    EXPECT_EQ(c.getDeviceClipBounds(), Rect::makeLTRB(0, 0, 100, 100));
    // Under a scale, fractional edges round outwards.
    c.scale(1.5f, 1.5f);
    // The edges 1 and 11 scale to 1.5 and 16.5, which become 1 and 17.
    c.clipRect(Rect::makeLTRB(1, 1, 11, 11));
    EXPECT_EQ(c.getDeviceClipBounds(), Rect::makeLTRB(1, 1, 17, 17));
}

TEST(RecordingCanvas, RecordsLayersWithTheirPaint) {
    RecordingCanvas c(10, 10);
    const Rect bounds = Rect::makeLTRB(1, 1, 5, 5);
    // Saving returns the count from before the save, the value to hand to restoreToCount to undo
    // it. This layer raises the count to 2 and the next one to 3.
    EXPECT_EQ(c.saveLayerAlpha(&bounds, 102), 1);
    const auto layers = c.callsOf(DrawOp::SaveLayer);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(layers[0]->hasRect);
    EXPECT_EQ(layers[0]->rect, bounds);
    EXPECT_EQ(layers[0]->paint.alpha(), 102);
    Paint shadow;
    shadow.setImageFilter(ImageFilter::makeDropShadow(0, 0, blurRadiusToSigma(1), blurRadiusToSigma(1), 0x2B000000));
    c.saveLayer(nullptr, &shadow);
    // Must be an assertion that stops the test, because the next line goes through the pointer.
    ASSERT_NE(c.calls().back().paint.imageFilter(), nullptr);
    EXPECT_FLOAT_EQ(c.calls().back().paint.imageFilter()->sigmaX(), 1.07735f);
    EXPECT_EQ(c.getSaveCount(), 3);
}

TEST(RecordingCanvas, RecordsTextBlobsByAddressAndPosition) {
    RecordingCanvas c(10, 10);
    c.scale(2, 2);
    const TextBlob blob;
    c.drawTextBlob(blob, 3, 7, Paint(kColorWhite));
    const auto blobs = c.callsOf(DrawOp::DrawTextBlob);
    ASSERT_EQ(blobs.size(), 1u);
    // The recording points at the caller's blob, so the blob has to stay alive for as long as the
    // recorded calls are read.
    EXPECT_EQ(blobs[0]->blob, &blob);
    // The position stays unscaled; the scale of 2 is found only in the recorded matrix.
    EXPECT_EQ((Point{blobs[0]->x, blobs[0]->y}), (Point{3, 7}));
    EXPECT_EQ(blobs[0]->matrix, Matrix::scale(2, 2));
    EXPECT_EQ(blobs[0]->paint.color(), kColorWhite);
}

// restoreToCount from a depth of 4 (three saves).
struct RestoreCase {
    int target;
    int expected;
};

class RestoreToCountTest : public ::testing::TestWithParam<RestoreCase> {};

// Builds three levels, each with its own translation, so that the matrix shows which level the
// canvas is really on, independently of the reported count. The middle level is a layer, which
// must unwind like a plain save.
TEST_P(RestoreToCountTest, StopsAtTheCountOrTheBase) {
    RecordingCanvas c(10, 10);
    EXPECT_EQ(c.getSaveCount(), 1);
    EXPECT_EQ(c.save(), 1);
    c.translate(1, 0);
    EXPECT_EQ(c.saveLayerAlpha(nullptr, 10), 2);
    c.translate(1, 0);
    EXPECT_EQ(c.save(), 3);
    c.translate(1, 0);
    c.restoreToCount(GetParam().target);
    EXPECT_EQ(c.getSaveCount(), GetParam().expected);
    // Each level added one unit of translation.
    EXPECT_EQ(c.getTotalMatrix(), Matrix::translate(float(GetParam().expected - 1), 0));
    const size_t restores = c.callsOf(DrawOp::Restore).size();
    // Each level left is recorded as its own restore: target 2 from depth 4 gives two. Targets at
    // or above the current depth record none.
    EXPECT_EQ(restores, size_t(4 - GetParam().expected));
}

// Target 9 is above the depth of 4 and changes nothing, while 0 and -5 stop at the base count of
// 1.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreToCountTest,
                         ::testing::Values(RestoreCase{4, 4}, RestoreCase{9, 4}, RestoreCase{3, 3}, RestoreCase{2, 2},
                                           RestoreCase{1, 1}, RestoreCase{0, 1}, RestoreCase{-5, 1}));

TEST(RecordingCanvas, RestoreAtTheBaseIsHarmless) {
    RecordingCanvas c(10, 10);
    c.translate(2, 3);
    c.restore();
    c.restore();
    EXPECT_EQ(c.getSaveCount(), 1);
    EXPECT_EQ(c.getTotalMatrix(), Matrix::translate(2, 3));
    // A restore without a matching save leaves no entry either, so the recorded restores match the
    // levels really left.
    EXPECT_TRUE(c.callsOf(DrawOp::Restore).empty());
}

}  // namespace
}  // namespace qzv::gfx
