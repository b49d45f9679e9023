// Exact values of convolution, decimation, quadratic interpolation and polynomials at their edges.

#include <cmath>
#include <limits>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

template <typename T>
T quietNan()
{
    return std::numeric_limits<T>::quiet_NaN();
}

// The reference kernel alone: the order tests below pin its lane and group shape.
const LiveKernel* referenceKernel(const std::vector<LiveKernel>& live)
{
    for (auto& k : live)
        if (k.name == "QZVSSE41")
            return &k;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// vConv, vDownsample, vDownsample2

template <typename T>
void checkNoTaps(const LiveKernel& k)
{
    const auto prefill = makeValues<T>(13, 5, true);
    Guarded<T> a(prefill, 1), b(prefill, 1), c(prefill, 1), d(prefill, 1);
    // No tap reads no input: null inputs must be fine.
    k.kernel->vConv(nullptr, 1, nullptr, 1, a.data(), 1, 13, 0);
    k.kernel->vConv(nullptr, 1, nullptr, -1, b.data(), 1, 13, 0);
    k.kernel->vDownsample(nullptr, 2, nullptr, 0, c.data(), 13);
    k.kernel->vDownsample2(nullptr, nullptr, 2, nullptr, 0, c.data(), d.data(), 13);
    const std::vector<T> zeros(13, T(0));
    for (auto* g : {&a, &b, &c, &d})
    {
        EXPECT_TRUE(sameArrays(zeros, g->values())) << k.name << " " << typeName(T{});
        EXPECT_TRUE(g->intact());
    }

    // No outputs writes nothing.
    const std::vector<T> x(8, T(1));
    Guarded<T> e(prefill, 0), o1(prefill, 0), o2(prefill, 0);
    k.kernel->vConv(x.data(), 1, x.data(), 1, e.data(), 1, 0, 4);
    k.kernel->vDownsample(x.data(), 1, x.data(), 4, o1.data(), 0);
    k.kernel->vDownsample2(x.data(), x.data(), 1, x.data(), 4, o1.data(), o2.data(), 0);
    for (auto* g : {&e, &o1, &o2})
        EXPECT_TRUE(sameArrays(prefill, g->values())) << k.name << " " << typeName(T{});
}

TEST(FirEdge, NoTapsWritesPositiveZerosAndNoOutputsWritesNothing)
{
    for (auto& k : liveKernels())
    {
        checkNoTaps<float>(k);
        checkNoTaps<double>(k);
    }
}

// Small integers keep every sum exact, so any order gives the textbook value.
template <typename T>
void checkDirection(const LiveKernel& k, unsigned nF, int strideF)
{
    const unsigned nOut = 11;
    std::vector<T> h(nF), a(nOut + nF - 1);
    for (unsigned p = 0; p < nF; ++p)
        h[p] = T(p + 1);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = T(int(i * 7 % 11) - 5);
    const T* f = strideF == 1 ? h.data() : h.data() + nF - 1;
    std::vector<T> expected(nOut);
    for (unsigned i = 0; i < nOut; ++i)
    {
        T sum = 0;
        for (unsigned p = 0; p < nF; ++p)
            sum += a[i + p] * (strideF == 1 ? h[p] : h[nF - 1 - p]);
        expected[i] = sum;
    }
    std::vector<T> out(nOut);
    // strideA and strideOut are not read: any values act as 1.
    k.kernel->vConv(a.data(), 3, f, strideF, out.data(), -2, nOut, nF);
    EXPECT_TRUE(sameArrays(expected, out)) << k.name << " " << typeName(T{}) << " nF=" << nF << " strideF=" << strideF;
}

TEST(FirEdge, ConvReadsTheFilterForwardsOrBackwards)
{
    // h = {1, 2, 3}: backwards from h[2] gives a[k]·3 + a[k+1]·2 + a[k+2]·1, forwards from h[0]
    // a[k]·1 + a[k+1]·2 + a[k+2]·3. Longer filters take the lane reversal over several vectors.
    for (auto& k : liveKernels())
        for (unsigned nF : {3u, 9u, 19u})
            for (int strideF : {1, -1})
            {
                checkDirection<float>(k, nF, strideF);
                checkDirection<double>(k, nF, strideF);
            }

    const float h[] = {1, 2, 3};
    const float a[] = {1, 10, 100, 1000};
    float out[2];
    for (auto& k : liveKernels())
    {
        k.kernel->vConv(a, 1, h + 2, -1, out, 1, 2, 3);
        EXPECT_EQ(out[0], 1 * 3 + 10 * 2 + 100 * 1);
        EXPECT_EQ(out[1], 10 * 3 + 100 * 2 + 1000 * 1);
        k.kernel->vConv(a, 1, h, 1, out, 1, 2, 3);
        EXPECT_EQ(out[0], 1 * 1 + 10 * 2 + 100 * 3);
        EXPECT_EQ(out[1], 10 * 1 + 100 * 2 + 1000 * 3);
    }
}

// Grouped outputs sum the whole tap vectors lane by lane, fold the lanes pairwise and then take
// the leftover taps one at a time; outputs past the last group take every tap one at a time.
// With a leading tap of 1 and tiny ones after it, the grouped order keeps the tiny taps (they
// meet each other first) and the one-at-a-time order loses each to round-to-even.
struct OrderCase
{
    bool isFloat;
    unsigned nOut, nF;
    unsigned groupedOutputs; // outputs computed in groups
};

template <typename T>
void checkOrder(const LiveKernel& k, const OrderCase& c)
{
    const int mant = std::numeric_limits<T>::digits; // 24 or 53
    const T tiny = std::ldexp(T(1), -mant);          // half an ulp of 1
    // Float, nF = 7: (1 + t) + (t + t) is 1 + 2t (the first sum ties down to 1), then + t ties
    // up to 1 + 4t and the next two ties stay there. Double, nF = 5: lanes 1 + t and t + t fold
    // to 1 + 2t, and the fifth tap ties up to 1 + 4t. One at a time every tie goes down to 1.
    const T grouped = T(1) + 4 * tiny;
    std::vector<T> taps{T(1)};
    taps.resize(c.nF, tiny);
    std::vector<T> reversed(taps.rbegin(), taps.rend());
    const std::vector<T> ones(c.nOut - 1 + c.nF, T(1));
    std::vector<T> expected(c.nOut, T(1));
    for (unsigned i = 0; i < c.groupedOutputs; ++i)
        expected[i] = grouped;

    std::vector<T> out(c.nOut), out2(c.nOut);
    const std::string what = std::string(typeName(T{})) + " nOut=" + std::to_string(c.nOut) + " nF=" +
                             std::to_string(c.nF);
    k.kernel->vConv(ones.data(), 1, taps.data(), 1, out.data(), 1, c.nOut, c.nF);
    EXPECT_TRUE(sameArrays(expected, out)) << "vConv forwards " << what;
    k.kernel->vConv(ones.data(), 1, reversed.data() + c.nF - 1, -1, out.data(), 1, c.nOut, c.nF);
    EXPECT_TRUE(sameArrays(expected, out)) << "vConv backwards " << what;

    // Signal and filter exchanged: windows nF apart, each starting on a 1, and a filter of ones.
    std::vector<T> strided(c.nOut * c.nF, tiny);
    for (unsigned i = 0; i < c.nOut; ++i)
        strided[i * c.nF] = T(1);
    const std::vector<T> filterOnes(c.nF, T(1));
    k.kernel->vDownsample(strided.data(), int(c.nF), filterOnes.data(), c.nF, out.data(), c.nOut);
    EXPECT_TRUE(sameArrays(expected, out)) << "vDownsample " << what;
    k.kernel->vDownsample2(strided.data(), strided.data(), int(c.nF), filterOnes.data(), c.nF, out.data(),
                           out2.data(), c.nOut);
    EXPECT_TRUE(sameArrays(expected, out)) << "vDownsample2 first " << what;
    EXPECT_TRUE(sameArrays(expected, out2)) << "vDownsample2 second " << what;
}

TEST(FirEdge, GroupedAndTrailingOutputsSumInTheirOwnOrder)
{
    const auto live = liveKernels();
    const LiveKernel* k = referenceKernel(live);
    if (!k)
        GTEST_SKIP() << "no SSE4.1";
    // Float: outputs 0 to 3 sum taps 0 to 3 in four lanes and add taps 4, 5, 6 one at a time;
    // outputs 4 and 5 add taps 0 to 6 one at a time. Double: outputs 0 and 1 are one group.
    const OrderCase cases[] = {{true, 6, 7, 4}, {true, 3, 7, 0}, {true, 9, 7, 8}, {false, 3, 5, 2}, {false, 1, 5, 0}};
    for (const auto& c : cases)
    {
        if (c.isFloat)
            checkOrder<float>(*k, c);
        else
            checkOrder<double>(*k, c);
    }
}

TEST(FirEdge, DownsampleWindowsStartAtMultiplesOfTheStep)
{
    for (auto& k : liveKernels())
    {
        const float f[] = {1, 10, 100};
        float x[19];
        for (int i = 0; i < 19; ++i)
            x[i] = float(i + 1);
        float out[9];
        k.kernel->vDownsample(x, 2, f, 3, out, 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out[i], x[2 * i] * 1 + x[2 * i + 1] * 10 + x[2 * i + 2] * 100) << k.name << " k=" << i;
    }
}

template <typename T>
void checkPairEqualsSingles(const LiveKernel& k)
{
    uint32_t seed = 11;
    for (unsigned nOut : {1u, 5u, 8u, 203u})
        for (unsigned nF : {1u, 6u, 33u})
            for (int step : {1, 2, 3})
            {
                const unsigned len = (nOut - 1) * unsigned(step) + nF;
                const auto x1 = makeValues<T>(len, seed++);
                const auto x2 = makeValues<T>(len, seed++);
                const auto f = makeValues<T>(nF, seed++, false);
                std::vector<T> p1(nOut), p2(nOut), s1(nOut), s2(nOut);
                k.kernel->vDownsample2(x1.data(), x2.data(), step, f.data(), nF, p1.data(), p2.data(), nOut);
                k.kernel->vDownsample(x1.data(), step, f.data(), nF, s1.data(), nOut);
                k.kernel->vDownsample(x2.data(), step, f.data(), nF, s2.data(), nOut);
                EXPECT_TRUE(sameArrays(s1, p1)) << k.name << " " << typeName(T{}) << " nOut=" << nOut << " nF=" << nF;
                EXPECT_TRUE(sameArrays(s2, p2)) << k.name << " " << typeName(T{}) << " nOut=" << nOut << " nF=" << nF;
            }
}

TEST(FirEdge, DownsamplePairEqualsTwoSingleCalls)
{
    for (auto& k : liveKernels())
    {
        checkPairEqualsSingles<float>(k);
        checkPairEqualsSingles<double>(k);
    }
}

// ---------------------------------------------------------------------------------------------
// vInterpQuad

// Lengths that put positions both in the blocked part and after it.
template <typename T>
std::vector<T> repeatTo(const std::vector<T>& v, unsigned n)
{
    std::vector<T> r(n);
    for (unsigned i = 0; i < n; ++i)
        r[i] = v[i % v.size()];
    return r;
}

template <typename T>
void checkInterpQuadExact(const LiveKernel& k)
{
    const unsigned n = 41; // blocked part and a remainder, float and double
    {
        // Integer positions give the entry itself; position 0 (either sign) gives table[0].
        std::vector<T> table = makeValues<T>(12, 3, false);
        for (T& t : table)
            if (t == T(0)) t = T(1);
        std::vector<T> positions, expected;
        for (unsigned j = 0; j < 11; ++j)
        {
            positions.push_back(T(j));
            expected.push_back(table[j]);
        }
        positions.push_back(-T(0));
        expected.push_back(table[0]);
        std::vector<T> out(n);
        k.kernel->vInterpQuad(table.data(), repeatTo(positions, n).data(), out.data(), n);
        EXPECT_TRUE(sameArrays(repeatTo(expected, n), out)) << k.name << " " << typeName(T{}) << " integer positions";
    }
    {
        // Squares: the parabola through three of them is x² itself, below 1 as well.
        const T table[] = {0, 1, 4, 9};
        const std::vector<T> positions{T(1.5), T(-0.5), T(2.5), T(0.5), T(-1), T(2)};
        const std::vector<T> expected{T(2.25), T(0.25), T(6.25), T(0.25), T(1), T(4)};
        std::vector<T> out(n);
        k.kernel->vInterpQuad(table, repeatTo(positions, n).data(), out.data(), n);
        EXPECT_TRUE(sameArrays(repeatTo(expected, n), out)) << k.name << " " << typeName(T{}) << " squares";

        // In place over the positions.
        auto io = repeatTo(positions, n);
        k.kernel->vInterpQuad(table, io.data(), io.data(), n);
        EXPECT_TRUE(sameArrays(repeatTo(expected, n), io)) << k.name << " " << typeName(T{}) << " in place";
    }
    {
        // Centres past the int range read the first three entries (here exactly three) and
        // extrapolate x²; infinities and NaN give NaN.
        const T table[] = {0, 1, 4};
        const T big = std::ldexp(T(1), 32);
        const T inf = std::numeric_limits<T>::infinity();
        const std::vector<T> positions{big, inf, -inf, quietNan<T>()};
        const std::vector<T> expected{std::ldexp(T(1), 64), quietNan<T>(), quietNan<T>(), quietNan<T>()};
        std::vector<T> out(n);
        k.kernel->vInterpQuad(table, repeatTo(positions, n).data(), out.data(), n);
        EXPECT_TRUE(sameArrays(repeatTo(expected, n), out)) << k.name << " " << typeName(T{}) << " out of range";
    }
}

TEST(FirEdge, InterpQuadExactValues)
{
    for (auto& k : liveKernels())
    {
        checkInterpQuadExact<float>(k);
        checkInterpQuadExact<double>(k);
    }
}

// ---------------------------------------------------------------------------------------------
// vPoly

template <typename T>
struct PolyCase
{
    const char* what;
    std::vector<T> coeffs;
    std::vector<T> x;
    std::vector<T> expected;
};

template <typename T>
std::vector<PolyCase<T>> polyCases()
{
    using L = std::numeric_limits<T>;
    const T nan = quietNan<T>(), inf = L::infinity();
    const std::vector<T> finite{T(0), -T(0), T(1.5), T(-3.25), T(1e-3), L::denorm_min(), L::max(), -L::max(),
                                T(7), T(-0.1)};
    std::vector<T> squares, line;
    for (T x : finite)
    {
        squares.push_back(x * x);
        line.push_back(T(2) * x + T(3));
    }
    std::vector<PolyCase<T>> c{
        {"2x + 3", {2, 3}, finite, line},
        {"x·x", {1, 0, 0}, finite, squares},
        {"constant", {5}, {nan, inf, -inf, T(0), T(2)}, {5, 5, 5, 5, 5}},
        // No coefficients: the empty sum, whatever x.
        {"no coefficients", {}, {nan, inf, T(3)}, {0, 0, 0}},
    };
    if constexpr (std::is_same_v<T, float>)
    {
        // Ascending powers: 1 - 2x meets x² rounded by itself and cancels; Horner's scheme,
        // (x - 2)·x + 1, would leave 2^-24.
        const T up = T(1) + std::ldexp(T(1), -12);
        c.push_back({"ascending powers", {1, -2, 1}, {up}, {T(0)}});
    }
    // Longer than the broadcast table: the top coefficient is the 70th.
    std::vector<T> top(70, T(0));
    top[0] = T(1);
    c.push_back({"x^69", top, {T(2), T(-1), T(0.5)}, {std::ldexp(T(1), 69), T(-1), std::ldexp(T(1), -69)}});
    std::vector<T> ones(100, T(1));
    c.push_back({"100 ones", ones, {T(1), T(-1)}, {T(100), T(0)}});
    return c;
}

template <typename T>
void checkPolyExact(const LiveKernel& k)
{
    FlushToZero off(false);
    for (const auto& c : polyCases<T>())
    {
        const unsigned n = 4 * unsigned(c.x.size()) + 1; // whole vectors and a remainder
        const auto x = repeatTo(c.x, n);
        Guarded<T> out(makeValues<T>(n, 9), 1);
        k.kernel->vPoly(x.data(), c.coeffs.data(), unsigned(c.coeffs.size()), out.data(), n);
        EXPECT_TRUE(sameArrays(repeatTo(c.expected, n), out.values())) << k.name << " " << typeName(T{}) << " " << c.what;
        EXPECT_TRUE(out.intact());
    }
}

TEST(FirEdge, PolyExactValues)
{
    for (auto& k : liveKernels())
    {
        checkPolyExact<float>(k);
        checkPolyExact<double>(k);
    }
}

} // namespace
} // namespace qzv::test
