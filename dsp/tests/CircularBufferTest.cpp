// The mirrored circular buffer: room, overwrite, the mirror (whole or a guard), and reads in ring order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "dsp/QZVCircularBuffer.h"

namespace {

// Two channels of distinct values, for writes of up to `max` samples.
struct Source
{
    explicit Source(uint32_t max) : left(max), right(max) {}

    // Fills count samples with the next values of a running counter (right = -left).
    const float* const* next(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            left[i] = float(++counter);
            right[i] = -left[i];
        }
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }

    std::vector<float> left, right;
    const float* pointers[2] = {nullptr, nullptr};
    int counter = 0;
};

// The ring's contents read from its read pointer, oldest first, as far as it holds samples: one
// span with the whole ring as its guard, else as far as the guard reaches and on from the start.
std::vector<float> contents(const QZVCircularBuffer<float>& ring, uint32_t channel)
{
    const float* p = ring.getReadPointer(channel);
    if (ring.getGuard() == ring.getLength())
        return std::vector<float>(p, p + ring.getFillCount());
    std::vector<float> held;
    for (uint32_t i = 0; i < ring.getFillCount(); ++i)
    {
        const uint32_t at = ring.getReadPosition() + i;
        held.push_back(at < ring.getLength() + ring.getGuard() ? p[i] : ring.getStorage(channel)[at - ring.getLength()]);
    }
    return held;
}

// The whole storage: the ring, then the copies of its guard.
std::vector<float> wholeArray(const QZVCircularBuffer<float>& ring, uint32_t channel)
{
    const float* p = ring.getReadPointer(channel) - ring.getReadPosition();
    if (p == nullptr)
        return {};
    return std::vector<float>(p, p + ring.getLength() + ring.getGuard());
}

TEST(CircularBuffer, AWriteFitsOrIsRefusedWithoutChangingAnySample)
{
    Source src(8);
    QZVCircularBuffer<float> ring(2, 8, false);
    ASSERT_TRUE(ring.write(src.next(6), 0, 6));
    EXPECT_TRUE(ring.write(src.next(2), 0, 2));
    ring.consume(2);
    EXPECT_EQ(ring.getFillCount(), 6u);
    const std::vector<float> before = wholeArray(ring, 0);
    EXPECT_FALSE(ring.write(src.next(3), 0, 3));
    EXPECT_EQ(wholeArray(ring, 0), before);
    EXPECT_EQ(ring.getFillCount(), 6u);
    EXPECT_FALSE(ring.writeConstant(3, 9.0f));
    EXPECT_EQ(wholeArray(ring, 0), before);
}

TEST(CircularBuffer, OverwriteDropsAsManyAsItAdds)
{
    Source src(8);
    QZVCircularBuffer<float> ring(2, 8, true);
    EXPECT_EQ(ring.getFillCount(), 8u); // full of zeros
    ring.consume(2);
    ASSERT_EQ(ring.getFillCount(), 6u);
    ASSERT_TRUE(ring.write(src.next(3), 0, 3));
    EXPECT_EQ(ring.getFillCount(), 6u);
    EXPECT_EQ(contents(ring, 0), (std::vector<float>{0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(contents(ring, 1), (std::vector<float>{0, 0, 0, -1, -2, -3}));
}

TEST(CircularBuffer, AnOverwritingWriteLongerThanTheRingIsRefusedBeforeAnythingIsDropped)
{
    Source src(9);
    QZVCircularBuffer<float> ring(2, 8, true);
    ASSERT_TRUE(ring.write(src.next(5), 0, 5));
    const std::vector<float> before = contents(ring, 0);
    const uint32_t readPosition = ring.getReadPosition();
    EXPECT_FALSE(ring.write(src.next(9), 0, 9));
    EXPECT_FALSE(ring.writeConstant(9, 1.0f));
    EXPECT_EQ(ring.getFillCount(), 8u);
    EXPECT_EQ(ring.getReadPosition(), readPosition);
    EXPECT_EQ(contents(ring, 0), before);
    // Exactly one ring length still fits.
    EXPECT_TRUE(ring.writeConstant(8, 4.0f));
    EXPECT_EQ(contents(ring, 0), std::vector<float>(8, 4.0f));
}

TEST(CircularBuffer, AWriteEndingAtTheRingsEndWrapsTheWritePositionOnly)
{
    Source src(8);
    QZVCircularBuffer<float> ring(2, 8, false);
    ASSERT_TRUE(ring.write(src.next(3), 0, 3));
    ASSERT_TRUE(ring.write(src.next(5), 0, 5));
    EXPECT_EQ(ring.getWritePosition(), 0u);
    EXPECT_EQ(ring.getLastWriteStart(), 3u);
    // Index 0 still holds the first sample, not one of the second write.
    EXPECT_EQ(wholeArray(ring, 0)[0], 1.0f);
}

TEST(CircularBuffer, AWriteOfNothingSucceedsAndMarksTheWritePosition)
{
    Source src(8);
    QZVCircularBuffer<float> ring(2, 8, false);
    ASSERT_TRUE(ring.write(src.next(5), 0, 5));
    EXPECT_TRUE(ring.write(src.next(0), 0, 0));
    EXPECT_EQ(ring.getLastWriteStart(), 5u);
    EXPECT_EQ(ring.getFillCount(), 5u);
}

TEST(CircularBuffer, ConsumeNeverRemovesMoreThanHeld)
{
    Source src(8);
    QZVCircularBuffer<float> ring(2, 8, false);
    ASSERT_TRUE(ring.write(src.next(4), 0, 4));
    ring.consume(10);
    EXPECT_EQ(ring.getFillCount(), 0u);
    EXPECT_EQ(ring.getReadPosition(), 4u);
    EXPECT_EQ(ring.getFreeSpace(), 8u);
}

// After any sequence of writes and consumes, the samples from the read pointer are the held ones
// in order, both copies of every position agree, and the last block is where the distance says.
TEST(CircularBuffer, RandomSequencesKeepRingOrderAndTheMirror)
{
    struct Case
    {
        uint32_t length;
        bool overwrite;
        uint32_t guard = UINT32_MAX; // the whole ring
    };
    for (const Case& c : {Case{1, false}, Case{7, false}, Case{8, true}, Case{64, false}, Case{64, true}, Case{3, true},
                          Case{64, true, 9}, Case{64, false, 1}, Case{7, true, 0}, Case{40, true, 39}})
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << (c.overwrite ? " overwrite" : "") << " guard "
                                        << c.guard);
        std::mt19937 rng(c.length * 31 + c.overwrite + c.guard);
        Source src(c.length + 4);
        QZVCircularBuffer<float> ring(2, c.length, c.overwrite, c.guard);
        const uint32_t guard = std::min(c.guard, c.length);
        ASSERT_EQ(ring.getGuard(), guard);
        std::deque<float> model(c.overwrite ? c.length : 0, 0.0f);
        for (int step = 0; step < 400; ++step)
        {
            if (rng() % 4 == 0)
            {
                const uint32_t n = rng() % (c.length + 2);
                ring.consume(n);
                for (uint32_t i = 0; i < n && !model.empty(); ++i)
                    model.pop_front();
                continue;
            }
            const uint32_t n = rng() % (c.length + 3);
            const float* const* p = src.next(n);
            const bool fits = c.overwrite ? n <= c.length : n <= c.length - model.size();
            ASSERT_EQ(ring.write(p, 0, n), fits);
            if (fits)
            {
                for (uint32_t i = 0; i < n && c.overwrite && !model.empty(); ++i)
                    model.pop_front();
                for (uint32_t i = 0; i < n; ++i)
                    model.push_back(p[0][i]);
                EXPECT_EQ(ring.getDistanceToLastWrite(), (model.size() - n + c.length - 1) % c.length + 1);
            }
            ASSERT_EQ(contents(ring, 0), std::vector<float>(model.begin(), model.end()));
            const std::vector<float> all = wholeArray(ring, 1);
            ASSERT_EQ(all.size(), size_t(c.length + guard));
            for (uint32_t i = 0; i < guard; ++i)
                ASSERT_EQ(all[i], all[i + c.length]) << "position " << i;
        }
    }
}

TEST(CircularBuffer, ClearEmptiesOrRefillsWithZeros)
{
    Source src(8);
    for (bool overwrite : {false, true})
    {
        QZVCircularBuffer<float> ring(2, 8, overwrite);
        ASSERT_TRUE(ring.write(src.next(5), 0, 5));
        ring.clear();
        EXPECT_EQ(ring.getReadPosition(), 0u);
        EXPECT_EQ(ring.getWritePosition(), 0u);
        EXPECT_EQ(ring.getFillCount(), overwrite ? 8u : 0u);
        if (overwrite)
        {
            EXPECT_EQ(wholeArray(ring, 0), std::vector<float>(16, 0.0f));
        }
    }
}

TEST(CircularBuffer, WriteConstantWrapsLikeWrite)
{
    QZVCircularBuffer<double> ring(1, 5, true);
    ASSERT_TRUE(ring.writeConstant(4, 1.0));
    ASSERT_TRUE(ring.writeConstant(3, 2.0));
    const double* p = ring.getReadPointer(0);
    EXPECT_EQ(std::vector<double>(p, p + 5), (std::vector<double>{1, 1, 2, 2, 2}));
}

} // namespace

// A long ring lives on pages the system zeros on first touch, and a clear zeros only what was
// written since the last one: every sample reads 0 after a clear however far the writes went
// (not at all, part of the way, round the ring), in the ring and in its guard's copies, whether
// the guard is the whole ring or a few hundred samples.
TEST(CircularBuffer, AClearLeavesEverySampleZeroWhereverTheWritesReached)
{
    constexpr uint32_t length = 40000; // 640 KB of doubles per channel: mapped pages
    for (const uint32_t guard : {UINT32_MAX, 300u})
    {
        SCOPED_TRACE(guard);
        QZVCircularBuffer<double> ring(2, length, true, guard);
        const auto allZero = [&] {
            for (uint32_t c = 0; c < 2; ++c)
            {
                const double* p = ring.getReadPointer(c) - ring.getReadPosition();
                for (uint32_t i = 0; i < length + ring.getGuard(); ++i)
                    if (p[i] != 0.0)
                        return false;
            }
            return true;
        };
        EXPECT_TRUE(allZero());
        for (const uint32_t written : {0u, 7u, 12345u, length - 1, length, length + 5000, 3 * length + 11})
        {
            for (uint32_t done = 0; done < written;)
            {
                const uint32_t n = std::min(4096u, written - done);
                ASSERT_TRUE(ring.writeConstant(n, 0.5 + done));
                done += n;
            }
            ring.clear();
            EXPECT_TRUE(allZero()) << written;
            EXPECT_EQ(ring.getWritePosition(), 0u);
            EXPECT_EQ(ring.getFillCount(), length);
        }
    }
}
