#include "processor/LockFreeAsyncUpdateQueue.h"

#include "platform/RealtimeCheck.h"

LockFreeAsyncUpdateQueue::LockFreeAsyncUpdateQueue(WYNMessageLoop& loop) : WYNAsyncUpdater(loop) {}

LockFreeAsyncUpdateQueue::~LockFreeAsyncUpdateQueue()
{
    // Wait for a wake-up that is being posted, stop the trigger thread so that none can follow,
    // and only then withdraw the pending update: withdrawn first, a late wake-up could still
    // arrive and run the queue on a half-destroyed object. The jobs left in the ring are destroyed
    // with it, never run.
    mTriggerThread.waitUntilIdle();
    mTriggerThread.stop();
    cancelPendingUpdate();
}

void LockFreeAsyncUpdateQueue::push(MessageThreadJob job)
{
    if (mJobs.canPush())
        mJobs.push(std::move(job));

    if (mTriggered.exchange(true))
        return; // the message thread will find this job with the earlier ones

    // Holds only the queue's address, so it is stored in place: no allocation.
    QZVSingleFunctionWorkThread::Job wake = [this] { triggerAsyncUpdate(); };

    // One of the audio thread's named locks: the trigger thread's mutex, taken only for the first
    // job since the message thread last ran the queue, and held only while the previous wake-up
    // is being posted.
    qzv::rt::AllowedBlocking namedLock;
    mTriggerThread.waitUntilIdle();
    mTriggerThread.post(std::move(wake));
}

void LockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared first, so that a push that arrives while the jobs run wakes us again.
    mTriggered.exchange(false);
    mJobs.drain(this);
}
