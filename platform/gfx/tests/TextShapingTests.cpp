// Typefaces, UTF-8 checking and single-line shaping: what the glyph runs hold, without pixels.

#include "platform/gfx/tests/TextTestSupport.h"
#include "platform/gfx/text/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace qzv::gfx {
namespace {

using test::dejaVuFace;
using test::interFace;
using test::shapeLine;

struct Utf8Case {
    std::string in;
    std::string out;
};

TEST(TextUtf8, invalidSequencesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const Utf8Case cases[] = {
        {"plain", "plain"},
        {"\xD7\x90\xD7\x91", "\xD7\x90\xD7\x91"},         // Hebrew stays
        {"a\x80z", "a" + fffd + "z"},                   // stray continuation byte
        {"\xC0\xAF", fffd + fffd},                      // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},           // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"ok\xE2\x82", "ok" + fffd + fffd},             // cut short at the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // four bytes
        {"", ""},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(sanitizeUtf8(c.in), c.out) << c.in;
}

TEST(TextTypeface, fileAndMemoryGiveTheSameFace) {
    std::ifstream in(test::kDejaVuPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto fromMemory = Typeface::makeFromData(bytes.data(), bytes.size());
    ASSERT_NE(fromMemory, nullptr);
    ASSERT_NE(dejaVuFace(), nullptr);
    EXPECT_EQ(fromMemory->familyName(), "DejaVu Sans");
    EXPECT_EQ(fromMemory->glyphForCodePoint(U'Q'), dejaVuFace()->glyphForCodePoint(U'Q'));
    EXPECT_FLOAT_EQ(fromMemory->capHeightEm(), dejaVuFace()->capHeightEm());
    EXPECT_TRUE(fromMemory->filePath().empty());
}

TEST(TextTypeface, truncatedOrForeignDataGivesNull) {
    std::ifstream in(test::kInterPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    for (size_t keep : {size_t(0), size_t(4), size_t(11), size_t(100), bytes.size() / 2, bytes.size() - 1})
        EXPECT_EQ(Typeface::makeFromData(bytes.data(), keep), nullptr) << keep;
    const std::string text = "this is not a font at all, only some words of text";
    EXPECT_EQ(Typeface::makeFromData(text.data(), text.size()), nullptr);
    EXPECT_EQ(Typeface::makeFromData(nullptr, 100), nullptr);
    EXPECT_EQ(Typeface::makeFromFile("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ(Typeface::makeFromFile("/etc/hostname"), nullptr);
}

TEST(TextTypeface, variationAxesAreSetAndMissingOnesSynthesised) {
    const auto axes = interFace()->axes();
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].tag, fourCharTag('w', 'g', 'h', 't'));
    const uint32_t o = interFace()->glyphForCodePoint(U'o');
    const auto thin = interFace()->makeClone({{fourCharTag('w', 'g', 'h', 't'), 100}});
    const auto heavy = interFace()->makeClone({{fourCharTag('w', 'g', 'h', 't'), 900}});
    EXPECT_LT(thin->glyphAdvanceEm(o), heavy->glyphAdvanceEm(o));
    // The shaper sees the same instance.
    EXPECT_LT(shapeLine("Mix", Font(thin, 20.0f)).advance, shapeLine("Mix", Font(heavy, 20.0f)).advance - 1.0f);
    // No width axis: a horizontal scale, applied to advances and outlines.
    const auto narrow = interFace()->makeClone({{fourCharTag('w', 'd', 't', 'h'), 50}});
    EXPECT_FLOAT_EQ(narrow->syntheticWidth(), 0.5f);
    EXPECT_NEAR(narrow->glyphAdvanceEm(o), 0.5f * interFace()->glyphAdvanceEm(o), 1e-4f);
    EXPECT_NEAR(shapeLine("Mix", Font(narrow, 20.0f)).advance, 0.5f * shapeLine("Mix", Font(interFace(), 20.0f)).advance, 0.01f);
    // DejaVu has no slant axis: a skew.
    const auto leaning = dejaVuFace()->makeClone({{fourCharTag('s', 'l', 'n', 't'), -10}});
    EXPECT_NEAR(leaning->syntheticSkew(), std::tan(10.0f * 3.14159265f / 180.0f), 1e-5f);
    // Out-of-range values are clamped, NaN ignored: the face stays usable.
    const auto wild = interFace()->makeClone({{fourCharTag('w', 'g', 'h', 't'), 5000}, {fourCharTag('s', 'l', 'n', 't'), NAN}});
    ASSERT_NE(wild, nullptr);
    EXPECT_NEAR(wild->glyphAdvanceEm(o), heavy->glyphAdvanceEm(o), 1e-4f);
}

TEST(TextShaper, latinRunsAdvanceLeftToRight) {
    const auto line = shapeLine("Delay", Font(interFace(), 20.0f));
    ASSERT_EQ(line.status, Shaper::Status::Ok);
    ASSERT_NE(line.blob, nullptr);
    ASSERT_EQ(line.blob->runs().size(), 1u);
    const GlyphRun& run = line.blob->runs()[0];
    ASSERT_EQ(run.glyphs.size(), 5u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GT(run.positions[i].x, run.positions[i - 1].x);
    EXPECT_EQ(run.clusters[0], 0u);
    EXPECT_EQ(run.clusters[4], 4u);
    EXPECT_GT(line.advance, 40.0f);
    EXPECT_LT(line.advance, 80.0f);
}

TEST(TextShaper, hebrewIsLaidOutRightToLeftFromTheOrigin) {
    // Alef, bet, gimel: the first letter in logical order is drawn rightmost.
    const auto line = shapeLine("\xD7\x90\xD7\x91\xD7\x92", Font(interFace(), 20.0f));
    ASSERT_NE(line.blob, nullptr);
    ASSERT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(line.runs[0].bidiLevel, 1);
    EXPECT_EQ(line.runs[0].script, fourCharTag('H', 'e', 'b', 'r'));
    const GlyphRun& run = line.blob->runs()[0];
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_EQ(run.clusters[0], 4u);  // visual order: gimel first
    EXPECT_EQ(run.clusters[2], 0u);
    EXPECT_GE(run.positions[0].x, 0.0f);
    EXPECT_NE(run.font.typeface(), interFace());  // Inter has no Hebrew: a fallback face
}

TEST(TextShaper, hebrewWordsFollowEachOtherRightToLeft) {
    // "shalom olam": the first word is drawn at the right, the second at the left.
    const auto line = shapeLine("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", Font(interFace(), 20.0f));
    ASSERT_NE(line.blob, nullptr);
    float xShin = -1, xAyin = -1;
    for (size_t r = 0; r < line.runs.size(); ++r) {
        const GlyphRun& run = line.blob->runs()[r];
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const size_t c = line.runs[r].utf8Begin + run.clusters[i];  // clusters are run-relative
            if (c == 0) xShin = run.positions[i].x;
            if (c == 9) xAyin = run.positions[i].x;
        }
    }
    ASSERT_GE(xAyin, 0.0f);
    EXPECT_GT(xShin, xAyin);
}

TEST(TextShaper, digitsInsideHebrewKeepTheirOrder) {
    // "12" then alef bet: an RTL paragraph; the digits stay "1" before "2" left to right, and the
    // Hebrew, which comes after them logically, sits to their left.
    const auto line = shapeLine("\xD7\x90\xD7\x91 12", Font(interFace(), 20.0f));
    ASSERT_NE(line.blob, nullptr);
    float x1 = -1, x2 = -1, xAlef = -1;
    for (size_t r = 0; r < line.runs.size(); ++r) {
        const GlyphRun& run = line.blob->runs()[r];
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const size_t c = line.runs[r].utf8Begin + run.clusters[i];
            if (c == 5) x1 = run.positions[i].x;
            if (c == 6) x2 = run.positions[i].x;
            if (c == 0) xAlef = run.positions[i].x;
        }
    }
    ASSERT_GE(x1, 0.0f);
    EXPECT_LT(x1, x2);
    EXPECT_GT(xAlef, x2);
}

TEST(TextShaper, arabicJoinsAndRunsRightToLeft) {
    // "salam": joined forms differ from the isolated letters, so glyph ids are not the nominal ones.
    const std::string salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
    const auto line = shapeLine(salam, Font(dejaVuFace(), 20.0f));
    ASSERT_NE(line.blob, nullptr);
    ASSERT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(line.runs[0].bidiLevel & 1, 1);
    EXPECT_EQ(line.runs[0].script, fourCharTag('A', 'r', 'a', 'b'));
    const GlyphRun& run = line.blob->runs()[0];
    // The first letter is drawn last, at the right, in its initial (joined) form.
    EXPECT_EQ(run.clusters.back(), 0u);
    EXPECT_NE(run.glyphs.back(), dejaVuFace()->glyphForCodePoint(0x0633));
}

TEST(TextShaper, aCharacterTheFontLacksComesFromAFallbackFace) {
    ASSERT_FALSE(interFace()->hasGlyph(0x2603));  // snowman
    const auto line = shapeLine("a\xE2\x98\x83" "b", Font(interFace(), 20.0f));
    ASSERT_NE(line.blob, nullptr);
    ASSERT_EQ(line.blob->runs().size(), 3u);
    const GlyphRun& middle = line.blob->runs()[1];
    ASSERT_NE(middle.font.typeface(), nullptr);
    EXPECT_TRUE(middle.font.typeface()->hasGlyph(0x2603));
    EXPECT_NE(middle.glyphs[0], 0u);
    // Each run carries its own text, its clusters relative to it.
    EXPECT_EQ(middle.text, "\xE2\x98\x83");
    EXPECT_EQ(middle.clusters[0], 0u);
    EXPECT_EQ(line.blob->runs()[2].text, "b");
    EXPECT_EQ(line.blob->runs()[2].font.typeface(), interFace());
}

TEST(TextShaper, tabularFiguresMakeEveryDigitAsWide) {
    const Font font(interFace(), 20.0f);
    const std::vector<FontFeature> tnum{{fourCharTag('t', 'n', 'u', 'm'), 1, 0, 100}};
    EXPECT_NE(shapeLine("1", font).advance, shapeLine("0", font).advance);
    EXPECT_FLOAT_EQ(shapeLine("1", font, tnum).advance, shapeLine("0", font, tnum).advance);
    // A feature applies only on its byte range.
    const std::vector<FontFeature> late{{fourCharTag('t', 'n', 'u', 'm'), 1, 5, 100}};
    EXPECT_FLOAT_EQ(shapeLine("1", font, late).advance, shapeLine("1", font).advance);
}

TEST(TextShaper, badInputShapesHarmlessly) {
    const Font font(interFace(), 20.0f);
    const auto empty = shapeLine("", font);
    EXPECT_EQ(empty.status, Shaper::Status::Ok);
    EXPECT_EQ(empty.blob, nullptr);
    EXPECT_EQ(empty.advance, 0.0f);
    // Invalid bytes become U+FFFD glyphs; nothing past the end is read (ASan checks the cut).
    const std::string bad("ab\xE2\x82", 4);
    const auto line = shapeLine(bad, font);
    ASSERT_NE(line.blob, nullptr);
    EXPECT_EQ(line.blob->glyphCount(), 4u);
    std::string shaped;
    for (const GlyphRun& run : line.blob->runs()) {
        shaped += run.text;
        for (uint32_t g : run.glyphs)
            EXPECT_NE(g, 0u);  // the replacement character has a glyph (from a fallback if need be)
    }
    EXPECT_EQ(shaped, "ab\xEF\xBF\xBD\xEF\xBF\xBD");
    // Sizes: NaN and negative are 0, huge ones clamped.
    EXPECT_EQ(Font(interFace(), NAN).size(), 0.0f);
    EXPECT_EQ(Font(interFace(), -3.0f).size(), 0.0f);
    EXPECT_EQ(Font(interFace(), 1e30f).size(), kMaxTextSize);
    const auto nanLine = shapeLine("x", Font(interFace(), NAN));
    EXPECT_EQ(nanLine.advance, 0.0f);
    // A font without a typeface shapes with the default face.
    const auto fallback = shapeLine("x", Font(nullptr, 20.0f));
    ASSERT_NE(fallback.blob, nullptr);
    EXPECT_GT(fallback.advance, 0.0f);
}

TEST(TextBlob, outlinesFollowThePositionsAndTheSize) {
    const auto line = shapeLine("H", Font(interFace(), 40.0f));
    ASSERT_NE(line.blob, nullptr);
    Path at0, moved;
    line.blob->appendOutline(at0, 0.0f, 0.0f);
    line.blob->appendOutline(moved, 10.0f, 50.0f);
    const Rect a = at0.bounds(), b = moved.bounds();
    EXPECT_NEAR(b.left - a.left, 10.0f, 1e-3f);
    EXPECT_NEAR(b.top - a.top, 50.0f, 1e-3f);
    // "H" stands on the baseline and reaches the cap height.
    EXPECT_NEAR(a.bottom, 0.0f, 0.05f);
    EXPECT_NEAR(-a.top, Font(interFace(), 40.0f).capHeight(), 0.5f);
    EXPECT_EQ(line.blob->bounds().top, a.top);
}

}  // namespace
}  // namespace qzv::gfx

// Fontconfig keeps process-wide caches that it never frees and points to in ways the leak
// checker does not follow (fallback lookups fill them); what it allocates for itself is not
// reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so.1\n"
           "leak:libpango-1.0.so.0\n"
           "leak:libpangoft2-1.0.so.0\n"
           "leak:libglib-2.0.so.0\n"
           "leak:libgobject-2.0.so.0\n";
}
