// Zero-latency partitioned convolver: against a reference convolution for several response lengths
// and call patterns (full blocks, odd sizes, mixtures that cross partition boundaries), the worked
// delay of tap 4096, skipped partitions, and clear; spectra shared across convolvers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConvolutionReference.h"
#include "dsp/QZVPartitionedConvolver.h"

namespace {

using qzv::test::convolve;
using qzv::test::decayingNoise;
using qzv::test::noise;

// Runs the signal through in calls of the given lengths (repeated), writing at a non-zero offset of
// the buffer and in place; returns each channel's output.
std::vector<std::vector<float>> run(QZVPartitionedConvolver& conv, const std::vector<std::vector<float>>& x,
                                    const std::vector<uint32_t>& calls)
{
    const uint32_t channels = uint32_t(x.size());
    const size_t total = x[0].size();
    const uint32_t offset = 3;
    QZVAudioBuffer<float> io(channels, 128 + offset);
    std::vector<std::vector<float>> y(channels, std::vector<float>(total));
    size_t t = 0;
    for (size_t k = 0; t < total; ++k)
    {
        const uint32_t n = uint32_t(std::min<size_t>(calls[k % calls.size()], total - t));
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(x[c].begin() + t, x[c].begin() + t + n, io.getChannel(c) + offset);
        conv.process(io, io, n, offset);
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(io.getChannel(c) + offset, io.getChannel(c) + offset + n, y[c].begin() + t);
        t += n;
    }
    return y;
}

struct ConvCase
{
    uint32_t length;
    uint32_t channels;
    std::vector<uint32_t> calls;
    uint32_t tail = 0xffffffffu; // second-level partition length; the default: the convolver's choice
};

QZVPartitionedConvolver makeConvolver(uint32_t channels, uint32_t length, uint32_t tail)
{
    return tail == 0xffffffffu ? QZVPartitionedConvolver(channels, length) : QZVPartitionedConvolver(channels, length, tail);
}

class PartitionedConvolverMatches : public ::testing::TestWithParam<ConvCase>
{
};

TEST_P(PartitionedConvolverMatches, ReferenceConvolution)
{
    const ConvCase c = GetParam();
    const std::vector<float> h = decayingNoise(c.length, 11 + c.length);
    const size_t total = c.length + 3000;
    std::vector<std::vector<float>> x;
    for (uint32_t ch = 0; ch < c.channels; ++ch)
        x.push_back(noise(total, 100 + ch));

    QZVPartitionedConvolver conv = makeConvolver(c.channels, c.length, c.tail);
    if (c.tail != 0xffffffffu)
    {
        ASSERT_EQ(conv.mTailPartition, c.tail) << "the case asks for a second level";
    }
    ASSERT_TRUE(conv.passthrough);
    conv.loadImpulse(h.data(), c.length, -200.0f);
    EXPECT_FALSE(conv.passthrough);
    const auto y = run(conv, x, c.calls);

    // Float rounding grows with the length of the response; scale the tolerance by its energy.
    double energy = 0.0;
    for (float v : h)
        energy += double(v) * double(v);
    const double tolerance = 2e-6 * std::sqrt(energy * double(c.length)) + 1e-6;
    for (uint32_t ch = 0; ch < c.channels; ++ch)
    {
        const std::vector<double> ref = convolve(x[ch], h);
        for (size_t t = 0; t < total; ++t)
            ASSERT_NEAR(y[ch][t], ref[t], tolerance) << "channel " << ch << " t " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionedConvolverMatches,
    ::testing::Values(ConvCase{100, 1, {128}}, ConvCase{100, 2, {37}}, ConvCase{256, 2, {128}},
                      ConvCase{257, 1, {128, 50, 78, 128}}, ConvCase{384, 3, {1, 127, 128, 64}},
                      ConvCase{512, 2, {128}}, ConvCase{1000, 2, {37}}, ConvCase{1000, 3, {128, 50, 78, 128}},
                      ConvCase{2048, 2, {128, 128, 100, 28, 1, 127}}, ConvCase{4096, 1, {64, 64, 128}},
                      ConvCase{4096, 2, {7, 121, 128, 128, 65, 63}}, ConvCase{3000, 4, {113}},
                      // With a second level: whole blocks, odd calls, single samples, calls that cross
                      // the second level's blocks, a last partition cut short, four channels.
                      ConvCase{5000, 2, {128}, 1024}, ConvCase{5000, 2, {37}, 512},
                      ConvCase{9000, 1, {1, 127, 128, 64}, 256}, ConvCase{4100, 3, {7, 121, 128, 128, 65, 63}, 1024},
                      ConvCase{3000, 4, {113}, 256}, ConvCase{2600, 2, {128, 50, 78, 128}, 512},
                      // The convolver's own choice for a long response.
                      ConvCase{32768, 1, {128, 37, 100}}));

class PartitionedConvolverDelay : public ::testing::TestWithParam<uint32_t>
{
};

// A unit impulse at tap 4096 of an 8192-tap response.
TEST_P(PartitionedConvolverDelay, UnitImpulseAtTap4096DelaysBy4096)
{
    std::vector<float> h(8192, 0.0f);
    h[4096] = 1.0f;
    QZVPartitionedConvolver conv(1, 8192);
    conv.loadImpulse(h.data(), 8192, -60.0f);
    const std::vector<float> x = noise(4096 + 2000, 5);
    const auto y = run(conv, {x}, {GetParam()});
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[0][t], t < 4096 ? 0.0f : x[t - 4096], 1e-6) << "t " << t;
}

INSTANTIATE_TEST_SUITE_P(CallLengths, PartitionedConvolverDelay, ::testing::Values(128u, 37u));

TEST(PartitionedConvolver, UnitImpulseAtTapZeroReproducesTheInput)
{
    for (uint32_t calls : {128u, 1u, 37u, 100u})
    {
        std::vector<float> h(1024, 0.0f);
        h[0] = 1.0f;
        QZVPartitionedConvolver conv(2, 1024);
        conv.loadImpulse(h.data(), 1024, -60.0f);
        const std::vector<float> a = noise(1500, 6), b = noise(1500, 7);
        const auto y = run(conv, {a, b}, {calls, 128u});
        for (size_t t = 0; t < a.size(); ++t)
        {
            ASSERT_NEAR(y[0][t], a[t], 1e-6) << calls << " t " << t;
            ASSERT_NEAR(y[1][t], b[t], 1e-6) << calls << " t " << t;
        }
    }
}

TEST(PartitionedConvolver, NegligiblePartitionsAreSkipped)
{
    std::vector<float> h = decayingNoise(1024, 8);
    h[0] = 2.0f; // the largest tap
    // Partition 5: magnitudes summing to just under a thousandth of the largest tap: skipped at
    // -60 dB although not zero.
    for (uint32_t k = 0; k < 128; ++k)
        h[5 * 128 + k] = (k % 2 ? -1.0f : 1.0f) * 0.99f * (2.0f / 1000.0f / 128.0f);
    // Partition 6: a little more than that: kept.
    for (uint32_t k = 0; k < 128; ++k)
        h[6 * 128 + k] = 1.1f * (2.0f / 1000.0f / 128.0f);
    QZVPartitionedConvolver conv(1, 1024);
    conv.loadImpulse(h.data(), 1024, -60.0f);
    EXPECT_FALSE(conv.partitionActive(5));
    EXPECT_TRUE(conv.partitionActive(6));

    std::vector<float> expectedResponse = h;
    std::fill(expectedResponse.begin() + 5 * 128, expectedResponse.begin() + 6 * 128, 0.0f);
    const std::vector<float> x = noise(3000, 9);
    const auto y = run(conv, {x}, {128, 37});
    const std::vector<double> ref = convolve(x, expectedResponse);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[0][t], ref[t], 2e-5) << "t " << t;
}

TEST(PartitionedConvolver, ThresholdFollowsTheLargestSignedTap)
{
    // All taps negative: the threshold is negative, so a negligible partition and even the
    // partition of padding zeros beyond the 300 loaded taps are active.
    std::vector<float> negative(300, -0.5f);
    std::fill(negative.begin() + 128, negative.begin() + 256, -1e-30f);
    QZVPartitionedConvolver a(1, 512);
    a.loadImpulse(negative.data(), 300, -60.0f);
    for (uint32_t p = 0; p < a.mNumPartitions; ++p)
        EXPECT_TRUE(a.partitionActive(p)) << p;

    // Largest tap 0: exactly the partitions with a non-zero tap are active.
    std::vector<float> zeroMax(512, 0.0f);
    zeroMax[130] = -1e-30f;
    QZVPartitionedConvolver b(1, 512);
    b.loadImpulse(zeroMax.data(), 512, -60.0f);
    EXPECT_FALSE(b.partitionActive(0));
    EXPECT_TRUE(b.partitionActive(1));
    EXPECT_FALSE(b.partitionActive(2));
    EXPECT_FALSE(b.partitionActive(3));
}

TEST(PartitionedConvolver, ClearStartsOverAsIfNew)
{
    // Without and with a second level; before the clear, less than and more than its history.
    struct Case
    {
        uint32_t tail;
        size_t heard;
    };
    for (const Case c : {Case{0, 777}, Case{256, 777}, Case{256, 5000}})
    {
        const std::vector<float> h = decayingNoise(2000, 12);
        const std::vector<float> before = noise(c.heard, 13), after = noise(2500, 14);
        QZVPartitionedConvolver used(2, 2000, c.tail), fresh(2, 2000, c.tail);
        used.loadImpulse(h.data(), 2000, -120.0f);
        fresh.loadImpulse(h.data(), 2000, -120.0f);
        run(used, {before, before}, {50});
        used.clear();
        // The partial flag stays set in the used one; its next full block rebuilds the head overlap.
        const auto y = run(used, {after, after}, {128, 37});
        const auto z = run(fresh, {after, after}, {128, 37});
        for (size_t t = 0; t < after.size(); ++t)
            ASSERT_NEAR(y[0][t], z[0][t], 1e-6) << c.tail << " " << c.heard << " t " << t;
    }
}

TEST(PartitionedConvolver, NegligibleSecondLevelPartitionsAreSkipped)
{
    // 2048 taps, second level of 256 from tap 512: its partitions 0 .. 5.
    std::vector<float> h = decayingNoise(2048, 19);
    h[0] = 2.0f;
    // Partition 2 (taps 1024 .. 1279) just under -60 dB of the largest tap in sum: skipped; partition
    // 3 just over: kept.
    for (uint32_t k = 0; k < 256; ++k)
    {
        h[1024 + k] = (k % 2 ? -1.0f : 1.0f) * 0.99f * (2.0f / 1000.0f / 256.0f);
        h[1280 + k] = 1.1f * (2.0f / 1000.0f / 256.0f);
    }
    QZVPartitionedConvolver conv(1, 2048, 256);
    ASSERT_EQ(conv.mTail->count, 6u);
    conv.loadImpulse(h.data(), 2048, -60.0f);
    EXPECT_FALSE(conv.tailPartitionActive(2));
    EXPECT_TRUE(conv.tailPartitionActive(3));

    std::vector<float> expectedResponse = h;
    std::fill(expectedResponse.begin() + 1024, expectedResponse.begin() + 1280, 0.0f);
    const std::vector<float> x = noise(5000, 20);
    const auto y = run(conv, {x}, {128, 37});
    const std::vector<double> ref = convolve(x, expectedResponse);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[0][t], ref[t], 2e-5) << "t " << t;
}

TEST(PartitionedConvolver, LongResponsesGetASecondLevel)
{
    struct Case
    {
        uint32_t length, tail, headPartitions, tailPartitions;
    };
    for (const Case c : {Case{8192, 0, 64, 0}, Case{16384, 0, 128, 0}, Case{32768, 512, 8, 62},
                         Case{65536, 1024, 16, 62}, Case{131072, 2048, 32, 62}})
    {
        QZVPartitionedConvolver conv(2, c.length);
        EXPECT_EQ(conv.mTailPartition, c.tail) << c.length;
        EXPECT_EQ(conv.mNumPartitions, c.headPartitions) << c.length;
        EXPECT_EQ(conv.mTail ? conv.mTail->count : 0u, c.tailPartitions) << c.length;
    }
}

TEST(PartitionedConvolver, ResponseShorterThanItsLengthIsZeroPadded)
{
    // Built for 1000 taps, loaded with 300: the rest counts as zeros, nothing is read past.
    const std::vector<float> h = decayingNoise(300, 15);
    QZVPartitionedConvolver conv(1, 1000);
    conv.loadImpulse(h.data(), 300, -200.0f);
    const std::vector<float> x = noise(2000, 16);
    const auto y = run(conv, {x}, {128, 37});
    const std::vector<double> ref = convolve(x, h);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[0][t], ref[t], 2e-5) << "t " << t;
}

TEST(PartitionedConvolver, OneChannelInputFeedsEveryChannel)
{
    const std::vector<float> h = decayingNoise(600, 17);
    QZVPartitionedConvolver conv(2, 600);
    conv.loadImpulse(h.data(), 600, -200.0f);
    const std::vector<float> x = noise(1500, 18);
    QZVAudioBuffer<float> in(1, 128), out(2, 128);
    const std::vector<double> ref = convolve(x, h);
    for (size_t t = 0; t + 100 <= x.size(); t += 100)
    {
        std::copy(x.begin() + t, x.begin() + t + 100, in.getChannel(0));
        conv.process(in, out, 100, 0);
        for (uint32_t i = 0; i < 100; ++i)
        {
            ASSERT_NEAR(out.getChannel(0)[i], ref[t + i], 2e-5);
            ASSERT_NEAR(out.getChannel(1)[i], ref[t + i], 2e-5);
        }
    }
}

// Signal, silence long enough for every partition to hold zeros, and signal again, in calls of
// whole blocks, odd lengths and mixtures, with one level and with two (a short second-level
// partition, and a response long enough for the convolver's own second level): with the silent
// calls left out the output holds the same values as with all of them convolved, and calls were
// left out.
TEST(PartitionedConvolver, LeavingOutSilentCallsChangesNoOutput)
{
    struct Layout
    {
        uint32_t length;
        uint32_t tail;
    };
    for (const Layout layout : {Layout{8192, 0}, Layout{8192, 512}, Layout{32768, 0xffffffffu}})
    for (const std::vector<uint32_t>& calls :
         {std::vector<uint32_t>{128}, std::vector<uint32_t>{37}, std::vector<uint32_t>{128, 5, 64, 128, 59, 1}})
    {
        const uint32_t length = layout.length;
        const std::vector<float> h = decayingNoise(length, 81);
        std::vector<std::vector<float>> x(2, std::vector<float>(3000 + 3 * length + 1 + 2 * length + 2000, 0.0f));
        for (uint32_t c = 0; c < 2; ++c)
        {
            const std::vector<float> v = noise(x[c].size(), 82 + c);
            for (size_t t = 0; t < 3000; ++t)
                x[c][t] = v[t];
            x[c][3000 + 3 * length] = 0.25f;
            for (size_t t = x[c].size() - 2000; t < x[c].size(); ++t)
                x[c][t] = v[t];
        }
        QZVPartitionedConvolver shortcut = makeConvolver(2, length, layout.tail);
        QZVPartitionedConvolver full = makeConvolver(2, length, layout.tail);
        ASSERT_EQ(shortcut.mTail != nullptr, layout.tail != 0) << length;
        shortcut.loadImpulse(h.data(), length, -200.0f);
        full.loadImpulse(h.data(), length, -200.0f);
        full.silentShortcuts = false;
        const auto a = run(shortcut, x, calls);
        const auto b = run(full, x, calls);
        for (uint32_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < a[c].size(); ++t)
                ASSERT_EQ(a[c][t], b[c][t]) << "length " << length << " channel " << c << " t " << t
                                            << " first call " << calls[0];
        EXPECT_GT(shortcut.silentCalls, 0u);
        EXPECT_EQ(full.silentCalls, 0u);
    }
}

// Several blocks' tails summed in one pass against a pass a block, bit for bit, for K blocks a
// pass from 2 to the most and every phase (and one whose phase moves mid-run): one, two and three
// channels; responses whose partitions 2 or 3 are skipped, and ones too short for partitions
// from 3 up (or any tail); whole blocks, odd calls and mixtures; through a NaN, a silence long
// enough for the silent calls to take over (entered and left at every phase of a pass), a new
// response loaded mid-run without a clear, and a clear.
TEST(PartitionedConvolver, SeveralBlocksSummedInOnePassGiveTheBitsOfOnePassEach)
{
    struct Layout
    {
        uint32_t channels;
        uint32_t length;
        std::vector<uint32_t> zeroPartitions;
    };
    const std::vector<Layout> layouts = {{2, 2048, {}},     {1, 2048, {}}, {3, 2048, {}}, {2, 2048, {2}},
                                         {2, 2048, {3, 9}}, {2, 384, {}},  {2, 256, {}},  {1, 2048, {2, 4}}};
    const std::vector<std::vector<uint32_t>> patterns = {
        {128}, {37}, {64}, {100, 28}, {128, 5, 64, 128, 59, 1}};
    // Blocks a pass and phase; a phase past K moves by one every piece.
    struct Pass
    {
        uint32_t blocks, phase;
    };
    std::vector<Pass> passes;
    for (uint32_t blocks : {2u, 3u, 4u, QZVPartitionedConvolver::kMostBlocksPerPass})
        for (uint32_t phase = 0; phase < blocks; ++phase)
            passes.push_back({blocks, phase});
    passes.push_back({QZVPartitionedConvolver::kBlocksPerPass, 99});
    for (const Layout& layout : layouts)
        for (const auto& calls : patterns)
        {
            SCOPED_TRACE("channels " + std::to_string(layout.channels) + " length " + std::to_string(layout.length) +
                         " first call " + std::to_string(calls[0]));
            const uint32_t length = layout.length;
            auto response = [&](uint32_t seed) {
                std::vector<float> h = decayingNoise(length, seed);
                for (uint32_t p : layout.zeroPartitions)
                    std::fill(h.begin() + p * 128, h.begin() + (p + 1) * 128, 0.0f);
                return h;
            };
            const std::vector<float> h = response(91), h2 = response(92);
            // Signal with a NaN, a silence of more than the convolver's reach, signal again.
            const size_t silence = 3 * length + 2000;
            const size_t total = 5000 + silence + 4000;
            std::vector<std::vector<float>> x;
            for (uint32_t c = 0; c < layout.channels; ++c)
            {
                std::vector<float> v = noise(total, 93 + c);
                std::fill(v.begin() + 5000, v.begin() + 5000 + long(silence), 0.0f);
                x.push_back(v);
            }
            x[0][1234] = std::numeric_limits<float>::quiet_NaN();
            // In pieces: the new response after the first piece, the clear after the second.
            const size_t firstCut = 2111, secondCut = total - 1500;
            auto piece = [&](size_t from, size_t to) {
                std::vector<std::vector<float>> part;
                for (const auto& v : x)
                    part.emplace_back(v.begin() + long(from), v.begin() + long(to));
                return part;
            };
            // Each piece's output, channel by channel.
            auto play = [&](QZVPartitionedConvolver& conv, bool movePhase) {
                std::vector<std::vector<float>> out;
                auto keep = [&](const std::vector<std::vector<float>>& y) { out.insert(out.end(), y.begin(), y.end()); };
                conv.loadImpulse(h.data(), length, -60.0f);
                keep(run(conv, piece(0, firstCut), calls));
                conv.loadImpulse(h2.data(), length, -60.0f);
                conv.passPhase += movePhase ? 1 : 0;
                keep(run(conv, piece(firstCut, secondCut), calls));
                conv.clear();
                conv.passPhase += movePhase ? 1 : 0;
                keep(run(conv, piece(secondCut, total), calls));
                return out;
            };
            QZVPartitionedConvolver single(layout.channels, length);
            single.setBlocksPerPass(1);
            const auto want = play(single, false);
            EXPECT_EQ(single.sumsAhead, 0u);
            for (const Pass pass : passes)
            {
                SCOPED_TRACE("blocks a pass " + std::to_string(pass.blocks) + " phase " + std::to_string(pass.phase));
                QZVPartitionedConvolver several(layout.channels, length);
                several.setBlocksPerPass(pass.blocks);
                several.passPhase = pass.phase % pass.blocks;
                const auto got = play(several, pass.phase >= pass.blocks);
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < got.size(); ++k)
                {
                    ASSERT_EQ(got[k].size(), want[k].size());
                    for (size_t t = 0; t < got[k].size(); ++t)
                        ASSERT_EQ(0, std::memcmp(&got[k][t], &want[k][t], sizeof(float)))
                            << "piece and channel " << k << " t " << t << ": " << got[k][t] << " against "
                            << want[k][t];
                }
                EXPECT_GT(several.silentCalls, 0u);
                if (length >= 4 * 128)
                {
                    EXPECT_GT(several.sumsAhead, 0u);
                }
            }
        }
}

// Convolvers that take their spectra from the process's table play exactly what one with its own
// spectra plays, for one level and two, mono and stereo, whole blocks and odd calls; convolvers
// loaded with the same taps in the same layout hold one set between them, other taps or another
// layout their own.
TEST(PartitionedConvolver, SharedSpectraPlayTheBitsOfOwnOnes)
{
    struct Case
    {
        uint32_t length, channels;
        std::vector<uint32_t> calls;
    };
    for (const Case& c : {Case{8192, 2, {128}}, Case{8192, 1, {128, 37}}, Case{32768, 2, {128, 5, 64}},
                          Case{700, 2, {64}}})
    {
        const std::vector<float> h = decayingNoise(c.length, 91);
        std::vector<std::vector<float>> x;
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            x.push_back(noise(c.length + 2000, 92 + ch));
        const size_t setsBefore = QZVPartitionedConvolver::sharedSpectraCount();
        QZVPartitionedConvolver own(c.channels, c.length), first(c.channels, c.length), second(c.channels, c.length);
        own.loadImpulse(h.data(), c.length, -144.0f);
        first.loadSharedImpulse(h.data(), c.length, -144.0f);
        second.loadSharedImpulse(h.data(), c.length, -144.0f);
        EXPECT_EQ(QZVPartitionedConvolver::sharedSpectraCount(), setsBefore + 1) << c.length;
        EXPECT_EQ(&first.spectra(), &second.spectra()) << c.length;
        EXPECT_FALSE(own.sharesSpectra());
        // Another threshold, or the same taps in a layout of other partitions: spectra of their own.
        QZVPartitionedConvolver otherThreshold(c.channels, c.length), otherLayout(c.channels, c.length, 256);
        otherThreshold.loadSharedImpulse(h.data(), c.length, -60.0f);
        otherLayout.loadSharedImpulse(h.data(), c.length, -144.0f);
        EXPECT_NE(&otherThreshold.spectra(), &first.spectra()) << c.length;
        ASSERT_NE(otherLayout.mTailPartition, first.mTailPartition) << c.length;
        EXPECT_NE(&otherLayout.spectra(), &first.spectra()) << c.length;

        const auto a = run(own, x, c.calls), b = run(first, x, c.calls), d = run(second, x, c.calls);
        for (uint32_t ch = 0; ch < c.channels; ++ch)
        {
            ASSERT_EQ(std::memcmp(a[ch].data(), b[ch].data(), a[ch].size() * sizeof(float)), 0) << c.length << " " << ch;
            ASSERT_EQ(std::memcmp(a[ch].data(), d[ch].data(), a[ch].size() * sizeof(float)), 0) << c.length << " " << ch;
        }
    }
}

// Shared spectra live as long as any convolver holds them: one holder going leaves the other
// playing the same; a load on the audio thread's path (own spectra) keeps the shared ones held, so
// that thread never frees them; the next shared load lets them go, and the last holder's end
// releases its set. Loading the first taps again then builds them anew, with the same sound.
TEST(PartitionedConvolver, SharedSpectraLiveWhileAnyConvolverHoldsThem)
{
    const uint32_t length = 4096;
    const std::vector<float> h1 = decayingNoise(length, 93), h2 = decayingNoise(length, 94);
    const std::vector<float> x = noise(3 * length, 95);
    const size_t setsBefore = QZVPartitionedConvolver::sharedSpectraCount();
    const auto solo = [&](const std::vector<float>& h) {
        QZVPartitionedConvolver own(1, length);
        own.loadImpulse(h.data(), length, -144.0f);
        return run(own, {x}, {128})[0];
    };
    const std::vector<float> y1 = solo(h1), y2 = solo(h2);
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };

    auto a = std::make_unique<QZVPartitionedConvolver>(1, length);
    auto b = std::make_unique<QZVPartitionedConvolver>(1, length);
    a->loadSharedImpulse(h1.data(), length, -144.0f);
    b->loadSharedImpulse(h1.data(), length, -144.0f);
    a.reset();
    EXPECT_EQ(QZVPartitionedConvolver::sharedSpectraCount(), setsBefore + 1);
    EXPECT_TRUE(same(run(*b, {x}, {128})[0], y1));

    b->clear();
    b->loadImpulse(h2.data(), length, -144.0f);
    EXPECT_EQ(QZVPartitionedConvolver::sharedSpectraCount(), setsBefore + 1) << "held, not freed here";
    EXPECT_TRUE(same(run(*b, {x}, {128})[0], y2));

    b->clear();
    b->loadSharedImpulse(h2.data(), length, -144.0f);
    EXPECT_EQ(QZVPartitionedConvolver::sharedSpectraCount(), setsBefore + 1) << "the first set let go";
    EXPECT_TRUE(same(run(*b, {x}, {128})[0], y2));
    b.reset();
    EXPECT_EQ(QZVPartitionedConvolver::sharedSpectraCount(), setsBefore);

    QZVPartitionedConvolver c(1, length);
    c.loadSharedImpulse(h1.data(), length, -144.0f);
    EXPECT_TRUE(same(run(c, {x}, {128})[0], y1));
}

// Threads that load shared spectra for a few responses, each into its own convolvers, while the
// others play theirs: every output is the one of a convolver with its own spectra. Run under the
// thread sanitizer to show the table's hand-over.
TEST(PartitionedConvolver, SharedSpectraLoadedFromManyThreads)
{
    const uint32_t length = 2048;
    std::vector<std::vector<float>> responses;
    for (uint32_t r = 0; r < 3; ++r)
        responses.push_back(decayingNoise(length, 96 + r));
    const std::vector<float> x = noise(length + 1000, 99);
    std::vector<std::vector<float>> expected;
    for (const auto& h : responses)
    {
        QZVPartitionedConvolver own(1, length);
        own.loadImpulse(h.data(), length, -144.0f);
        expected.push_back(run(own, {x}, {128})[0]);
    }
    constexpr uint32_t kThreads = 4, kRounds = 12;
    std::vector<uint32_t> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            QZVPartitionedConvolver conv(1, length);
            for (uint32_t k = 0; k < kRounds; ++k)
            {
                const uint32_t r = (i + k) % 3;
                conv.clear();
                conv.loadSharedImpulse(responses[r].data(), length, -144.0f);
                const std::vector<float> y = run(conv, {x}, {128})[0];
                mismatches[i] += std::memcmp(y.data(), expected[r].data(), y.size() * sizeof(float)) != 0 ? 1 : 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t i = 0; i < kThreads; ++i)
        EXPECT_EQ(mismatches[i], 0u) << "thread " << i;
}

} // namespace
