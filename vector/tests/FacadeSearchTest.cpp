/*
 * Runs small named inputs with hand-worked results through the vQZV_ search and running calls,
 * once per element type in FloatTypes. Some tests loop over a local Row table and compare
 * directly, while others hand a list of names, callables and wanted arrays to check. Outputs start
 * from marker values such as 99, -1 or -99, so a missing or stray write shows up. NaN, empty
 * input, ties, in-place use and out-of-range enum values get rows of their own, because those are
 * the results callers can least easily predict.
 */
#include "vector/vQZV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vector/tests/FacadeCases.h"

// Searches for extremes and their positions, whole-array predicates, running maxima and sums,
// the constant minimum, rotation and the sorting permutation.

namespace {

using namespace qzv::facadetest;

// Holds no state: it only carries the element type, so the tests cannot influence one another
// through it.
template <typename T>
class FacadeSearch : public ::testing::Test
{
};
TYPED_TEST_SUITE(FacadeSearch, FloatTypes);

TYPED_TEST(FacadeSearch, ExtremesAndTheirPositions)
{
    using T = TypeParam;
    using Loc = vQZV_Index_Location;
    // The three calls share one table, with kind choosing between them. loc has no effect on kind
    // 2, since vQZV_minIndex takes no location.
    struct Row
    {
        const char* name;
        V<T> x;
        int kind; // 0 maximum, 1 largest magnitude, 2 minimum
        Loc loc;
        T value;
        int index;
    };
    const T n = nan<T>();
    // In {1, 5, 3, 5} the maximum 5 sits at positions 1 and 3, so First must give 1 and Last 3.
    // Empty input gives the value that any element would replace (-infinity for the maximum, 0 for
    // the magnitude, +infinity for the minimum) together with index 0, so an index of 0 alone does
    // not prove that an element was found.
    const Row rows[] = {
        {"max, first", {1, 5, 3, 5}, 0, Loc::First, 5, 1},
        {"max, last", {1, 5, 3, 5}, 0, Loc::Last, 5, 3},
        {"max, any other location is last", {1, 5, 3, 5}, 0, static_cast<Loc>(4), 5, 3},
        {"max skips NaN", {n, 2, n, 1}, 0, Loc::First, 2, 1},
        {"max of one", {-3}, 0, Loc::Last, -3, 0},
        {"max of none", {}, 0, Loc::Last, -inf<T>(), 0},
        {"magnitude, first", {-7, 2, 7}, 1, Loc::First, 7, 0},
        {"magnitude, last", {-7, 2, 7}, 1, Loc::Last, 7, 2},
        {"magnitude is not signed", {-9, 2}, 1, Loc::First, 9, 0},
        {"magnitude of none", {}, 1, Loc::First, 0, 0},
        {"min, first", {2, 1, 1}, 2, Loc::First, 1, 1},
        {"min skips NaN", {n, 4, -2, n}, 2, Loc::First, -2, 2},
        {"min of none", {}, 2, Loc::First, inf<T>(), 0},
    };
    for (const Row& r : rows)
    {
        // No row wants 99, so a call that leaves either output unwritten fails, including the rows
        // with no elements.
        T value = 99;
        int index = 99;
        const unsigned count = unsigned(r.x.size());
        if (r.kind == 0)
            vQZV_maxIndex(r.x.data(), &value, &index, r.loc, count);
        else if (r.kind == 1)
            vQZV_maxMagIndex(r.x.data(), &value, &index, r.loc, count);
        else
            vQZV_minIndex(r.x.data(), &value, &index, count);
        EXPECT_EQ(value, r.value) << r.name;
        EXPECT_EQ(index, r.index) << r.name;
    }
}

TYPED_TEST(FacadeSearch, WholeArrayPredicates)
{
    using T = TypeParam;
    const T n = nan<T>();
    struct Row
    {
        const char* name;
        bool got, want;
    };
    // The two zeros differ in sign bit but compare equal, and a NaN is unequal even to itself. A
    // bytewise comparison would get both cases wrong: +0 against -0, and nans against the very
    // same array.
    const V<T> zeros = {0, T(-0.0)}, withNaN = {0, n}, plus = {0}, minus = {T(-0.0)}, nans = {n};
    const V<T> a = {1, 2, 3}, b = {1, 2, 4};
    const Row rows[] = {
        {"isZero of none", vQZV_isZero(a.data(), 0), true},
        {"isZero of 0 and -0", vQZV_isZero(zeros.data(), 2), true},
        {"isZero with NaN", vQZV_isZero(withNaN.data(), 2), false},
        {"isZero of 1, 2, 3", vQZV_isZero(a.data(), 3), false},
        {"equals of none", vQZV_equals(a.data(), b.data(), 0), true},
        {"+0 equals -0", vQZV_equals(plus.data(), minus.data(), 1), true},
        {"NaN equals nothing", vQZV_equals(nans.data(), nans.data(), 1), false},
        {"equal prefix", vQZV_equals(a.data(), b.data(), 2), true},
        {"different last element", vQZV_equals(a.data(), b.data(), 3), false},
        {"containsNaN of none", vQZV_containsNaN(nans.data(), 0), false},
        {"containsNaN", vQZV_containsNaN(withNaN.data(), 2), true},
        {"no NaN", vQZV_containsNaN(zeros.data(), 2), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.name;
}

TYPED_TEST(FacadeSearch, RunningFunctions)
{
    using T = TypeParam;
    const T n = nan<T>();
    // These helpers bind the extra argument (direction or weight) and leave input, output and
    // count to be supplied by apply.
    auto runMax = [](V<T> x, bool fromEnd) {
        return apply<T>(x, [fromEnd](const T* v, T* o, unsigned c) { vQZV_vRunningMax(v, o, c, fromEnd); });
    };
    auto runMag = [](V<T> x, bool fromEnd) {
        return apply<T>(x, [fromEnd](const T* v, T* o, unsigned c) { vQZV_vRunningMaxMag(v, o, c, fromEnd); });
    };
    auto runSum = [](V<T> x, T s) {
        return apply<T>(x, [s](const T* v, T* o, unsigned c) { vQZV_vRunningSum(v, s, o, c); });
    };
    auto inPlaceSum = [](V<T> io) {
        // The callable owns its copy of io and sums it in place, so a second run would start from
        // the already summed values.
        return [io]() mutable {
            vQZV_vrsumMod(io.data(), unsigned(io.size()));
            return io;
        };
    };
    // From the end, {4, 1, 3, 2} is scanned 2, 3, 1, 4 and each position keeps the largest value
    // seen so far, giving {4, 3, 3, 2}. The weighted sum starts at 0 and never adds x[0]: {9, 2,
    // 3} with weight 2 gives 0, then 2 * 2 = 4, then 4 + 2 * 3 = 10. The inclusive sum does count
    // the first element.
    check<T>({
        {"running max", runMax({1, 3, 2, 5}, false), {1, 3, 3, 5}},
        {"running max from the end", runMax({1, 3, 2, 5}, true), {5, 5, 5, 5}},
        {"running max from the end, falling", runMax({4, 1, 3, 2}, true), {4, 3, 3, 2}},
        {"running max of one", runMax({-2}, false), {-2}},
        {"running max of one from the end", runMax({-2}, true), {-2}},
        {"a later NaN never takes over", runMax({1, n, 2}, false), {1, 1, 2}},
        {"a NaN met first stays", runMax({n, 1, 2}, false), {n, n, n}},
        {"running magnitude", runMag({-4, 1, 2}, false), {4, 4, 4}},
        {"running magnitude from the end", runMag({1, -3, 2}, true), {3, 3, 2}},
        {"running sum skips x[0]", runSum({1, 2, 3}, 1), {0, 2, 5}},
        {"running sum, weighted", runSum({9, 2, 3}, 2), {0, 4, 10}},
        {"running sum of one", runSum({9}, 1), {0}},
        {"inclusive running sum", inPlaceSum({1, 2, 3}), {1, 3, 6}},
        {"inclusive running sum of two", inPlaceSum({1, -4}), {1, -3}},
        {"inclusive running sum of one is itself", inPlaceSum({7}), {7}},
        {"constant minimum; NaN gives s", apply<T>({1, n, 5, 2}, [](const T* v, T* o, unsigned c) { vQZV_vsMin(v, T(2), o, c); }),
         {1, 2, 2, 2}},
    });

    // In place, both directions.
    V<T> io = {1, 3, 2, 5};
    vQZV_vRunningMax(io.data(), io.data(), 4, true);
    EXPECT_EQ(io, (V<T>{5, 5, 5, 5}));
    // Magnitudes are 1, 3, 4, 2, so the stored results lose their signs and the last position
    // keeps 4.
    io = {-1, 3, -4, 2};
    vQZV_vRunningMaxMag(io.data(), io.data(), 4, false);
    EXPECT_EQ(io, (V<T>{1, 3, 4, 4}));

    // No elements: nothing is written (nor read).
    V<T> untouched = {-99};
    // The null input is acceptable only because the count is 0; the one-element output must still
    // hold its marker after all six calls.
    vQZV_vRunningMax(static_cast<const T*>(nullptr), untouched.data(), 0, true);
    vQZV_vRunningMax(static_cast<const T*>(nullptr), untouched.data(), 0, false);
    vQZV_vRunningMaxMag(static_cast<const T*>(nullptr), untouched.data(), 0, true);
    vQZV_vRunningSum(static_cast<const T*>(nullptr), T(1), untouched.data(), 0);
    vQZV_vsMin(static_cast<const T*>(nullptr), T(1), untouched.data(), 0);
    vQZV_vrsumMod(untouched.data(), 0);
    EXPECT_EQ(untouched, V<T>{-99});
}

TYPED_TEST(FacadeSearch, CircularShift)
{
    using T = TypeParam;
    const V<T> abcd = {1, 2, 3, 4};
    // The element at i moves to (i + shift) mod n. A shift of 3 takes the 1 from position 0 to
    // position 3, giving {2, 3, 4, 1}, and 4000000003 mod 4 is also 3.
    auto shifted = [&](unsigned shift) {
        return [&abcd, shift] {
            return filled<T>(4, [&](T* o) { vQZV_vCircShift(abcd.data(), shift, o, 4); });
        };
    };
    check<T>({
        {"by 1", shifted(1), {4, 1, 2, 3}},
        {"by 0 copies", shifted(0), {1, 2, 3, 4}},
        {"by 3", shifted(3), {2, 3, 4, 1}},
        {"by n is a full turn", shifted(4), {1, 2, 3, 4}},
        {"by n + 1 is by 1", shifted(5), {4, 1, 2, 3}},
        {"by a huge shift, modulo n", shifted(4000000003u), {2, 3, 4, 1}},
    });

    // One element is its own rotation; none writes nothing.
    const T one = 8;
    T dst = -99;
    vQZV_vCircShift(&one, 3u, &dst, 1);
    EXPECT_EQ(dst, T(8));
    dst = -99;
    vQZV_vCircShift(&one, 3u, &dst, 0);
    EXPECT_EQ(dst, T(-99));

    // The same array as source and destination is refused before anything is written.
    for (unsigned n : {4u, 0u})
    {
        V<T> io = abcd;
        try
        {
            vQZV_vCircShift(io.data(), 1u, io.data(), n);
            ADD_FAILURE() << "n " << n << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "Overlapping arrays in vQZV_vCircShift");
        }
        EXPECT_EQ(io, abcd);
    }
}

TYPED_TEST(FacadeSearch, SortingPermutation)
{
    using T = TypeParam;
    using Type = vQZV_vSortIndex_Type;
    // Each entry of idx is a position in v, not a rank: ascending order reads v[1] = 1, v[2] = 2,
    // v[0] = 3, hence {1, 2, 0}.
    const V<T> v = {3, 1, 2};
    std::vector<int> idx(3, -1);
    vQZV_vSortIndex(v.data(), idx.data(), 3, Type::Ascending);
    EXPECT_EQ(idx, (std::vector<int>{1, 2, 0}));
    vQZV_vSortIndex(v.data(), idx.data(), 3, Type::Descending);
    EXPECT_EQ(idx, (std::vector<int>{0, 2, 1}));
    vQZV_vSortIndex(v.data(), idx.data(), 3, static_cast<Type>(9));
    EXPECT_EQ(idx, (std::vector<int>{0, 2, 1}));

    // With repeated values: a permutation that orders them, whichever order the ties take.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> d(0, 20);
    // 200 draws from 21 possible values must repeat, so ties are certain. The test therefore
    // checks properties of the result and not one fixed permutation.
    V<T> values(200);
    for (T& x : values)
        x = T(d(rng));
    for (Type type : {Type::Ascending, Type::Descending})
    {
        std::vector<int> p(values.size(), -1);
        vQZV_vSortIndex(values.data(), p.data(), unsigned(values.size()), type);
        // Sorting a copy and comparing it with 0 to 199 proves that every position occurs exactly
        // once; p itself keeps its order for the check below.
        std::vector<int> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> identity(values.size());
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(sorted, identity);
        // Comparing neighbours is enough, because the order is transitive and the values hold no
        // NaN.
        for (size_t k = 1; k < p.size(); ++k)
        {
            const T before = values[size_t(p[k - 1])], after = values[size_t(p[k])];
            EXPECT_TRUE(type == Type::Ascending ? before <= after : before >= after) << k;
        }
    }
}

} // namespace
