#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "productdef/WYParameterSpec.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct SnapCase
{
    int32_t index;
    float plain;
    float snapped;
};

TEST(Snapping, FineGridAndRoundingHalvesAwayFromZero)
{
    const SnapCase cases[] = {
        {16, 9.94f, 9.9f}, // Feedback: tenths below 10
        {16, 10.4f, 10.0f},
        {16, 10.5f, 11.0f},
        {17, 0.25f, 0.3f}, // Output Gain
        {17, -0.25f, -0.3f},
        {69, 0.05f, 0.1f}, // Preprocess Input Gain
        {69, -0.05f, -0.1f},
        {2, 999.94f, 999.9f}, // A: Time
        {2, 999.96f, 1000.0f},
        {42, 12.5f, 15.0f}, // Glide Time: grid of 5 counted from zero
        {42, 12.4f, 10.0f},
        {10, 30.05f, 30.1f},  // Tempo BPM
        {13, 0.255f, 0.26f},  // Tempo Multiplier Continuous
        {15, 5.55f, 5.6f},    // Spring Amount
        {18, 55.5f, 56.0f},   // Mix
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapPlainValue(c.index, c.plain), c.snapped) << c.index << " at " << c.plain;
}

TEST(Snapping, FilterFrequencyStepsGrowPerDecade)
{
    const SnapCase cases[] = {
        {30, 999.5f, 1000.0f},
        {30, 998.4f, 998.0f},
        {30, 1004.0f, 1000.0f},
        {30, 1005.0f, 1010.0f}, // halfway goes away from zero
        {30, 9995.0f, 10000.0f},
        {30, 12350.0f, 12400.0f},
        {30, 12349.0f, 12300.0f},
        {30, 19999.0f, 20000.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapPlainValue(c.index, c.plain), c.snapped) << c.plain;
}

TEST(Snapping, ResultsAreClampedToTheBounds)
{
    const SnapCase cases[] = {
        {2, 100.0f, 125.0f}, // A: Time
        {2, 2000.0f, 1000.0f},
        {15, -0.05f, 0.0f}, // Spring Amount: the grid value -0.1 is clamped
        {0, 0.5f, 1.0f},    // a switch
        {0, 0.49f, 0.0f},
        {4, 1.5f, 2.0f}, // Ping Pong
        {30, 0.0f, 20.0f},
        {13, 0.0f, 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapPlainValue(c.index, c.plain), c.snapped) << c.index << " at " << c.plain;
}

// NaN gives the minimum; values whose step count leaves 32 bits give the nearer bound. Under the
// sanitizer build this also proves no float-to-integer conversion overflows.
TEST(Snapping, NonFiniteAndHugeValuesGiveABound)
{
    for (int32_t index = 0; index < 71; ++index)
    {
        const float lo = parameterMinimum(index);
        const float hi = parameterMaximum(index);
        EXPECT_EQ(snapPlainValue(index, nan), lo) << index;
        EXPECT_EQ(snapPlainValue(index, -nan), lo) << index;
        for (float big : {inf, FLT_MAX, 1e30f, 3e9f, 2147483648.0f, 2.2e8f})
        {
            EXPECT_EQ(snapPlainValue(index, big), hi) << index << " at " << big;
            EXPECT_EQ(snapPlainValue(index, -big), lo) << index << " at " << -big;
        }
        EXPECT_EQ(snapPlainValue(index, FLT_MIN), snapPlainValue(index, 0.0f)) << index;
    }
}

TEST(Snapping, EntriesWithARangeDivisorNarrowOrSwapTheirBounds)
{
    WYDSPParameterSpec narrowed = dspParameterSpecs[3]; // 0..100, steps of 1
    narrowed.minimum = -100.0f;
    narrowed.rangeDivisor = 4.0f;
    EXPECT_EQ(snapPlainValue(narrowed, 60.0f), 25.0f);
    EXPECT_EQ(snapPlainValue(narrowed, -60.0f), -25.0f);
    EXPECT_EQ(snapPlainValue(narrowed, 7.4f), 7.0f);

    // A divisor below 1 can leave the upper bound below the lower one: the bounds then exchange
    // roles.
    WYDSPParameterSpec crossed = dspParameterSpecs[3];
    crossed.minimum = 10.0f;
    crossed.maximum = 20.0f;
    crossed.rangeDivisor = 0.25f; // lo = max(10, 40) = 40, hi = min(20, 80) = 20
    EXPECT_EQ(snapPlainValue(crossed, 0.0f), 20.0f);
    EXPECT_EQ(snapPlainValue(crossed, 30.0f), 30.0f);
    EXPECT_EQ(snapPlainValue(crossed, 50.0f), 40.0f);
    EXPECT_EQ(snapPlainValue(crossed, nan), 20.0f);
}

TEST(Snapping, EveryGridValueIsAFixedPoint)
{
    for (int32_t index = 0; index < 71; ++index)
    {
        for (int step = 0; step <= 1000; ++step)
        {
            const float snapped = normalisedToSnappedPlain(index, float(step) / 1000.0f);
            EXPECT_EQ(snapPlainValue(index, snapped), snapped) << index << " at " << step;
        }
    }
}

TEST(Snapping, PannerTableSnapsWithTheSameSteps)
{
    const WYDSPParameterSpec& mp = panDSPParameterSpecs[1]; // -100..100, tenths below 10
    EXPECT_EQ(snapPlainValue(mp, -5.55f), -5.6f);
    EXPECT_EQ(snapPlainValue(mp, -55.5f), -56.0f);
    const WYDSPParameterSpec& pgt = panDSPParameterSpecs[24]; // 10..2500, fine steps of 5
    EXPECT_EQ(snapPlainValue(pgt, 1232.0f), 1230.0f);
    EXPECT_EQ(snapPlainValue(pgt, 3000.0f), 2500.0f);
}

} // namespace
