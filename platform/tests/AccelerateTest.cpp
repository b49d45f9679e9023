/*
 * Runs the vector routines on small hand-worked arrays and compares what they write with literal
 * expected values. The typed tests run once for float and once for double; the plain ones at the
 * end cover the int, BLAS copy and precision-changing routines. No test shares data with another,
 * but within a test the output buffers are reused, so each check has to follow its own call.
 * Inputs are picked so that a swapped argument or a wrong stride gives a different number.
 */
#include "platform/Accelerate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

// The conventions of the routines that are easy to get wrong: argument order, strides, the value
// at a threshold, what an empty input gives.

namespace {

using namespace qzv::accel;

template <typename T>
class AccelTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
// The type list must be attached to the fixture before the first TYPED_TEST that uses it.
TYPED_TEST_SUITE(AccelTyped, FloatTypes);

// Expected lists such as (V<T>{3, 3}) need their outer parentheses, or the macro would split them
// at the commas.
template <typename T>
using V = std::vector<T>;

TYPED_TEST(AccelTyped, ArgumentOrderOfDivisionPowerAndCopySign)
{
    using T = TypeParam;
    const V<T> a = {6, 9}, b = {2, 3};
    V<T> c(2);
    vdiv(b.data(), 1, a.data(), 1, c.data(), 1, 2); // the divisor comes first
    EXPECT_EQ(c, (V<T>{3, 3}));

    // 2^3 = 8 and 16^0.5 = 4; with the operands swapped the first would be 3^2 = 9.
    const V<T> exponent = {3, 0.5}, base = {2, 16};
    const int n = 2;
    vvpow(c.data(), exponent.data(), base.data(), &n); // z = x^y, exponent first
    EXPECT_EQ(c, (V<T>{8, 4}));

    const V<T> magnitude = {1.5, -2.5}, sign = {-1, 1};
    vvcopysign(c.data(), magnitude.data(), sign.data(), &n);
    EXPECT_EQ(c, (V<T>{-1.5, 2.5}));

    // With x at 0 the angles are plus and minus pi / 2; swapped arguments would give 0 and pi.
    const V<T> y = {1, -1}, x = {0, 0};
    vvatan2(c.data(), y.data(), x.data(), &n); // atan2(y, x)
    EXPECT_NEAR(c[0], 1.5707963267948966, 1e-6);
    EXPECT_NEAR(c[1], -1.5707963267948966, 1e-6);

    V<T> s(1), co(1);
    const V<T> angle = {T(0.5)};
    const int one = 1;
    vvsincos(s.data(), co.data(), angle.data(), &one); // sines first
    EXPECT_EQ(s[0], std::sin(angle[0]));
    EXPECT_EQ(co[0], std::cos(angle[0]));

    const int none = 0;
    // A count of zero must leave the output alone, so c is first filled with a value that neither
    // exp(6) nor exp(9) gives.
    c = {7, 7};
    vvexp(c.data(), a.data(), &none);
    EXPECT_EQ(c, (V<T>{7, 7}));
}

TYPED_TEST(AccelTyped, ThresholdsClipsAndSelections)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const V<T> x = {-1, 0.5, 2};
    const T t = 0.5, c = 3, lo = 0, hi = 1;
    V<T> out(3);
    vthrsc(x.data(), 1, &t, &c, out.data(), 1, 3); // +c at x == t
    EXPECT_EQ(out, (V<T>{-3, 3, 3}));
    vthr(x.data(), 1, &t, out.data(), 1, 3);
    EXPECT_EQ(out, (V<T>{0.5, 0.5, 2}));
    vthres(x.data(), 1, &t, out.data(), 1, 3);
    EXPECT_EQ(out, (V<T>{0, 0.5, 2}));

    // A NaN passes through the clip instead of becoming a bound. It never compares equal, so the
    // elements are checked one by one.
    const V<T> withNan = {-1, nan, 2};
    vclip(withNan.data(), 1, &lo, &hi, out.data(), 1, 3);
    EXPECT_EQ(out[0], T(0));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], T(1));

    // The maximum takes the second operand when a comparison fails.
    const V<T> a = {1, nan}, b = {2, 5};
    V<T> m(2);
    vmax(a.data(), 1, b.data(), 1, m.data(), 1, 2);
    EXPECT_EQ(m, (V<T>{2, 5}));
    // The larger magnitude is returned without its sign. The temporary vectors live until the end
    // of the statement, so their pointers hold during the call.
    vmaxmg(V<T>{-3, 1}.data(), 1, V<T>{2, -4}.data(), 1, m.data(), 1, 2);
    EXPECT_EQ(m, (V<T>{3, 4}));

    // 2.99 picks entry 2; rounding it would read entry 3, past the end of the table.
    const V<T> table = {10, 20, 30}, index = {2.99, 0.5, 1};
    vindex(table.data(), index.data(), 1, out.data(), 1, 3); // indices truncate
    EXPECT_EQ(out, (V<T>{30, 10, 20}));

    const V<T> frac = {2.25, -2.25, -0.0};
    vfrac(frac.data(), 1, out.data(), 1, 3);
    EXPECT_EQ(out[0], T(0.25));
    EXPECT_EQ(out[1], T(-0.25));
}

TYPED_TEST(AccelTyped, ReductionsIncludingEmptyInputs)
{
    using T = TypeParam;
    const V<T> x = {3, -4, 1, 0};
    T r = 99;
    maxv(x.data(), 1, &r, 4);
    EXPECT_EQ(r, T(3));
    minv(x.data(), 1, &r, 4);
    EXPECT_EQ(r, T(-4));
    maxmgv(x.data(), 1, &r, 4);
    EXPECT_EQ(r, T(4));
    meanv(x.data(), 1, &r, 4);
    EXPECT_EQ(r, T(0));
    sve(x.data(), 2, &r, 2); // strided: 3 + 1
    EXPECT_EQ(r, T(4));
    // (9 + 16) / 2 = 12.5, with the root taken in T so the exact comparison is made in one
    // precision.
    rmsqv(x.data(), 1, &r, 2);
    EXPECT_EQ(r, T(std::sqrt(T(12.5))));

    // An empty maximum is minus infinity, which leaves any later maximum it is combined with
    // unchanged.
    maxv(x.data(), 1, &r, 0);
    EXPECT_EQ(r, -std::numeric_limits<T>::infinity());
    minv(x.data(), 1, &r, 0);
    EXPECT_EQ(r, std::numeric_limits<T>::infinity());
    using Reduction = void (*)(const T*, ptrdiff_t, T*, size_t);
    for (Reduction f : {Reduction(&maxmgv), Reduction(&meanv), Reduction(&rmsqv), Reduction(&sve)})
    {
        // Reset on each round, or the 0 from the previous reduction would hide one that writes
        // nothing.
        r = 99;
        f(x.data(), 1, &r, 0);
        EXPECT_EQ(r, T(0));
    }
}

TYPED_TEST(AccelTyped, WindowsConvolutionRampsAndReversal)
{
    using T = TypeParam;
    const V<T> x = {1, 2, 3, 4, 5, 6};
    V<T> out(4, T(99));
    // Four sums of three values read 4 + 3 - 1 = 6 inputs, exactly the length of x.
    vswsum(x.data(), 1, out.data(), 1, 4, 3);
    EXPECT_EQ(out, (V<T>{6, 9, 12, 15}));

    // Correlation with a positive filter stride, convolution when f points at the last tap and
    // the stride is negative.
    const V<T> f = {1, 10, 100};
    // Powers of ten show which tap met which input: 1*1 + 2*10 + 3*100 = 321, and 123 when the
    // filter runs backwards.
    conv(x.data(), 1, f.data(), 1, out.data(), 1, 4, 3);
    EXPECT_EQ(out, (V<T>{321, 432, 543, 654}));
    conv(x.data(), 1, f.data() + 2, -1, out.data(), 1, 4, 3);
    EXPECT_EQ(out, (V<T>{123, 234, 345, 456}));

    const T start = 1, step = -0.5;
    vramp(&start, &step, out.data(), 1, 4);
    EXPECT_EQ(out, (V<T>{1, 0.5, 0, -0.5}));

    // Covers empty, single, even and odd lengths; with an odd one the middle element stays in
    // place.
    for (size_t n : {0u, 1u, 4u, 5u})
    {
        V<T> r(n), want(n);
        for (size_t i = 0; i < n; ++i)
        {
            r[i] = T(i);
            want[n - 1 - i] = T(i);
        }
        vrvrs(r.data(), 1, n);
        EXPECT_EQ(r, want) << n;
    }
    V<T> strided = {1, 0, 2, 0, 3};
    vrvrs(strided.data(), 2, 3);
    EXPECT_EQ(strided, (V<T>{3, 0, 2, 0, 1}));

    V<T> cleared = {1, 1, 1, 1, 1};
    vclr(cleared.data(), 2, 3);
    EXPECT_EQ(cleared, (V<T>{0, 1, 0, 1, 0}));

    const V<T> a = {1, 9, 2, 9}, b = {10, 20};
    V<T> sum(2);
    vadd(a.data(), 2, b.data(), 1, sum.data(), 1, 2);
    EXPECT_EQ(sum, (V<T>{11, 22}));
}

TYPED_TEST(AccelTyped, ComplexSplitAndInterleave)
{
    using T = TypeParam;
    // Interleaved strides count scalars: 2 is contiguous complex values, 4 every other one.
    const V<T> interleaved = {1, 2, 0, 0, 3, 4, 0, 0};
    V<T> re(2), im(2);
    // The split form holds only pointers, so re and im must stay alive and keep their size while z
    // is used.
    const SplitComplex<T> z{re.data(), im.data()};
    ctoz(interleaved.data(), 4, &z, 1, 2);
    EXPECT_EQ(re, (V<T>{1, 3}));
    EXPECT_EQ(im, (V<T>{2, 4}));
    V<T> back(4);
    ztoc(&z, 1, back.data(), 2, 2);
    EXPECT_EQ(back, (V<T>{1, 2, 3, 4}));

    // (1 + 2i)(3 - i) = 5 + 5i; conj(1 + 2i)(3 - i) = 1 - 7i.
    V<T> aRe = {1}, aIm = {2}, bRe = {3}, bIm = {-1}, cRe(1), cIm(1);
    const SplitComplex<T> a{aRe.data(), aIm.data()}, b{bRe.data(), bIm.data()}, c{cRe.data(), cIm.data()};
    zvmul(&a, 1, &b, 1, &c, 1, 1, 1);
    EXPECT_EQ(cRe[0], T(5));
    EXPECT_EQ(cIm[0], T(5));
    // The last argument selects the product: 1 multiplies plainly, -1 conjugates the first
    // operand.
    zvmul(&a, 1, &b, 1, &c, 1, 1, -1);
    EXPECT_EQ(cRe[0], T(1));
    EXPECT_EQ(cIm[0], T(-7));
    // Both parts of a must be read before either is overwritten: with the real part already 5, the
    // imaginary part would come out as 5*(-1) + 2*3 = 1.
    zvmul(&a, 1, &b, 1, &a, 1, 1, 1); // in place
    EXPECT_EQ(aRe[0], T(5));
    EXPECT_EQ(aIm[0], T(5));

    V<T> mag(1);
    const V<T> mr = {-5}, mi = {12};
    const SplitComplex<T> m{const_cast<T*>(mr.data()), const_cast<T*>(mi.data())};
    zvabs(&m, 1, mag.data(), 1, 1);
    EXPECT_EQ(mag[0], T(13));
}

TYPED_TEST(AccelTyped, IntegerConversionsTruncateAndStayDefinedOutOfRange)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    // NaN, infinity and values beyond int all give INT_MIN, while the last entry is in range and
    // converts to it exactly.
    const V<T> x = {-1.7, 2.9, -0.5, T(3e9), -T(3e9), nan, inf, T(-2147483648.0)};
    std::vector<int> out(x.size());
    vfix32(x.data(), 1, out.data(), 1, x.size());
    EXPECT_EQ(out, (std::vector<int>{-1, 2, 0, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN}));

    // 16777217 is 2^24 + 1, which float cannot hold, so the expected value goes through the same
    // cast to T.
    const std::vector<int> ints = {-3, 16777217};
    V<T> f(2);
    vflt32(ints.data(), 1, f.data(), 1, 2);
    EXPECT_EQ(f, (V<T>{-3, T(16777217)}));
}

TEST(Accel, IntegerAdditionWrapsAndFillStrides)
{
    const std::vector<int> a = {INT_MAX, INT_MIN}, b = {1, -1};
    std::vector<int> c(2);
    vaddi(a.data(), 1, b.data(), 1, c.data(), 1, 2);
    EXPECT_EQ(c, (std::vector<int>{INT_MIN, INT_MAX}));

    std::vector<int> filled(5, 0);
    const int v = 4;
    vfilli(&v, filled.data(), 2, 3);
    EXPECT_EQ(filled, (std::vector<int>{4, 0, 4, 0, 4}));
}

TEST(Accel, BlasCopiesWalkNegativeIncrementsFromTheFarEnd)
{
    const std::vector<float> x = {1, 2, 3};
    std::vector<float> y(3, 0);
    // The pointer passed is still the start of x, unlike the conv call with a negative stride,
    // where the caller points at the last tap.
    cblas_scopy(3, x.data(), -1, y.data(), 1);
    EXPECT_EQ(y, (std::vector<float>{3, 2, 1}));
    std::vector<double> yd(6, 0);
    const std::vector<double> xd = {1, 2, 3};
    cblas_dcopy(3, xd.data(), 1, yd.data(), 2);
    EXPECT_EQ(yd, (std::vector<double>{1, 0, 2, 0, 3, 0}));
    cblas_scopy(0, x.data(), 1, y.data(), 1);
    cblas_scopy(-2, x.data(), 1, y.data(), 1);
    EXPECT_EQ(y, (std::vector<float>{3, 2, 1}));
}

TEST(Accel, PrecisionConversions)
{
    const std::vector<double> d = {0.1, 1e300};
    std::vector<float> f(2);
    vdpsp(d.data(), 1, f.data(), 1, 2);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(f[1], std::numeric_limits<float>::infinity());
    std::vector<double> back(2);
    // Widening is exact, so the result keeps float's rounding of 0.1 and differs from the double
    // 0.1.
    vspdp(f.data(), 1, back.data(), 1, 1);
    EXPECT_EQ(back[0], double(0.1f));
}

} // namespace
