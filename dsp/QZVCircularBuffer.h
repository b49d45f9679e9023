#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "dsp/QZVZeroedStorage.h"
#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"

// A multichannel ring of L samples per channel in which the samples at the first G positions (the
// guard) are stored twice, at position p and at p + L. With the whole ring as its guard (G = L, the
// default) any run of up to L samples reads as one contiguous span from a single pointer: readers
// never test for wrap-around, at the price of twice the memory and two copies per written sample.
// A shorter guard keeps only runs that start at most L + G - (run length) into the storage
// contiguous: a reader of a long ring that reads short runs (a few interpolator taps at a time)
// takes an index past that back by L and stores the ring once, plus its guard.
//
// In overwrite mode each write first discards as many of the oldest samples as it adds, so the
// ring stays full (of zeros after a clear). Sized once at construction; writes, reads and clears
// allocate nothing.
//
// The storage starts zeroed without being touched (see QZVZeroedStorage), and a clear zeros only
// what was written since the last one: writes fill the ring from its start, so that is a leading
// run of the ring and of its guard, or all of it once the writes went round.
template <typename T>
class QZVCircularBuffer
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "QZVCircularBuffer holds float or double");

public:
    // guard: positions mirrored after the ring, at most (and by default) the whole ring.
    QZVCircularBuffer(uint32_t numChannels, uint32_t length, bool overwrite, uint32_t guard = UINT32_MAX)
        : mNumChannels(numChannels), mLength(length), mGuard(std::min(guard, length)), mOverwrite(overwrite)
    {
        mStorage.reserve(numChannels);
        for (uint32_t c = 0; c < numChannels; ++c)
            mStorage.emplace_back(std::size_t(length) + mGuard);
        clear();
    }

    // Empties the ring; an overwriting ring becomes full of zeros instead.
    void clear()
    {
        mReadPosition = mLastWriteStart = mWritePosition = mFillCount = 0;
        if (mOverwrite)
            mFillCount = mLength;
        // Every clear leaves the storage all zeros, in either mode.
        if (mDirty != 0)
        {
            for (QZVZeroedStorage<T>& channel : mStorage)
            {
                std::memset(channel.data(), 0, std::size_t(mDirty) * sizeof(T));
                std::memset(channel.data() + mLength, 0, std::size_t(std::min(mDirty, mGuard)) * sizeof(T));
            }
            mDirty = 0;
        }
    }

    // Appends count samples to every channel, channel c from src[c] + offset. Returns false, with
    // nothing written and nothing dropped, when the samples do not fit: without overwrite when the
    // free space is short, in overwrite mode only for more than L samples.
    bool write(const T* const* src, uint32_t offset, uint32_t count)
    {
        if (!makeRoom(count))
            return false;
        for (uint32_t c = 0; c < mNumChannels; ++c)
            copyIn(mStorage[c].data(), src[c] + offset, count);
        advance(count);
        return true;
    }

    // Appends count copies of value to every channel; the same rules as write.
    bool writeConstant(uint32_t count, T value)
    {
        if (!makeRoom(count))
            return false;
        for (uint32_t c = 0; c < mNumChannels; ++c)
            fillIn(mStorage[c].data(), value, count);
        advance(count);
        return true;
    }

    // Appends count samples equal to those the storage already holds where they would go (zeros,
    // to a ring its owner knows holds nothing else): the positions move as write's would, the
    // storage is left untouched. The same rules as write.
    bool appendHeld(uint32_t count)
    {
        if (!makeRoom(count))
            return false;
        advance(count);
        return true;
    }

    // The oldest held sample of a channel; up to L samples follow it in ring order, contiguous as
    // far as the guard reaches (see the class comment).
    T* getReadPointer(uint32_t channel) { return mStorage[channel].data() + mReadPosition; }
    const T* getReadPointer(uint32_t channel) const { return mStorage[channel].data() + mReadPosition; }

    // Discards up to count of the oldest samples.
    void consume(uint32_t count)
    {
        const uint32_t m = count < mFillCount ? count : mFillCount;
        mReadPosition = mLength == 0 ? 0 : (mReadPosition + m) % mLength;
        mFillCount -= m;
    }

    uint32_t getFillCount() const { return mFillCount; }
    uint32_t getFreeSpace() const { return mLength - mFillCount; }
    uint32_t getLength() const { return mLength; }
    uint32_t getGuard() const { return mGuard; }
    // A channel's storage: the ring's L positions, then the copies of its first G.
    T* getStorage(uint32_t channel) { return mStorage[channel].data(); }
    const T* getStorage(uint32_t channel) const { return mStorage[channel].data(); }
    uint32_t getNumChannels() const { return mNumChannels; }
    uint32_t getReadPosition() const { return mReadPosition; }
    uint32_t getWritePosition() const { return mWritePosition; }
    uint32_t getLastWriteStart() const { return mLastWriteStart; }
    bool getOverwrite() const { return mOverwrite; }

    // Samples from the oldest one to the start of the most recent write, in 1 .. L (L when the two
    // coincide): where a reader finds the block it wrote last.
    uint32_t getDistanceToLastWrite() const
    {
        return mReadPosition < mLastWriteStart ? mLastWriteStart - mReadPosition
                                               : mLastWriteStart + mLength - mReadPosition;
    }

private:
    // More than L samples never fit. Checking that first keeps an overwriting ring from discarding
    // its whole history for a write it then refuses.
    bool makeRoom(uint32_t count)
    {
        if (count > mLength)
            return false;
        if (mOverwrite)
        {
            const uint32_t m = count < mFillCount ? count : mFillCount;
            if (m != 0)
            {
                mReadPosition = (mReadPosition + m) % mLength;
                mFillCount -= m;
            }
        }
        return mLength - mFillCount >= count;
    }

    // Stores count samples at W (round the ring's end) and keeps the guard consistent: positions
    // below G and their copies L further on always hold the same sample. With G = L this is the
    // one copy at W and one L further on, split where it passes 2L.
    template <typename Store>
    void storeIn(T* channel, uint32_t count, Store store) const
    {
        if (count == 0)
            return;
        const uint32_t first = std::min(count, mLength - mWritePosition);
        const uint32_t second = count - first;
        store(channel + mWritePosition, 0u, first);
        if (second > 0)
            store(channel, first, second);
        // The copies: of what landed below G in each of the two runs.
        if (mWritePosition < mGuard)
            store(channel + mLength + mWritePosition, 0u, std::min(first, mGuard - mWritePosition));
        if (second > 0)
            store(channel + mLength, first, std::min(second, mGuard));
    }

    void copyIn(T* channel, const T* src, uint32_t count) const
    {
        storeIn(channel, count, [src](T* to, uint32_t from, uint32_t n)
                { std::memcpy(to, src + from, std::size_t(n) * sizeof(T)); });
    }

    void fillIn(T* channel, T value, uint32_t count) const
    {
        storeIn(channel, count, [value](T* to, uint32_t, uint32_t n)
                { if (n != 0) vQZV_currentSIMD->vFill(to, value, n); });
    }

    void advance(uint32_t count)
    {
        // Writes run on from where the last one ended, from position 0 after a clear.
        mDirty = mWritePosition + count >= mLength ? mLength : std::max(mDirty, mWritePosition + count);
        mLastWriteStart = mWritePosition;
        mWritePosition = mWritePosition + count < mLength ? mWritePosition + count : count - (mLength - mWritePosition);
        mFillCount += count;
    }

    uint32_t mNumChannels;
    uint32_t mLength;
    uint32_t mGuard;
    bool mOverwrite;
    uint32_t mReadPosition = 0;
    uint32_t mLastWriteStart = 0;
    uint32_t mWritePosition = 0;
    uint32_t mFillCount = 0;
    // Positions 0 .. mDirty - 1 (and their copies in the guard) may hold samples; the rest are zeros.
    uint32_t mDirty = 0;
    std::vector<QZVZeroedStorage<T>> mStorage;
};

extern template class QZVCircularBuffer<float>;
extern template class QZVCircularBuffer<double>;
