#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vector/QZVKernel.h"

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
    QZVZeroedStorage& operator=(const QZVZeroedStorage& other)
    {
        if (this != &other)
        {
            QZVZeroedStorage copy(other);
            *this = std::move(copy);
        }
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
            munmap(mData, mCount * sizeof(T));
        else
            std::free(mData);
        mData = nullptr;
    }

    T* mData = nullptr;
    std::size_t mCount = 0;
    bool mMapped = false;
};
