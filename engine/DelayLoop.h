#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVOversampler.h"
#include "dsp/QZVResettable.h"
#include "engine/DelayAB.h"
#include "engine/FilterStage.h"
#include "engine/TapeStage.h"
#include "engine/Wobble.h"
#include "processor/QZVAbstractDSP.h"
#include "productdef/generated/WYParameterIndices.h"

// The engine's feedback loop: the two delay lines, the tape stage, the feedback filter and the
// wobble, at the working rate (twice the host rate in high quality), in sub-blocks short enough that
// the feedback of one sub-block enters the next.
//
// Per line and sub-block: gated input + limited feedback -> delay line (with wobble) -> tape ->
// filter -> line output -> ping-pong routing and loop gate -> feedback ring, read back one
// sub-block plus the loop latency later, scaled by the line's feedback gain. Tape and filter act on
// every repeat again.
//
// The engine sets the members directly between sub-blocks. Everything is allocated at
// construction; runSubBlock, reset and the per-block parameter copy (after the first) allocate
// nothing, lock nothing and throw nothing. Audio thread only.
class DelayLoop : public QZVAudioBaseM
{
public:
    using ParameterSlot = QZVAbstractDSP::ParameterSlot;

    // Parameter indices the loop keeps its own copies of.
    static constexpr int32_t kKillAll = wy_parameter::kKillAll;
    static constexpr int32_t kKillFeedback = wy_parameter::kKillFeedback;
    static constexpr int32_t kFilterOnOff = wy_parameter::kFilterOnOff;
    static constexpr int32_t kFilterAmount = wy_parameter::kFilterAmount;
    static constexpr int32_t kFilterFreq = wy_parameter::kFilterFreq;
    static constexpr std::array<int32_t, 5> kLoopParameterIndices{kKillAll, kKillFeedback, kFilterOnOff,
                                                                   kFilterAmount, kFilterFreq};

    // The instant safety stage after the feedback limiter. The limiter's gain moves a few percent
    // per sample, so a click or the attack of a burst passes it almost untouched and, with the
    // feedback above 100 %, each repeat would grow. This stage acts on each sample alone: nothing
    // changes up to full scale (steady signals leave the limiter below -3 dB, so they never reach
    // it), above that it bends smoothly towards kFeedbackCeiling, which no feedback sample exceeds.
    static constexpr double kFeedbackKnee = 1.0;
    static constexpr double kFeedbackCeiling = 2.0;
    static double feedbackSafety(double x);

    // Rest. Once the loop's input and output have been exactly zero for kRestSeconds, whatever is
    // left inside it lies below the smallest normal float (kRestFloor): nothing a host can ever
    // hear, yet enough to keep every silence shortcut off for good (a filter's delays that cycle
    // at 1e-306 for ever, a make-up state that takes most of an hour to reach 0 dB). While the
    // loop rests, its signals are cleared below that floor wherever they enter a ring or a filter,
    // the feedback filter's and the tape emphasis's delays are cleared while they hear zeros, and
    // the limiter's and the make-up's states are set to their values for silence. The first non-zero input or output
    // sample ends the rest. What comes after a rest therefore differs from what would have come
    // without one at rounding level only: far below -120 dBFS (EngineRest measures it).
    static constexpr double kRestSeconds = 1.0;
    static constexpr double kRestFloor = 1.1754943508222875e-38; // the smallest normal float
    bool resting() const { return mResting; }

    // config: the host block size, the host rate, the engine's registry and its channel count.
    // highQualityRequest: non-zero asks for twice the rate (granted from 44.1 kHz up).
    // pannerLatency: frames at the host rate. parameters: the engine's records, copied into the
    // loop's map. Throws std::runtime_error "Delay frames too small" when 3.125 ms cannot hold the
    // latency plus 12 frames.
    DelayLoop(const QZVAudioConfig& config, uint32_t highQualityRequest, int32_t pannerLatency,
              const std::vector<ParameterSlot>& parameters);
    ~DelayLoop() override;

    void reset() override;
    // Copies the records of 19, 20, 28, 29 and 30 into the loop's map, creating missing entries
    // (only the first call allocates).
    void copyLoopParameters(const std::vector<ParameterSlot>& parameters);

    // One slice of the engine's block: io holds h host-rate frames of the line inputs (channel 0 line
    // A, channel 1 line B; a single channel feeds both) and receives the line outputs. h at most
    // mSubBlockLength / mFactor.
    void runSubBlock(QZVAudioBuffer<float>& io, uint32_t h);

    // The filter stage on x (n working-rate frames, in place), with the loop's filters, enables and
    // level matching.
    void filterStage(QZVAudioBuffer<double>& x, uint32_t n);
    // New filter corners and enable targets from the map's copies of 28, 29 and 30.
    void updateFilterTargets();
    // The loop's share of the engine's modulation reseed: wobble noise from hash, walks at 0, and
    // the tape noise reseeded in the next sub-block.
    void reseedModulation(uint32_t hash);

    uint8_t mHQ;
    int32_t mFactor;
    double mWorkingRate;
    int32_t mDelayFrames;
    TapeStage mTape;
    uint8_t mReseeded = 0;
    std::unique_ptr<QZVOversampler> mOversampler;
    int32_t mTotalLatency = 0;
    int32_t mLoopLatency = 0;
    int32_t mSubBlockLength = 0;
    QZVAudioConfig mSubBlockConfig;
    QZVEasingFloat<double> mLoopGate;
    QZVEasingFloat<double> mPingPong;
    DelayAB mLineA;
    DelayAB mLineB;
    QZVAudioBuffer<float> mUpBuffer;
    QZVAudioBuffer<double> mLoopSignal;
    QZVAudioBuffer<double> mGatedInput;
    QZVAudioBuffer<double> mFeedback;
    QZVCircularBuffer<float> mPreDelay;
    QZVCircularBuffer<double> mFeedbackRing;
    std::unique_ptr<QZVBiquadS<double>> mLowPass;
    std::unique_ptr<QZVBiquadS<double>> mHighPass;
    QZVAudioBuffer<double> mFilterSplit;
    QZVEasingFloat<double> mHighPassOn;
    QZVEasingFloat<double> mLowPassOn;
    QZVEasingFloat<double> mFilterOn;
    double mFilterTailMs = 0.0;
    uint8_t mFilterRunning = 0;
    LevelMatch mLevelMatch;
    QZVAudioBuffer<double> mLimiterBuffer;
    double mLimiterFall;
    double mLimiterRise;
    std::vector<double> mLimiterGain;
    // The last block fed the limiter zeros and left both gain states as they were: a block of zeros
    // changes nothing now (see limitFeedback). Blocks that were left out so.
    bool mLimiterSteady = false;
    uint64_t mSilentLimiterBlocks = 0;
    // Host-rate frames since the loop's input or output last held a non-zero sample, the count
    // from which the loop rests (kRestSeconds; UINT64_MAX never, for comparisons), and whether it
    // does.
    uint64_t mQuietFrames = 0;
    uint64_t mRestFrames = 0;
    bool mResting = false;
    // The rest's still part. Once the loop has rested through enough sub-blocks whose signal was
    // zero from the lines to the feedback ring that every ring it reads holds zeros, with the lines
    // and gates not moving, the limiter steady and the filters at rest, a sub-block of zeros leaves
    // the rings, gates, lines and limiter as they are, apart from positions in rings of zeros: only
    // what keeps time runs (the wobble's noise, the tape stage, the filter stage's rest). Normal
    // quality only (the converters keep their own time). Sub-blocks that ran so, so far.
    uint64_t mStillBlocks = 0;
    WobbleGenerator mWobble;
    std::map<int32_t, ParameterSlot> mLoopParameters;

    // Host-rate slices that the high-quality converters could not take or did not return whole;
    // such a slice comes out silent.
    uint32_t mFrameMismatches = 0;

private:
    void writePreDelay(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w);
    void gateLine(DelayAB& line, uint32_t j, uint32_t w);
    void limitFeedback(uint32_t w);
    // The filter stage through its enable, on the loop signal. Returns whether the signal is
    // guarded (no NaN, infinity or subnormal) afterwards, given a guarded signal before.
    bool runFilter(uint32_t w);
    void crossFeed(uint32_t w);
    void writeOutput(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w);
    // While resting: every sample of both loop channels below kRestFloor set to +0. Returns
    // whether both channels now hold zeros only.
    bool clearBelowRestFloor(uint32_t w);
    // Whether the next sub-block of zeros may run still (see mStillBlocks), and that sub-block.
    bool mayRunStill() const;
    static bool lineStill(const DelayAB& line);
    void runStill(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w);
    // Working-rate frames of zeros fed back in a row while resting (saturating at mStillFrom), and
    // how many make the feedback ring and the pre-delay hold zeros only.
    uint64_t mZeroFeedbackFrames = 0;
    uint64_t mStillFrom = 0;
    // The end of every sub-block: feedback into its ring, the output, the rest's count.
    void finishSubBlock(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w, bool quiet);
    float loopValue(int32_t index) const;
    bool filterParametersChanged() const;

    // Line j of the gated input, as the one-channel buffer the standby delay buffers take.
    QZVAudioBuffer<double> mGatedViewA;
    QZVAudioBuffer<double> mGatedViewB;
    // Host-rate scratch of both lines for the converters in high quality.
    QZVAudioBuffer<float> mHostScratch;
};
