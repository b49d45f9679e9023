/*
 * Checks the arithmetic that moves a control's value: the next value up or down, the granularity
 * chosen by modifier keys, the size of a fine step, and snapping to the grid. Granularity 0 is
 * fine, 1 standard and 2 coarse. The next-value tests build a control on a plugin shared by the
 * suite and pass in the starting value, so no parameter has to be set first. The fine-step and
 * snapping tests call free functions with an index looked up by name and use no fixture.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNFineStep.h"
#include "controls/WYNInputMap.h"
#include "controls/tests/ControlTestSupport.h"

using namespace controls_test;

namespace
{
// The plugin is built once before the suite's first test and deleted after its last. The controls
// refer to its parameters, so none may outlive the suite.
class Stepping : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { plugin = new Plugin(); }
    static void TearDownTestSuite()
    {
        delete plugin;
        plugin = nullptr;
    }
    TestControl make(const char* name, WYNControl::Options options = {})
    {
        const int32_t i = indexOf(name);
        return TestControl(&plugin->parameter(i), static_cast<unsigned>(i), options);
    }
    static Plugin* plugin;
};
Plugin* Stepping::plugin = nullptr;

// The values are in plain units: from is the start, up and down are the expected neighbours at
// that granularity.
struct StepRow
{
    const char* parameter;
    int granularity;
    float from;
    float up;
    float down;
};
}  // namespace

TEST_F(Stepping, NextValuesPerGranularity)
{
    // A step goes to the next grid value and does not simply add the step: Mix at 55 goes to 60 or
    // 50 in coarse steps, Output Gain at 1 goes to 3 or 0. At an end the value stays. Where the
    // step size changes, the direction decides: Glide Time at 1000 goes up by 250 but down by 25.
    const std::vector<StepRow> rows = {
        // Mix: 1, 1 and 10, tenths below 10.
        {"Mix", 1, 50.0f, 51.0f, 49.0f},
        {"Mix", 2, 50.0f, 60.0f, 40.0f},
        {"Mix", 2, 55.0f, 60.0f, 50.0f},
        {"Mix", 1, 5.0f, 5.1f, 4.9f},
        {"Mix", 0, 9.9f, 10.0f, 9.8f},
        {"Mix", 1, 100.0f, 100.0f, 99.0f},
        {"Mix", 1, 0.0f, 0.1f, 0.0f},
        // Output Gain: 0.1, 0.5 and 3 dB.
        {"Output Gain", 0, 0.0f, 0.1f, -0.1f},
        {"Output Gain", 1, 0.0f, 0.5f, -0.5f},
        {"Output Gain", 2, 0.0f, 3.0f, -3.0f},
        {"Output Gain", 2, 1.0f, 3.0f, 0.0f},
        {"Output Gain", 1, 24.0f, 24.0f, 23.5f},
        {"Output Gain", 2, -36.0f, -33.0f, -36.0f},
        // A: Time: 0.1, 0.1 and 1.
        {"A: Time", 2, 500.0f, 501.0f, 499.0f},
        {"A: Time", 1, 500.0f, 500.1f, 499.9f},
        // Glide Time: 5, 25 and 50 ms, the last two ten times larger from 1000 ms up.
        {"Glide Time", 1, 1000.0f, 1250.0f, 975.0f},
        {"Glide Time", 1, 500.0f, 525.0f, 475.0f},
        {"Glide Time", 0, 1000.0f, 1005.0f, 995.0f},
        // Filter Freq: its coarse list.
        {"Filter Freq", 2, 500.0f, 630.0f, 400.0f},
        {"Filter Freq", 2, 510.0f, 630.0f, 500.0f},
        {"Filter Freq", 2, 20000.0f, 20000.0f, 16000.0f},
        {"Filter Freq", 2, 20.0f, 25.0f, 20.0f},
    };
    for (const auto& r : rows)
    {
        auto c = make(r.parameter);
        EXPECT_NEAR(c.nextValueUp(r.granularity, r.from), r.up, 1e-3f)
            << r.parameter << " g" << r.granularity << " up from " << r.from;
        EXPECT_NEAR(c.nextValueDown(r.granularity, r.from), r.down, 1e-3f)
            << r.parameter << " g" << r.granularity << " down from " << r.from;
    }
}

TEST_F(Stepping, CoarseStepUpNeverLowersTheValue)
{
    auto c = make("Filter Freq");
    // Starts on, between and at the ends of the list's entries. Equality is allowed because a
    // value at the end stays there.
    for (float x : {20.0f, 333.0f, 15000.0f, 19999.0f, 20000.0f})
        EXPECT_GE(c.nextValueUp(2, x), x) << x;
    for (float x : {20.0f, 333.0f, 15000.0f, 20000.0f})
        EXPECT_LE(c.nextValueDown(2, x), x) << x;
}

TEST_F(Stepping, WrapAroundAtTheEnds)
{
    WYNControl::Options wrap;
    wrap.wrapAround = true;
    // The plain values run from 0 to 2. With wrapAround a step past one end lands on the other;
    // without it, as in the last check, 2 stays 2.
    auto c = make("Tempo Mode", wrap);
    EXPECT_EQ(c.nextValueUp(1, 2.0f), 0.0f);
    EXPECT_EQ(c.nextValueDown(1, 0.0f), 2.0f);
    auto plain = make("Tempo Mode");
    EXPECT_EQ(plain.nextValueUp(1, 2.0f), 2.0f);
}

TEST_F(Stepping, GranularityFromModifiers)
{
    using WYNInputMap::granularityFromModifiers;
    const int ctrl = juce::ModifierKeys::commandModifier;
    const int shift = juce::ModifierKeys::shiftModifier;
    const int alt = juce::ModifierKeys::altModifier;
    // The second argument changes what no modifier means: standard at 0, coarse at 1. Ctrl alone
    // is fine in both, Shift swaps standard and coarse, Shift with Ctrl gives standard, and Alt
    // has no effect.
    EXPECT_EQ(granularityFromModifiers(ctrl, 0), 0);
    EXPECT_EQ(granularityFromModifiers(0, 0), 1);
    EXPECT_EQ(granularityFromModifiers(shift, 0), 2);
    EXPECT_EQ(granularityFromModifiers(shift | ctrl, 0), 1);
    EXPECT_EQ(granularityFromModifiers(alt, 0), 1);
    EXPECT_EQ(granularityFromModifiers(ctrl, 1), 0);
    EXPECT_EQ(granularityFromModifiers(0, 1), 2);
    EXPECT_EQ(granularityFromModifiers(shift, 1), 1);
}

TEST(FineStep, NeverJumpsOverAFinerPartOfTheGrid)
{
    struct Row
    {
        const char* parameter;
        bool up;
        float from;
        double step;
    };
    // On a boundary the step belongs to the side being entered: Filter Freq at 1000 moves up by 10
    // but down by 1, so no single-hertz value below 1000 is skipped.
    const std::vector<Row> rows = {
        {"Mix", true, 50.0f, 1.0},
        {"Mix", true, 5.0f, 0.1},
        {"Mix", false, 10.0f, 0.1},   // going below ten takes tenths
        {"Mix", true, 9.9f, 0.1},
        {"Filter Freq", true, 500.0f, 1.0},
        {"Filter Freq", false, 1000.0f, 1.0},  // from the decade of 1000 down into single hertz
        {"Filter Freq", true, 1000.0f, 10.0},
        {"Output Gain", true, 0.0f, 0.1},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(fineStepFrom(indexOf(r.parameter), r.up, r.from).value(), r.step, 1e-9)
            << r.parameter << (r.up ? " up from " : " down from ") << r.from;
    EXPECT_THROW(fineStepFrom(71, true, 0.0f), std::out_of_range);
}

TEST(Snapping, GridEndsAndNormalisedValues)
{
    struct Row
    {
        const char* parameter;
        int granularity;
        float plain;
        float snapped;
    };
    // Values go to the nearest grid point, the halves here go up (50.5 to 51, coarse 55 to 60),
    // and values out of range end at the limit (-3 to 0, 180 to 100).
    const std::vector<Row> rows = {
        {"Mix", 1, 50.4f, 50.0f},   {"Mix", 1, 50.5f, 51.0f},  {"Mix", 1, -3.0f, 0.0f},
        {"Mix", 1, 180.0f, 100.0f}, {"Mix", 2, 55.0f, 60.0f},  {"Output Gain", 1, 0.26f, 0.5f},
        {"Output Gain", 2, 23.0f, 24.0f}, {"Output Gain", 2, -35.0f, -36.0f}, {"Output Gain", 0, -0.04f, 0.0f},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(snapPlainValueAt(indexOf(r.parameter), r.granularity, r.plain), r.snapped, 1e-4f)
            << r.parameter << " g" << r.granularity << " " << r.plain;

    const int32_t freq = indexOf("Filter Freq");
    // Coarse snapping of a normalised value takes the nearest entry of the coarse list.
    const float n = snapNormalisedValue(freq, 2, plainToNormalised(freq, 540.0f));
    // 540 lies 40 from 500 and 90 from 630, so 500 wins. The tolerance covers the conversion to a
    // normalised value and back.
    EXPECT_NEAR(normalisedToPlain(freq, n), 500.0f, 0.5f);
    EXPECT_EQ(snapNormalisedValue(indexOf("Dry Pan"), 1, plainToNormalised(indexOf("Dry Pan"), -0.2f)),
              plainToNormalised(indexOf("Dry Pan"), 0.0f));
    // Just below the middle, the snapped pan must be plain zero and not negative zero. The two
    // compare equal, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(normalisedToPlain(indexOf("Dry Pan"),
                                                snapNormalisedValue(indexOf("Dry Pan"), 1, 0.4999f))));
}
