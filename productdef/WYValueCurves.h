#pragma once

#include <cmath>
#include <cstdint>

#include "productdef/WYStepRule.h"
#include "productdef/generated/WYDSPParameterTables.h"

// The value helpers by parameter index 0..70: the curve between plain and normalised values, the
// plain bounds and default, and snapping. Any thread may call them at any time: they keep no
// state, allocate nothing and never throw.
//
// The curves are single precision in the order written and clamp nothing: values outside the
// range are carried through the formula (stored host automation depends on the exact values).
// Snapping puts the result back on the grid and within the bounds.

namespace wy_detail
{

// The index test treats the index as unsigned, so negative indices are out of range too.
constexpr bool isParameterIndex(int32_t index) noexcept
{
    return uint32_t(index) < uint32_t(dspParameterSpecs.size());
}

} // namespace wy_detail

// Normalised value of plain value x of parameter index; 0 for an index outside 0..70.
inline float plainToNormalised(int32_t index, float x) noexcept
{
    switch (index)
    {
    case 0: case 1: case 6: case 14: case 19: case 20: case 21: case 22: case 23: case 27: case 28:
    case 32: case 41: case 43: case 44: case 45: case 47: case 48: case 49: case 50: case 51: case 52:
    case 53: case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63:
    case 64: case 65: case 66: case 67: case 68:
        return x;
    case 3: case 5: case 8: case 15: case 18: case 29: case 39: case 40: case 46:
        return x / 100.0f;
    case 4: case 9: case 33: case 34:
        return x * 0.5f;
    case 12:
        return x * 0.25f;
    case 24: case 25: case 26:
        return x / 200.0f;
    case 31: case 35: case 36:
        return (x + 100.0f) / 200.0f;
    case 17:
        return (x + 36.0f) / 60.0f;
    case 69: case 70:
        return (x + 30.0f) / 60.0f;
    case 2: case 7: // power curve: 125 -> 0, 500 -> 0.5, 1000 -> 1
        return std::pow((x - 125.0f) / 875.0f, 0.8180679f);
    case 10: // rational curves through (minimum, 0), (default, 0.5), (maximum, 1)
        return (60.0f - (x + x)) / (-240.0f - x);
    case 11:
        return (-1.3636364f * x + 136.36363f) / (-590.9091f - x);
    case 16:
        return (-1.5f * x) / (-100.0f - x);
    case 42:
        return (-1.1235955f * x + 11.235955f) / (-1224.7191f - x);
    case 13: // a quarter of the travel per octave
        return (std::log2(x) + 2.0f) * 0.25f;
    case 30: // a third of the travel per decade
        return (std::log(x) - 2.9957323f) * 0.14476483f;
    case 37: case 38: // amplitude relative to +12 dB, raised to 1/3.98, stretched to -96..12 dB
        return (std::pow(std::exp(x * 0.115129255f) / 3.9810717f, 0.25118864f) - 0.044013035f) / 0.955987f;
    default:
        return 0.0f;
    }
}

// Plain value of normalised value v of parameter index; 0 for an index outside 0..70. Adding 0
// turns a negative zero into a positive one.
inline float normalisedToPlain(int32_t index, float v) noexcept
{
    switch (index)
    {
    case 0: case 1: case 6: case 14: case 19: case 20: case 21: case 22: case 23: case 27: case 28:
    case 32: case 41: case 43: case 44: case 45: case 47: case 48: case 49: case 50: case 51: case 52:
    case 53: case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63:
    case 64: case 65: case 66: case 67: case 68:
        return v + 0.0f;
    case 3: case 5: case 8: case 15: case 18: case 29: case 39: case 40: case 46:
        return v * 100.0f + 0.0f;
    case 4: case 9: case 33: case 34:
        return (v + v) + 0.0f;
    case 12:
        return v * 4.0f + 0.0f;
    case 24: case 25: case 26:
        return v * 200.0f + 0.0f;
    case 31: case 35: case 36:
        return v * 200.0f - 100.0f;
    case 17:
        return v * 60.0f - 36.0f;
    case 69: case 70:
        return v * 60.0f - 30.0f;
    case 2: case 7:
        return std::pow(v, 1.2223924f) * 875.0f + 125.0f;
    case 10:
        return (-240.0f * v - 60.0f) / (v - 2.0f);
    case 11:
        return (-590.9091f * v - 136.36363f) / (v - 1.3636364f);
    case 16:
        return (0.0f + (-100.0f * v)) / (v - 1.5f);
    case 42:
        return (-1224.7191f * v - 11.235955f) / (v - 1.1235955f);
    case 13:
        return std::exp2(v * 4.0f - 2.0f);
    case 30:
        return std::exp(v * 6.9077554f + 2.9957323f);
    case 37: case 38:
        return std::log(std::pow((v + 0.046039365f) * 0.955987f, 3.9810717f) * 3.9810717f) * 8.685889f;
    default:
        return 0.0f;
    }
}

// Smallest plain value of parameter index; 0 for an index outside 0..70.
inline float parameterMinimum(int32_t index) noexcept
{
    return wy_detail::isParameterIndex(index) ? dspParameterSpecs[std::size_t(index)].minimum : 0.0f;
}

// Largest plain value of parameter index; 0 for an index outside 0..70.
inline float parameterMaximum(int32_t index) noexcept
{
    return wy_detail::isParameterIndex(index) ? dspParameterSpecs[std::size_t(index)].maximum : 0.0f;
}

// Default plain value of parameter index; 0 for an index outside 0..70.
inline float defaultPlainValue(int32_t index) noexcept
{
    return wy_detail::isParameterIndex(index) ? dspParameterSpecs[std::size_t(index)].defaultValue : 0.0f;
}

// Plain value x of parameter index on its fine grid, within its bounds. Callers pass 0..70; any
// other index gives 0 rather than reading outside the table.
inline float snapPlainValue(int32_t index, float x) noexcept
{
    return wy_detail::isParameterIndex(index) ? snapPlainValue(dspParameterSpecs[std::size_t(index)], x) : 0.0f;
}

// Normalised value, within 0..1, of a plain value a host or a user hands over: x is first limited
// to the plain range (not-a-number counts as the minimum), since past its ends a rational curve
// wraps round its pole (Feedback at -150 % would read as 200 %) and a power or logarithm has no
// value.
inline float plainToNormalisedWithinRange(int32_t index, float x) noexcept
{
    const float low = std::fmin(parameterMinimum(index), parameterMaximum(index));
    const float high = std::fmax(parameterMinimum(index), parameterMaximum(index));
    const float n = plainToNormalised(index, x > low ? (x < high ? x : high) : low);
    return n > 0.0f ? (n < 1.0f ? n : 1.0f) : 0.0f;
}

// snapPlainValue of normalisedToPlain: always on the grid and within the bounds, whatever error
// the curve leaves at its ends.
inline float normalisedToSnappedPlain(int32_t index, float v) noexcept
{
    return snapPlainValue(index, normalisedToPlain(index, v));
}
