#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVDirectConvolver.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVFIRDesigner.h"
#include "dsp/QZVPartitionedConvolver.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// The operations of an equaliser that takes its response as dB values at equally spaced points.
template <typename M>
class QZVFAMEQBase
{
public:
    virtual void setup(QZVAudioConfig config, uint32_t fftSize, bool linearPhase, M windowFactor) = 0;
    virtual ~QZVFAMEQBase() = default;
    virtual void reset() = 0;
    virtual void setCrossfadeTime(M milliseconds) = 0;
    virtual uint32_t getNumMagnitudes() const = 0;
    virtual void getBinFrequencies(M* out) const = 0;
    virtual void setMagnitudes(const M* dB) = 0;
    virtual void setCurve(M* frequencies, const M* dB, uint32_t count) = 0;
    virtual bool process(QZVAudioBuffer<float>& buffer, uint32_t n) = 0;
    virtual void process(QZVAudioBuffer<double>& buffer, uint32_t n) = 0;
};

// A multichannel equaliser with an arbitrary magnitude response: the dB curve is designed into an
// N-tap minimum- or linear-phase FIR and run through a zero-latency convolver (a direct FIR for
// N <= 256). Two filters take turns: a new curve goes into the idle one and the output crossfades
// over to it, so curve changes never click. A flat minimum-phase curve is a true bypass.
//
// Not a resettable unit: its owner calls reset. One thread at a time; nothing allocates after setup.
template <typename T, typename M>
class QZVFAMEQ : public QZVFAMEQBase<M>
{
public:
    QZVFAMEQ() = default;
    ~QZVFAMEQ() override = default;

    // fftSize: the tap count, a power of two. windowFactor scales the Kaiser window's beta.
    void setup(QZVAudioConfig config, uint32_t fftSize, bool linearPhase, M windowFactor) override;
    // Completes a pending change at once when no crossfade runs, and clears the filters' state.
    void reset() override;
    // 0 ms completes the next change within one block.
    void setCrossfadeTime(M milliseconds) override;
    uint32_t getNumMagnitudes() const override { return mM; }
    // k * sampleRate / N for k < M.
    void getBinFrequencies(M* out) const override;
    // M dB values (null: flat). During a crossfade the curve only waits; the last one wins.
    void setMagnitudes(const M* dB) override;
    // Designs the kernel of M dB values ahead, off the audio thread, without using it: a later
    // setMagnitudes with the same values takes it instead of designing (same taps, same output).
    void prepareMagnitudes(const M* dB);
    // Setup time: designs the kernel of M dB values and puts it in the filter the first process
    // runs, as if a setMagnitudes with them had just been installed; that process still installs
    // any later change without crossfade. The taps designed here are kept per process for the
    // length, phase, window and values, so equalisers built alike (every instance's first curve)
    // design them once: the same taps either way; and so are the filter's partition spectra.
    void installMagnitudesNow(const M* dB);

    // Designing off the audio thread (long minimum- or linear-phase filters; not the direct mode).
    // enableBackgroundDesign (setup time) allows it; the first design builds a third filter, the
    // staging one, and the design's own arrays. A designing thread waits for backgroundSlotFree, calls designInBackground, which
    // designs into the staging filter and hands it over; process takes it at its next install
    // point (not during a crossfade) and crossfades to it, leaving the old one for the next design.
    // Nothing is designed or transformed on the processing thread, and nothing waits there. The
    // staged filter's partition spectra are the process's, shared by every equaliser at the same
    // curve; the old filter keeps its reference until the next design replaces it on the design
    // thread (or the equaliser goes), so the audio thread never lets go of the last one.
    void enableBackgroundDesign();
    bool backgroundSlotFree() const { return mStageState.load(std::memory_order_acquire) == kStageFree; }
    // tag: the caller's number for the request; a staged filter tagged below the minimum set with
    // setMinimumStagedTag is dropped unheard.
    void designInBackground(const M* dB, uint64_t tag);
    // The processing thread: staged filters tagged below this are out of date.
    void setMinimumStagedTag(uint64_t tag) { mMinimumStagedTag = tag; }
    // Designs of a shaped (not flat) curve run by setMagnitudes or an install on the processing
    // thread (not prepareMagnitudes, installMagnitudesNow or designInBackground), for checks that a
    // thread designs nothing.
    uint64_t getProcessingThreadDesigns() const { return mProcessingThreadDesigns; }
    // Staged filters taken in so far.
    uint64_t getStagedInstalls() const { return mStagedInstalls; }

    // A curve of count (>= 1) points, frequencies ascending; interpolated on log frequency onto M
    // points from 0 Hz to Nyquist. The frequencies are clipped in place to [1 Hz, Nyquist].
    void setCurve(M* frequencies, const M* dB, uint32_t count) override;
    // In place, n at most the block size. False when the buffer was left as it came (flat
    // minimum-phase filter, no crossfade).
    bool process(QZVAudioBuffer<float>& buffer, uint32_t n) override;
    // Through float; a flat minimum-phase filter leaves the samples exactly as they were.
    void process(QZVAudioBuffer<double>& buffer, uint32_t n) override;

    uint32_t mNumChannels = 0;
    double mSampleRate = 0.0;
    QZVArray<float> mNewGains;
    std::unique_ptr<QZVEasingFloat<float>> mCrossfade; // 0: old filter, 1: new filter
    std::unique_ptr<QZVAudioBuffer<float>> mSecondOutput; // the old filter's path while fading
    std::unique_ptr<QZVAudioBuffer<float>> mFloatWork;
    std::unique_ptr<QZVPartitionedConvolver> mConvolverA, mConvolverB;
    std::unique_ptr<QZVDirectConvolver> mDirectA, mDirectB;
    std::unique_ptr<QZVFIRKernel> mPendingKernel;
    // prepareMagnitudes' kernel and the values it was designed from, until a setMagnitudes takes it.
    std::unique_ptr<QZVFIRKernel> mPreparedKernel;
    QZVArray<double> mPreparedPoints;
    bool mPrepared = false;
    bool mDesignPending = false;
    bool mInstallPending = false;
    bool mCrossfading = false;
    bool mAActive = false;
    bool mLinearPhase = false;
    bool mFirstInstall = false;
    bool mDirectMode = false;
    bool mActiveIsUnit = false;
    uint32_t mExtraCount = 0;
    QZVArray<double> mImpulse; // the designer's output; its first half is also setCurve's scratch
    QZVArray<double> mDbPoints;
    // The Kaiser window of the taps: the same for every equaliser of this length, phase and
    // window factor in the process, so made once and shared.
    std::shared_ptr<const QZVArray<double>> mWindow;
    QZVArray<float> mFloatImpulse;
    uint32_t mN = 0;
    uint32_t mM = 0;
    std::unique_ptr<QZVFIRDesigner> mDesigner;
    QZVArray<float> mOldGains;
    std::unique_ptr<QZVCircularBuffer<float>> mRampDelay; // linear phase: the ramp, N/2 late
    // Partitions this far below the largest tap are skipped at install.
    float partitionThresholdDb = -144.4944f;
    // Double-precision calls of zeros that only moved the resting filter on (see processZeros).
    uint64_t mZeroCalls = 0;

private:
    enum : int
    {
        kStageFree = 0,
        kStageReady = 1,
    };
    // The windowed float taps for dB values; false when they are a unit impulse (flat).
    bool designTaps(QZVFIRDesigner& designer, const double* dB, double* impulse, float* taps) const;
    bool takeStaged(bool withCrossfade);

    // The taps installMagnitudesNow took, shared with every equaliser that installed the same.
    struct SharedDesign;
    std::shared_ptr<const SharedDesign> mSharedDesign;
    double mWindowFactor = 0.0;

    bool mBackgroundEnabled = false;
    std::unique_ptr<QZVPartitionedConvolver> mStaging;
    std::unique_ptr<QZVFIRDesigner> mStageDesigner;
    QZVArray<double> mStageImpulse;
    QZVArray<float> mStageTaps;
    bool mStagedUnit = false;
    uint64_t mStagedTag = 0;
    std::atomic<int> mStageState{kStageFree};
    uint64_t mMinimumStagedTag = 0;
    uint64_t mProcessingThreadDesigns = 0;
    uint64_t mStagedInstalls = 0;

    // Zeros in while the filter rests on them (see QZVPartitionedConvolver::restsOnZeros): its
    // calls' bookkeeping alone, and +0 out, as the full path would give. False, nothing done, else.
    bool processZeros(QZVAudioBuffer<double>& buffer, uint32_t n);
    // False when the curve was flat: a unit kernel, nothing designed.
    bool designImpulse();
    // offAudioThread: the caller is not the audio thread (setup), so the filter may take the
    // process's shared spectra (see QZVPartitionedConvolver::loadSharedImpulse).
    void installImpulse(bool withCrossfade, bool offAudioThread = false);
    void switchToIdle(bool withCrossfade);
    void makeUnitKernel();
    // Returns whether the output is already guarded: the partitioned convolver ran, and it
    // sanitizes every sample it writes.
    bool runFilter(bool active, QZVAudioBuffer<float>& buffer, uint32_t n);
};

extern template class QZVFAMEQBase<double>;
extern template class QZVFAMEQ<float, double>;
