#pragma once

// Tables of cases for the facade tests: each row names a call, runs it and says what it must give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace qzv::facadetest {

template <typename T>
using V = std::vector<T>;

template <typename T>
struct Case
{
    std::string name;
    std::function<V<T>()> run;
    V<T> want;
    // In units of the type's epsilon, relative to max(1, |want|); 0: exact.
    double ulps = 0;
};

// A NaN wanted matches any NaN. Infinities and exact rows must compare equal (so +0 matches -0;
// rows that care about the sign of zero check it themselves).
template <typename T>
void expectClose(T got, T want, double ulps, const std::string& where)
{
    if (std::isnan(want))
    {
        EXPECT_TRUE(std::isnan(got)) << where << ": got " << got;
        return;
    }
    if (ulps == 0 || std::isinf(want))
    {
        EXPECT_EQ(got, want) << where;
        return;
    }
    const double bound = ulps * double(std::numeric_limits<T>::epsilon()) * std::max(1.0, std::fabs(double(want)));
    EXPECT_NEAR(double(got), double(want), bound) << where;
}

template <typename T>
void check(const std::vector<Case<T>>& cases)
{
    for (const Case<T>& c : cases)
    {
        const V<T> got = c.run();
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            expectClose(got[i], c.want[i], c.ulps, c.name + " [" + std::to_string(i) + "]");
    }
}

// The output of f(out) on n elements that start out as a value no result here takes.
template <typename T, typename F>
V<T> filled(size_t n, F f)
{
    V<T> out(n, T(-99));
    f(out.data());
    return out;
}

// Rows for one function of one input array: f(x, out, n).
template <typename T, typename F>
std::function<V<T>()> apply(V<T> x, F f)
{
    return [x, f] { return filled<T>(x.size(), [&](T* out) { f(x.data(), out, unsigned(x.size())); }); };
}

template <typename T>
constexpr T nan() { return std::numeric_limits<T>::quiet_NaN(); }
template <typename T>
constexpr T inf() { return std::numeric_limits<T>::infinity(); }

template <typename T>
class Typed : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;

} // namespace qzv::facadetest
