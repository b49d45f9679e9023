// The asynchronous update queue: jobs from the audio thread reach the message thread, one wake-up
// per batch, and a queue destroyed with jobs waiting runs none of them. The test's own thread is
// the message thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "processor/LockFreeAsyncUpdateQueue.h"

namespace {

using namespace std::chrono_literals;

class CountingQueue : public LockFreeAsyncUpdateQueue
{
public:
    using LockFreeAsyncUpdateQueue::LockFreeAsyncUpdateQueue;
    void handleAsyncUpdate() override
    {
        ++updates;
        LockFreeAsyncUpdateQueue::handleAsyncUpdate();
    }
    int updates = 0;
};

// Runs the message loop until pred holds; false after the timeout (a failure, never a wait that
// a passing test relies on).
template <typename Pred>
bool runUntil(WYNMessageLoop& loop, Pred pred, std::chrono::milliseconds timeout = 30s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        if (loop.waitForMessage(std::chrono::duration_cast<std::chrono::milliseconds>(end - now)))
            loop.runPending();
    }
    return true;
}

TEST(AsyncUpdateQueue, TenPushesInOneBlockWakeTheMessageThreadOnce)
{
    WYNMessageLoop loop;
    CountingQueue queue(loop);
    std::vector<int> ran;
    for (int i = 0; i < 10; ++i)
        queue.push([&ran, i](LockFreeAsyncUpdateQueue*) { ran.push_back(i); });

    ASSERT_TRUE(runUntil(loop, [&] { return ran.size() == 10; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(queue.updates, 1);
    EXPECT_EQ(loop.postedCount(), 1u);
}

TEST(AsyncUpdateQueue, AJobGetsTheQueue)
{
    WYNMessageLoop loop;
    LockFreeAsyncUpdateQueue queue(loop);
    LockFreeAsyncUpdateQueue* seen = nullptr;
    queue.push([&](LockFreeAsyncUpdateQueue* q) { seen = q; });
    ASSERT_TRUE(runUntil(loop, [&] { return seen != nullptr; }));
    EXPECT_EQ(seen, &queue);
}

TEST(AsyncUpdateQueue, AFullRingStillWakesTheMessageThread)
{
    WYNMessageLoop loop;
    CountingQueue queue(loop);
    int ran = 0;
    for (int i = 0; i < 120; ++i)
        queue.push([&ran](LockFreeAsyncUpdateQueue*) { ++ran; });
    ASSERT_TRUE(runUntil(loop, [&] { return queue.updates == 1; }));
    EXPECT_EQ(ran, 99);
}

TEST(AsyncUpdateQueue, APushWhileTheJobsRunWakesTheMessageThreadAgain)
{
    WYNMessageLoop loop;
    CountingQueue queue(loop);
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, pushed = false;
    std::vector<int> ran;

    std::thread audio;
    queue.push([&](LockFreeAsyncUpdateQueue*) {
        ran.push_back(1);
        {
            std::lock_guard lock(m);
            inside = true;
        }
        cv.notify_all();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pushed; });
    });
    audio = std::thread([&] {
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return inside; });
        }
        queue.push([&](LockFreeAsyncUpdateQueue*) { ran.push_back(2); });
        {
            std::lock_guard lock(m);
            pushed = true;
        }
        cv.notify_all();
    });
    ASSERT_TRUE(runUntil(loop, [&] { return queue.updates == 2; }));
    audio.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Destroyed with jobs waiting and their wake-up possibly still on its way: no job runs, no
// update reaches the destroyed queue, and the teardown returns.
TEST(AsyncUpdateQueue, DestroyingWithJobsQueuedRunsNone)
{
    WYNMessageLoop loop;
    auto token = std::make_shared<int>(0);
    for (int round = 0; round < 200; ++round)
    {
        {
            LockFreeAsyncUpdateQueue queue(loop);
            for (int i = 0; i < 5; ++i)
                queue.push([token](LockFreeAsyncUpdateQueue*) { ++*token; });
        }
        loop.runPending();
    }
    EXPECT_EQ(*token, 0);
    EXPECT_EQ(token.use_count(), 1);
}

// The audio thread pushes batches while the message thread runs the queue; it waits for each batch
// to be taken before the next, so no job meets a full ring.
TEST(AsyncUpdateQueueThreads, BatchesFromTheAudioThreadRunInOrder)
{
    WYNMessageLoop loop;
    LockFreeAsyncUpdateQueue queue(loop);
    std::vector<int> ran;
    std::atomic<int> taken{0};
    constexpr int kBatches = 300, kPerBatch = 20;
    std::thread audio([&] {
        int next = 0;
        for (int b = 0; b < kBatches; ++b)
        {
            for (int i = 0; i < kPerBatch; ++i, ++next)
                queue.push([&ran, &taken, next](LockFreeAsyncUpdateQueue*) {
                    ran.push_back(next);
                    taken.fetch_add(1);
                });
            while (taken.load() < next)
                std::this_thread::yield();
        }
    });
    const bool finished = runUntil(loop, [&] { return taken.load() == kBatches * kPerBatch; });
    audio.join();
    ASSERT_TRUE(finished);
    for (int i = 0; i < kBatches * kPerBatch; ++i)
        ASSERT_EQ(ran[std::size_t(i)], i);
}

} // namespace
