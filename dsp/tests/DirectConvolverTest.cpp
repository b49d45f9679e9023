// Direct FIR: against a reference convolution for several kernel lengths and call patterns, in
// place, with a one-channel input, and the unit impulse a new kernel holds; a clear wherever the
// history stands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ConvolutionReference.h"
#include "dsp/QZVDirectConvolver.h"

namespace {

using qzv::test::convolve;
using qzv::test::noise;

TEST(FIRKernel, NewKernelIsAUnitImpulse)
{
    QZVFIRKernel kernel(5);
    EXPECT_TRUE(kernel.mUnit);
    EXPECT_EQ(kernel.mTaps[0], 1.0f);
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(kernel.mTaps[i], 0.0f);
    const float taps[2] = {0.5f, -0.25f};
    kernel.setTaps(taps, 2);
    EXPECT_FALSE(kernel.mUnit);
    EXPECT_EQ(kernel.mTaps[1], -0.25f);
    EXPECT_EQ(kernel.mTaps[2], 0.0f) << "taps beyond those given are zero";
}

struct DirectCase
{
    uint32_t taps, block;
    std::vector<uint32_t> calls; // repeated
};

class DirectConvolverMatches : public ::testing::TestWithParam<DirectCase>
{
};

TEST_P(DirectConvolverMatches, ReferenceConvolutionInPlaceOverTwoChannels)
{
    const DirectCase c = GetParam();
    const std::vector<float> h = noise(c.taps, 7 + c.taps);
    const size_t total = 2000;
    const std::vector<float> x0 = noise(total, 1), x1 = noise(total, 2);
    const std::vector<double> y0 = convolve(x0, h), y1 = convolve(x1, h);

    QZVDirectConvolver conv(2, c.block, c.taps);
    conv.mKernel.setTaps(h.data(), c.taps);
    QZVAudioBuffer<float> io(2, c.block);
    size_t t = 0;
    for (size_t k = 0; t < total; ++k)
    {
        const uint32_t n = uint32_t(std::min<size_t>(c.calls[k % c.calls.size()], total - t));
        std::copy(x0.begin() + t, x0.begin() + t + n, io.getChannel(0));
        std::copy(x1.begin() + t, x1.begin() + t + n, io.getChannel(1));
        conv.process(io, io, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            ASSERT_NEAR(io.getChannel(0)[i], y0[t + i], 1e-5) << "t " << t + i;
            ASSERT_NEAR(io.getChannel(1)[i], y1[t + i], 1e-5) << "t " << t + i;
        }
        t += n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectConvolverMatches,
                         ::testing::Values(DirectCase{1, 64, {64}}, DirectCase{7, 16, {16, 3, 1}},
                                           DirectCase{64, 128, {128, 37}}, DirectCase{256, 128, {128}},
                                           DirectCase{256, 128, {1, 127, 50, 128}}, DirectCase{300, 32, {32, 5}}));

TEST(DirectConvolver, OneChannelInputFeedsEveryHistory)
{
    const std::vector<float> h = noise(20, 3);
    const std::vector<float> x = noise(64, 4);
    QZVDirectConvolver conv(2, 64, 20);
    conv.mKernel.setTaps(h.data(), 20);
    QZVAudioBuffer<float> mono(1, 64);
    std::copy(x.begin(), x.end(), mono.getChannel(0));
    // In place: channel 1's history must still get the input, not channel 0's output.
    conv.process(mono, mono, 64);
    // The next call with two channels of silence shows what each history holds.
    QZVAudioBuffer<float> silence(2, 64), out(2, 64);
    conv.process(silence, out, 64);
    const std::vector<double> y = convolve([&] {
        std::vector<float> v = x;
        v.resize(128, 0.0f);
        return v;
    }(), h);
    for (uint32_t i = 0; i < 64; ++i)
    {
        ASSERT_NEAR(out.getChannel(0)[i], y[64 + i], 1e-5);
        ASSERT_NEAR(out.getChannel(1)[i], y[64 + i], 1e-5);
    }
}

// A cleared convolver plays what a new one plays, bit for bit, wherever its history stood (calls
// that move it on by odd steps, so the clears meet it at many places).
TEST(DirectConvolver, ClearedHistoryPlaysAsNew)
{
    const std::vector<float> h = noise(256, 5);
    const std::vector<float> x = noise(3000, 6);
    QZVDirectConvolver used(1, 128, 256);
    used.mKernel.setTaps(h.data(), 256);
    QZVAudioBuffer<float> io(1, 128), fresh(1, 128);
    size_t t = 0;
    for (uint32_t round = 0; round < 9; ++round)
    {
        // Move the history on by a length that differs every round, then clear.
        for (uint32_t k = 0; k <= round; ++k, t = (t + 97) % 2800)
        {
            std::copy(x.begin() + long(t), x.begin() + long(t) + 97, io.getChannel(0));
            used.process(io, io, 97);
        }
        used.clearHistory();
        QZVDirectConvolver made(1, 128, 256);
        made.mKernel.setTaps(h.data(), 256);
        for (const uint32_t n : {128u, 5u, 128u, 64u})
        {
            std::copy(x.begin(), x.begin() + n, io.getChannel(0));
            std::copy(x.begin(), x.begin() + n, fresh.getChannel(0));
            used.process(io, io, n);
            made.process(fresh, fresh, n);
            ASSERT_EQ(0, std::memcmp(io.getChannel(0), fresh.getChannel(0), n * sizeof(float))) << "round " << round;
        }
    }
}

TEST(DirectConvolver, NonFiniteInputLeavesNoTrace)
{
    QZVDirectConvolver conv(1, 8, 4);
    const float taps[4] = {1.0f, 0.5f, 0.25f, 0.125f};
    conv.mKernel.setTaps(taps, 4);
    QZVAudioBuffer<float> io(1, 8);
    io.getChannel(0)[0] = NAN;
    io.getChannel(0)[1] = INFINITY;
    io.getChannel(0)[2] = 1e-40f;
    conv.process(io, io, 8);
    for (int k = 0; k < 2; ++k)
    {
        for (uint32_t i = 0; i < 8; ++i)
            ASSERT_TRUE(io.getChannel(0)[i] == 0.0f) << i;
        conv.process(io, io, 8);
    }
}

} // namespace
