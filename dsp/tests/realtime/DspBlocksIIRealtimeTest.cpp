// The audio paths of the rate converters, the oversampler, the crossfaded switch, the FFT filter
// and the random generators inside the realtime sanitizer's real-time bracket. The sanitizer ends
// the program on any allocation, free, lock or blocking call in the bracket; the checks after each
// bracket make sure the bracketed code did the work it was meant to (a converter that returns no
// frames would pass the sanitizer trivially). Everything is built before the bracket, as it is
// built off the audio thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "dsp/QZVCrossfaded.h"
#include "dsp/QZVFIRDesigner.h"
#include "dsp/QZVOversampler.h"
#include "dsp/QZVRandom.h"
#include "dsp/QZVSRC.h"
#include "platform/RealtimeCheck.h"

namespace {

using RealtimeBracket = qzv::rt::RealtimeScope;

constexpr uint32_t kMaxBlock = 512;
constexpr uint32_t kChannels = 2;

// Host block lengths in the order a host might send them: full, odd, tiny, empty, one short of full.
constexpr uint32_t kLengths[] = {512, 147, 1, 300, 0, 511, 64, 2, 333, 512, 129, 7};
constexpr uint32_t kNumLengths = sizeof(kLengths) / sizeof(kLengths[0]);

void fillTone(QZVAudioBuffer<float>& b, uint32_t offset, uint32_t n, double rate)
{
    for (uint32_t c = 0; c < b.mNumChannels; ++c)
        for (uint32_t i = 0; i < n; ++i)
            b.getChannel(c)[i] =
                float(0.5 * std::sin(2.0 * M_PI * 997.0 * double(offset + i) / rate + 0.7 * double(c)));
}

// One channel's output stream, preallocated so the bracketed loop only writes into it.
struct Stream
{
    explicit Stream(size_t capacity) : y(capacity) {}
    // Never grows: a stream that would overflow keeps what fits and says so.
    void append(const float* x, uint32_t n)
    {
        if (size + n > y.size())
        {
            overflow = true;
            return;
        }
        std::copy(x, x + n, y.begin() + static_cast<std::ptrdiff_t>(size));
        size += n;
    }
    std::vector<float> y;
    size_t size = 0;
    bool overflow = false;
};

struct Conversion
{
    double source, dest;
};

// Runs totalFrames of a tone through src in blocks of the given lengths (cycled). Inside the bracket
// when bracketed; returns channel 1's output (channel 0 and 1 differ, so a channel mix-up shows).
template <typename T>
Stream convert(QZVSRC<T>& src, const uint32_t* lengths, uint32_t numLengths, uint32_t totalFrames, double rate,
               bool bracketed, uint32_t& maxDest)
{
    QZVAudioBuffer<float> in(kChannels, kMaxBlock), out(kChannels, src.mDestCapacity);
    Stream stream(size_t(double(totalFrames) * std::max(src.mDestSr / src.mSourceSr, 1.0)) + 4 * kMaxBlock);
    std::optional<RealtimeBracket> bracket;
    if (bracketed)
        bracket.emplace();
    maxDest = 0;
    uint32_t done = 0;
    for (uint32_t k = 0; done < totalFrames; ++k)
    {
        const uint32_t n = std::min(lengths[k % numLengths], totalFrames - done);
        fillTone(in, done, n, rate);
        uint32_t produced = 0;
        src.processSrc(in, n, out, produced);
        maxDest = std::max(maxDest, produced);
        if (produced <= src.mDestCapacity)
            stream.append(out.getChannel(1), produced);
        done += n;
    }
    return stream;
}

template <typename T>
class DspBlocksIIRealtimeTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DspBlocksIIRealtimeTyped, FloatTypes);

// Each mode with every host block length, compared with the same conversion in full blocks run
// outside the bracket: block boundaries must not change the output, and the frame count must follow
// the ratio.
TYPED_TEST(DspBlocksIIRealtimeTyped, ConverterModesWithVaryingBlocks)
{
    using T = TypeParam;
    const Conversion conversions[] = {{44100, 48000}, {48000, 96000}, {96000, 48000}};
    constexpr uint32_t kTotal = 48000;
    for (const Conversion& c : conversions)
        for (bool silenceDetect : {false, true})
        {
            QZVSRC<T> varying(silenceDetect), reference(silenceDetect);
            varying.setup(&kMaxBlock, nullptr, kChannels, 0, 0, c.source, c.dest);
            reference.setup(&kMaxBlock, nullptr, kChannels, 0, 0, c.source, c.dest);
            uint32_t maxDest = 0, maxDestReference = 0;
            const Stream y = convert(varying, kLengths, kNumLengths, kTotal, c.source, true, maxDest);
            const Stream r = convert(reference, &kMaxBlock, 1, kTotal, c.source, false, maxDestReference);

            SCOPED_TRACE(testing::Message() << c.source << " -> " << c.dest << " silenceDetect " << silenceDetect);
            EXPECT_LE(maxDest, varying.mDestCapacity);
            EXPECT_FALSE(y.overflow || r.overflow);
            const double expected = double(kTotal) * c.dest / c.source;
            // Both runs hold back at most one block's worth of the ratio's rounding.
            EXPECT_NEAR(double(y.size), expected, std::ceil(c.dest / c.source) + 1.0);
            const size_t common = std::min(y.size, r.size);
            ASSERT_GT(double(common), 0.9 * expected);
            double worst = 0.0, peak = 0.0;
            for (size_t i = 0; i < common; ++i)
            {
                worst = std::max(worst, double(std::fabs(y.y[i] - r.y[i])));
                if (i > common / 2)
                    peak = std::max(peak, double(std::fabs(y.y[i])));
            }
            EXPECT_LT(worst, 1e-5);
            EXPECT_NEAR(peak, 0.5, 0.01); // the tone passes at its level
        }
}

// Silence long enough for the silence detector to skip filtering, then a reset on the audio path (a
// host's transport jump) and a constant signal, for both the rational and the whole-number modes.
TYPED_TEST(DspBlocksIIRealtimeTyped, ConverterSilenceAndReset)
{
    using T = TypeParam;
    for (const Conversion& c : {Conversion{44100, 48000}, Conversion{48000, 96000}, Conversion{96000, 48000}})
    {
        QZVSRC<T> src(true);
        src.setup(&kMaxBlock, nullptr, kChannels, 0, 0, c.source, c.dest);
        QZVAudioBuffer<float> in(kChannels, kMaxBlock), out(kChannels, src.mDestCapacity);
        uint64_t total = 0;
        float last = 0.0f;
        bool skipped = false;
        {
            RealtimeBracket bracket;
            for (int block = 0; block < 80; ++block)
            {
                if (block == 40)
                {
                    src.reset(T(0.25));
                    for (uint32_t ch = 0; ch < kChannels; ++ch)
                        std::fill(in.getChannel(ch), in.getChannel(ch) + kMaxBlock, 0.25f);
                }
                uint32_t produced = 0;
                src.processSrc(in, kMaxBlock, out, produced);
                total += produced;
                skipped = skipped || src.mIsSilent;
                if (produced > 0)
                    last = out.getChannel(1)[produced - 1];
            }
        }
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.dest);
        EXPECT_NEAR(double(total), 80.0 * kMaxBlock * c.dest / c.source, std::ceil(c.dest / c.source) + 1.0);
        EXPECT_NEAR(last, 0.25f, 1e-3f); // out of silence, and started at the reset value
        // Only the single-precision converter detects silence; the rational mode never skips.
        EXPECT_EQ(skipped, (std::is_same_v<T, float> && c.source != 44100));
    }
}

// The block pattern of a 44.1 to 48 kHz host with a reset between blocks.
TYPED_TEST(DspBlocksIIRealtimeTyped, ConverterReset)
{
    using T = TypeParam;
    QZVSRC<T> src;
    src.setup(&kMaxBlock, nullptr, kChannels, 0, 0, 44100, 48000);
    QZVAudioBuffer<float> in(kChannels, kMaxBlock), out(kChannels, src.mDestCapacity);
    for (uint32_t c = 0; c < kChannels; ++c)
        std::fill(in.getChannel(c), in.getChannel(c) + kMaxBlock, 0.25f);
    uint32_t total = 0;
    float last = 0.0f;
    {
        RealtimeBracket bracket;
        for (int block = 0; block < 20; ++block)
        {
            if (block == 10)
                src.reset(T(0.25));
            uint32_t produced = 0;
            src.processSrc(in, 147, out, produced);
            total += produced;
            if (produced > 0)
                last = out.getChannel(0)[produced - 1];
        }
    }
    EXPECT_EQ(total, 20u * 160u); // 147 frames at 44.1 kHz are 160 at 48 kHz
    EXPECT_NEAR(last, 0.25f, 1e-3f);
}

TEST(DspBlocksIIRealtime, OversamplerRoundTrips)
{
    for (uint32_t factor : {2u, 8u})
    {
        QZVOversampler os;
        os.setup(kMaxBlock, kChannels, factor, factor == 2 ? 1 : 8, 48000);
        QZVAudioBuffer<float> in(kChannels, kMaxBlock), high(kChannels, os.mUp.mDestCapacity),
            out(kChannels, os.mDown.mDestCapacity);
        uint32_t totalIn = 0, totalOut = 0, mismatches = 0;
        {
            RealtimeBracket bracket;
            for (uint32_t k = 0; k < 3 * kNumLengths; ++k)
            {
                const uint32_t n = kLengths[k % kNumLengths];
                fillTone(in, totalIn, n, 48000);
                if (k == kNumLengths)
                    os.reset(0.0f, 0.0f);
                uint32_t nHigh = 0, nOut = 0;
                os.mUp.processSrc(in, n, high, nHigh);
                os.mDown.processSrc(high, nHigh, out, nOut);
                mismatches += nHigh != factor * n || nOut != n;
                totalIn += n;
                totalOut += nOut;
            }
        }
        EXPECT_EQ(mismatches, 0u) << factor; // one base-rate block back per call
        EXPECT_EQ(totalOut, totalIn) << factor;
    }
}

TYPED_TEST(DspBlocksIIRealtimeTyped, CrossfadedSwitch)
{
    using T = TypeParam;
    constexpr uint32_t kBlock = 256;
    const QZVAudioConfig config{int32_t(kBlock), 48000.0, nullptr, kChannels};
    for (int32_t curve : {0, 1})
    {
        QZVCrossfaded<T, int> sw(config, curve);
        sw.setCrossfadeTime(T(5));
        std::vector<T> from(kBlock, T(1)), to(kBlock, T(-1)), out(kBlock);
        int crossfadingBlocks = 0;
        {
            RealtimeBracket bracket;
            for (int block = 0; block < 60; ++block)
            {
                if (block % 10 == 0)
                    sw.setValue(block / 10);
                if (block == 45)
                    sw.setCrossfadeTime(T(1));
                sw.update(kBlock);
                crossfadingBlocks += sw.isCrossfading();
                sw.crossfade(from.data(), to.data(), out.data(), kBlock);
            }
        }
        EXPECT_EQ(sw.getCurrent(), 5) << curve;
        EXPECT_FALSE(sw.isCrossfading()) << curve;
        EXPECT_GT(crossfadingBlocks, 0) << curve;
        EXPECT_EQ(out[kBlock - 1], T(1)) << curve; // settled: the current rendering alone
    }
}

TYPED_TEST(DspBlocksIIRealtimeTyped, FFTFilterDirectAndTransformed)
{
    using T = TypeParam;
    constexpr uint32_t kTaps = 129, kLongest = 2048;
    std::vector<T> kernel(kTaps), input(kLongest + kTaps - 1), output(kLongest);
    for (uint32_t t = 0; t < kTaps; ++t)
        kernel[t] = T(std::sin(0.3 * t) / (1.0 + t));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = T(std::cos(0.05 * double(i)) + 0.25 * std::sin(1.3 * double(i)));
    QZVFFTFilter<T> filter;
    filter.setup(kTaps);
    filter.setKernel(kernel.data(), kTaps, false);
    ASSERT_GT(filter.getCrossover(), 1);
    const uint32_t counts[] = {1, 16, uint32_t(filter.getCrossover()) - 1, uint32_t(filter.getCrossover()),
                               1000, kLongest};
    double worst = 0.0;
    for (uint32_t count : counts)
    {
        {
            RealtimeBracket bracket;
            filter.process(input.data(), output.data(), count);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            double expected = 0.0;
            for (uint32_t t = 0; t < kTaps; ++t)
                expected += double(kernel[kTaps - 1 - t]) * double(input[i + t]);
            worst = std::max(worst, std::fabs(double(output[i]) - expected));
        }
    }
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-10;
    EXPECT_LT(worst, tolerance);
}

TEST(DspBlocksIIRealtime, RandomFills)
{
    constexpr uint32_t kBlock = 512;
    QZVRandom slow;
    QZVFastRandom fast;
    QZVNoiseTable table(kBlock, 1);
    std::vector<double> a(kBlock), b(kBlock);
    double lowest = 1.0, highest = -1.0; // lowest is counted from each block's lower bound
    {
        RealtimeBracket bracket;
        for (int block = 0; block < 20; ++block)
        {
            const double lo = -1.0 + 0.01 * (block % 3);
            slow.fill(a.data(), kBlock, lo, 1.0);
            fast.fill(b.data(), kBlock, lo, 1.0);
            if (block % 5 == 0)
            {
                slow.seed(uint32_t(block));
                fast.seed(uint32_t(block));
                table.reseed(uint32_t(block));
            }
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                lowest = std::min({lowest, a[i] - lo, b[i] - lo});
                highest = std::max({highest, a[i], b[i]});
            }
        }
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 1.0);
    EXPECT_GT(highest, 0.99); // the values span the range, not a stuck generator
    EXPECT_NE(table.mTable.data()[0], table.mTable.data()[1]);
}

} // namespace
