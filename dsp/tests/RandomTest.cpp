// Random generators: reference sequences, seeding, the cached fill map and the noise table.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/QZVRandom.h"

namespace {

TEST(RandomTest, MersenneTwisterFollowsTheReferenceEngine)
{
    QZVRandom r;
    r.seed(5489u);
    EXPECT_EQ(r.mEngine(), 3499211612u); // the first output every mt19937 gives for 5489

    // Construction seeds with 33333; uniform is the standard 64-bit uniform real distribution.
    QZVRandom a;
    std::mt19937 reference(33333u);
    std::uniform_real_distribution<double> dist(-3.0, 5.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.uniform(-3.0, 5.0), dist(reference)) << i;

    // fill goes through uniform, value by value.
    QZVRandom b, c;
    b.seed(77u);
    c.seed(77u);
    std::vector<double> filled(37);
    b.fill(filled.data(), 37, 0.0, 1.0);
    for (double v : filled)
        EXPECT_EQ(v, c.uniform(0.0, 1.0));
}

TEST(RandomTest, MersenneTwisterEmptyRangeGivesItsBound)
{
    QZVRandom r;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.uniform(2.0, 2.0), 2.0);
}

uint32_t stepsFrom(uint32_t s, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        s = s * 2147483659u + 2147483649u;
    return s;
}

TEST(RandomTest, FastRandomSeedingAdvancesThreeToTwelveSteps)
{
    QZVFastRandom r;
    r.seed(0u);
    EXPECT_EQ(stepsFrom(0u, 1), 2147483649u);
    EXPECT_EQ(r.mState, 133u);

    // (seed, steps): below and above the eight-step jump, and the largest count.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0u, 3u}, {4u, 7u}, {5u, 8u}, {7u, 10u}, {19u, 12u}, {4294967295u, 8u}, {123456789u, 12u}};
    for (const auto& [seed, steps] : cases)
    {
        r.seed(seed);
        EXPECT_EQ(r.mState, stepsFrom(seed, steps)) << seed;
        EXPECT_NE(r.mState, stepsFrom(seed, steps + 1)) << seed;
    }
}

TEST(RandomTest, FastRandomUniformMapsTheNextState)
{
    QZVFastRandom r;
    r.seed(7u);
    const uint32_t next = stepsFrom(r.mState, 1);
    EXPECT_EQ(r.uniform(-2.0, 6.0), -2.0 + (double(next) * 8.0) / 4294967295.0);
    // Both ends are reachable: the states whose successors are 0 and 2^32 - 1 give lo and hi.
    // The multiplier is odd, so it has an inverse modulo 2^32 (Newton's iteration).
    uint32_t inv = 1;
    for (int i = 0; i < 5; ++i)
        inv *= 2u - 2147483659u * inv;
    const uint32_t pre = (0u - 2147483649u) * inv;
    r.mState = pre;
    EXPECT_EQ(r.uniform(-1.0, 1.0), -1.0);
    r.mState = (4294967295u - 2147483649u) * inv;
    EXPECT_EQ(r.uniform(-1.0, 1.0), 1.0);
}

TEST(RandomTest, FastRandomFillCachesItsMap)
{
    QZVFastRandom r;
    r.seed(3u);
    const uint32_t start = r.mState;
    std::vector<double> out(11);

    r.fill(out.data(), 11, 0.0, 1.0); // the constructor's map: nothing recomputed
    EXPECT_EQ(r.mScale, 2.3283064370807974e-10);
    EXPECT_EQ(r.mOffset, 0.0);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(out[i], double(stepsFrom(start, i + 1)) * 2.3283064370807974e-10) << i;
    EXPECT_EQ(r.mState, stepsFrom(start, 11));

    r.fill(out.data(), 5, -1.0, 1.0);
    EXPECT_EQ(r.mScale, 2.0 / 4294967295.0);
    EXPECT_EQ(r.mOffset, -1.0);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(out[i], double(stepsFrom(start, 12 + i)) * (2.0 / 4294967295.0) - 1.0) << i;

    // A NaN bound never matches the cache, so the map follows it instead of keeping the old one.
    r.fill(out.data(), 1, std::nan(""), 1.0);
    EXPECT_TRUE(std::isnan(r.mScale));
    r.fill(out.data(), 1, -1.0, 1.0);
    EXPECT_EQ(r.mScale, 2.0 / 4294967295.0);
}

TEST(RandomTest, FastRandomInstancesSeedThemselvesDifferently)
{
    // Two 32-bit seeds from the system source agree with odds of 2^-32 per pair; three instances
    // all agreeing would point at a fixed seed.
    QZVFastRandom a, b, c;
    EXPECT_FALSE(a.mState == b.mState && b.mState == c.mState);
}

TEST(RandomTest, NoiseTableHoldsOneBlockPerChannel)
{
    for (uint32_t stereo : {0u, 1u})
    {
        QZVNoiseTable table(512, stereo);
        const uint32_t n = stereo ? 1024u : 512u;
        ASSERT_EQ(table.mTable.size(), n);
        ASSERT_EQ(table.mOutput.size(), n);
        EXPECT_EQ(table.mChannels, stereo ? 2u : 1u);
        EXPECT_FALSE(table.mMuted);
        EXPECT_EQ(table.mPosition, 0u);
        QZVRandom reference; // seeded with 33333, as the table is
        for (uint32_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(table.mTable.data()[i], reference.uniform(0.0, 2147483647.0)) << i;
            ASSERT_GE(table.mTable.data()[i], 0.0);
            ASSERT_LT(table.mTable.data()[i], 2147483647.0);
        }
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(table.mOutput.data()[i], 0.0);

        // Reseeding restarts from the new seed and rewinds.
        table.mPosition = 9;
        table.reseed(42u);
        QZVRandom again;
        again.seed(42u);
        EXPECT_EQ(table.mTable.data()[0], again.uniform(0.0, 2147483647.0));
        EXPECT_EQ(table.mPosition, 0u);
    }
}

} // namespace
