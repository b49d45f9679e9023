#include "platform/AccelerateFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The FFT routines against a long-double DFT, in the conventions of the routines they replace:
// packed real signals and spectra, twice the DFT forward, n times the signal back.

namespace {

using namespace qzv::accel;
using LD = long double;
using CLD = std::complex<LD>;

template <typename T>
class FFTRoutinesTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTRoutinesTyped, FloatTypes);

template <typename T>
struct Setup
{
    using Handle = FFTSetupData<T>*;
    Handle handle;
    explicit Setup(size_t log2n)
    {
        if constexpr (std::is_same_v<T, float>)
            handle = create_fftsetup(log2n, FFT_RADIX2);
        else
            handle = create_fftsetupD(log2n, FFT_RADIX2);
    }
    ~Setup()
    {
        if constexpr (std::is_same_v<T, float>)
            destroy_fftsetup(handle);
        else
            destroy_fftsetupD(handle);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
};

std::vector<CLD> dft(const std::vector<CLD>& x, int sign)
{
    const size_t n = x.size();
    const LD pi = 3.141592653589793238462643383279502884L;
    std::vector<CLD> out(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            out[k] += x[j] * std::polar(LD(1), sign * 2 * pi * LD((j * k) % n) / LD(n));
    return out;
}

template <typename T>
std::vector<T> random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<T> v(n);
    for (T& x : v)
        x = T(d(rng));
    return v;
}

template <typename T>
void expectClose(const std::vector<T>& got, const std::vector<LD>& want, const char* what)
{
    LD scale = 1;
    for (LD w : want)
        scale = std::max(scale, std::fabs(w));
    const double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-13;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_LE(double(std::fabs(LD(got[i]) - want[i]) / scale), tolerance) << what << " [" << i << "]";
}

TEST(FFTRoutines, SetupsAreRefusedForOtherRadicesAndHugeLengths)
{
    EXPECT_EQ(create_fftsetup(31, FFT_RADIX2), nullptr);
    EXPECT_EQ(create_fftsetupD(40, FFT_RADIX2), nullptr);
    EXPECT_EQ(create_fftsetup(4, static_cast<FFTRadix>(1)), nullptr);
    destroy_fftsetup(nullptr);
    destroy_fftsetupD(nullptr);
}

TYPED_TEST(FFTRoutinesTyped, RealInPlaceTransformsUseThePackedLayoutAndTheirScales)
{
    using T = TypeParam;
    for (size_t log2n : {1u, 2u, 3u, 6u, 9u})
    {
        SCOPED_TRACE(log2n);
        const size_t n = size_t(1) << log2n, h = n / 2;
        const std::vector<T> x = random<T>(n, unsigned(log2n));
        std::vector<CLD> xc(x.begin(), x.end());
        const std::vector<CLD> X = dft(xc, -1);

        Setup<T> setup(log2n);
        ASSERT_NE(setup.handle, nullptr);
        std::vector<T> re(h), im(h), tempRe(h), tempIm(h);
        const SplitComplex<T> c{re.data(), im.data()}, temp{tempRe.data(), tempIm.data()};

        // The signal packed as pairs, then twice its DFT, packed.
        ctoz(x.data(), 2, &c, 1, h);
        fft_zript(setup.handle, &c, 1, &temp, log2n, FFT_FORWARD);
        std::vector<LD> wantRe(h), wantIm(h);
        for (size_t k = 0; k < h; ++k)
        {
            wantRe[k] = 2 * X[k].real();
            wantIm[k] = k == 0 ? 2 * X[h].real() : 2 * X[k].imag();
        }
        expectClose(re, wantRe, "forward re");
        expectClose(im, wantIm, "forward im");

        // Back: 2n times the signal (twice from the forward, n from the inverse), still packed.
        fft_zript(setup.handle, &c, 1, &temp, log2n, FFT_INVERSE);
        std::vector<T> back(n);
        ztoc(&c, 1, back.data(), 2, h);
        std::vector<LD> want(n);
        for (size_t j = 0; j < n; ++j)
            want[j] = 2 * LD(n) * LD(x[j]);
        expectClose(back, want, "inverse");

        // Out of place, and the fused forms with their scale.
        std::vector<T> oRe(h), oIm(h);
        const SplitComplex<T> o{oRe.data(), oIm.data()};
        ctoz(x.data(), 2, &c, 1, h);
        fft_zropt(setup.handle, &c, 1, &o, 1, &temp, log2n, FFT_FORWARD);
        expectClose(oRe, wantRe, "out of place re");
        fft_real_forward(setup.handle, x.data(), &o, T(0.5), log2n);
        for (LD& w : wantRe)
            w /= 4;
        expectClose(oRe, wantRe, "fused forward, scale 1/2");
        std::vector<T> signal(n);
        fft_real_inverse(setup.handle, &o, signal.data(), T(2) / T(n), log2n);
        std::vector<LD> wantSignal(x.begin(), x.end());
        expectClose(signal, wantSignal, "fused inverse");
    }
}

TYPED_TEST(FFTRoutinesTyped, ComplexTransformsAreUnscaledBothWays)
{
    using T = TypeParam;
    const size_t log2n = 7, n = 128;
    const std::vector<T> re = random<T>(n, 1), im = random<T>(n, 2);
    std::vector<CLD> z(n);
    for (size_t j = 0; j < n; ++j)
        z[j] = {re[j], im[j]};
    Setup<T> setup(log2n);
    for (FFTDirection direction : {FFT_FORWARD, FFT_INVERSE})
    {
        const std::vector<CLD> Z = dft(z, direction == FFT_FORWARD ? -1 : 1);
        std::vector<LD> wantRe(n), wantIm(n);
        for (size_t k = 0; k < n; ++k)
        {
            wantRe[k] = Z[k].real();
            wantIm[k] = Z[k].imag();
        }
        std::vector<T> oRe(n), oIm(n);
        const SplitComplex<T> a{const_cast<T*>(re.data()), const_cast<T*>(im.data())}, o{oRe.data(), oIm.data()};
        fft_zopt(setup.handle, &a, 1, &o, 1, nullptr, log2n, direction);
        expectClose(oRe, wantRe, "re");
        expectClose(oIm, wantIm, "im");

        // In place, and with a stride of 2 into interleaved storage.
        std::vector<T> ioRe = re, ioIm = im;
        const SplitComplex<T> io{ioRe.data(), ioIm.data()};
        fft_zopt(setup.handle, &io, 1, &io, 1, nullptr, log2n, direction);
        EXPECT_EQ(ioRe, oRe);
        EXPECT_EQ(ioIm, oIm);
        std::vector<T> wide(2 * n), wideIm(2 * n);
        const SplitComplex<T> w{wide.data(), wideIm.data()};
        fft_zopt(setup.handle, &a, 1, &w, 2, nullptr, log2n, direction);
        for (size_t k = 0; k < n; ++k)
            EXPECT_EQ(wide[2 * k], oRe[k]) << k;
    }
}

TYPED_TEST(FFTRoutinesTyped, ALengthOtherThanTheSetupsWritesNothing)
{
    using T = TypeParam;
    Setup<T> setup(5);
    std::vector<T> re(16, T(3)), im(16, T(3));
    const SplitComplex<T> c{re.data(), im.data()};
    fft_zript(setup.handle, &c, 1, nullptr, 4, FFT_FORWARD);
    fft_zopt(setup.handle, &c, 1, &c, 1, nullptr, 4, FFT_FORWARD);
    EXPECT_EQ(re, std::vector<T>(16, T(3)));
    EXPECT_EQ(im, std::vector<T>(16, T(3)));
}

// The real transforms' twiddle pass runs several bins at a time on contiguous arrays and one bin at
// a time on strided ones; both must give the same bits, at every length (the lane blocks and the
// middle bin fall differently for each), and at every width of the contiguous blocks (the processor
// still decides which of the wide ones run).
TYPED_TEST(FFTRoutinesTyped, ContiguousAndStridedRealTransformsAgreeBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    struct Restore
    {
        ~Restore() { qzv::accel::detail::limitTwiddleWidth(512); }
    } restore;
    for (unsigned width : {512u, 256u, 128u})
    {
        for (size_t log2n = 1; log2n <= 13; ++log2n)
        {
            qzv::accel::detail::limitTwiddleWidth(width);
            Setup<T> setup(log2n);
            const size_t half = (size_t(1) << log2n) / 2;
            std::vector<T> re(half), im(half), wideRe(2 * half), wideIm(2 * half);
            for (size_t k = 0; k < half; ++k)
            {
                re[k] = wideRe[2 * k] = T(d(rng));
                im[k] = wideIm[2 * k] = T(d(rng));
            }
            for (FFTDirection direction : {FFT_FORWARD, FFT_INVERSE})
            {
                std::vector<T> oRe(half), oIm(half), sRe(2 * half), sIm(2 * half);
                const SplitComplex<T> a{re.data(), im.data()}, o{oRe.data(), oIm.data()};
                const SplitComplex<T> wa{wideRe.data(), wideIm.data()}, wo{sRe.data(), sIm.data()};
                fft_zropt(setup.handle, &a, 1, &o, 1, nullptr, log2n, direction);
                // Forward, the twiddle pass writes the output (strided here); inverse, it reads the input.
                if (direction == FFT_FORWARD)
                    fft_zropt(setup.handle, &a, 1, &wo, 2, nullptr, log2n, direction);
                else
                    fft_zropt(setup.handle, &wa, 2, &wo, 2, nullptr, log2n, direction);
                for (size_t k = 0; k < half; ++k)
                {
                    ASSERT_EQ(oRe[k], sRe[2 * k])
                        << "width " << width << " n " << 2 * half << " bin " << k << " direction " << direction;
                    ASSERT_EQ(oIm[k], sIm[2 * k])
                        << "width " << width << " n " << 2 * half << " bin " << k << " direction " << direction;
                }
            }
        }
    }
}

// Setups of one length share their tables and plans, which go with the last setup using them: a
// setup gives the same bits alone, beside another, after the other is gone, and one made after
// all of them are gone does too (real and complex transforms, both ways).
TYPED_TEST(FFTRoutinesTyped, SetupsOfOneLengthGiveTheSameBitsWhicheverOutlivesTheOther)
{
    using T = TypeParam;
    const size_t log2n = 10, n = size_t(1) << log2n;
    const std::vector<T> x = random<T>(n, 3), y = random<T>(n, 4);
    // Forward real, inverse real of that spectrum, forward complex of (x, y): 5n values.
    auto run = [&](FFTSetupData<T>* setup) {
        std::vector<T> re(n / 2), im(n / 2), back(n), cRe(n), cIm(n);
        const SplitComplex<T> spectrum{re.data(), im.data()};
        fft_real_forward(setup, x.data(), &spectrum, T(1), log2n);
        fft_real_inverse(setup, &spectrum, back.data(), T(1) / T(n), log2n);
        const SplitComplex<T> in{const_cast<T*>(x.data()), const_cast<T*>(y.data())}, out{cRe.data(), cIm.data()};
        fft_complex(setup, &in, &out, T(1), log2n, FFT_FORWARD);
        std::vector<T> all = re;
        for (const auto* part : {&im, &back, &cRe, &cIm})
            all.insert(all.end(), part->begin(), part->end());
        return all;
    };
    std::vector<T> alone;
    {
        Setup<T> a(log2n);
        ASSERT_NE(a.handle, nullptr);
        alone = run(a.handle);
    }
    auto first = std::make_unique<Setup<T>>(log2n);
    auto second = std::make_unique<Setup<T>>(log2n);
    EXPECT_EQ(run(first->handle), alone);
    EXPECT_EQ(run(second->handle), alone);
    first.reset();
    EXPECT_EQ(run(second->handle), alone) << "after the other setup is gone";
    second.reset();
    Setup<T> later(log2n);
    EXPECT_EQ(run(later.handle), alone) << "made after every earlier setup was gone";
    // Its spectrum is the DFT's, so the shared tables are the right ones.
    std::vector<CLD> cx(n);
    for (size_t j = 0; j < n; ++j)
        cx[j] = CLD(LD(x[j]), 0);
    const std::vector<CLD> X = dft(cx, -1);
    std::vector<T> got(alone.begin() + 1, alone.begin() + std::ptrdiff_t(n / 2));
    std::vector<LD> want;
    for (size_t k = 1; k < n / 2; ++k)
        want.push_back(X[k].real());
    expectClose(got, want, "bins 1 .. n/2 - 1, real parts");
}

// FFTW's planner is not thread-safe; setups are built and released from many threads at once.
TEST(FFTRoutines, SetupsCanBeBuiltOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round)
            {
                const size_t log2n = size_t(3 + (t + round) % 8), n = size_t(1) << log2n;
                FFTSetupD setup = create_fftsetupD(log2n, FFT_RADIX2);
                std::vector<double> re(n, 0.0), im(n, 0.0), oRe(n), oIm(n);
                re[1] = 1; // a delayed impulse: every bin has magnitude 1
                const SplitComplex<double> a{re.data(), im.data()}, o{oRe.data(), oIm.data()};
                fft_zopt(setup, &a, 1, &o, 1, nullptr, log2n, FFT_FORWARD);
                for (size_t k = 0; k < n; ++k)
                    if (std::fabs(std::hypot(oRe[k], oIm[k]) - 1) > 1e-12)
                        ++failures[size_t(t)];
                destroy_fftsetupD(setup);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

} // namespace
