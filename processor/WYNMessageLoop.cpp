/*
 * Callbacks are queued under a mutex and run in batches by one thread. An updater posts only when
 * its pending flag turns from false to true. Its message holds the shared block, so running after
 * the updater's destruction finds no owner and does nothing.
 */
#include "processor/WYNMessageLoop.h"

#include <utility>

void WYNMessageLoop::post(std::function<void()> message)
{
    {
        std::lock_guard lock(mMutex);
        mMessages.push_back(std::move(message));
        mPosted.fetch_add(1);
    }
    mCondition.notify_all();
}

std::size_t WYNMessageLoop::runPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mMutex);
        // Messages posted during the batch wait for the next call, so one that reposts itself
        // cannot loop here forever.
        batch.swap(mMessages);
    }
    // Run without the lock, so that a message may post again.
    for (auto& message : batch)
        message();
    return batch.size();
}

bool WYNMessageLoop::waitForMessage(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mMutex);
    return mCondition.wait_for(lock, timeout, [this] { return !mMessages.empty(); });
}

std::size_t WYNMessageLoop::pendingCount() const
{
    std::lock_guard lock(mMutex);
    return mMessages.size();
}

WYNAsyncUpdater::WYNAsyncUpdater(WYNMessageLoop& loop) : mLoop(loop), mShared(std::make_shared<Shared>())
{
    mShared->owner = this;
}

WYNAsyncUpdater::~WYNAsyncUpdater()
{
    std::lock_guard lock(mShared->mutex);
    mShared->pending.store(false);
    mShared->owner = nullptr;
}

void WYNAsyncUpdater::triggerAsyncUpdate()
{
    if (!mShared->pending.exchange(true))
        mLoop.post([shared = mShared] { shared->deliver(); });
}

void WYNAsyncUpdater::cancelPendingUpdate() noexcept
{
    std::lock_guard lock(mShared->mutex);
    // The message stays queued: trigger, cancel, trigger leaves two, and the second to run finds
    // pending false.
    mShared->pending.store(false);
}

bool WYNAsyncUpdater::isUpdatePending() const noexcept
{
    return mShared->pending.load();
}

void WYNAsyncUpdater::Shared::deliver()
{
    // The mutex is recursive because the handler may call cancelPendingUpdate while this lock is
    // held.
    std::lock_guard lock(mutex);
    if (owner != nullptr && pending.exchange(false))
        owner->handleAsyncUpdate();
}
