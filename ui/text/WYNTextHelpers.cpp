/*
 * Turns unit names into symbol glyphs, puts text in curly quotes and finds the scale that fits a
 * component to whole physical pixels. The three functions are independent and keep no state; the
 * constant table serves only the unit lookup.
 */
#include "ui/text/WYNTextHelpers.h"

#include <array>
#include <cmath>

namespace
{

struct UnitRow
{
    const char* unit;
    juce::juce_wchar set1, set2, general; // 0: the set has no glyph of its own
};

constexpr std::array<UnitRow, 11> unitRows{{
    {"dB/Oct", 0xEB00, 0xEC00, 0xE800},
    {"kHz", 0xEB01, 0xEC01, 0xE801},
    {"Hz", 0xEB02, 0xEC02, 0xE802},
    {"dB", 0xEB03, 0xEC03, 0xE803},
    {"%", 0xEB04, 0xEC04, 0xE804},
    {"s", 0xEB05, 0xEC05, 0xE805},
    {"ms", 0xEB06, 0xEC06, 0xE806},
    {"BPM", 0, 0, 0xE808},
    {"x", 0, 0, 0xE809},
    {"#", 0, 0, 0x266F},
    {"b", 0, 0, 0x266D},
}};

} // namespace

juce::String unitGlyphs(const juce::String& unit, int glyphSet)
{
    for (const UnitRow& row : unitRows)
    {
        // The whole text must match, case included, so "dB" passes over the "dB/Oct" row.
        if (unit != row.unit)
            continue;
        juce::juce_wchar glyph = row.general;
        // "Hz" in set 1 gives 0xEB02, but "BPM" has 0 there and keeps its general glyph 0xE808.
        if (glyphSet == 1 && row.set1 != 0)
            glyph = row.set1;
        else if (glyphSet == 2 && row.set2 != 0)
            glyph = row.set2;
        return juce::String::charToString(glyph);
    }
    return unit;
}

juce::String curlyQuoted(const juce::String& text)
{
    return juce::String::charToString(0x201C) + text + juce::String::charToString(0x201D);
}

float getPhysicalScaleFactor(juce::Component* component)
{
    if (component == nullptr)
        return 0.0f;
    const auto screenBounds = component->localAreaToGlobal(component->getLocalBounds().toFloat());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screenBounds.toNearestInt());
    if (display == nullptr)
        return 0.0f;
    auto* peer = component->getPeer();
    if (peer == nullptr)
        return 0.0f;
    // Measured in the top-level component's coordinates, so transforms on the parents in between
    // count. A width of 101 at display scale 1.25 is 126.25 pixels, rounded up to 127, which gives
    // 127 / 101, about 1.257.
    const auto inTop = peer->getComponent().getLocalArea(component, component->getLocalBounds().toFloat());
    return float(std::ceil(double(inTop.getWidth()) * display->scale)) / float(component->getWidth());
}
