/*
 * Drives the vQZV_v array routines with small literal tables and longer sweeps, and compares what
 * they write with values worked out independently. Table rows are lambdas that build a result
 * array next to its expected values, and check judges them; the sweeps call a routine directly and
 * compute their reference in double or long double. Output buffers that start at -99 make an
 * element nobody wrote stand out. Tests share constants and helpers but no mutable state, so they
 * can run in any order. Some routines also write to their inputs or parameters, and those side
 * effects are asserted as part of the contract.
 */
#include "vector/vQZV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "vector/tests/FacadeCases.h"

// The Hann window, Butterworth and Linkwitz-Riley magnitude responses, the normalised waveforms,
// folding and wrapping maps, the arctangent soft clipper and the threshold-and-offset routine.
// Windows and responses are checked against closed forms, not only against sample values.

namespace {

using namespace qzv::facadetest;

// Holds no state: it exists so that each typed test is instantiated once per type in FloatTypes,
// with TypeParam as the element type.
template <typename T>
class FacadeWindows : public ::testing::Test
{
};
TYPED_TEST_SUITE(FacadeWindows, FloatTypes);

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Returned as double so that tolerances are formed in double whatever T is, while still scaling
// with the precision of T.
template <typename T>
double eps()
{
    return double(std::numeric_limits<T>::epsilon());
}

// The window is periodic, not symmetric end to end: point k is sin^2(pi k / n), doubled on
// request. For n = 4 that gives 0, 0.5, 1, 0.5, and the closing 0 would be point 4, which is not
// stored.
TYPED_TEST(FacadeWindows, HannWindowGainsAndClosedForms)
{
    using T = TypeParam;
    check<T>({
        {"plain, n = 4", [] { return filled<T>(4, [](T* w) { vQZV_vHann(w, 4, vQZV_vHann_Type::Plain); }); }, {0, 0.5, 1, 0.5}},
        {"doubled, n = 4", [] { return filled<T>(4, [](T* w) { vQZV_vHann(w, 4, vQZV_vHann_Type::Doubled); }); }, {0, 1, 2, 1}},
        {"any other type is plain",
         [] { return filled<T>(4, [](T* w) { vQZV_vHann(w, 4, static_cast<vQZV_vHann_Type>(3)); }); }, {0, 0.5, 1, 0.5}},
        {"one point", [] { return filled<T>(1, [](T* w) { vQZV_vHann(w, 1, vQZV_vHann_Type::Doubled); }); }, {0}},
        {"none", [] { return filled<T>(1, [](T* w) { vQZV_vHann(w, 0, vQZV_vHann_Type::Doubled); }); }, {-99}},
    });

    // Doubled: mean 1, so windowing keeps a steady level; the window and its copy shifted by half
    // a period add up to 2 (overlap-add at 50% is flat); symmetric about n / 2 with the peak there.
    for (unsigned n : {6u, 64u, 1000u, 2048u})
    {
        V<T> w(n);
        vQZV_vHann(w.data(), n, vQZV_vHann_Type::Doubled);
        long double sum = 0;
        for (unsigned k = 0; k < n; ++k)
        {
            sum += w[k];
            const long double s = std::sin(kPi * k / n);
            EXPECT_NEAR(w[k], double(2 * s * s), 2 * eps<T>()) << "n " << n << " k " << k;
        }
        // 2 sin^2(pi k / n) equals 1 - cos(2 pi k / n), and the cosines cancel over a full period,
        // so the sum is n.
        EXPECT_NEAR(double(sum / n), 1.0, 4 * eps<T>()) << n;
        // Every n in the list is even, so n / 2 is a real sample, and the peak must be exactly 2,
        // not merely close.
        EXPECT_EQ(w[n / 2], T(2)) << n;
        // Starts at 1 because the mirror of point 0 is point n, one past the end. Stopping below n
        // / 2 also keeps k + n / 2 inside the window.
        for (unsigned k = 1; k < n / 2; ++k)
        {
            EXPECT_EQ(w[k], w[n - k]) << "n " << n << " k " << k;
            EXPECT_NEAR(w[k] + w[k + n / 2], 2.0, 4 * eps<T>()) << "n " << n << " k " << k;
        }
    }
}

// |H(j w)| of the analog Butterworth low-pass of the given order and cutoff 1, from its poles
// exp(i pi (2k + N - 1) / 2N): an independent route to the response's closed form.
long double butterworthFromPoles(int order, long double w)
{
    // s lies on the imaginary axis at frequency w. For order 1 the one pole is exp(i pi) = -1, so
    // h is 1 / (1 + i w) and its magnitude at w = 1 is 1 / sqrt(2).
    const std::complex<long double> s(0, w);
    std::complex<long double> h = 1;
    for (int k = 1; k <= order; ++k)
        h /= s - std::polar(1.0L, kPi * (2 * k + order - 1) / (2 * order));
    // Dividing by (s - pole) without a gain factor is enough: the poles lie on the unit circle, so
    // the magnitude at w = 0 is already 1, and abs discards the leftover phase.
    return std::abs(h);
}

// Gives both response families one signature so the tests can switch between them with a flag. The
// output has one element per frequency in f.
template <typename T>
V<T> response(bool linkwitzRiley, T fc, T order, bool highpass, const V<T>& f)
{
    V<T> out(f.size(), T(-99));
    if (linkwitzRiley)
        vQZV_vLinkwitzRileyResp(fc, order, highpass, f.data(), out.data(), unsigned(f.size()));
    else
        vQZV_vButterworthResp(fc, order, highpass, f.data(), out.data(), unsigned(f.size()));
    return out;
}

TYPED_TEST(FacadeWindows, ButterworthResponsesMatchThePoleForm)
{
    using T = TypeParam;
    const T fc = 1000;
    const V<T> f = {10, 125, 500, 999, 1000, 1500, 2000, 8000, 20000};
    for (int order = 1; order <= 6; ++order)
    {
        const V<T> lp = response<T>(false, fc, T(order), false, f), hp = response<T>(false, fc, T(order), true, f);
        for (size_t i = 0; i < f.size(); ++i)
        {
            const long double w = (long double)f[i] / fc;
            const double wantLp = double(butterworthFromPoles(order, w));
            // A high-pass at ratio w has the magnitude of the low-pass at 1 / w, so one reference
            // serves both. This needs every frequency in f to be above 0.
            const double wantHp = double(butterworthFromPoles(order, 1 / w));
            // The power step's rounding grows with 2 order ln(r).
            const double rel = 16 * eps<T>() * (1 + 2 * order * std::fabs(std::log(double(w))));
            // The tolerance is relative because deep stopband values are tiny: order 6 at 20000 is
            // about 20^-6 = 1.6e-8, which a fixed float tolerance could accept even if it were 0.
            EXPECT_NEAR(lp[i], wantLp, rel * wantLp) << "low-pass, order " << order << " at " << f[i];
            EXPECT_NEAR(hp[i], wantHp, rel * wantHp) << "high-pass, order " << order << " at " << f[i];
            // Butterworth pairs are power complementary.
            EXPECT_NEAR(double(lp[i]) * double(lp[i]) + double(hp[i]) * double(hp[i]), 1.0, 8 * eps<T>()) << order << " at " << f[i];
        }
    }
}

TYPED_TEST(FacadeWindows, ResponseEdgeCases)
{
    using T = TypeParam;
    const T s2 = T(0.7071067811865476);
    // The inner lambda captures by value because it outlives this call and its parameters;
    // capturing f by reference would leave it dangling.
    auto bw = [](T order, bool hp, V<T> f) { return [=] { return response<T>(false, T(1000), order, hp, f); }; };
    auto lr = [](T order, bool hp, V<T> f) { return [=] { return response<T>(true, T(1000), order, hp, f); }; };
    // With r = f / fc, inverted for high-pass, the Butterworth rows follow 1 / sqrt(1 + r^(2
    // order)). Order 2 at 2000 gives 1 / sqrt(17) = 0.2425, order 0.5 at 3000 gives 1 / sqrt(1 +
    // 3) = 0.5, and order 0 makes the power 1 even at 0 Hz. Linkwitz-Riley rows follow 1 / (1 +
    // r^order), so order 4 high-pass at 2000 is 1 / (1 + 1/16). The negative frequency must give
    // NaN, although an even power of -1 would have given a finite value.
    check<T>({
        {"low-pass, order 2", bw(2, false, {1000, 0, 2000}), {s2, 1, T(0.24253562503633297)}, 4},
        {"high-pass at 0 Hz", bw(2, true, {0, 1000}), {0, s2}, 4},
        {"order 0 is 1 / sqrt(2) everywhere", bw(0, false, {0, 10, 1e6}), {s2, s2, s2}, 2},
        {"order 0, high-pass", bw(0, true, {0, 10}), {s2, s2}, 2},
        {"order 0.5 leaves r as it is", bw(0.5, false, {3000}), {0.5}, 4},
        {"fractional order", bw(1.25, false, {2000}), {T(1 / std::sqrt(1 + std::pow(2.0, 2.5)))}, 8},
        {"a negative frequency is no frequency", bw(2, false, {-1000}), {nan<T>()}},
        {"Linkwitz-Riley order 4 at the cutoff", lr(4, false, {1000}), {0.5}, 4},
        {"Linkwitz-Riley order 4, high-pass", lr(4, true, {0, 1000, 2000}), {0, 0.5, T(1 / 1.0625)}, 8},
    });
}

// A Linkwitz-Riley response is the Butterworth of half its order squared, and its low-pass and
// high-pass add up to 1 at every frequency (the crossover sums flat).
TYPED_TEST(FacadeWindows, LinkwitzRileyIsASquaredButterworthAndSumsFlat)
{
    using T = TypeParam;
    const T fc = 700;
    const V<T> f = {20, 200, 650, 700, 900, 3000, 15000};
    for (int half = 1; half <= 4; ++half)
    {
        // Only even orders are used, so that half the order is a whole number of poles for the
        // reference.
        const T order = T(2 * half);
        const V<T> lp = response<T>(true, fc, order, false, f), hp = response<T>(true, fc, order, true, f);
        for (size_t i = 0; i < f.size(); ++i)
        {
            const double b = double(butterworthFromPoles(half, (long double)f[i] / fc));
            const double rel = 32 * eps<T>() * (1 + double(order) * std::fabs(std::log(double(f[i] / fc))));
            EXPECT_NEAR(lp[i], b * b, rel * b * b) << "order " << order << " at " << f[i];
            // The magnitudes themselves are summed, not their squares: with p = r^order they are 1
            // / (1 + p) and p / (1 + p). The tolerance is absolute because the total is 1 at each
            // frequency.
            EXPECT_NEAR(double(lp[i]) + double(hp[i]), 1.0, 8 * eps<T>()) << "order " << order << " at " << f[i];
        }
    }
}

TYPED_TEST(FacadeWindows, FoldsWrapsAndRemainders)
{
    using T = TypeParam;
    auto wrap = [](V<T> x, T m) { return apply<T>(x, [m](const T* v, T* o, unsigned c) { vQZV_vPhaseWrap(v, m, o, c); }); };
    auto mod = [](V<T> x, T m) { return apply<T>(x, [m](const T* v, T* o, unsigned c) { vQZV_vConstantMod(v, m, o, c); }); };
    // Both remainders truncate towards zero, so the result takes the sign of x: -3.75 by 1 leaves
    // -0.75, not 0.25. In the wrap into [-1, 1], 3 lands on -1 while 1, already in range, stays 1.
    check<T>({
        {"phase wrap by 1 keeps the sign", wrap({2.25, -0.25, -3.75, 1}, 1), {0.25, -0.25, -0.75, 0}},
        {"phase wrap by 0.5", wrap({1.3, -0.6}, 0.5), {0.3, -0.1}, 8},
        {"constant mod is the same", mod({2.25, -0.25, 7.5}, 2), {0.25, -0.25, 1.5}},
        {"mirror", apply<T>({0.7, 1.5, -2.5, 2, -1.5, 2.5, 1, -1, 3.25}, [](const T* v, T* o, unsigned c) { vQZV_vClipMirror(v, o, c); }),
         {0.7, 0.5, -0.5, 0, -0.5, 0.5, 1, -1, 0.75}, 4},
        {"wrap into [-1, 1]", apply<T>({1.5, -1.25, 0.3, 3, 1}, [](const T* v, T* o, unsigned c) { vQZV_vClipWrapII(v, o, c); }),
         {-0.5, 0.75, 0.3, -1, 1}, 4},
    });

    // The mirror is a triangle wave of period 4 in x, odd, and the identity on [-1, 1]: for
    // |x| <= 1 it is x, and 2 - x on [1, 3].
    V<T> x;
    // The step is 1/16, which binary floating point holds exactly, so the loop reaches 7 itself
    // and covers every fold point without drift.
    for (double v = -7; v <= 7; v += 0.0625)
        x.push_back(T(v));
    V<T> out(x.size());
    vQZV_vClipMirror(x.data(), out.data(), unsigned(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double a = std::fabs(double(x[i]));
        const double r = std::fmod(a + 1, 4.0); // 0 .. 4, with the peak at 2
        // The size is the distance from |x| to the nearest even number, and the sign is copied
        // from x. For x = 2.5, r is 3.5, 3 - r is -0.5, and the result is 0.5, as in the table
        // above.
        const double want = std::copysign(std::fabs(r <= 2 ? r - 1 : 3 - r), double(x[i]));
        EXPECT_NEAR(out[i], want, 1e-6) << x[i];
    }
}

TYPED_TEST(FacadeWindows, NormalisedWaveforms)
{
    using T = TypeParam;
    // The sine row is sin^2(pi x), so 0.25 and -0.25 both give 0.5. The square does not continue
    // its positive pattern below zero: 0.5 gives 1 but -0.5 gives 0, and -0.9 gives -1.
    check<T>({
        {"sine", apply<T>({0, 0.5, 0.25, 1, -0.25}, [](const T* v, T* o, unsigned c) { vQZV_vSineNorm(v, o, c); }),
         {0, 1, 0.5, 0, 0.5}, 8},
        {"square", [] {
             V<T> x = {0.1, 0.5, 0.9, 0.3, 1.6, -0.5, -0.9};
             return filled<T>(x.size(), [&](T* o) { vQZV_vSquareNorm(x.data(), o, unsigned(x.size())); });
         }, {0, 1, 0, 1, 1, 0, -1}},
        {"pulse of exponent 1 is the square", [] {
             V<T> x = {0.1, 0.5, 0.9, 0.3}, e = {1, 1, 1, 1};
             return filled<T>(x.size(), [&](T* o) { vQZV_vSquareNormBiased(x.data(), o, e.data(), 4); });
         }, {0, 1, 0, 1}},
        {"pulse width set per element", [] {
             V<T> x = {0.3, 0.3, 0.3}, e = {0.5, 1, 4};
             return filled<T>(x.size(), [&](T* o) { vQZV_vSquareNormBiased(x.data(), o, e.data(), 3); });
         }, {1, 1, 0}},
    });

    // The pulse is high on a fraction 1 - 0.5^(1/e) of each period: measured on a fine grid.
    const unsigned grid = 4096;
    V<T> x(grid), out(grid);
    // The samples cover [3, 4), one whole period at positive x, and each is exact in float as well
    // as double.
    for (unsigned k = 0; k < grid; ++k)
        x[k] = T(k) / T(grid) + T(3);
    for (T e : {T(0.5), T(1), T(2), T(5)})
    {
        V<T> exponent(grid, e);
        vQZV_vSquareNormBiased(x.data(), out.data(), exponent.data(), grid);
        double high = 0;
        for (T v : out)
            high += double(v);
        // A larger exponent narrows the pulse: 0.5 gives a high fraction of 0.75, 1 gives 0.5 and
        // 2 gives about 0.293. The tolerance allows two grid samples, one for each edge of the
        // pulse.
        EXPECT_NEAR(high / grid, 1 - std::pow(0.5, 1 / double(e)), 2.0 / grid) << e;
    }

    // The sine follows sin^2(pi x) along the way, not only at its landmarks.
    V<T> phase, sine(257);
    // Covers -2 to 2 in exact steps of 1/64, hence 4 * 64 + 1 = 257 points.
    for (unsigned k = 0; k < 257; ++k)
        phase.push_back(T(-2 + k / 64.0));
    vQZV_vSineNorm(phase.data(), sine.data(), 257);
    for (unsigned k = 0; k < 257; ++k)
    {
        const double s = std::sin(double(kPi) * double(phase[k]));
        EXPECT_NEAR(sine[k], s * s, 16 * eps<T>()) << phase[k];
    }
}

TYPED_TEST(FacadeWindows, SincUsesItsInputAsScratch)
{
    using T = TypeParam;
    V<T> x = {0, 1, 0.5, -0.5, 2.5, 0, -3.25};
    // The reference needs this copy, because the call overwrites x.
    const V<T> input = x;
    V<T> out(x.size());
    vQZV_vSincD(x.data(), out.data(), unsigned(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = double(input[i]);
        const double want = v == 0 ? 1 : std::sin(double(kPi) * v) / (double(kPi) * v);
        EXPECT_NEAR(out[i], want, 8 * eps<T>()) << v;
        // Afterwards the input holds pi times each value, with 1 in place of a zero. The
        // comparison is exact, so the product must be formed in T with the library's own constant;
        // kPi could round differently.
        EXPECT_EQ(x[i], v == 0 ? T(1) : input[i] * qzv::detail::FacadeConstants<T>::pi) << v;
    }
    EXPECT_NEAR(out[2], 2 / double(kPi), 4 * eps<T>());
}

TEST(FacadeWindowsDouble, ArctangentSoftClipper)
{
    // The expected values follow c atan(x / c) with c = 2k / pi. For k = 3, x = c = 6 / pi gives c
    // pi / 4 = 1.5; for large x and k = 1 it approaches 1 - 4 / (pi^2 x). With k = 0, c is 0, so x
    // = 0 becomes 0 / 0 while any other x gives 0 times a finite angle.
    const double pi = double(kPi);
    check<double>({
        {"k = 1: 0, small, large, negative large",
         apply<double>({0, 1e-6, 1e6, -1e6}, [](const double* v, double* o, unsigned c) { vQZV_vWaveshapeAtan(v, 1, o, c); }),
         {0, 1e-6, 1 - 4 / (pi * pi) * 1e-6, -(1 - 4 / (pi * pi) * 1e-6)}, 8},
        {"k = 3 at x = c reaches c pi / 4",
         apply<double>({6 / pi}, [](const double* v, double* o, unsigned c) { vQZV_vWaveshapeAtan(v, 3, o, c); }), {1.5}, 4},
        {"k = 0: NaN at 0, 0 elsewhere",
         apply<double>({0, 2}, [](const double* v, double* o, unsigned c) { vQZV_vWaveshapeAtan(v, 0, o, c); }),
         {std::numeric_limits<double>::quiet_NaN(), 0}},
    });

    // Odd, rising, slope 1 at 0 and bounded by k.
    V<double> x, y(401);
    // The 401 points run from -50 to 50 symmetrically, so element 400 - i is the negated input of
    // element i, and the middle one must equal its own negative, that is 0.
    for (int k = -200; k <= 200; ++k)
        x.push_back(k * 0.25);
    vQZV_vWaveshapeAtan(x.data(), 3, y.data(), 401);
    for (size_t i = 0; i < 401; ++i)
    {
        EXPECT_EQ(y[i], -y[400 - i]);
        EXPECT_LT(std::fabs(y[i]), 3.0);
        if (i > 0)
        {
            EXPECT_GT(y[i], y[i - 1]);
        }
    }
    // Small enough that the cubic term of the arctangent, about 1e-19 relative, vanishes against
    // the 1e-12 tolerance.
    const double tiny = 1e-9;
    double slope = 0;
    vQZV_vWaveshapeAtan(&tiny, 3, &slope, 1);
    EXPECT_NEAR(slope / tiny, 1, 1e-12);
}

TYPED_TEST(FacadeWindows, WrapAboveAThreshold)
{
    using T = TypeParam;
    V<T> io = {0.5, 3, 1, -2}, w(4, T(-99));
    T threshold = 1, amount = 10;
    vQZV_vWrapGreaterThan(io.data(), &threshold, &amount, w.data(), 4);
    // With d = x - threshold, io ends as min(d, 0) and w as 9 - |d|, where 9 is amount -
    // threshold. The input 3 has d = 2, so it leaves 0 in io and 7 in w.
    EXPECT_EQ(io, (V<T>{-0.5, 0, 0, -3}));
    EXPECT_EQ(w, (V<T>{8.5, 7, 9, 6}));
    EXPECT_EQ(amount, T(-10));
    EXPECT_EQ(threshold, T(1));

    // No elements: no array element is written, but the amount is still negated.
    vQZV_vWrapGreaterThan(io.data(), &threshold, &amount, w.data(), 0);
    // The sign flips on each call, so the -10 left by the first call becomes 10 again; a caller
    // reusing the variable must expect it to alternate.
    EXPECT_EQ(amount, T(10));
    EXPECT_EQ(io, (V<T>{-0.5, 0, 0, -3}));
    EXPECT_EQ(w, (V<T>{8.5, 7, 9, 6}));
}

TYPED_TEST(FacadeWindows, NoElementsWritesNothing)
{
    using T = TypeParam;
    V<T> x = {0.5}, e = {1};
    const T* c = x.data();
    // The lambdas capture x, e and c by reference, so they must run while those locals are alive.
    const std::vector<std::function<void(T*)>> calls = {
        [&](T* o) { vQZV_vButterworthResp(T(1000), T(2), false, c, o, 0); },
        [&](T* o) { vQZV_vButterworthResp(T(1000), T(0), true, c, o, 0); },
        [&](T* o) { vQZV_vLinkwitzRileyResp(T(1000), T(4), true, c, o, 0); },
        [&](T* o) { vQZV_vPhaseWrap(c, T(1), o, 0); },
        [&](T* o) { vQZV_vConstantMod(c, T(1), o, 0); },
        [&](T* o) { vQZV_vClipMirror(c, o, 0); },
        [&](T* o) { vQZV_vClipWrapII(c, o, 0); },
        [&](T* o) { vQZV_vSincD(x.data(), o, 0); },
        [&](T* o) { vQZV_vSineNorm(c, o, 0); },
        [&](T* o) { vQZV_vSquareNorm(x.data(), o, 0); },
        [&](T* o) { vQZV_vSquareNormBiased(x.data(), o, e.data(), 0); },
    };
    // Each call gets a one-element buffer and a count of 0, so the -99 surviving proves that not
    // even the first element was touched.
    for (size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(filled<T>(1, calls[k]), V<T>{-99}) << "call " << k;
    EXPECT_EQ(x, V<T>{0.5}); // the sinc's scratch too
}

} // namespace
