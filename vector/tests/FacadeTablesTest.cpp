#include "vector/vQZV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "vector/tests/FacadeCases.h"

// Interpolation at fractional positions, table lookup through spans, ramps and range mapping.

namespace {

using namespace qzv::facadetest;

template <typename T>
class FacadeTables : public ::testing::Test
{
};
TYPED_TEST_SUITE(FacadeTables, FloatTypes);

template <typename T>
std::function<V<T>()> interp(V<T> table, V<T> pos, int type)
{
    return [=] {
        return filled<T>(pos.size(), [&](T* o) { vQZV_vInterp(table.data(), pos.data(), o, unsigned(pos.size()), type); });
    };
}

TYPED_TEST(FacadeTables, InterpolationEdgeCases)
{
    using T = TypeParam;
    const V<T> tens = {0, 10, 20}, squares = {0, 1, 4, 9}, bumpy = {3, -1, T(7.3), 2};
    check<T>({
        {"linear at 1.5 on (0, 10, 20)", interp<T>(tens, {1.5}, 0), {15}},
        {"linear on entries and between", interp<T>(tens, {0, 1, 0.25, 1.75}, 0), {0, 10, 2.5, 17.5}},
        {"linear just below the start extends the first segment", interp<T>(tens, {-0.5}, 0), {-5}},
        {"quadratic is exact on entries", interp<T>(bumpy, {1, 2}, 1), {-1, T(7.3)}},
        // The samples of p^2: the three-point parabola is p^2 itself.
        {"quadratic between entries", interp<T>(squares, {1.5, 2.5, 1.25}, 1), {2.25, 6.25, 1.5625}},
        {"quadratic below position 1 uses entries 0 to 2", interp<T>(squares, {0, 0.5, -0.5}, 1), {0, 0.25, 0.25}},
    });
}

TYPED_TEST(FacadeTables, UnsupportedInterpolationTypeIsRefusedBeforeAnythingIsWritten)
{
    using T = TypeParam;
    const V<T> table = {0, 10, 20}, pos = {0.5, 1.5};
    for (int type : {2, -1, 100})
    {
        for (unsigned n : {2u, 0u})
        {
            V<T> out(2, T(-99));
            try
            {
                vQZV_vInterp(table.data(), pos.data(), out.data(), n, type);
                ADD_FAILURE() << "type " << type << " n " << n << " was accepted";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(std::string(e.what()), "vQZV_vInterp: Unsupported Type");
            }
            EXPECT_THROW(vQZV_vInterp(table.data(), 3u, pos.data(), out.data(), n, type), std::runtime_error);
            EXPECT_EQ(out, (V<T>{-99, -99})) << "type " << type << " n " << n;
        }
    }
}

// A table with a NaN in the cell before and after it: any read outside shows as a NaN result.
template <typename T>
struct GuardedTable
{
    explicit GuardedTable(const V<T>& entries) : cells(entries.size() + 2, nan<T>())
    {
        std::copy(entries.begin(), entries.end(), cells.begin() + 1);
    }
    const T* data() const { return cells.data() + 1; }
    V<T> cells;
};

// Samples of a line (linear) or a parabola (quadratic) come back as that curve at every position
// the call may serve, and no position reads outside the table: the short form below the table,
// the form that knows the length on both sides.
TYPED_TEST(FacadeTables, InterpolationReadsNothingOutsideTheTable)
{
    using T = TypeParam;
    auto curve = [](int type, double p) { return type == 0 ? 2.0 - 1.5 * p : 0.25 * p * p - p + 3.0; };
    const unsigned m = 6;
    for (int type : {0, 1})
    {
        V<T> entries(m);
        for (unsigned k = 0; k < m; ++k)
            entries[k] = T(curve(type, k));
        const GuardedTable<T> table(entries);
        // The short form serves positions below the table and up to, not including, the last entry.
        V<T> shortPos, longPos;
        for (double p = -4; p < m - 1; p += 0.25)
            shortPos.push_back(T(p));
        for (double p = -4; p <= m + 4; p += 0.25)
            longPos.push_back(T(p));
        V<T> a(shortPos.size()), b(longPos.size());
        vQZV_vInterp(table.data(), shortPos.data(), a.data(), unsigned(a.size()), type);
        vQZV_vInterp(table.data(), m, longPos.data(), b.data(), unsigned(b.size()), type);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], curve(type, shortPos[i]), 1e-5) << "type " << type << " short form at " << shortPos[i];
        for (size_t i = 0; i < b.size(); ++i)
            EXPECT_NEAR(b[i], curve(type, longPos[i]), 1e-4) << "type " << type << " at " << longPos[i];

        // Exactly the table's memory (the sanitizer build sees any read past it), and positions
        // that are not finite: NaN gives NaN, and nothing else is undefined.
        const V<T> odd = {nan<T>(), inf<T>(), -inf<T>(), T(1e30), T(-1e30)};
        V<T> c(odd.size());
        vQZV_vInterp(entries.data(), m, odd.data(), c.data(), unsigned(c.size()), type);
        EXPECT_TRUE(std::isnan(c[0])) << type;
    }
}

TYPED_TEST(FacadeTables, LookupThroughSpans)
{
    using T = TypeParam;
    const V<T> table = {1, 2, 4, 8, 16};
    const unsigned M = 5;
    const QZVRange<T> unit{0, 1}, whole{0, T(M - 1)}, backwards{T(M - 1), 0};
    auto tabi = [&](V<T> x, QZVRange<T> in, QZVRange<T> index) {
        return apply<T>(x, [=, &table](const T* v, T* o, unsigned c) { vQZV_vTabi(v, in, index, table.data(), M, o, c); });
    };
    auto extrp = [&](V<T> x, QZVRange<T> in, QZVRange<T> index) {
        return apply<T>(x, [=, &table](const T* v, T* o, unsigned c) { vQZV_vTabiExtrp(v, in, index, table.data(), M, o, c); });
    };
    check<T>({
        {"clamped: ends, beyond the ends, between", tabi({0, 1, -0.5, 2, 0.5, 0.125}, unit, whole), {1, 16, 1, 16, 4, 1.5}},
        {"extrapolated along the end segments", extrp({0, 1, -0.5, 2, 0.5, 0.125}, unit, whole), {1, 16, -1, 48, 4, 1.5}},
        {"a falling index span reads backwards", tabi({0, 1, 0.125, 0.875}, unit, backwards), {16, 1, 12, 1.5}},
        {"a falling input span", tabi({1, 0, 0.5}, QZVRange<T>{1, 0}, whole), {1, 16, 4}},
        {"part of the table", tabi({-1, 1, 3}, QZVRange<T>{-1, 3}, QZVRange<T>{1, 3}), {2, 4, 8}},
    });

    // A frequency span mapped over the table: its ends land on the table's ends.
    const V<T> hz = {20, 20000, 10, 40000};
    V<T> out(4);
    vQZV_vTabi(hz.data(), QZVRange<T>{20, 20000}, whole, table.data(), M, out.data(), 4);
    EXPECT_EQ(out[0], T(1));
    EXPECT_NEAR(out[1], 16, 16 * 8 * std::numeric_limits<T>::epsilon());
    EXPECT_EQ(out[2], T(1));
    EXPECT_EQ(out[3], T(16));
}

TYPED_TEST(FacadeTables, LookupAtScaleAndOffset)
{
    using T = TypeParam;
    const V<T> tens = {0, 10, 20};
    check<T>({
        {"(0, 10, 20) held at both ends",
         apply<T>({-1, 0, 0.5, 1.5, 2, 7}, [&](const T* x, T* o, unsigned c) { vQZV_vTabi(x, T(1), T(0), tens.data(), 3, o, c); }),
         {0, 0, 5, 15, 20, 20}},
        {"scale and offset",
         apply<T>({1, 3}, [&](const T* x, T* o, unsigned c) { vQZV_vTabi(x, T(0.5), T(0.25), tens.data(), 3, o, c); }),
         {7.5, 17.5}},
    });
}

TYPED_TEST(FacadeTables, LinearSpacesAndRangeMapping)
{
    using T = TypeParam;
    auto space = [](QZVRange<T> r, unsigned n) {
        return [=] { return filled<T>(n, [&](T* o) { vQZV_vLinSpace(o, r, n); }); };
    };
    auto scale = [](V<T> x, QZVRange<T> in, QZVRange<T> outRange) {
        return apply<T>(x, [=](const T* v, T* o, unsigned c) { vQZV_vScale(v, in, o, outRange, c); });
    };
    check<T>({
        {"five from 0 to 1", space({0, 1}, 5), {0, 0.25, 0.5, 0.75, 1}},
        {"one value is the start", space({3, 7}, 1), {3}},
        {"two values are the ends", space({2, 5}, 2), {2, 5}},
        {"falling", space({1, -1}, 3), {1, 0, -1}},
        {"none", [] { return filled<T>(1, [](T* o) { vQZV_vLinSpace(o, QZVRange<T>{1, 2}, 0); }); }, {-99}},
        {"(-1, 1) onto (0, 100)", scale({-1, 0, 1, 0.5}, {-1, 1}, {0, 100}), {0, 50, 100, 75}},
        {"onto a falling span", scale({-1, 0, 1}, {-1, 1}, {100, 0}), {100, 50, 0}},
        {"beyond the span, not clamped", scale({3}, {-1, 1}, {0, 100}), {200}},
    });

    V<T> io = {-1, 1};
    vQZV_vScale(io.data(), QZVRange<T>{-1, 1}, io.data(), QZVRange<T>{10, 20}, 2);
    EXPECT_EQ(io, (V<T>{10, 20}));
}

} // namespace
