/*
 * Checks single lines of text from shaping to drawing. shape turns a string, a style and a start
 * point into a glyph blob and bounds; draw and drawText then place that blob on a RecordingCanvas,
 * whose recorded calls give positions and paints without reading pixels. appendTextLine chains
 * lines through the running width kept in WYNTextLineList.
 */
#include "ui/text/WYNTextHelpers.h"
#include "ui/text/WYNTextLine.h"
#include "platform/gfx/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qzv::gfx;

namespace
{

// Fill and outline colours differ, so a recorded paint shows which of the two it belongs to.
WYNTextStyle style(int32_t id, int32_t alignment = 0, float size = 20.0f, int32_t outline = 0)
{
    return WYNTextStyle(id, 0xff336699, alignment, 0xff000000, outline, size);
}

TEST(TextLine, aDefaultLineIsEmptyWithTheDefaultStyle)
{
    const WYNTextLine line;
    EXPECT_TRUE(line.getText().empty());
    EXPECT_EQ(line.getBlob(), nullptr);
    EXPECT_EQ(line.getStyle().mFontId, 0);
    EXPECT_EQ(line.getStyle().mColour, 0xff111111u);
    EXPECT_EQ(line.getStyle().mAlignment, 1);
    EXPECT_EQ(line.getStyle().mSize, 24.0f);
    EXPECT_EQ(line.getBounds().right, 0.0f);
}

// The start point is the left end of the baseline, so bounds.bottom is 30 and bounds.top lies one
// cap height above it. Descenders, like the "y" here, do not enlarge the bounds.
TEST(TextLine, boundsRunFromTheStartPointOverTheCapHeight)
{
    WYNTextLine line;
    line.shape("Delay 250", style(0), {10.0f, 30.0f});
    ASSERT_NE(line.getBlob(), nullptr);
    const Rect& b = line.getBounds();
    EXPECT_EQ(b.left, 10.0f);
    EXPECT_EQ(b.bottom, 30.0f);
    EXPECT_NEAR(30.0f - b.top, style(0).mFont.capHeight(), 1e-4f);
    EXPECT_GT(b.right - b.left, 50.0f);
    // The glyphs stand on the baseline from the start point on.
    const Rect ink = line.getBlob()->bounds();
    EXPECT_GT(ink.left, -1.0f);
    EXPECT_LT(ink.right, b.right - b.left + 1.0f);
}

TEST(TextLine, rightToLeftTextStartsAtTheStartPoint)
{
    for (const char* text : {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "12 \xD7\x90\xD7\x91"})
    {
        SCOPED_TRACE(text);
        WYNTextLine line;
        line.shape(text, style(0), {40.0f, 20.0f});
        ASSERT_NE(line.getBlob(), nullptr);
        EXPECT_EQ(line.getBounds().left, 40.0f);
        // Right-to-left glyphs must also run rightwards from the start point; ink reaching far
        // below 0 would mean the line had been laid out to its left.
        EXPECT_GT(line.getBlob()->bounds().left, -1.0f);
        EXPECT_GT(line.getWidth(), 10.0f);
    }
}

TEST(TextLine, emptyAndBadTextGiveHarmlessLines)
{
    WYNTextLine empty;
    empty.shape("", style(0), {5.0f, 6.0f});
    EXPECT_EQ(empty.getBlob(), nullptr);
    EXPECT_EQ(empty.getBounds().left, 5.0f);
    EXPECT_EQ(empty.getBounds().right, 5.0f);
    EXPECT_EQ(empty.getWidth(), 0.0f);

    WYNTextLine bad;
    bad.shape(std::string("7\xFF\xC3", 3), style(4), {0.0f, 0.0f});
    ASSERT_NE(bad.getBlob(), nullptr);
    // The digit and the two invalid bytes give one glyph apiece.
    EXPECT_EQ(bad.getBlob()->glyphCount(), 3u);

    WYNTextLine nanSize;
    // With a NaN size and a NaN x the line must still have zero width and a finite left edge, so
    // that NaN does not spread into later positions.
    nanSize.shape("x", style(0, 0, NAN), {NAN, 3.0f});
    EXPECT_EQ(nanSize.getWidth(), 0.0f);
    EXPECT_TRUE(std::isfinite(nanSize.getBounds().left));
}

TEST(TextLine, narrowNumbersTakeTheirNarrowDigits)
{
    WYNTextLine numbers, narrow;
    numbers.shape("1234", style(4), {0, 0});
    narrow.shape("1234", style(5), {0, 0});
    EXPECT_LT(narrow.getWidth(), numbers.getWidth() * 0.85f);
}

// The return value is the running width after the new line, which is also where the next line
// starts. The second line therefore begins exactly at the end of the first, with no gap.
TEST(TextLine, appendTextLineRunsTheWidthOn)
{
    WYNTextLineList list;
    const float first = appendTextLine(list, "12.5", style(4));
    const float second = appendTextLine(list, unitGlyphs("ms", 0).toStdString(), style(3));
    ASSERT_EQ(list.mLines.size(), 2u);
    EXPECT_EQ(first, list.mLines[0].getWidth());
    EXPECT_GT(first, 10.0f);
    EXPECT_EQ(list.mLines[1].getBounds().left, first);
    EXPECT_FLOAT_EQ(second, first + list.mLines[1].getWidth());
    EXPECT_EQ(list.mRunningWidth, second);
    EXPECT_GT(list.mLines[1].getWidth(), 5.0f); // the unit glyph exists in the symbol font
}

struct PlacementCase
{
    int32_t alignment;
    int verticalMode;
};

TEST(TextLine, drawTextPlacesByAlignmentAndVerticalMode)
{
    const Rect rect{10.0f, 20.0f, 210.0f, 80.0f};
    // Mode 7 is not a special value: it centres vertically just as 0 and 1 do, and mode 2 alone
    // puts the baseline on the bottom edge.
    const PlacementCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 7}};
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.alignment << "/" << c.verticalMode);
        const WYNTextStyle s = style(0, c.alignment);
        WYNTextLine probe;
        probe.shape("Mix", s, {0.0f, 0.0f});
        const float w = probe.getWidth(), cap = s.mFont.capHeight();

        RecordingCanvas canvas(300, 100);
        drawText(canvas, "Mix", s, c.verticalMode, rect);
        const auto blobs = canvas.callsOf(DrawOp::DrawTextBlob);
        ASSERT_EQ(blobs.size(), 1u);
        // The rect is 200 wide and 60 high. For a text 40 wide with a cap height of 14, x is 10,
        // 90 or 170 by alignment, and y is 80 in mode 2, otherwise 20 + 23 + 14 = 57.
        const float expectedX = c.alignment == 0 ? 10.0f : c.alignment == 1 ? 10.0f + (200.0f - w) / 2.0f : 210.0f - w;
        const float expectedY = c.verticalMode == 2 ? 80.0f : 20.0f + (60.0f - cap) / 2.0f + cap;
        EXPECT_NEAR(blobs[0]->x, expectedX, 1e-3f);
        EXPECT_NEAR(blobs[0]->y, expectedY, 1e-3f);
    }
}

TEST(TextLine, drawCentresTheCapHeightBoxInTheRectAndReturnsWhereItDrew)
{
    WYNTextLine line;
    const WYNTextStyle s = style(0, 2);
    line.shape("Wet", s, {5.0f, 40.0f});
    RecordingCanvas canvas(300, 100);
    const Rect drawn = line.draw(canvas, {100.0f, 0.0f}, {0.0f, 0.0f, 50.0f, 30.0f});
    // The origin shifts the rect's right edge from 50 to 150, and right alignment ends the line
    // there. The start point of (5, 40) has no effect once a rect places the line.
    EXPECT_NEAR(drawn.right, 150.0f, 1e-3f);
    EXPECT_NEAR(drawn.right - drawn.left, line.getWidth(), 1e-3f);
    EXPECT_NEAR((drawn.top + drawn.bottom) / 2.0f, 15.0f, 1e-3f);
    // An empty rect adds no placement: the line draws at its start point moved by the origin.
    RecordingCanvas plain(300, 100);
    const Rect unplaced = line.draw(plain, {1.0f, 2.0f}, Rect{});
    // 5 + 1 = 6 across and 40 + 2 = 42 down, with the style's right alignment ignored.
    EXPECT_EQ(unplaced.left, 6.0f);
    EXPECT_EQ(unplaced.bottom, 42.0f);
    EXPECT_EQ(plain.callsOf(DrawOp::DrawTextBlob)[0]->x, 6.0f);
}

// The stroke has to be recorded before the fill, or it would cover the inner edge of the glyphs. A
// width of 0 leaves out the stroke call altogether.
TEST(TextLine, anOutlineIsStrokedUnderTheFill)
{
    for (int32_t width : {0, 2})
    {
        WYNTextLine line;
        line.shape("Gain", style(2, 0, 20.0f, width), {0.0f, 20.0f});
        RecordingCanvas canvas(200, 40);
        line.draw(canvas, {0.0f, 0.0f}, Rect{});
        const auto blobs = canvas.callsOf(DrawOp::DrawTextBlob);
        ASSERT_EQ(blobs.size(), width > 0 ? 2u : 1u);
        if (width > 0)
        {
            EXPECT_EQ(blobs[0]->paint.style(), PaintStyle::Stroke);
            EXPECT_EQ(blobs[0]->paint.strokeWidth(), 2.0f);
            EXPECT_EQ(blobs[0]->paint.color(), 0xff000000u);
        }
        EXPECT_EQ(blobs.back()->paint.style(), PaintStyle::Fill);
        EXPECT_EQ(blobs.back()->paint.color(), 0xff336699u);
        EXPECT_TRUE(blobs.back()->paint.isAntiAlias());
    }
}

TEST(TextLine, aNullTextDrawsNothing)
{
    RecordingCanvas canvas(100, 100);
    drawText(canvas, nullptr, style(0), 0, {0, 0, 100, 100});
    EXPECT_TRUE(canvas.callsOf(DrawOp::DrawTextBlob).empty());
}

} // namespace
