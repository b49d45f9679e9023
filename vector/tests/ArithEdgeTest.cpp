// Exact values at the edges of the biquad, reduction and element-wise operations: signed zeros,
// NaNs, ties, empty counts, and the block shapes that decide the last bits of a result.

#include "vector/tests/ModelArith.h"

#include <climits>

#include "vector/QZVKernel.h"

namespace qzv::test {
namespace {

template <typename T> constexpr T kInf = std::numeric_limits<T>::infinity();
template <typename T> constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();

// A quiet NaN with a payload and a given sign, so that sign-bit operations show what they did.
template <typename T>
T payloadNaN(bool negative)
{
    using B = model::Bits<T>;
    const B bits = std::is_same_v<T, float> ? B(0x7FC12345u) : B(0x7FF8000000012345ull);
    return model::fromBits<T>(negative ? (bits | model::signBit<T>) : bits);
}

template <class F>
void forBothTypes(F f)
{
    f.template operator()<float>();
    f.template operator()<double>();
}

// Expected results: exact bits, or any NaN where the operation's NaN is the processor's default.
template <typename T>
struct Want
{
    T value;
    bool anyNaN = false;
};

template <typename T>
::testing::AssertionResult matches(T got, Want<T> want)
{
    if (want.anyNaN ? std::isnan(got) : model::toBits(got) == model::toBits(want.value))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " (bits " << std::hex << model::toBits(got)
                                         << ") expected " << want.value << " (bits " << model::toBits(want.value) << ")";
}

// Long enough for three blocks of any element-wise operation in every kernel, plus a remainder,
// so each case lands in whole vectors and in the remainder; aligned and one element off.
constexpr unsigned kSpan = 3 * 64 + 3;

template <typename T>
void checkEverywhere(const char* what, T x, Want<T> want, const std::function<void(const QZVSIMD&, const T*, T*, unsigned)>& op)
{
    for (auto& k : liveKernels())
        for (unsigned off : {0u, 1u})
        {
            Guarded<T> in(std::vector<T>(kSpan, x), off);
            Guarded<T> out(kSpan, off);
            op(*k.kernel, in.data(), out.data(), kSpan);
            const auto v = out.values();
            for (unsigned i = 0; i < kSpan; ++i)
                ASSERT_TRUE(matches(v[i], want)) << what << " of " << x << " (" << typeName(T{}) << ") at " << i
                                                 << " offset " << off << " in " << k.name;
            EXPECT_TRUE(out.intact());
        }
}

template <typename T>
void checkEverywhere2(const char* what, T a, T b, Want<T> want,
                      const std::function<void(const QZVSIMD&, const T*, const T*, T*, unsigned)>& op)
{
    for (auto& k : liveKernels())
        for (unsigned off : {0u, 1u})
        {
            Guarded<T> ga(std::vector<T>(kSpan, a), off), gb(std::vector<T>(kSpan, b), off);
            Guarded<T> out(kSpan, off);
            op(*k.kernel, ga.data(), gb.data(), out.data(), kSpan);
            const auto v = out.values();
            for (unsigned i = 0; i < kSpan; ++i)
                ASSERT_TRUE(matches(v[i], want)) << what << "(" << a << ", " << b << ") (" << typeName(T{}) << ") at "
                                                 << i << " offset " << off << " in " << k.name;
            EXPECT_TRUE(out.intact());
        }
}

// ---------------------------------------------------------------------------------------------
// Sign-bit operations

TEST(ArithEdge, SignBitOperationsNeverDoArithmetic)
{
    forBothTypes([]<typename T>() {
        auto abs = [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vAbs(x, o, n); };
        auto neg = [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vNeg(x, o, n); };
        checkEverywhere<T>("vNeg", T(0), {-T(0)}, neg);
        checkEverywhere<T>("vNeg", -T(0), {T(0)}, neg);
        checkEverywhere<T>("vNeg", payloadNaN<T>(false), {payloadNaN<T>(true)}, neg);
        checkEverywhere<T>("vNeg", payloadNaN<T>(true), {payloadNaN<T>(false)}, neg);
        checkEverywhere<T>("vAbs", -T(0), {T(0)}, abs);
        checkEverywhere<T>("vAbs", payloadNaN<T>(true), {payloadNaN<T>(false)}, abs);
        checkEverywhere<T>("vAbs", -kInf<T>, {kInf<T>}, abs);

        auto copySign = [](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) { k.vCopySign(a, b, o, n); };
        checkEverywhere2<T>("vCopySign", T(3), -T(0), {T(-3)}, copySign);
        checkEverywhere2<T>("vCopySign", T(-3), T(0), {T(3)}, copySign);
        checkEverywhere2<T>("vCopySign", payloadNaN<T>(false), T(-1), {payloadNaN<T>(true)}, copySign);
        checkEverywhere2<T>("vCopySign", T(2), payloadNaN<T>(true), {T(-2)}, copySign);
    });
}

// Subnormals pass through the bit operations and copies even with flushing on.
TEST(ArithEdge, BitOperationsAndCopiesKeepSubnormalsUnderFlushToZero)
{
    forBothTypes([]<typename T>() {
        FlushToZero ftz(true);
        const T tiny = std::numeric_limits<T>::denorm_min() * T(3);
        checkEverywhere<T>("vAbs", -tiny, {tiny}, [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vAbs(x, o, n); });
        checkEverywhere<T>("vNeg", tiny, {-tiny}, [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vNeg(x, o, n); });
        checkEverywhere<T>("vFill", T(0), {tiny}, [tiny](const QZVSIMD& k, const T*, T* o, unsigned n) { k.vFill(o, tiny, n); });
        checkEverywhere2<T>("vCopySign", tiny, T(-1), {-tiny},
                            [](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) { k.vCopySign(a, b, o, n); });
        // Arithmetic, by contrast, flushes.
        checkEverywhere2<T>("vMul", tiny, T(1), {T(0)},
                            [](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) { k.vMul(a, b, o, n); });
    });
}

// ---------------------------------------------------------------------------------------------
// Maximum, maximum magnitude and clip: a NaN or a tie selects the second operand.

TEST(ArithEdge, MaxTakesTheSecondOperandOnTiesAndNaNs)
{
    forBothTypes([]<typename T>() {
        auto max = [](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) { k.vMax(a, b, o, n); };
        auto maxMag = [](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) { k.vMaxMag(a, b, o, n); };
        struct Case { T a, b; Want<T> max, maxMag; };
        const Case cases[] = {
            {T(0), -T(0), {-T(0)}, {T(0)}},
            {-T(0), T(0), {T(0)}, {T(0)}},
            {-T(0), -T(0), {-T(0)}, {T(0)}},
            {payloadNaN<T>(false), T(1), {T(1)}, {T(1)}},
            {T(1), payloadNaN<T>(true), {payloadNaN<T>(true)}, {payloadNaN<T>(false)}},
            {T(-3), T(2), {T(2)}, {T(3)}},
            {T(-2), T(2), {T(2)}, {T(2)}},
            {T(2), T(-2), {T(2)}, {T(2)}},
            {-kInf<T>, T(5), {T(5)}, {kInf<T>}},
        };
        for (const Case& c : cases)
        {
            checkEverywhere2<T>("vMax", c.a, c.b, c.max, max);
            checkEverywhere2<T>("vMaxMag", c.a, c.b, c.maxMag, maxMag);
        }
    });
}

TEST(ArithEdge, ClipOfNaNAndOfCrossedBounds)
{
    forBothTypes([]<typename T>() {
        struct Case { T x, lo, hi; Want<T> out; };
        const Case cases[] = {
            {kNaN<T>, T(-1), T(1), {T(-1)}},     // NaN gives lo when lo < hi
            {kNaN<T>, T(1), T(-1), {T(-1)}},     // and hi otherwise
            {T(0), T(1), T(-1), {T(-1)}},        // lo > hi: every output is hi
            {T(5), T(1), T(-1), {T(-1)}},
            {T(-5), T(1), T(-1), {T(-1)}},
            {T(2), T(-1), T(1), {T(1)}},
            {T(-2), T(-1), T(1), {T(-1)}},
            {T(0.25), T(-1), T(1), {T(0.25)}},
            {-T(0), T(0), T(1), {T(0)}},          // ties select the bound
            {T(0), T(-1), -T(0), {-T(0)}},
            {T(0.5), kNaN<T>, T(1), {T(1)}},          // a NaN lo passes on to the hi test
            {T(0.5), T(-1), payloadNaN<T>(false), {payloadNaN<T>(false)}}, // a NaN hi wins
            {kInf<T>, T(-1), T(1), {T(1)}},
        };
        for (const Case& c : cases)
            checkEverywhere<T>("vClip", c.x, c.out, [&c](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vClip(x, c.lo, c.hi, o, n); });
    });
}

// ---------------------------------------------------------------------------------------------
// Rounding

TEST(ArithEdge, FloorAndFractionRoundToIntegralExactly)
{
    forBothTypes([]<typename T>() {
        auto floor = [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vFloor(x, o, n); };
        auto frac = [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vFrac(x, o, n); };
        // Past the int range; the double one keeps a fraction that a conversion would lose.
        const T huge = std::is_same_v<T, float> ? T(3e9) : T(3e9 + 0.5);
        const T hugeFloor = T(3e9);
        const T hugeFrac = huge - hugeFloor;
        struct Case { T x; Want<T> floor, frac; };
        const Case cases[] = {
            {T(-0.5), {T(-1)}, {T(-0.5)}},
            {-T(0), {-T(0)}, {T(0)}}, // -0 - (-0) is +0
            {T(0), {T(0)}, {T(0)}},
            {T(-1.25), {T(-2)}, {T(-0.25)}},
            {T(1.25), {T(1)}, {T(0.25)}},
            {T(-2), {T(-2)}, {T(0)}},
            {T(2.5), {T(2)}, {T(0.5)}},
            {kInf<T>, {kInf<T>}, {T(0), true}},
            {-kInf<T>, {-kInf<T>}, {T(0), true}},
            {huge, {hugeFloor}, {hugeFrac}},
            {-huge, {-hugeFloor - (hugeFrac != T(0) ? T(1) : T(0))}, {hugeFrac != T(0) ? -hugeFrac : T(0)}},
            {T(1e30), {T(1e30)}, {T(0)}},
            {-std::numeric_limits<T>::max(), {-std::numeric_limits<T>::max()}, {T(0)}},
            {T(-1e-3), {T(-1)}, {T(-1e-3)}},
        };
        for (const Case& c : cases)
        {
            checkEverywhere<T>("vFloor", c.x, c.floor, floor);
            checkEverywhere<T>("vFrac", c.x, c.frac, frac);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Sign split and mid/side

TEST(ArithEdge, SignSplit)
{
    forBothTypes([]<typename T>() {
        struct Case { T x; bool negate; Want<T> pos, neg; };
        const Case cases[] = {
            {kInf<T>, false, {kInf<T>}, {T(0)}},
            {-T(0), false, {-T(0)}, {T(0)}},
            {-T(0), true, {-T(0)}, {T(0)}},
            {T(-2), true, {T(0)}, {T(2)}},
            {T(-2), false, {T(0)}, {T(-2)}},
            {T(3), true, {T(3)}, {T(0)}},
            {-kInf<T>, true, {T(0)}, {kInf<T>}},
            {payloadNaN<T>(false), false, {T(0)}, {payloadNaN<T>(false)}},
            {payloadNaN<T>(false), true, {T(0)}, {payloadNaN<T>(true)}},
        };
        for (const Case& c : cases)
        {
            checkEverywhere<T>("vSignSplit pos", c.x, c.pos, [&c](const QZVSIMD& k, const T* x, T* o, unsigned n) {
                std::vector<T> neg(n);
                k.vSignSplit(x, o, neg.data(), n, c.negate);
            });
            checkEverywhere<T>("vSignSplit neg", c.x, c.neg, [&c](const QZVSIMD& k, const T* x, T* o, unsigned n) {
                std::vector<T> pos(n);
                k.vSignSplit(x, pos.data(), o, n, c.negate);
            });
        }
    });
}

TEST(ArithEdge, MidSideHalvesTheSumNotTheOperands)
{
    forBothTypes([]<typename T>() {
        const T big = std::numeric_limits<T>::max();
        struct Case { T a, b; bool halve; Want<T> sum, diff; };
        const Case cases[] = {
            {T(1), T(1), true, {T(1)}, {T(0)}},
            {T(1), T(1), false, {T(2)}, {T(0)}},
            {T(3), T(-1), true, {T(1)}, {T(2)}},
            // The sum overflows before the halving: halving each operand first would give max.
            {big, big, true, {kInf<T>}, {T(0)}},
        };
        for (const Case& c : cases)
        {
            checkEverywhere2<T>("vMidSide sum", c.a, c.b, c.sum, [&c](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) {
                std::vector<T> diff(n);
                k.vMidSide(a, b, o, diff.data(), n, c.halve);
            });
            checkEverywhere2<T>("vMidSide diff", c.a, c.b, c.diff, [&c](const QZVSIMD& k, const T* a, const T* b, T* o, unsigned n) {
                std::vector<T> sum(n);
                k.vMidSide(a, b, sum.data(), o, n, c.halve);
            });
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Integer product

TEST(ArithEdge, IntegerProductTruncatesAndGivesIntMinOutOfRange)
{
    struct Case { int a; double b; int out; };
    // Each case holds for float and double unless noted.
    const Case cases[] = {
        {7, -0.5, -3},
        {-7, 0.5, -3},
        {5, 0.999, 4},
        {INT_MAX, 2.0, INT_MIN},
        {INT_MIN, 1.0, INT_MIN},
        {INT_MIN, -1.0, INT_MIN},
        {1, 3e9, INT_MIN},
        {1, -3e9, INT_MIN},
        {1, std::numeric_limits<double>::infinity(), INT_MIN},
        {1, std::numeric_limits<double>::quiet_NaN(), INT_MIN},
        {0, std::numeric_limits<double>::infinity(), INT_MIN}, // 0 * inf is NaN
        {46341, 46341.0, INT_MIN},                               // just past 2^31
    };
    for (auto& k : liveKernels())
        for (const Case& c : cases)
            for (bool isFloat : {true, false})
            {
                std::vector<int> a(kSpan, c.a), out(kSpan, 12345);
                if (isFloat)
                    k.kernel->vMul(a.data(), std::vector<float>(kSpan, float(c.b)).data(), out.data(), kSpan);
                else
                    k.kernel->vMul(a.data(), std::vector<double>(kSpan, c.b).data(), out.data(), kSpan);
                EXPECT_EQ(out, std::vector<int>(kSpan, c.out)) << c.a << " * " << c.b << (isFloat ? " float" : " double");
            }
    // The float form rounds the integer to float first; the double form holds it exactly.
    for (auto& k : liveKernels())
    {
        std::vector<int> a(kSpan, 16777217), out(kSpan);
        k.kernel->vMul(a.data(), std::vector<float>(kSpan, 1.0f).data(), out.data(), kSpan);
        EXPECT_EQ(out, std::vector<int>(kSpan, 16777216));
        k.kernel->vMul(a.data(), std::vector<double>(kSpan, 1.0).data(), out.data(), kSpan);
        EXPECT_EQ(out, std::vector<int>(kSpan, 16777217));
        std::vector<int> top(kSpan, INT_MAX);
        k.kernel->vMul(top.data(), std::vector<double>(kSpan, 1.0).data(), out.data(), kSpan);
        EXPECT_EQ(out, std::vector<int>(kSpan, INT_MAX));
    }
}

// ---------------------------------------------------------------------------------------------
// Crossfade: two formulas by position.

TEST(ArithEdge, CrossfadeFollowsItsTwoFormulas)
{
    forBothTypes([]<typename T>() {
        // With c = 1, the block formula gives (a + b) - b and the tail (a - b) + b. At b = 2^p,
        // a = 3 (p the mantissa width): a + b rounds up to b + 4, a - b is exact.
        const T b = std::ldexp(T(1), std::numeric_limits<T>::digits);
        struct Case { T a, b, c; Want<T> block, tail; };
        const Case cases[] = {
            {T(3), b, T(1), {T(4)}, {T(3)}},
            {T(5), T(-2), T(0), {T(-2)}, {T(-2)}},
            {T(-5), T(0), T(0), {T(0)}, {T(0)}},  // a zero b comes back as +0
            {T(-5), -T(0), T(0), {T(0)}, {T(0)}},
            {T(5), -T(0), T(0), {T(0)}, {T(0)}},
            {T(4), T(2), T(0.5), {T(3)}, {T(3)}},
        };
        for (auto& k : liveKernels())
        {
            const unsigned block = k.shape.crossfadeBlock[KernelShape::ix<T>];
            for (unsigned n : {block - 1, block, 3 * block + block - 1})
                for (unsigned off : {0u, 1u})
                    for (const Case& c : cases)
                    {
                        Guarded<T> ga(std::vector<T>(n, c.a), off), gb(std::vector<T>(n, c.b), off),
                            gc(std::vector<T>(n, c.c), off), out(n, off);
                        k.kernel->vCrossfade(ga.data(), gb.data(), gc.data(), out.data(), n);
                        const unsigned m = n / block * block;
                        const auto v = out.values();
                        for (unsigned i = 0; i < n; ++i)
                            ASSERT_TRUE(matches(v[i], i < m ? c.block : c.tail))
                                << k.name << " " << typeName(T{}) << " a=" << c.a << " b=" << c.b << " c=" << c.c
                                << " n=" << n << " at " << i;
                        EXPECT_TRUE(out.intact());
                    }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Reductions

TEST(ArithEdge, EmptyReductionsStillWrite)
{
    forBothTypes([]<typename T>() {
        for (auto& k : liveKernels())
        {
            const T x[1] = {T(7)};
            T out1 = T(5), out2 = T(5);
            k.kernel->sumSq(x, &out1, 0);
            EXPECT_TRUE(matches(out1, {T(0)})) << "sumSq";
            out1 = T(5);
            k.kernel->dotProduct(x, x, &out1, 0);
            EXPECT_TRUE(matches(out1, {T(0)})) << "dotProduct";
            out1 = T(5);
            k.kernel->dotProduct2(x, x, x, &out1, &out2, 0);
            EXPECT_TRUE(matches(out1, {T(0)})) << "dotProduct2 out1";
            EXPECT_TRUE(matches(out2, {T(0)})) << "dotProduct2 out2";
            out1 = T(5);
            k.kernel->mean(x, &out1, 0);
            EXPECT_TRUE(matches(out1, {T(0), true})) << "mean";
            out1 = T(5);
            k.kernel->meanSq(x, &out1, 0);
            EXPECT_TRUE(matches(out1, {T(0), true})) << "meanSq";
        }
    });
}

// A sum of negative zeros is +0: the accumulators start at +0.
TEST(ArithEdge, ReductionsOfNegativeZerosArePositive)
{
    forBothTypes([]<typename T>() {
        for (auto& k : liveKernels())
            for (unsigned n : {1u, 3u, 17u, 40u})
            {
                const std::vector<T> z(n, -T(0)), one(n, T(1));
                T out = T(5), out2 = T(5);
                k.kernel->mean(z.data(), &out, n);
                EXPECT_TRUE(matches(out, {T(0)})) << "mean n=" << n;
                k.kernel->dotProduct(z.data(), one.data(), &out, n);
                EXPECT_TRUE(matches(out, {T(0)})) << "dotProduct n=" << n;
                k.kernel->dotProduct2(z.data(), z.data(), one.data(), &out, &out2, n);
                EXPECT_TRUE(matches(out, {T(0)}) && matches(out2, {T(0)})) << "dotProduct2 n=" << n;
            }
    });
}

// The exact block shapes of the reference kernel, where the order of additions shows.
class ReferenceKernelArith : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(vQZV_vSSETestInit(5, false)); }
    void TearDown() override { vQZV_wrapperReset(); }
};

TEST_F(ReferenceKernelArith, MeanAddsTheFifthFloatToTheCombinedLanes)
{
    // Lanes combine as (1e8 + 1) + (-1e8 + 1) = 0 in float; the fifth element then gives 3.
    // A running sum would give 4, lanes paired as (l0 + l2) + (l1 + l3) would give 5.
    const float x[5] = {1e8f, 1.0f, -1e8f, 1.0f, 3.0f};
    float out = 0;
    vQZV_currentSIMD->mean(x, &out, 5);
    EXPECT_EQ(out, 3.0f / 5.0f);
}

TEST_F(ReferenceKernelArith, SumSqAddsTheSeventeenthSquareOnceAtTheEnd)
{
    // Lanes of the first block: 1 and 2^24. Combined, 1 + 2^24 rounds to 2^24; the seventeenth
    // square (1) then rounds away again. Folded into lane 0 first it would give 2^24 + 2.
    std::vector<float> x(17, 0.0f);
    x[0] = 1.0f;
    x[1] = 4096.0f;
    x[16] = 1.0f;
    float out = 0;
    vQZV_currentSIMD->sumSq(x.data(), &out, 17);
    EXPECT_EQ(out, 16777216.0f);
    vQZV_currentSIMD->meanSq(x.data(), &out, 17);
    EXPECT_EQ(out, 16777216.0f / 17.0f);
}

TEST_F(ReferenceKernelArith, DotProductKeepsItsRemainderApart)
{
    // Ten floats: one block of eight, then two remainder products 1 and 1. Summed apart they
    // make 2, which survives being added to 2^24; added one by one onto 2^24 both would vanish.
    std::vector<float> a(10, 0.0f), b(10, 1.0f);
    a[0] = 16777216.0f;
    a[8] = 1.0f;
    a[9] = 1.0f;
    float out = 0, out2 = 0;
    vQZV_currentSIMD->dotProduct(a.data(), b.data(), &out, 10);
    EXPECT_EQ(out, 16777218.0f);
    vQZV_currentSIMD->dotProduct2(a.data(), b.data(), b.data(), &out, &out2, 10);
    EXPECT_EQ(out, 16777218.0f);
    EXPECT_EQ(out2, 10.0f);
}

// ---------------------------------------------------------------------------------------------
// Biquad

TEST(ArithEdge, BiquadWithNothingToDoTouchesNothing)
{
    forBothTypes([]<typename T>() {
        const T coeffs[12] = {T(0.5), T(0.25), T(0.125), T(1), T(-0.5), T(0.25),
                              T(0.5), T(0.25), T(0.125), T(1), T(-0.5), T(0.25)};
        for (auto& k : liveKernels())
            for (auto [frames, sections] : {std::pair{0u, 2u}, std::pair{8u, 0u}, std::pair{0u, 0u}})
            {
                std::vector<T> io{T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8)};
                std::vector<T> state{payloadNaN<T>(true), T(-0.0), T(3), T(4)};
                const auto ioBefore = io, stateBefore = state;
                k.kernel->vBiquadProcess(io.data(), frames, coeffs, state.data(), sections);
                for (size_t i = 0; i < io.size(); ++i)
                    EXPECT_EQ(model::toBits(io[i]), model::toBits(ioBefore[i])) << frames << " frames " << sections << " sections";
                for (size_t i = 0; i < state.size(); ++i)
                    EXPECT_EQ(model::toBits(state[i]), model::toBits(stateBefore[i])) << frames << " frames " << sections << " sections";
            }
    });
}

TEST(ArithEdge, IdentityBiquadsPassSamplesThroughWithZeroState)
{
    forBothTypes([]<typename T>() {
        const unsigned sections = 3;
        std::vector<T> coeffs;
        for (unsigned s = 0; s < sections; ++s)
            coeffs.insert(coeffs.end(), {T(1), T(0), T(0), T(1), T(0), T(0)});
        const std::vector<T> input{T(1), T(-2.5), std::numeric_limits<T>::max(), -std::numeric_limits<T>::max(),
                                   std::numeric_limits<T>::denorm_min(), T(-1e-3), T(123456.75), T(-7)};
        for (auto& k : liveKernels())
        {
            auto io = input;
            std::vector<T> state(2 * sections, T(0));
            k.kernel->vBiquadProcess(io.data(), unsigned(io.size()), coeffs.data(), state.data(), sections);
            for (size_t i = 0; i < io.size(); ++i)
                EXPECT_TRUE(matches(io[i], {input[i]})) << "sample " << i << " " << typeName(T{});
            for (T s : state)
                EXPECT_TRUE(matches(s, {T(0)})) << typeName(T{});
        }
    });
}

// An impulse through two sections worked by hand from the difference equation
// y[t] = b0 x[t] + b1 x[t-1] + b2 x[t-2] - a1 y[t-1] - a2 y[t-2]: first y = x + 0.5 y[t-1]
// (a1 = -0.5), then a delay of two samples (b2 = 1).
TEST(ArithEdge, BiquadImpulseResponse)
{
    forBothTypes([]<typename T>() {
        const T coeffs[12] = {T(1), T(0), T(0), T(1), T(-0.5), T(0), T(0), T(0), T(1), T(1), T(0), T(0)};
        const T expected[6] = {T(0), T(0), T(1), T(0.5), T(0.25), T(0.125)};
        for (auto& k : liveKernels())
        {
            T io[6] = {T(1), T(0), T(0), T(0), T(0), T(0)};
            T state[4] = {T(0), T(0), T(0), T(0)};
            k.kernel->vBiquadProcess(io, 6, coeffs, state, 2);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(io[i], expected[i]) << typeName(T{}) << " sample " << i;
            // The delay still holds 0.0625 and 0.03125 on their way out.
            EXPECT_EQ(state[2], T(0.0625));
            EXPECT_EQ(state[3], T(0.03125));
        }
    });
}

} // namespace
} // namespace qzv::test
