#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "processor/LockFreeJobRing.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "platform/RealtimeCheck.h"
#include "processor/WYNMessageLoop.h"

// Carries jobs from the audio thread to the message thread and wakes the message thread without
// the audio thread calling into the message loop: the audio thread hands the wake-up to a worker
// on the shared lane of short jobs, and only for the first job since the message thread last ran
// the queue.
//
// Updater is the asynchronous updater that reaches the message thread: our own WYNAsyncUpdater
// (with WYNMessageLoop) outside the plug-in framework, juce::AsyncUpdater inside it. It needs
// triggerAsyncUpdate, cancelPendingUpdate and a virtual handleAsyncUpdate.
//
// Destroy it on the message thread, after the audio thread has stopped pushing.
template <typename Updater>
class BasicLockFreeAsyncUpdateQueue : public Updater
{
public:
    using MessageThreadJob = typename LockFreeJobRing<BasicLockFreeAsyncUpdateQueue>::Job;

    template <typename... UpdaterArgs>
    explicit BasicLockFreeAsyncUpdateQueue(UpdaterArgs&&... args) : Updater(std::forward<UpdaterArgs>(args)...)
    {
        // Holds only the queue's address, so it is stored in place.
        mTriggerThread.setJob([this] { this->triggerAsyncUpdate(); });
    }

    ~BasicLockFreeAsyncUpdateQueue() override
    {
        // A delivery that is running its jobs finishes first, and none runs a job after this
        // (owners whose jobs touch them close the queue earlier, before their own teardown).
        close();
        // Stop the trigger worker (a wake-up under way finishes, a pending one is dropped) so that
        // none can follow, and only then withdraw the pending update: withdrawn first, a late wake-up could
        // still arrive and run the queue on a half-destroyed object. The jobs left in the ring are
        // destroyed with it, never run.
        mTriggerThread.stop();
        this->cancelPendingUpdate();
    }

    // Audio thread. A full ring drops the job; the message thread is woken all the same.
    void push(MessageThreadJob job)
    {
        if (mJobs.canPush())
            mJobs.push(std::move(job));

        if (mTriggered.exchange(true))
            return; // the message thread will find this job with the earlier ones

        // Never waits: a wake-up that is pending already covers this job, one that is running
        // runs once more.
        mTriggerThread.trigger();
    }

    // Message thread: runs every waiting job in push order.
    void handleAsyncUpdate() override
    {
        // Cleared first, so that a push that arrives while the jobs run wakes us again.
        mTriggered.exchange(false);
        std::lock_guard lock(mDrainMutex);
        if (!mClosed)
            mJobs.drain(this);
    }

    // Any thread but the audio thread: no job runs once this returns; a drain that is running on
    // the message thread finishes first. For owners that are destroyed off the message thread
    // (some plug-in formats do that) while the message thread may be delivering an update: the
    // owner closes the queue, and the queue itself is then destroyed on the message thread.
    void close()
    {
        std::lock_guard lock(mDrainMutex);
        mClosed = true;
    }

private:
    LockFreeJobRing<BasicLockFreeAsyncUpdateQueue> mJobs{false};
    // On the shared lane of short jobs; without a thread of its own, the wake-up runs on the
    // audio thread itself.
    QZVSingleFunctionWorkThread mTriggerThread{QZVSingleFunctionWorkThread::Lane::stages};
    // A wake-up is on its way to the message thread and has not been handled yet.
    std::atomic<bool> mTriggered{false};
    // Held while the jobs run; never taken by the audio thread.
    std::mutex mDrainMutex;
    bool mClosed = false;
};

// The queue on our own message loop; the plug-in's processor uses the framework's updater.
using LockFreeAsyncUpdateQueue = BasicLockFreeAsyncUpdateQueue<WYNAsyncUpdater>;
extern template class BasicLockFreeAsyncUpdateQueue<WYNAsyncUpdater>;

using MessageThreadJob = LockFreeAsyncUpdateQueue::MessageThreadJob;
