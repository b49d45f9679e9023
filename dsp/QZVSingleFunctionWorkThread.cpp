#include "dsp/QZVSingleFunctionWorkThread.h"

#include <optional>

#include "platform/RealtimeCheck.h"

QZVSingleFunctionWorkThread::QZVSingleFunctionWorkThread() : mJob([] {})
{
    mThread = std::make_unique<std::thread>([this] { run(); });
}

QZVSingleFunctionWorkThread::~QZVSingleFunctionWorkThread()
{
    stop();
}

void QZVSingleFunctionWorkThread::run()
{
    while (!mStop.load())
    {
        std::unique_lock lock(mMutex);
        while (!mPending.load())
        {
            if (mStop.load())
                break;
            mCondition.wait(lock);
        }
        // An empty job is skipped: calling it would throw on this thread and end the process.
        if (!mStop.load() && mJob)
            mJob();
        mPending.store(false);
        lock.unlock();
        mCondition.notify_all();
    }
}

void QZVSingleFunctionWorkThread::post(Job job)
{
    post(std::move(job), false);
}

void QZVSingleFunctionWorkThread::postFromAudioThread(Job job)
{
    post(std::move(job), true);
}

void QZVSingleFunctionWorkThread::post(Job job, bool fromAudioThread)
{
    // The lock itself: what the audio thread's callers name as their allowed wait.
    std::optional<qzv::rt::AllowedBlocking> allowed;
    std::unique_lock lock(mMutex, std::defer_lock);
    if (fromAudioThread)
        allowed.emplace();
    lock.lock();
    mCondition.wait(lock, [this] { return !mPending.load() || mStop.load(); });
    allowed.reset();
    if (!mStop.load())
    {
        mJob = std::move(job);
        mPending.store(true);
    }
    if (fromAudioThread)
        allowed.emplace();
    lock.unlock();
    // All waiters: the worker must be woken even when another poster waits on the same condition.
    mCondition.notify_all();
}

void QZVSingleFunctionWorkThread::waitUntilIdle()
{
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [this] { return !mPending.load(); });
}

void QZVSingleFunctionWorkThread::stop()
{
    {
        std::lock_guard lock(mMutex);
        if (mThread == nullptr)
            return;
        mStop.store(true);
    }
    mCondition.notify_all();
    if (mThread->joinable())
        mThread->join();
    {
        // A job dropped by the stop must not leave waiters blocked on it.
        std::lock_guard lock(mMutex);
        mPending.store(false);
        mThread.reset();
    }
    mCondition.notify_all();
}
