#pragma once

#include <cstdint>

#include "productdef/WYParameterSpec.h"

// A colour of the visualisers as floats 0..1 (red, green, blue, alpha), the form the layout table
// stores its colours in; converted to the drawing layer's 8-bit ARGB only when painting.
struct QZVColourF
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend constexpr bool operator==(const QZVColourF&, const QZVColourF&) = default;
};

constexpr QZVColourF colourFrom(const WYColour& c, float alpha) noexcept { return {c[0], c[1], c[2], alpha}; }
constexpr QZVColourF colourFrom255(int r, int g, int b, float alpha) noexcept
{
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, alpha};
}

// 8-bit ARGB, each channel rounded to nearest and clamped to 0..255 (NaN counts as 0).
uint32_t toArgb(const QZVColourF& c) noexcept;

// Mixes two colours in hue, saturation and lightness by x (0 gives a, 1 gives b), the shorter way
// round the hue circle; a grey takes the other colour's hue so it does not drift through red.
QZVColourF blendColoursHsl(const QZVColourF& a, const QZVColourF& b, float x) noexcept;

// The colour with its HSL lightness moved by delta and clamped to 0..1.
QZVColourF adjustLightness(const QZVColourF& c, float delta) noexcept;
