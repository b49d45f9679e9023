// The single-function worker thread: one job at a time, posts wait for the running job, the job
// object lives until it is replaced, and stopping waits for a running job.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "dsp/QZVSingleFunctionWorkThread.h"

namespace {

// A one-shot gate between threads.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard lock(mMutex);
            mOpen = true;
        }
        mCondition.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [this] { return mOpen; });
    }
    // Negative check: true if the gate opened within the time.
    bool waitFor(std::chrono::milliseconds t)
    {
        std::unique_lock lock(mMutex);
        return mCondition.wait_for(lock, t, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

TEST(WorkThread, RunsPostedJobsInOrder)
{
    QZVSingleFunctionWorkThread worker;
    std::vector<int> ran; // touched by the worker only until waitUntilIdle returns
    for (int i = 0; i < 50; ++i)
        worker.post([&ran, i] { ran.push_back(i); });
    worker.waitUntilIdle();
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[std::size_t(i)], i);
    EXPECT_FALSE(worker.isPending());
}

TEST(WorkThread, APostWhileAJobRunsReturnsOnlyAfterThatJob)
{
    QZVSingleFunctionWorkThread worker;
    Gate started, release, secondPostReturned;
    std::atomic<bool> firstFinished{false};
    bool postReturnedWhileFirstRan = false;
    worker.post([&] {
        started.open();
        release.wait();
        // The second post must still be blocked now.
        postReturnedWhileFirstRan = secondPostReturned.waitFor(std::chrono::milliseconds(100));
        firstFinished = true;
    });
    started.wait();
    std::atomic<bool> sawFirstFinished{false};
    std::thread poster([&] {
        worker.post([] {});
        sawFirstFinished = firstFinished.load();
        secondPostReturned.open();
    });
    release.open();
    poster.join();
    worker.waitUntilIdle();
    EXPECT_FALSE(postReturnedWhileFirstRan);
    EXPECT_TRUE(sawFirstFinished);
}

TEST(WorkThread, AJobObjectLivesUntilTheNextPost)
{
    QZVSingleFunctionWorkThread worker;
    auto token = std::make_shared<int>(0);
    worker.post([token] { ++*token; });
    worker.waitUntilIdle();
    EXPECT_EQ(*token, 1);
    EXPECT_EQ(token.use_count(), 2) << "the job that ran is still stored";
    worker.post([] {});
    EXPECT_EQ(token.use_count(), 1) << "the post destroyed the previous job";
}

TEST(WorkThread, DestroyingWaitsForTheRunningJob)
{
    auto worker = std::make_unique<QZVSingleFunctionWorkThread>();
    Gate started, release;
    std::atomic<int> order{0};
    int jobEnd = 0, destroyEnd = 0;
    worker->post([&] {
        started.open();
        release.wait();
        jobEnd = ++order;
    });
    started.wait();
    std::thread destroyer([&] {
        worker.reset();
        destroyEnd = ++order;
    });
    release.open();
    destroyer.join();
    EXPECT_EQ(jobEnd, 1);
    EXPECT_EQ(destroyEnd, 2);
}

TEST(WorkThread, AfterStopPostsAreDroppedAndWaitingReturns)
{
    QZVSingleFunctionWorkThread worker;
    worker.stop();
    bool ran = false;
    worker.post([&] { ran = true; });
    worker.waitUntilIdle();
    worker.stop();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(worker.isPending());
}

TEST(WorkThread, AnEmptyJobIsSkippedAndTheWorkerCarriesOn)
{
    QZVSingleFunctionWorkThread worker;
    worker.post(QZVSingleFunctionWorkThread::Job{});
    worker.waitUntilIdle();
    bool ran = false;
    worker.post([&] { ran = true; });
    worker.waitUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(WorkThread, ManyPostersOneJobAtATime)
{
    QZVSingleFunctionWorkThread worker;
    std::atomic<int> inside{0}, maxInside{0}, count{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                worker.post([&] {
                    const int now = ++inside;
                    int seen = maxInside.load();
                    while (now > seen && !maxInside.compare_exchange_weak(seen, now))
                    {
                    }
                    ++count;
                    --inside;
                });
        });
    for (auto& p : posters)
        p.join();
    worker.waitUntilIdle();
    EXPECT_EQ(count.load(), 800);
    EXPECT_EQ(maxInside.load(), 1);
}

// Every job of every worker runs on a few shared threads, named after their lane.
TEST(WorkThread, JobsRunOnTheSharedNamedThreadsOfTheirLane)
{
    auto nameOf = [](QZVSingleFunctionWorkThread& worker) {
        std::string name;
        worker.post([&name] {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
            name = buffer;
        });
        worker.waitUntilIdle();
        return name;
    };
    QZVSingleFunctionWorkThread background, other;
    QZVSingleFunctionWorkThread stages(QZVSingleFunctionWorkThread::Lane::stages);
    ASSERT_TRUE(background.threaded());
    EXPECT_EQ(nameOf(background), "KL52 background");
    EXPECT_EQ(nameOf(other), "KL52 background");
    EXPECT_EQ(nameOf(stages), "KL52 stages");
    // A hundred workers add no thread.
    std::vector<std::unique_ptr<QZVSingleFunctionWorkThread>> many;
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
    {
        many.push_back(std::make_unique<QZVSingleFunctionWorkThread>(QZVSingleFunctionWorkThread::Lane::stages));
        many.back()->post([&ran] { ++ran; });
    }
    for (auto& w : many)
        w->waitUntilIdle();
    EXPECT_EQ(ran.load(), 100);
}

// A trigger while the job runs makes it run once more; triggers while it waits merge into one.
TEST(WorkThread, TriggersWhileRunningRunTheJobOnceMore)
{
    QZVSingleFunctionWorkThread worker;
    Gate started, release;
    std::atomic<int> runs{0};
    worker.setJob([&] {
        if (runs.fetch_add(1) == 0)
        {
            started.open();
            release.wait();
        }
    });
    worker.trigger();
    started.wait();
    worker.trigger();
    worker.trigger();
    release.open();
    worker.waitUntilIdle();
    EXPECT_EQ(runs.load(), 2);
}

// A system that refuses every thread (too many, no address space for a stack): nothing is thrown,
// the workers are not threaded and every job runs where it is posted; the audio thread's posts
// that may not run there are refused. Threads come back for lanes made once the system allows them.
TEST(WorkThread, WithoutThreadsJobsRunWhereTheyArePosted)
{
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(true);
    {
        std::unique_ptr<QZVSingleFunctionWorkThread> worker;
        ASSERT_NO_THROW(worker = std::make_unique<QZVSingleFunctionWorkThread>());
        QZVSingleFunctionWorkThread stages(QZVSingleFunctionWorkThread::Lane::stages, true);
        EXPECT_FALSE(worker->threaded());
        EXPECT_FALSE(stages.threaded());
        const auto here = std::this_thread::get_id();
        std::thread::id ranOn;
        worker->post([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, here);
        bool triggered = false;
        worker->setJob([&] { triggered = true; });
        worker->trigger();
        EXPECT_TRUE(triggered);
        bool audio = false;
        EXPECT_FALSE(worker->postFromAudioThread([&] { audio = true; }));
        EXPECT_FALSE(audio);
        EXPECT_TRUE(stages.postFromAudioThread([&] { audio = true; }));
        EXPECT_TRUE(audio) << "a job that may run on the audio thread runs there";
    }
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(false);
    QZVSingleFunctionWorkThread again;
    EXPECT_TRUE(again.threaded());
}

} // namespace
