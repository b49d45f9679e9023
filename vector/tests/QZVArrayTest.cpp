/*
 * Checks the array container's life cycle: construction, filling, deep copying, assignment, bounds
 * checking, allocation and release. The typed tests repeat the same checks for six element types,
 * and the plain tests each pin one contract on a fixed type. Alignment depends on shared state,
 * the kernel that vQZV_currentSIMD points to, so the last test installs a kernel before it
 * allocates and resets the wrapper at the end.
 */
#include "vector/QZVArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "vector/QZVKernel.h"

namespace {

// Empty fixture that only carries the element type, so each typed test body runs once per entry of
// ArrayTypes.
template <typename T>
class QZVArrayTyped : public ::testing::Test
{
};
using ArrayTypes = ::testing::Types<float, double, unsigned int, int, char, short>;
TYPED_TEST_SUITE(QZVArrayTyped, ArrayTypes);

TYPED_TEST(QZVArrayTyped, SizedConstructorsAllocateAlignedStorageOrNothing)
{
    using T = TypeParam;
    const QZVArray<T> none(0, true), noneValued(0, T(3));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(noneValued.data(), nullptr);

    const QZVArray<T> zeroed(37, true);
    ASSERT_EQ(zeroed.size(), 37u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed.data()) % vQZV_currentSIMD->getAlignment(), 0u);
    for (T v : zeroed)
        EXPECT_EQ(v, T(0));

    const QZVArray<T> valued(37, T(5));
    for (T v : valued)
        EXPECT_EQ(v, T(5));
    EXPECT_EQ(valued.front(), T(5));
    EXPECT_EQ(valued.back(), T(5));
}

TYPED_TEST(QZVArrayTyped, FillAndClearReachEveryElement)
{
    using T = TypeParam;
    // Not zeroed, so the fill has to write every element. 19 is odd: at four lanes it is 16 + 3,
    // which covers a tail as well as whole vectors.
    QZVArray<T> a(19, false);
    a.fill(T(7));
    for (unsigned i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], T(7)) << i;
    a.clear();
    for (unsigned i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], T(0)) << i;

    QZVArray<T> empty;
    empty.fill(T(1)); // must not touch anything
    empty.clear();
    EXPECT_TRUE(empty.empty());
}

TYPED_TEST(QZVArrayTyped, CopiesAreDeepAndEqualSizeAssignmentKeepsStorage)
{
    using T = TypeParam;
    QZVArray<T> a(9, false);
    // Distinct values 1 to 9 expose a misplaced element and still fit in a char.
    for (unsigned i = 0; i < 9; ++i)
        a[i] = T(i + 1);

    const QZVArray<T> copy(a);
    ASSERT_EQ(copy.size(), 9u);
    EXPECT_NE(copy.data(), a.data());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), a.begin()));

    QZVArray<T> same(9, true);
    // Taken before the assignment, because equal sizes must reuse this buffer and leave pointers
    // to it valid.
    const T* storage = same.data();
    same = a;
    EXPECT_EQ(same.data(), storage);
    EXPECT_TRUE(std::equal(same.begin(), same.end(), a.begin()));

    QZVArray<T> other(3, true);
    other = a;
    EXPECT_EQ(other.size(), 9u);
    EXPECT_TRUE(std::equal(other.begin(), other.end(), a.begin()));

    other = QZVArray<T>();
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(other.data(), nullptr);

    QZVArray<T>& self = a;
    a = self;
    EXPECT_EQ(a[8], T(9));

    const QZVArray<T> emptyCopy{QZVArray<T>()};
    EXPECT_TRUE(emptyCopy.empty());
}

TEST(QZVArray, AtChecksTheIndexWithItsOwnMessage)
{
    QZVArray<float> a(4, 1.0f);
    EXPECT_EQ(a.at(3), 1.0f);
    try
    {
        a.at(4);
        FAIL() << "expected std::out_of_range";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "QZVArray::at() : index is out of range");
    }
    const QZVArray<int> empty;
    EXPECT_THROW(empty.at(0), std::out_of_range);
}

TEST(QZVArray, AllocateAndFreeFollowTheirContract)
{
    QZVArray<double> a(5, true);
    EXPECT_TRUE(a.allocateArray(0));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    // The result tells whether the array is empty: true for 0 elements, false for 8.
    EXPECT_FALSE(a.allocateArray(8));
    EXPECT_EQ(a.size(), 8u);
    a.freeArray();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
}

TEST(QZVArray, CharElementsReadBackSigned)
{
    QZVArray<char> a(1, char(-3));
    EXPECT_EQ(a.front(), char(-3));
    EXPECT_EQ(a.back(), char(-3));
    // Plain char may be unsigned, where -3 reads as 253; the cast makes the sign test independent
    // of that.
    EXPECT_LT(static_cast<signed char>(a.front()), 0);
}

TEST(QZVArray, AlignmentFollowsTheKernelInstalledAtAllocation)
{
    ASSERT_TRUE(vQZV_vSSETestInit(5, false));
    const QZVArray<float> a(33, true);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % 16, 0u);
    EXPECT_EQ(vQZV_currentSIMD->getAlignment(), 16u);
    vQZV_wrapperReset();
}

} // namespace
