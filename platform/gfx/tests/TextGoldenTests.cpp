// Text drawn through the raster canvas: reviewed goldens (text_*.png) plus pixel probes that
// check what each picture must show.

#include "platform/gfx/Surface.h"
#include "platform/gfx/tests/Golden.h"
#include "platform/gfx/tests/TextTestSupport.h"
#include "platform/gfx/text/FontCollection.h"
#include "platform/gfx/text/Paragraph.h"
#include "platform/gfx/text/Utf8.h"

#include <gtest/gtest.h>

namespace qzv::gfx {
namespace {

using test::dejaVuFace;
using test::interFace;
using test::matchesGolden;
using test::shapeLine;
using test::BlobCollector;

// Ink is judged by exact inequality with this value, so even the faintest anti-aliased edge pixel
// counts as ink.
constexpr Color kWhite = 0xffffffff;
constexpr Color kInk = 0xff202020;

// Columns and rows of pixels that differ from the white background.
struct Ink {
    // The bounds start inside out, so the first ink pixel sets all four. Where no ink is found,
    // left and top stay at 2^30, right and bottom at -1, and count is 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
};

// Scans the part of the area that lies on the surface. The area's right and bottom are exclusive,
// while the returned bounds are the last columns and rows with ink. The default 1e9 still fits an
// int, so it means the whole surface.
Ink inkOf(const Surface& s, Rect area = {0, 0, 1e9f, 1e9f}) {
    Ink ink;
    // Edges are truncated to whole pixels: an area from 20.6 to 83.6 covers columns 20 to 82. Two
    // areas that meet at the same fraction therefore share no column.
    for (int y = std::max(0, int(area.top)); y < std::min(s.height(), int(area.bottom)); ++y)
        for (int x = std::max(0, int(area.left)); x < std::min(s.width(), int(area.right)); ++x)
            if (s.getPixel(x, y) != kWhite) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

std::unique_ptr<Surface> whiteSurface(int w, int h) {
    auto s = Surface::makeRaster(w, h);
    s->canvas().clear(kWhite);
    return s;
}

Paint fillPaint(Color c) {
    Paint p;
    p.setAntiAlias(true);
    p.setColor(c);
    return p;
}

// One line at (x, baseline): returns the shaped advance.
float drawLine(Canvas& canvas, const std::string& text, const Font& font, float x, float baseline,
               Color colour = kInk) {
    // Empty text shapes to a null blob, so there is nothing to draw. The advance is measured from
    // the line's own origin, and callers add x to get the end on the surface.
    const auto line = shapeLine(text, font);
    if (line.blob)
        canvas.drawTextBlob(*line.blob, x, baseline, fillPaint(colour));
    return line.advance;
}

TEST(TextGolden, latinLineWithOutline) {
    auto s = whiteSurface(240, 48);
    const auto line = shapeLine("Feedback 42%", Font(interFace()->makeClone({{fourCharTag('w', 'g', 'h', 't'), 800}}), 30.0f));
    ASSERT_NE(line.blob, nullptr);
    Paint stroke = fillPaint(0xff000000);
    stroke.setStyle(PaintStyle::Stroke);
    stroke.setStrokeWidth(3.0f);
    // The stroke goes first. Half of its 3 pixels falls inside the letter shape, where the fill
    // then covers it, leaving 1.5 pixels of outline outside. Drawn the other way round, the
    // outline would eat into the orange.
    s->canvas().drawTextBlob(*line.blob, 10, 36, stroke);
    s->canvas().drawTextBlob(*line.blob, 10, 36, fillPaint(0xffffa000));
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_latin_outline"));
    // Black outline round orange letters: both colours are there in quantity.
    long black = 0, orange = 0;
    for (int y = 0; y < s->height(); ++y)
        for (int x = 0; x < s->width(); ++x) {
            const Color c = s->getPixel(x, y);
            // Exact matches leave out blended edge pixels, so both totals count solid colour.
            black += c == 0xff000000;
            orange += c == 0xffffa000;
        }
    EXPECT_GT(black, 300);
    EXPECT_GT(orange, 300);
    const Ink ink = inkOf(*s);
    // The outline reaches 1.5 pixels left of the origin, so about 8.5 is expected. The right edge
    // gets a wider tolerance because the last glyph's side bearing pulls the ink in while the
    // stroke pushes it out.
    EXPECT_NEAR(ink.left, 10 - 1.5, 2.0);
    EXPECT_NEAR(ink.right, 10 + line.advance, 4.0);
}

TEST(TextGolden, hebrewLineStartsAtItsOrigin) {
    auto s = whiteSurface(200, 48);
    // The origin is the left end of the line even for right-to-left text, so the ink must run from
    // 20 to 20 + advance. Inter has no Hebrew, so the glyphs come from a fallback face.
    const float advance = drawLine(s->canvas(), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
                                   Font(interFace(), 28.0f), 20, 34);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_hebrew"));
    const Ink ink = inkOf(*s);
    EXPECT_GE(ink.left, 19);  // nothing left of the start point
    EXPECT_LE(ink.left, 24);
    EXPECT_NEAR(ink.right, 20 + advance, 3.0);
}

TEST(TextGolden, digitsAndHebrewInVisualOrder) {
    // "frequency 440": the number stays "440" reading left to right, at the left of the Hebrew word.
    auto s = whiteSurface(200, 48);
    const Font font(interFace(), 28.0f);
    const float advance = drawLine(s->canvas(), "\xD7\xAA\xD7\x93\xD7\xA8 440", font, 20, 34);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_mixed_digits_hebrew"));
    const Ink ink = inkOf(*s);
    EXPECT_GE(ink.left, 19);
    EXPECT_NEAR(ink.right, 20 + advance, 3.0);
    // The digits' ink (drawn in Inter) is at the left: a "4" first, its diagonal at the far left.
    const float digitsWidth = shapeLine("440", font).advance;
    const Ink left = inkOf(*s, {0, 0, 20 + digitsWidth, 48});
    // Starting 8 pixels further on keeps the edge of the last digit from being counted as Hebrew.
    const Ink right = inkOf(*s, {20 + digitsWidth + 8, 0, 200, 48});
    EXPECT_GT(left.count, 100);
    EXPECT_GT(right.count, 100);
}

TEST(TextGolden, arabicLine) {
    auto s = whiteSurface(220, 52);
    const float advance = drawLine(s->canvas(), "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
                                   Font(dejaVuFace(), 28.0f), 20, 36);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_arabic"));
    const Ink ink = inkOf(*s);
    // One pixel of slack before the origin at 20 allows for a soft or slightly overhanging edge.
    EXPECT_GE(ink.left, 19);
    EXPECT_NEAR(ink.right, 20 + advance, 3.0);
}

TEST(TextGolden, fallbackCharacterIsDrawnNotABox) {
    auto s = whiteSurface(160, 48);
    const Font font(interFace(), 30.0f);
    // The trailing space is part of the measured text, so 10 + before is where the snowman's own
    // advance begins.
    const float before = shapeLine("Snow ", font).advance;
    drawLine(s->canvas(), "Snow \xE2\x98\x83", font, 10, 36);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_fallback"));
    // The snowman's ink is there, and it is not the hollow rectangle of a missing glyph: its
    // middle row has ink away from the sides.
    const Ink snow = inkOf(*s, {10 + before, 0, 160, 48});
    // Must stop the test here: without ink the bounds are still the starting values, and the inset
    // below would be meaningless.
    ASSERT_GT(snow.count, 60);
    // Shrinks the box past the thickness of a thin frame. Ink in columns 90 to 110 is probed from
    // 94 to 105, where an empty box would show nothing.
    const Ink body = inkOf(*s, {float(snow.left + 4), float(snow.top + 3), float(snow.right - 4), float(snow.bottom - 3)});
    EXPECT_GT(body.count, 20);
}

class TextParagraphGolden : public ::testing::Test {
protected:
    static std::shared_ptr<FontCollection> fonts() {
        static const auto collection = [] {
            auto c = std::make_shared<FontCollection>();
            // The collection registers a face as the regular member of its family, so the name
            // alone finds this weight 500 instance.
            c->registerTypeface(interFace()->makeClone({{fourCharTag('w', 'g', 'h', 't'), 500}}), "QzvTestText");
            return c;
        }();
        return collection;
    }
    static std::unique_ptr<Paragraph> make(bool ellipsis, const std::string& text, float size = 16.0f) {
        ParagraphBuilder b({TextAlign::Left, ellipsis}, fonts());
        b.pushStyle({"QzvTestText", size, kInk, "tnum=1"});
        b.addText(text);
        return b.build();
    }
};

const char* kNumbers = "Delay 111.1 ms, feedback 88.0 %, spread 10.5 ms and a level of -11.1 dB on the right side";

TEST_F(TextParagraphGolden, wrappedParagraphWithTabularFigures) {
    auto s = whiteSurface(200, 110);
    auto p = make(false, kNumbers);
    // Layout comes before any measurement or drawing. Its width of 190 plus the 5 pixel offset
    // ends at 195, inside the 200 pixel surface.
    p->layout(190);
    EXPECT_GE(p->lineCount(), 3u);
    EXPECT_LE(p->longestLine(), 190.0f);
    s->canvas().drawParagraph(*p, 5, 5);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_paragraph_wrapped"));
    const Ink ink = inkOf(*s);
    EXPECT_LE(ink.right, 5 + 190);
    // The height includes the room below the last baseline, while the ink ends where its glyphs
    // do, hence the tolerance.
    EXPECT_NEAR(ink.bottom, 5 + p->height(), 8.0);
}

TEST_F(TextParagraphGolden, ellipsisedParagraphKeepsOneLine) {
    auto s = whiteSurface(200, 30);
    auto p = make(true, kNumbers);
    p->layout(190);
    EXPECT_EQ(p->lineCount(), 1u);
    // One line alone would also be true of text that fits; this shows that some was cut.
    EXPECT_TRUE(p->didExceedMaxLines());
    s->canvas().drawParagraph(*p, 5, 5);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_paragraph_ellipsis"));
    EXPECT_LE(inkOf(*s).right, 5 + 190);
}

TEST_F(TextParagraphGolden, tabularFiguresAreEquallyWide) {
    auto ones = make(false, "111111");
    auto zeros = make(false, "000000");
    // At 500 the six digits stay on one line, so the longest line is the width of the whole text.
    ones->layout(500);
    zeros->layout(500);
    EXPECT_NEAR(ones->longestLine(), zeros->longestLine(), 0.01f);
    ParagraphBuilder plain({}, fonts());
    plain.pushStyle({"QzvTestText", 16.0f, kInk, ""});
    plain.addText("111111");
    auto proportional = plain.build();
    proportional->layout(500);
    // Without the feature the ones are narrower, which shows that the equal widths above come from
    // tnum and not from the face.
    EXPECT_LT(proportional->longestLine(), ones->longestLine() - 1.0f);
}

}  // namespace
}  // namespace qzv::gfx

namespace qzv::gfx {
namespace {

// The embedded fonts are generated by resources/fonts/make_fonts.py; this sheet shows every
// private-use glyph the interface draws, for review, and checks each has ink.
TEST(TextGolden, embeddedSymbolSheet) {
    const std::string dir = std::string(QZV_GFX_GOLDEN_DIR) + "/../../../../resources/fonts/";
    const auto numbers = Typeface::makeFromFile(dir + "QzvNumbersCompressed.ttf");
    const auto plugin = Typeface::makeFromFile(dir + "PluginSymbols.otf");
    ASSERT_NE(numbers, nullptr);
    ASSERT_NE(plugin, nullptr);
    const char32_t icons[] = {0xE104, 0xE110, 0xE111, 0xE113, 0xE114, 0xE118, 0xE11B, 0xE11C, 0xE11D, 0xE11E,
                              0xE11F, 0xE120, 0xE207, 0xE208, 0xE238, 0xE23A, 0xE23B, 0xE80A, 0xE80B, 0xE80C,
                              0xE80D, 0xE906, 0xE907, 0x2714, 0x266F, 0x266D};
    auto s = whiteSurface(330, 150);
    Canvas& canvas = s->canvas();
    const Font iconFont(numbers, 20.0f);
    for (size_t i = 0; i < std::size(icons); ++i) {
        std::string text;
        appendUtf8(text, icons[i]);
        // Thirteen icons to a row: index 14 is column 1 of row 1, at x 31 and baseline 54.
        const float x = 6.0f + float(i % 13) * 25.0f, y = 26.0f + float(i / 13) * 28.0f;
        drawLine(canvas, text, iconFont, x, y);
        // The probe is as wide as the 25 pixel column step and lower than the 28 pixel row step,
        // so neighbouring cells do not overlap.
        EXPECT_GT(inkOf(*s, {x - 1, y - 22, x + 24, y + 4}).count, 15) << std::hex << uint32_t(icons[i]);
    }
    // Units in the general set, set 1 and set 2, then the narrow digits, then the plug-in symbols.
    std::string units[3];
    for (int set = 0; set < 3; ++set)
        for (char32_t k = 0; k < (set == 0 ? 10u : 7u); ++k)
            appendUtf8(units[set], (set == 0 ? 0xE800 : set == 1 ? 0xEB00 : 0xEC00) + k), units[set] += ' ';
    drawLine(canvas, units[0], Font(numbers, 13.0f), 6, 86);
    drawLine(canvas, units[1] + " " + units[2], Font(numbers, 13.0f), 6, 104);
    BlobCollector narrow;
    // The feature range is in bytes. The first ten digits and the space fill bytes 0 to 10, so the
    // feature starts at the second group and the two forms stand side by side.
    Shaper::shape("0123456789 0123456789", iconFont, {{fourCharTag('s', 's', '0', '1'), 1, 11, 100}}, 5000.0f, narrow);
    canvas.drawTextBlob(*narrow.makeBlob(), 6, 128, fillPaint(kInk));
    drawLine(canvas, "ADG", Font(plugin, 20.0f), 250, 128);
    s->flush();
    EXPECT_TRUE(matchesGolden(*s, "text_embedded_symbols"));
    EXPECT_GT(inkOf(*s, {250, 100, 330, 140}).count, 100);
}

}  // namespace
}  // namespace qzv::gfx
