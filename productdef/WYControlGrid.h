#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "productdef/WYParameterSpec.h"
#include "productdef/WYStepRule.h"
#include "productdef/WYValueCurves.h"

// The grid the controls and visualisers step and snap on, by parameter index 0..70. These are
// checked lookups: an index outside the table throws std::out_of_range ("array::at"), since only
// a programming error passes one. They run on the message and render threads, not the audio path.

// The step of parameter index at plain value x and granularity g (0 fine, 1 standard, 2 coarse).
// At fine granularity, snapping to this step is exactly snapPlainValue.
inline WYStepPair stepPairForGranularity(int32_t index, int32_t granularity, float x)
{
    return stepPairForGranularity(dspParameterSpecs.at(std::size_t(index)), granularity, x);
}

// Plain value x of parameter index on its grid at granularity g, within its bounds.
inline float snapPlainValueAt(int32_t index, int32_t granularity, float x)
{
    return snapPlainValueAt(dspParameterSpecs.at(std::size_t(index)), granularity, x);
}

// The element of a sorted list nearest to x: the lower one of two equally near, the first below
// the list and the last above it. x itself when the list is empty.
inline float nearestAllowedValue(const std::vector<float>& sorted, float x) noexcept
{
    if (sorted.empty())
        return x;
    const auto above = std::lower_bound(sorted.begin(), sorted.end(), x);
    if (above == sorted.begin())
        return sorted.front();
    if (above == sorted.end())
        return sorted.back();
    const float upper = *above;
    const float lower = *(above - 1);
    return (upper - x) < (x - lower) ? upper : lower;
}

// Normalised value n of parameter index snapped at granularity g; at coarse granularity a
// parameter with allowed values takes the nearest of them.
inline float snapNormalisedValue(int32_t index, int32_t granularity, float n)
{
    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    float plain = snapPlainValueAt(index, granularity, normalisedToPlain(index, n));
    if (granularity == StepGranularityCoarse && !spec.mAllowedValues.empty())
        plain = nearestAllowedValue(spec.mAllowedValues, plain);
    return plainToNormalised(index, plain + 0.0f); // a negative zero becomes +0
}
