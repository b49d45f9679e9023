// Oversampler: filter lengths and latencies per rate, factor and quality; the measured round-trip
// delay; factor 1; reset; the stage's factor choice.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "dsp/QZVOversampler.h"

namespace {

// Runs an impulse through up, nothing, down; returns the index of the largest output sample.
uint32_t roundTripPeak(QZVOversampler& os, uint32_t block, uint32_t factor)
{
    QZVAudioBuffer<float> in(1, block), high(1, os.mUp.mDestCapacity), out(1, os.mDown.mDestCapacity);
    std::vector<float> y;
    for (int b = 0; b < 8; ++b)
    {
        std::fill(in.getChannel(0), in.getChannel(0) + block, 0.0f);
        if (b == 0)
            in.getChannel(0)[0] = 1.0f;
        uint32_t nHigh = 0, nOut = 0;
        os.mUp.processSrc(in, block, high, nHigh);
        EXPECT_EQ(nHigh, factor * block);
        os.mDown.processSrc(high, nHigh, out, nOut);
        EXPECT_EQ(nOut, block); // exactly one base-rate block back, every call
        y.insert(y.end(), out.getChannel(0), out.getChannel(0) + nOut);
    }
    uint32_t peak = 0;
    for (uint32_t i = 1; i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[peak]))
            peak = i;
    return peak;
}

TEST(OversamplerTest, LatencyTable)
{
    struct Case
    {
        double rate;
        uint32_t factor, quality, n, latency;
    };
    // The round trip delays by (N - 1) / factor + 1 base-rate samples: the down windows stay on
    // stored frames, which costs one sample over a window that reads past the history.
    const Case cases[] = {{44100, 2, 1, 177, 89}, {48000, 2, 1, 129, 65}, {88200, 2, 1, 117, 59},
                          {44100, 8, 8, 193, 25}, {48000, 8, 8, 177, 23}, {96000, 4, 8, 65, 17},
                          {192000, 2, 8, 33, 17}};
    for (const Case& c : cases)
    {
        QZVOversampler os;
        os.setup(256, 1, c.factor, c.quality, c.rate);
        EXPECT_EQ(os.mUp.mFilterLength, c.n) << c.rate;
        EXPECT_EQ(os.mDown.mFilterLength, c.n) << c.rate;
        EXPECT_EQ(os.mLatency, c.latency) << c.rate;
        EXPECT_EQ(os.mLatency, (c.n - 1) / c.factor + 1);
        EXPECT_EQ(roundTripPeak(os, 256, c.factor), os.mLatency) << c.rate;
    }
}

TEST(OversamplerTest, BlockPlanAndFactorOne)
{
    QZVOversampler os;
    os.setup(512, 2, 2, 1, 44100);
    EXPECT_EQ(os.mUp.mMaxSourceLength, 512u);
    EXPECT_EQ(os.mUp.mMaxDestLength, 1024u);
    EXPECT_EQ(os.mDown.mMaxSourceLength, 1024u);
    EXPECT_EQ(os.mLatency, 89u);

    QZVOversampler one;
    one.setup(512, 2, 1, 1, 44100);
    EXPECT_EQ(one.mUp.mMode, 0u);
    EXPECT_EQ(one.mDown.mMode, 0u);
    EXPECT_EQ(one.mLatency, 0u);
    EXPECT_EQ(roundTripPeak(one, 512, 1), 0u);

    QZVOversampler bad;
    EXPECT_THROW(bad.setup(64, 1, 2, 1, 7000), std::runtime_error);
}

TEST(OversamplerTest, ResetStartsAtTheValue)
{
    QZVOversampler os;
    os.setup(128, 1, 4, 8, 48000);
    os.reset(0.75f, 0.75f);
    QZVAudioBuffer<float> in(1, 128), high(1, os.mUp.mDestCapacity), out(1, os.mDown.mDestCapacity);
    std::fill(in.getChannel(0), in.getChannel(0) + 128, 0.75f);
    uint32_t nHigh = 0, nOut = 0;
    os.mUp.processSrc(in, 128, high, nHigh);
    os.mDown.processSrc(high, nHigh, out, nOut);
    ASSERT_EQ(nOut, 128u);
    for (uint32_t i = 0; i < nOut; ++i)
        ASSERT_NEAR(out.getChannel(0)[i], 0.75f, 1e-4f) << i;
}

TEST(OversamplerTest, StageFactorFollowsTheRate)
{
    const std::pair<double, uint32_t> cases[] = {{44100, 8}, {48000, 8}, {88200, 4}, {96000, 4},
                                                 {176400, 2}, {192000, 2}, {352800, 1}, {384000, 1}};
    for (const auto& [rate, factor] : cases)
        EXPECT_EQ(QZVOversamplingStage::factorFor(rate), factor) << rate;
    QZVOversamplingStage stage(256, 2, 48000);
    EXPECT_EQ(stage.mFactor, 8u);
    EXPECT_EQ(stage.mOversampler.mLatency, 23u);
    EXPECT_EQ(stage.mDelay.ring->getLength(), 256u + 23u);
}

} // namespace
