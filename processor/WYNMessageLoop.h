#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The message thread's queue of callbacks, and an asynchronous updater that posts to it. They
// stand in for the plug-in framework's message manager and AsyncUpdater, with the same calls,
// until the processor runs inside that framework: whichever thread runs the loop is the message
// thread.
class WYNMessageLoop
{
public:
    // Any thread (never the audio thread: it allocates and locks).
    void post(std::function<void()> message);

    // Message thread: runs the messages posted before the call, in order; returns how many ran.
    std::size_t runPending();

    // Message thread: waits up to timeout for a message; true when one is waiting.
    bool waitForMessage(std::chrono::milliseconds timeout);

    std::size_t pendingCount() const;
    std::size_t postedCount() const noexcept { return mPosted.load(); }

private:
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mMessages;
    std::atomic<std::size_t> mPosted{0};
};

class WYNAsyncUpdater
{
public:
    explicit WYNAsyncUpdater(WYNMessageLoop& loop);
    virtual ~WYNAsyncUpdater();

    WYNAsyncUpdater(const WYNAsyncUpdater&) = delete;
    WYNAsyncUpdater& operator=(const WYNAsyncUpdater&) = delete;

    // Asks for one handleAsyncUpdate call on the message thread; calls made before it runs merge
    // into that one.
    void triggerAsyncUpdate();

    // Withdraws a requested call that has not started. Waits for a call that is running on
    // another thread.
    void cancelPendingUpdate() noexcept;

    bool isUpdatePending() const noexcept;

    virtual void handleAsyncUpdate() = 0;

private:
    struct Shared
    {
        std::atomic<bool> pending{false};
        std::recursive_mutex mutex;
        WYNAsyncUpdater* owner = nullptr;

        void deliver();
    };

    WYNMessageLoop& mLoop;
    std::shared_ptr<Shared> mShared;
};
