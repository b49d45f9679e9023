#include "plugin/WYNTripleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
struct Pair
{
    std::uint64_t a = 0, b = 0;
};
} // namespace

TEST(TripleBuffer, ReadsNothingFirstThenTheNewestAndKeepsIt)
{
    WYNTripleBuffer<Pair> buffer;
    EXPECT_EQ(buffer.read(), nullptr);
    buffer.publish({1, 1});
    buffer.publish({2, 2});
    const Pair* newest = buffer.read();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->a, 2u);
    EXPECT_EQ(buffer.read(), newest);  // nothing new: the same record
    buffer.publish({3, 3});
    EXPECT_EQ(buffer.read()->a, 3u);
}

// A publication landing between a read's two steps must not make the next read go back in time
// (the processor's audio-parameter and learnt-map hand-overs rely on it).
TEST(TripleBuffer, ConcurrentReadsAreWholeAndNeverOlder)
{
    WYNTripleBuffer<Pair> buffer;
    constexpr std::uint64_t kCount = 100000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= kCount; ++n)
            buffer.publish({n, n});
        done = true;
    });
    std::uint64_t last = 0;
    bool whole = true, ordered = true;
    while (!(done.load() && last == kCount))
    {
        if (const Pair* p = buffer.read())
        {
            whole = whole && p->a == p->b;
            ordered = ordered && p->a >= last;
            last = p->a;
        }
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
}
