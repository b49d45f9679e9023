#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"

namespace qzv::dsp {

// The least common multiple of an alignment in bytes and an element size, counted in elements:
// rounding a channel's length up to it keeps every channel start aligned.
inline uint32_t alignmentUnit(uint32_t alignmentBytes, uint32_t elementSize)
{
    uint32_t a = alignmentBytes, b = elementSize;
    while (b != 0)
    {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return alignmentBytes * (elementSize / a) / elementSize;
}

} // namespace qzv::dsp

// Several channels of equal length in one aligned allocation, with a list of channel pointers. A
// buffer can also be a view onto some channels of another buffer: it then owns no storage and its
// pointers point into the other buffer, which must outlive it.
//
// Channel starts are a stride apart, the stride being the frame count rounded up to the kernel's
// alignment, so vector operations can run aligned on every channel. Sized at construction and by
// setSize, never while audio is processed.
template <typename T>
class QZVAudioBuffer
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "QZVAudioBuffer holds float or double");

public:
    QZVAudioBuffer(uint32_t numChannels, uint32_t numFrames) : mNumChannels(numChannels), mChannels(numChannels, nullptr)
    {
        setSize(numFrames);
    }

    // A view of channels first .. end - 1 of another buffer.
    QZVAudioBuffer(QZVAudioBuffer& other, uint32_t first, uint32_t end)
        : mStride(other.mStride), mNumChannels(end - first),
          mChannels(other.mChannels.begin() + first, other.mChannels.begin() + end)
    {
    }

    QZVAudioBuffer(const QZVAudioBuffer& other) { *this = other; }

    // A deep copy of an owning buffer; a view or an empty buffer makes this a view of the same
    // channels. Allocates unless the storage sizes match.
    QZVAudioBuffer& operator=(const QZVAudioBuffer& other)
    {
        mStorage = other.mStorage;
        mNumFrames = other.mNumFrames;
        mStride = other.mStride;
        mNumChannels = other.mNumChannels;
        if (!mStorage.empty())
        {
            mChannels.resize(mNumChannels);
            pointChannelsAtStorage();
        }
        else if (this != &other)
            mChannels = other.mChannels;
        return *this;
    }

    // Reallocates zeroed storage for the current channel count; earlier contents are not kept.
    // Sizing a buffer that has channels to 0 frames throws std::out_of_range, as there would be no
    // storage for its channel pointers.
    void setSize(uint32_t numFrames)
    {
        mNumFrames = 0;
        mStride = 0;
        const uint32_t u = qzv::dsp::alignmentUnit(vQZV_requireSIMD().getAlignment(), sizeof(T));
        const uint32_t stride = (numFrames + u - 1) - ((numFrames + u - 1) % u);
        const uint32_t total = mNumChannels * stride;
        if (total != 0)
            mStorage = QZVArray<T>(total, true);
        else
            mStorage.freeArray();
        mNumFrames = numFrames;
        mStride = stride;
        pointChannelsAtStorage();
    }

    T* getChannel(uint32_t c) const { return mChannels[c]; }

    uint32_t mNumFrames = 0;   // samples per channel; 0 in a view
    uint32_t mStride = 0;      // samples between the starts of neighbouring channels
    uint32_t mNumChannels = 0;
    std::vector<T*> mChannels; // start of each channel
    QZVArray<T> mStorage;      // empty in a view

private:
    void pointChannelsAtStorage()
    {
        for (uint32_t c = 0; c < mNumChannels; ++c)
            mChannels[c] = &mStorage.at(static_cast<unsigned long>(c) * mStride);
    }
};

extern template class QZVAudioBuffer<float>;
extern template class QZVAudioBuffer<double>;
