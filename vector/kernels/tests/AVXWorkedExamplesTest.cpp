// Worked examples of QZVAVX and QZVAVXFMA: values chosen so that one rounding more or less, one
// lane pairing or one block boundary shows in the result. Each table gives what each class gives
// in its vector body and in its element-wise tail.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "vector/kernels/QZVAVX.h"
#include "vector/kernels/QZVAVXFMA.h"
#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

template <typename T> T p2(int e) { return std::ldexp(T(1), e); }
template <typename T> T below(T x) { return std::nextafter(x, -std::numeric_limits<T>::infinity()); }
template <typename T> T above(T x) { return std::nextafter(x, std::numeric_limits<T>::infinity()); }

template <class F>
void forBothTypes(F f)
{
    f.template operator()<float>();
    f.template operator()<double>();
}

// The two AVX classes, as far as this processor runs them.
std::vector<LiveKernel> avxKernels()
{
    std::vector<LiveKernel> k;
    for (auto& live : liveKernels())
        if (live.name == "QZVAVX" || live.name == "QZVAVXFMA")
            k.push_back(std::move(live));
    return k;
}

#define QZV_REQUIRE_AVX(kernels)                                                                          \
    if ((kernels).empty())                                                                                \
    GTEST_SKIP() << "this processor has no AVX"

// n copies of v in a guarded array starting off elements past a 64-byte boundary.
template <typename T>
struct Filled
{
    Guarded<T> g;
    Filled(unsigned n, T v, unsigned off = 0) : g(std::vector<T>(n, v), off) {}
    T* operator()() { return g.data(); }
};

template <typename T>
::testing::AssertionResult allEqual(const std::vector<T>& got, T want, unsigned from, unsigned to)
{
    for (unsigned i = from; i < to; ++i)
        if (!sameBits(got[i], want))
            return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << " want " << want;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// The classes themselves

TEST(AVXClasses, ShapeAlignmentAndLanes)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    alignas(64) float buffer[32];
    for (auto& k : kernels)
    {
        EXPECT_EQ(k.kernel->getAlignment(), 32u) << k.name;
        EXPECT_EQ(k.kernel->getNumParallel(static_cast<const float*>(nullptr)), 8u) << k.name;
        EXPECT_EQ(k.kernel->getNumParallel(static_cast<const double*>(nullptr)), 4u) << k.name;
        EXPECT_TRUE(k.kernel->getIsAligned(buffer + 8)) << k.name;
        EXPECT_FALSE(k.kernel->getIsAligned(buffer + 4)) << k.name << ": 16 bytes past a boundary";
        EXPECT_FALSE(k.kernel->getIsAligned(reinterpret_cast<const double*>(buffer + 4))) << k.name;
        EXPECT_TRUE(k.kernel->getIsAligned(static_cast<const float*>(nullptr))) << k.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Multiply-add: u = 1 + 2^-h (h = 12 for float, 27 for double), so u·u = 1 + 2^(1-h) + 2^-2h
// lies halfway between two values and rounds to even, 1 + 2^(1-h). Taking away 1 + 2^(1-h)
// leaves 0 when the product was rounded and 2^-2h when it was fused. The same in body and tail.

template <typename T>
struct FusionRow
{
    const char* op;
    std::function<void(const QZVSIMD&, T* out, unsigned n, unsigned off)> run;
    T unfused, fused;
};

template <typename T>
std::vector<FusionRow<T>> fusionRows()
{
    const int h = std::is_same_v<T, float> ? 12 : 27;
    const T u = T(1) + p2<T>(-h), uu = T(1) + p2<T>(1 - h), tiny = p2<T>(-2 * h);
    return {
        {"vMulAdd a·b + c",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, u, off), c(n, -uu, off);
             k.vMulAdd(a(), b(), c(), o, n);
         },
         T(0), tiny},
        {"vMulSub a·b - c",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, u, off), c(n, uu, off);
             k.vMulSub(a(), b(), c(), o, n);
         },
         T(0), tiny},
        {"vMulMulAdd a·b + c·d, c·d exact",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, u, off), c(n, T(-1), off), d(n, uu, off);
             k.vMulMulAdd(a(), b(), c(), d(), o, n);
         },
         T(0), tiny},
        // The first product fuses, the second is rounded: with the inexact one second, fusing
        // gains nothing.
        {"vMulMulAdd a·b + c·d, a·b exact",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, T(-1), off), b(n, uu, off), c(n, u, off), d(n, u, off);
             k.vMulMulAdd(a(), b(), c(), d(), o, n);
         },
         T(0), T(0)},
        {"vMulMulSub, all four u",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, u, off), c(n, u, off), d(n, u, off);
             k.vMulMulSub(a(), b(), c(), d(), o, n);
         },
         T(0), tiny},
        {"vsMulAdd a·s + b",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, -uu, off);
             k.vsMulAdd(a(), u, b(), o, n);
         },
         T(0), tiny},
        {"vsMulsAdd a·s + t",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off);
             k.vsMulsAdd(a(), u, -uu, o, n);
         },
         T(0), tiny},
        {"vsMulsMulAdd a·s + b·t, t = -u",
         [=](const QZVSIMD& k, T* o, unsigned n, unsigned off) {
             Filled<T> a(n, u, off), b(n, u, off);
             k.vsMulsMulAdd(a(), u, b(), -u, o, n);
         },
         T(0), tiny},
    };
}

TEST(AVXWorkedExamples, FusedAgainstUnfusedMultiplyAdd)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    forBothTypes([&]<typename T>() {
        for (auto& k : kernels)
            for (const auto& row : fusionRows<T>())
                // 1: the tail alone; 32 floats: whole vectors of every step; 35: both.
                for (unsigned n : {1u, 32u, 35u})
                    for (unsigned off : {0u, 1u})
                    {
                        Filled<T> out(n, T(7), off);
                        row.run(*k.kernel, out(), n, off);
                        EXPECT_TRUE(allEqual(out.g.values(), k.shape.fused ? row.fused : row.unfused, 0, n))
                            << k.name << " " << typeName(T{}) << " " << row.op << " n=" << n << " offset=" << off;
                    }
    });
}

// ---------------------------------------------------------------------------------------------
// Crossfade: the body forms (b + c·a) - b·c, the tail (c·a - c·b) + b.

TEST(AVXWorkedExamples, CrossfadeBodyAgainstTail)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    const float u = 1.0f + p2<float>(-12);
    struct Row
    {
        const char* what;
        float a, b, c;
        unsigned n;
        float body, tail;         // QZVAVX: elements below 16 * floor(n / 16), then the rest
        float fusedBody, fusedTail; // QZVAVXFMA
    };
    const Row rows[] = {
        // c = 1 does not give a back: 1 + a rounds up in the body, a - 1 rounds down in the tail.
        {"c = 1", p2<float>(-24) + p2<float>(-26), 1, 1, 17, p2<float>(-23), p2<float>(-24), p2<float>(-23), p2<float>(-24)},
        // b·c rounded (to 1 + 2^-11) meets b = u, except in the fused body, which keeps the 2^-24
        // of b·c.
        {"a = 0, b = c = u", 0, u, u, 17, -p2<float>(-12), -p2<float>(-12), -(p2<float>(-12) + p2<float>(-24)), -p2<float>(-12)},
        // c = 0 gives b exactly wherever the element lies.
        {"c = 0", 3.25f, -0.1f, 0, 35, -0.1f, -0.1f, -0.1f, -0.1f},
    };
    for (auto& k : kernels)
        for (const Row& r : rows)
            for (unsigned off : {0u, 1u})
            {
                Filled<float> a(r.n, r.a, off), b(r.n, r.b, off), c(r.n, r.c, off), out(r.n, 7.0f, off);
                k.kernel->vCrossfade(a(), b(), c(), out(), r.n);
                const unsigned m = r.n / 16 * 16;
                const auto v = out.g.values();
                EXPECT_TRUE(allEqual(v, k.shape.fused ? r.fusedBody : r.body, 0, m)) << k.name << " body, " << r.what;
                EXPECT_TRUE(allEqual(v, k.shape.fused ? r.fusedTail : r.tail, m, r.n)) << k.name << " tail, " << r.what;
            }
}

// ---------------------------------------------------------------------------------------------
// Forward loops: vMulSub and vMulMulSub read each element after the previous result was stored,
// so an output one element past a doubles its way along.

TEST(EveryKernel, SubtractFormsAreForwardLoops)
{
    for (auto& k : liveKernels())
        forBothTypes([&]<typename T>() {
            const unsigned n = 40;
            for (bool four : {false, true})
            {
                std::vector<T> a(n + 1, T(0)), b(n, T(2)), zero(n, T(0));
                a[0] = T(1);
                if (four)
                    k.kernel->vMulMulSub(a.data(), b.data(), zero.data(), zero.data(), a.data() + 1, n);
                else
                    k.kernel->vMulSub(a.data(), b.data(), zero.data(), a.data() + 1, n);
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(a[i + 1], p2<T>(int(i) + 1)) << k.name << " " << typeName(T{}) << (four ? " vMulMulSub" : " vMulSub")
                                                          << " at " << i;
            }
        });
}

// ---------------------------------------------------------------------------------------------
// Reductions: lanes paired ((l0 + l1) + (l2 + l3)) + ..., the remainder summed apart.

TEST(AVXWorkedExamples, ReductionOrder)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    for (auto& k : kernels)
    {
        {
            // 1 + 2^-24 ties down to 1, but 2^-24 + 2^-24 survives as 2^-23 and meets 1 later.
            // A running sum from the left would give exactly 1/8.
            std::vector<float> x(8, p2<float>(-24));
            x[0] = 1;
            float out = 0;
            k.kernel->mean(x.data(), &out, 8);
            EXPECT_EQ(out, p2<float>(-3) + 3 * p2<float>(-26)) << k.name;
        }
        {
            std::vector<double> x(4, p2<double>(-53));
            x[0] = 1;
            double out = 0;
            k.kernel->mean(x.data(), &out, 4);
            EXPECT_EQ(out, p2<double>(-2) + p2<double>(-54)) << k.name;
        }
        {
            // Two remainder squares of 2^-24 sum to 2^-23 apart, which then survives being added
            // to the body's 1; one by one onto 1 each would vanish.
            std::vector<float> x(34, 0.0f);
            x[0] = 1;
            x[32] = x[33] = p2<float>(-12);
            float out = 0;
            k.kernel->sumSq(x.data(), &out, 34);
            EXPECT_EQ(out, 1 + p2<float>(-23)) << k.name;
            k.kernel->meanSq(x.data(), &out, 34);
            EXPECT_EQ(out, (1 + p2<float>(-23)) / 34.0f) << k.name;
        }
        {
            // The fused product keeps 2^-24: in the remainder (n = 2), and in lane 0 of the first
            // accumulator (n = 32, elements 0 and 16).
            const float u = 1 + p2<float>(-12), uu = 1 + p2<float>(-11);
            const float want = k.shape.fused ? p2<float>(-24) : 0.0f;
            const float a2[2] = {1, u}, b2[2] = {-uu, u};
            float out = 7;
            k.kernel->dotProduct(a2, b2, &out, 2);
            EXPECT_EQ(out, want) << k.name << " remainder";
            std::vector<float> a(32, 0.0f), b(32, 0.0f);
            a[0] = 1;
            b[0] = -uu;
            a[16] = b[16] = u;
            k.kernel->dotProduct(a.data(), b.data(), &out, 32);
            EXPECT_EQ(out, want) << k.name << " body";
        }
        {
            // Every sum starts at +0.
            const float negZero[1] = {-0.0f}, one[1] = {1};
            float out = 7;
            k.kernel->mean(negZero, &out, 1);
            EXPECT_TRUE(sameBits(out, 0.0f)) << k.name;
            k.kernel->dotProduct(negZero, one, &out, 1);
            EXPECT_TRUE(sameBits(out, 0.0f)) << k.name;
        }
    }
}

// The same accumulators and blocks make some reductions equal to others, bit for bit.
TEST(AVXWorkedExamples, ReductionsThatShareTheirOrder)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    for (auto& k : kernels)
        for (unsigned n : {0u, 5u, 16u, 17u, 63u, 64u, 1000u})
        {
            const auto x = makeValues<double>(n, n + 1, false);
            const auto y = makeValues<double>(n, n + 2, false);
            const auto c = makeValues<double>(n, n + 3, false);
            double sq = 1, dot = 2;
            k.kernel->sumSq(x.data(), &sq, n);
            k.kernel->dotProduct(x.data(), x.data(), &dot, n);
            EXPECT_TRUE(sameBits(sq, dot)) << k.name << " double sumSq against dotProduct, n=" << n;

            double o1 = 3, o2 = 4, d1 = 5, d2 = 6;
            k.kernel->dotProduct2(x.data(), y.data(), c.data(), &o1, &o2, n);
            k.kernel->dotProduct(c.data(), x.data(), &d1, n);
            k.kernel->dotProduct(y.data(), c.data(), &d2, n);
            EXPECT_TRUE(sameBits(o1, d1) && sameBits(o2, d2)) << k.name << " dotProduct2, n=" << n;

            const auto xf = makeValues<float>(n, n + 4, false), yf = makeValues<float>(n, n + 5, false),
                       cf = makeValues<float>(n, n + 6, false);
            float f1 = 3, f2 = 4, g1 = 5, g2 = 6;
            k.kernel->dotProduct2(xf.data(), yf.data(), cf.data(), &f1, &f2, n);
            k.kernel->dotProduct(xf.data(), cf.data(), &g1, n);
            k.kernel->dotProduct(yf.data(), cf.data(), &g2, n);
            EXPECT_TRUE(sameBits(f1, g1) && sameBits(f2, g2)) << k.name << " float dotProduct2, n=" << n;

            float ms = 0, s = 0;
            k.kernel->meanSq(xf.data(), &ms, n);
            k.kernel->sumSq(xf.data(), &s, n);
            EXPECT_TRUE(sameBits(ms, s / float(n))) << k.name << " meanSq, n=" << n;
        }
}

// ---------------------------------------------------------------------------------------------
// Convolution groups: outputs in groups of 8 floats sum taps 0-7 in lanes, pair the lanes and
// add the ninth tap; outputs after the last group add every tap one by one.

TEST(AVXWorkedExamples, ConvolutionGroups)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    const float t = p2<float>(-24);
    const float grouped = 1 + p2<float>(-21), trailing = 1;
    const std::vector<float> ones(9, 1.0f);
    std::vector<float> a(16, 0.0f);
    a[0] = 1;
    for (int i = 1; i <= 8; ++i)
        a[size_t(i)] = t;
    for (auto& k : kernels)
    {
        struct Row { unsigned nOut; float out0; };
        for (const Row& r : {Row{8, grouped}, Row{7, trailing}})
        {
            std::vector<float> out(r.nOut, 7.0f);
            k.kernel->vConv(a.data(), 1, ones.data(), 1, out.data(), 1, r.nOut, 9);
            EXPECT_EQ(out[0], r.out0) << k.name << " vConv nOut=" << r.nOut;
            k.kernel->vConv(a.data(), 1, ones.data() + 8, -1, out.data(), 1, r.nOut, 9);
            EXPECT_EQ(out[0], r.out0) << k.name << " vConv backwards nOut=" << r.nOut;
            k.kernel->vDownsample(a.data(), 1, ones.data(), 9, out.data(), r.nOut);
            EXPECT_EQ(out[0], r.out0) << k.name << " vDownsample nOut=" << r.nOut;
        }
        // Step 0: every output reads the same window, grouped for outputs 0-7, trailing for 8.
        std::vector<float> x(9, t), out(9, 7.0f), first(9, 7.0f), second(9, 7.0f);
        x[0] = 1;
        k.kernel->vDownsample(x.data(), 0, ones.data(), 9, out.data(), 9);
        k.kernel->vDownsample2(x.data(), x.data(), 0, ones.data(), 9, first.data(), second.data(), 9);
        for (unsigned i = 0; i < 9; ++i)
        {
            EXPECT_EQ(out[i], i < 8 ? grouped : trailing) << k.name << " vDownsample step 0, output " << i;
            EXPECT_EQ(first[i], out[i]) << k.name << " vDownsample2 step 0, output " << i;
            EXPECT_EQ(second[i], out[i]) << k.name << " vDownsample2 step 0, output " << i;
        }

        // A filter read backwards from its last coefficient: a[k]·g2 + a[k+1]·g1 + a[k+2]·g0.
        const float g[3] = {1, 10, 100}, s[4] = {1, 2, 3, 4};
        float o[2];
        k.kernel->vConv(s, 1, g + 2, -1, o, 1, 2, 3);
        EXPECT_EQ(o[0], 1 * 100 + 2 * 10 + 3 * 1) << k.name;
        EXPECT_EQ(o[1], 2 * 100 + 3 * 10 + 4 * 1) << k.name;

        // Fused taps keep the 2^-24 of u·u.
        const float u = 1 + p2<float>(-12), f[2] = {1, u}, xs[2] = {-(1 + p2<float>(-11)), u};
        float r = 7;
        k.kernel->vDownsample(xs, 1, f, 2, &r, 1);
        EXPECT_EQ(r, k.shape.fused ? p2<float>(-24) : 0.0f) << k.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Biquad and polynomial

TEST(AVXWorkedExamples, BiquadAndPolynomial)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    const float u = 1 + p2<float>(-12), uu = 1 + p2<float>(-11);
    for (auto& k : kernels)
    {
        const float fused = k.shape.fused ? p2<float>(-24) : 0.0f;
        {
            // y = b0·v + s0 with b0 = v = u and s0 = -(1 + 2^-11).
            const float coeffs[6] = {u, 0, 0, 1, 0, 0};
            float state[2] = {-uu, 0}, io[1] = {u};
            k.kernel->vBiquadProcess(io, 1, coeffs, state, 1);
            EXPECT_EQ(io[0], fused) << k.name;
        }
        struct Row { const char* what; std::vector<float> coeffs; float x, want; };
        const Row rows[] = {
            // Ascending powers: the rounded x² meets 1 - 2x; Horner would leave 2^-24.
            {"x² - 2x + 1 at u", {1, -2, 1}, u, 0},
            {"u·x - (1 + 2^-11) at u", {u, -uu}, u, fused},
            {"coeffs[0] multiplies the highest power", {1, 0, 0}, 2, 4},
            {"a constant reads no x", {5}, std::numeric_limits<float>::quiet_NaN(), 5},
        };
        for (const Row& r : rows)
            for (unsigned n : {1u, 8u, 13u})
            {
                Filled<float> x(n, r.x), out(n, 7.0f);
                k.kernel->vPoly(x(), r.coeffs.data(), unsigned(r.coeffs.size()), out(), n);
                EXPECT_TRUE(allEqual(out.g.values(), r.want, 0, n)) << k.name << " vPoly " << r.what << " n=" << n;
                // In place gives the same.
                k.kernel->vPoly(x(), r.coeffs.data(), unsigned(r.coeffs.size()), x(), n);
                EXPECT_TRUE(allEqual(x.g.values(), r.want, 0, n)) << k.name << " vPoly in place " << r.what;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Tables: 32 floats (16 doubles) a step, so n = 32 runs the body alone and n = 1 the tail.

// out[0] of a call over n copies of x: n = 1 is the tail, n = 32 the body.
template <typename T, class Op>
T lookupAt(Op op, T x, unsigned n)
{
    Filled<T> in(n, x), out(n, T(7));
    op(in(), out(), n);
    return out.g.values()[0];
}

TEST(AVXWorkedExamples, TableLookups)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    forBothTypes([&]<typename T>() {
        const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
        const T table[3] = {0, 1, 3};
        struct Row { T x, clamped, extrapolated; };
        // The clamped lookup sends a NaN position to the first entry in the body and to the last in
        // the tail; infinite positions follow the end lines in both parts.
        const Row rows[] = {{-2, 0, -2}, {-0.5, 0, -0.5}, {0.5, 0.5, 0.5}, {1.5, 2, 2}, {2, 3, 3},
                            {2.5, 3, 4},  {3, 3, 5},      {inf, 3, inf},  {-inf, 0, -inf}};
        for (auto& k : kernels)
        {
            const unsigned body = k.shape.tabiBlock[KernelShape::ix<T>];
            for (unsigned n : {1u, body})
            {
                auto tabi = [&](const T* x, T* o, unsigned m) { k.kernel->vTabi(x, T(1), T(0), table, 3, o, m); };
                auto extrp = [&](const T* x, T* o, unsigned m) { k.kernel->vTabiExtrp(x, T(1), T(0), table, 3, o, m); };
                for (const Row& r : rows)
                {
                    EXPECT_TRUE(sameBits(lookupAt<T>(tabi, r.x, n), r.clamped)) << k.name << " vTabi x=" << r.x << " n=" << n;
                    EXPECT_TRUE(sameBits(lookupAt<T>(extrp, r.x, n), r.extrapolated))
                        << k.name << " vTabiExtrp x=" << r.x << " n=" << n;
                }
                EXPECT_TRUE(sameBits(lookupAt<T>(tabi, nan, n), n == 1 ? T(3) : T(0))) << k.name << " vTabi NaN n=" << n;
                EXPECT_TRUE(std::isnan(lookupAt<T>(extrp, nan, n))) << k.name << " vTabiExtrp NaN n=" << n;
            }
        }
    });
}

TEST(AVXWorkedExamples, TableInterpolationRounding)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    // Both entries 0.1: the body adds f·0 to the entry; the tail weighs (1 - f)·T0 + f·T1 and
    // rounds each product, or fuses the first.
    const float e = 0.1f;
    const float table[2] = {e, e};
    struct Row { float x, body, tail, fusedTail; };
    const Row rows[] = {{0.1f, e, below(e), e}, {0.4f, e, above(e), above(e)}};
    for (auto& k : kernels)
        for (const Row& r : rows)
        {
            auto tabi = [&](const float* x, float* o, unsigned m) { k.kernel->vTabi(x, 1.0f, 0.0f, table, 2, o, m); };
            EXPECT_TRUE(sameBits(lookupAt<float>(tabi, r.x, 32), r.body)) << k.name << " body x=" << r.x;
            EXPECT_TRUE(sameBits(lookupAt<float>(tabi, r.x, 1), k.shape.fused ? r.fusedTail : r.tail))
                << k.name << " tail x=" << r.x;
        }
}

TEST(AVXWorkedExamples, QuadraticInterpolation)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    forBothTypes([&]<typename T>() {
        // Squares: the parabola through three of them is x² itself, below 1 as well.
        const T squares[6] = {0, 1, 4, 9, 16, 25};
        struct Row { T pos, want; };
        const Row rows[] = {{1.5, 2.25}, {2.25, 5.0625}, {3.5, 12.25}, {0.5, 0.25}, {0, 0}, {-1, 1}};
        for (auto& k : kernels)
            for (unsigned n : {1u, k.shape.interpQuadBlock[KernelShape::ix<T>]})
            {
                auto quad = [&](const T* p, T* o, unsigned m) { k.kernel->vInterpQuad(squares, p, o, m); };
                for (const Row& r : rows)
                    EXPECT_TRUE(sameBits(lookupAt<T>(quad, r.pos, n), r.want)) << k.name << " pos=" << r.pos << " n=" << n;
                EXPECT_TRUE(std::isnan(lookupAt<T>(quad, std::numeric_limits<T>::quiet_NaN(), n))) << k.name;
            }
    });
    // A flat table of three entries: the body weighs the centre as B - B·f², the tail as
    // (1 - f²)·B, and the fused body rounds B - f²·B once.
    struct Row { float entry, pos, body, tail, fusedBody, fusedTail; };
    const float a = 1.1f, b = 0.3f;
    const Row rows[] = {{a, 1.9f, below(a), a, a, a}, {b, 1.4f, below(b), b, below(b), b}};
    for (auto& k : kernels)
        for (const Row& r : rows)
        {
            const float table[3] = {r.entry, r.entry, r.entry};
            auto quad = [&](const float* p, float* o, unsigned m) { k.kernel->vInterpQuad(table, p, o, m); };
            EXPECT_TRUE(sameBits(lookupAt<float>(quad, r.pos, 32), k.shape.fused ? r.fusedBody : r.body))
                << k.name << " body, entry " << r.entry;
            EXPECT_TRUE(sameBits(lookupAt<float>(quad, r.pos, 1), k.shape.fused ? r.fusedTail : r.tail))
                << k.name << " tail, entry " << r.entry;
        }
}

// ---------------------------------------------------------------------------------------------
// Complex products and accumulation

template <typename T>
struct Cx
{
    T re, im;
};

enum class Form { MulInterleaved, MulSplit, MulInPlace, MulAddInterleaved, MulAddSplit, MulAdd2First, MulAdd2Second };

const char* formName(Form f)
{
    static const char* names[] = {"zvMul interleaved", "zvMul split", "zvMul in place", "zvMulAdd interleaved",
                                  "zvMulAdd split", "zvMulAdd2 first", "zvMulAdd2 second"};
    return names[int(f)];
}

// n copies of a, b and c, the accumulators starting at acc; every element of the result.
template <typename T>
std::vector<Cx<T>> runComplex(const QZVSIMD& k, Form form, unsigned n, Cx<T> a, Cx<T> b, Cx<T> acc, Cx<T> c)
{
    std::vector<T> aRe(n, a.re), aIm(n, a.im), bRe(n, b.re), bIm(n, b.im), cRe(n, c.re), cIm(n, c.im);
    std::vector<T> oRe(n, acc.re), oIm(n, acc.im), pRe(n, acc.re), pIm(n, acc.im);
    std::vector<QZVComplex<T>> za(n, {a.re, a.im}), zb(n, {b.re, b.im}), zo(n, {acc.re, acc.im});
    QZVSplitComplex<T> sa{aRe.data(), aIm.data()}, sb{bRe.data(), bIm.data()}, so{oRe.data(), oIm.data()};
    std::vector<Cx<T>> r(n);
    bool interleaved = false, second = false;
    switch (form)
    {
    case Form::MulInterleaved: k.zvMul(za.data(), zb.data(), zo.data(), n); interleaved = true; break;
    case Form::MulSplit: k.zvMul(&sa, &sb, &so, n); break;
    case Form::MulInPlace:
        oRe = aRe;
        oIm = aIm;
        so = {oRe.data(), oIm.data()};
        k.zvMul(&so, &sb, n);
        break;
    case Form::MulAddInterleaved: k.zvMulAdd(za.data(), zb.data(), zo.data(), n); interleaved = true; break;
    case Form::MulAddSplit: k.zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), oRe.data(), oIm.data(), n); break;
    case Form::MulAdd2First:
    case Form::MulAdd2Second:
        k.zvMulAdd2(aRe.data(), aIm.data(), bRe.data(), bIm.data(), cRe.data(), cIm.data(), oRe.data(), oIm.data(),
                    pRe.data(), pIm.data(), n);
        second = form == Form::MulAdd2Second;
        break;
    }
    for (unsigned i = 0; i < n; ++i)
        r[i] = interleaved ? Cx<T>{zo[i].re, zo[i].im} : second ? Cx<T>{pRe[i], pIm[i]} : Cx<T>{oRe[i], oIm[i]};
    return r;
}

template <typename T>
::testing::AssertionResult complexEqual(const std::vector<Cx<T>>& got, Cx<T> want, unsigned from, unsigned to)
{
    for (unsigned i = from; i < to; ++i)
        if (!sameBits(got[i].re, want.re) || !sameBits(got[i].im, want.im))
            return ::testing::AssertionFailure() << "element " << i << ": got (" << got[i].re << ", " << got[i].im
                                                 << ") want (" << want.re << ", " << want.im << ")";
    return ::testing::AssertionSuccess();
}

TEST(AVXWorkedExamples, ComplexProducts)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    forBothTypes([&]<typename T>() {
        const int h = std::is_same_v<T, float> ? 12 : 27;
        const T u = 1 + p2<T>(-h), uu = 1 + p2<T>(1 - h), tiny = p2<T>(-2 * h), two = 2 + p2<T>(2 - h);
        const Cx<T> zero{0, 0};
        struct Row { const char* what; Cx<T> a, b, unfused, fused; };
        const Row rows[] = {
            // Real part u·u - (1 + 2^(1-h))·1: fusing keeps 2^-2h.
            {"a = (u, 1 + 2^(1-h)), b = (u, 1)", {u, uu}, {u, 1}, {0, two}, {tiny, two}},
            // Only the first operand's real part fuses, so a·b and b·a differ.
            {"a = (u, u), b = (u, -u)", {u, u}, {u, -u}, {two, 0}, {two, -tiny}},
            {"a = (u, -u), b = (u, u)", {u, -u}, {u, u}, {two, 0}, {two, tiny}},
            // (1, 0) gives back the first operand.
            {"b = (1, 0)", {T(0.3), T(-7.5)}, {1, 0}, {T(0.3), T(-7.5)}, {T(0.3), T(-7.5)}},
        };
        for (auto& k : kernels)
            for (Form form : {Form::MulInterleaved, Form::MulSplit, Form::MulInPlace})
                for (const Row& r : rows)
                    for (unsigned n : {1u, k.shape.lanes<T>(), k.shape.lanes<T>() + 3})
                        EXPECT_TRUE(complexEqual(runComplex<T>(*k.kernel, form, n, r.a, r.b, zero, zero),
                                                 k.shape.fused ? r.fused : r.unfused, 0, n))
                            << k.name << " " << typeName(T{}) << " " << formName(form) << " " << r.what << " n=" << n;
    });
}

TEST(AVXWorkedExamples, ComplexAccumulationBodyAgainstTail)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    // (1, 1)·(1, 1) = (0, 2) onto (2^-p, 0), p the mantissa width: the body adds the finished
    // product (or folds the accumulator in first, for split data), keeping 2^-p; the tail adds
    // 1·1 to 2^-p first, which rounds back to 1.
    forBothTypes([&]<typename T>() {
        const T t = p2<T>(-std::numeric_limits<T>::digits);
        const Cx<T> one{1, 1}, acc{t, 0}, keeps{t, 2}, loses{0, 2};
        for (auto& k : kernels)
            for (Form form : {Form::MulAddInterleaved, Form::MulAddSplit, Form::MulAdd2First, Form::MulAdd2Second})
            {
                unsigned block = k.shape.zvMulAdd2Block[KernelShape::ix<T>];
                if (form == Form::MulAddInterleaved) block = k.shape.zvMulAddInterleavedBlock[KernelShape::ix<T>];
                if (form == Form::MulAddSplit) block = k.shape.zvMulAddSplitBlock[KernelShape::ix<T>];
                // Float steps 8 values; double 4, or 8 for split zvMulAdd: with n = 5 its every
                // value is in the tail.
                for (unsigned n : {5u, 9u})
                {
                    const auto r = runComplex<T>(*k.kernel, form, n, one, one, acc, one);
                    const unsigned m = n / block * block;
                    EXPECT_TRUE(complexEqual(r, keeps, 0, m)) << k.name << " " << typeName(T{}) << " " << formName(form) << " n=" << n;
                    EXPECT_TRUE(complexEqual(r, loses, m, n)) << k.name << " " << typeName(T{}) << " " << formName(form) << " n=" << n;
                }
            }
    });
}

TEST(AVXWorkedExamples, ComplexAccumulationFusedAgainstUnfused)
{
    const auto kernels = avxKernels();
    QZV_REQUIRE_AVX(kernels);
    forBothTypes([&]<typename T>() {
        const int h = std::is_same_v<T, float> ? 12 : 27;
        const T u = 1 + p2<T>(-h), uu = 1 + p2<T>(1 - h), tiny = p2<T>(-2 * h), two = 2 + p2<T>(2 - h);
        const Cx<T> a{u, uu}, b{u, 1}, zero{0, 0};
        for (auto& k : kernels)
            for (Form form : {Form::MulAddInterleaved, Form::MulAddSplit, Form::MulAdd2First})
            {
                unsigned block = k.shape.zvMulAdd2Block[KernelShape::ix<T>];
                if (form == Form::MulAddInterleaved) block = k.shape.zvMulAddInterleavedBlock[KernelShape::ix<T>];
                if (form == Form::MulAddSplit) block = k.shape.zvMulAddSplitBlock[KernelShape::ix<T>];
                // zvMulAdd2 takes a with c: c plays b's part here.
                const Cx<T> second = form == Form::MulAdd2First ? zero : b;
                const auto body = runComplex<T>(*k.kernel, form, block, a, second, zero, b);
                const auto tail = runComplex<T>(*k.kernel, form, 1, a, second, zero, b);
                // Only the fused body keeps u·u whole; the fused tail rounds the real part's
                // second product against the first's sum.
                EXPECT_TRUE(complexEqual(body, Cx<T>{k.shape.fused ? tiny : T(0), two}, 0, block))
                    << k.name << " " << typeName(T{}) << " " << formName(form) << " body";
                EXPECT_TRUE(complexEqual(tail, Cx<T>{0, two}, 0, 1)) << k.name << " " << typeName(T{}) << " " << formName(form) << " tail";
            }
    });
}

} // namespace
} // namespace qzv::test
