#pragma once

#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// The binaural placement stages that follow the level pan in QZV0031DSP: an interaural time
// difference, a level difference of the high band and a phase difference by all-pass chains. Each
// works in place on the panner's two working channels and reads the clipped per-sample pan
// position (-1 left .. +1 right).
//
// Every stage has a static form (copies, scalar gains, fixed filters) for as long as nothing
// moves, and a per-sample form only while the pan or the stage's own values ramp. Everything is
// sized at construction; process and clear allocate nothing and throw nothing.

namespace panner {

// Head radius over the speed of sound (0.0875 m / 344 m/s), in seconds.
inline constexpr double kHeadRadiusOverSpeed = 0.00025436046511627907;
// Samples of the delay stage's own latency: the interpolator reads this far behind its input.
inline constexpr uint32_t kDelayStageLatency = 3;
// The largest dry-path delay of the phase stage.
inline constexpr uint32_t kMaxPhaseDryDelay = 16;

// min(round(2 rate / 44100), 16): the phase stage's dry-path delay in samples.
uint32_t phaseDryDelay(double rate);
// 32 ceil(rate r/c (1 + pi/2)): the widest time difference at the largest scale, in samples.
uint32_t maxItdSamples(double rate);
// 2^round(log2(rate / 100)): samples between two designs of the phase chains while they move.
uint32_t phaseUpdateLength(double rate);

// The six-point, fifth-order interpolator of the delay stage: x points at x0, t in [0, 1); reads
// x[-2] .. x[3]. Exact for polynomials up to degree 4.
double interpolateSixPoint(const double* x, double t);

// Whether the pan position moves in this block: it ramps, or was given a new target.
struct PanMotion
{
    bool moving = false;
    double current = 0.0; // its value at the end of the block
    double target = 0.0;  // where it is heading
};

// Interaural time difference: the far ear's channel is read later from a history of both.
class PannerDelayStage
{
public:
    PannerDelayStage(const QZVAudioConfig& config);

    // The delay group's values; call when any of them or the pan target changed.
    void setParameters(bool on, float amountPercent, bool flip, float scaleIndex, double panTarget);
    void process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n);
    // Empties the history (zeros, full) and keeps the cached delay.
    void clear();

    double mRate;
    uint32_t mBlockSize;
    uint32_t mMaxDelay;
    QZVCircularBuffer<double> mHistory;
    QZVEasingFloat<double> mAmount;   // signed fraction
    QZVEasingFloat<double> mScale;    // 1 .. 32
    QZVEasingFloat<double> mFraction; // -0.5 .. 0.5: makes every movement end on a whole sample
    int32_t mCachedDelay = 0;         // positive delays the left channel
    bool mCachedDelayValid = false;
    QZVArray<double> mDelays;
    QZVArray<double> mScratch;

private:
    // (sin(theta) + theta) rate r/c, per unit of scale.
    double itdPerScale(double theta) const;
    // The taps a read may take past its position's run start (sixPoint's x[-2] .. x[3]).
    static constexpr uint32_t kHistoryRun = 6;
    // n samples of a channel's history from its oldest sample on (n at most a block).
    void copyHistory(uint32_t channel, uint32_t fromOldest, double* out, uint32_t n) const;
    void readStatic(double* left, double* right, uint32_t n);
    void readDynamic(double* left, double* right, const double* pan, uint32_t n);
};

// Interaural level difference: the content above 900 Hz is scaled per channel from a table.
class PannerSpectralStage
{
public:
    PannerSpectralStage(const QZVAudioConfig& config);

    void setParameters(bool on, float amountPercent, bool flip);
    void process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n);

    // The high-band gain at a signed position a x p, interpolated and clamped like the table.
    static double gainAt(double signedPosition);

    QZVBiquadM<double> mLowBand; // one first-order low-pass per channel, or a pass-through
    QZVEasingFloat<double> mAmount;
    QZVAudioBuffer<double> mLow;
    QZVArray<double> mProduct;
    QZVArray<double> mGainLeft;
    QZVArray<double> mGainRight;
    bool mLowPassOn = false;
};

// Interaural phase difference: each channel passes its own two-section all-pass chain, designed
// for the source angle (the left for phi, the right for -phi), mixed with a delayed dry path.
class PannerPhaseStage
{
public:
    PannerPhaseStage(const QZVAudioConfig& config);

    void setParameters(bool on, float amountPercent, bool flip, float range);
    void process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n);
    // Zeroes the dry-path delay.
    void clear();

    // The five coefficients (b0, b1, b2, a1, a2) of both sections for an angle in degrees.
    static void designChain(double rate, double degrees, double* coefficients);

    double mRate;
    uint32_t mDryDelay;     // D
    uint32_t mUpdateLength; // S
    QZVBiquad<double> mChainLeft;
    QZVBiquad<double> mChainRight;
    QZVEasingFloat<double> mAmount;
    QZVEasingFloat<double> mDryMix; // 1 dry only, 0 wet only
    QZVAudioBuffer<double> mDry;    // D kept samples, then the block
    QZVAudioBuffer<double> mWet;
    double mLoadedAngle = 0.0;      // the angle the chains were last designed for
    bool mLoadedValid = false;

private:
    void loadChains(double degrees);
    void mix(double* io, const double* wet, const double* dry, const double* mixValues, bool moving,
             double mixValue, uint32_t n);
};

} // namespace panner
