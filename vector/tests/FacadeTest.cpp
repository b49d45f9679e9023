/*
 * Checks the vQZV_ array functions for float and double, with a few separate tests for int, char,
 * short and mixed-precision calls. Most element-wise functions go through tables of Case rows:
 * each row holds a callable that makes its own output array, and check runs it and compares the
 * result with the wanted values. Inputs are chosen so that swapped operands, a wrong stride or a
 * missed element change the answer. The complex, polar and mid/side tests call the functions
 * directly, because they compare several outputs or reuse one result as the reference for the next
 * call.
 */
#include "vector/vQZV.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vector/QZVArray.h"

namespace {

// Kept in double and narrowed with T(...) where used, so the float tests see the nearest float to
// the angle and their results carry that rounding.
constexpr double kPi = 3.14159265358979323846;

// Empty on purpose of typing alone: it passes the element type to the tests and shares no data
// between them.
template <typename T>
class FacadeTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FacadeTyped, FloatTypes);

// One row: what the function is called with, and what it must give.
template <typename T>
struct Case
{
    // Printed with the element index on a mismatch, which is the only way to tell the rows of a
    // table apart.
    std::string name;
    // Called later, from check, so anything it captures by reference must live until check
    // returns. The tables satisfy this by being passed to check inside the test that owns the
    // data.
    std::function<std::vector<T>()> run;
    std::vector<T> want;
    // Absolute, not relative to the wanted value, so rows with larger results need a larger
    // number.
    double tolerance = 0; // 0: exact
};

// Runs the rows in order and compares element by element. In an exact row infinities match
// themselves and -0 matches 0, but a NaN would never match, so a row that wants NaN cannot be
// expressed here.
template <typename T>
void check(const std::vector<Case<T>>& cases)
{
    for (const Case<T>& c : cases)
    {
        const std::vector<T> got = c.run();
        // A wrong length leaves check at once, skipping the remaining rows; going on could index
        // past the end of the shorter array.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
        {
            if (c.tolerance == 0)
                EXPECT_EQ(got[i], c.want[i]) << c.name << " [" << i << "]";
            else
                EXPECT_NEAR(double(got[i]), double(c.want[i]), c.tolerance) << c.name << " [" << i << "]";
        }
    }
}

template <typename T>
using V = std::vector<T>;

// ---------------------------------------------------------------------------------------------
// Housekeeping

TEST(Facade, LaneCountIsAtLeastTheWidestKernelsAndAlignmentComesFromTheKernel)
{
    // The pointers only select the overload by type, which is why null will do. 16 floats and 8
    // doubles both fill 64 bytes.
    EXPECT_EQ(vQZV_getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(vQZV_getNumParallel(static_cast<const double*>(nullptr)), 8u);
    EXPECT_EQ(vQZV_alignment(), vQZV_currentSIMD->getAlignment());

    QZVArray<float> a(16, true);
    // The second pointer lies one float, 4 bytes, further on, so it must miss the boundary that
    // the first one meets.
    EXPECT_TRUE(vQZV_isAligned(a.data()));
    EXPECT_FALSE(vQZV_isAligned(a.data() + 1));
}

// ---------------------------------------------------------------------------------------------
// Forwarding to the kernel: the argument order reaches the right operand

TYPED_TEST(FacadeTyped, KernelForwardersPassTheirOperandsInOrder)
{
    using T = TypeParam;
    // The four operands differ in every position, so exchanging two of them changes a result
    // wherever their order matters. Their values and the expected results are exact in binary,
    // which lets the table use tolerance 0 whether or not a multiply and add are rounded together.
    const V<T> a = {1, 2, 3}, b = {10, 20, 30}, c = {0.5, 0.25, 2}, d = {4, 5, 6};
    // Gives f a fresh three-element output filled with -99, a value no row wants, so an element
    // left unwritten fails the comparison.
    auto out3 = [](auto f) {
        V<T> o(3, T(-99));
        f(o.data());
        return o;
    };
    // The crossfade row also shows that the weight is not limited to 0..1: the last element is 30
    // + 2 * (3 - 30) = -24. For a*s+b*t the first element is 1 * 2 + 10 * 0.5 = 7.
    check<T>({
        {"vAdd", [&] { return out3([&](T* o) { vQZV_vAdd(a.data(), b.data(), o, 3); }); }, {11, 22, 33}},
        {"vSub", [&] { return out3([&](T* o) { vQZV_vSub(b.data(), a.data(), o, 3); }); }, {9, 18, 27}},
        {"vMulAdd a*b+c", [&] { return out3([&](T* o) { vQZV_vMulAdd(a.data(), b.data(), c.data(), o, 3); }); },
         {10.5, 40.25, 92}},
        {"vMulSub a*b-c", [&] { return out3([&](T* o) { vQZV_vMulSub(a.data(), b.data(), c.data(), o, 3); }); },
         {9.5, 39.75, 88}},
        {"vAddMul (a+b)*c", [&] { return out3([&](T* o) { vQZV_vAddMul(a.data(), b.data(), c.data(), o, 3); }); },
         {5.5, 5.5, 66}},
        {"vSubMul (a-b)*c", [&] { return out3([&](T* o) { vQZV_vSubMul(b.data(), a.data(), c.data(), o, 3); }); },
         {4.5, 4.5, 54}},
        {"vSubsMul (a-b)*s", [&] { return out3([&](T* o) { vQZV_vSubsMul(b.data(), a.data(), T(2), o, 3); }); },
         {18, 36, 54}},
        {"vMulMulAdd a*b+c*d",
         [&] { return out3([&](T* o) { vQZV_vMulMulAdd(a.data(), b.data(), c.data(), d.data(), o, 3); }); },
         {12, 41.25, 102}},
        {"vMulMulSub a*b-c*d",
         [&] { return out3([&](T* o) { vQZV_vMulMulSub(a.data(), b.data(), c.data(), d.data(), o, 3); }); },
         {8, 38.75, 78}},
        {"vCrossfade b+c*(a-b)",
         [&] { return out3([&](T* o) { vQZV_vCrossfade(a.data(), b.data(), c.data(), o, 3); }); }, {5.5, 15.5, -24}},
        {"vsAdd", [&] { return out3([&](T* o) { vQZV_vsAdd(a.data(), T(1), o, 3); }); }, {2, 3, 4}},
        {"vsMul", [&] { return out3([&](T* o) { vQZV_vsMul(a.data(), T(3), o, 3); }); }, {3, 6, 9}},
        {"vsMulAdd a*s+b", [&] { return out3([&](T* o) { vQZV_vsMulAdd(a.data(), T(2), b.data(), o, 3); }); },
         {12, 24, 36}},
        {"vsMulsMulAdd a*s+b*t",
         [&] { return out3([&](T* o) { vQZV_vsMulsMulAdd(a.data(), T(2), b.data(), T(0.5), o, 3); }); },
         {7, 14, 21}},
        {"svDiv s/x", [&] { return out3([&](T* o) { vQZV_svDiv(T(60), b.data(), o, 3); }); }, {6, 3, 2}},
        {"vRec", [&] { return out3([&](T* o) { vQZV_vRec(c.data(), o, 3); }); }, {2, 4, 0.5}},
        {"vSq", [&] { return out3([&](T* o) { vQZV_vSq(a.data(), o, 3); }); }, {1, 4, 9}},
        {"vMul in place", [&] {
             // Works on a copy, since the call overwrites its second operand and b is const and
             // used by the other rows.
             V<T> io = b;
             vQZV_vMul(c.data(), io.data(), 3);
             return io;
         }, {5, 5, 60}},
    });
}

TYPED_TEST(FacadeTyped, BiquadBlockWithNoSectionsTouchesNothing)
{
    using T = TypeParam;
    // The state is nonzero so that a call with no sections would be caught if it either changed
    // the state or added it to the samples.
    V<T> io = {1, 2, 3}, state = {7, 8};
    const V<T> coefficients = {2, 0, 0, 1, 0, 0};
    vQZV_vBiquadProcess(io.data(), 3, coefficients.data(), state.data(), 0);
    EXPECT_EQ(io, (V<T>{1, 2, 3}));
    EXPECT_EQ(state, (V<T>{7, 8}));
    // With one section the first delay is added to the first sample and the second delay reaches
    // the next one: 2 * 1 + 7 = 9, 2 * 2 + 8 = 12, then 2 * 3 = 6.
    vQZV_vBiquadProcess(io.data(), 3, coefficients.data(), state.data(), 1);
    EXPECT_EQ(io, (V<T>{9, 12, 6})); // b0 = 2; the delays 7 and 8 reach the first two samples
}

// ---------------------------------------------------------------------------------------------
// Forwarding to the platform's vector routines

TYPED_TEST(FacadeTyped, PlatformForwardersGiveTheStatedFormulas)
{
    using T = TypeParam;
    // Returns a callable that allocates n outputs, fills them with -99 and lets f write them. f is
    // stored by value, but a lambda that captured x by reference still depends on the x of this
    // test.
    auto run = [](size_t n, auto f) {
        return [n, f] {
            V<T> o(n, T(-99));
            f(o.data());
            return o;
        };
    };
    // The values add up to 0, so sum and mean are exactly 0, while the mean square is (9 + 16 + 1)
    // / 3. The largest magnitude, 4, belongs to the negative element, which separates maxMag from
    // max.
    const V<T> x = {3, -4, 1};
    // Correlation with {1, 10} starts with 1 * 1 + 2 * 10 = 21. Starting at the last tap with step
    // -1 pairs them the other way round, 1 * 10 + 2 * 1 = 12. Three outputs with two taps read 3 +
    // 2 - 1 = 4 inputs, and the sliding sum likewise reads 5 inputs for three windows of three. In
    // the rows with no elements the result is still written, which the -99 fill makes visible.
    check<T>({
        {"vClip without limits", run(3, [](T* o) { const V<T> v = {1.5, -3, 0.25}; vQZV_vClip(v.data(), o, 3); }),
         {1, -1, 0.25}},
        {"vClip", run(3, [](T* o) { const V<T> v = {-5, 0.5, 5}; vQZV_vClip(v.data(), T(-1), T(2), o, 3); }),
         {-1, 0.5, 2}},
        {"vsCrossfade s=1 gives a",
         run(2, [](T* o) { const V<T> a = {1, 2}, b = {10, 20}; vQZV_vsCrossfade(a.data(), b.data(), T(1), o, 2); }),
         {1, 2}},
        {"vsCrossfade s=0 gives b",
         run(2, [](T* o) { const V<T> a = {1, 2}, b = {10, 20}; vQZV_vsCrossfade(a.data(), b.data(), T(0), o, 2); }),
         {10, 20}},
        {"vsCrossfade s=0.5",
         run(2, [](T* o) { const V<T> a = {1, 2}, b = {10, 20}; vQZV_vsCrossfade(a.data(), b.data(), T(0.5), o, 2); }),
         {5.5, 11}},
        {"vMulOneMinus b=0 gives a",
         run(2, [](T* o) { const V<T> a = {3, 4}, b = {0, 0}; vQZV_vMulOneMinus(a.data(), b.data(), o, 2); }), {3, 4}},
        {"vMulOneMinus b=1 gives 0",
         run(2, [](T* o) { const V<T> a = {3, 4}, b = {1, 1}; vQZV_vMulOneMinus(a.data(), b.data(), o, 2); }), {0, 0}},
        {"vMulOneMinus b=0.25",
         run(2, [](T* o) { const V<T> a = {3, 4}, b = {0.25, 0.25}; vQZV_vMulOneMinus(a.data(), b.data(), o, 2); }),
         {2.25, 3}},
        {"vDiv is a / b", run(2, [](T* o) { const V<T> a = {6, 8}, b = {2, 4}; vQZV_vDiv(a.data(), b.data(), o, 2); }),
         {3, 2}},
        {"vsDiv", run(2, [](T* o) { const V<T> a = {6, 8}; vQZV_vsDiv(a.data(), T(2), o, 2); }), {3, 4}},
        {"vNeg", run(3, [&](T* o) { vQZV_vNeg(x.data(), o, 3); }), {-3, 4, -1}},
        {"vAbs", run(3, [&](T* o) { vQZV_vAbs(x.data(), o, 3); }), {3, 4, 1}},
        {"vMax", run(2, [](T* o) { const V<T> a = {1, 5}, b = {3, 2}; vQZV_vMax(a.data(), b.data(), o, 2); }), {3, 5}},
        {"vMin", run(2, [](T* o) { const V<T> a = {1, 5}, b = {3, 2}; vQZV_vMin(a.data(), b.data(), o, 2); }), {1, 2}},
        {"vMaxMag", run(2, [](T* o) { const V<T> a = {-3, 1}, b = {2, -4}; vQZV_vMaxMag(a.data(), b.data(), o, 2); }),
         {3, 4}},
        {"vDist", run(2, [](T* o) { const V<T> a = {3, 5}, b = {4, -12}; vQZV_vDist(a.data(), b.data(), o, 2); }),
         {5, 13}},
        {"vAddsMul (a+b)*s",
         run(2, [](T* o) { const V<T> a = {1, 2}, b = {3, 4}; vQZV_vAddsMul(a.data(), b.data(), T(2), o, 2); }), {8, 12}},
        {"vsMulsAdd x*s+t", run(2, [](T* o) { const V<T> a = {1, 2}; vQZV_vsMulsAdd(a.data(), T(3), T(1), o, 2); }),
         {4, 7}},
        {"vOneMinus", run(2, [](T* o) { const V<T> a = {0.25, 2}; vQZV_vOneMinus(a.data(), o, 2); }), {0.75, -1}},
        {"vsMax", run(3, [&](T* o) { vQZV_vsMax(x.data(), T(0), o, 3); }), {3, 0, 1}},
        {"vThreshold to t", run(3, [](T* o) { const V<T> v = {-1, 0.5, 2}; vQZV_vThreshold(v.data(), T(0.5), o, 3, false); }),
         {0.5, 0.5, 2}},
        {"vThreshold to zero", run(3, [](T* o) { const V<T> v = {-1, 0.5, 2}; vQZV_vThreshold(v.data(), T(0.5), o, 3, true); }),
         {0, 0.5, 2}},
        {"vFrac keeps the sign", run(3, [](T* o) { const V<T> v = {2.75, -2.75, 4}; vQZV_vFrac(v.data(), o, 3); }),
         {0.75, -0.75, 0}},
        {"vClipWrapI", run(2, [](T* o) { const V<T> v = {2.75, -2.75}; vQZV_vClipWrapI(v.data(), o, 2); }), {0.75, -0.75}},
        {"vReverse", [] { V<T> v = {1, 2, 3, 4, 5}; vQZV_vReverse(v.data(), 5); return v; }, {5, 4, 3, 2, 1}},
        {"vIndex truncates",
         run(3, [](T* o) { const V<T> t = {10, 20, 30}, i = {2.9, 0.1, 1.5}; vQZV_vIndex(t.data(), i.data(), o, 3); }),
         {30, 10, 20}},
        {"vSlideWinSum", run(3, [](T* o) { const V<T> v = {1, 2, 3, 4, 5}; vQZV_vSlideWinSum(v.data(), o, 3, 3); }),
         {6, 9, 12}},
        // The filter read forwards correlates; read backwards from its last tap it convolves.
        {"vConv correlation",
         run(3, [](T* o) { const V<T> a = {1, 2, 3, 4}, f = {1, 10}; vQZV_vConv(a.data(), 1, f.data(), 1, o, 1, 3, 2); }),
         {21, 32, 43}},
        {"vConv convolution",
         run(3, [](T* o) { const V<T> a = {1, 2, 3, 4}, f = {1, 10}; vQZV_vConv(a.data(), 1, f.data() + 1, -1, o, 1, 3, 2); }),
         {12, 23, 34}},
        {"vRamp", run(4, [](T* o) { vQZV_vRamp(T(1), T(0.5), o, 4); }), {1, 1.5, 2, 2.5}},
        {"vClr strided", [] { V<T> v(5, T(1)); vQZV_vClr(v.data(), 2, 3); return v; }, {0, 1, 0, 1, 0}},
        {"vAdd strided",
         run(2, [](T* o) { const V<T> a = {1, 9, 2}, b = {10, 20}; vQZV_vAdd(a.data(), 2, b.data(), 1, o, 1, 2); }),
         {11, 22}},
        {"zvAbs", run(2, [](T* o) { const V<T> re = {3, -5}, im = {4, 12}; vQZV_zvAbs(re.data(), im.data(), o, 2); }),
         {5, 13}},
        {"max", run(1, [&](T* o) { vQZV_max(x.data(), o, 3); }), {3}},
        {"min", run(1, [&](T* o) { vQZV_min(x.data(), o, 3); }), {-4}},
        {"maxMag", run(1, [&](T* o) { vQZV_maxMag(x.data(), o, 3); }), {4}},
        {"mean", run(1, [&](T* o) { vQZV_mean(x.data(), o, 3); }), {0}},
        {"sum", run(1, [&](T* o) { vQZV_sum(x.data(), o, 3); }), {0}},
        {"rms", run(1, [&](T* o) { vQZV_rms(x.data(), o, 3); }), {T(std::sqrt(26.0 / 3))}, 1e-6},
        // With no elements: the searches give their identities, the averages 0 rather than 0/0.
        {"max of none", run(1, [&](T* o) { vQZV_max(x.data(), o, 0); }), {-std::numeric_limits<T>::infinity()}},
        {"min of none", run(1, [&](T* o) { vQZV_min(x.data(), o, 0); }), {std::numeric_limits<T>::infinity()}},
        {"maxMag of none", run(1, [&](T* o) { vQZV_maxMag(x.data(), o, 0); }), {0}},
        {"mean of none", run(1, [&](T* o) { vQZV_mean(x.data(), o, 0); }), {0}},
        {"rms of none", run(1, [&](T* o) { vQZV_rms(x.data(), o, 0); }), {0}},
        {"sum of none", run(1, [&](T* o) { vQZV_sum(x.data(), o, 0); }), {0}},
    });
}

TYPED_TEST(FacadeTyped, ElementWiseFunctionsTakeTheirOperandsInTheStatedOrder)
{
    using T = TypeParam;
    // Same pattern as above: the output has n elements preset to -99, and f decides which of the
    // function's outputs lands there.
    auto run = [](size_t n, auto f) {
        return [n, f] {
            V<T> o(n, T(-99));
            f(o.data());
            return o;
        };
    };
    // Absolute bounds matched to the precision of T. The exp and log rows allow three times as
    // much, as an absolute error grows with the size of the result.
    const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    // Swapped operands would show at once: 3^2 is 9 and not 8, and atan2(0, 1) is 0 and not pi/2.
    // Each vSinCos row keeps one output and sends the other to a scratch array. For ties, 0.5 and
    // 2.5 go to the even neighbours 0 and 2, while 1.5 goes up to 2. The -0.0 entry matches a zero
    // of either sign.
    check<T>({
        {"vPow is base^exponent",
         run(2, [](T* o) { const V<T> base = {2, 9}, e = {3, 0.5}; vQZV_vPow(base.data(), e.data(), o, 2); }), {8, 3}, tol},
        {"vAtan2 takes y first",
         run(2, [](T* o) { const V<T> y = {1, 0}, x = {0, -1}; vQZV_vAtan2(y.data(), x.data(), o, 2); }),
         {T(kPi / 2), T(kPi)}, tol},
        {"vCopySign is |a| with the sign of b",
         run(2, [](T* o) { const V<T> a = {1.5, -2.5}, b = {-1, 1}; vQZV_vCopySign(a.data(), b.data(), o, 2); }),
         {-1.5, 2.5}},
        {"vSinCos: sines",
         run(2, [](T* o) { const V<T> v = {0, T(kPi / 2)}; V<T> c(2); vQZV_vSinCos(v.data(), o, c.data(), 2); }), {0, 1}, tol},
        {"vSinCos: cosines",
         run(2, [](T* o) { const V<T> v = {0, T(kPi / 2)}; V<T> s(2); vQZV_vSinCos(v.data(), s.data(), o, 2); }), {1, 0}, tol},
        {"vRound, ties to even",
         run(5, [](T* o) { const V<T> v = {0.5, 1.5, 2.5, -0.5, 2.4}; vQZV_vRound(v.data(), o, 5); }), {0, 2, 2, -0.0, 2}},
        {"vFloor", run(2, [](T* o) { const V<T> v = {-1.5, 1.5}; vQZV_vFloor(v.data(), o, 2); }), {-2, 1}},
        {"vInvSqrt", run(2, [](T* o) { const V<T> v = {4, 0.25}; vQZV_vInvSqrt(v.data(), o, 2); }), {0.5, 2}},
        {"vSqrt", run(1, [](T* o) { const V<T> v = {9}; vQZV_vSqrt(v.data(), o, 1); }), {3}},
        {"vExp", run(2, [](T* o) { const V<T> v = {0, 1}; vQZV_vExp(v.data(), o, 2); }), {1, T(std::exp(1.0))}, tol * 3},
        {"vLog", run(2, [](T* o) { const V<T> v = {1, T(std::exp(2.0))}; vQZV_vLog(v.data(), o, 2); }), {0, 2}, tol * 3},
        {"vAtan", run(1, [](T* o) { const V<T> v = {1}; vQZV_vAtan(v.data(), o, 1); }), {T(kPi / 4)}, tol},
        {"vSin", run(1, [](T* o) { const V<T> v = {T(kPi / 6)}; vQZV_vSin(v.data(), o, 1); }), {0.5}, tol},
        {"vCos", run(1, [](T* o) { const V<T> v = {T(kPi / 3)}; vQZV_vCos(v.data(), o, 1); }), {0.5}, tol},
    });
}

TYPED_TEST(FacadeTyped, ConversionsAndCopies)
{
    using T = TypeParam;
    {
        // Strided to int: truncation towards zero.
        const V<T> x = {-1.7, 0, 2.9, 0, -0.5};
        std::vector<int> out(3, 99);
        // Stride 2 picks -1.7, 2.9 and -0.5. Rounding down would give -2, 2, -1, and rounding to
        // nearest -2, 3, 0, so only truncation fits the wanted values.
        vQZV_vCopy(x.data(), 2, out.data(), 1, 3);
        EXPECT_EQ(out, (std::vector<int>{-1, 2, 0}));
    }
    {
        // 16777217 is 2^24 + 1, the first positive integer a float cannot hold. The wanted value
        // goes through the same cast to T, so float expects the rounded number and double the
        // exact one.
        const std::vector<int> x = {-3, 0, 7, 0, 16777217};
        V<T> out(5, T(99));
        vQZV_vCopy(x.data(), out.data(), 5);
        EXPECT_EQ(out, (V<T>{-3, 0, 7, 0, T(16777217)}));
        V<T> strided(4, T(99));
        // Both strides are 2: elements 0 and 2 of x land at 0 and 2 of the output, and the gaps
        // must keep their 99.
        vQZV_vCopy(x.data(), 2, strided.data(), 2, 2);
        EXPECT_EQ(strided, (V<T>{-3, 99, 7, 99}));
    }
    {
        // Same type, strided: the BLAS copy.
        const V<T> x = {1, 2, 3, 4, 5, 6};
        V<T> out(3, T(99));
        vQZV_vCopy(x.data(), 2u, out.data(), 1u, 3);
        EXPECT_EQ(out, (V<T>{1, 3, 5}));
    }
    {
        // Overlapping moves, both ways, as through a temporary.
        V<T> up = {1, 2, 3, 4, 5}, down = {1, 2, 3, 4, 5};
        // The two directions need opposite copy orders. A plain front-to-back loop would smear the
        // first element when moving up, giving {1, 1, 1, 1, 1}, and a back-to-front loop would
        // smear the last one when moving down.
        vQZV_vMove(up.data(), up.data() + 1, 4);
        vQZV_vMove(down.data() + 1, down.data(), 4);
        EXPECT_EQ(up, (V<T>{1, 1, 2, 3, 4}));
        EXPECT_EQ(down, (V<T>{2, 3, 4, 5, 5}));
    }
    {
        const V<T> x = {1.5, -2};
        V<T> y(2), z(2, T(7));
        vQZV_vCopy(x.data(), y.data(), 2);
        EXPECT_EQ(y, x);
        // The count is one less than the length, so the 7 that survives shows that the clear stops
        // where it should.
        vQZV_vClr(z.data(), 1);
        EXPECT_EQ(z, (V<T>{0, 7}));
        // Empty arrays with no elements: nothing is touched.
        vQZV_vCopy(static_cast<const T*>(nullptr), static_cast<T*>(nullptr), 0);
        vQZV_vClr(static_cast<T*>(nullptr), 0);
    }
    {
        const QZVComplex<T> z[2] = {{1, 2}, {3, 4}};
        V<T> re(2), im(2);
        // The record only holds pointers into re and im. It can be const while the call writes
        // through it, and both vectors must outlive it.
        const QZVSplitComplex<T> split{re.data(), im.data()};
        vQZV_vComplexToReal(z, &split, 2);
        EXPECT_EQ(re, (V<T>{1, 3}));
        EXPECT_EQ(im, (V<T>{2, 4}));
        // Rebuilds the interleaved form from the arrays just split, so this step relies on the one
        // before it.
        QZVComplex<T> back[2] = {};
        vQZV_vRealToComplex(re.data(), im.data(), back, 2);
        EXPECT_EQ(back[1].re, T(3));
        EXPECT_EQ(back[1].im, T(4));
    }
}

TEST(Facade, IntegerAndPrecisionConversionsAndFills)
{
    std::vector<int> sum(2);
    // INT_MAX + 1 is the overflow case: the wanted result is INT_MIN, neither a saturated value
    // nor an error.
    const std::vector<int> a = {INT_MAX, -5}, b = {1, 2};
    vQZV_vAdd(a.data(), b.data(), sum.data(), 2);
    EXPECT_EQ(sum, (std::vector<int>{INT_MIN, -3})); // wraps around

    // 0.1 has no exact binary form, so narrowing rounds it, while -2.5 passes unchanged. Widening
    // cannot bring the lost digits back, which is why the round trip expects double(0.1f) and not
    // 0.1.
    const std::vector<double> d = {0.1, -2.5};
    std::vector<float> f(2);
    vQZV_vCopy(d.data(), f.data(), 2);
    EXPECT_EQ(f, (std::vector<float>{0.1f, -2.5f}));
    std::vector<double> back(2);
    vQZV_vCopy(f.data(), back.data(), 2);
    EXPECT_EQ(back, (std::vector<double>{double(0.1f), -2.5}));

    char c[3] = {'a', 'b', 'c'};
    // The count of 0 comes first, while the original letters are still there to prove that nothing
    // was written.
    vQZV_vFill(c, 'z', 0);
    EXPECT_EQ(std::string(c, 3), "abc");
    vQZV_vFill(c, 'z', 2);
    EXPECT_EQ(std::string(c, 3), "zzc");

    // Filling two of three elements, and below one of two shorts, leaves a tail that must stay 0.
    std::vector<int> i(3, 0);
    vQZV_vFill(i.data(), -7, 2);
    EXPECT_EQ(i, (std::vector<int>{-7, -7, 0}));
    std::vector<unsigned int> u(3, 0);
    vQZV_vFill(u.data(), 5u, 3);
    EXPECT_EQ(u, (std::vector<unsigned int>{5, 5, 5}));
    std::vector<short> s(2, 0);
    vQZV_vFill(s.data(), short(-2), 1);
    EXPECT_EQ(s, (std::vector<short>{-2, 0}));
}

TEST(Facade, FloatThresholdToSignedConstantGivesPlusAtTheThreshold)
{
    const std::vector<float> x = {-1, 0.5f, 0.75f};
    std::vector<float> out(3);
    // The threshold comes before the constant. An input equal to 0.5 counts as reaching it and
    // gives +2; only the -1 below it gives -2.
    vQZV_vThreshSignedConst(x.data(), 0.5f, 2.0f, out.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{-2, 2, 2}));
}

TYPED_TEST(FacadeTyped, SplitComplexMultiplyAllForms)
{
    using T = TypeParam;
    // (1 + 2i)(3 + 4i) = -5 + 10i; (2 - i)(-1 + 3i) = 1 + 7i.
    V<T> aRe = {1, 2}, aIm = {2, -1}, bRe = {3, -1}, bIm = {4, 3}, outRe(2), outIm(2);
    // This result, checked against the worked products, is the reference for the two record forms
    // that follow.
    vQZV_zvMul(aRe.data(), aIm.data(), bRe.data(), bIm.data(), outRe.data(), outIm.data(), 2);
    EXPECT_EQ(outRe, (V<T>{-5, 1}));
    EXPECT_EQ(outIm, (V<T>{10, 7}));

    const QZVSplitComplex<T> a{aRe.data(), aIm.data()}, b{bRe.data(), bIm.data()};
    V<T> rRe(2), rIm(2);
    const QZVSplitComplex<T> r{rRe.data(), rIm.data()};
    vQZV_zvMul(&a, &b, &r, 2);
    EXPECT_EQ(rRe, outRe);
    EXPECT_EQ(rIm, outIm);

    // Must come last, because io points at the arrays that a also uses and the call overwrites
    // them. Both parts have to be computed before either is stored: with the real part already
    // replaced by -5, the first imaginary part would be -5 * 4 + 2 * 3 = -14 and not 10.
    QZVSplitComplex<T> io{aRe.data(), aIm.data()};
    vQZV_zvMul(&io, &b, 2);
    EXPECT_EQ(aRe, outRe);
    EXPECT_EQ(aIm, outIm);
}

// ---------------------------------------------------------------------------------------------
// Packed-spectrum multiply-accumulate

TYPED_TEST(FacadeTyped, PackedMultiplyAccumulateOfOnePairMultipliesTheTwoRealValues)
{
    using T = TypeParam;
    // With the packed flag, bin 0 holds two unrelated real values, so real multiplies real and
    // imaginary multiplies imaginary. Without it the same numbers form a complex product: 2 * 5 -
    // 3 * 7 = -11 and 2 * 7 + 3 * 5 = 29.
    const T aRe = 2, aIm = 3, bRe = 5, bIm = 7;
    T ioRe = 0, ioIm = 0;
    vQZV_zvMulAdd(&aRe, &aIm, &bRe, &bIm, &ioRe, &ioIm, 1, true);
    EXPECT_EQ(ioRe, T(10)); // 0 Hz: 2 * 5
    EXPECT_EQ(ioIm, T(21)); // Nyquist: 3 * 7

    ioRe = ioIm = 0;
    vQZV_zvMulAdd(&aRe, &aIm, &bRe, &bIm, &ioRe, &ioIm, 1, false);
    EXPECT_EQ(ioRe, T(-11));
    EXPECT_EQ(ioIm, T(29));

    // The record form reads the same arrays.
    T rRe = 1, rIm = 1;
    // The record has non-const pointers, hence the casts. The inputs are const objects, so the
    // call may only read through a and b.
    const QZVSplitComplex<T> a{const_cast<T*>(&aRe), const_cast<T*>(&aIm)}, b{const_cast<T*>(&bRe), const_cast<T*>(&bIm)},
        r{&rRe, &rIm};
    // The accumulators start at 1 here, so 11 and 22 prove that the products are added and do not
    // replace what was there.
    vQZV_zvMulAdd(&a, &b, &r, 1, true);
    EXPECT_EQ(rRe, T(11));
    EXPECT_EQ(rIm, T(22));
}

TYPED_TEST(FacadeTyped, PackedMultiplyAccumulateTreatsOnlyBinZeroApart)
{
    using T = TypeParam;
    // Not a multiple of the 16 or 8 lanes, so 3 bins are left over after the last full group for
    // either element type.
    const unsigned n = 19;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> d(-2, 2);
    // Draws from one generator with a fixed seed, so the contents depend on the order of the
    // calls; inserting another draw changes the arrays after it.
    auto random = [&] {
        V<T> v(n);
        for (T& x : v)
            x = T(d(rng));
        return v;
    };
    const V<T> aRe = random(), aIm = random(), bRe = random(), bIm = random(), cRe = random(), cIm = random();
    const V<T> startRe = random(), startIm = random(), start2Re = random(), start2Im = random();

    // Both runs start from the same accumulator contents, leaving the flag as the only difference
    // between them.
    V<T> plainRe = startRe, plainIm = startIm, packedRe = startRe, packedIm = startIm;
    vQZV_zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), plainRe.data(), plainIm.data(), n, false);
    vQZV_zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), packedRe.data(), packedIm.data(), n, true);
    // Bin 0 is left out because there the two results are meant to differ. Everywhere else the
    // flag may not change even the last bit, so the comparison is exact.
    for (unsigned k = 1; k < n; ++k)
    {
        EXPECT_EQ(packedRe[k], plainRe[k]) << k;
        EXPECT_EQ(packedIm[k], plainIm[k]) << k;
    }
    // Used for the real part of bin 0, which may differ by rounding from the product computed
    // here; the imaginary part is compared exactly.
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    EXPECT_NEAR(packedRe[0], startRe[0] + aRe[0] * bRe[0], tol);
    EXPECT_EQ(packedIm[0], startIm[0] + aIm[0] * bIm[0]);

    // Two accumulators sharing c: each gets the bin-0 rule.
    V<T> o1Re = startRe, o1Im = startIm, o2Re = start2Re, o2Im = start2Im;
    // Computes o1 += a * c and o2 += b * c in one call. The accumulators start from different
    // values, so mixing up the two outputs would be noticed.
    vQZV_zvMulAdd2(aRe.data(), aIm.data(), bRe.data(), bIm.data(), cRe.data(), cIm.data(), o1Re.data(), o1Im.data(),
                   o2Re.data(), o2Im.data(), n, true);
    V<T> p1Re = startRe, p1Im = startIm, p2Re = start2Re, p2Im = start2Im;
    vQZV_zvMulAdd2(aRe.data(), aIm.data(), bRe.data(), bIm.data(), cRe.data(), cIm.data(), p1Re.data(), p1Im.data(),
                   p2Re.data(), p2Im.data(), n, false);
    for (unsigned k = 1; k < n; ++k)
    {
        EXPECT_EQ(o1Re[k], p1Re[k]) << k;
        EXPECT_EQ(o1Im[k], p1Im[k]) << k;
        EXPECT_EQ(o2Re[k], p2Re[k]) << k;
        EXPECT_EQ(o2Im[k], p2Im[k]) << k;
    }
    // Each accumulator pairs its own factor with the shared c, part by part: a for the first and b
    // for the second.
    EXPECT_NEAR(o1Re[0], startRe[0] + aRe[0] * cRe[0], tol);
    EXPECT_EQ(o1Im[0], startIm[0] + aIm[0] * cIm[0]);
    EXPECT_NEAR(o2Re[0], start2Re[0] + bRe[0] * cRe[0], tol);
    EXPECT_EQ(o2Im[0], start2Im[0] + bIm[0] * cIm[0]);
}

TYPED_TEST(FacadeTyped, PackedMultiplyAccumulatesOfNoBinsTouchNothing)
{
    using T = TypeParam;
    // Bin 0 exists only when the count is at least 1. Applying the packed rule regardless would
    // turn io[0] into 7 + 2 * 5 = 17 in the first call.
    const T a = 2, b = 3, c = 5;
    T io[4] = {7, 7, 7, 7};
    vQZV_zvMulAdd(&a, &b, &c, &a, &io[0], &io[1], 0, true);
    vQZV_zvMulAdd2(&a, &b, &c, &a, &b, &c, &io[0], &io[1], &io[2], &io[3], 0, true);
    const QZVSplitComplex<T> x{const_cast<T*>(&a), const_cast<T*>(&b)}, acc{&io[2], &io[3]};
    vQZV_zvMulAdd(&x, &x, &acc, 0, true);
    for (T v : io)
        EXPECT_EQ(v, T(7));
}

// ---------------------------------------------------------------------------------------------
// Polar forms and mid/side

TYPED_TEST(FacadeTyped, PolarAndCartesianForms)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    {
        const T re = 0, im = T(kPi);
        T mag = 0, outRe = 0, outIm = 0;
        // exp(0 + i*pi) is -1 and its magnitude is e^0 = 1. The imaginary part is only near 0,
        // because T(kPi) is not exactly pi.
        vQZV_vExpComplex(&re, &im, &mag, &outRe, &outIm, 1);
        EXPECT_NEAR(outRe, -1, tol);
        EXPECT_NEAR(outIm, 0, tol);
        EXPECT_EQ(mag, T(1));
        const T re2 = 1;
        // Reuses re, which is 0, as the imaginary part: the result is then the real number e, with
        // an imaginary part of exactly 0.
        vQZV_vExpComplex(&re2, &re, &mag, &outRe, &outIm, 1);
        EXPECT_NEAR(outRe, std::exp(1.0), 3 * tol);
        EXPECT_EQ(outIm, T(0));
    }
    {
        const T mag = 2, phase = T(kPi / 2);
        T outRe = 9, outIm = 9;
        vQZV_vPolarToCart(&mag, &phase, &outRe, &outIm, 1);
        EXPECT_NEAR(outRe, 0, tol);
        EXPECT_NEAR(outIm, 2, tol);
        vQZV_vRect(&mag, &phase, &outRe, &outIm, 1);
        EXPECT_NEAR(outIm, 2, tol);
        // In place: the magnitudes' array also takes the real parts.
        V<T> m = {2, 3}, p = {T(kPi / 2), 0}, im(2);
        // Each magnitude is needed for both parts, so it must be read before the real part
        // replaces it. Otherwise im[0] would come from the new value near 0 and not from 2. The
        // second point has phase 0 and comes back exactly as (3, 0).
        vQZV_vPolarToCart(m.data(), p.data(), m.data(), im.data(), 2);
        EXPECT_NEAR(m[0], 0, tol);
        EXPECT_NEAR(im[0], 2, tol);
        EXPECT_EQ(m[1], T(3));
        EXPECT_EQ(im[1], T(0));
    }
    {
        // (-1, 0) lies on the negative real axis, where the phase is pi, and (3, 4) has length 5.
        V<T> re = {-1, 3}, im = {0, 4}, mag(2), phase(2);
        vQZV_vCartToPolar(re.data(), im.data(), mag.data(), phase.data(), 2);
        EXPECT_EQ(mag, (V<T>{1, 5}));
        EXPECT_NEAR(phase[0], kPi, tol);
        EXPECT_NEAR(phase[1], std::atan2(4.0, 3.0), tol);

        // mag sharing re's array: the element-wise path, with phase 0 for zeros of either sign.
        V<T> zr = {0, T(-0.0), -1}, zi = {0, 0, 0}, ph(3, T(9));
        // The standard atan2(0, -0.0) is pi, so the wanted 0 for the second point is a rule of
        // this function. The third point shows that the sign of re is used before its magnitude
        // overwrites it: from the stored 1 the phase would be 0 and not pi.
        vQZV_vCartToPolar(zr.data(), zi.data(), zr.data(), ph.data(), 3);
        EXPECT_EQ(zr, (V<T>{0, 0, 1}));
        EXPECT_EQ(ph[0], T(0));
        EXPECT_EQ(ph[1], T(0));
        EXPECT_NEAR(ph[2], kPi, tol);
    }
}

TYPED_TEST(FacadeTyped, MidSideEncodesHalvedAndDecodesPlain)
{
    using T = TypeParam;
    const T one = 1, zero = 0, half = T(0.5);
    T sum = 9, diff = 9;
    // Encoding (1, 0) gives (1 + 0) / 2 and (1 - 0) / 2, both 0.5. Decoding those gives 0.5 + 0.5
    // = 1 and 0.5 - 0.5 = 0, the original pair, so the halving belongs to one direction only.
    vQZV_vMidSide(&one, &zero, &sum, &diff, 1, vQZV_vMidSide_Mode::Encode);
    EXPECT_EQ(sum, half);
    EXPECT_EQ(diff, half);
    vQZV_vMidSide(&half, &half, &sum, &diff, 1, vQZV_vMidSide_Mode::Decode);
    EXPECT_EQ(sum, one);
    EXPECT_EQ(diff, zero);
    // Any mode other than Encode decodes.
    vQZV_vMidSide(&half, &half, &sum, &diff, 1, static_cast<vQZV_vMidSide_Mode>(5));
    EXPECT_EQ(sum, one);
}

} // namespace
