// The arithmetic of the engine's per-block mapping: quantisation, host tempo, delay frames, input
// modes, spring targets and panner amounts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/EngineMapping.h"

namespace {

using namespace engine_mapping;
using Slots = std::vector<QZVAbstractDSP::ParameterSlot>;

// 71 records with the given quantisation switches of line A on.
Slots slotsWithSwitches(std::initializer_list<int32_t> on)
{
    Slots s(71);
    for (auto& slot : s)
        slot.value = 0.0f;
    for (int32_t i : on)
        s[size_t(i)].value = 1.0f;
    return s;
}

EnabledNotes notesA(std::initializer_list<int32_t> on)
{
    return enabledNotes(noteSwitchesFrom(quantizeNoteValuesA), slotsWithSwitches(on));
}

TEST(EngineMapping, NoteSwitchesAreTheTenNoteValuesInAscendingOrder)
{
    const NoteSwitches a = noteSwitchesFrom(quantizeNoteValuesA);
    const NoteSwitches b = noteSwitchesFrom(quantizeNoteValuesB);
    ASSERT_EQ(a.count, 10u);
    ASSERT_EQ(b.count, 10u);
    const float expected[10] = {125.0f, 1000.0f / 6.0f, 187.5f, 250.0f, 1000.0f / 3.0f,
                                375.0f, 500.0f,         2000.0f / 3.0f, 750.0f, 1000.0f};
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(a.indices[i], int32_t(49 + i));
        EXPECT_EQ(b.indices[i], int32_t(59 + i));
        EXPECT_FLOAT_EQ(a.thousandths[i], expected[i]);
        EXPECT_EQ(a.thousandths[i], b.thousandths[i]);
    }
}

TEST(EngineMapping, OnlySwitchedOnNoteValuesCount)
{
    const EnabledNotes e = notesA({58, 50, 52});
    ASSERT_EQ(e.count, 3u);
    EXPECT_FLOAT_EQ(e.values[0], 1000.0f / 6.0f);
    EXPECT_FLOAT_EQ(e.values[1], 250.0f);
    EXPECT_FLOAT_EQ(e.values[2], 1000.0f);
    // Line B's switches do not count for line A.
    EXPECT_EQ(notesA({59, 68}).count, 0u);
}

struct QuantizeCase
{
    float time;
    float amount;
    std::initializer_list<int32_t> switches;
    float expected;
};

TEST(EngineMapping, QuantisationPullsTowardsTheNearestEnabledValue)
{
    const float trip16 = 1000.0f / 6.0f;
    const QuantizeCase cases[] = {
        // Full amount with only the quarter on snaps anything to a beat.
        {125.0f, 100.0f, {58}, 1000.0f},
        {999.0f, 100.0f, {58}, 1000.0f},
        // Nothing on, or no amount: unchanged.
        {333.0f, 100.0f, {}, 333.0f},
        {333.0f, 0.0f, {52, 55}, 333.0f},
        // Either side of the midpoint 208.333 between the sixteenth triplet and the sixteenth.
        {208.33f, 100.0f, {50, 52}, trip16},
        {208.34f, 100.0f, {50, 52}, 250.0f},
        // Half the amount moves halfway.
        {300.0f, 50.0f, {55}, 400.0f},
        // Beyond the last value: the last one; below the first: the first.
        {900.0f, 100.0f, {52, 55}, 500.0f},
        {125.0f, 100.0f, {55, 58}, 500.0f},
    };
    for (const QuantizeCase& c : cases)
        EXPECT_FLOAT_EQ(quantizeLineTime(c.time, c.amount, notesA(c.switches)), c.expected)
            << "time " << c.time << " amount " << c.amount;
}

TEST(EngineMapping, ATimeExactlyOnTheMidpointTakesTheShorterValue)
{
    const EnabledNotes e = notesA({50, 52});
    const float mid = e.values[0] + (e.values[1] - e.values[0]) * 0.5f;
    EXPECT_EQ(quantizeLineTime(mid, 100.0f, e), e.values[0]);
    EXPECT_EQ(quantizeLineTime(std::nextafter(mid, 1000.0f), 100.0f, e), e.values[1]);
}

TEST(EngineMapping, AHostTempoThatIsNoTempoLeavesTheLastGoodOne)
{
    HostTempo t(120.0);
    EXPECT_FALSE(t.update(120.0));
    EXPECT_TRUE(t.update(90.0));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 0.0, -0.0, -60.0})
    {
        EXPECT_FALSE(t.update(bad)) << bad;
        EXPECT_EQ(t.bpm(), 90.0) << bad;
    }
    // Tiny and huge but real tempi are tempi: the beat-length clamp bounds them.
    EXPECT_TRUE(t.update(1e-3));
    EXPECT_TRUE(t.update(1e6));
    EXPECT_EQ(t.bpm(), 1e6);
}

TEST(EngineMapping, LineBFollowsLineAAtTimeSyncZeroAndIsItselfAtHundred)
{
    const float beat = 24000.0f;
    EXPECT_DOUBLE_EQ(lineDelayFramesA(500.0f, beat), 12000.0);
    EXPECT_DOUBLE_EQ(lineDelayFramesB(500.0f, 250.0f, 0.0f, beat), 12000.0);
    EXPECT_DOUBLE_EQ(lineDelayFramesB(500.0f, 250.0f, 100.0f, beat), 6000.0);
    EXPECT_DOUBLE_EQ(lineDelayFramesB(1000.0f, 125.0f, 50.0f, beat), 13500.0);
}

TEST(EngineMapping, DelaysAreWholeFramesBelow80kHzOnly)
{
    EXPECT_EQ(roundDelayForRate(100.5, 48000.0), 101.0);
    EXPECT_EQ(roundDelayForRate(100.49, 79999.0), 100.0);
    EXPECT_EQ(roundDelayForRate(100.5, 88200.0), 100.5);
    EXPECT_EQ(roundDelayForRate(100.25, 96000.0), 100.25);
}

TEST(EngineMapping, InputModesBlendTheInputChannels)
{
    const float a[] = {inputModeBlendA(0.0f), inputModeBlendA(1.0f), inputModeBlendA(2.0f), inputModeBlendA(3.0f),
                       inputModeBlendA(std::numeric_limits<float>::quiet_NaN())};
    const float b[] = {inputModeBlendB(0.0f), inputModeBlendB(1.0f), inputModeBlendB(2.0f), inputModeBlendB(-1.0f)};
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 1.0f);
    EXPECT_EQ(a[2], 0.5f);
    EXPECT_EQ(a[3], 0.0f);
    EXPECT_EQ(a[4], 0.0f);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_EQ(b[2], 0.5f);
    EXPECT_EQ(b[3], 0.0f);
}

TEST(EngineMapping, SpringTargets)
{
    // Amount 100 %, on, automatic decay: full send, short gain 1, long gain 1.
    SpringTargets t = springTargets(100.0f, 1.0f, 0.0f, 30.0f, 0.0f, 50.0f, false, true);
    EXPECT_NEAR(t.send, 1.0f, 1e-6f);
    EXPECT_EQ(t.addDry, 0.0f);
    EXPECT_NEAR(t.shortGain, 1.0f, 1e-6f);
    EXPECT_NEAR(t.longGain, 1.0f, 1e-6f);
    EXPECT_EQ(t.rampMs, 200.0f);

    // Manual decay takes "Spring Decay"; switched off, no send.
    t = springTargets(50.0f, 0.0f, 0.0f, 30.0f, 1.0f, 50.0f, false, false);
    EXPECT_EQ(t.send, 0.0f);
    EXPECT_NEAR(t.longGain, 0.09f, 1e-6f);
    EXPECT_NEAR(t.shortGain, 1.4142135f - 0.41421354f * 0.09f, 1e-6f);

    // Add dry follows the send, scaled by min(2 mix, 1); the hold's release ramps in 50 ms.
    t = springTargets(50.0f, 1.0f, 1.0f, 0.0f, 0.0f, 25.0f, true, false);
    EXPECT_NEAR(t.send, std::sin(0.5f * 1.5707964f), 1e-6f);
    EXPECT_NEAR(t.addDry, t.send * 0.5f, 1e-6f);
    EXPECT_EQ(t.rampMs, 50.0f);
    EXPECT_EQ(springTargets(50.0f, 1.0f, 1.0f, 0.0f, 0.0f, 80.0f, true, true).rampMs, 200.0f);
    EXPECT_NEAR(springTargets(50.0f, 1.0f, 1.0f, 0.0f, 0.0f, 80.0f, true, true).addDry, t.send, 1e-6f);
}

TEST(EngineMapping, PannerAmountsSplitBinauralAndSpread)
{
    PannerAmounts p = pannerAmounts(0.0f, 0.0f);
    EXPECT_EQ(p.level, 100.0f);
    EXPECT_EQ(p.spectral, 0.0f);
    EXPECT_EQ(p.delay, 0.0f);
    EXPECT_EQ(p.phase, 0.0f);
    p = pannerAmounts(50.0f, 20.0f);
    EXPECT_NEAR(p.level, 40.0f, 1e-4f);
    EXPECT_NEAR(p.spectral, 50.0f, 1e-4f);
    EXPECT_NEAR(p.delay, 40.0f, 1e-4f);
    EXPECT_NEAR(p.phase, 20.0f, 1e-4f);
}

TEST(EngineMapping, LineOutputGainIsDecibels)
{
    EXPECT_FLOAT_EQ(lineOutputGain(0.0f), 1.0f);
    EXPECT_NEAR(lineOutputGain(-6.0f), 0.501187f, 1e-5f);
    EXPECT_NEAR(lineOutputGain(12.0f), 3.981072f, 1e-4f);
}

} // namespace
