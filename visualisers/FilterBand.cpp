/*
 * Works in octaves (log2 of Hz): the centre is placed between two fixed limits, the amount pulls
 * both edges towards it, and each edge becomes a clamped height fraction.
 */
#include "visualisers/FilterBand.h"

#include <cmath>

#include "productdef/WYValueCurves.h"

namespace {

constexpr float kLowOctave = 4.5719275f;
constexpr float kHighOctave = 14.037712f;

float heightFraction(float octaves) noexcept
{
    // Subtracts ln 20 and divides by ln 1000, so 200 Hz gives 1/3.
    const float f = (std::log(std::exp2(octaves)) - 2.9957323f) / 6.907755f;
    if (!(f > 0.0f))
        return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

} // namespace

QZVFilterBand filterBandEdges(float amountPercent, float frequencyHz) noexcept
{
    const float n = plainToNormalised(30, frequencyHz);
    const float c = n * 9.465784f + kLowOctave;
    const float k = 1.0f - amountPercent * 0.01f;
    return {heightFraction(c - (c - kLowOctave) * k - 0.25f), heightFraction(c + (kHighOctave - c) * k + 0.25f)};
}
