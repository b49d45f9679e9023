#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

// Lock-free single-producer, single-consumer ring of jobs: function objects that the producing
// thread stores and the consuming thread runs with its own context pointer.
//
// All slots exist from construction on; a push moves the job into a slot, and the job stays there
// after it has run until the producer reuses the slot, so the consumer never frees memory. One
// slot always stays free: at most 99 of the 100 jobs wait at once.
template <typename Context>
class LockFreeJobRing
{
public:
    using Job = std::function<void(Context*)>;

    static constexpr int kCapacity = 100;

    // needsActiveConsumer: producers push only while the consumer has announced itself.
    explicit LockFreeJobRing(bool needsActiveConsumer)
        : mCapacity(kCapacity), mSlots(std::size_t(kCapacity)), mNeedsActiveConsumer(needsActiveConsumer),
          mLastDrainTime(std::chrono::steady_clock::now().time_since_epoch().count())
    {
    }

    LockFreeJobRing(const LockFreeJobRing&) = delete;
    LockFreeJobRing& operator=(const LockFreeJobRing&) = delete;

    // Producer: every producer asks before it builds and pushes a job.
    bool canPush() const noexcept { return !mNeedsActiveConsumer || mConsumerActive.load(std::memory_order_acquire); }

    // Producer: false when the ring is full (the job is dropped, nothing changes). Otherwise the job
    // replaces what the slot held; that old job is destroyed here, on the producer's thread.
    bool push(Job job) noexcept
    {
        const int write = mWriteIndex.load(std::memory_order_relaxed);
        const int next = write + 1 == mCapacity ? 0 : write + 1;
        if (next == mReadIndex.load(std::memory_order_acquire))
            return false;
        mSlots[std::size_t(write)] = std::move(job);
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer: runs every waiting job in push order, jobs pushed meanwhile included.
    void drain(Context* context)
    {
        mLastDrainTime.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        int read = mReadIndex.load(std::memory_order_relaxed);
        while (read != mWriteIndex.load(std::memory_order_acquire))
        {
            if (const Job& job = mSlots[std::size_t(read)])
                job(context);
            read = read + 1 == mCapacity ? 0 : read + 1;
            mReadIndex.store(read, std::memory_order_release);
        }
    }

    // Consumer: drops every waiting job without running it (they stay in their slots until the
    // producer reuses them, so nothing is freed here).
    void discardPending() noexcept
    {
        mReadIndex.store(mWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
    }

    // Consumer: announces itself before draining, withdraws when it goes away.
    void markConsumerActive() noexcept
    {
        if (!mConsumerActive.load(std::memory_order_relaxed))
            mConsumerActive.exchange(true, std::memory_order_acq_rel);
    }
    void markConsumerInactive() noexcept { mConsumerActive.store(false, std::memory_order_release); }

    std::chrono::steady_clock::time_point lastDrainTime() const noexcept
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(mLastDrainTime.load(std::memory_order_relaxed)));
    }

private:
    int mCapacity;
    std::atomic<int> mReadIndex{0};
    std::atomic<int> mWriteIndex{0};
    std::vector<Job> mSlots;
    bool mNeedsActiveConsumer;
    std::atomic<bool> mConsumerActive{false};
    std::atomic<std::chrono::steady_clock::rep> mLastDrainTime;
};

// The job types of the processor's rings.
class WYNAudioProcessor;
class WYNAudioProcessorEditor;
using ProcessorJob = LockFreeJobRing<WYNAudioProcessor>::Job;
using EditorJob = LockFreeJobRing<WYNAudioProcessorEditor>::Job;
