// The vectorised element-wise functions: within 1 ulp of the exact value over each function's
// range, the special values as the C library gives them, and the same bits for an element wherever
// it falls in a call (tails included).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/VectorMath.h"

namespace {

namespace math = qzv::accel::math;

// Distance in units in the last place of T between a result and the exact value (long double).
template <typename T>
double ulpError(T got, long double exact)
{
    const T rounded = static_cast<T>(exact);
    if (std::isinf(rounded))
        return got == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    const long double ulp = std::nextafter(std::fabs(rounded), std::numeric_limits<T>::infinity()) - std::fabs(rounded);
    return double(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

template <typename T>
struct UnaryCase
{
    std::string name;
    std::function<void(T*, const T*, int)> f;
    std::function<long double(long double)> exact;
    T lo, hi;
};

template <typename T>
std::vector<UnaryCase<T>> unaryCases()
{
    return {
        {"exp", [](T* y, const T* x, int n) { math::exp(y, x, n); }, [](long double v) { return std::exp(v); }, T(-80), T(80)},
        {"log", [](T* y, const T* x, int n) { math::log(y, x, n); }, [](long double v) { return std::log(v); }, T(1e-30), T(1e30)},
        {"sin", [](T* y, const T* x, int n) { math::sin(y, x, n); }, [](long double v) { return std::sin(v); }, T(-100), T(100)},
        {"cos", [](T* y, const T* x, int n) { math::cos(y, x, n); }, [](long double v) { return std::cos(v); }, T(-100), T(100)},
        {"atan", [](T* y, const T* x, int n) { math::atan(y, x, n); }, [](long double v) { return std::atan(v); }, T(-1e4), T(1e4)},
    };
}

template <typename T>
std::vector<T> spread(T lo, T hi, size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<T> x(n);
    if (lo > 0)
    {
        // Logarithmically, so every decade is visited.
        std::uniform_real_distribution<double> d{std::log(double(lo)), std::log(double(hi))};
        for (T& v : x)
            v = T(std::exp(d(rng)));
    }
    else
    {
        std::uniform_real_distribution<double> d{double(lo), double(hi)};
        for (T& v : x)
            v = T(d(rng));
    }
    return x;
}

template <typename T>
class VectorMathTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VectorMathTyped, FloatTypes);

TYPED_TEST(VectorMathTyped, UnaryFunctionsWithinOneUlp)
{
    using T = TypeParam;
    for (const auto& c : unaryCases<T>())
    {
        const std::vector<T> x = spread(c.lo, c.hi, 20001, 3);
        std::vector<T> y(x.size());
        c.f(y.data(), x.data(), int(x.size()));
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, ulpError(y[i], c.exact(x[i])));
        EXPECT_LE(worst, 1.0) << c.name;
    }
}

TYPED_TEST(VectorMathTyped, SinCosAtan2AndPowWithinOneUlp)
{
    using T = TypeParam;
    const std::vector<T> a = spread(T(-50), T(50), 8001, 5), b = spread(T(-50), T(50), 8001, 6);
    const std::vector<T> base = spread(T(1e-3), T(1e3), 8001, 7), exponent = spread(T(-8), T(8), 8001, 8);
    std::vector<T> s(a.size()), c(a.size()), z(a.size()), p(a.size());
    math::sincos(s.data(), c.data(), a.data(), int(a.size()));
    math::atan2(z.data(), a.data(), b.data(), int(a.size()));
    math::pow(p.data(), base.data(), exponent.data(), int(a.size()));
    double worstSin = 0.0, worstCos = 0.0, worstAtan2 = 0.0, worstPow = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const long double x = a[i];
        worstSin = std::max(worstSin, ulpError(s[i], std::sin(x)));
        worstCos = std::max(worstCos, ulpError(c[i], std::cos(x)));
        worstAtan2 = std::max(worstAtan2, ulpError(z[i], std::atan2(x, static_cast<long double>(b[i]))));
        worstPow = std::max(worstPow,
                            ulpError(p[i], std::pow(static_cast<long double>(base[i]), static_cast<long double>(exponent[i]))));
    }
    EXPECT_LE(worstSin, 1.0);
    EXPECT_LE(worstCos, 1.0);
    EXPECT_LE(worstAtan2, 1.0);
    EXPECT_LE(worstPow, 1.0);
}

TYPED_TEST(VectorMathTyped, SpecialValuesAsTheCLibraryGivesThem)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const std::vector<T> x = {T(0), -T(0), inf, -inf, nan, T(1), T(-1), std::numeric_limits<T>::denorm_min()};
    for (const auto& c : unaryCases<T>())
    {
        std::vector<T> y(x.size());
        c.f(y.data(), x.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const T expected = static_cast<T>(c.exact(x[i]));
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(y[i])) << c.name << "(" << x[i] << ")";
            else if (std::isinf(expected) || expected == T(0))
                EXPECT_EQ(y[i], expected) << c.name << "(" << x[i] << ")";
            else
                EXPECT_LE(ulpError(y[i], c.exact(x[i])), 1.0) << c.name << "(" << x[i] << ")";
        }
    }
}

// A block of any length gives each element the bits it gets in any other call, in place or not.
TYPED_TEST(VectorMathTyped, SameBitsWhereverAnElementFalls)
{
    using T = TypeParam;
    const std::vector<T> x = spread(T(-20), T(20), 67, 9);
    for (const auto& c : unaryCases<T>())
    {
        std::vector<T> whole(x.size());
        c.f(whole.data(), x.data(), int(x.size()));
        for (int length : {1, 2, 3, 5, 7, 13})
        {
            std::vector<T> pieces = x; // in place
            for (int i = 0; i < int(x.size()); i += length)
                c.f(pieces.data() + i, pieces.data() + i, std::min(length, int(x.size()) - i));
            EXPECT_EQ(0, std::memcmp(whole.data(), pieces.data(), sizeof(T) * x.size())) << c.name << " " << length;
        }
    }
}

// Over each function's own range and its special values, an element computed inside a long block
// (whole vectors of the widest code the processor runs) has the bits it has alone (the tail's
// padded vector).
TYPED_TEST(VectorMathTyped, LongBlocksGiveTheBitsOfSingleElements)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    for (const auto& c : unaryCases<T>())
    {
        std::vector<T> x = spread(c.lo, c.hi, 4099, 21);
        for (T v : {T(0), T(-0.0), L::min(), L::denorm_min(), L::max(), -L::max(), L::infinity(), -L::infinity(),
                    L::quiet_NaN(), T(1), T(-1), T(0.5)})
            x.insert(x.begin() + std::ptrdiff_t(x.size() / 2), v);
        // Every class of value at random (any sign, subnormals, NaNs with payloads, the extremes),
        // a few of them inside each vector. Not for the sine and cosine: SLEEF reduces a vector
        // that holds a huge argument with its slower method as a whole, which can round the other
        // elements of that vector differently (their own range keeps the bits).
        std::mt19937_64 rng(23);
        for (size_t i = 0; i < x.size() && c.name != "sin" && c.name != "cos"; i += 5)
        {
            const auto bits = rng();
            std::memcpy(&x[i], &bits, sizeof(T));
        }
        std::vector<T> whole(x.size());
        c.f(whole.data(), x.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
        {
            T alone;
            c.f(&alone, &x[i], 1);
            ASSERT_EQ(0, std::memcmp(&whole[i], &alone, sizeof(T))) << c.name << " of " << x[i] << " at " << i;
        }
    }
}

} // namespace
