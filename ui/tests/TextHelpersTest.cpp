/*
 * Checks the text helpers: mapping unit names to symbol glyphs, wrapping text in curly quotes, and
 * the scale factor of a component that has no window.
 */
#include "ui/text/WYNTextHelpers.h"

#include <gtest/gtest.h>

namespace
{

struct GlyphCase
{
    const char* unit;
    int set;
    juce::juce_wchar expected; // 0: the unit itself
};

TEST(TextHelpers, unitGlyphsPicksTheSetOrTheGeneralGlyph)
{
    // Set 1 maps to codes from 0xEB00 and set 2 to codes from 0xEC00; other sets, -1 and 3
    // included, use the general glyphs from 0xE800. "BPM" has just a general glyph, so it gives
    // 0xE808 in sets 1 and 2 as well. Matching is exact, so "KHZ" and "Hz " come back unchanged.
    const GlyphCase cases[] = {
        {"dB/Oct", 1, 0xEB00}, {"kHz", 1, 0xEB01}, {"Hz", 2, 0xEC02}, {"dB", 0, 0xE803}, {"%", 2, 0xEC04},
        {"s", 1, 0xEB05},      {"ms", 2, 0xEC06},  {"kHz", 3, 0xE801}, {"BPM", 1, 0xE808}, {"BPM", 2, 0xE808},
        {"x", 1, 0xE809},      {"#", 0, 0x266F},   {"b", 2, 0x266D},  {"ms", -1, 0xE806}, {"KHZ", 1, 0},
        {"Hz ", 0, 0},         {"", 1, 0},         {"semitones", 2, 0},
    };
    for (const GlyphCase& c : cases)
    {
        SCOPED_TRACE(juce::String(c.unit) + " set " + juce::String(c.set));
        const juce::String result = unitGlyphs(c.unit, c.set);
        if (c.expected == 0)
            EXPECT_EQ(result, juce::String(c.unit));
        else
            EXPECT_EQ(result, juce::String::charToString(c.expected));
    }
}

TEST(TextHelpers, unitGlyphsNeverProducesTheReservedGlyph)
{
    for (const char* unit : {"dB/Oct", "kHz", "Hz", "dB", "%", "s", "ms", "BPM", "x", "#", "b"})
        for (int set = 0; set < 4; ++set)
            EXPECT_NE(unitGlyphs(unit, set), juce::String::charToString(0xE807));
}

TEST(TextHelpers, curlyQuotedWrapsInTypographicQuotes)
{
    EXPECT_EQ(curlyQuoted(""), juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c\xe2\x80\x9d")));
    EXPECT_EQ(curlyQuoted("Init"), juce::String(juce::CharPointer_UTF8("\xe2\x80\x9cInit\xe2\x80\x9d")));
}

TEST(TextHelpers, physicalScaleFactorIsZeroWithoutAWindow)
{
    // JUCE's GUI side has to be running before a Component is created.
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ(getPhysicalScaleFactor(nullptr), 0.0f);
    juce::Component offScreen;
    offScreen.setSize(100, 20);
    EXPECT_EQ(getPhysicalScaleFactor(&offScreen), 0.0f);
}

} // namespace
