#pragma once

#include <cstdint>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// The loop's feedback filter: a high-pass and a low-pass on both line signals, each with its own
// smooth enable, followed by a slowly adapting make-up gain (at most +-12 dB) that keeps the
// filtered repeats about as loud as the unfiltered ones. Loudness is a half-second RMS above about
// 500 Hz, summed over both lines; a running sum keeps it O(1) per sample.

// Loudness of a multichannel signal over a sliding window.
class LevelDetector
{
public:
    // config: the sub-block length, the rate, the registry of the weighting filter and the channel
    // count it weights; window: W frames.
    LevelDetector(const QZVAudioConfig& config, int32_t window);

    // Fills mLevel[0 .. n) with the RMS over the last W frames of x, weighted by a first-order
    // high-pass at 500 Hz. scratch has at least the detector's channel count and n frames.
    void measureLevel(const QZVAudioBuffer<double>& x, QZVAudioBuffer<double>& scratch, uint32_t n);
    // measureLevel in two steps, so that two detectors' running sums can go side by side
    // (finishLevels): beginLevel takes x's squares into the window (scratch is free again when it
    // returns) and returns whether mLevel still waits for finishLevel; only this detector's
    // finishLevel may come between. Together they are measureLevel.
    bool beginLevel(const QZVAudioBuffer<double>& x, QZVAudioBuffer<double>& scratch, uint32_t n);
    void finishLevel();
    // Whether beginLevel of x for n frames would weight x by its filters' guarded pass, so that
    // the two filters may run in a chain of the kernel into out instead (filterStage); then
    // beginWeighted(2, out, 2, n) is the rest of beginLevel.
    bool weightingChainable(const QZVAudioBuffer<double>& x, const QZVAudioBuffer<double>& out, uint32_t n) const;
    // beginLevel from its weighting on: scratch holds the weighted channels (of inputChannels in x).
    bool beginWeighted(uint32_t inputChannels, QZVAudioBuffer<double>& scratch, uint32_t channels, uint32_t n);
    // a.finishLevel() and b.finishLevel(), the two running sums in one loop: each waits a few
    // latencies on its previous sample, which the other's fills.
    static void finishLevels(LevelDetector& a, LevelDetector& b);
    // Forgets the window: ring full of zeros, running sum 0.
    void clear();
    // Zeros in would take measureLevel's silence shortcut (x aside); passZeros takes it.
    bool restsOnZeros() const;
    void passZeros(uint32_t n);

    QZVArray<double> mLevel;
    int32_t mWindow;
    QZVCircularBuffer<double> mSquares;
    QZVBiquadM<double> mWeighting;
    double mRunningSum = 0.0;
    // Squares written since the last non-zero one (saturating; a cleared ring holds zeros only).
    // From the ring's length on, silence leaves the window at 0 without summing (measureLevel).
    uint32_t mSquaresZeroRun = UINT32_MAX;
    uint64_t mSilentBlocks = 0;

private:
    // What beginLevel left for finishLevel: the frames, the first whose sum is exactly 0 and the
    // normalisation of the sum of squares.
    uint32_t mPendingFrames = 0;
    uint32_t mPendingExactFrom = 0;
    double mPendingNorm = 0.0;
    // The squares' ring from its oldest entry on: the start of a run of at most a block, stored
    // contiguously (the ring's guard is one block long).
    const double* squaresAt(uint32_t fromOldest) const;
    // The running sum over frames [from, to) of the pending block into mLevel; returns the sum.
    double runningSum(double running, uint32_t from, uint32_t to);
    // Levels from mLevel's sums; the pending block done.
    void finishFrom(double running);
};

// The make-up gain state: two detectors and the smoothed level difference.
class LevelMatch
{
public:
    // config: the sub-block length, the working rate, the loop's registry and the line count.
    explicit LevelMatch(const QZVAudioConfig& config);

    // Gain of x from the levels the two detectors measured for these n frames.
    void applyMakeUp(QZVAudioBuffer<double>& x, uint32_t n);
    // Both windows forgotten; mMatchDb is kept (the filter switching off keeps it).
    void clearDetectors();
    // The loop rests (DelayLoop::kRestSeconds): a make-up within kRestDb of 0 dB becomes exactly
    // 0 dB, where in silence the state would take most of an hour (a tenth per 10 s) to get there.
    // The gain then differs from the unrested one by at most 1.2e-7 of the signal, -139 dB.
    void rest();
    static constexpr double kRestDb = 1e-6;
    // Both detectors would find zeros into a silent window and the make-up would leave its gain
    // at exactly 1 (each one's own silence shortcut): restsOnZeros; passZeros moves them on as
    // those shortcuts would.
    bool restsOnZeros() const;
    void passZeros(uint32_t n);

    double mMatchRate;
    int32_t mMatchWindow;
    // e^2 in [0, 36] dB^2 mapped linearly to the time in samples in which the difference shrinks to a
    // tenth: input low and high, output at both ends, slope and intercept.
    double mMatchSpeedMap[6];
    QZVAudioBuffer<double> mMatchScratch;
    LevelDetector mDetectIn;
    LevelDetector mDetectOut;
    double mMatchDb = 0.0;
    // The last block had both levels silent, started and ended without make-up and applied a gain
    // of exactly 1 throughout: another such block leaves x and the state as they are. Blocks left
    // out so.
    bool mSteady = false;
    uint64_t mSilentBlocks = 0;
};

// The filter stage on x (n frames, in place): level before, high-pass and low-pass through their
// enables, level after, make-up gain. scratch (the loop's gated-input buffer, free at this point)
// holds the filters' wet copies. The enables must already have been advanced for n frames.
void filterStage(QZVAudioBuffer<double>& x, uint32_t n, QZVBiquadS<double>& highPass, QZVBiquadS<double>& lowPass,
                 const QZVEasingFloat<double>& highPassOn, const QZVEasingFloat<double>& lowPassOn,
                 QZVAudioBuffer<double>& scratch, LevelMatch& match);

// The filter's corners from "Filter On/Off", "Filter Amount" (0..100) and "Filter Freq"
// (20..20000 Hz), rounded to 0.1 Hz. Off, or amount 0, gives 20 Hz and 20000 Hz: no filtering. At
// amount 100 the band is half an octave wide.
struct FilterCorners
{
    float lowPass = 20000.0f;
    float highPass = 20.0f;
};
FilterCorners filterCorners(float onOff, float amount, float frequency);
