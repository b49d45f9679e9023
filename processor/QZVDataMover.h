#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// Lock-free triple buffer from one producer thread to one consumer thread: the consumer always
// sees a complete, recent value and neither side waits. The producer fills its own slot and swaps
// it with the slot in transit; the consumer swaps the slot in transit with its own only when a
// publication arrived since its last take.
//
// The "new value in transit" mark lives in the same atomic word as the transit slot's index.
// With a separate flag, a take could swap in the newest slot before the producer raised the flag
// for it, and the next take would then swap the slot it had just released back in and hand out
// an older value; with one word, the mark always describes the slot it travels with.
template <typename T>
class QZVDataMover
{
public:
    QZVDataMover() = default;
    QZVDataMover(const QZVDataMover&) = delete;
    QZVDataMover& operator=(const QZVDataMover&) = delete;

    // Producer: the value being prepared.
    T staged{};

    // Producer: copies `staged` into the write slot and sends it.
    void publish()
    {
        *writeSlot() = staged;
        send();
    }

    // Producer, in-place form: fill the slot `writeSlot()` designates, then `send()`.
    T* writeSlot() noexcept { return &mSlots[mWriteIndex]; }
    void send() noexcept
    {
        const std::uint8_t previous = mMiddle.exchange(static_cast<std::uint8_t>(mWriteIndex | kFresh));
        mWriteIndex = previous & kIndexMask;
    }

    // Producer: several changes to `staged` that leave as one publication when the guard ends.
    class ScopedChange
    {
    public:
        explicit ScopedChange(QZVDataMover& mover) : mPublish([&mover] { mover.publish(); }), mValue(mover.staged) {}
        ~ScopedChange() { mPublish(); }
        ScopedChange(const ScopedChange&) = delete;
        ScopedChange& operator=(const ScopedChange&) = delete;
        T& operator*() noexcept { return mValue; }
        T* operator->() noexcept { return &mValue; }

    private:
        std::function<void()> mPublish;
        T& mValue;
    };
    ScopedChange change() { return ScopedChange(*this); }

    // Consumer: the newest published value, or null before the first publication. The value stays
    // valid and unchanged until the consumer's next take.
    const T* take() noexcept
    {
        if ((mMiddle.load() & kFresh) == 0)
            return mLastRead.load();
        const std::uint8_t previous = mMiddle.exchange(static_cast<std::uint8_t>(mReadIndex));
        mReadIndex = previous & kIndexMask;
        const T* newest = &mSlots[mReadIndex];
        mLastRead.exchange(newest);
        return newest;
    }

    // True while a publication waits to be taken (either thread; a hint only).
    bool hasNewValue() const noexcept { return (mMiddle.load() & kFresh) != 0; }

private:
    static constexpr std::uint8_t kIndexMask = 3;
    static constexpr std::uint8_t kFresh = 4;

    std::array<T, 3> mSlots{};
    unsigned mReadIndex = 2;                    // consumer only
    unsigned mWriteIndex = 0;                   // producer only
    std::atomic<std::uint8_t> mMiddle{1};       // transit slot index, with kFresh when not taken yet
    std::atomic<const T*> mLastRead{nullptr};
};
