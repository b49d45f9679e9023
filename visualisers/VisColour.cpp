/*
 * Packs float colours into 8-bit ARGB, and blends or lightens them by way of hue, saturation and
 * lightness. Both colour operations split their input with toHsl, change the parts and rebuild
 * with fromHsl; alpha travels beside them, since Hsl has no place for it. No function keeps state.
 */
#include "visualisers/VisColour.h"

#include <algorithm>
#include <cmath>

namespace {

struct Hsl
{
    float h = 0.0f; // degrees
    float s = 0.0f;
    float l = 0.0f;
};

Hsl toHsl(const QZVColourF& c) noexcept
{
    const float mx = std::max({c.r, c.g, c.b});
    const float mn = std::min({c.r, c.g, c.b});
    const float d = mx - mn;
    Hsl out;
    out.l = (mx + mn) * 0.5f;
    if (d == 0.0f)
        return out;
    float h;
    // The largest channel picks the sector, the difference of the other two the place in it: pure
    // green gives 0 / 1 + 2 = 2, times 60 is 120 degrees.
    if (mx == c.r)
        h = std::fmod((c.g - c.b) / d, 6.0f);
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2.0f;
    else
        h = (c.r - c.g) / d + 4.0f;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out.h = h;
    // Channels outside 0..1 can bring denom to zero or below; the saturation is then 0 instead of
    // infinite or negative.
    const float denom = 1.0f - std::fabs(2.0f * out.l - 1.0f);
    out.s = denom > 0.0f ? d / denom : 0.0f;
    return out;
}

QZVColourF fromHsl(const Hsl& hsl, float alpha) noexcept
{
    // c is the spread of the channels, x the middle one above the smallest, m the lift: hue 30, s
    // 1, l 0.5 gives c 1, x 0.5, m 0, so (1, 0.5, 0).
    const float c = (1.0f - std::fabs(2.0f * hsl.l - 1.0f)) * hsl.s;
    const float x = c * (1.0f - std::fabs(std::fmod(hsl.h / 60.0f, 2.0f) - 1.0f));
    const float m = hsl.l - c * 0.5f;
    const float h = hsl.h;
    float r = 0, g = 0, b = 0;
    if ((h >= 0.0f && h < 60.0f) || h == 360.0f)
        r = c, g = x, b = 0;
    else if (h >= 60.0f && h < 120.0f)
        r = x, g = c, b = 0;
    else if (h >= 120.0f && h < 180.0f)
        r = 0, g = c, b = x;
    else if (h >= 180.0f && h < 240.0f)
        r = 0, g = x, b = c;
    else if (h >= 240.0f && h < 300.0f)
        r = x, g = 0, b = c;
    else if (h >= 300.0f && h < 360.0f)
        r = c, g = 0, b = x;
    // Any other hue (NaN included) leaves the grey of the lightness.
    return {r + m, g + m, b + m, alpha};
}

uint32_t channel(float v) noexcept
{
    const float s = std::round(v * 255.0f);
    // Negated so that NaN ends here too; converting it to an integer would be undefined.
    if (!(s > 0.0f))
        return 0;
    return s >= 255.0f ? 255u : uint32_t(s);
}

} // namespace

uint32_t toArgb(const QZVColourF& c) noexcept
{
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

QZVColourF blendColoursHsl(const QZVColourF& a, const QZVColourF& b, float x) noexcept
{
    Hsl ha = toHsl(a);
    Hsl hb = toHsl(b);
    if (ha.s == 0.0f)
        ha.h = hb.h;
    else if (hb.s == 0.0f)
        hb.h = ha.h;
    bool wrap = false;
    // Hues 350 and 10 lie 340 apart, so 10 becomes 370; halfway is 360, which fmod brings back to
    // 0.
    if (std::fabs(ha.h - hb.h) > 180.0f)
    {
        (ha.h < hb.h ? ha.h : hb.h) += 360.0f;
        wrap = true;
    }
    Hsl mix;
    mix.h = ha.h + (hb.h - ha.h) * x;
    if (wrap)
        mix.h = std::fmod(mix.h, 360.0f);
    mix.s = ha.s + (hb.s - ha.s) * x;
    mix.l = ha.l + (hb.l - ha.l) * x;
    return fromHsl(mix, a.a * (1.0f - x) + b.a * x);
}

QZVColourF adjustLightness(const QZVColourF& c, float delta) noexcept
{
    Hsl h = toHsl(c);
    h.l = std::clamp(h.l + delta, 0.0f, 1.0f);
    return fromHsl(h, c.a);
}
