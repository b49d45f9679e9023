// The delay visualiser's numbers: ring size, draining, levels, the delay-time position on the
// track (with its slope left of the start) and the refusal of a scale it cannot make.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "productdef/WYValueCurves.h"
#include "visualisers/DelayVizModel.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::vector<float> sine(uint32_t n, float amplitude, uint32_t start = 0)
{
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(0.05f * float(start + i));
    return v;
}

} // namespace

TEST(DelayVisModel, RingHoldsWholeBlocksForAThirtiethOfASecond)
{
    const struct
    {
        uint32_t block;
        double rate;
        uint32_t length;
    } cases[] = {{256, 48000.0, 1792},  {512, 48000.0, 2048}, {64, 44100.0, 1472}, {1, 48000.0, 1600},
                 {2048, 96000.0, 4096}, {128, 88200.0, 2944}, {0, 48000.0, 1600}, {256, 0.0, 1792}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(QZVDelayVizModel::ringLength(c.block, c.rate), c.length) << c.block << " @ " << c.rate;
        QZVDelayVizModel m(c.block, c.rate, 262.0f);
        EXPECT_EQ(m.ringSize(), c.length);
    }
}

TEST(DelayVisModel, PositionFollowsTheTimeCurveAndContinuesLeftOfTheStart)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    m.onValues(62.5f, 500.0f, 0.0f); // a beat of 500 ms: setting t is t / 2 ms
    const struct
    {
        float ms, x;
    } cases[] = {{62.5f, 14.5f}, {500.0f, 247.5f}, {250.0f, 14.5f + 233.0f * 0.5f}, {350.0f, 14.5f + 233.0f * plainToNormalised(2, 700.0f)}};
    for (const auto& c : cases)
        EXPECT_NEAR(*m.positionOf(c.ms), c.x, 0.05f) << c.ms;
    // Left of the start the line continues with the slope of the first 0.1 step, about 0.005959.
    EXPECT_NEAR(QZVDelayVizModel::slopeBelowStart(), 0.005959f, 1e-6);
    EXPECT_NEAR(*m.positionOf(52.5f), 14.5f + (-20.0f * 0.005959f) * 233.0f, 0.01f); // setting 105
}

TEST(DelayVisModel, RefusesAScaleUntilTheReferencesAreFiniteAndDistinct)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float ms125, ms1000;
        bool ok;
    } cases[] = {{0.0f, 0.0f, false},  {250.0f, 250.0f, false}, {nan, 500.0f, false}, {62.5f, inf, false},
                 {62.5f, 500.0f, true}, {500.0f, 62.5f, true}};
    for (const auto& c : cases)
    {
        QZVDelayVizModel m(256, 48000.0, 262.0f);
        EXPECT_FALSE(m.hasScale()) << "nothing before the first value record";
        EXPECT_FALSE(m.positionOf(100.0f).has_value());
        m.onValues(c.ms125, c.ms1000, 100.0f);
        EXPECT_EQ(m.hasScale(), c.ok) << c.ms125 << " " << c.ms1000;
        EXPECT_EQ(m.positionOf(100.0f).has_value(), c.ok);
        // With data but no scale the frame draws nothing and places nothing.
        const auto block = sine(256, 0.5f);
        m.onBlock(block.data(), 256);
        EXPECT_EQ(m.update(kFrame), c.ok);
        EXPECT_EQ(m.hasDrawn(), c.ok);
        if (c.ok)
        {
            EXPECT_TRUE(std::isfinite(m.drawn().x));
        }
    }
}

TEST(DelayVisModel, DrainsAtTheAudioRateAndDropsTheOldestWhenFull)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    const auto block = sine(256, 0.5f);
    for (int i = 0; i < 5; ++i)
        m.onBlock(block.data(), 256);
    EXPECT_EQ(m.ringFill(), 1280u);
    m.update(kFrame); // 800 samples a frame
    EXPECT_EQ(m.ringFill(), 480u);
    m.update(kFrame);
    EXPECT_EQ(m.ringFill(), 0u);
    for (int i = 0; i < 9; ++i)
        m.onBlock(block.data(), 256);
    EXPECT_EQ(m.ringFill(), 1792u) << "a full ring keeps its newest samples";
    std::vector<float> big(5000, 0.25f);
    m.onBlock(big.data(), 5000);
    EXPECT_EQ(m.ringFill(), 1792u) << "an oversized block is cut to the ring";
}

TEST(DelayVisModel, LevelsRiseWithTheSignalAndTheRingFadesInSilence)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    m.onValues(62.5f, 500.0f, 250.0f);
    m.setTarget(14.5f + 233.0f * 0.5f, 39.0f);
    // Half a second of a tone at -26 dBFS, 768 samples a frame against 800 drained.
    uint32_t t = 0;
    for (int f = 0; f < 30; ++f)
    {
        for (int b = 0; b < 3; ++b, t += 256)
        {
            const auto block = sine(256, 0.05f, t);
            m.onBlock(block.data(), 256);
        }
        m.update(kFrame);
    }
    // The slow RMS of that sine is -29.03 dB: (-29.03 + 45) / 33 of the absolute range.
    EXPECT_NEAR(m.absoluteLevel(), (-29.03f + 45.0f) / 33.0f, 0.02f);
    EXPECT_GT(m.relativeLevel(), 0.8f);
    EXPECT_GT(m.drawn().opacity, 0.9f);
    EXPECT_NEAR(m.drawn().x, 14.5f + 233.0f * 0.5f, 0.05f);
    // Silence: glow falls to 0 and, with the ring on its target, so does the opacity.
    for (int f = 0; f < 120; ++f)
    {
        for (int b = 0; b < 3; ++b)
        {
            const std::vector<float> zero(256, 0.0f);
            m.onBlock(zero.data(), 256);
        }
        m.update(kFrame);
    }
    EXPECT_LT(m.relativeLevel(), 0.01f);
    EXPECT_LT(m.drawn().opacity, 0.01f);
    // During a glide (delay away from the target) the ring shows, full at 1 pixel or more.
    m.onValues(62.5f, 500.0f, 300.0f);
    EXPECT_TRUE(m.update(kFrame));
    EXPECT_EQ(m.drawn().opacity, 1.0f);
    // A frame with nothing new to draw reports no change.
    EXPECT_FALSE(m.update(kFrame));
}

TEST(DelayVisModel, PositionIsClampedToFivePixelsOutsideTheElement)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    const auto block = sine(256, 0.5f);
    const struct
    {
        float ms, x;
    } cases[] = {{1.0f, -5.0f}, {5000.0f, 267.0f}};
    for (const auto& c : cases)
    {
        m.onValues(62.5f, 500.0f, c.ms);
        m.onBlock(block.data(), 256);
        m.update(kFrame);
        EXPECT_EQ(m.drawn().x, c.x) << c.ms;
    }
}

TEST(DelayVisModel, ResetClearsEnvelopesAndWaitsForData)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    m.onValues(62.5f, 500.0f, 250.0f);
    const auto block = sine(256, 0.5f);
    for (int i = 0; i < 4; ++i)
        m.onBlock(block.data(), 256);
    m.update(kFrame);
    EXPECT_GT(m.peak(), 0.0f);
    const float rel = m.relativeLevel();
    m.resetVisualisation();
    EXPECT_EQ(m.peak(), 0.0f);
    EXPECT_FALSE(m.dataArrived());
    EXPECT_FALSE(m.hasDrawn());
    EXPECT_EQ(m.relativeLevel(), rel) << "the levels stay";
    EXPECT_FALSE(m.update(kFrame)) << "nothing until a block arrives";
}

TEST(DelayVisModel, BrokenSamplesDoNotPoisonTheLevels)
{
    QZVDelayVizModel m(256, 48000.0, 262.0f);
    m.onValues(62.5f, 500.0f, 250.0f);
    std::vector<float> block = sine(256, 0.5f);
    block[10] = std::numeric_limits<float>::quiet_NaN();
    block[20] = std::numeric_limits<float>::infinity();
    m.onBlock(block.data(), 256);
    m.update(kFrame);
    EXPECT_TRUE(std::isfinite(m.relativeLevel()));
    EXPECT_TRUE(std::isfinite(m.absoluteLevel()));
    EXPECT_TRUE(std::isfinite(m.drawn().opacity));
}
