// Kaiser windows, linear- and minimum-phase FIR design, and the block convolution filter on both
// of its paths.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/QZVFIRDesigner.h"

namespace {

// Checks window, FIR design and filter code mostly against slow, direct formulas: a Bessel power
// series, a plain DFT and a double loop. A designer is set up with a size and a phase type, its
// magnitude array is filled, and design() turns that into taps. A filter is set up with a size,
// given a kernel in either order, and then run on inputs that are K - 1 samples longer than the
// output. Output lengths are chosen around the crossovers listed in the last test, so direct and
// FFT filtering must agree with the same reference.
double referenceI0(double x) // power series to convergence, independently of the window code
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k)
    {
        // Successive terms differ by the factor (x/2)^2 / k^2, so no factorial is formed that
        // could overflow. For x = 2 the terms run 1, 1, 0.25.
        term *= (x / 2) * (x / 2) / (double(k) * k);
        sum += term;
    }
    return sum;
}

TEST(FIRDesignerTest, KaiserWindowFullAndHalf)
{
    std::vector<double> w(5);
    makeKaiserWindow(w.data(), 5, false, 0.0);
    for (double v : w)
        EXPECT_EQ(v, 1.0);

    for (double beta : {3.0, 8.6, 13.58766})
    {
        const uint32_t n = 9;
        makeKaiserWindow(w.data(), 3, true, beta);
        EXPECT_EQ(w[0], 1.0);
        // A half window starts at the centre, so its last point is the edge of the full window.
        // The root is 0 there and I0(0) = 1, which leaves 1 / I0(beta).
        EXPECT_NEAR(w[2], 1.0 / referenceI0(beta), 1e-15);
        // w starts with room for five values and must grow before nine are written.
        w.assign(n, 0.0);
        makeKaiserWindow(w.data(), n, false, beta);
        for (uint32_t i = 0; i < n; ++i)
        {
            // r runs from -1 to 1 across the window: for n = 9, i = 0 gives -8/8, i = 4 gives 0
            // and i = 8 gives 8/8.
            const double r = (2.0 * i - (n - 1.0)) / (n - 1.0);
            EXPECT_NEAR(w[i], referenceI0(beta * std::sqrt(1 - r * r)) / referenceI0(beta), 1e-13) << i;
            EXPECT_EQ(w[i], w[n - 1 - i]);
        }
        EXPECT_EQ(w[4], 1.0);
        // The half window of n points is the right half of the full one of 2n - 1.
        std::vector<double> half(5), full(9);
        makeKaiserWindow(half.data(), 5, true, beta);
        makeKaiserWindow(full.data(), 9, false, beta);
        for (uint32_t j = 0; j < 5; ++j)
            EXPECT_NEAR(half[j], full[4 + j], 1e-15) << j;
    }
}

// |DFT| of h at bin k of an fftSize transform.
double magnitudeAt(const std::vector<double>& h, uint32_t k, uint32_t fftSize)
{
    // The absolute value drops the delay of a linear-phase filter, so both phase types can be held
    // against one target.
    std::complex<double> s = 0;
    for (size_t i = 0; i < h.size(); ++i)
        s += h[i] * std::polar(1.0, -2.0 * M_PI * double(k) * double(i) / fftSize);
    return std::abs(s);
}

TEST(FIRDesignerTest, FlatResponsesGiveUnitImpulses)
{
    // (linear phase, dB): flat magnitudes 1 (0 dB) give an impulse at half or at 0.
    for (bool linear : {true, false})
        for (bool dB : {false, true})
        {
            QZVFIRDesigner d;
            d.setup(nullptr, 100, linear); // rounds to 128
            ASSERT_EQ(d.getFFTSize(), 128u);
            std::vector<double> out(128);
            // 0 dB and a plain 1.0 describe the same flat response, so both scales must lead to
            // the same taps.
            for (uint32_t k = 0; k < d.getHalf(); ++k)
                d.getMagnitudes()[k] = dB ? 0.0 : 1.0;
            d.design(out.data(), dB);
            const uint32_t peak = linear ? 64 : 0;
            for (uint32_t i = 0; i < 128; ++i)
                ASSERT_NEAR(out[i], i == peak ? 1.0 : 0.0, 1e-12) << linear << dB << i;
        }
}

TEST(FIRDesignerTest, DesignsFollowTheMagnitudes)
{
    const double rate = 48000.0;
    for (bool linear : {true, false})
    {
        QZVFIRDesigner d;
        d.setup(&rate, 512, linear);
        EXPECT_EQ(d.getSampleRate(), 48000.0);
        // The target starts at +3 dB, reaches -12 dB at bin 128 and ends near -3.1 dB at bin 255.
        std::vector<double> target(256), out(512);
        // A smooth tilt in dB, as an equaliser would give it.
        for (uint32_t k = 0; k < 256; ++k)
            target[k] = -12.0 * std::sin(M_PI * k / 256.0) + 3.0 * std::cos(3.0 * M_PI * k / 256.0);
        for (int pass = 0; pass < 2; ++pass) // design twice: the work arrays are reused cleanly
        {
            // The magnitudes are written again before each pass, so the test relies on nothing
            // design() leaves in that array.
            std::copy(target.begin(), target.end(), d.getMagnitudes());
            d.design(out.data(), true);
        }
        // Steps of 17 land on both ends of the range, since 15 * 17 = 255.
        for (uint32_t k = 0; k < 256; k += 17)
            EXPECT_NEAR(20 * std::log10(magnitudeAt(out, k, 512)), target[k], 0.05) << linear << " bin " << k;
        // Tap 0 has no partner: its mirror would be index 512, one past the end, so i stops at
        // 255.
        if (linear)
            for (uint32_t i = 1; i < 256; ++i)
                ASSERT_NEAR(out[256 - i], out[256 + i], 1e-12); // symmetric about half
        else
        {
            // Minimum phase packs the energy at the start: most of it within the first eighth.
            double early = 0, total = 0;
            for (uint32_t i = 0; i < 512; ++i)
            {
                total += out[i] * out[i];
                if (i < 64)
                    early += out[i] * out[i];
            }
            EXPECT_GT(early / total, 0.99);
        }
    }
}

// Needs count + K - 1 input samples and yields only outputs where the whole kernel overlaps the
// input. For K = 3 in natural order, out[0] = in[0]*h[2] + in[1]*h[1] + in[2]*h[0]; a reversed
// kernel is already stored in that order.
template <typename T>
std::vector<T> referenceProcess(const std::vector<T>& in, const std::vector<T>& kernel, bool reversed, uint32_t count)
{
    const size_t K = kernel.size();
    std::vector<T> out(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        // Summed in double even for float, so the reference adds little rounding error of its own.
        double s = 0;
        for (size_t t = 0; t < K; ++t)
            s += double(in[k + t]) * double(reversed ? kernel[t] : kernel[K - 1 - t]);
        out[k] = T(s);
    }
    return out;
}

template <typename T>
void checkFilter(uint32_t K, uint32_t n, const std::vector<uint32_t>& counts, double tolerance)
{
    // Seeding with K makes each run repeatable.
    std::mt19937 rng(K);
    std::normal_distribution<double> g;
    std::vector<T> kernel(K);
    // Dividing by sqrt(K) keeps the kernel's energy near 1, so outputs stay near unit size and one
    // absolute tolerance suits short and long kernels.
    for (T& v : kernel)
        v = T(g(rng) / std::sqrt(double(K)));
    for (bool reversed : {false, true})
    {
        QZVFFTFilter<T> f;
        f.setup(n);
        f.setKernel(kernel.data(), K, reversed);
        // One filter object serves all counts in turn. The reference sees only the current input,
        // so a result that depended on an earlier call would fail.
        for (uint32_t count : counts)
        {
            std::vector<T> in(count + K - 1), out(count);
            for (T& v : in)
                v = T(g(rng));
            f.process(in.data(), out.data(), count);
            const std::vector<T> expected = referenceProcess(in, kernel, reversed, count);
            for (uint32_t k = 0; k < count; ++k)
                ASSERT_NEAR(out[k], expected[k], tolerance) << "K " << K << " count " << count << " k " << k;
        }
    }
}

TEST(FFTFilterTest, BothPathsComputeTheValidConvolution)
{
    // Counts straddle each crossover, and cover partial and several whole FFT blocks.
    checkFilter<double>(261, 261, {1, 64, 778, 779, 780, 1500, 4096 + 7}, 1e-11);
    checkFilter<float>(261, 261, {1, 64, 517, 518, 519, 1500}, 2e-5);
    checkFilter<double>(33, 33, {1, 2, 63, 64, 65, 1000}, 1e-12);
    // The setup size may exceed the kernel length: here 177 taps go into a filter set up for 193.
    checkFilter<float>(177, 193, {100, 384, 385, 386, 2000}, 2e-5);
    checkFilter<double>(1, 1, {1, 5, 100}, 1e-15);
}

TEST(FFTFilterTest, OneTapOfOnePassesTheInput)
{
    const std::vector<uint32_t> counts = {10, 5000}; // direct, then FFT (crossover from the formula)
    QZVFFTFilter<double> f;
    f.setup(261);
    std::vector<double> kernel(1, 1.0);
    f.setKernel(kernel.data(), 1, false);
    for (uint32_t count : counts)
    {
        std::vector<double> in(count), out(count);
        // The frequency rises along the signal, so an output shifted by a sample would not match.
        // The product is formed in double, so i * i cannot wrap.
        for (uint32_t i = 0; i < count; ++i)
            in[i] = std::sin(0.01 * i * i);
        f.process(in.data(), out.data(), count);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_NEAR(out[i], in[i], 1e-14) << count << " " << i;
    }
}

TEST(FFTFilterTest, CrossoverFollowsTheCostEstimate)
{
    struct Case
    {
        uint32_t n, K, fftSize;
        // Signed because the estimate can be negative, as in the 33-tap row. The float crossover
        // is about two thirds of the double one in each row, 518 against 779 in the first.
        int32_t dbl, flt;
    };
    // The FFT size in these rows is the smallest power of two that holds 2n: 522 needs 1024, while
    // 234 fits in 256.
    const Case cases[] = {
        {261, 261, 1024, 779, 518}, {177, 177, 512, 579, 385}, {193, 193, 512, 507, 337},
        {117, 117, 256, 468, 311}, {33, 33, 128, -813, -541}};
    for (const Case& c : cases)
    {
        std::vector<double> kd(c.K, 0.01);
        std::vector<float> kf(c.K, 0.01f);
        QZVFFTFilter<double> d;
        QZVFFTFilter<float> f;
        d.setup(c.n);
        f.setup(c.n);
        d.setKernel(kd.data(), c.K, true);
        f.setKernel(kf.data(), c.K, true);
        EXPECT_EQ(d.getFFTSize(), c.fftSize);
        EXPECT_EQ(d.getCrossover(), c.dbl) << c.K;
        EXPECT_EQ(f.getCrossover(), c.flt) << c.K;
    }
}

} // namespace
