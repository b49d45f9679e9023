#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "productdef/WYDSPParameterSpec.h"
#include "productdef/generated/WYDSPParameterTables.h"

// The step grid of a parameter: the step at a value and a granularity, and snapping onto it.
// Everything here runs on the audio thread too: no allocation, no lock, no throw (the checked
// lookups by index live in WYControlGrid.h). All value arithmetic is single precision, in the
// order written, because stored presets and host automation rely on the exact grid values.
//
// Values far outside a parameter's range (NaN, the infinities, magnitudes beyond what a 32-bit
// step count holds) are clamped before any conversion to an integer, so they snap to a bound
// instead of running into undefined behaviour.

namespace wy_detail
{

// n times a factor, kept within int32 (a factor this large only comes from absurd values).
constexpr int32_t scaleSaturated(int32_t n, int64_t factor) noexcept
{
    const int64_t product = int64_t(n) * factor;
    return product > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : int32_t(product);
}

// 10 to the power max(floor(log10 x) - 2, 0), rounded: 1 below 1000, 10 from 1000, 100 from
// 10000. Non-positive and NaN values give 1; the exponent is capped so the factor fits int32.
inline int64_t decadeFactor(float x) noexcept
{
    float e = std::floor(std::log10(x)) - 2.0f;
    if (!(e >= 0.0f))
        e = 0.0f;
    if (e > 9.0f)
        e = 9.0f;
    return int64_t(std::round(std::pow(10.0f, e)));
}

} // namespace wy_detail

// The step of entry e at plain value x and granularity g.
inline WYStepPair stepPairForGranularity(const WYDSPParameterSpec& e, int32_t granularity, float x) noexcept
{
    const bool fine = granularity == StepGranularityFine;
    const bool coarse = granularity == StepGranularityCoarse;
    WYStepPair s = fine ? e.fineStep : coarse ? e.coarseStep : e.standardStep;
    const double fineValue = e.fineStep.value();
    const double magnitude = std::fabs(double(x));

    if (e.decadeScaledSteps || e.decadeStepsExceptFine)
    {
        if (coarse && s.value() > magnitude)
        {
            if (double(s.numerator) / (10.0 * double(s.denominator)) >= fineValue)
                s.denominator = wy_detail::scaleSaturated(s.denominator, 10);
        }
        else if (!(fine && e.decadeStepsExceptFine))
        {
            s.numerator = wy_detail::scaleSaturated(s.numerator, wy_detail::decadeFactor(x));
        }
        if (e.tenthStepsBelowTen && e.decadeStepsExceptFine && std::fabs(x) < 10.0f)
            s.denominator = wy_detail::scaleSaturated(s.denominator, 10);
        return s;
    }
    if (e.tenthStepsBelowTen)
    {
        if (std::fabs(x) < 10.0f)
            s.denominator = wy_detail::scaleSaturated(s.denominator, 10);
        return s;
    }
    if (e.refineBelowOne || e.refineBelowOneAlt)
    {
        if (!fine && std::fabs(x) < 1.0f
            && double(s.numerator) / (10.0 * double(s.denominator)) >= fineValue)
            s.denominator = wy_detail::scaleSaturated(s.denominator, 10);
        return s;
    }
    if (e.powerOfTwoSteps && !fine && s.numerator == s.denominator)
    {
        // Meant for positive values; others get a bounded exponent instead of an undefined
        // conversion (zero and below the smallest step, NaN a step of 1).
        float k = std::round(std::log2(x));
        if (std::isnan(k))
            k = 0.0f;
        k = std::fmin(std::fmax(k, -30.0f), 30.0f);
        const int32_t power = int32_t(1) << int32_t(std::fabs(k));
        return k >= 0.0f ? WYStepPair{power, 1} : WYStepPair{1, power};
    }
    return s;
}

// x rounded to the nearest multiple of step (halves away from zero; the grid counts from zero,
// not from the minimum), then clamped to the entry's bounds.
inline float snapToStep(const WYDSPParameterSpec& e, WYStepPair step, float x) noexcept
{
    const float n = float(step.numerator);
    const float d = float(step.denominator);
    const float q = (d * x) / n;

    float s;
    if (std::isnan(q))
        s = q;
    else if (!(std::fabs(q) < 2147483648.0f))
        s = q > 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
    {
        const int64_t k = int64_t(std::round(q));
        const int64_t multiple = k * int64_t(step.numerator);
        if (multiple > std::numeric_limits<int32_t>::max() || multiple < std::numeric_limits<int32_t>::min())
            s = multiple > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        else
            s = float(int32_t(multiple)) / d;
    }

    float lo = e.minimum;
    float hi = e.maximum;
    if (e.rangeDivisor > 0.0f)
    {
        lo = std::fmax(e.minimum, e.minimum / e.rangeDivisor);
        hi = std::fmin(e.maximum, e.maximum / e.rangeDivisor);
    }
    if (lo <= hi)
    {
        if (s <= lo || std::isnan(s))
            return lo;
        return s >= hi ? hi : s;
    }
    // Bounds the divisor crossed over exchange their roles.
    if (s <= hi || std::isnan(s))
        return hi;
    return s >= lo ? lo : s;
}

// A plain value on entry e's fine grid, within its bounds: what the engines' snapping callbacks do.
inline float snapPlainValue(const WYDSPParameterSpec& e, float x) noexcept
{
    return snapToStep(e, stepPairForGranularity(e, StepGranularityFine, x), x);
}

// A plain value on entry e's grid at granularity g, within its bounds.
inline float snapPlainValueAt(const WYDSPParameterSpec& e, int32_t granularity, float x) noexcept
{
    return snapToStep(e, stepPairForGranularity(e, granularity, x), x);
}
