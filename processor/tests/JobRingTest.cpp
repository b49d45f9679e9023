// The lock-free job ring: its capacity, the active-consumer rule, who destroys a job, and jobs
// crossing threads in order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "processor/LockFreeJobRing.h"

namespace {

struct Context
{
    std::vector<int> ran;
};

using Ring = LockFreeJobRing<Context>;

TEST(JobRing, Takes99JobsAndRefusesThe100th)
{
    Ring ring(false);
    Context ctx;
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(ring.push([i](Context* c) { c->ran.push_back(i); })) << i;
    EXPECT_FALSE(ring.push([](Context* c) { c->ran.push_back(-1); }));

    ring.drain(&ctx);
    ASSERT_EQ(ctx.ran.size(), 99u);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(ctx.ran[std::size_t(i)], i);

    // After one drain 99 fit again, across the wrap.
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(ring.push([](Context*) {})) << i;
    EXPECT_FALSE(ring.push([](Context*) {}));
}

TEST(JobRing, AnEmptySlotIsPassedOver)
{
    Ring ring(false);
    Context ctx;
    ring.push(nullptr);
    ring.push([](Context* c) { c->ran.push_back(1); });
    ring.drain(&ctx);
    EXPECT_EQ(ctx.ran, std::vector<int>{1});
}

TEST(JobRing, ProducersWaitForAnAnnouncedConsumer)
{
    Ring editorRing(true), processorRing(false);
    EXPECT_FALSE(editorRing.canPush());
    EXPECT_TRUE(processorRing.canPush());
    editorRing.markConsumerActive();
    EXPECT_TRUE(editorRing.canPush());
    editorRing.markConsumerInactive();
    EXPECT_FALSE(editorRing.canPush());
}

TEST(JobRing, TheConsumerNeverDestroysAJob)
{
    Ring ring(false);
    Context ctx;
    auto token = std::make_shared<int>(0);
    ring.push([token](Context*) { ++*token; });
    ring.drain(&ctx);
    EXPECT_EQ(*token, 1);
    EXPECT_EQ(token.use_count(), 2) << "the job stays in its slot after running";
    // The producer destroys it when it reuses the slot, 100 pushes later.
    for (int i = 1; i < 100; ++i)
    {
        ring.push([](Context*) {});
        ring.drain(&ctx);
    }
    EXPECT_EQ(token.use_count(), 2);
    ring.push([](Context*) {});
    EXPECT_EQ(token.use_count(), 1);
}

TEST(JobRing, DrainingStampsTheTime)
{
    Ring ring(true);
    const auto before = std::chrono::steady_clock::now();
    Context ctx;
    ring.drain(&ctx);
    EXPECT_GE(ring.lastDrainTime(), before);
}

// One producer, one consumer on different threads: every job runs once, in push order.
TEST(JobRingThreads, JobsCrossThreadsInOrder)
{
    Ring ring(false);
    Context ctx;
    constexpr int kJobs = 50000;
    std::thread producer([&] {
        for (int i = 0; i < kJobs; ++i)
            while (!ring.push([i](Context* c) { c->ran.push_back(i); }))
                std::this_thread::yield();
    });
    while (ctx.ran.size() < std::size_t(kJobs))
        ring.drain(&ctx);
    producer.join();
    for (int i = 0; i < kJobs; ++i)
        ASSERT_EQ(ctx.ran[std::size_t(i)], i);
}

} // namespace
