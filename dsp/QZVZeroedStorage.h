#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vector/QZVKernel.h"

// Mapped storage whose pages are still to be made resident. A page the system zeros on first touch
// costs the thread that touches it first a page fault: a wait in the system, which the audio thread
// must never make. So every mapped block is entered here when it is made, and a background thread
// (an engine's loader) asks the system to back the pages of all entered blocks ahead of the audio
// thread, without writing them: their contents never change, even while another thread already
// writes into them. Blocks leave when they are released; one that is being worked on is released
// once the piece under way is done (a fraction of a millisecond), so its pages are never touched
// after they are returned to the system.
class QZVMappedPages
{
public:
    // Blocks are worked on in pieces of this size, each under the registry's lock.
    static constexpr std::size_t kPieceBytes = std::size_t(256) * 1024;

    static void enter(void* data, std::size_t bytes);
    static void leave(void* data) noexcept;

    // Makes the pages of the entered blocks resident, oldest block first, and lets go of each
    // block when done; stops between pieces once stop (if given) is set. Returns the bytes made
    // resident. Where the system cannot do this without writing, it does nothing and drops the
    // blocks: their pages are then faulted in by whoever touches them first, as before.
    static std::size_t makeResident(const std::atomic<bool>* stop = nullptr);
    // Bytes of entered blocks not yet made resident.
    static std::size_t pendingBytes();
};

// Zeroed, aligned storage for long buffers (delay rings of seconds at high rates). Large blocks
// come straight from the system as anonymous pages, which it hands out zeroed on first touch: making
// one costs neither the time to zero it nor memory for the parts never written, so an engine built
// for 8 seconds of delay at 192 kHz is ready at once. Small blocks come from the heap, zeroed.
// Sized once; moves hand the block over, copies copy it.
template <typename T>
class QZVZeroedStorage
{
public:
    // Blocks from this size on are mapped pages.
    static constexpr std::size_t kMappedBytes = std::size_t(256) * 1024;

    QZVZeroedStorage() noexcept = default;
    explicit QZVZeroedStorage(std::size_t count) : mCount(count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes == 0)
            return;
        if (bytes >= kMappedBytes)
        {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            // Small pages: the audio thread that first writes a page then waits for 4 KB to be
            // zeroed, never for 2 MB.
            madvise(p, bytes, MADV_NOHUGEPAGE);
            mData = static_cast<T*>(p);
            mMapped = true;
            try
            {
                QZVMappedPages::enter(p, bytes);
            }
            catch (...)
            {
                munmap(p, bytes);
                throw;
            }
            return;
        }
        void* p = nullptr;
        if (posix_memalign(&p, vQZV_requireSIMD().getAlignment(), bytes) != 0)
            throw std::bad_alloc();
        std::memset(p, 0, bytes);
        mData = static_cast<T*>(p);
    }
    ~QZVZeroedStorage() { release(); }

    // Copies hold the same samples (owners copied whole, as buffers were before).
    QZVZeroedStorage(const QZVZeroedStorage& other) : QZVZeroedStorage(other.mCount)
    {
        if (mCount != 0)
            std::memcpy(mData, other.mData, mCount * sizeof(T));
    }
    // Between blocks of one size the samples are copied in place: the audio thread copies one delay
    // ring into its twin, and must neither map nor unmap memory to do so.
    QZVZeroedStorage& operator=(const QZVZeroedStorage& other)
    {
        if (this == &other)
            return *this;
        if (mCount == other.mCount)
        {
            if (mCount != 0)
                std::memcpy(mData, other.mData, mCount * sizeof(T));
            return *this;
        }
        QZVZeroedStorage copy(other);
        *this = std::move(copy);
        return *this;
    }
    QZVZeroedStorage(QZVZeroedStorage&& other) noexcept
        : mData(other.mData), mCount(other.mCount), mMapped(other.mMapped)
    {
        other.mData = nullptr;
        other.mCount = 0;
    }
    QZVZeroedStorage& operator=(QZVZeroedStorage&& other) noexcept
    {
        if (this != &other)
        {
            release();
            mData = other.mData;
            mCount = other.mCount;
            mMapped = other.mMapped;
            other.mData = nullptr;
            other.mCount = 0;
        }
        return *this;
    }

    T* data() noexcept { return mData; }
    const T* data() const noexcept { return mData; }
    std::size_t size() const noexcept { return mCount; }
    bool mapped() const noexcept { return mMapped; }

private:
    void release() noexcept
    {
        if (mData == nullptr)
            return;
        if (mMapped)
        {
            QZVMappedPages::leave(mData);
            munmap(mData, mCount * sizeof(T));
        }
        else
            std::free(mData);
        mData = nullptr;
    }

    T* mData = nullptr;
    std::size_t mCount = 0;
    bool mMapped = false;
};
