#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVDirectConvolver.h"
#include "vector/QZVArray.h"
#include "vector/vQZV_FFT.h"

// A multichannel FIR for thousands of taps with no latency.
//
// The response is cut into partitions of 128 taps. Partitions 2 and up are convolved in the
// frequency domain one block ahead of when they are needed, which leaves a block of time to finish
// them. The first 256 taps cannot wait: a call that brings exactly one aligned block of 128 samples
// does them in the frequency domain too; any other call does them with a direct 256-tap FIR over its
// samples, so that hosts with odd block sizes still get each output in the call of its input.
// Partitions whose taps are negligible against the largest tap are skipped.
//
// Everything happens on the calling thread; nothing allocates after construction.
class QZVPartitionedConvolver
{
public:
    static constexpr uint32_t kFFTSize = 256;
    static constexpr uint32_t kPartitionSize = 128;

    QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength);

    // Loads a response of up to the impulse length (shorter ones are zero-padded). Partitions whose
    // magnitudes sum to at most thresholdDb below the largest tap are skipped. Keeps the signal
    // state: owners call clear first.
    void loadImpulse(const float* taps, uint32_t count, float thresholdDb);
    // Clears all signal state; the impulse stays.
    void clear();
    // Convolves samples offset .. offset + n - 1 of every channel; n at most 128. A one-channel input
    // feeds every channel. Input and output may be the same buffer.
    void process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n, uint32_t offset);

    // Not read here: the owner skips process while it is set. loadImpulse clears it.
    bool passthrough = true;

    struct Partition
    {
        Partition() : re(kPartitionSize, true), im(kPartitionSize, true) {}
        QZVArray<float> re, im;
        bool active = false;
    };

    uint32_t mNumChannels;
    uint32_t mImpulseLength;
    uint32_t mNumPartitions;
    QZVDirectConvolver mHead; // taps 0 .. 255
    QZVArray<float> mInputScratch; // the upper half stays zero
    // Record P - 1 - i holds partition i.
    std::vector<Partition> mPartitions;
    QZVAudioBuffer<float> mAccRe, mAccIm; // zero whenever no computation is under way
    QZVAudioBuffer<float> mTailOverlap, mHeadOverlap;
    bool mPartial = false;
    QZVAudioBuffer<float> mBlockOutput;
    bool mTailPending = false;
    uint32_t mTailProgress = 0;
    QZVArray<float> mInverseScratch;
    vQZV_FFT::Fwd_RtoC<float> mForward;
    vQZV_FFT::Inv_CtoR<float> mInverse;
    // Per channel: spectra (real, imaginary) of the last P + 1 input blocks, oldest first.
    std::vector<std::unique_ptr<QZVCircularBuffer<float>>> mSpectra;
    QZVCircularBuffer<float> mInputRing;
    QZVCircularBuffer<float> mOutputRing; // finished tails of partitions 2 and up
    std::vector<const float*> mSources;   // per-call channel pointers, sized at construction
    // The tail's terms for one channel (input spectra, partition spectra) and the input spectra's
    // ages, sized at construction.
    std::vector<const float*> mTermXRe, mTermXIm, mTermHRe, mTermHIm;
    std::vector<uint32_t> mTermAge;

private:
    const Partition& partition(uint32_t p) const { return mPartitions[mNumPartitions - 1 - p]; }
    // The spectrum of X(t - age) of a channel; age 0 is the newest.
    const float* spectrumRe(uint32_t channel, uint32_t age) const;
    const float* spectrumIm(uint32_t channel, uint32_t age) const;
    // acc(c) += H(p) X(t - age) for every channel, two channels per pass.
    void accumulate(uint32_t p, uint32_t age);
    void transformInputBlock();
    void advanceTail(uint32_t filled);
    void inverse(uint32_t channel);
    void zeroAccumulators();
};
