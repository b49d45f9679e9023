#include "platform/Accelerate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

// The index searches, the running sum, table interpolation and lookup, the Hann window and the
// rounding conversions, each against its definition.

namespace {

using namespace qzv::accel;

template <typename T>
class AccelerateLookupTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AccelerateLookupTyped, FloatTypes);

template <typename T>
using V = std::vector<T>;

template <typename T>
constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();
template <typename T>
constexpr T kInf = std::numeric_limits<T>::infinity();

TYPED_TEST(AccelerateLookupTyped, IndexSearchesReportTheScanStepTimesTheStride)
{
    using T = TypeParam;
    using Search = void (*)(const T*, ptrdiff_t, T*, ptrdiff_t*, size_t);
    const V<T> x = {1, -5, 5, 3, kNaN<T>, 5, -5, 2};
    struct Row
    {
        const char* name;
        Search search;
        ptrdiff_t start, stride;
        size_t n;
        T value;
        ptrdiff_t index;
    };
    const Row rows[] = {
        {"maxvi: the first 5", &maxvi, 0, 1, 8, 5, 2},
        {"maxvi backwards: the last 5", &maxvi, 7, -1, 8, 5, -2},
        {"maxvi every other", &maxvi, 0, 2, 4, 5, 2},
        {"minvi: the first -5", &minvi, 0, 1, 8, -5, 1},
        {"minvi backwards: the last -5", &minvi, 7, -1, 8, -5, -1},
        {"maxmgvi: |-5| before 5", &maxmgvi, 0, 1, 8, 5, 1},
        {"maxmgvi backwards: the last |-5|", &maxmgvi, 7, -1, 8, 5, -1},
        {"maxvi of none", &maxvi, 0, 1, 0, -kInf<T>, 0},
        {"minvi of none", &minvi, 0, 1, 0, kInf<T>, 0},
        {"maxmgvi of none", &maxmgvi, 0, 1, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        T value = 99;
        ptrdiff_t index = 99;
        r.search(x.data() + r.start, r.stride, &value, &index, r.n);
        EXPECT_EQ(value, r.value) << r.name;
        EXPECT_EQ(index, r.index) << r.name;
    }
}

TYPED_TEST(AccelerateLookupTyped, RunningSumStartsAtZeroAndSkipsTheFirstInput)
{
    using T = TypeParam;
    const V<T> x = {100, 1, 2, 3};
    V<T> out(4, T(-1));
    const T w = 2;
    vrsum(x.data(), 1, &w, out.data(), 1, 4);
    EXPECT_EQ(out, (V<T>{0, 2, 6, 12}));

    V<T> io = {7, 1, 2, 3, 4};
    const T one = 1;
    vrsum(io.data(), 2, &one, io.data(), 1, 3); // reads 7, 2, 4 (7 skipped), writes in place
    EXPECT_EQ(io, (V<T>{0, 2, 6, 3, 4}));

    vrsum(x.data(), 1, &w, out.data(), 1, 0);
    EXPECT_EQ(out, (V<T>{0, 2, 6, 12}));
}

// A table with a NaN in the cell before and after it: any read outside shows as a NaN result.
template <typename T>
struct GuardedTable
{
    explicit GuardedTable(const V<T>& entries) : cells(entries.size() + 2, kNaN<T>)
    {
        std::copy(entries.begin(), entries.end(), cells.begin() + 1);
    }
    const T* data() const { return cells.data() + 1; }
    size_t size() const { return cells.size() - 2; }
    V<T> cells;
};

// Interpolating samples of a polynomial of the method's degree gives back the polynomial at every
// position, inside or beyond the table, since the ends are extended along the end segment or
// parabola. The guard cells catch any read outside.
TYPED_TEST(AccelerateLookupTyped, InterpolationReproducesPolynomialsOfItsDegreeEverywhere)
{
    using T = TypeParam;
    auto line = [](double p) { return 3.0 - 2.0 * p; };
    auto parabola = [](double p) { return 0.5 * p * p - 3.0 * p + 2.0; };
    for (size_t m : {2u, 3u, 4u, 9u})
    {
        V<T> lineTable(m), parabolaTable(m);
        for (size_t k = 0; k < m; ++k)
        {
            lineTable[k] = T(line(double(k)));
            parabolaTable[k] = T(parabola(double(k)));
        }
        const GuardedTable<T> lt(lineTable), pt(parabolaTable);
        V<T> pos;
        for (double p = -3.0; p <= double(m) + 3.0; p += 0.125)
            pos.push_back(T(p));
        V<T> out(pos.size());
        vlint(lt.data(), pos.data(), 1, out.data(), 1, pos.size(), m);
        for (size_t i = 0; i < pos.size(); ++i)
            EXPECT_NEAR(out[i], line(pos[i]), 1e-5) << "linear, m " << m << " at " << pos[i];
        if (m < 3)
            continue;
        vqint(pt.data(), pos.data(), 1, out.data(), 1, pos.size(), m);
        for (size_t i = 0; i < pos.size(); ++i)
            EXPECT_NEAR(out[i], parabola(pos[i]), 1e-4) << "quadratic, m " << m << " at " << pos[i];
    }
}

TYPED_TEST(AccelerateLookupTyped, InterpolationIsExactOnEntriesAndDefinedForAnyPosition)
{
    using T = TypeParam;
    const V<T> entries = {T(0.1), 7, -3, T(2.5), 11};
    const GuardedTable<T> t(entries);
    const size_t m = t.size();
    V<T> pos, out(m);
    for (size_t k = 0; k < m; ++k)
        pos.push_back(T(k));
    vlint(t.data(), pos.data(), 1, out.data(), 1, m, m);
    EXPECT_EQ(out, entries);
    vqint(t.data(), pos.data(), 1, out.data(), 1, m, m);
    EXPECT_EQ(out, entries);

    // Far-away and non-finite positions read nothing outside: the linear results keep the end
    // slopes' signs (no guard NaN), and a NaN position gives NaN.
    const V<T> odd = {T(1e30), -T(1e30), kInf<T>, -kInf<T>, kNaN<T>};
    V<T> r(odd.size());
    vlint(t.data(), odd.data(), 1, r.data(), 1, odd.size(), m);
    EXPECT_GT(r[0], T(1e29)); // the last segment rises
    EXPECT_LT(r[1], T(-1e29)); // and so does the first
    EXPECT_EQ(r[2], kInf<T>);
    EXPECT_EQ(r[3], -kInf<T>);
    EXPECT_TRUE(std::isnan(r[4]));
    vqint(t.data(), odd.data(), 1, r.data(), 1, odd.size(), m);
    EXPECT_TRUE(std::isnan(r[4]));

    // Short tables: one entry everywhere, none gives 0, and quadratic falls back to linear.
    const T one = 5;
    V<T> few(2, T(-1));
    const V<T> anywhere = {-4, 9};
    vlint(&one, anywhere.data(), 1, few.data(), 1, 2, 1);
    EXPECT_EQ(few, (V<T>{5, 5}));
    vqint(&one, anywhere.data(), 1, few.data(), 1, 2, 0);
    EXPECT_EQ(few, (V<T>{0, 0}));
    const V<T> two = {1, 3};
    vqint(two.data(), anywhere.data(), 1, few.data(), 1, 2, 2);
    EXPECT_EQ(few, (V<T>{-7, 19}));
}

TYPED_TEST(AccelerateLookupTyped, ClampedLookupHoldsTheEnds)
{
    using T = TypeParam;
    const GuardedTable<T> t(V<T>{0, 10, 20});
    const V<T> x = {-1, 0, 0.5, 1.5, 2, 7, kNaN<T>, kInf<T>, -kInf<T>};
    V<T> out(x.size());
    const T scale = 1, offset = 0;
    vtabi(x.data(), 1, &scale, &offset, t.data(), 3, out.data(), 1, x.size());
    EXPECT_EQ(out, (V<T>{0, 0, 5, 15, 20, 20, 0, 20, 0}));

    // Position x * scale + offset; strides on both sides.
    const V<T> y = {1, 99, 3};
    V<T> z(4, T(-1));
    const T s2 = 0.5, o2 = 0.25;
    vtabi(y.data(), 2, &s2, &o2, t.data(), 3, z.data(), 2, 2);
    EXPECT_EQ(z, (V<T>{7.5, -1, 17.5, -1}));

    const T single = 4;
    vtabi(x.data(), 1, &scale, &offset, &single, 1, out.data(), 1, 3);
    EXPECT_EQ(out[0], T(4));
    EXPECT_EQ(out[2], T(4));
}

// The periodic Hann window against its closed forms: w[k] = sin^2(pi k / n); its sum is n / 2,
// its sum of squares 3n / 8, its DFT has only bins 0 and +-1 (n / 2 and -n / 4), and the window
// and its copy shifted by n / 2 add up to 1.
TYPED_TEST(AccelerateLookupTyped, HannWindowMeetsItsClosedForms)
{
    using T = TypeParam;
    const long double pi = 3.14159265358979323846264338327950288L;
    const double eps = double(std::numeric_limits<T>::epsilon());
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 12u, 63u, 64u, 1000u, 1024u})
    {
        V<T> w(n + 1, T(-1));
        hann_window(w.data(), n, 0);
        EXPECT_EQ(w[n], T(-1)) << n; // nothing past the window
        EXPECT_EQ(w[0], T(0)) << n;
        long double sum = 0, sumSq = 0;
        std::complex<long double> bin[3];
        for (size_t k = 0; k < n; ++k)
        {
            const long double s = std::sin(pi * (long double)k / (long double)n);
            EXPECT_NEAR(w[k], double(s * s), eps) << "n " << n << " k " << k;
            if (k > 0)
            {
                EXPECT_EQ(w[k], w[n - k]) << "n " << n << " k " << k;
            }
            sum += w[k];
            sumSq += (long double)w[k] * w[k];
            for (int b = 0; b < 3; ++b)
                bin[b] += (long double)w[k] * std::polar(1.0L, -2 * pi * b * (long double)k / (long double)n);
        }
        if (n % 2 == 0)
        {
            EXPECT_EQ(w[n / 2], T(1)) << n;
            for (size_t k = 0; k < n / 2; ++k)
                EXPECT_NEAR(w[k] + w[k + n / 2], 1.0, 2 * eps) << "n " << n << " k " << k;
        }
        if (n % 4 == 0)
        {
            EXPECT_EQ(w[n / 4], T(0.5)) << n;
        }
        if (n < 3)
            continue;
        const double tol = 4 * eps * double(n);
        EXPECT_NEAR(double(sum), n / 2.0, tol) << n;
        EXPECT_NEAR(double(sumSq), 3.0 * n / 8.0, tol) << n;
        EXPECT_NEAR(double(bin[1].real()), -(n / 4.0), tol) << n;
        EXPECT_NEAR(double(bin[1].imag()), 0.0, tol) << n;
        if (n > 4)
        {
            EXPECT_NEAR(double(std::abs(bin[2])), 0.0, tol) << n;
        }
    }

    V<T> four(4);
    hann_window(four.data(), 4, 0);
    EXPECT_EQ(four, (V<T>{0, 0.5, 1, 0.5}));
    // Half window: only the first (n + 1) / 2 values.
    V<T> half(5, T(-1));
    hann_window(half.data(), 5, 1);
    EXPECT_EQ(half[3], T(-1));
    EXPECT_EQ(half[4], T(-1));
    EXPECT_NEAR(half[2], 0.9045084971874737, eps);
    hann_window(half.data(), 0, 0);
}

TYPED_TEST(AccelerateLookupTyped, RoundingAndSixteenBitConversions)
{
    using T = TypeParam;
    const V<T> x = {2.7, -2.7, 0.5, 1.5, 2.5, -2.5, -0.5, T(3e9), kNaN<T>};
    std::vector<int> i32(x.size());
    vfixr32(x.data(), 1, i32.data(), 1, x.size());
    EXPECT_EQ(i32, (std::vector<int>{3, -3, 0, 2, 2, -2, 0, INT_MIN, INT_MIN}));

    const V<T> y = {2.7, -2.7, 2.5, 32767.4, 32767.6, 40000, -32768.4, -32768.6, -40000, kNaN<T>, kInf<T>, -kInf<T>};
    std::vector<short> truncated(y.size()), rounded(y.size());
    vfix16(y.data(), 1, truncated.data(), 1, y.size());
    vfixr16(y.data(), 1, rounded.data(), 1, y.size());
    EXPECT_EQ(truncated, (std::vector<short>{2, -2, 2, 32767, 32767, 32767, -32768, -32768, -32768, 0, 32767, -32768}));
    EXPECT_EQ(rounded, (std::vector<short>{3, -3, 2, 32767, 32767, 32767, -32768, -32768, -32768, 0, 32767, -32768}));

    std::vector<short> strided(4, 9);
    vfix16(y.data(), 2, strided.data(), 2, 2);
    EXPECT_EQ(strided, (std::vector<short>{2, 9, 2, 9}));
}

} // namespace
