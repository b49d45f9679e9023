// Delay lines: integer reads across blocks, clear and fill, base delay, per-sample delays, the
// interpolation kernels and the interpolated delay.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/QZVDelay.h"

namespace {

// Writes blocks of a counting signal (sample n has the value n + 1) and reads them back.
template <typename T>
struct Counting
{
    Counting(uint32_t channels, uint32_t block) : in(channels, block), out(channels, block), n(block) {}

    void writeNext(QZVDelay<T>& delay)
    {
        for (uint32_t c = 0; c < in.mNumChannels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                in.getChannel(c)[i] = T(written + i + 1) * (c % 2 ? T(-1) : T(1));
        ASSERT_TRUE(delay.write(in, n));
        written += n;
    }

    // The value a read at delay d gives for sample i of the last block: 0 before the start.
    T expected(uint32_t i, uint64_t d, uint32_t c = 0) const
    {
        const int64_t index = int64_t(written - n + i) - int64_t(d);
        return index < 0 ? T(0) : T(index + 1) * (c % 2 ? T(-1) : T(1));
    }

    QZVAudioBuffer<T> in, out;
    uint32_t n;
    uint64_t written = 0;
};

template <typename T>
class DelayTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DelayTyped, FloatTypes);

TYPED_TEST(DelayTyped, IntegerDelaysShiftTheInputAcrossBlocks)
{
    using T = TypeParam;
    struct Case
    {
        uint32_t block, maximum, delay;
    };
    for (const Case& c : {Case{32, 100, 0}, Case{32, 100, 37}, Case{32, 100, 100}, Case{64, 1000, 999},
                          Case{16, 16, 16}, Case{100, 7, 3}})
    {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " max " << c.maximum << " delay " << c.delay);
        QZVDelay<T> delay;
        ASSERT_TRUE(delay.setup(2, c.block, c.maximum));
        Counting<T> s(2, c.block);
        for (int b = 0; b < 40; ++b)
        {
            s.writeNext(delay);
            delay.read(c.delay, s.out, c.block);
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < c.block; ++i)
                    ASSERT_EQ(s.out.getChannel(ch)[i], s.expected(i, c.delay, ch)) << "block " << b << " sample " << i;
        }
    }
}

TYPED_TEST(DelayTyped, PerChannelAndSingleChannelReads)
{
    using T = TypeParam;
    QZVDelay<T> delay;
    delay.setup(2, 8, 50);
    Counting<T> s(2, 8);
    for (int b = 0; b < 10; ++b)
        s.writeNext(delay);
    delay.readPerChannel({3, 41}, s.out, 8);
    QZVArray<T> array(8, true);
    delay.readChannel(5, array, 8);
    T plain[8];
    delay.readChannel(50, plain, 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(s.out.getChannel(0)[i], s.expected(i, 3, 0));
        EXPECT_EQ(s.out.getChannel(1)[i], s.expected(i, 41, 1));
        EXPECT_EQ(array[i], s.expected(i, 5));
        EXPECT_EQ(plain[i], s.expected(i, 50));
    }
}

TYPED_TEST(DelayTyped, ClearAndFillSetEveryDelayAlike)
{
    using T = TypeParam;
    QZVDelay<T> delay;
    delay.setup(1, 16, 40);
    Counting<T> s(1, 16);
    for (int b = 0; b < 5; ++b)
        s.writeNext(delay);
    for (auto [action, value] : {std::pair{0, T(0)}, std::pair{1, T(0.25)}})
    {
        if (action == 0)
            delay.clear();
        else
            delay.fill(value);
        for (uint32_t d : {0u, 17u, 40u})
        {
            delay.read(d, s.out, 16);
            for (uint32_t i = 0; i < 16; ++i)
                ASSERT_EQ(s.out.getChannel(0)[i], value) << d;
        }
    }
}

TYPED_TEST(DelayTyped, ABaseDelayAddsToEveryRead)
{
    using T = TypeParam;
    const uint32_t latency = 23;
    QZVDelay<T> delay;
    delay.setup(2, 32, latency);
    delay.baseDelay = latency;
    Counting<T> s(2, 32);
    for (int b = 0; b < 6; ++b)
    {
        s.writeNext(delay);
        delay.read(0, s.out, 32);
        for (uint32_t i = 0; i < 32; ++i)
            ASSERT_EQ(s.out.getChannel(1)[i], s.expected(i, latency, 1));
    }
}

// Requests beyond the stored history read its oldest sample instead of memory outside the ring.
TYPED_TEST(DelayTyped, DelaysAreClampedToTheRange)
{
    using T = TypeParam;
    QZVDelay<T> delay;
    delay.setup(1, 16, 100);
    Counting<T> s(1, 16);
    for (int b = 0; b < 20; ++b)
        s.writeNext(delay);
    for (uint32_t d : {101u, 5000u, std::numeric_limits<uint32_t>::max()})
    {
        delay.read(d, s.out, 16);
        for (uint32_t i = 0; i < 16; ++i)
            ASSERT_EQ(s.out.getChannel(0)[i], s.expected(i, 100)) << d;
    }
    const T inf = std::numeric_limits<T>::infinity();
    std::vector<T> delays = {T(2.5), T(-3), T(1e9), inf, -inf, std::numeric_limits<T>::quiet_NaN(), T(100), T(0)};
    std::vector<T> out(8);
    delay.readChannelAtDelays(delays.data(), out.data(), 8);
    // 2.5 reads the sample 3 back; negative delays read delay 0; huge ones the oldest; NaN delay 0.
    const std::vector<uint64_t> read = {3, 0, 100, 100, 0, 0, 100, 0};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], s.expected(i, read[i])) << i;
}

// ---------------------------------------------------------------------------------------------
// Kernels

std::vector<double> impulseAt(size_t taps, size_t index)
{
    std::vector<double> y(taps, 0.0);
    y[index] = 1.0;
    return y;
}

TEST(InterpolationKernels, ValuesAtTheStatedPoints)
{
    struct Case
    {
        const char* name;
        QZVInterpolationKernel kernel;
        size_t taps, zero; // index of y[0]
        double atZero;
    };
    const std::vector<Case> cases = {
        {"optimal 2x", qzv::interp::optimal2x, 6, 2, 0.4821770220},
        {"Hermite", qzv::interp::hermite6, 6, 2, 1.0},
        {"8-point over 15472", qzv::interp::point8, 8, 3, 1.0},
        {"Lagrange", qzv::interp::lagrange8, 8, 3, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // y[0] = 1, all other taps 0: exactly 1 at x = 0 for the kernels through the samples.
        const std::vector<double> y0 = impulseAt(c.taps, c.zero);
        EXPECT_NEAR(c.kernel(y0.data(), 0.0), c.atZero, c.atZero == 1.0 ? 0.0 : 1e-10);
        // The kernels through the samples pass through y[1] at x = 1; all are symmetric about
        // x = 1/2 for these two impulses.
        const std::vector<double> y1 = impulseAt(c.taps, c.zero + 1);
        if (c.atZero == 1.0)
        {
            EXPECT_NEAR(c.kernel(y0.data(), 1.0), 0.0, 1e-12);
        }
        EXPECT_NEAR(c.kernel(y1.data(), 1.0), c.kernel(y0.data(), 0.0), 1e-12);
        EXPECT_NEAR(c.kernel(y0.data(), 0.25), c.kernel(y1.data(), 0.75), 1e-12);
        // A constant stays constant between the samples.
        const std::vector<double> ones(c.taps, 1.0);
        for (double x : {0.0, 0.3, 0.5, 0.999})
            EXPECT_NEAR(c.kernel(ones.data(), x), 1.0, 2e-7) << x;
    }
}

TEST(InterpolationKernels, LagrangeWeightsAreTheInterpolatingPolynomial)
{
    // Each weight row over 5040: the basis polynomial of its node, 5040 at that node, 0 at the others.
    for (uint32_t j = 0; j < 8; ++j)
        for (int node = -3; node <= 4; ++node)
        {
            int64_t value = 0, power = 1;
            for (uint32_t k = 0; k < 8; ++k, power *= node)
                value += qzv::interp::lagrange8Weight(k, j) * power;
            EXPECT_EQ(value, int(j) - 3 == node ? 5040 : 0) << "tap " << j << " node " << node;
        }
    // So it reproduces every polynomial of degree 7 or less.
    for (int degree = 0; degree <= 7; ++degree)
    {
        std::vector<double> y(8);
        for (int j = 0; j < 8; ++j)
            y[size_t(j)] = std::pow(j - 3.0, degree);
        for (double x : {0.1, 0.5, 0.77})
            EXPECT_NEAR(qzv::interp::lagrange8(y.data(), x), std::pow(x, degree), 1e-11) << degree << " " << x;
    }
}

TEST(InterpolationKernels, HermiteFollowsItsDerivativeEstimates)
{
    // A cubic has exact five-point derivatives, so the quintic Hermite reproduces it.
    auto cubic = [](double t) { return 0.5 * t * t * t - t * t + 2 * t - 1; };
    std::vector<double> y(6);
    for (int j = 0; j < 6; ++j)
        y[size_t(j)] = cubic(j - 2.0);
    for (double x : {0.0, 0.25, 0.5, 0.9})
        EXPECT_NEAR(qzv::interp::hermite6(y.data(), x), cubic(x), 1e-12) << x;
}

// ---------------------------------------------------------------------------------------------
// Interpolated delay

struct Geometry
{
    uint32_t type, oversampling, tapsBefore, latency, extra;
    bool hasKernel, prefilter;
};

TEST(InterpolatedDelay, KernelLatencyAndRingByTypeAndFactor)
{
    for (const Geometry& g : {Geometry{2, 2, 2, 3, 6, true, true}, Geometry{2, 1, 2, 3, 6, true, false},
                              Geometry{2, 4, 2, 3, 6, true, false}, Geometry{3, 2, 3, 4, 8, true, false},
                              Geometry{4, 1, 3, 4, 8, true, false}, Geometry{1, 1, 0, 0, 2, false, false},
                              Geometry{0, 2, 0, 0, 0, false, false}, Geometry{9, 1, 0, 0, 0, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "type " << g.type << " factor " << g.oversampling);
        QZVInterpolatedDelay<double> delay;
        // A type-2 factor-2 setup first: a later setup of another type must not keep its state.
        delay.setup(2, 64, 100, 2, 96000);
        ASSERT_TRUE(delay.setup(g.type, 64, 100, g.oversampling, 48000.0 * g.oversampling));
        EXPECT_EQ(delay.interpolator.tapsBefore, g.tapsBefore);
        EXPECT_EQ(delay.interpolatorLatency, g.latency);
        EXPECT_EQ(delay.ring->getLength(), 64u + 100u + g.extra);
        EXPECT_EQ(delay.interpolator.kernel != nullptr, g.hasKernel);
        EXPECT_EQ(delay.interpolator.prefilter, g.prefilter);
        EXPECT_EQ(delay.interpolator.filter != nullptr, g.prefilter);
        EXPECT_EQ(delay.interpolator.interpolationType, g.type);
        EXPECT_EQ(delay.interpolator.oversampling, g.oversampling);
    }
}

// Integer delays return the stored samples exactly, one kernel latency later, except through the
// prefilter and the optimal kernel, which change them.
TEST(InterpolatedDelay, IntegerDelaysReturnTheSamplesExactlyUnlessPrefiltered)
{
    for (const Geometry& g : {Geometry{2, 1, 2, 3, 6, true, false}, Geometry{3, 1, 3, 4, 8, true, false},
                              Geometry{4, 2, 3, 4, 8, true, false}, Geometry{0, 1, 0, 0, 0, false, false},
                              Geometry{2, 2, 2, 3, 6, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "type " << g.type << " factor " << g.oversampling);
        QZVInterpolatedDelay<double> delay;
        delay.setup(g.type, 32, 200, g.oversampling, 96000);
        Counting<double> s(1, 32);
        bool allExact = true;
        for (int b = 0; b < 12; ++b)
        {
            s.writeNext(delay);
            for (uint32_t d : {0u, 1u, 57u, 190u})
            {
                delay.read(d, s.out, 32);
                std::vector<double> delays(32, double(d)), perSample(32);
                delay.readChannelAtDelays(delays.data(), perSample.data(), 32);
                for (uint32_t i = 0; i < 32; ++i)
                {
                    const double expected = s.expected(i, d + g.latency);
                    allExact = allExact && s.out.getChannel(0)[i] == expected && perSample[i] == expected;
                }
            }
        }
        EXPECT_EQ(allExact, !g.prefilter);
    }
}

// A sine read at fractional delays: each kernel lands on the delayed sine, the better the more
// taps; without a kernel the read is the sample one further back.
TEST(InterpolatedDelay, FractionalDelaysInterpolateTheSignal)
{
    struct Case
    {
        uint32_t type, oversampling;
        double tolerance;
    };
    const double fs = 48000, f = 1000, w = 2 * M_PI * f / fs;
    // The 15472 kernel's weights do not reproduce a parabola (its x^2 row sums to 32600 / 15472 on
    // y = j^2), so it is the least accurate of the three at this frequency.
    for (const Case& c : {Case{2, 1, 2e-5}, Case{3, 1, 1e-3}, Case{4, 1, 1e-6}, Case{0, 1, 0.0}})
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        QZVInterpolatedDelay<double> delay;
        delay.setup(c.type, 64, 300, c.oversampling, fs);
        QZVAudioBuffer<double> in(1, 64);
        std::vector<double> delays(64), out(64);
        double worst = 0;
        for (int b = 0; b < 20; ++b)
        {
            for (uint32_t i = 0; i < 64; ++i)
            {
                in.getChannel(0)[i] = std::sin(w * (b * 64 + i));
                delays[i] = 10.3 + 100.0 * i / 64.0; // gliding
            }
            delay.write(in, 64);
            delay.readChannelAtDelays(delays.data(), out.data(), 64);
            if (b < 8)
                continue;
            for (uint32_t i = 0; i < 64; ++i)
            {
                double d = delays[i] + delay.interpolatorLatency;
                if (c.type == 0)
                    d = std::ceil(d);
                worst = std::max(worst, std::fabs(out[i] - std::sin(w * (b * 64 + i - d))));
            }
        }
        // Without a kernel: exactly the sample one further back.
        EXPECT_LT(worst, c.type == 0 ? 1e-12 : c.tolerance);
    }
}

// The 8-point Lagrange read gives exactly the kernel's value at every position, whether
// neighbouring outputs read neighbouring samples (a steady delay, computed four at a time) or not
// (a delay moving by whole samples, or now and then during a glide), and for lengths that are not
// a multiple of four. Delays in 1/1024 steps keep every position exact, so the expected value is
// the kernel itself on the written signal.
TEST(InterpolatedDelay, LagrangeReadsAreTheKernelBitForBit)
{
    struct Case
    {
        const char* name;
        double (*delay)(uint32_t i);
        uint32_t n;
    };
    const Case cases[] = {
        {"steady", [](uint32_t) { return 37.25; }, 64},
        {"steady, odd length", [](uint32_t) { return 41.0 + 333.0 / 1024.0; }, 61},
        {"whole-sample steps", [](uint32_t i) { return 20.0 + 1.5 * i; }, 64},
        {"glide", [](uint32_t i) { return 30.0 + 37.0 * i / 1024.0; }, 63},
        {"wobble", [](uint32_t i) { return 50.0 + std::floor(900.0 * std::sin(0.3 * i)) / 1024.0; }, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QZVInterpolatedDelay<double> delay;
        delay.setup(4, 64, 200, 1, 48000);
        const uint32_t latency = delay.interpolatorLatency;
        std::vector<double> signal;
        QZVAudioBuffer<double> in(1, 64);
        std::vector<double> delays(64), out(64);
        for (uint32_t b = 0; b < 10; ++b)
        {
            for (uint32_t i = 0; i < c.n; ++i)
            {
                in.getChannel(0)[i] = std::sin(0.37 * double(signal.size())) + 0.25 * std::cos(1.9 * double(signal.size()));
                signal.push_back(in.getChannel(0)[i]);
                delays[i] = c.delay(i);
            }
            delay.write(in, c.n);
            delay.readChannelAtDelays(delays.data(), out.data(), c.n);
            if (b < 6)
                continue;
            for (uint32_t i = 0; i < c.n; ++i)
            {
                const double position = double(signal.size() - c.n + i) - delays[i] - double(latency);
                const double whole = std::floor(position);
                const double expected = qzv::interp::lagrange8(signal.data() + size_t(whole) - 3, position - whole);
                ASSERT_EQ(out[i], expected) << "block " << b << " output " << i;
            }
        }
    }
}

// The ring holds the history once, with a short guard after its end: reads whose taps run across
// the end (every block of a long run, at delays from the newest to the oldest sample held, steady
// or moving) give exactly the kernel's value on the written signal, for each kernel without a
// prefilter.
TEST(InterpolatedDelay, ReadsAcrossTheRingsEndAreTheKernelBitForBit)
{
    struct Kernel
    {
        uint32_t type;
        QZVInterpolationKernel kernel;
    };
    for (const Kernel& k : {Kernel{2, qzv::interp::hermite6}, Kernel{3, qzv::interp::point8},
                            Kernel{4, qzv::interp::lagrange8}})
    {
        SCOPED_TRACE(testing::Message() << "type " << k.type);
        constexpr uint32_t kBlock = 48, kMaximum = 300;
        QZVInterpolatedDelay<double> delay;
        delay.setup(k.type, kBlock, kMaximum, 1, 48000);
        ASSERT_LT(delay.ring->getGuard(), delay.ring->getLength() / 2);
        const uint32_t latency = delay.interpolatorLatency, before = delay.interpolator.tapsBefore;
        std::vector<double> signal;
        QZVAudioBuffer<double> in(1, kBlock);
        std::vector<double> delays(kBlock), out(kBlock);
        uint32_t mismatches = 0;
        // 120 blocks of 41 to 48 samples: the write position takes every alignment to the ring's end.
        for (uint32_t b = 0; b < 120; ++b)
        {
            const uint32_t n = kBlock - b % 8;
            for (uint32_t i = 0; i < n; ++i)
            {
                const double t = double(signal.size());
                in.getChannel(0)[i] = std::sin(0.37 * t) + 0.25 * std::cos(1.9 * t);
                signal.push_back(in.getChannel(0)[i]);
                // From near the newest to near the oldest sample, in 1/1024 steps (exact positions).
                const double sweep = double((b * 37 + i * 5) % (kMaximum - 10)) + 1.0;
                delays[i] = sweep + double((b * 13 + i * 7) % 1024) / 1024.0;
            }
            delay.write(in, n);
            delay.readChannelAtDelays(delays.data(), out.data(), n);
            if (signal.size() < kMaximum + 2 * kBlock)
                continue;
            for (uint32_t i = 0; i < n; ++i)
            {
                const double position = double(signal.size() - n + i) - delays[i] - double(latency);
                const double whole = std::floor(position);
                const double expected = k.kernel(signal.data() + size_t(whole) - before, position - whole);
                mismatches += out[i] == expected ? 0u : 1u;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The output may be the array of delays.
TEST(InterpolatedDelay, DelaysMayBeReadIntoTheirOwnArray)
{
    QZVInterpolatedDelay<double> delay;
    delay.setup(4, 16, 50, 1, 48000);
    QZVAudioBuffer<double> in(1, 16);
    for (int b = 0; b < 6; ++b)
    {
        for (uint32_t i = 0; i < 16; ++i)
            in.getChannel(0)[i] = std::cos(0.1 * (b * 16 + i));
        delay.write(in, 16);
    }
    std::vector<double> delays(16, 7.25), separate(16);
    delay.readChannelAtDelays(delays.data(), separate.data(), 16);
    delay.readChannelAtDelays(delays.data(), delays.data(), 16);
    EXPECT_EQ(delays, separate);
}

TEST(InterpolatedDelay, PrefilteredLineLiftsTheTopOfTheOriginalBand)
{
    // At 2x oversampling the prefilter's two peaks sit at the original Nyquist frequency; a line
    // read at delay 0 through the optimal kernel passes low frequencies at about unity.
    QZVInterpolatedDelay<double> delay;
    delay.setup(2, 128, 200, 2, 96000);
    QZVAudioBuffer<double> in(1, 128), out(1, 128);
    const double w = 2 * M_PI * 100 / 96000;
    std::vector<double> y;
    for (int b = 0; b < 200; ++b)
    {
        for (uint32_t i = 0; i < 128; ++i)
            in.getChannel(0)[i] = std::sin(w * (b * 128 + i));
        delay.write(in, 128);
        delay.read(0, out, 128);
        y.insert(y.end(), out.getChannel(0), out.getChannel(0) + 128);
    }
    double peak = 0;
    for (size_t n = y.size() - 2000; n < y.size(); ++n)
        peak = std::max(peak, std::fabs(y[n]));
    EXPECT_NEAR(peak, 1.0, 0.01);
    delay.clear();
    delay.read(0, out, 128);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(out.getChannel(0)[i], 0.0);
}

} // namespace
