/*
 * Checks the FFT transforms, in float and double, against hand-derived spectra, a direct long
 * double DFT and their own round trips. For the DFT comparison, randomSignal feeds both the
 * transform and toComplex, dft turns the latter into a reference, packed folds that into the half
 * spectrum where the signal is real, and relativeError compares the two sides. Standard scaling is
 * expected to put 1/n on the inverse and TrueScale to put it on the forward, so a pair run with
 * the same scaling gives back its input. The tests share no state: each builds its own transforms
 * and buffers.
 */
#include "vector/vQZV_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vQZV_FFT;
using LD = long double;

// Empty fixture that exists to carry the type parameter; a test on it is instantiated once for
// float and once for double, and reads the current one as TypeParam.
template <typename T>
class FFTTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTTyped, FloatTypes);

// Error allowed relative to the signal's largest magnitude, for transforms up to a few thousand
// points.
template <typename T>
constexpr double kTolerance = std::is_same_v<T, float> ? 2e-6 : 1e-13;

// The generator is seeded explicitly, so a failure can be reproduced from the length and seed in
// the test. Values are drawn as double and then cast, so the float and double runs of a test see
// the same signal up to rounding.
template <typename T>
std::vector<T> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<T> v(n);
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

// The plain DFT in long double, sign -1 (forward) or +1 (unscaled inverse).
std::vector<std::complex<LD>> dft(const std::vector<std::complex<LD>>& x, int sign)
{
    // Direct O(n^2) summation, independent of any FFT algorithm. It is affordable because the
    // largest length used with it is 2048, about four million products.
    const size_t n = x.size();
    const LD pi = 3.141592653589793238462643383279502884L;
    // The n roots of unity are computed once and looked up by (j * k) % n, because the exponential
    // repeats every n steps. For n = 8, j = 3, k = 5 the product 15 picks w[7]. Reducing the index
    // also keeps the angles within one turn, where they lose less precision than large ones.
    std::vector<std::complex<LD>> w(n);
    for (size_t m = 0; m < n; ++m)
        w[m] = std::polar(LD(1), sign * 2 * pi * LD(m) / LD(n));
    std::vector<std::complex<LD>> out(n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<LD> s = 0;
        for (size_t j = 0; j < n; ++j)
            s += x[j] * w[(j * k) % n];
        out[k] = s;
    }
    return out;
}

// An empty im stands for a purely real signal. Otherwise im must be as long as re, since both are
// indexed over re.size().
template <typename T>
std::vector<std::complex<LD>> toComplex(const std::vector<T>& re, const std::vector<T>& im)
{
    std::vector<std::complex<LD>> z(re.size());
    for (size_t i = 0; i < re.size(); ++i)
        z[i] = {LD(re[i]), im.empty() ? LD(0) : LD(im[i])};
    return z;
}

// Largest |got - want| over the largest |want| (1 when want is all zero).
template <typename T>
double relativeError(const std::vector<T>& got, const std::vector<LD>& want)
{
    // Dividing by the largest wanted magnitude, not element by element, keeps bins that should be
    // zero from blowing up the ratio: an error of 1e-6 in a zero bin beside a peak of 8 counts as
    // 1.25e-7. The loop runs over want, so got must hold at least as many values.
    LD worst = 0, scale = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        worst = std::max(worst, std::fabs(LD(got[i]) - want[i]));
        scale = std::max(scale, std::fabs(want[i]));
    }
    return double(worst / (scale > 0 ? scale : 1));
}

// The packed half spectrum of a real signal's DFT, times factor.
std::pair<std::vector<LD>, std::vector<LD>> packed(const std::vector<std::complex<LD>>& X, LD factor)
{
    // For a real signal X[0] and X[n/2] have no imaginary part and the upper bins mirror the lower
    // ones as conjugates, so n/2 pairs hold everything. The free slot im[0] takes the real X[n/2].
    // For the signal {3, 5}, X = {8, -2} becomes re = {8}, im = {-2}.
    const size_t h = X.size() / 2;
    std::vector<LD> re(h), im(h);
    for (size_t k = 0; k < h; ++k)
    {
        re[k] = factor * X[k].real();
        im[k] = factor * (k == 0 ? X[h].real() : X[k].imag());
    }
    return {re, im};
}

// ---------------------------------------------------------------------------------------------
// Lengths

TYPED_TEST(FFTTyped, LengthsThatAreNotPowersOfTwoAreRefusedByEveryTransform)
{
    using T = TypeParam;
    // The lambdas give six unrelated types one signature, so each length can be tried on each of
    // them and the name can be reported on failure.
    const std::vector<std::pair<std::string, std::function<void(unsigned)>>> constructors = {
        {"Fwd_RtoC", [](unsigned n) { Fwd_RtoC<T> t(n); }},
        {"Fwd_CtoC", [](unsigned n) { Fwd_CtoC<T> t(n); }},
        {"Inv_CtoC", [](unsigned n) { Inv_CtoC<T> t(n); }},
        {"Inv_CtoR", [](unsigned n) { Inv_CtoR<T> t(n); }},
        {"FFTData<Real>", [](unsigned n) { FFTData<Real, T> d(n); }},
        {"FFTData<Complex>", [](unsigned n) { FFTData<Complex, T> d(n); }},
    };
    // 0 has no base-2 logarithm; it is refused with the same message as the others.
    for (unsigned n : {0u, 3u, 6u, 1000u, 1023u, 1025u, 0x80000001u, 0xFFFFFFFFu})
        for (const auto& [name, construct] : constructors)
        {
            // The catch takes std::runtime_error alone. A huge length such as 0xFFFFFFFF that got
            // as far as a failed allocation would throw std::bad_alloc, which is not a
            // runtime_error, and the test would fail instead of passing by accident.
            try
            {
                construct(n);
                // A non-fatal failure, so the remaining constructors and lengths are still tried.
                ADD_FAILURE() << name << " accepted length " << n;
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "vQZV_FFT: FFT length is not a power of two") << name << " " << n;
            }
        }
    // Length 1 is 2^0 and therefore counts as a valid power of two, although the real transforms
    // have no output at that length.
    for (unsigned n : {1u, 2u, 1024u})
        for (const auto& [name, construct] : constructors)
            EXPECT_NO_THROW(construct(n)) << name << " " << n;
}

TYPED_TEST(FFTTyped, DataHoldsItsLengthAndBuffersOfTheStatedSizes)
{
    using T = TypeParam;
    FFTData<Real, T> real(1024);
    EXPECT_EQ(real.n, 1024u);
    EXPECT_EQ(real.log2n, 10u);
    EXPECT_NE(real.setup, nullptr);
    ASSERT_EQ(real.realArray.size(), 1024u);
    for (T v : real.realArray)
        EXPECT_EQ(v, T(0));
    // The work and temp arrays are written end to end; the sanitizer build catches a short one.
    for (size_t i = 0; i < 1024 + 2; ++i)
        real.work.realp[i] = real.work.imagp[i] = T(1);
    // The temp size follows min(4n, 65536): for n = 1024 that is 4096 elements in each of the two
    // arrays.
    for (size_t i = 0; i < 4096; ++i)
        real.temp.realp[i] = real.temp.imagp[i] = T(1);

    // Here 4n would be 262144, so the cap of 65536 decides the temp size. The two lengths together
    // cover both sides of the minimum.
    FFTData<Complex, T> big(65536);
    EXPECT_EQ(big.log2n, 16u);
    for (size_t i = 0; i < 65536; ++i) // min(4n, 65536)
        big.temp.realp[i] = big.temp.imagp[i] = T(1);
}

TYPED_TEST(FFTTyped, ScaleFactorsFollowTheDirectionAndTheScaling)
{
    using T = TypeParam;
    // 1/1024 is a power of two and exact in both types, so the factors can be compared with
    // EXPECT_EQ.
    const T inv = T(1) / T(1024);
    EXPECT_EQ(Fwd_RtoC<T>(1024).getScale(Standard), T(1));
    EXPECT_EQ(Fwd_RtoC<T>(1024).getScale(TrueScale), inv);
    EXPECT_EQ(Fwd_CtoC<T>(1024).getScale(Standard), T(1));
    EXPECT_EQ(Fwd_CtoC<T>(1024).getScale(TrueScale), inv);
    EXPECT_EQ(Inv_CtoC<T>(1024).getScale(Standard), inv);
    EXPECT_EQ(Inv_CtoC<T>(1024).getScale(TrueScale), T(1));
    EXPECT_EQ(Inv_CtoR<T>(1024).getScale(Standard), inv);
    EXPECT_EQ(Inv_CtoR<T>(1024).getScale(TrueScale), T(1));
    // Any value other than Standard reads as TrueScale.
    EXPECT_EQ(Fwd_RtoC<T>(1024).getScale(static_cast<Scaling>(7)), inv);
    EXPECT_EQ(Inv_CtoR<T>(1024).getScale(static_cast<Scaling>(7)), T(1));
}

// ---------------------------------------------------------------------------------------------
// Spectra of known signals

TYPED_TEST(FFTTyped, RealForwardOfKnownSignalsGivesTheirPackedSpectra)
{
    using T = TypeParam;
    // The expected values are in packed form, n/2 entries each, so im[0] is the bin at n/2 and not
    // the imaginary part of bin 0. The impulse shows it: its eight bins are all 1, hence re = {1,
    // 1, 1, 1} and im = {1, 0, 0, 0}.
    struct Case
    {
        const char* name;
        std::vector<T> signal;
        bool trueScale;
        std::vector<T> re, im;
    };
    const std::vector<Case> cases = {
        {"constant", {1, 1, 1, 1, 1, 1, 1, 1}, false, {8, 0, 0, 0}, {0, 0, 0, 0}},
        {"constant, true scale", {1, 1, 1, 1, 1, 1, 1, 1}, true, {1, 0, 0, 0}, {0, 0, 0, 0}},
        // Nyquist alone: it lands in im[0].
        {"alternating", {1, -1, 1, -1, 1, -1, 1, -1}, false, {0, 0, 0, 0}, {8, 0, 0, 0}},
        {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, false, {1, 1, 1, 1}, {1, 0, 0, 0}},
        // cos(2 pi j / 8): X[1] = X[7] = 4.
        {"cosine at bin 1", {1, T(std::sqrt(0.5)), 0, -T(std::sqrt(0.5)), -1, -T(std::sqrt(0.5)), 0, T(std::sqrt(0.5))},
         false, {0, 4, 0, 0}, {0, 0, 0, 0}},
        // sin(2 pi 2j / 8): X[2] = -4i.
        {"sine at bin 2", {0, 1, 0, -1, 0, 1, 0, -1}, false, {0, 0, 0, 0}, {0, 0, -4, 0}},
        {"two samples", {3, 5}, false, {8}, {-2}},
    };
    for (const Case& c : cases)
    {
        const unsigned n = unsigned(c.signal.size());
        Fwd_RtoC<T> fwd(n);
        // The outputs start at 99, which no case expects, so a bin the transform fails to write
        // shows up as a mismatch even where the expected value is 0.
        std::vector<T> re(n / 2, T(99)), im(n / 2, T(99));
        if (c.trueScale)
            fwd.executeTrue(c.signal.data(), re.data(), im.data());
        else
            fwd.execute(c.signal.data(), re.data(), im.data());
        for (unsigned k = 0; k < n / 2; ++k)
        {
            EXPECT_NEAR(re[k], c.re[k], 1e-5) << c.name << " re " << k;
            EXPECT_NEAR(im[k], c.im[k], 1e-5) << c.name << " im " << k;
        }
    }
}

TYPED_TEST(FFTTyped, ComplexForwardOfAPureToneIsOneBin)
{
    using T = TypeParam;
    const unsigned n = 16;
    const double pi = 3.14159265358979323846;
    std::vector<T> re(n), im(n), outRe(n), outIm(n);
    // The tone turns three times in the positive direction over 16 samples. The forward kernel has
    // the negative sign and cancels that rotation at k = 3, where 16 ones add up. With the
    // opposite sign the peak would appear at bin 13, so this also pins the sign convention.
    for (unsigned j = 0; j < n; ++j)
    {
        re[j] = T(std::cos(2 * pi * 3 * j / n));
        im[j] = T(std::sin(2 * pi * 3 * j / n));
    }
    Fwd_CtoC<T> fwd(n);
    fwd.execute(re.data(), im.data(), outRe.data(), outIm.data());
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_NEAR(outRe[k], k == 3 ? 16.0 : 0.0, 1e-5) << k;
        EXPECT_NEAR(outIm[k], 0.0, 1e-5) << k;
    }
    // The same peak divided by n: 16 / 16 = 1.
    fwd.executeTrue(re.data(), im.data(), outRe.data(), outIm.data());
    EXPECT_NEAR(outRe[3], 1.0, 1e-6);
}

// Every variant against the long-double DFT, with the factor it is stated to carry.
TYPED_TEST(FFTTyped, EveryVariantMatchesTheDftWithItsFactor)
{
    using T = TypeParam;
    for (unsigned n : {2u, 4u, 8u, 16u, 32u, 64u, 128u, 512u, 2048u})
    {
        SCOPED_TRACE(n);
        // Different seeds make the real and imaginary inputs unrelated, so swapping or mixing the
        // two parts cannot go unnoticed.
        const std::vector<T> x = randomSignal<T>(n, n), y = randomSignal<T>(n, n + 1);
        const auto Xreal = dft(toComplex(x, std::vector<T>()), -1);
        const auto Xcplx = dft(toComplex(x, y), -1);
        const auto xcplx = dft(toComplex(x, y), +1); // unscaled inverse of (x, y)

        // Real forward: execute and executeRaw give the DFT, executeTrue DFT / n, the one-argument
        // execute 2 DFT in the work arrays.
        Fwd_RtoC<T> rf(n);
        // Each row pairs a call with the factor its output carries relative to the plain DFT. The
        // factor is applied to the reference and never to the output, so a wrong scale appears as
        // an error far above the tolerance.
        const std::vector<std::pair<const char*, LD>> forwardVariants = {
            {"execute", 1}, {"executeRaw", 1}, {"executeTrue", LD(1) / n}, {"execute into work", 2}};
        for (const auto& [name, factor] : forwardVariants)
        {
            std::vector<T> re(n / 2), im(n / 2);
            // Made a std::string so that == compares the text; on the const char* it would compare
            // addresses.
            const std::string which = name;
            if (which == "execute")
                rf.execute(x.data(), re.data(), im.data());
            else if (which == "executeRaw")
                rf.executeRaw(x.data(), re.data(), im.data());
            else if (which == "executeTrue")
                rf.executeTrue(x.data(), re.data(), im.data());
            else
            {
                // This overload leaves its result in the transform's own work arrays, at twice the
                // DFT. The n/2 values are copied out so that the comparison below is the same for
                // the four variants.
                rf.execute(x.data());
                re.assign(rf.getData().work.realp, rf.getData().work.realp + n / 2);
                im.assign(rf.getData().work.imagp, rf.getData().work.imagp + n / 2);
            }
            const auto [wantRe, wantIm] = packed(Xreal, factor);
            EXPECT_LE(relativeError(re, wantRe), kTolerance<T>) << name;
            EXPECT_LE(relativeError(im, wantIm), kTolerance<T>) << name;
        }

        // Real inverse of a packed spectrum: execute gives the signal, executeRaw and executeTrue n
        // times it.
        const auto [specRe, specIm] = packed(Xreal, 1);
        // The inverse is fed the reference spectrum rounded to T, not the output of Fwd_RtoC. An
        // error that forward and inverse share and cancel in a round trip therefore still shows
        // here.
        const std::vector<T> inRe(specRe.begin(), specRe.end()), inIm(specIm.begin(), specIm.end());
        Inv_CtoR<T> ri(n);
        const std::vector<std::pair<const char*, LD>> realInverseVariants = {
            {"execute", 1}, {"executeRaw", n}, {"executeTrue", n}};
        for (const auto& [name, factor] : realInverseVariants)
        {
            std::vector<T> out(n);
            const std::string which = name;
            if (which == "execute")
                ri.execute(inRe.data(), inIm.data(), out.data());
            else if (which == "executeRaw")
                ri.executeRaw(inRe.data(), inIm.data(), out.data());
            else
                ri.executeTrue(inRe.data(), inIm.data(), out.data());
            // Without the 1/n the inverse sum returns each sample n times over: for n = 8 a sample
            // of 0.5 comes back as 4.
            std::vector<LD> want(n);
            for (unsigned j = 0; j < n; ++j)
                want[j] = factor * LD(x[j]);
            EXPECT_LE(relativeError(out, want), kTolerance<T>) << name;
        }

        // Complex: forward unscaled (true: / n), inverse with 1/n (raw and true: without).
        Fwd_CtoC<T> cf(n);
        Inv_CtoC<T> ci(n);
        using Run = std::function<void(const T*, const T*, T*, T*)>;
        // The generic lambdas pass the four pointers on to the member function, which lets six
        // calls on two classes share one table. They capture cf and ci by reference, and the rows
        // point to the reference spectra instead of copying them, so those objects must outlive
        // the table.
        const std::vector<std::tuple<const char*, Run, const std::vector<std::complex<LD>>*, LD>> complexVariants = {
            {"Fwd execute", [&](auto... a) { cf.execute(a...); }, &Xcplx, 1},
            {"Fwd executeRaw", [&](auto... a) { cf.executeRaw(a...); }, &Xcplx, 1},
            {"Fwd executeTrue", [&](auto... a) { cf.executeTrue(a...); }, &Xcplx, LD(1) / n},
            {"Inv execute", [&](auto... a) { ci.execute(a...); }, &xcplx, LD(1) / n},
            {"Inv executeRaw", [&](auto... a) { ci.executeRaw(a...); }, &xcplx, 1},
            {"Inv executeTrue", [&](auto... a) { ci.executeTrue(a...); }, &xcplx, 1},
        };
        for (const auto& [name, run, reference, factor] : complexVariants)
        {
            std::vector<T> outRe(n), outIm(n);
            run(x.data(), y.data(), outRe.data(), outIm.data());
            // The wanted values are formed in long double, so the scaling adds no rounding at the
            // precision of T to the reference.
            std::vector<LD> wantRe(n), wantIm(n);
            for (unsigned k = 0; k < n; ++k)
            {
                wantRe[k] = factor * (*reference)[k].real();
                wantIm[k] = factor * (*reference)[k].imag();
            }
            EXPECT_LE(relativeError(outRe, wantRe), kTolerance<T>) << name;
            EXPECT_LE(relativeError(outIm, wantIm), kTolerance<T>) << name;
        }
    }
}

TYPED_TEST(FFTTyped, FreeFunctionsRunTheTransformStepsOnGivenData)
{
    using T = TypeParam;
    const unsigned n = 256;
    const std::vector<T> x = randomSignal<T>(n, 7);
    // This one data object serves the forward and then the inverse call, so what the first leaves
    // in its scratch arrays must not affect the second. The class instance fwd works on its own
    // data.
    FFTData<Real, T> data(n);
    Fwd_RtoC<T> fwd(n);
    std::vector<T> re(n / 2), im(n / 2), wantRe(n / 2), wantIm(n / 2);
    Fwd_RtoC_execute(data, x.data(), re.data(), im.data());
    fwd.execute(x.data(), wantRe.data(), wantIm.data());
    // Compared bit for bit: the free function and the member are expected to run the same steps,
    // so no rounding difference is allowed.
    EXPECT_EQ(re, wantRe);
    EXPECT_EQ(im, wantIm);

    // The inverse without its factor: n times the signal.
    std::vector<T> out(n);
    // The input is the spectrum just computed, so the result should be 256 times x.
    Inv_CtoR_execute(data, re.data(), im.data(), out.data());
    std::vector<LD> want(n);
    for (unsigned j = 0; j < n; ++j)
        want[j] = LD(n) * LD(x[j]);
    EXPECT_LE(relativeError(out, want), kTolerance<T>);
}

// ---------------------------------------------------------------------------------------------
// Round trips

// Largest |y - x| over the largest |x|.
template <typename T>
double roundTripError(const std::vector<T>& x, const std::vector<T>& y)
{
    // The largest magnitude in x is the divisor, so x needs at least one nonzero sample.
    double worst = 0, scale = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        worst = std::max(worst, std::fabs(double(y[i]) - double(x[i])));
        scale = std::max(scale, std::fabs(double(x[i])));
    }
    return worst / scale;
}

TYPED_TEST(FFTTyped, ForwardThenInverseReturnsTheInputAtEveryLengthUpTo65536)
{
    using T = TypeParam;
    // Tighter than kTolerance: the input itself is the reference here, and the bound has to hold
    // up to 65536 points.
    const double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    // Starts at length 2 because a single real sample has an empty packed spectrum and could not
    // be recovered from it.
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
    {
        const unsigned n = 1u << log2n;
        SCOPED_TRACE(n);
        // The seeds run over 1 to 16 for x and 101 to 116 for y, so no two signals in the loop
        // share one.
        const std::vector<T> x = randomSignal<T>(n, log2n), y = randomSignal<T>(n, log2n + 100);

        Fwd_RtoC<T> rf(n);
        Inv_CtoR<T> ri(n);
        std::vector<T> re(n / 2), im(n / 2), back(n);
        rf.execute(x.data(), re.data(), im.data());
        ri.execute(re.data(), im.data(), back.data());
        EXPECT_LE(roundTripError(x, back), tolerance) << "real";
        // With the raw inverse the signal comes back n times larger.
        ri.executeRaw(re.data(), im.data(), back.data());
        // Dividing by n undoes the missing factor. As n is a power of two this changes just the
        // exponent and adds no rounding error.
        for (T& v : back)
            v /= T(n);
        EXPECT_LE(roundTripError(x, back), tolerance) << "real, raw inverse";

        // The Standard pair applies 1/n in the inverse; the true scale pair further down applies
        // it in the forward. In both the product of the factors is 1, but mixing them would leave
        // the signal off by a factor of n or 1/n.
        Fwd_CtoC<T> cf(n);
        Inv_CtoC<T> ci(n);
        std::vector<T> zRe(n), zIm(n), backRe(n), backIm(n);
        cf.execute(x.data(), y.data(), zRe.data(), zIm.data());
        ci.execute(zRe.data(), zIm.data(), backRe.data(), backIm.data());
        EXPECT_LE(roundTripError(x, backRe), tolerance) << "complex";
        EXPECT_LE(roundTripError(y, backIm), tolerance) << "complex";
        cf.executeTrue(x.data(), y.data(), zRe.data(), zIm.data());
        ci.executeTrue(zRe.data(), zIm.data(), backRe.data(), backIm.data());
        EXPECT_LE(roundTripError(x, backRe), tolerance) << "complex, true scale";
        EXPECT_LE(roundTripError(y, backIm), tolerance) << "complex, true scale";
    }
}

// ---------------------------------------------------------------------------------------------
// Memory layouts the callers may pass

TYPED_TEST(FFTTyped, ArraysAtAnyAlignmentGiveTheSameSpectrum)
{
    using T = TypeParam;
    const unsigned n = 512;
    const std::vector<T> x = randomSignal<T>(n, 3);
    Fwd_RtoC<T> rf(n);
    Inv_CtoR<T> ri(n);
    std::vector<T> re(n / 2), im(n / 2), back(n);
    rf.execute(x.data(), re.data(), im.data());
    ri.execute(re.data(), im.data(), back.data());

    // Offsets count elements, so they shift the addresses by 4, 8 and 12 bytes for float and by 8,
    // 16 and 24 for double. Signal, spectrum and result are shifted alike.
    for (unsigned offset : {1u, 2u, 3u})
    {
        SCOPED_TRACE(offset);
        std::vector<T> shifted(n + offset), shiftedRe(n / 2 + offset), shiftedIm(n / 2 + offset),
            shiftedBack(n + offset);
        std::copy(x.begin(), x.end(), shifted.begin() + offset);
        rf.execute(shifted.data() + offset, shiftedRe.data() + offset, shiftedIm.data() + offset);
        for (unsigned k = 0; k < n / 2; ++k)
        {
            // A tolerance instead of equality leaves room for aligned and unaligned data to be
            // processed in a different order and round differently.
            EXPECT_NEAR(shiftedRe[k + offset], re[k], 1e-4) << k;
            EXPECT_NEAR(shiftedIm[k + offset], im[k], 1e-4) << k;
        }
        // Fed with the shifted spectrum, so the result includes any small difference from the
        // forward step as well as its own.
        ri.execute(shiftedRe.data() + offset, shiftedIm.data() + offset, shiftedBack.data() + offset);
        for (unsigned j = 0; j < n; ++j)
            EXPECT_NEAR(shiftedBack[j + offset], back[j], 1e-6) << j;
    }
}

TYPED_TEST(FFTTyped, OutputsMayShareTheInputsStorage)
{
    using T = TypeParam;
    const unsigned n = 64;
    const std::vector<T> x = randomSignal<T>(n, 5), y = randomSignal<T>(n, 6);

    // Real forward into the very array that held the signal: first half real parts, second half
    // imaginary parts.
    Fwd_RtoC<T> rf(n);
    std::vector<T> re(n / 2), im(n / 2);
    rf.execute(x.data(), re.data(), im.data());
    std::vector<T> buffer = x;
    // Both outputs overlap the input, so the transform must have taken in the whole signal before
    // it writes its first result. Exact equality with the separate-array run proves that nothing
    // was overwritten early.
    rf.execute(buffer.data(), buffer.data(), buffer.data() + n / 2);
    EXPECT_EQ(std::vector<T>(buffer.begin(), buffer.begin() + n / 2), re);
    EXPECT_EQ(std::vector<T>(buffer.begin() + n / 2, buffer.end()), im);

    // ... and back over itself.
    Inv_CtoR<T> ri(n);
    // The reverse overlap: the output covers both input halves at once.
    ri.execute(buffer.data(), buffer.data() + n / 2, buffer.data());
    EXPECT_LE(roundTripError(x, buffer), kTolerance<T>);

    // Complex transforms in place.
    Fwd_CtoC<T> cf(n);
    std::vector<T> outRe(n), outIm(n), ioRe = x, ioIm = y;
    cf.execute(x.data(), y.data(), outRe.data(), outIm.data());
    // Each output replaces its own input array. The separate-array results above are the reference
    // and must match exactly.
    cf.execute(ioRe.data(), ioIm.data(), ioRe.data(), ioIm.data());
    EXPECT_EQ(ioRe, outRe);
    EXPECT_EQ(ioIm, outIm);
}

TYPED_TEST(FFTTyped, LengthOneTransformsAreTheIdentityOrLeaveTheOutputAlone)
{
    using T = TypeParam;
    // 2.5 and -1.5 are exact in binary, and the factor 1/n is 1 at this length, so the outputs can
    // be compared for equality in both directions.
    T re = T(2.5), im = T(-1.5), outRe = 0, outIm = 0;
    Fwd_CtoC<T>(1).execute(&re, &im, &outRe, &outIm);
    EXPECT_EQ(outRe, re);
    EXPECT_EQ(outIm, im);
    Inv_CtoC<T>(1).execute(&re, &im, &outRe, &outIm);
    EXPECT_EQ(outRe, re);
    EXPECT_EQ(outIm, im);

    // One real sample has no packed half spectrum (n/2 = 0 values): nothing is written.
    T sample = T(4), spectrum[2] = {T(7), T(7)};
    Fwd_RtoC<T>(1).execute(&sample, &spectrum[0], &spectrum[1]);
    EXPECT_EQ(spectrum[0], T(7));
    EXPECT_EQ(spectrum[1], T(7));
    // The inverse has no spectrum values to read either, so sample keeps its 4.
    Inv_CtoR<T>(1).execute(&spectrum[0], &spectrum[1], &sample);
    EXPECT_EQ(sample, T(4));
}

} // namespace
