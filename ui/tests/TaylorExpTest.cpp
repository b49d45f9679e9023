/*
 * Checks taylorExp in three ways: exact float bits at chosen points, closeness to std::exp
 * elsewhere, and defined results for NaN and extreme arguments.
 */
#include "ui/text/WYNTaylorExp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

struct ExpCase
{
    float x;
    uint32_t bits;
};

TEST(TaylorExp, givesTheBitPatternsOfTheTable)
{
    // For 1e-7 the result is exactly 1, although a plain float sum 1 + 1e-7 would round up to
    // 0x3F800001.
    const ExpCase cases[] = {
        {-5.0f, 0x3BDCCA01}, {0.0f, 0x3F800000}, {1e-7f, 0x3F800000}, {2e-7f, 0x3F800002},
        {0.5f, 0x3FD3094C},  {1.0f, 0x402DF855}, {3.0f, 0x41A0AF2F},
    };
    for (const ExpCase& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(std::bit_cast<uint32_t>(taylorExp(c.x)), c.bits);
    }
}

TEST(TaylorExp, staysCloseToTheExponentialElsewhere)
{
    for (float x : {-9.5f, -2.25f, -0.75f, 0.25f, 2.0f, 5.0f})
        EXPECT_NEAR(taylorExp(x) / std::exp(x), 1.0f, 2e-5f) << x;
}

TEST(TaylorExp, endsForArgumentsThatWouldNotEnd)
{
    EXPECT_TRUE(std::isnan(taylorExp(NAN)));
    EXPECT_EQ(taylorExp(-1e30f), 0.0f);
    EXPECT_EQ(taylorExp(-INFINITY), 0.0f);
    EXPECT_GT(taylorExp(80.0f), 1e34f);
}

} // namespace
