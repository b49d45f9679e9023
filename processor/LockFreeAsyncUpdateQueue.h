#pragma once

#include <atomic>
#include <functional>

#include "processor/LockFreeJobRing.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "processor/WYNMessageLoop.h"

// Carries jobs from the audio thread to the message thread and wakes the message thread without
// the audio thread calling into the message loop: the audio thread hands the wake-up to a trigger
// thread of the queue's own, and only for the first job since the message thread last ran the
// queue.
//
// Destroy it on the message thread, after the audio thread has stopped pushing.
class LockFreeAsyncUpdateQueue : public WYNAsyncUpdater
{
public:
    using MessageThreadJob = LockFreeJobRing<LockFreeAsyncUpdateQueue>::Job;

    explicit LockFreeAsyncUpdateQueue(WYNMessageLoop& loop);
    ~LockFreeAsyncUpdateQueue() override;

    // Audio thread. A full ring drops the job; the message thread is woken all the same.
    void push(MessageThreadJob job);

    // Message thread: runs every waiting job in push order.
    void handleAsyncUpdate() override;

private:
    LockFreeJobRing<LockFreeAsyncUpdateQueue> mJobs{false};
    QZVSingleFunctionWorkThread mTriggerThread;
    // A wake-up is on its way to the message thread and has not been handled yet.
    std::atomic<bool> mTriggered{false};
};

using MessageThreadJob = LockFreeAsyncUpdateQueue::MessageThreadJob;
