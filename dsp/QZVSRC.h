#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVFIRDesigner.h"
#include "vector/QZVArray.h"

// Converts multichannel audio between two rates whose ratio is whole or a ratio of whole numbers
// L/M, with one Kaiser-windowed sinc prototype designed at setup. Whole-number up-sampling filters
// the zero-stuffed signal, computing only the taps that meet stored frames (one polyphase branch
// per output phase); whole-number down-sampling computes only the kept outputs; other ratios run a
// polyphase filter. Setup allocates and designs (it can take long), so
// it never runs on the audio thread; processSrc allocates, locks and throws nothing once its
// arguments are valid.
//
// The double converter filters in double precision and converts the caller's float buffers on the
// way in and out; the float converter can skip filtering while its whole history is silent.
template <typename T>
class QZVSRC
{
public:
    // silenceDetect: only the single-precision converter of the DSP host uses it.
    explicit QZVSRC(bool silenceDetect = false) : mSilenceDetect(silenceDetect) {}

    // Exactly one of maxSourceLength and maxDestLength is given; both given returns 1 and leaves
    // the converter not set up. Throws on a second call and on rates out of bounds.
    uint16_t setup(const uint32_t* maxSourceLength, const uint32_t* maxDestLength, uint32_t channels,
                   uint32_t quality, uint32_t minPhase, double sourceRate, double destRate);

    // Delay in destination samples, as measured from input to output.
    double getLatency() const;

    // Refills the history with value: the output then starts at value instead of rising from zero.
    void reset(T value);

    // Converts sourceLength frames of input; output needs room for mDestCapacity frames.
    int processSrc(const QZVAudioBuffer<float>& input, uint32_t sourceLength, QZVAudioBuffer<float>& output,
                   uint32_t& destLength);

    // Ratios with larger reduced terms are approximated by the nearest fraction within it: their
    // filters would need millions of taps (44101 to 44100 Hz is 44100/44101). Every pair of the
    // usual rates up to 384 kHz stays below it. A whole-number ratio above it is refused.
    static constexpr uint32_t kMaxRatioTerm = 4096;

    bool mIsSilent = false;
    bool mSilenceDetect = false;
    uint32_t mSilentCount = 0;
    uint32_t mChannels = 0;
    bool mSetupSuccess = false;
    std::unique_ptr<QZVCircularBuffer<T>> mSourceCirc;
    uint32_t mMaxSourceLength = 0;
    std::unique_ptr<QZVAudioBuffer<T>> mSourceWork;
    std::unique_ptr<QZVAudioBuffer<T>> mDestWork;
    uint32_t mMaxDestLength = 0;
    uint32_t mDestCapacity = 0;
    double mSourceSr = 0.0;
    double mDestSr = 0.0;
    // The rational mode's positions wrap at these counts, which hold whole periods of the ratio.
    double mWrapSource = 0.0;
    double mWrapDest = 0.0;
    uint32_t mMode = 0; // 0 same rate, 1 up, 2 down
    double mRatio = 0.0;
    bool mIsFractional = false;
    uint32_t mUpFactor = 0;   // L
    uint32_t mDownFactor = 0; // M
    uint32_t mGcd = 0;
    double mStopbandDb = 0.0;
    double mCutoff = 0.0;
    double mKaiserBeta = 0.0;
    uint32_t mFilterLength = 0; // N
    uint32_t mMinPhase = 0;
    QZVArray<T> mCoefficients;
    uint32_t mPrefill = 0;
    uint32_t mSourcePos = 0;
    uint32_t mDestPos = 0;
    // Rational ratios: the filter's L polyphase branches laid out at setup, branch ph (taps
    // h[ph], h[ph + L], ...) at mRationalTaps + ph x mRationalStride, so a call gathers nothing.
    QZVArray<T> mRationalTaps;
    uint32_t mRationalStride = 0;
    // Taps of each branch: floor((N - ph) / L); and, in a call whose first output has branch 0
    // and reads from frame 0, the first output of branch ph and the frame it reads from.
    std::vector<uint32_t> mRationalLength;
    std::vector<uint32_t> mRationalFirstOutput;
    std::vector<uint32_t> mRationalFirstSource;
    // One call's outputs for the kernel's batched dot products, in branch order so that the
    // branch table streams through the cache once instead of being visited at random: entry e's
    // branch (offset into mRationalTaps), first stored frame (offset from the read position), tap
    // count and output frame. Sized at setup for mDestCapacity outputs; the kernel writes entry e
    // of channel j to mDotWork, whence it goes to frame mDotFrame[e].
    std::vector<uint32_t> mDotBranch;
    std::vector<uint32_t> mDotSource;
    std::vector<uint32_t> mDotTaps;
    std::vector<uint32_t> mDotFrame;
    std::unique_ptr<QZVAudioBuffer<T>> mDotWork;
    // Whole-number up-sampling by R as R polyphase branches: the zero-stuffed signal's filter taps
    // that meet stored frames, branch p (output frames p, p + R, ...) at mPhaseTaps + p x
    // mPhaseStride, mPhaseLength[p] long, reading from frame mPhaseStart[p]. Directly, not by FFT:
    // at the small blocks of a real-time host the FFT's fixed cost per call outweighs the taps.
    QZVArray<T> mPhaseTaps;
    uint32_t mPhaseStride = 0;
    std::vector<uint32_t> mPhaseLength;
    std::vector<uint32_t> mPhaseStart;

    // Frames after the read position where the first window of the down mode starts. 1 keeps every
    // window on stored frames and makes an up/down pair of one factor delay by a whole number of
    // base-rate samples.
    static constexpr uint32_t kDownWindowStart = 1;

private:
    void design(uint32_t quality);
    void plan(const uint32_t* maxSourceLength, const uint32_t* maxDestLength);
    void updateSilence(uint32_t sourceLength);
    void processRational(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength);
    void orderRationalOutputs(int64_t sourcePos, int64_t destPos, uint32_t count);
    void processUp(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength);
    void processDown(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength);
    void preparePhases();
};

extern template class QZVSRC<float>;
extern template class QZVSRC<double>;
