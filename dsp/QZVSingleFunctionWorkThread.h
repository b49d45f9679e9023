#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A background thread that runs one posted job at a time. Owners move work onto it that must not
// run on the audio thread (building and releasing engine instances) or that should not wait there
// (waking the message thread), and the background stage of the spring convolvers. It lives with the
// DSP building blocks so that both they and the processor core can use it.
//
// The job runs with the mutex held, and the pending flag clears only when it has returned, so a
// post or waitUntilIdle that arrives meanwhile waits for the whole job. A job must therefore never
// post to its own worker, wait for it, or destroy it.
class QZVSingleFunctionWorkThread
{
public:
    using Job = std::function<void()>;

    QZVSingleFunctionWorkThread();
    ~QZVSingleFunctionWorkThread();

    QZVSingleFunctionWorkThread(const QZVSingleFunctionWorkThread&) = delete;
    QZVSingleFunctionWorkThread& operator=(const QZVSingleFunctionWorkThread&) = delete;

    // Waits while an earlier job is pending, stores job (the previous job object is destroyed
    // here, on the posting thread) and wakes the worker; returns before the job runs. An empty job is
    // skipped by the worker. After stop() the job is dropped.
    void post(Job job);
    // The same, for the audio thread's named uses of the worker: only taking, waiting for and
    // releasing the worker's mutex and waking the worker are exempt from the real-time check;
    // storing the job (which destroys the previous one) is checked like any other audio work.
    void postFromAudioThread(Job job);

    // Waits until no job is pending.
    void waitUntilIdle();

    // Stops and joins the thread: a running job completes first, a posted job that has not started
    // is dropped. Later posts are dropped and waitUntilIdle returns at once. Safe to call twice.
    void stop();

    bool isPending() const noexcept { return mPending.load(); }

private:
    void run();
    void post(Job job, bool fromAudioThread);

    std::unique_ptr<std::thread> mThread;
    Job mJob;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mPending{false};
};
