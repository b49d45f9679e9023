#pragma once

#include <cstdint>

// The DSP-side record of one parameter: range, default and the step grid that values are put on.

// A step of numerator / denominator plain units; both are at least 1 in every table.
struct WYStepPair
{
    int32_t numerator = 1;
    int32_t denominator = 1;

    constexpr double value() const noexcept { return double(numerator) / double(denominator); }
    friend constexpr bool operator==(const WYStepPair&, const WYStepPair&) = default;
};

// Granularity of a step: the controls pick it per gesture; snapping outside a gesture uses fine.
// Any other value selects the standard step.
enum StepGranularity : int32_t
{
    StepGranularityFine = 0,
    StepGranularityStandard = 1,
    StepGranularityCoarse = 2,
};

struct WYDSPParameterSpec
{
    int32_t index = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    // Stored fine, coarse, standard: not the order of the granularity numbers.
    WYStepPair fineStep;
    WYStepPair coarseStep;
    WYStepPair standardStep;
    // The step grows tenfold per decade from 1000 upwards, at every granularity.
    bool decadeScaledSteps = false;
    // As decadeScaledSteps, but the fine step is never scaled.
    bool decadeStepsExceptFine = false;
    // Below an absolute value of 10 the step is a tenth.
    bool tenthStepsBelowTen = false;
    // Narrows the snapping bounds when above 0.
    float rangeDivisor = -1.0f;
    const char* shortId = "";
    // Below an absolute value of 1 the standard and coarse steps are refined to a tenth.
    bool refineBelowOne = false;
    // A standard or coarse step of exactly 1 becomes the power of two nearest the value.
    bool powerOfTwoSteps = false;
    // Same effect as refineBelowOne.
    bool refineBelowOneAlt = false;

    // Compares shortId by address: every table points at its own literals.
    friend constexpr bool operator==(const WYDSPParameterSpec&, const WYDSPParameterSpec&) = default;
};
