/*
 * Looks up fonts by integer id and checks what comes back: the family name, the typeface and, for
 * variable fonts, the axis coordinates of the chosen instance. The table drives the first test,
 * and the later ones probe the same lookup through glyph widths, outlines and text styles.
 * Typefaces are compared by pointer, so the tests also fix which ids share one object. The last
 * two tests cover a missing font file, which needs a temporary change of the process environment,
 * and the list of families registered in the collection.
 */
#include "ui/text/WYNFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using qzv::gfx::fourCharTag;

namespace
{

// One expected result per id. The three axis values are read just for rows marked variable;
// elsewhere the zeros are fillers, and the test demands an empty coordinate list instead. The flag
// counts, not the name: id 13 is called WYNTextVariable but has no coordinates set.
struct FontRow
{
    int32_t id;
    const char* family;
    bool variable;
    float weight, width, slant;
};

// The font table: which source and instance every id gets.
const FontRow kFontTable[] = {
    {0, "WYNTextRegular", true, 600, 90, 0},     {1, "WYNTextItalic", true, 500, 90, -10},
    {2, "WYNTextBold", true, 800, 100, 0},       {3, "WYNSymbols", false, 0, 0, 0},
    {4, "WYNNumbers", false, 0, 0, 0},           {5, "WYNNumbersNarrow", false, 0, 0, 0},
    {6, "WYNPluginSymbols", false, 0, 0, 0},     {7, "WYNTextBoldNarrow", true, 800, 60, 0},
    {8, "WYNTextBoldNumbers", true, 800, 50, 0}, {9, "WYNTextNarrowest", true, 500, 50, -10},
    {10, "WYNTextTableNumbers", true, 550, 80, 0}, {11, "WYNSwissNumbers", true, 700, 50, 0},
    {12, "WYNCustomEmbed", false, 0, 0, 0},      {13, "WYNTextVariable", false, 0, 0, 0},
};

// Returns NAN when the typeface has no such axis. NAN equals nothing, itself included, so a
// missing axis fails the EXPECT_EQ of the caller rather than passing as 0, which is a real slant
// value in the table.
float coordinate(const qzv::gfx::TypefaceRef& face, uint32_t tag)
{
    for (const auto& c : face->coordinates())
        if (c.axis == tag)
            return c.value;
    return NAN;
}

TEST(TextFonts, everyIdHasItsFamilyAndInstance)
{
    for (const FontRow& row : kFontTable)
    {
        SCOPED_TRACE(row.id);
        EXPECT_STREQ(fontFamilyName(row.id), row.family);
        const auto face = getTypeface(row.id);
        // Stops the test on null, because both branches below dereference the typeface.
        ASSERT_NE(face, nullptr);
        if (row.variable)
        {
            EXPECT_EQ(coordinate(face, fourCharTag('w', 'g', 'h', 't')), row.weight);
            EXPECT_EQ(coordinate(face, fourCharTag('w', 'd', 't', 'h')), row.width);
            EXPECT_EQ(coordinate(face, fourCharTag('s', 'l', 'n', 't')), row.slant);
            // The text font has no width axis: width becomes a horizontal scale.
            EXPECT_FLOAT_EQ(face->syntheticWidth(), row.width / 100.0f);
        }
        else
        {
            EXPECT_TRUE(face->coordinates().empty());
        }
    }
}

TEST(TextFonts, idsThreeFourFiveShareOneTypeface)
{
    // Comparing addresses proves one shared object, not merely equal fonts. The three ids still
    // report different family names in the table.
    EXPECT_EQ(getTypeface(3).get(), getTypeface(4).get());
    EXPECT_EQ(getTypeface(4).get(), getTypeface(5).get());
    // The sharing has to survive the text style too, which builds its own font from the id.
    const WYNTextStyle a(4, 0xffffffff, 0, 0xff000000, 0, 12.0f);
    const WYNTextStyle b(5, 0xffffffff, 0, 0xff000000, 0, 12.0f);
    EXPECT_EQ(a.mFont.typeface().get(), b.mFont.typeface().get());
    EXPECT_NE(getTypeface(6).get(), getTypeface(3).get());
    EXPECT_NE(getTypeface(12).get(), getTypeface(3).get());
}

TEST(TextFonts, idsOutsideTheTableBehaveAsZero)
{
    // The table ends at 13, so 14 is the first id past it; 200 is far outside and -1 is below the
    // start.
    for (int32_t id : {14, 200, -1})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(getTypeface(id).get(), getTypeface(0).get());
        EXPECT_STREQ(fontFamilyName(id), "WYNTextRegular");
        const WYNTextStyle s(id, 0xff000000, 0, 0xff000000, 0, 10.0f);
        EXPECT_EQ(s.mFont.typeface().get(), getTypeface(0).get());
    }
}

TEST(TextFonts, variableIdsDifferInAdvanceAsTheirWidthAndWeightSay)
{
    // The same text is wider in a wider or heavier instance: the ids really differ.
    const auto advance = [](int32_t id) {
        const auto face = getTypeface(id);
        float sum = 0.0f;
        // Sums plain glyph advances in em units, so neither a font size nor kerning affects the
        // comparison.
        for (char32_t c : std::u32string(U"Delay 123"))
            sum += face->glyphAdvanceEm(face->glyphForCodePoint(c));
        return sum;
    };
    // Both ids have weight 800, so width alone explains the difference here and in the next check.
    EXPECT_GT(advance(2), advance(7));  // 800 at width 100 vs width 60
    EXPECT_GT(advance(7), advance(8));  // width 60 vs 50
    EXPECT_GT(advance(2), advance(0));  // heavier and wider
    // Id 9 is also lighter than id 0, 500 against 600, which pulls the same way as its smaller
    // width.
    EXPECT_GT(advance(0), advance(9));  // width 90 vs 50
}

TEST(TextFonts, slantedIdsLeanTheirOutlines)
{
    // An upright "l" has vertical sides; the slanted ids lean it to the right (y down).
    const auto lean = [](int32_t id) {
        const auto face = getTypeface(id);
        const auto outline = face->glyphOutline(face->glyphForCodePoint(U'l'));
        // The extremes start beyond any real coordinate, so the first point sets both top and
        // bottom.
        float topX = 0, bottomX = 0, top = 1e9f, bottom = -1e9f;
        for (const auto& p : outline->points)
        {
            // The strict comparison keeps the first point met at each extreme. For an upright stem
            // to give 0, those two points must lie on the same side of it.
            if (p.y < top) { top = p.y; topX = p.x; }
            if (p.y > bottom) { bottom = p.y; bottomX = p.x; }
        }
        return topX - bottomX;
    };
    EXPECT_NEAR(lean(0), 0.0f, 0.01f);
    // Both slanted ids have slant -10, which moves the top to the right of the bottom and makes
    // the difference positive.
    EXPECT_GT(lean(1), 0.05f);
    EXPECT_GT(lean(9), 0.05f);
}

TEST(TextFonts, stylesCloneWithTheirOwnCoordinates)
{
    const WYNTextStyle plain(2, 0xff000000, 0, 0xff000000, 0, 20.0f);
    const WYNTextStyle lighter(2, 0xff000000, 0, 0xff000000, 0, 20.0f, {{fourCharTag('w', 'g', 'h', 't'), 300}});
    ASSERT_NE(lighter.mFont.typeface(), nullptr);
    // An override must yield a separate typeface; changing the shared one would alter other text
    // drawn with id 2.
    EXPECT_NE(lighter.mFont.typeface().get(), plain.mFont.typeface().get());
    EXPECT_EQ(coordinate(lighter.mFont.typeface(), fourCharTag('w', 'g', 'h', 't')), 300.0f);
    // Axes not named keep the id's instance.
    EXPECT_EQ(coordinate(lighter.mFont.typeface(), fourCharTag('w', 'd', 't', 'h')), 100.0f);
    EXPECT_EQ(plain.mSize, 20.0f);
    EXPECT_EQ(plain.mFont.size(), 20.0f);
}

TEST(TextFonts, embeddedFontsHoldEveryPrivateUseGlyphTheInterfaceDraws)
{
    const auto numbers = getTypeface(3);
    // The last three code points are the standard Unicode sharp, flat and check mark; the others
    // lie in the private use area.
    for (char32_t cp : {0xE104, 0xE110, 0xE111, 0xE113, 0xE114, 0xE118, 0xE11B, 0xE11C, 0xE11D, 0xE11E, 0xE11F,
                        0xE120, 0xE207, 0xE208, 0xE238, 0xE23A, 0xE23B, 0xE800, 0xE801, 0xE802, 0xE803, 0xE804,
                        0xE805, 0xE806, 0xE807, 0xE808, 0xE809, 0xE80A, 0xE80B, 0xE80C, 0xE80D, 0xE906, 0xE907,
                        0xEB00, 0xEB06, 0xEC00, 0xEC06, 0x266F, 0x266D, 0x2714})
    {
        SCOPED_TRACE(uint32_t(cp));
        const uint32_t glyph = numbers->glyphForCodePoint(cp);
        // Glyph 0 is the font's missing-glyph entry, so a nonzero index means the code point is
        // mapped. The outline check then rules out a mapped but blank glyph.
        ASSERT_NE(glyph, 0u);
        EXPECT_FALSE(numbers->glyphOutline(glyph)->verbs.empty());
    }
    const auto symbols = getTypeface(6);
    for (char32_t cp : {U'A', U'D', U'G'})
        EXPECT_FALSE(symbols->glyphOutline(symbols->glyphForCodePoint(cp))->verbs.empty());
    EXPECT_TRUE(getTypeface(12)->hasGlyph(U'Q'));
}

TEST(TextFonts, aMissingFontFileGivesANullTypefaceAndAStyleStillWorks)
{
    EXPECT_EQ(qzv::gfx::Typeface::makeFromFile("/nonexistent/.textv.1"), nullptr);
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = std::getenv("QZV_ASSETS_DIR");
    setenv("QZV_ASSETS_DIR", "/nonexistent", 1);
    // These are the axis values of id 0, so null is expected even if that instance was loaded
    // earlier. EXPECT rather than ASSERT lets the test go on to restore the variable.
    EXPECT_EQ(makeVariableTypeface(600, 90, 0), nullptr);
    setenv("QZV_ASSETS_DIR", saved.c_str(), 1);
    // A font without a typeface measures with the default face.
    const qzv::gfx::Font font(nullptr, 20.0f);
    EXPECT_GT(font.capHeight(), 5.0f);
}

TEST(TextFonts, theCollectionRegistersTwelveFamiliesNotTenAndTwelve)
{
    const auto fonts = buildFontCollection();
    // A second call must return the same collection object, not an equal copy.
    EXPECT_EQ(fonts.get(), buildFontCollection().get());
    const std::vector<std::string> expected{"WYNTextRegular", "WYNTextBold", "WYNTextItalic", "WYNSymbols",
                                            "WYNNumbers", "WYNNumbersNarrow", "WYNPluginSymbols",
                                            "WYNTextBoldNarrow", "WYNTextBoldNumbers", "WYNTextNarrowest",
                                            "WYNTextVariable", "WYNSwissNumbers"};
    // Vector equality checks the order as well, and it is not id order: bold comes before italic,
    // and the Swiss numbers come last.
    EXPECT_EQ(fonts->families(), expected);
    EXPECT_FALSE(fonts->hasFamily("WYNTextTableNumbers"));
    EXPECT_FALSE(fonts->hasFamily("WYNCustomEmbed"));
}

} // namespace
