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
// Long responses (from kTailFromLength taps) would cost one multiply-add per 128 taps per sample
// that way, so their taps from 2T on go through a second level of partitions of T = length / 64
// taps instead: each block of T input samples is transformed once it is complete, and its products
// with the level's partitions are summed over the calls of the next block, a share per call, so no
// call carries the whole level. The result is due 2T after the block began, when the next block
// completes: no latency is added.
//
// Everything happens on the calling thread; nothing allocates after construction but
// loadSharedImpulse. The partitions' spectra are read-only once loaded: convolvers loaded with
// the same response through loadSharedImpulse (every instance's tape equaliser at one curve) hold
// one set between them, so a block streams only its own input spectra and one copy of the
// response's, whichever instance runs it.
class QZVPartitionedConvolver
{
public:
    static constexpr uint32_t kFFTSize = 256;
    static constexpr uint32_t kPartitionSize = 128;

    // Responses this long and longer get the second level.
    static constexpr uint32_t kTailFromLength = 32768;
    // The second level's partition length for a response length (0: none).
    static uint32_t tailPartitionFor(uint32_t impulseLength);

    QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength);
    // With an explicit second-level partition length: a power of two of at least 256, or 0 for none.
    QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength, uint32_t tailPartition);

    // Loads a response of up to the impulse length (shorter ones are zero-padded). Partitions whose
    // magnitudes sum to at most thresholdDb below the largest tap are skipped. Keeps the signal
    // state: owners call clear first. Transforms into this convolver's own spectra and allocates
    // nothing, so it may run on the audio thread; shared spectra loaded before stay held (not
    // released here, which could free them on this thread) until the next loadSharedImpulse or
    // the convolver's end.
    void loadImpulse(const float* taps, uint32_t count, float thresholdDb);
    // The same response and output, its spectra taken from the process's table: built once for
    // the taps, threshold and partition layout, and shared with every convolver that loads the
    // same, released with the last of them. Allocates and locks: never on the audio thread. The
    // spectra held before are released here.
    void loadSharedImpulse(const float* taps, uint32_t count, float thresholdDb);
    // Clears all signal state; the impulse stays.
    void clear();
    // Convolves samples offset .. offset + n - 1 of every channel; n at most 128. A one-channel input
    // feeds every channel. Input and output may be the same buffer.
    void process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n, uint32_t offset);

    // Not read here: the owner skips process while it is set. loadImpulse clears it.
    bool passthrough = true;

    // Several blocks' tails in one pass: partition p meets X(t + 2 + k - p) in output block
    // t + 2 + k, so the pass that sums block t + 2 also sums the K - 1 blocks after it as far as
    // the spectra it has allow (block t + 2 + k's partitions from 2 + k up), reading each
    // partition's spectrum and each input spectrum once for all K; each later block then adds only
    // one partition a block summed ahead, newest spectrum first: block t + 2 + k takes partition
    // 1 + k once X(t + 1) is there, and so on down to partition 2. Each output's products are added
    // in the same order as in a pass of its own, so the output is the same for every K and phase.
    // The sums are allocated here: off the audio thread (as construction). Sums made ahead are
    // dropped. K from 1 (a pass a block) to kMostBlocksPerPass.
    void setBlocksPerPass(uint32_t blocks);
    uint32_t blocksPerPass() const { return mBlocksPerPass; }
    static constexpr uint32_t kBlocksPerPass = 4;
    static constexpr uint32_t kMostBlocksPerPass = 8;
    // Which of its K blocks a convolver's heavy passes fall on: a pass starts where (the blocks
    // transformed + passPhase) is a multiple of K. Convolvers spread across the phases by a
    // process-wide count taken when each is built, so many instances on one thread, started
    // together, don't all read their whole history in the same block. May be set at any time: it
    // changes when the work is done, not the output.
    uint32_t passPhase = 0;
    // Block sums made ahead that way.
    uint64_t sumsAhead = 0;

    // Silence: once every spectrum, overlap, ring and head history holds only the zeros of a long
    // enough silent input, a call of zeros would only transform, multiply and add zeros. With this
    // set (the default) such a call writes the zeros and moves every ring and flag as the full work
    // would, so the output is the same whatever follows; a zero's sign aside, which the output's
    // sanitizing removes (+0 either way). The second level (responses from kTailFromLength taps)
    // rests the same way once its history, pending sum, overlap and finished results all hold the
    // zeros of silence. Cleared only to compare against the full work (as qzv::silence::gEnabled
    // does for every unit at once).
    bool silentShortcuts = true;
    // Calls left out that way.
    uint64_t silentCalls = 0;
    // Whether a call of zeros now would be left out so; then processZeros(n) is that call (n at
    // most 128) for an owner that knows its input is zeros and takes the output as zeros, without
    // handing either over.
    bool restsOnZeros() const;
    void processZeros(uint32_t n);

    // A response's partitions in the frequency domain, read-only once built: the head level's
    // P records of 128 bins, record P - 1 - i holding partition i (real parts, then imaginary, 1 KB
    // a record, so the tail's sum reads them in ascending order), and the second level's J
    // partitions of T bins (real, then imaginary, 2T a partition). Skipped partitions hold zeros.
    struct Spectra
    {
        Spectra(uint32_t numPartitions, uint32_t tailPartition, uint32_t tailCount);
        QZVArray<float> head;
        std::vector<uint8_t> headActive;
        QZVArray<float> tail;
        std::vector<uint8_t> tailActive;
    };
    // The response in use: this convolver's own spectra, or shared ones (see loadSharedImpulse).
    const Spectra& spectra() const { return *mFilter; }
    // Partition p's spectrum (p from 0, the response's first 128 taps) and whether it is summed.
    const float* partitionRe(uint32_t p) const
    {
        return mFilter->head.data() + size_t(mNumPartitions - 1 - p) * 2 * kPartitionSize;
    }
    const float* partitionIm(uint32_t p) const { return partitionRe(p) + kPartitionSize; }
    bool partitionActive(uint32_t p) const { return mFilter->headActive[mNumPartitions - 1 - p] != 0; }
    // The second level's partition j (from tap 2T + jT).
    bool tailPartitionActive(uint32_t j) const { return mFilter->tailActive[j] != 0; }
    const float* tailPartitionRe(uint32_t j) const { return mFilter->tail.data() + size_t(j) * 2 * mTailPartition; }
    const float* tailPartitionIm(uint32_t j) const { return tailPartitionRe(j) + mTailPartition; }
    // Whether the spectra in use are the process's shared ones.
    bool sharesSpectra() const { return mSharedSpectra && mFilter == mSharedSpectra.get(); }
    // Sets of shared spectra alive in the process (for tests).
    static std::size_t sharedSpectraCount();

    // The second level: partitions of mTailPartition taps from tap 2 * mTailPartition on.
    struct TailLevel
    {
        TailLevel(uint32_t numChannels, uint32_t partition, uint32_t count);

        uint32_t partition;   // T
        uint32_t count;       // J partitions
        // Per channel: the spectra of the last J input blocks, slot (newest - age) mod J.
        std::vector<QZVArray<float>> historyRe, historyIm;
        uint32_t newest = 0;
        QZVAudioBuffer<float> input;   // the block being gathered, T per channel
        uint32_t filled = 0;
        QZVAudioBuffer<float> accRe, accIm; // the pending result's spectrum
        QZVAudioBuffer<float> overlap;      // T per channel
        QZVAudioBuffer<float> result;       // a finished result's T samples per channel
        bool pending = false;  // a result is being summed
        uint32_t done = 0;     // its partitions summed so far
        uint32_t blocks = 0;   // blocks transformed since the last clear, up to J
        QZVArray<float> scratch; // 2T
        // Finished results, 2T of zeros after a clear; read a block at most at a time.
        QZVCircularBuffer<float> output;
        QZVAudioBuffer<float> callOutput; // this call's share of the output, 128 per channel
        vQZV_FFT::Fwd_RtoC<float> forward;
        vQZV_FFT::Inv_CtoR<float> inverse;
        std::vector<const float*> termXRe, termXIm, termHRe, termHIm;
        std::vector<const float*> termXRe1, termXIm1; // a second channel's, summed beside the first's
        std::vector<uint32_t> termSlot;
    };

    uint32_t mNumChannels;
    uint32_t mImpulseLength;
    uint32_t mTailPartition; // 0: a single level
    uint32_t mHeadLength;    // taps in the 128-tap partitions
    uint32_t mNumPartitions; // of 128 taps
    QZVDirectConvolver mHead; // taps 0 .. 255
    QZVArray<float> mInputScratch; // the upper half stays zero
    QZVAudioBuffer<float> mAccRe, mAccIm; // the head's; zero whenever no computation is under way
    // The tail's sums, K sets of a spectrum per channel (set s, channel c at channel s * C + c):
    // the pending block's in set mTailSet and the mAhead blocks' after it, summed ahead, in the
    // sets after it, round the K (see setBlocksPerPass). Zero whenever they hold no sum.
    QZVAudioBuffer<float> mTailSumRe, mTailSumIm;
    uint32_t mBlocksPerPass = 1;
    uint32_t mTailSet = 0;
    uint32_t mAhead = 0;
    uint32_t mBlocksTransformed = 0; // wraps: only its remainder by K is used
    bool mTailSummed = false; // the pending set holds a sum
    QZVAudioBuffer<float> mTailOverlap, mHeadOverlap;
    bool mPartial = false;
    QZVAudioBuffer<float> mBlockOutput;
    bool mTailPending = false;
    uint32_t mTailProgress = 0;
    QZVArray<float> mInverseScratch;
    vQZV_FFT::Fwd_RtoC<float> mForward;
    vQZV_FFT::Inv_CtoR<float> mInverse;
    // The spectra of the last S input blocks, one slot a block: the block of age a (0 the newest)
    // in slot (newest - a) mod S. A slot holds each channel's spectrum, real parts then imaginary
    // (2 x 128 floats a channel), so one block's spectra sit together and each block writes one
    // slot once; the tail's sum reads the slots of its active partitions in ascending order.
    QZVArray<float> mInputSpectra;
    uint32_t mSlots = 0;        // S: the oldest block read is P - 3 blocks back, the head's 2
    uint32_t mSlotStride = 0;   // floats a slot: 2 x 128 a channel
    uint32_t mNewestSlot = 0;
    uint32_t mWrittenSlots = 0; // slots written since the last clear, up to S: what clear zeros
    // The rings' guards are a block long, so each sample written below it is stored twice, not
    // every one: the input ring is read from position 0 or 128 (it is consumed a block at a time)
    // for at most its fill of under 256, the output ring for at most a block from anywhere.
    QZVCircularBuffer<float> mInputRing;
    QZVCircularBuffer<float> mOutputRing; // finished tails of partitions 2 and up
    std::vector<const float*> mSources;   // per-call channel pointers, sized at construction
    // The tail's terms for one channel (input spectra, partition spectra) and the input spectra's
    // ages, sized at construction.
    std::vector<const float*> mTermXRe, mTermXIm, mTermHRe, mTermHIm;
    std::vector<const float*> mTermXRe1, mTermXIm1; // a second channel's, summed beside the first's
    // The later blocks' input spectra of the same partitions, block k's (from 1) from
    // (k - 1) x P, imaginary parts beside (see setBlocksPerPass).
    std::vector<const float*> mTermNextRe, mTermNextIm;
    std::vector<uint32_t> mTermAge;
    std::unique_ptr<TailLevel> mTail;
    // The spectra in use: mOwnSpectra (made at construction, so loadImpulse allocates nothing) or
    // mSharedSpectra. Shared spectra are released only by loadSharedImpulse and the destructor.
    std::unique_ptr<Spectra> mOwnSpectra;
    std::shared_ptr<const Spectra> mSharedSpectra;
    const Spectra* mFilter = nullptr;
    // This convolver's place in the process's count, spread over 32 bits (see passPhase).
    uint32_t mSpread = 0;
    // Input samples since the last non-zero one (saturating); after a clear, endless silence.
    uint32_t mSilentRun = UINT32_MAX;
    // The silent run from which everything held is zeros: both levels' reach (see process).
    uint32_t mSilentRunNeeded = 0;

private:
    // The call of zeros once everything held is zero: the bookkeeping of process without its sums.
    // output null: processZeros, whose caller writes the zeros itself.
    void processSilent(QZVAudioBuffer<float>* output, uint32_t n, uint32_t offset);
    // The second level's share of such a call: its positions and flags move as processTail's would.
    void processTailSilent(uint32_t n);
    // Transforms a response's partitions into out, with this convolver's transforms and scratch.
    void buildSpectra(Spectra& out, const float* taps, uint32_t count, float thresholdDb);
    // What both loads share once the spectra are in place.
    void useSpectra(const Spectra* spectra, const float* taps, uint32_t count);
    // Moves the newest slot on (a block's spectra go there) and returns it.
    float* advanceSlot();
    // Where the block of an age starts in mInputSpectra; age at most S - 1.
    size_t slotOffset(uint32_t age) const
    {
        return size_t(mNewestSlot >= age ? mNewestSlot - age : mNewestSlot + mSlots - age) * mSlotStride;
    }
    void clearTail();
    // Takes the call's input into the second level and leaves its output for the call's n samples
    // in mTail->callOutput.
    void processTail(const QZVAudioBuffer<float>& input, uint32_t n, uint32_t offset);
    // Sums the pending result's partitions up to `upTo`.
    void sumTail(uint32_t upTo);
    void finishTail();
    // The spectrum of X(t - age) of a channel; age 0 is the newest.
    const float* spectrumRe(uint32_t channel, uint32_t age) const
    {
        return mInputSpectra.data() + slotOffset(age) + size_t(channel) * 2 * kPartitionSize;
    }
    const float* spectrumIm(uint32_t channel, uint32_t age) const { return spectrumRe(channel, age) + kPartitionSize; }
    // acc(c) += H(p) X(t - age) for every channel, two channels per pass.
    void accumulate(uint32_t p, uint32_t age);
    void transformInputBlock();
    void advanceTail(uint32_t filled);
    // The pending tail's sum: the terms of partitions 2 and up (and the next blocks' as far as
    // they go, in the same pass), or, when a pass summed it ahead, its partition 2 alone (and the
    // next partition of each block summed ahead after it).
    void sumPending();
    // The pass that sums `blocks` blocks from the pending one.
    void sumBlocks(uint32_t blocks);
    // set += H(p) X(t - age) for every channel, over the terms in mTermHRe/Im and mTermAge.
    void sumTerms(uint32_t count, uint32_t set, uint32_t ageShift);
    // The set of the block `ahead` blocks after the pending one.
    uint32_t setAhead(uint32_t ahead) const
    {
        const uint32_t s = mTailSet + ahead;
        return s >= mBlocksPerPass ? s - mBlocksPerPass : s;
    }
    // Channel c of a tail set.
    float* tailSumRe(uint32_t set, uint32_t c) { return mTailSumRe.getChannel(set * mNumChannels + c); }
    float* tailSumIm(uint32_t set, uint32_t c) { return mTailSumIm.getChannel(set * mNumChannels + c); }
    void zeroTailSet(uint32_t set);
    // Drops the sums made ahead (their sets back to zeros), as when what they were made from is gone.
    void dropNextSum();
    void inverse(uint32_t channel);
    void zeroAccumulators();
};
