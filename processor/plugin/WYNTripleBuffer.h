#pragma once

#include <array>
#include <atomic>

// Hands whole records from one writer thread to one reader thread without locks. The writer fills
// its own slot and swaps it with the middle one; the reader swaps the middle one in only when a
// record was published since its last read, and otherwise keeps its last-read slot.
template <typename T>
class WYNTripleBuffer
{
public:
    WYNTripleBuffer() = default;
    WYNTripleBuffer(const WYNTripleBuffer&) = delete;
    WYNTripleBuffer& operator=(const WYNTripleBuffer&) = delete;

    // Writer.
    void publish(const T& record)
    {
        *mWrite = record;
        mWrite = mMiddle.exchange(mWrite, std::memory_order_acq_rel);
        mConsumed.store(false, std::memory_order_release);
    }

    // Reader: the newest record, or null before the first publication.
    const T* read()
    {
        if (!mConsumed.exchange(true, std::memory_order_acq_rel))
        {
            mRead = mMiddle.exchange(mRead, std::memory_order_acq_rel);
            mLastRead.store(mRead, std::memory_order_release);
        }
        return mLastRead.load(std::memory_order_acquire);
    }

private:
    std::array<T, 3> mSlots{};
    T* mWrite = &mSlots[0];
    T* mRead = &mSlots[1];
    std::atomic<T*> mMiddle{&mSlots[2]};
    std::atomic<T*> mLastRead{nullptr};
    std::atomic<bool> mConsumed{true};
};
