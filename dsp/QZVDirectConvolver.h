#pragma once

#include <cstdint>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "vector/QZVArray.h"

// FIR taps. A new kernel is a unit impulse at tap 0, flagged as such, so that an owner can skip
// filtering until real taps arrive.
class QZVFIRKernel
{
public:
    explicit QZVFIRKernel(uint32_t tapCount);

    // Copies count taps in (zero beyond count, at most the tap count) and clears the unit flag.
    void setTaps(const float* taps, uint32_t count);

    uint32_t mTapCount;
    bool mUnit = true;
    uint32_t mCapacity;
    QZVArray<float> mTaps;
};

// A time-domain FIR per channel with a per-channel input history. Cheap for short kernels and for
// any call length, which is why the partitioned convolver runs its head through it.
class QZVDirectConvolver
{
public:
    QZVDirectConvolver(uint32_t numChannels, uint32_t blockSize, uint32_t kernelLength);

    // n at most the block size; input and output may be the same buffer. A one-channel input feeds
    // every channel's history, otherwise channel i feeds channel i; output is written for the
    // channels that both the input and this convolver have.
    void process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n);

    // The per-channel steps, for owners that feed and read channels themselves. appendHistory
    // moves the history on without producing output; processChannel appends and filters.
    void appendHistory(uint32_t channel, const float* in, uint32_t n);
    void processChannel(uint32_t channel, const float* in, float* out, uint32_t n);
    void clearHistory();

    QZVFIRKernel mKernel;
    uint32_t mNumChannels;
    uint32_t mBlockSize;
    // L + kSlackBlocks block sizes a channel; its last L inputs start at its mStart. The window
    // moves on with each call and goes back to the front only when the next block would not fit:
    // a copy of L samples every few blocks instead of every call.
    static constexpr uint32_t kSlackBlocks = 4;
    QZVAudioBuffer<float> mHistory;
    std::vector<uint32_t> mStart;

private:
    void copyIn(uint32_t channel, const float* in, uint32_t n);
    void filter(uint32_t channel, float* out, uint32_t n) const;
    void shift(uint32_t channel, uint32_t n);
};
