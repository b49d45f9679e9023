#include "dsp/QZVSingleFunctionWorkThread.h"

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
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [this] { return !mPending.load() || mStop.load(); });
        if (mStop.load())
            return;
        mJob = std::move(job);
        mPending.store(true);
    }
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
