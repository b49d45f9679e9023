#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/LoopMapping.h"

// Valid multipliers as listed; anything outside (which the parameters' snapping normally prevents)
// takes the nearest end, and the beat stays finite.
TEST(LoopMapping, TempoMultiplierStaysInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float mode, discrete, continuous, expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0.25f}, {0, 1, 1, 0.5f},  {0, 2, 1, 1.0f},  {0, 3, 1, 2.0f},   {0, 4, 1, 4.0f},
        {0, 2.9f, 1, 1.0f}, {0, 5, 1, 4.0f},  {0, 70, 1, 4.0f}, {0, -1, 1, 0.25f}, {0, nan, 1, 1.0f},
        {1, 0, 0.25f, 0.25f}, {1, 0, 2.5f, 2.5f}, {1, 0, 0.0f, 0.25f}, {1, 0, -3.0f, 0.25f}, {1, 0, 9.0f, 4.0f},
        {1, 0, nan, 1.0f},
    };
    for (const Case& c : cases)
    {
        const float m = tempoMultiplier(c.mode, c.discrete, c.continuous);
        EXPECT_EQ(m, c.expected) << c.mode << " " << c.discrete << " " << c.continuous;
        const float beat = beatLengthFrames(1.0f, 120.0, 120.0f, 500.0f, m, 48000.0);
        EXPECT_TRUE(std::isfinite(beat));
        EXPECT_GT(beat, 0.0f);
    }
}

TEST(LoopMapping, BeatLength)
{
    // 120 BPM at 48 kHz: 24000 frames; multiplier 2 halves it.
    EXPECT_FLOAT_EQ(beatLengthFrames(1.0f, 0.0, 120.0f, 0.0f, 1.0f, 48000.0), 24000.0f);
    EXPECT_FLOAT_EQ(beatLengthFrames(1.0f, 0.0, 120.0f, 0.0f, 2.0f, 48000.0), 12000.0f);
    // Host tempo clamped to 30..300, NaN to 30.
    EXPECT_FLOAT_EQ(beatLengthFrames(0.0f, 1000.0, 0.0f, 0.0f, 1.0f, 48000.0), 9600.0f);
    EXPECT_FLOAT_EQ(beatLengthFrames(0.0f, std::nan(""), 0.0f, 0.0f, 1.0f, 48000.0), 96000.0f);
    // "MS": 100 ms with multiplier 4 is a beat of 25 ms.
    EXPECT_FLOAT_EQ(beatLengthFrames(2.0f, 0.0, 0.0f, 100.0f, 4.0f, 48000.0), 1200.0f);
}

// Feedback below 100 %: the longer line gets fb^(longer / shorter), so both decay alike per frame;
// targets that give no ratio (both 0, negative, not finite) count as equal and stay finite.
TEST(LoopMapping, DecayMatching)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double fb, a, b, expectA, expectB;
    };
    const Case cases[] = {
        {0.5, 250.0, 500.0, 0.5, 0.25},
        {0.5, 500.0, 250.0, 0.25, 0.5},
        {0.5, 300.0, 300.0, 0.5, 0.5},
        {0.5, 0.0, 0.0, 0.5, 0.5},
        {0.0, 0.0, 0.0, 0.0, 0.0},
        {0.0, 100.0, 200.0, 0.0, 0.0},
        {0.5, -3.0, -3.0, 0.5, 0.5},
        {0.5, -3.0, 200.0, 0.5, 0.5},
        {0.5, 0.0, 200.0, 0.5, 0.0},
        {0.5, 100.0, inf, 0.5, 0.5},
        {0.9, 1.0, 1000.0, 0.9, std::pow(0.9, 1000.0)},
    };
    for (const Case& c : cases)
    {
        const FeedbackPair g = matchFeedbackDecay(c.fb, c.a, c.b);
        EXPECT_TRUE(std::isfinite(g.a) && std::isfinite(g.b)) << c.fb << " " << c.a << " " << c.b;
        EXPECT_NEAR(g.a, c.expectA, 1e-6) << c.fb << " " << c.a << " " << c.b;
        EXPECT_NEAR(g.b, c.expectB, 1e-6) << c.fb << " " << c.a << " " << c.b;
    }
}
