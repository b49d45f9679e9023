// Sample-rate converter: setup figures, error texts, per-block frame counts, measured latency,
// reset, silence skipping and the measured quality of every preset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/QZVSRC.h"
#include "vector/QZVKernel.h"

namespace {

template <typename T>
void setupBySource(QZVSRC<T>& src, uint32_t len, uint32_t channels, uint32_t quality, uint32_t minPhase, double from,
                   double to)
{
    ASSERT_EQ(src.setup(&len, nullptr, channels, quality, minPhase, from, to), 0);
}

std::string setupError(double from, double to)
{
    QZVSRC<double> src;
    uint32_t len = 64;
    try
    {
        src.setup(&len, nullptr, 1, 0, 0, from, to);
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_FALSE(src.mSetupSuccess);
        EXPECT_EQ(src.mSourceSr, 0.0); // nothing stored before the checks
        return e.what();
    }
    return "";
}

TEST(SRCTest, SetupWorkedFigures)
{
    struct Case
    {
        double from, to;
        uint32_t quality, minPhase;
        uint32_t mode, n, prefill;
        double latency;
    };
    // Latencies are the delays measured in LatencyIsTheMeasuredDelay.
    const Case cases[] = {
        {44100, 44100, 0, 0, 0, 0, 0, 0.0},
        {44100, 88200, 0, 0, 1, 261, 131, 132.0},
        {88200, 44100, 0, 0, 2, 261, 261, 65.0},
        {44100, 88200, 1, 0, 1, 177, 89, 90.0},
        {44100, 352800, 8, 0, 1, 193, 25, 104.0},
        {44100, 48000, 0, 0, 1, 20875, 130, (130.0 * 160 - 10437) / 147},
        {44100, 48000, 4, 1, 1, 53215, 332, 0.0},
    };
    for (const Case& c : cases)
    {
        QZVSRC<double> src;
        setupBySource(src, 512, 2, c.quality, c.minPhase, c.from, c.to);
        EXPECT_EQ(src.mMode, c.mode) << c.from << "->" << c.to;
        EXPECT_EQ(src.mFilterLength, c.n) << c.from << "->" << c.to;
        EXPECT_EQ(src.mPrefill, c.prefill) << c.from << "->" << c.to;
        EXPECT_DOUBLE_EQ(src.getLatency(), c.latency) << c.from << "->" << c.to;
        if (c.mode != 0)
        {
            EXPECT_EQ(src.mFilterLength % 2, 1u);
            EXPECT_EQ(src.mSourceCirc->getLength(),
                      src.mPrefill + src.mMaxSourceLength + uint32_t(std::ceil(src.mRatio)));
        }
    }

    QZVSRC<double> a;
    setupBySource(a, 512, 1, 0, 0, 44100, 88200);
    EXPECT_NEAR(a.mCutoff, 0.476565, 1e-6);
    EXPECT_NEAR(a.mKaiserBeta, 13.58766, 1e-5);
    EXPECT_EQ(a.mMaxDestLength, 1024u);

    QZVSRC<double> r;
    setupBySource(r, 512, 1, 0, 0, 44100, 48000);
    EXPECT_TRUE(r.mIsFractional);
    EXPECT_EQ(r.mGcd, 300u);
    EXPECT_EQ(r.mUpFactor, 160u);
    EXPECT_EQ(r.mDownFactor, 147u);
    EXPECT_EQ((r.mFilterLength - 1) % 294, 0u);

    QZVSRC<double> m;
    setupBySource(m, 512, 1, 4, 1, 44100, 48000);
    EXPECT_EQ(m.mStopbandDb, 198.0);

    // Quality 9 is quality 2.
    QZVSRC<double> q9, q2;
    setupBySource(q9, 64, 1, 9, 0, 48000, 96000);
    setupBySource(q2, 64, 1, 2, 0, 48000, 96000);
    EXPECT_EQ(q9.mFilterLength, q2.mFilterLength);
    EXPECT_EQ(q9.mStopbandDb, 162.0);

    // Planning by destination length.
    QZVSRC<float> byDest;
    const uint32_t dest = 1000;
    ASSERT_EQ(byDest.setup(nullptr, &dest, 1, 1, 0, 96000, 48000), 0);
    EXPECT_EQ(byDest.mMaxSourceLength, 2000u);
    EXPECT_EQ(byDest.mMaxDestLength, 1000u);
}

TEST(SRCTest, SetupRefusals)
{
    EXPECT_EQ(setupError(7999.9, 48000), "QZVSRC: source Sr is out of bounds");
    EXPECT_EQ(setupError(48000, 7999.5), "QZVSRC: dest Sr is out of bounds");
    EXPECT_EQ(setupError(5e9, 48000), "QZVSRC: source Sr is out of bounds");
    // A whole-number ratio beyond what a filter can serve.
    EXPECT_EQ(setupError(8000, 8000.0 * 8192), "QZVSRC: source Sr is out of bounds");

    QZVSRC<double> floored;
    uint32_t len = 64;
    floored.setup(&len, nullptr, 1, 0, 0, 8000.5, 16000.9);
    EXPECT_EQ(floored.mSourceSr, 8000.0);
    EXPECT_EQ(floored.mDestSr, 16000.0);

    // Both lengths given: code 1, not set up.
    QZVSRC<double> both;
    EXPECT_EQ(both.setup(&len, &len, 1, 0, 0, 44100, 48000), 1);
    EXPECT_FALSE(both.mSetupSuccess);

    // A second setup throws and leaves the first configuration working.
    QZVSRC<float> twice;
    setupBySource(twice, 64, 1, 0, 0, 44100, 88200);
    try
    {
        twice.setup(&len, nullptr, 1, 0, 0, 48000, 96000);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QZVSRC: can't call setup twice");
    }
    EXPECT_EQ(twice.mSourceSr, 44100.0);
    QZVAudioBuffer<float> in(1, 64), out(1, 200);
    uint32_t produced = 0;
    twice.processSrc(in, 64, out, produced);
    EXPECT_EQ(produced, 128u);
}

TEST(SRCTest, ProcessRefusals)
{
    QZVAudioBuffer<float> in(1, 600), out(1, 2000);
    uint32_t produced = 0;
    QZVSRC<float> unset;
    try
    {
        unset.processSrc(in, 1, out, produced);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QZVSRC: mSetupSuccess != true");
    }
    for (const auto& [from, to] : {std::pair{44100.0, 44100.0}, std::pair{44100.0, 88200.0},
                                   std::pair{88200.0, 44100.0}, std::pair{44100.0, 48000.0}})
    {
        QZVSRC<float> src;
        setupBySource(src, 512, 1, 1, 0, from, to);
        try
        {
            src.processSrc(in, 513, out, produced);
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "QZVSRC: sourceLength is too big");
        }
    }
}

// Rates a host may set that are not whole, or whose exact ratio reduces to terms too large for a
// filter (almost-equal rates: 44100/44101): whole-number factors stay exact, everything else
// converts at the nearest fraction within the bounds, and nothing throws.
TEST(SRCTest, RatesThatAreNotWholeOrReduceToLargeTermsConvert)
{
    struct Case
    {
        double from, to;
        uint32_t mode;   // 0 same rate, 1 up, 2 down
        bool fractional;
        double ratio;    // whole-number cases: the exact factor
    };
    const Case cases[] = {
        {44100.25, 8 * 44100.25, 1, false, 8.0},     // the tape stage's oversampler
        {44100.5, 2 * 44100.5, 1, false, 2.0},
        {47999.99, 8 * 47999.99, 1, false, 8.0},
        {8 * 48000.5, 48000.5, 2, false, 8.0},
        {88111.888, 4 * 88111.888, 1, false, 4.0},
        {176223.776, 2 * 176223.776, 1, false, 2.0},
        {44101, 44100, 0, false, 1.0},               // 44100/44101: 1 is nearest (23 ppm)
        {48000, 47999, 0, false, 1.0},
        {44101, 48000, 1, true, 0.0},
        {44100, 44144.1, 1, true, 0.0},              // pulled up by 1.001
        {48000, 88111.888, 1, true, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        QZVSRC<double> src;
        uint32_t len = 256;
        ASSERT_NO_THROW(src.setup(&len, nullptr, 1, 0, 0, c.from, c.to));
        ASSERT_TRUE(src.mSetupSuccess);
        EXPECT_EQ(src.mMode, c.mode);
        EXPECT_EQ(src.mIsFractional, c.fractional);
        double got = c.mode == 0 ? 1.0 : (c.mode == 1 ? src.mRatio : 1.0 / src.mRatio);
        if (!c.fractional && c.mode != 0)
        {
            EXPECT_EQ(src.mRatio, c.ratio);
        }
        if (c.fractional)
        {
            EXPECT_LE(std::max(src.mUpFactor, src.mDownFactor), QZVSRC<double>::kMaxRatioTerm);
            got = double(src.mUpFactor) / double(src.mDownFactor);
        }
        const double error = std::abs(got / (c.to / c.from) - 1.0);
        EXPECT_LT(error, 3e-5);

        // Converts a long run at the rate it promises, with finite output, across the counters'
        // wrap.
        QZVAudioBuffer<float> in(1, len), out(1, src.mDestCapacity);
        for (uint32_t i = 0; i < len; ++i)
            in.getChannel(0)[i] = std::sin(0.01f * float(i));
        uint64_t total = 0;
        const int blocks = int(3.0 * c.from / len);
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            uint32_t produced = 0;
            src.processSrc(in, len, out, produced);
            total += produced;
            for (uint32_t i = 0; i < produced; ++i)
                finite = finite && std::isfinite(out.getChannel(0)[i]);
        }
        EXPECT_TRUE(finite);
        const double expected = double(blocks) * len * c.to / c.from;
        EXPECT_LT(std::abs(double(total) - expected), 2.0 + expected * error * 1.01);
    }
}

TEST(SRCTest, FramesPerBlock)
{
    // 2x up, N 261, prefill 131: 64 frames give 128 from the first block on.
    QZVSRC<float> up;
    setupBySource(up, 64, 2, 0, 0, 44100, 88200);
    QZVAudioBuffer<float> in(2, 600), out(2, 2000);
    uint32_t produced = 0;
    for (int b = 0; b < 4; ++b)
    {
        up.processSrc(in, 64, out, produced);
        EXPECT_EQ(produced, 128u);
    }

    // 2x down: 64 frames give 32; 65 give 32 and keep one frame for the next call.
    QZVSRC<float> down;
    setupBySource(down, 65, 2, 0, 0, 88200, 44100);
    down.processSrc(in, 64, out, produced);
    EXPECT_EQ(produced, 32u);
    down.processSrc(in, 65, out, produced);
    EXPECT_EQ(produced, 32u);
    down.processSrc(in, 65, out, produced);
    EXPECT_EQ(produced, 33u);

    // 44.1 to 48 kHz: 147-frame blocks give 160 each from the first call.
    QZVSRC<double> r147;
    setupBySource(r147, 147, 2, 0, 0, 44100, 48000);
    for (int b = 0; b < 700; ++b) // past one second, so the counters wrap
    {
        r147.processSrc(in, 147, out, produced);
        ASSERT_EQ(produced, 160u) << b;
    }
    EXPECT_LT(r147.mDestPos, 48000u + 160u);

    // 512-frame blocks: 557 or 558, the running total within a frame of 512 x 160 / 147.
    QZVSRC<float> r512;
    setupBySource(r512, 512, 1, 0, 0, 44100, 48000);
    std::vector<uint32_t> counts;
    uint64_t total = 0;
    for (int b = 0; b < 300; ++b)
    {
        r512.processSrc(in, 512, out, produced);
        counts.push_back(produced);
        total += produced;
        ASSERT_TRUE(produced == 557u || produced == 558u) << b;
        ASSERT_LE(std::fabs(double(total) - (b + 1) * 512.0 * 160.0 / 147.0), 1.0) << b;
    }
    const std::vector<uint32_t> start(counts.begin(), counts.begin() + 6);
    EXPECT_EQ(start, (std::vector<uint32_t>{557, 558, 557, 557, 557, 558}));
}

TEST(SRCTest, SameRateCopiesAndMatchesChannels)
{
    QZVSRC<double> same;
    setupBySource(same, 32, 2, 0, 0, 48000, 48000);
    QZVAudioBuffer<float> mono(1, 32), stereo(2, 32);
    for (uint32_t i = 0; i < 32; ++i)
        mono.getChannel(0)[i] = float(i) - 7.5f;
    uint32_t produced = 0;
    same.processSrc(mono, 32, stereo, produced);
    EXPECT_EQ(produced, 32u);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 32; ++i)
            ASSERT_EQ(stereo.getChannel(c)[i], float(i) - 7.5f);
    EXPECT_EQ(same.getLatency(), 0.0);
}

// Runs an impulse through and returns the centroid of the squared response in output samples.
template <typename T>
double measuredDelay(double from, double to, uint32_t quality, uint32_t block)
{
    QZVSRC<T> src;
    uint32_t len = block;
    src.setup(&len, nullptr, 1, quality, 0, from, to);
    QZVAudioBuffer<float> in(1, block), out(1, src.mDestCapacity);
    std::vector<double> y;
    uint32_t produced = 0;
    for (int b = 0; b < 200; ++b)
    {
        std::fill(in.getChannel(0), in.getChannel(0) + block, 0.0f);
        if (b == 0)
            in.getChannel(0)[0] = 1.0f;
        src.processSrc(in, block, out, produced);
        y.insert(y.end(), out.getChannel(0), out.getChannel(0) + produced);
    }
    double num = 0, den = 0;
    for (size_t k = 0; k < y.size(); ++k)
    {
        num += double(k) * y[k] * y[k];
        den += y[k] * y[k];
    }
    return num / den;
}

TEST(SRCTest, LatencyIsTheMeasuredDelay)
{
    struct Case
    {
        double from, to;
        uint32_t quality;
        double tolerance; // rational conversion samples the filter off-centre: approximate
    };
    const Case cases[] = {{44100, 88200, 0, 1e-6}, {88200, 44100, 0, 1e-6}, {44100, 176400, 1, 1e-6},
                          {192000, 48000, 8, 1e-6},  {44100, 48000, 1, 0.02}, {48000, 44100, 1, 0.02}};
    for (const Case& c : cases)
    {
        QZVSRC<double> src;
        uint32_t len = 64;
        src.setup(&len, nullptr, 1, c.quality, 0, c.from, c.to);
        EXPECT_NEAR(measuredDelay<double>(c.from, c.to, c.quality, 64), src.getLatency(), c.tolerance)
            << c.from << "->" << c.to;
    }
}

// What a converter stored (the history's zeros, then every input frame) and produced, per channel.
struct Streamed
{
    std::vector<std::vector<double>> stored;
    std::vector<std::vector<float>> produced;
};

// Runs `count` calls of calls[k % size] frames each, channel c at source frame t holding
// signal(c, t); afterCall(frames in, frames out) checks each call.
template <typename T, typename Signal, typename AfterCall>
Streamed stream(QZVSRC<T>& src, uint32_t channels, const std::vector<uint32_t>& calls, int count, Signal&& signal,
                AfterCall&& afterCall)
{
    const uint32_t most = *std::max_element(calls.begin(), calls.end());
    Streamed s{std::vector<std::vector<double>>(channels, std::vector<double>(src.mPrefill, 0.0)),
               std::vector<std::vector<float>>(channels)};
    QZVAudioBuffer<float> in(channels, most), out(channels, src.mDestCapacity);
    uint32_t t = 0;
    for (int k = 0; k < count; ++k)
    {
        const uint32_t n = calls[size_t(k) % calls.size()];
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
            {
                in.getChannel(c)[i] = signal(c, t + i);
                s.stored[c].push_back(double(in.getChannel(c)[i]));
            }
        t += n;
        uint32_t got = 0;
        src.processSrc(in, n, out, got);
        afterCall(n, got);
        for (uint32_t c = 0; c < channels; ++c)
            s.produced[c].insert(s.produced[c].end(), out.getChannel(c), out.getChannel(c) + got);
    }
    return s;
}

// Whole-number up-sampling is the zero-stuffed signal (the history's zeros first) correlated with
// the designed filter. Computed per polyphase branch, each output must equal that sum in long
// double to within the rounding of a float or double dot product of the filter's length, for
// every ratio, channel count and call length.
template <typename T>
void checkUpAgainstZeroStuffedFilter(double from, double to, uint32_t channels, uint32_t quality,
                                     const std::vector<uint32_t>& calls)
{
    QZVSRC<T> src;
    setupBySource(src, *std::max_element(calls.begin(), calls.end()), channels, quality, 0, from, to);
    const uint32_t r = uint32_t(to / from);
    const auto [stored, produced] = stream(
        src, channels, calls, 60,
        [](uint32_t c, uint32_t t) {
            return float(std::sin(0.05 * t * (c + 1)) * 0.8 + (t % 7 == 0 ? 0.1 : 0.0));
        },
        [&](uint32_t in, uint32_t out) { ASSERT_EQ(out, in * r); });
    const uint32_t taps = src.mFilterLength;
    const double eps = std::is_same_v<T, float> ? 6e-8 : 1.2e-16;
    for (uint32_t c = 0; c < channels; ++c)
        for (size_t o = 0; o < produced[c].size(); ++o)
        {
            long double sum = 0.0L, magnitude = 0.0L;
            for (uint32_t k = 0; k < taps; ++k)
                if ((o + k) % r == 0)
                {
                    const long double term = static_cast<long double>(src.mCoefficients.data()[k]) * stored[c][(o + k) / r];
                    sum += term;
                    magnitude += std::fabs(term);
                }
            // The float output's own rounding, plus the dot product's.
            const double tolerance = 6e-8 * std::fabs(double(sum)) + eps * double(taps) * double(magnitude) + 1e-30;
            ASSERT_NEAR(produced[c][o], double(sum), tolerance) << from << "->" << to << " channel " << c << " output " << o;
        }
}

TEST(SRCTest, WholeNumberUpSamplingIsTheZeroStuffedFilter)
{
    checkUpAgainstZeroStuffedFilter<float>(48000, 96000, 2, 1, {64});
    checkUpAgainstZeroStuffedFilter<float>(44100, 132300, 3, 0, {17, 64, 1, 33});
    checkUpAgainstZeroStuffedFilter<double>(48000, 96000, 1, 1, {64, 5});
    checkUpAgainstZeroStuffedFilter<double>(24000, 96000, 2, 0, {40, 1, 13});
}

// Rational ratios L/M: output o reads branch ph = L ceil(o M / L) - o M (taps ph, ph + L, ...)
// against the stored frames from ceil(o M / L) on, the history's zeros first. Each output must
// equal that sum in long double within the rounding of a dot product of the branch's length, for
// odd and even channel counts and uneven calls; a channel fed the same signal as another converts
// to the same bits.
template <typename T>
void checkRationalAgainstBranchSums(double from, double to, uint32_t channels, const std::vector<uint32_t>& calls)
{
    QZVSRC<T> src;
    setupBySource(src, *std::max_element(calls.begin(), calls.end()), channels, 0, 0, from, to);
    ASSERT_TRUE(src.mIsFractional);
    uint32_t t = 0;
    const auto [stored, produced] = stream(
        src, channels, calls, 40,
        [&](uint32_t c, uint32_t at) {
            // The last channel repeats the first one.
            const uint32_t f = c + 1 == channels && channels > 2 ? 1 : c + 1;
            return float(std::sin(0.03 * at * f) * 0.7 + (at % 5 == 0 ? 0.2 : 0.0));
        },
        [&](uint32_t in, uint32_t) { t += in; });
    // All but the frames still inside the filter come out.
    ASSERT_GT(double(produced[0].size()), 0.9 * double(t) * to / from);
    const int64_t l = src.mUpFactor, m = src.mDownFactor, n = src.mFilterLength;
    const double eps = std::is_same_v<T, float> ? 6e-8 : 1.2e-16;
    for (uint32_t c = 0; c < channels; ++c)
        for (size_t o = 0; o < produced[c].size(); ++o)
        {
            const int64_t v = (int64_t(o) * m + l - 1) / l;
            const int64_t ph = l * v - int64_t(o) * m;
            const int64_t taps = (n - ph) / l;
            long double sum = 0.0L, magnitude = 0.0L;
            for (int64_t k = 0; k < taps; ++k)
            {
                const long double term =
                    static_cast<long double>(src.mCoefficients.data()[ph + k * l]) * stored[c][size_t(v + k)];
                sum += term;
                magnitude += std::fabs(term);
            }
            const double tolerance = 6e-8 * std::fabs(double(sum)) + eps * double(taps) * double(magnitude) + 1e-30;
            ASSERT_NEAR(produced[c][o], double(sum), tolerance) << from << "->" << to << " channel " << c << " output " << o;
        }
    if (channels > 2)
    {
        for (size_t o = 0; o < produced[0].size(); ++o)
            ASSERT_EQ(produced[0][o], produced[channels - 1][o]) << "output " << o;
    }
}

TEST(SRCTest, RationalConversionIsEachBranchsSum)
{
    checkRationalAgainstBranchSums<float>(44100, 48000, 2, {512, 147, 1, 77});
    checkRationalAgainstBranchSums<float>(48000, 44100, 3, {160, 33, 500});
    checkRationalAgainstBranchSums<double>(44100, 48000, 3, {147, 9, 256});
    checkRationalAgainstBranchSums<double>(32000, 44100, 1, {100, 3});
}

// The rational mode schedules its outputs in branch order and many to a kernel call, but each
// output must keep the bits of the kernel's own dot product of its branch and stored frames.
template <typename T>
void checkRationalAgainstKernelDotProducts(double from, double to, uint32_t channels,
                                           const std::vector<uint32_t>& calls)
{
    QZVSRC<T> src;
    setupBySource(src, *std::max_element(calls.begin(), calls.end()), channels, 0, 0, from, to);
    ASSERT_TRUE(src.mIsFractional);
    const auto [stored, produced] = stream(
        src, channels, calls, 30,
        [](uint32_t c, uint32_t at) { return float(std::sin(0.011 * at * (c + 1)) * 0.8 + (at % 7 == 0 ? 0.1 : 0.0)); },
        [](uint32_t, uint32_t) {});
    const int64_t l = src.mUpFactor, m = src.mDownFactor, n = src.mFilterLength;
    std::vector<T> branch(size_t(n / l + 1));
    for (uint32_t c = 0; c < channels; ++c)
    {
        const std::vector<T> history(stored[c].begin(), stored[c].end());
        ASSERT_FALSE(produced[c].empty());
        for (size_t o = 0; o < produced[c].size(); ++o)
        {
            const int64_t v = (int64_t(o) * m + l - 1) / l;
            const int64_t ph = l * v - int64_t(o) * m;
            const auto taps = static_cast<unsigned>((n - ph) / l);
            for (unsigned k = 0; k < taps; ++k)
                branch[k] = src.mCoefficients.data()[ph + int64_t(k) * l];
            T want = 0;
            vQZV_currentSIMD->dotProduct(branch.data(), history.data() + v, &want, taps);
            ASSERT_EQ(static_cast<float>(want), produced[c][o]) << from << "->" << to << " channel " << c << " output " << o;
        }
    }
}

TEST(SRCTest, RationalOutputsKeepTheKernelsDotProductBits)
{
    checkRationalAgainstKernelDotProducts<float>(44100, 48000, 2, {512, 147, 1, 77, 300});
    checkRationalAgainstKernelDotProducts<float>(48000, 44100, 3, {160, 33, 500});
    checkRationalAgainstKernelDotProducts<double>(44100, 48000, 1, {147, 9, 256});
    checkRationalAgainstKernelDotProducts<double>(32000, 44100, 2, {100, 3, 64});
}

TEST(SRCTest, ResetFillsTheHistory)
{
    // After reset with v, a constant v comes out as v from the first output on.
    for (const auto& [from, to] : {std::pair{44100.0, 88200.0}, std::pair{88200.0, 44100.0},
                                   std::pair{44100.0, 48000.0}})
    {
        QZVSRC<float> src;
        setupBySource(src, 128, 2, 1, 0, from, to);
        QZVAudioBuffer<float> in(2, 128), out(2, src.mDestCapacity);
        uint32_t produced = 0;
        src.processSrc(in, 128, out, produced); // some zeros first: reset must forget them
        src.reset(0.5f);
        EXPECT_EQ(src.mSourcePos, 0u);
        EXPECT_EQ(src.mDestPos, 0u);
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(in.getChannel(c), in.getChannel(c) + 128, 0.5f);
        src.processSrc(in, 128, out, produced);
        ASSERT_GT(produced, 0u);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < produced; ++i)
                ASSERT_NEAR(out.getChannel(c)[i], 0.5f, 1e-5f) << from << "->" << to << " " << i;
    }
}

// A converter used once and cleared with zeros converts the next signal exactly as a new one does
// (the spring loader designs one converter and clears it between response channels).
TEST(SRCTest, ClearedWithZerosConvertsLikeANewConverter)
{
    for (const auto& [from, to] : {std::pair{48000.0, 32000.0}, std::pair{44100.0, 22050.0},
                                   std::pair{48000.0, 64000.0}, std::pair{48000.0, 384000.0}})
    {
        const uint32_t chunk = 1024;
        auto convert = [&](QZVSRC<double>& src, uint32_t seed) {
            QZVAudioBuffer<float> in(1, chunk), out(1, src.mDestCapacity);
            std::vector<float> all;
            for (uint32_t block = 0; block < 5; ++block)
            {
                for (uint32_t i = 0; i < chunk; ++i)
                    in.getChannel(0)[i] = float(std::sin(0.001 * double(seed) * double(i + block * chunk)));
                uint32_t produced = 0;
                src.processSrc(in, chunk, out, produced);
                all.insert(all.end(), out.getChannel(0), out.getChannel(0) + produced);
            }
            return all;
        };
        QZVSRC<double> reused, fresh;
        reused.setup(&chunk, nullptr, 1, 4, 1, from, to);
        fresh.setup(&chunk, nullptr, 1, 4, 1, from, to);
        convert(reused, 7);
        reused.reset(0.0);
        EXPECT_EQ(convert(reused, 13), convert(fresh, 13)) << from << "->" << to;
    }
}

TEST(SRCTest, SilenceSkippingGivesExactZerosOnceTheHistoryIsSilent)
{
    for (const auto& [from, to] : {std::pair{44100.0, 88200.0}, std::pair{88200.0, 44100.0}})
    {
        QZVSRC<float> src(true);
        setupBySource(src, 64, 1, 0, 0, from, to);
        QZVAudioBuffer<float> in(1, 64), out(1, src.mDestCapacity);
        uint32_t produced = 0;
        in.getChannel(0)[10] = 1.0f;
        src.processSrc(in, 64, out, produced);
        EXPECT_FALSE(src.mIsSilent);
        in.getChannel(0)[10] = 0.0f;
        int blocks = 0;
        while (!src.mIsSilent && blocks < 100)
        {
            src.processSrc(in, 64, out, produced);
            ++blocks;
        }
        ASSERT_TRUE(src.mIsSilent);
        EXPECT_GE(uint64_t(blocks) * 64, uint64_t(src.mFilterLength) / (src.mMode == 1 ? 2 : 1));
        for (uint32_t i = 0; i < produced; ++i)
            ASSERT_EQ(out.getChannel(0)[i], 0.0f);
        // The first non-zero sample switches the filter back on in the same block.
        in.getChannel(0)[63] = 1.0f;
        src.processSrc(in, 64, out, produced);
        EXPECT_FALSE(src.mIsSilent);
    }
}

// Converts a tone and returns (gain of the tone, level of everything else relative to the input
// amplitude), both in dB, fitting the tone at the output rate after the filters have settled.
std::pair<double, double> toneThrough(double from, double to, uint32_t quality, double freq)
{
    QZVSRC<double> src;
    const uint32_t block = 1024;
    uint32_t len = block;
    src.setup(&len, nullptr, 1, quality, 0, from, to);
    QZVAudioBuffer<float> in(1, block), out(1, src.mDestCapacity);
    std::vector<double> y;
    uint64_t n = 0;
    uint32_t produced = 0;
    const size_t skip = 8192 + size_t(src.mFilterLength / std::max(1.0, src.mRatio)), count = 32768;
    while (y.size() < skip + count)
    {
        for (uint32_t i = 0; i < block; ++i, ++n)
            in.getChannel(0)[i] = float(0.5 * std::sin(2 * M_PI * freq * double(n) / from));
        src.processSrc(in, block, out, produced);
        y.insert(y.end(), out.getChannel(0), out.getChannel(0) + produced);
    }
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t k = skip; k < skip + count; ++k)
    {
        const double s = std::sin(2 * M_PI * freq * double(k) / to), c = std::cos(2 * M_PI * freq * double(k) / to);
        ss += s * s, sc += s * c, cc += c * c, ys += y[k] * s, yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t k = skip; k < skip + count; ++k)
    {
        const double e = y[k] - a * std::sin(2 * M_PI * freq * double(k) / to) - b * std::cos(2 * M_PI * freq * double(k) / to);
        residual += e * e;
    }
    const double amp = std::hypot(a, b);
    const double rmsResidual = std::sqrt(residual / double(count));
    return {20 * std::log10(amp / 0.5 + 1e-300), 20 * std::log10(rmsResidual * std::sqrt(2.0) / 0.5 + 1e-300)};
}

TEST(SRCTest, QualityMeetsEachPresetsPromise)
{
    // Every preset promises a flat band up to its pass edge and its stopband attenuation beyond
    // the stop edge. Tones step through the passband (gain ~0 dB, nothing else); tones in the
    // stopband of a down conversion must vanish. The float output floors the measurable level near
    // -140 dB, so promises beyond that are checked at the floor.
    struct Case
    {
        double from, to;
        uint32_t quality;
    };
    const Case cases[] = {{44100, 48000, 0}, {48000, 44100, 0}, {44100, 88200, 0}, {88200, 44100, 0},
                          {48000, 96000, 1}, {96000, 48000, 1}, {96000, 48000, 2}, {48000, 44100, 6},
                          {48000, 96000, 7}, {384000, 48000, 8}};
    for (const Case& c : cases)
    {
        QZVSRC<double> src;
        uint32_t len = 64;
        src.setup(&len, nullptr, 1, c.quality, 0, c.from, c.to);
        const double nyquist = std::min(c.from, c.to) / 2;
        const double passEdge = c.quality == 8 ? 10000.0 / nyquist
                                : c.quality == 7 ? 0.4985
                                : c.quality == 6 ? 0.9070294784580499
                                : c.quality <= 1 ? std::clamp((c.quality == 0 ? 40000.0 : 38000.0) / std::min(c.from, c.to) * 0.9771, 0.75, 0.9)
                                                 : 0.93;
        const double stopEdge = c.quality == 6 ? 1.09297052154195 : 1.02;
        const double promise = std::min(src.mStopbandDb, 140.0);
        for (double f : {0.01, 0.2, 0.5, 0.8, 1.0})
        {
            const double freq = f * passEdge * nyquist * 0.999;
            const auto [gain, rest] = toneThrough(c.from, c.to, c.quality, freq);
            EXPECT_NEAR(gain, 0.0, 0.01) << c.from << "->" << c.to << " q" << c.quality << " " << freq << " Hz";
            EXPECT_LT(rest, -promise + 6) << c.from << "->" << c.to << " q" << c.quality << " " << freq << " Hz";
        }
        if (c.to < c.from)
            for (double f : {1.001, 1.3})
            {
                const double freq = std::min(f * stopEdge * nyquist, c.from / 2 * 0.99);
                const auto [gain, rest] = toneThrough(c.from, c.to, c.quality, freq);
                EXPECT_LT(rest, -promise + 6) << c.from << "->" << c.to << " q" << c.quality << " alias of " << freq;
            }
    }
}

} // namespace
