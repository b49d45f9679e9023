#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVEasingFloat.h"
#include "vector/QZVArray.h"
#include "vector/vQZV_biquad.h"

// The small state a unit's block reads again every block, as a list of cache lines that the block
// asks for at its start (one prefetch request a line), so that their misses overlap instead of
// waiting one after another.
//
// With many instances in a host, a block finds little of its instance in the caches: whatever
// else the machine did since its last block took them. What stalls such a block is less its
// large buffers, which it reads in order and the processor's prefetchers follow, than its many
// small pieces: object bodies, the channel lists of buffers, filter states and coefficients, the
// operation lists of smoothed values, each a separate heap allocation found through a pointer
// read from another one. Each such miss waits for the one before it.
//
// Built once off the audio thread, from members whose addresses do not change afterwards (the
// units allocate nothing after construction). Arrays and buffer samples count only up to
// kSmallArrayBytes: longer ones are a block's scratch, written before they are read, or rings
// read in order. A prefetch allocates nothing and cannot fault, and it leaves every result as it
// is; the number of requests per block is the list's length, fixed at construction.
class QZVHotState
{
public:
    static constexpr size_t kLineBytes = 64;
    // Longer arrays are a block's scratch or a ring, not state.
    static constexpr size_t kSmallArrayBytes = 512;

    // [p, p + bytes): every line it touches. Allocates; off the audio thread.
    void add(const void* p, size_t bytes)
    {
        if (p == nullptr || bytes == 0)
            return;
        const auto first = reinterpret_cast<uintptr_t>(p) / kLineBytes;
        const auto last = (reinterpret_cast<uintptr_t>(p) + bytes - 1) / kLineBytes;
        for (uintptr_t line = first; line <= last; ++line)
            mLines.push_back(line * kLineBytes);
        mSorted = false;
    }

    template <typename T>
    void object(const T& o)
    {
        add(&o, sizeof(T));
    }

    template <typename T>
    void vector(const std::vector<T>& v)
    {
        add(v.data(), v.size() * sizeof(T));
    }

    template <typename T>
    void array(const QZVArray<T>& a)
    {
        if (size_t(a.size()) * sizeof(T) <= kSmallArrayBytes)
            add(a.data(), size_t(a.size()) * sizeof(T));
    }

    // A buffer's list of channel pointers (read by every getChannel), and its samples when small.
    template <typename T>
    void buffer(const QZVAudioBuffer<T>& b)
    {
        vector(b.mChannels);
        array(b.mStorage);
    }

    // A smoothed value's operation lists (its body lies in its owner's).
    template <typename T>
    void easing(const QZVEasingFloat<T>& e)
    {
        vector(e.mUnaryOperations);
        vector(e.mBinaryOperations);
        vector(e.mOperationChain);
        array(e.mBuffer);
    }

    // Units held through a pointer: the body and what hangs off it.
    template <typename T>
    void owned(const std::unique_ptr<QZVEasingFloat<T>>& e)
    {
        if (e == nullptr)
            return;
        object(*e);
        easing(*e);
    }

    template <typename T>
    void section(const vQZV_biquad::Biquad<T>& b)
    {
        array(b.coefficientWords());
        array(b.delayWords());
    }

    // A filter's body lies in its owner's (or in its own allocation, see biquads).
    template <typename T>
    void biquad(const QZVBiquad<T>& f)
    {
        array(f.mCoefficients);
        vector(f.mDesignRecords);
        section(f.mCurrent);
        section(f.mIncoming);
        owned(f.mCrossfade);
    }

    template <typename T>
    void biquads(const QZVBiquadM<T>& m)
    {
        vector(m.mFilters);
        for (const auto& f : m.mFilters)
            if (f != nullptr)
            {
                object(*f);
                biquad(*f);
            }
    }

    template <typename T>
    void biquads(const std::unique_ptr<QZVBiquadM<T>>& m)
    {
        if (m == nullptr)
            return;
        object(*m);
        biquads(*m);
    }

    // Sorted, without repeats: called once the list is complete, before the first prefetch.
    void finish()
    {
        std::sort(mLines.begin(), mLines.end());
        mLines.erase(std::unique(mLines.begin(), mLines.end()), mLines.end());
        mSorted = true;
    }

    // One read prefetch per line. Audio thread; allocates nothing, once finished.
    void prefetch() const noexcept
    {
        for (const uintptr_t line : mLines)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
    }

    size_t lines() const { return mLines.size(); }
    bool finished() const { return mSorted; }
    // Whether the line holding p is on the list (finished lists only).
    bool covers(const void* p) const
    {
        const uintptr_t line = reinterpret_cast<uintptr_t>(p) / kLineBytes * kLineBytes;
        return std::binary_search(mLines.begin(), mLines.end(), line);
    }

private:
    std::vector<uintptr_t> mLines;
    bool mSorted = true;
};
