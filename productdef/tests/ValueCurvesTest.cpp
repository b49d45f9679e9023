#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "productdef/WYParameterSpec.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct CurveCase
{
    int32_t index;
    float plain;
    float normalised;
};

TEST(ValueCurves, PlainToNormalisedAtTheStatedValues)
{
    const CurveCase cases[] = {
        {2, 500.0f, 0.5f},          // A: Time
        {10, 120.0f, 0.5f},         // Tempo BPM
        {16, 50.0f, 0.5f},          // Feedback
        {13, 1.0f, 0.5f},           // Tempo Multiplier Continuous
        {13, 2.0f, 0.75f},
        {11, 500.0f, 0.49999994f},  // Tempo MS
        {42, 1000.0f, 0.49999994f}, // Glide Time
        {17, 0.0f, 0.6f},           // Output Gain
        {16, 300.0f, 1.125f},       // out of range, carried through
        {10, 20.0f, -0.07692308f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainToNormalised(c.index, c.plain), c.normalised) << c.index << " at " << c.plain;

    EXPECT_NEAR(plainToNormalised(37, 0.0f), 0.69328f, 1e-5f); // A: Output Gain at 0 dB
    EXPECT_NEAR(normalisedToPlain(37, 0.5f), -10.479f, 1e-3f);
    // The ends are not clamped to exactly 0.
    EXPECT_GT(plainToNormalised(37, -96.0f), 0.0f);
    EXPECT_NEAR(plainToNormalised(37, -96.0f), 7.8e-9f, 0.1e-9f);
}

TEST(ValueCurves, OutOfRangeValuesAreCarriedThroughWithoutClamping)
{
    EXPECT_TRUE(std::isnan(plainToNormalised(2, 100.0f)));  // A: Time below 125
    EXPECT_TRUE(std::isnan(plainToNormalised(7, 124.0f)));  // B: Time below 125
    EXPECT_EQ(plainToNormalised(30, 0.0f), -inf);           // Filter Freq 0
    EXPECT_EQ(plainToNormalised(13, 0.0f), -inf);           // Tempo Multiplier Continuous 0
    EXPECT_TRUE(std::isnan(plainToNormalised(30, -1.0f)));  // Filter Freq below 0
}

// A value a host hands over beyond the range reads as the nearer end, also where the curve itself
// wraps round a pole (Feedback at -150 would be 4.5, at -100 infinite) or has no value.
TEST(ValueCurves, ValuesOffTheRangeReadAsTheNearerEnd)
{
    struct Case
    {
        int32_t index;
        float plain;
        float expected;
    };
    const Case cases[] = {
        {16, -150.0f, 0.0f}, {16, -100.0f, 0.0f}, {16, -1e6f, 0.0f}, {16, -1.0f, 0.0f}, {16, 250.0f, 1.0f},
        {10, -1e6f, 0.0f},   {10, -240.0f, 0.0f}, {10, 1e6f, 1.0f},  {11, -1e6f, 0.0f}, {11, -590.9091f, 0.0f},
        {11, 1e6f, 1.0f},    {42, -1e6f, 0.0f},   {42, 1e6f, 1.0f},  {2, 100.0f, 0.0f}, {2, -5.0f, 0.0f},
        {2, 2000.0f, 1.0f},  {30, 0.0f, 0.0f},    {30, -1.0f, 0.0f}, {30, 1e9f, 1.0f},  {13, 0.0f, 0.0f},
        {13, 100.0f, 1.0f},  {37, -1e6f, 0.0f},   {37, 1e6f, 1.0f},  {18, -5.0f, 0.0f}, {18, inf, 1.0f},
        {18, -inf, 0.0f},    {18, nan, 0.0f},     {2, nan, 0.0f},
    };
    for (const auto& c : cases)
    {
        const float n = plainToNormalisedWithinRange(c.index, c.plain);
        EXPECT_NEAR(n, c.expected, 1e-6f) << c.index << " at " << c.plain;
        EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << c.index << " at " << c.plain;
    }
    // Within the range it is the curve.
    for (int32_t index = 0; index < 71; ++index)
    {
        const float mid = 0.5f * (parameterMinimum(index) + parameterMaximum(index));
        EXPECT_EQ(plainToNormalisedWithinRange(index, mid), std::clamp(plainToNormalised(index, mid), 0.0f, 1.0f))
            << index;
    }
}

TEST(ValueCurves, IndicesOutsideTheTableGiveZero)
{
    for (int32_t index : {71, -1, 1000, std::numeric_limits<int32_t>::min()})
    {
        EXPECT_EQ(plainToNormalised(index, 0.5f), 0.0f) << index;
        EXPECT_EQ(normalisedToPlain(index, 0.5f), 0.0f) << index;
        EXPECT_EQ(parameterMinimum(index), 0.0f) << index;
        EXPECT_EQ(parameterMaximum(index), 0.0f) << index;
        EXPECT_EQ(defaultPlainValue(index), 0.0f) << index;
        EXPECT_EQ(snapPlainValue(index, 0.5f), 0.0f) << index;
    }
}

TEST(ValueCurves, BoundsAndDefaultsMatchTheHostRecords)
{
    for (const WYParameterSpec& spec : parameterSpecs)
    {
        EXPECT_EQ(parameterMinimum(spec.mIndex), spec.mMinimum) << spec.mName;
        EXPECT_EQ(parameterMaximum(spec.mIndex), spec.mMaximum) << spec.mName;
        EXPECT_EQ(defaultPlainValue(spec.mIndex), spec.mDefaultValue) << spec.mName;
    }
}

// Every curve runs from its minimum at 0 to its maximum at 1, rises throughout, and its two
// directions are each other's inverse; a wrong constant in either direction breaks one of these.
TEST(ValueCurves, EveryCurveSpansItsRangeMonotonicallyAndInvertsItself)
{
    for (int32_t index = 0; index < 71; ++index)
    {
        const float lo = parameterMinimum(index);
        const float hi = parameterMaximum(index);
        EXPECT_NEAR(plainToNormalised(index, lo), 0.0f, 1e-5f) << index;
        EXPECT_NEAR(plainToNormalised(index, hi), 1.0f, 1e-5f) << index;
        EXPECT_EQ(normalisedToSnappedPlain(index, 0.0f), lo) << index;
        EXPECT_EQ(normalisedToSnappedPlain(index, 1.0f), hi) << index;

        float previous = normalisedToPlain(index, 0.0f);
        for (int step = 1; step <= 200; ++step)
        {
            const float v = float(step) / 200.0f;
            const float plain = normalisedToPlain(index, v);
            EXPECT_GT(plain, previous) << index << " at " << v;
            EXPECT_NEAR(plainToNormalised(index, plain), v, 2e-5f) << index << " at " << v;
            previous = plain;
        }
    }
}

TEST(ValueCurves, TheCurvedEndsMissTheirBoundsButSnappingReturnsThemExactly)
{
    struct EndCase
    {
        int32_t index;
        float normalised;
        float bound;
    };
    const EndCase cases[] = {
        {30, 1.0f, 20000.0f}, // Filter Freq
        {42, 1.0f, 10000.0f}, // Glide Time
        {11, 0.0f, 100.0f},   // Tempo MS
        {37, 0.0f, -96.0f},   // A: Output Gain
        {37, 1.0f, 12.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(normalisedToPlain(c.index, c.normalised), c.bound) << c.index;
        EXPECT_NEAR(normalisedToPlain(c.index, c.normalised), c.bound, 0.05f) << c.index;
        EXPECT_EQ(normalisedToSnappedPlain(c.index, c.normalised), c.bound) << c.index;
    }
}

TEST(ValueCurves, NormalisedToSnappedPlainAtTheStatedValues)
{
    const CurveCase cases[] = {
        {37, -10.5f, 0.5f},  // A: Output Gain
        {30, 112.0f, 0.25f}, // Filter Freq
        {30, 3560.0f, 0.75f},
        {42, 365.0f, 0.25f}, // Glide Time
        {2, 285.7f, 0.25f},  // A: Time
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalisedToSnappedPlain(c.index, c.normalised), c.plain) << c.index << " at " << c.normalised;
}

TEST(ValueCurves, LinearCurvesNeverReturnNegativeZero)
{
    for (int32_t index : {0, 3, 4, 12, 24})
        EXPECT_FALSE(std::signbit(normalisedToPlain(index, -0.0f))) << index;
}

TEST(ValueCurves, NonFiniteInputsDoNotTrap)
{
    // The curves carry NaN and the infinities through as IEEE values; snapping brings them back
    // to a bound.
    for (int32_t index = 0; index < 71; ++index)
    {
        for (float v : {nan, inf, -inf})
        {
            const float plain = normalisedToPlain(index, v);
            const float snapped = snapPlainValue(index, plain);
            EXPECT_GE(snapped, parameterMinimum(index)) << index;
            EXPECT_LE(snapped, parameterMaximum(index)) << index;
            (void)plainToNormalised(index, v);
        }
    }
}

} // namespace
