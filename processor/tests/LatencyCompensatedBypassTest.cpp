// The latency-compensated bypass: the 50 ms crossfade between processed and dry signal, the jump
// after construction or reset, a change during a crossfade, and the delayed dry path.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "processor/LatencyCompensatedBypass.h"

namespace {

constexpr uint32_t kBlock = 480;
constexpr double kRate = 48000.0;

float smoothstep(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// Runs blocks with a constant dry input and a constant processed signal; returns channel 0 of the
// output, and checks that channel 1 matches it.
struct BypassRig
{
    LatencyCompensatedBypass bypass{2, 0, int32_t(kBlock), kRate};
    QZVAudioBuffer<float> in{2, kBlock};
    QZVAudioBuffer<float> out{2, kBlock};

    std::vector<float> blocks(int count, float dry, float processed)
    {
        std::vector<float> trace;
        for (int b = 0; b < count; ++b)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                {
                    in.mChannels[c][i] = dry;
                    out.mChannels[c][i] = processed;
                }
            bypass.pushDry(in, kBlock);
            bypass.advance(kBlock);
            bypass.mix(out, kBlock, 0);
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                EXPECT_EQ(out.mChannels[1][i], out.mChannels[0][i]);
                trace.push_back(out.mChannels[0][i]);
            }
        }
        return trace;
    }
};

// from + (to - from) g along the 50 ms ramp (2400 samples at 48 kHz) starting at sample `start`.
void expectCrossfade(const std::vector<float>& trace, std::size_t start, float from, float to)
{
    constexpr std::size_t kLength = 2400;
    for (std::size_t k = 0; k < kLength; ++k)
    {
        const float g = smoothstep(float(k + 1) / float(kLength));
        ASSERT_NEAR(trace[start + k], from + (to - from) * g, 2e-5f) << "sample " << k;
    }
}

TEST(LatencyCompensatedBypass, TheFirstChangeJumps)
{
    BypassRig r;
    r.bypass.setProcessing(false);
    const auto trace = r.blocks(2, 1.0f, 0.25f);
    for (float v : trace)
        ASSERT_EQ(v, 1.0f);
    EXPECT_FALSE(r.bypass.isProcessing());
}

TEST(LatencyCompensatedBypass, CrossfadesToDryAndBackIn50ms)
{
    BypassRig r;
    r.blocks(1, 1.0f, 0.25f); // clears the jump that follows construction
    r.bypass.setProcessing(false);
    auto trace = r.blocks(7, 1.0f, 0.25f);
    expectCrossfade(trace, 0, 0.25f, 1.0f);
    for (std::size_t k = 2400; k < trace.size(); ++k)
        ASSERT_EQ(trace[k], 1.0f) << k;
    EXPECT_FALSE(r.bypass.isProcessing());

    r.bypass.setProcessing(true);
    trace = r.blocks(7, 1.0f, 0.25f);
    expectCrossfade(trace, 0, 1.0f, 0.25f);
    for (std::size_t k = 2400; k < trace.size(); ++k)
        ASSERT_EQ(trace[k], 0.25f) << k;
    EXPECT_TRUE(r.bypass.isProcessing());
}

TEST(LatencyCompensatedBypass, OffAndOnWithin50msFinishesTheFadeThenFadesBack)
{
    BypassRig r;
    r.blocks(1, 1.0f, 0.25f);
    r.bypass.setProcessing(false);
    auto trace = r.blocks(2, 1.0f, 0.25f);
    r.bypass.setProcessing(true); // 20 ms into the fade to dry
    const auto rest = r.blocks(12, 1.0f, 0.25f);
    trace.insert(trace.end(), rest.begin(), rest.end());

    expectCrossfade(trace, 0, 0.25f, 1.0f);
    // The fade to dry ends, the state flips, and the next block starts the fade back.
    for (std::size_t k = 2400; k < 3360; ++k)
        ASSERT_EQ(trace[k], 1.0f) << k;
    expectCrossfade(trace, 3360, 1.0f, 0.25f);
    EXPECT_EQ(trace.back(), 0.25f);
    EXPECT_TRUE(r.bypass.isProcessing());
}

TEST(LatencyCompensatedBypass, AfterResetTheNextChangeJumps)
{
    BypassRig r;
    r.blocks(1, 1.0f, 0.25f);
    r.bypass.reset();
    r.bypass.setProcessing(false);
    const auto trace = r.blocks(1, 1.0f, 0.25f);
    EXPECT_EQ(trace.front(), 1.0f);
}

TEST(LatencyCompensatedBypass, TheDryPathIsDelayedByTheLatency)
{
    constexpr uint32_t block = 256, latency = 64;
    LatencyCompensatedBypass bypass(2, int32_t(latency), int32_t(block), kRate);
    QZVAudioBuffer<float> mono(1, block), out(2, block);
    bypass.setProcessing(false); // jumps: dry from the first block
    std::vector<float> trace;
    for (uint32_t b = 0; b < 3; ++b)
    {
        for (uint32_t i = 0; i < block; ++i)
        {
            mono.mChannels[0][i] = float(b * block + i + 1);
            out.mChannels[0][i] = out.mChannels[1][i] = -1.0f;
        }
        bypass.pushDry(mono, block);
        bypass.advance(block);
        bypass.mix(out, block, int32_t(latency));
        for (uint32_t i = 0; i < block; ++i)
        {
            ASSERT_EQ(out.mChannels[1][i], out.mChannels[0][i]);
            trace.push_back(out.mChannels[0][i]);
        }
    }
    for (std::size_t k = 0; k < trace.size(); ++k)
        ASSERT_EQ(trace[k], k < latency ? 0.0f : float(k - latency + 1)) << k;
}

TEST(LatencyCompensatedBypass, AMonoInputFillsEveryDryChannel)
{
    LatencyCompensatedBypass bypass(2, 0, int32_t(kBlock), kRate);
    QZVAudioBuffer<float> mono(1, kBlock), out(2, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        mono.mChannels[0][i] = float(i);
    bypass.setProcessing(false);
    bypass.pushDry(mono, kBlock);
    bypass.advance(kBlock);
    bypass.mix(out, kBlock, 0);
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(out.mChannels[0][i], float(i));
        ASSERT_EQ(out.mChannels[1][i], float(i));
    }
}

} // namespace
