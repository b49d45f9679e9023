/*
 * Checks which step a parameter uses at a given granularity and value, and what snapping to that
 * step yields. Most cases are tables of parameter, granularity, value and expected step, run
 * through one helper. Further tests call the snapping functions to see the step applied, feed in
 * non-finite and huge values, and try indices outside the table. The last group covers the
 * normalised form, where coarse snapping also moves onto a parameter's allowed values.
 */
#include "productdef/WYControlGrid.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int32_t fine = StepGranularityFine;
constexpr int32_t standard = StepGranularityStandard;
constexpr int32_t coarse = StepGranularityCoarse;

struct StepCase
{
    int32_t index;
    int32_t granularity;
    float x;
    // Held as a double so that a fraction such as 1/10 can be compared closely without going
    // through float first.
    double step; // numerator / denominator
};

// Failures are reported from inside this helper, so the message has to name the parameter,
// granularity and value to identify the case.
void expectSteps(const std::vector<StepCase>& cases)
{
    for (const auto& c : cases)
    {
        const WYStepPair pair = stepPairForGranularity(c.index, c.granularity, c.x);
        EXPECT_DOUBLE_EQ(pair.value(), c.step)
            << "parameter " << c.index << ", granularity " << c.granularity << ", at " << c.x;
    }
}

TEST(StepRule, FilterFrequencyStepsByDecadeAtEveryGranularity)
{
    std::vector<StepCase> cases;
    for (int32_t g : {fine, standard, coarse})
    {
        cases.push_back({30, g, 20.0f, 1.0});
        cases.push_back({30, g, 999.0f, 1.0});
        // A limit belongs to the larger step: 999 still moves by 1, while 1000 already moves by
        // 10.
        cases.push_back({30, g, 1000.0f, 10.0});
        cases.push_back({30, g, 9999.0f, 10.0});
        cases.push_back({30, g, 10000.0f, 100.0});
        cases.push_back({30, g, 20000.0f, 100.0});
    }
    expectSteps(cases);
    // 12345 / 100 is 123.45, which rounds to 123 steps and gives 12300.
    EXPECT_EQ(snapPlainValueAt(30, standard, 12345.0f), 12300.0f);
}

TEST(StepRule, TempoMsScalesItsStandardAndCoarseStepsOnly)
{
    // From 1000 upwards the standard step grows from 10 to 100 and the coarse step from 50 to 500,
    // while fine stays at 1.
    expectSteps({
        {11, fine, 100.0f, 1.0},      {11, fine, 999.0f, 1.0},       {11, fine, 1000.0f, 1.0},
        {11, fine, 2000.0f, 1.0},     {11, standard, 100.0f, 10.0},  {11, standard, 999.0f, 10.0},
        {11, standard, 1000.0f, 100.0}, {11, coarse, 100.0f, 50.0},  {11, coarse, 999.0f, 50.0},
        {11, coarse, 1000.0f, 500.0},
    });
}

TEST(StepRule, GlideTimeAndThePannersGlideStepTheSameWay)
{
    // Glide Time (product 42) and "pgt" (panner 24) share their steps and flags; the panner's
    // range ends at 2500.
    const WYDSPParameterSpec& glide = dspParameterSpecs[42];
    const WYDSPParameterSpec& pgt = panDSPParameterSpecs[24];
    // Below 50 the coarse step is 5, which is finer than the standard 25. Code must not assume
    // that coarse is the larger step at every value.
    const std::vector<StepCase> cases = {
        {42, fine, 10.0f, 5.0},      {42, fine, 1000.0f, 5.0},      {42, fine, 10000.0f, 5.0},
        {42, standard, 10.0f, 25.0}, {42, standard, 999.0f, 25.0},  {42, standard, 1000.0f, 250.0},
        {42, standard, 10000.0f, 2500.0},
        {42, coarse, 10.0f, 5.0},    {42, coarse, 49.0f, 5.0},      {42, coarse, 50.0f, 50.0},
        {42, coarse, 999.0f, 50.0},  {42, coarse, 1000.0f, 500.0},  {42, coarse, 10000.0f, 5000.0},
    };
    expectSteps(cases);
    for (const auto& c : cases)
    {
        EXPECT_EQ(stepPairForGranularity(pgt, c.granularity, c.x), stepPairForGranularity(glide, c.granularity, c.x))
            << "granularity " << c.granularity << ", at " << c.x;
        // Above 2500 the panner would clamp while Glide Time would not, so the snapped values are
        // compared only within the shared range. Adding 1 moves most inputs off the grid, so that
        // snapping has something to do.
        if (c.x <= pgt.maximum)
        {
            EXPECT_EQ(snapPlainValueAt(pgt, c.granularity, c.x + 1.0f),
                      snapPlainValueAt(glide, c.granularity, c.x + 1.0f));
        }
    }
}

TEST(StepRule, TenthStepsBelowTen)
{
    std::vector<StepCase> cases;
    for (int32_t index : {15, 16, 18}) // Spring Amount, Feedback, Mix
    {
        cases.push_back({index, fine, 9.9f, 0.1});
        cases.push_back({index, fine, 10.0f, 1.0});
        cases.push_back({index, standard, 0.0f, 0.1});
        cases.push_back({index, standard, 10.0f, 1.0});
        // Coarse steps also shrink tenfold below 10, from 10 to 1, so a coarse move near the
        // bottom is as large as a standard move higher up.
        cases.push_back({index, coarse, 9.0f, 1.0});
        cases.push_back({index, coarse, 10.0f, 10.0});
    }
    expectSteps(cases);
    EXPECT_EQ(snapPlainValueAt(16, standard, 5.55f), 5.6f);
    EXPECT_EQ(snapPlainValueAt(16, standard, 55.5f), 56.0f);
    EXPECT_EQ(snapPlainValueAt(16, coarse, 5.5f), 6.0f);
    // 55 / 10 is 5.5, and the half rounds away from zero to 6 steps.
    EXPECT_EQ(snapPlainValueAt(16, coarse, 55.0f), 60.0f);
}

TEST(StepRule, TempoMultiplierCoarseStepsArePowersOfTwo)
{
    // Coarse steps here depend on the value itself. 3.0 lies halfway between 2 and 4 and takes 4,
    // 1.5 likewise takes 2, and 1.2 falls back to 1.
    expectSteps({
        {13, fine, 3.0f, 0.01},
        {13, standard, 3.0f, 0.01},
        {13, coarse, 3.0f, 4.0},
        {13, coarse, 1.5f, 2.0},
        {13, coarse, 1.2f, 1.0},
        {13, coarse, 0.3f, 0.25},
    });
}

TEST(StepRule, GainsStepByATenthAHalfAndThree)
{
    std::vector<StepCase> cases;
    for (int32_t index : {17, 37, 38, 69, 70})
    {
        cases.push_back({index, fine, -3.3f, 0.1});
        cases.push_back({index, standard, -3.3f, 0.5});
        cases.push_back({index, coarse, -3.3f, 3.0});
    }
    expectSteps(cases);
    for (int32_t index : {17, 37, 38, 69, 70})
    {
        // -3.3 / 0.5 is -6.6, which rounds to -7 steps and gives -3.5.
        EXPECT_EQ(snapPlainValueAt(index, standard, -3.3f), -3.5f) << index;
        // -4.6 / 3 is about -1.53, which rounds to -2 steps. The grid is counted from zero, not
        // from the minimum.
        EXPECT_EQ(snapPlainValueAt(index, coarse, -4.6f), -6.0f) << index;
    }
}

TEST(StepRule, LineTimesAndTempo)
{
    expectSteps({
        {2, fine, 125.0f, 0.1},   {2, standard, 125.0f, 0.1}, {2, coarse, 125.0f, 1.0},
        {7, fine, 1000.0f, 0.1},  {7, standard, 1000.0f, 0.1}, {7, coarse, 1000.0f, 1.0},
        {10, fine, 125.0f, 0.1},  {10, standard, 125.0f, 1.0}, {10, coarse, 125.0f, 10.0},
    });
    // 12.5 steps round up to 13.
    EXPECT_EQ(snapPlainValueAt(10, coarse, 125.0f), 130.0f);
}

TEST(StepRule, RefinementBelowOneAppliesOnlyOffTheFineGrid)
{
    // The refinement of the line times never shows within their range; on an entry with a wider
    // range it refines standard and coarse steps below 1 as long as they stay no finer than fine.
    WYDSPParameterSpec wide = dspParameterSpecs[2];
    // Works on a copy, so the shared table keeps its range. The lower minimum brings values below
    // 1 into reach.
    wide.minimum = -10.0f;
    EXPECT_DOUBLE_EQ(stepPairForGranularity(wide, coarse, 0.5f).value(), 0.1);
    EXPECT_DOUBLE_EQ(stepPairForGranularity(wide, standard, 0.5f).value(), 0.1); // 0.01 would be finer
    EXPECT_DOUBLE_EQ(stepPairForGranularity(wide, fine, 0.5f).value(), 0.1);
    // The limit is exclusive: at exactly 1 the coarse step is back to its full size.
    EXPECT_DOUBLE_EQ(stepPairForGranularity(wide, coarse, 1.0f).value(), 1.0);
}

TEST(StepRule, AnyOtherGranularityActsAsStandard)
{
    // 7 names no granularity. The value 1500 lies above the 1000 limit, so the scaling of larger
    // values is compared as well as the base step.
    for (int32_t index : {2, 11, 13, 30, 42})
        EXPECT_EQ(stepPairForGranularity(index, 7, 1500.0f), stepPairForGranularity(index, standard, 1500.0f));
}

// Zero, negative, NaN, infinite and huge values give a usable step and snap to a bound, without
// an undefined conversion (the sanitizer build checks the conversions).
TEST(StepRule, OddValuesGiveAValidStepAndABound)
{
    const float odd[] = {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         FLT_MAX, -FLT_MAX, 1e12f, FLT_MIN};
    for (int32_t index = 0; index < 71; ++index)
    {
        for (int32_t g : {fine, standard, coarse})
        {
            for (float x : odd)
            {
                const WYStepPair pair = stepPairForGranularity(index, g, x);
                // Both parts must be positive. A zero denominator would make the step infinite or
                // undefined, and a zero numerator would mean dividing by zero when snapping.
                EXPECT_GE(pair.numerator, 1) << index << " " << g << " " << x;
                EXPECT_GE(pair.denominator, 1) << index << " " << g << " " << x;
                const float snapped = snapPlainValueAt(index, g, x);
                // A NaN result fails here too, since comparisons with NaN are false.
                EXPECT_GE(snapped, parameterMinimum(index)) << index << " " << g << " " << x;
                EXPECT_LE(snapped, parameterMaximum(index)) << index << " " << g << " " << x;
            }
        }
    }
}

TEST(StepRule, IndexedLookupsRejectIndicesOutsideTheTable)
{
    for (int32_t index : {71, -1})
    {
        try
        {
            (void)stepPairForGranularity(index, fine, 1.0f);
            ADD_FAILURE() << index << " was accepted";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_EQ(std::string(e.what()), "array::at");
        }
        // The snapping functions must reject the index as well, rather than clamp it or return a
        // default.
        EXPECT_THROW((void)snapPlainValueAt(index, fine, 1.0f), std::out_of_range);
        EXPECT_THROW((void)snapNormalisedValue(index, fine, 0.5f), std::out_of_range);
    }
}

TEST(ControlGrid, CoarseSnappingTakesTheNearestAllowedValue)
{
    // Filter Freq has allowed values; at coarse granularity the snapped value moves onto them.
    const float n = plainToNormalised(30, 1234.0f);
    // The step of 10 gives 1230, and the nearest allowed value to that is 1250.
    EXPECT_EQ(snapNormalisedValue(30, coarse, n), plainToNormalised(30, 1250.0f));
    EXPECT_EQ(snapNormalisedValue(30, standard, n), plainToNormalised(30, 1230.0f));
    EXPECT_EQ(snapNormalisedValue(30, fine, n), plainToNormalised(30, 1230.0f));
    // Without allowed values coarse is just the coarse grid.
    EXPECT_EQ(snapNormalisedValue(16, coarse, plainToNormalised(16, 44.0f)), plainToNormalised(16, 40.0f));
}

TEST(ControlGrid, NearestAllowedValue)
{
    const std::vector<float> allowed{20.0f, 25.0f, 31.0f, 40.0f};
    struct Case
    {
        float x;
        float nearest;
    };
    // 28 is a second tie, midway between 25 and 31, and takes 25. Values beyond either end give
    // the first or last entry.
    const Case cases[] = {
        {0.0f, 20.0f},  {20.0f, 20.0f}, {22.4f, 20.0f}, {22.5f, 20.0f}, // a tie takes the lower
        {22.6f, 25.0f}, {28.0f, 25.0f}, {28.5f, 31.0f}, {40.0f, 40.0f}, {1e9f, 40.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestAllowedValue(allowed, c.x), c.nearest) << c.x;
    // An empty list returns the value unchanged, so a caller need not test for one first.
    EXPECT_EQ(nearestAllowedValue({}, 3.0f), 3.0f);
}

TEST(ControlGrid, SnappingNeverProducesNegativeZero)
{
    // Values just below zero round to the centre of a pan, which must read as 0, not -0.
    EXPECT_FALSE(std::signbit(snapPlainValueAt(31, fine, -0.3f)));
    EXPECT_FALSE(std::signbit(snapPlainValue(31, -0.3f)));
    // 0 is the middle of the symmetric pan range, so it normalises to exactly 0.5.
    EXPECT_EQ(snapNormalisedValue(31, fine, plainToNormalised(31, -0.3f)), 0.5f);
}

} // namespace
