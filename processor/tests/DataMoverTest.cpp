/*
 * Checks that values handed over through QZVDataMover arrive whole and that the reader gets the
 * newest one. The producer fills staged and calls publish, writes into writeSlot and calls send,
 * or edits through the object returned by change, which publishes when it goes out of scope. The
 * consumer calls take, which returns null before the first publication and then a pointer to a
 * value the producer leaves alone until a later take. The last test puts the two sides on separate
 * threads; the others alternate them on one.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "processor/QZVDataMover.h"

namespace
{
// A record big enough that a torn copy would show: every field carries the same sequence number.
struct Record
{
    std::uint64_t sequence = 0;
    std::array<std::uint64_t, 15> copies{};
    // Not covered by whole; it shows that a member with ownership crosses intact too.
    std::shared_ptr<int> shared;

    void fill(std::uint64_t n)
    {
        sequence = n;
        copies.fill(n);
    }
    bool whole() const
    {
        for (auto c : copies)
            if (c != sequence)
                return false;
        return true;
    }
};
}  // namespace

TEST(DataMover, TakeBeforeAnyPublicationIsNull)
{
    QZVDataMover<int> mover;
    EXPECT_EQ(mover.take(), nullptr);
    EXPECT_EQ(mover.take(), nullptr);
}

TEST(DataMover, RepeatedTakesKeepTheLastValue)
{
    QZVDataMover<int> mover;
    mover.staged = 7;
    mover.publish();
    const int* first = mover.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 7);
    EXPECT_EQ(mover.take(), first);
    EXPECT_EQ(mover.take(), first);
    EXPECT_EQ(*first, 7);
}

TEST(DataMover, ThreePublicationsBetweenTakesGiveTheThird)
{
    QZVDataMover<int> mover;
    mover.staged = 1;
    mover.publish();
    // Taking here gives the reader a slot to hold, so the three publications below have to
    // overwrite one another.
    ASSERT_EQ(*mover.take(), 1);
    for (int v : {2, 3, 4})
    {
        mover.staged = v;
        mover.publish();
    }
    EXPECT_EQ(*mover.take(), 4);
}

// The 29 publications are far more than the mover could keep, so slots are reused while held still
// points at 10.
TEST(DataMover, HeldSlotIsNotTouchedByTheProducer)
{
    QZVDataMover<int> mover;
    mover.staged = 10;
    mover.publish();
    const int* held = mover.take();
    for (int v = 11; v < 40; ++v)
    {
        mover.staged = v;
        mover.publish();
        EXPECT_EQ(*held, 10) << "after publishing " << v;
    }
    EXPECT_EQ(*mover.take(), 39);
}

TEST(DataMover, InPlaceAndStagedPublicationsMix)
{
    struct Step
    {
        bool inPlace;
        int value;
    };
    const Step steps[] = {{true, 5}, {false, 6}, {true, 7}, {true, 8}, {false, 9}};
    QZVDataMover<int> mover;
    for (const Step& s : steps)
    {
        if (s.inPlace)
        {
            *mover.writeSlot() = s.value;
            mover.send();
        }
        else
        {
            mover.staged = s.value;
            mover.publish();
        }
        ASSERT_NE(mover.take(), nullptr);
        EXPECT_EQ(*mover.take(), s.value);
    }
}

TEST(DataMover, ScopedChangePublishesOnceAtTheEnd)
{
    QZVDataMover<Record> mover;
    {
        auto change = mover.change();
        change->fill(3);
        EXPECT_FALSE(mover.hasNewValue());
        // Written after the check above and still delivered, because the publication waits for the
        // closing brace.
        change->shared = std::make_shared<int>(42);
    }
    const Record* r = mover.take();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sequence, 3u);
    ASSERT_TRUE(r->shared);
    EXPECT_EQ(*r->shared, 42);
}

// A publication that lands while a take is in flight must never make a later take go back to an
// older value. The reader checks every value it sees is whole and never older than the last one.
TEST(DataMover, WriterAndReaderRaceWithoutTornOrOlderValues)
{
    QZVDataMover<Record> mover;
    constexpr std::uint64_t kCount = 200000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= kCount; ++n)
        {
            mover.staged.fill(n);
            mover.publish();
        }
        done = true;
    });
    std::uint64_t last = 0, takes = 0;
    bool whole = true, ordered = true;
    for (;;)
    {
        // Read before take: once done is seen, the last publication has already happened, so the
        // take that follows can find it.
        const bool finished = done.load();
        if (const Record* r = mover.take())
        {
            whole = whole && r->whole();
            ordered = ordered && r->sequence >= last;
            last = r->sequence;
            ++takes;
        }
        if (finished && last == kCount)
            break;
        // Ends the loop if the last value never arrives, so the test fails on the check of last
        // instead of spinning forever.
        if (finished && !mover.hasNewValue())
            break;
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kCount);
    EXPECT_GT(takes, 0u);
}
