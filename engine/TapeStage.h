#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVFAMEQ.h"
#include "dsp/QZVOversampler.h"
#include "dsp/QZVResettable.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "engine/TrackedValue.h"
#include "dsp/QZVVSButterworth.h"
#include "engine/TapeCompander.h"
#include "engine/TapeSaturation.h"
#include "vector/QZVArray.h"

// The tape emulation inside the feedback loop: both lines (channel 0 line A, channel 1 line B) pass
// through it once per sub-block, so every repeat is coloured again.
//
// Signal order: random-walk compander, equaliser shaped from three tape curves, drive, saturation
// through a residual curve (emphasised, biased, oversampled in high quality), limiter, wet mix, two
// variable-slope high-pass filters and level corrections. Driven by two module values, the tape
// amount (0..2) and the lofi amount (0..1). At tape amount 0 it reduces to a transparent path whose
// delay equals that of the active path.
//
// Everything is built at construction, every building block registered with the configuration's
// registry; process and reset allocate nothing. Audio thread only, apart from the stage's own
// design thread: in real time the equaliser's curves (tens of thousands of points and taps at high
// rates) are designed there and crossfaded in when ready, the old curve playing meanwhile; offline
// they are designed in the block that changes them, so every render comes out the same.
class TapeStage
{
public:
    enum ModuleKey : int32_t
    {
        kTapeAmount = 0, // "Tape On/Off" x "Tape Amount" / 100, 0..2
        kLofiAmount = 1, // "Tape Lofi" / 200, 0..1
    };

    // A module value with the change marks the engine keeps for its parameters. The first value
    // after construction or reset is taken as it is.
    static void writeModuleValue(TrackedValue& tracked, float v)
    {
        if (tracked.takeAsIs)
        {
            tracked.take(v);
            tracked.takeAsIs = false;
        }
        else
            tracked.set(v);
    }

    // config: {block size = the loop's delay frames, the working rate, the loop's registry, 2};
    // highQuality adds the oversampled saturation path and its latency delay.
    TapeStage(const QZVAudioConfig& config, uint8_t highQuality);
    ~TapeStage();
    TapeStage(const TapeStage&) = delete;
    TapeStage& operator=(const TapeStage&) = delete;

    // In place on a two-channel buffer (a one-channel buffer is fanned out to both paths and
    // written back as their first channel); n at most the block size. Non-finite input never
    // leaves: it is cleaned on the way in and every unit cleans its own output. guardedInput: the
    // caller's io holds no NaN, infinity or subnormal in its first n frames (the loop's lines
    // guard what they read), so the way in needs no second pass.
    void process(QZVAudioBuffer<double>& io, uint32_t n, bool guardedInput = false);

    // Bias fades back in, limiter and oversampler histories cleared, the equaliser's latest curve
    // installed without crossfade and its histories cleared.
    void reset();

    // Real time (true) or offline (false, the default): where changed curves are designed. Called
    // before process; switching to offline designs the current curve again in the next block.
    void setBackgroundDesign(bool background);
    bool getBackgroundDesign() const { return mBackgroundDesign; }

    // Writes a module value (key 0 tape amount, key 1 lofi amount); other keys are ignored.
    void setModuleValue(int32_t key, float value);
    // The engine calls this after every process: clears the change marks of every module value.
    void clearModuleMarks();

    // The engine's modulation reseed: the compander's noise restarts from mNoiseSeed and its walk
    // from 0, so the same settings give the same pumping.
    void reseedNoise();

    // Frames the saturation oversampler adds (0 without high quality); the loop adds it to its
    // latency. The transparent path is delayed by the same amount.
    uint32_t getLatency() const;
    // Clears the latency delay's ring (high quality only): positions 0, zeros, full.
    void clearLatencyDelay();

    std::map<int32_t, TrackedValue> mModuleValues;
    int32_t mNoiseSeed = 0;
    const double* mResidualTable;

    // The equaliser's points: count, frequencies and the two curve lookups.
    uint32_t mNumPoints = 0;
    bool mPointsReady = false;
    QZVArray<double> mPointFrequencies;
    QZVArray<double> mLowerLookup;
    QZVArray<double> mUpperLookup;
    QZVFAMEQ<float, double> mEqualiser;
    QZVArray<double> mDrivePow;
    std::unique_ptr<QZVEasingFloat<double>> mDrive;
    std::unique_ptr<QZVEasingFloat<double>> mPostGain;
    std::unique_ptr<QZVEasingFloat<double>> mWet;
    double mCurveGain = 1.0;
    double mCurveExponent = 1.0;
    double mCurveDb[3];
    double mCurveExp[3];
    QZVEasingFloat<double> mPreGain;
    // Six channels of work space: the compander's levels, knees and detector (its temporaries,
    // used up when it returns) and then the saturation path's copy and residual, in the same
    // memory, so the saturation finds the lines the compander just touched in the cache.
    QZVAudioBuffer<double> mWork;
    QZVAudioBuffer<double> mSatBuffer; // channels 0 and 1 of mWork
    QZVAudioBuffer<double> mSatOut;    // channels 2 and 3 of mWork
    QZVAudioBuffer<float> mUpIn;
    QZVAudioBuffer<float> mUpOut;
    QZVArray<float> mResidualTableF;
    std::unique_ptr<QZVBiquadM<double>> mEmphasis;
    std::unique_ptr<QZVVSButterworth<double>> mWetHighPass;
    std::unique_ptr<QZVVSButterworth<double>> mDryHighPass;
    std::unique_ptr<QZVOversamplingStage> mSatOversampler; // high quality only
    TapeBias mBias;
    uint8_t mRamping = 0;
    QZVArray<double> mBoost;
    TapeLimiter mLimiter;
    TapeCompander mCompander;
    uint8_t mActive = 0;
    // Zeros in, while the saturation path rests (restsOnZeros): it would only compute zeros and
    // leave its states as they are, so it is left out. Blocks left out so.
    bool saturationRestsOnZeros() const;
    // For a loop at rest, whose input is exactly zero: the emphasis's delays, which may cycle far
    // below the smallest float for ever, to zero (DelayLoop::kRestSeconds).
    void clearRestingDelays();
    uint64_t mSilentSaturationBlocks = 0;
    // The last zero-input block found the bias's residual cancelled exactly (every wet sample 0)
    // at this bias and residual.
    bool mResidualCancels = false;
    double mResidualCancelsAt[2] = {0.0, 0.0};

    double mSampleRate;
    uint32_t mBlockSize;
    uint32_t mEqualiserLength; // the FIR length L; mNumPoints = L / 2

    // The equaliser's curve in dB at its points, as last rebuilt in a block (before its -60 dB
    // floor); curves designed on the design thread are kept there.
    QZVArray<double> mCurvePoints;

private:
    void updateModules();
    // The equaliser's points for a tape amount and lofi: the curve into points, floored into
    // floored (the lookups are scratch).
    void curvePoints(double amount, double lofi, double* lower, double* upper, double* points,
                     double* floored) const;
    void curvePoints(double amount, double lofi);
    // The design worker's job: the latest request, unless it was designed already.
    void designRequested();
    void stopDesignThread();
    void rebuildCurve(double amount, double lofi);
    void saturate(QZVAudioBuffer<double>& x, uint32_t n, double boost, double drivePow);
    bool oversampledResidual(uint32_t n);
    void delayDry(QZVAudioBuffer<double>& x, uint32_t n);
    QZVArray<double> mFlooredPoints;
    QZVArray<double> mScratch;
    std::unique_ptr<QZVAudioBuffer<double>> mFanOut; // a one-channel source's two paths

    // The curve the equaliser was last asked for, and whether a design thread's request is
    // outstanding since the last design on this thread.
    double mEqualiserAmount = 1.0;
    double mEqualiserLofi = 0.0;
    bool mBackgroundDesign = false;
    bool mRedesignHere = false;
    // Requests to the design thread: the latest amount and lofi (float bits, amount high), and their
    // number, which the thread waits on.
    std::atomic<uint64_t> mRequest{0};
    std::atomic<uint32_t> mRequestCount{0};
    std::atomic<bool> mStopDesign{false};
    // The design thread's own points and scratch.
    QZVArray<double> mDesignLower, mDesignUpper, mDesignPoints, mDesignFloored;
    uint32_t mDesignSeen = 0;
    // Curves are designed on the process's shared background lane.
    QZVSingleFunctionWorkThread mDesignWorker{QZVSingleFunctionWorkThread::Lane::background};
};
