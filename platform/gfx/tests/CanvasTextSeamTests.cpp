// Text through the canvas: blobs are drawn as their outlines and paragraphs by the text layer,
// both under the canvas's matrix and clip; the recording canvas keeps both calls.

#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/tests/TextTestSupport.h"
#include "platform/gfx/text/Paragraph.h"

#include <gtest/gtest.h>

namespace qzv::gfx {
namespace {

// Bounds of the pixels with any ink.
Rect inkBounds(const Surface& s) {
    Rect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (colorA(s.getPixel(x, y)) > 0) {
                r.left = std::min(r.left, float(x)), r.top = std::min(r.top, float(y));
                r.right = std::max(r.right, float(x + 1)), r.bottom = std::max(r.bottom, float(y + 1));
            }
    return r;
}

std::unique_ptr<Paragraph> wideParagraph() {
    ParagraphBuilder b(ParagraphStyle{}, std::make_shared<FontCollection>());
    ParagraphTextStyle st;
    st.family = "DejaVu Sans";
    st.size = 20;
    b.pushStyle(st);
    b.addText("WWWWWWWW");
    auto p = b.build();
    p->layout(1000);
    return p;
}

TEST(CanvasTextSeam, ParagraphIsDrawnUnderTheMatrixAndClip) {
    auto p = wideParagraph();
    auto s = Surface::makeRaster(200, 60);
    Canvas& c = s->canvas();
    c.translate(20, 10);
    c.clipRect(Rect::makeLTRB(0, 0, 40, 50));
    c.drawParagraph(*p, 0, 0);
    const Rect ink = inkBounds(*s);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, 20.0f);
    EXPECT_LE(ink.right, 60.0f);   // clipped
    EXPECT_GE(ink.top, 10.0f);
    EXPECT_GT(ink.right, 55.0f);   // the clip, not the text, ends it
    EXPECT_TRUE(s->healthy());
}

TEST(CanvasTextSeam, BlobOutlineScalesWithTheCanvas) {
    const auto line = test::shapeLine("Hx", Font(test::dejaVuFace(), 16));
    ASSERT_NE(line.blob, nullptr);
    auto measure = [&](float scale) {
        auto s = Surface::makeRaster(160, 80);
        s->canvas().scale(scale, scale);
        Paint p(kColorBlack);
        p.setAntiAlias(true);
        s->canvas().drawTextBlob(*line.blob, 4, 30, p);
        return inkBounds(*s);
    };
    const Rect one = measure(1), two = measure(2);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_NEAR(two.width(), 2 * one.width(), 2.0f);
    EXPECT_NEAR(two.height(), 2 * one.height(), 2.0f);
    EXPECT_LE(one.bottom, 31.0f);  // ink sits on the baseline at y = 30
}

TEST(CanvasTextSeam, RecordingKeepsParagraphsWithTheirPlace) {
    auto p = wideParagraph();
    RecordingCanvas c(100, 100);
    c.translate(3, 4);
    c.drawParagraph(*p, 5, 6);
    const auto calls = c.callsOf(DrawOp::DrawParagraph);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->paragraph, p.get());
    EXPECT_EQ((Point{calls[0]->x, calls[0]->y}), (Point{5, 6}));
    EXPECT_EQ(calls[0]->matrix, Matrix::translate(3, 4));
}

}  // namespace
}  // namespace qzv::gfx
