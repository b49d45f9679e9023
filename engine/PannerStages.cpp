/*
 * Three stages that move a stereo signal off centre along a pan curve: one by a time difference
 * between the channels, one by the level of the band above a 900 Hz low-pass, one by the phase of
 * two all-pass chains. Each works in place and keeps its own signal memory. setParameters gives an
 * amount a new target, and each process call advances that amount once, then takes a per-sample or
 * per-interval path while the amount, or the pan under a non-zero amount, moves, and a cheaper
 * path once both are settled. Both paths have to agree where one hands over to the other.
 */
#include "engine/PannerStages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/QZVSanitize.h"
#include "engine/PannerSpectralTable.h"
#include "platform/Accelerate.h"
#include "vector/QZVSilence.h"
#include "vector/QZVKernel.h"

namespace panner {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;
// Every stage value glides at this rate per second: 0.15 s for a full unit.
constexpr double kStageSlope = 6.666666666666667;
// A full swing between the wet and the dry path takes 0.05 s, a third of the time of a stage's own
// glide.
constexpr double kDryMixSlope = 20.0;

// A block size of zero or below still gives buffers one frame long, so the frame limit in each
// process is at least 1.
uint32_t blockCapacity(int32_t blockSize)
{
    return static_cast<uint32_t>(std::max<int32_t>(blockSize, 1));
}

// The slope is per sample: at 48000 Hz, kStageSlope becomes about 0.000139, or 7200 samples for a
// full unit.
void configureSmoothing(QZVEasingFloat<double>& value, double perSecond, double rate)
{
    value.mSpan = 1.0;
    value.mSlope = perSecond / rate;
}

// The signed amount of a stage: percent / 100, negated when flipped, 0 when off.
double stageAmount(bool on, float amountPercent, bool flip)
{
    if (!on)
        return 0.0;
    const double a = double(amountPercent) * 0.01;
    return flip ? -a : a;
}

// Halves go away from zero on both sides (2.5 to 3, -2.5 to -3), so mirrored pan positions get
// mirrored delays.
double roundHalfAway(double v)
{
    return std::round(v);
}

// Fifth-order interpolation between x[0] and x[1] for t in [0, 1), reading x[-2] to x[3]. At t = 0
// it returns x[0] exactly, and at t = 1 the coefficients add up to x[1], so a read position can
// cross a sample without a step, and a whole-sample delay gives the same value as a plain copy.
inline double sixPoint(const double* x, double t)
{
    const double xm2 = x[-2], xm1 = x[-1], x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const double c1 = 16.0 * (x1 - xm1) + 2.0 * (xm2 - x2);
    const double c2 = -30.0 * x0 + 16.0 * (x1 + xm1) - xm2 - x2;
    const double c3 = -9.0 * xm2 + 7.0 * x3 + 39.0 * xm1 - 33.0 * x2 + 66.0 * x1 - 70.0 * x0;
    const double c4 = 13.0 * xm2 - 12.0 * x3 - 64.0 * xm1 + 61.0 * x2 + 126.0 * x0 - 124.0 * x1;
    const double c5 = 5.0 * (x3 - xm2) + 50.0 * (x1 - x0) + 25.0 * (xm1 - x2);
    return x0 + t / 24.0 * (c1 + t * (c2 + t * (c3 + t * (c4 + t * c5))));
}

} // namespace

// Two samples at 44100 Hz, scaled with the rate and rounded: 96000 Hz gives 4.35, so 4. The cap
// matters because process keeps this many samples in an array of kMaxPhaseDryDelay.
uint32_t phaseDryDelay(double rate)
{
    const double d = std::round(2.0 * rate / 44100.0);
    if (!(d > 0.0))
        return 0;
    return d >= double(kMaxPhaseDryDelay) ? kMaxPhaseDryDelay : uint32_t(d);
}

// The largest delay setParameters can ask for with the pan and the amount within -1 to 1:
// sin(theta) + theta peaks at 1 + pi/2 for theta = pi/2, and the largest scale is 2^5 = 32.
uint32_t maxItdSamples(double rate)
{
    return 32u * uint32_t(std::ceil(rate * kHeadRadiusOverSpeed * (1.0 + kHalfPi)));
}

// The power of two nearest to 10 ms on a logarithmic scale: 48000 Hz gives log2(480) = 8.91,
// rounded to 9, so 512 samples. A rate that yields nothing usable, NaN included, gives 1, so the
// interval loop in process always advances.
uint32_t phaseUpdateLength(double rate)
{
    const double e = std::round(std::log2(rate * 0.01));
    if (!(e > 0.0))
        return 1;
    return 1u << uint32_t(std::min(e, 20.0));
}

double interpolateSixPoint(const double* x, double t)
{
    return sixPoint(x, t);
}

// ---------------------------------------------------------------------------------------------
// Delay stage

PannerDelayStage::PannerDelayStage(const QZVAudioConfig& config)
    : mRate(config.sampleRate), mBlockSize(blockCapacity(config.blockSize)), mMaxDelay(maxItdSamples(config.sampleRate)),
      // Reads are six taps or runs of up to a block: a guard of six keeps every tap run
      // contiguous; a block's run that passes the ring's end is copied in two parts. A guard of a
      // block would make the runs contiguous too, but a fifth of every write would go twice, into
      // lines no cache holds by the next block.
      mHistory(2, mMaxDelay + mBlockSize + 5, true, kHistoryRun), mAmount(config), mScale(config),
      mFraction(config),
      mDelays(mBlockSize, true), mScratch(mBlockSize, true)
{
    configureSmoothing(mAmount, kStageSlope, mRate);
    configureSmoothing(mScale, kStageSlope, mRate);
    configureSmoothing(mFraction, kStageSlope, mRate);
}

// The spherical-head time difference in samples for a source at angle theta, in radians. It is odd
// in theta, so the sign of the result says which channel is late.
double PannerDelayStage::itdPerScale(double theta) const
{
    return (std::sin(theta) + theta) * mRate * kHeadRadiusOverSpeed;
}

void PannerDelayStage::setParameters(bool on, float amountPercent, bool flip, float scaleIndex, double panTarget)
{
    const double amount = stageAmount(on, amountPercent, flip);
    const double index = std::trunc(double(scaleIndex));
    // Indices 0 to 5 give factors 1, 2, 4, 8, 16 and 32. An index outside them, or NaN, gives 0,
    // which takes the time difference away.
    const double scale = index >= 0.0 && index <= 5.0 ? double(1u << uint32_t(index)) : 0.0;
    // The fraction makes the delay reached at the end of the movement a whole number of samples,
    // so the stage can return to plain copies without a step.
    const double itd = itdPerScale(panTarget * amount * kHalfPi) * scale;
    mAmount.setTarget(amount, 0.25);
    mScale.setTarget(scale, 0.25);
    // With a target delay of 12.3 samples the fraction glides to -0.3, and the sum settles at 12,
    // the same delay process rounds to for its plain copies.
    mFraction.setTarget(roundHalfAway(itd) - itd, 0.25);
}

void PannerDelayStage::process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n)
{
    n = std::min(n, mBlockSize);
    if (n == 0)
        return;
    const double* source[2] = {left, right};
    // The block goes into the history before anything is read, since left and right are
    // overwritten by the output and the shortest delays read from this very block.
    mHistory.write(source, 0, n);
    mAmount.process(n);
    mScale.process(n);
    mFraction.process(n);

    // mChanged holds the block on the dynamic path even when the glide has already ended, and it
    // is cleared only after that path has run.
    const bool ownMoving = mAmount.isEasing() || mAmount.mChanged || mScale.isEasing() || mScale.mChanged
                           || mFraction.isEasing() || mFraction.mChanged;
    // At amount 0 the angle is 0 wherever the pan goes, so a moving pan alone does not need the
    // interpolated reads.
    if (!ownMoving && (!motion.moving || mAmount.mValue == 0.0))
    {
        // The delay is worked out once per settled stretch and kept until a dynamic block drops
        // it. A pan position that changes therefore has to be reported through motion.moving, or
        // the old delay stays in use.
        if (!mCachedDelayValid)
        {
            const double d = roundHalfAway(itdPerScale(motion.current * mAmount.mValue * kHalfPi) * mScale.mValue);
            const double limit = double(mMaxDelay);
            mCachedDelay = int32_t(std::clamp(d, -limit, limit));
            mCachedDelayValid = true;
        }
        readStatic(left, right, n);
        return;
    }
    mCachedDelayValid = false;
    readDynamic(left, right, pan, n);
    mAmount.mChanged = mScale.mChanged = mFraction.mChanged = false;
}

void PannerDelayStage::copyHistory(uint32_t channel, uint32_t fromOldest, double* out, uint32_t n) const
{
    const uint32_t length = mHistory.getLength();
    const double* storage = mHistory.getStorage(channel);
    const uint32_t start = (mHistory.getReadPosition() + fromOldest) % length;
    // The run may go on into the guard, which repeats the ring's start. With length 100, guard 6,
    // start 90 and n = 30, the first part takes 16 samples up to index 105, and the remaining 14
    // start at index 6.
    const uint32_t first = std::min(n, length + mHistory.getGuard() - start);
    std::memcpy(out, storage + start, size_t(first) * sizeof(double));
    // The rest from the ring's start, where the samples after its end are stored.
    if (first < n)
        std::memcpy(out + first, storage + (start + first - length), size_t(n - first) * sizeof(double));
}

// A positive delay holds back the left channel and a negative one the right; the other channel
// gets the fixed latency alone. The block just written starts at length - n from the oldest
// sample, so both reads count back from there.
void PannerDelayStage::readStatic(double* left, double* right, uint32_t n)
{
    const uint32_t length = mHistory.getLength();
    const uint32_t delayLeft = kDelayStageLatency + uint32_t(std::max(mCachedDelay, 0));
    const uint32_t delayRight = kDelayStageLatency + uint32_t(std::max(-mCachedDelay, 0));
    copyHistory(0, length - n - delayLeft, left, n);
    copyHistory(1, length - n - delayRight, right, n);
}

// The per-sample form of the delay in setParameters: theta = pan * amount * pi/2, then (sin(theta)
// + theta) * rate * kHeadRadiusOverSpeed * scale + fraction, built up in place in d.
void PannerDelayStage::readDynamic(double* left, double* right, const double* pan, uint32_t n)
{
    double* theta = mScratch.data();
    double* d = mDelays.data();
    const double* amount = mAmount.mBuffer.data();
    const double* scale = mScale.mBuffer.data();
    const double* fraction = mFraction.mBuffer.data();

    vQZV_currentSIMD->vMul(pan, amount, theta, n);
    vQZV_currentSIMD->vsMul(theta, kHalfPi, theta, n);
    const int count = int(n);
    qzv::accel::vvsin(d, theta, &count);
    vQZV_currentSIMD->vAdd(theta, d, n);
    vQZV_currentSIMD->vsMul(d, mRate * kHeadRadiusOverSpeed, d, n);
    vQZV_currentSIMD->vMul(scale, d, n);
    vQZV_currentSIMD->vAdd(fraction, d, n);
    const double limit = double(mMaxDelay);
    // The fraction and the glides can carry the sum past the limit the ring was sized for, so it
    // is held there before it becomes a read position.
    vQZV_currentSIMD->vClip(d, -limit, limit, d, n);

    const uint32_t length = mHistory.getLength();
    const double* storageLeft = mHistory.getStorage(0);
    const double* storageRight = mHistory.getStorage(1);
    // Each read's six taps from two before its position, as a ring position whose run the guard
    // keeps contiguous.
    const uint32_t oldest = mHistory.getReadPosition();
    // The position counts from the oldest sample and has to be at least 2, or the unsigned sum
    // could wrap below zero. The sum stays under twice the ring's length, so one subtraction
    // replaces the modulo.
    const auto taps = [&](const double* storage, double floorPosition) {
        uint32_t p = oldest + uint32_t(floorPosition) - 2;
        p = p >= length ? p - length : p;
        return storage + p + 2;
    };
    const double newest = double(length - n);
    for (uint32_t k = 0; k < n; ++k)
    {
        // A NaN would otherwise reach the conversion to uint32_t, which is undefined for it.
        const double dk = std::isfinite(d[k]) ? d[k] : 0.0;
        // The latency has to be at least 3 samples, because the interpolation reads three samples
        // ahead of the floor. A delay of 2.25 on top of it puts the floor 3 samples further back
        // with t = 0.75.
        const double positionLeft = newest + double(k) - (double(kDelayStageLatency) + std::max(dk, 0.0));
        const double positionRight = newest + double(k) - (double(kDelayStageLatency) + std::max(-dk, 0.0));
        const double floorLeft = std::floor(positionLeft);
        const double floorRight = std::floor(positionRight);
        left[k] = sixPoint(taps(storageLeft, floorLeft), positionLeft - floorLeft);
        right[k] = sixPoint(taps(storageRight, floorRight), positionRight - floorRight);
    }
}

// Only the stored signal is forgotten; the glides and the cached delay follow the settings and
// stay.
void PannerDelayStage::clear()
{
    mHistory.clear();
}

// ---------------------------------------------------------------------------------------------
// Spectral stage

PannerSpectralStage::PannerSpectralStage(const QZVAudioConfig& config)
    : mLowBand(QZVAudioConfig{config.blockSize, config.sampleRate, config.resetter, 2}, 1, true), mAmount(config),
      mLow(2, blockCapacity(config.blockSize)), mProduct(blockCapacity(config.blockSize), true),
      mGainLeft(blockCapacity(config.blockSize), true), mGainRight(blockCapacity(config.blockSize), true)
{
    configureSmoothing(mAmount, kStageSlope, config.sampleRate);
    // The low-pass fades in and out at the same slope as the amount glides.
    for (auto& filter : mLowBand.mFilters)
        filter->mCrossfade->mSlope = kStageSlope / config.sampleRate;
}

// The table has one gain per percent from -100 to 100, linear in between: position 0.125 gives q =
// 112.5, halfway between entries 112 and 113. Positions beyond the ends take the end entry and NaN
// takes entry 0; below 200 the entry k + 1 is still inside the table.
double PannerSpectralStage::gainAt(double signedPosition)
{
    const double q = 100.0 + 100.0 * signedPosition;
    if (!(q > 0.0))
        return kSpectralPanGains[0];
    if (q >= 200.0)
        return kSpectralPanGains[200];
    const double i = std::floor(q);
    const uint32_t k = uint32_t(i);
    const double t = q - i;
    return kSpectralPanGains[k] + t * (kSpectralPanGains[k + 1] - kSpectralPanGains[k]);
}

void PannerSpectralStage::setParameters(bool on, float amountPercent, bool flip)
{
    const double amount = stageAmount(on, amountPercent, flip);
    mAmount.setTarget(amount, 0.25);
    const bool lowPass = on && amount != 0.0;
    // The filters are given a design only when the low-pass goes on or off, so moving the amount
    // between non-zero values does not disturb them.
    if (lowPass == mLowPassOn)
        return;
    mLowPassOn = lowPass;
    QZVFilterSpec spec;
    spec.type = kQZVButterworthLowPass;
    spec.frequency = 900.0;
    spec.order = 1.0;
    for (auto& filter : mLowBand.mFilters)
        filter->setFilters(&spec, lowPass ? 1u : 0u);
}

void PannerSpectralStage::process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n)
{
    n = std::min(n, mProduct.size());
    if (n == 0)
        return;
    mAmount.process(n);
    double* io[2] = {left, right};
    // At 0 % with the band filters passing through and at rest: both gains are the table's 1 at
    // the centre, and the channels are their input (the low band would be computed for nothing).
    const bool resting = qzv::silence::enabled() && !mAmount.isEasing() && !mAmount.mChanged && mAmount.mValue == 0.0 &&
                         mLowBand.mFilters.size() == 2 && mLowBand.mFilters[0]->passesThroughAtRest() &&
                         mLowBand.mFilters[1]->passesThroughAtRest();
    if (resting && gainAt(0.0 * motion.current) == 1.0 && gainAt(-(0.0 * motion.current)) == 1.0)
        return;
    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy(mLow.getChannel(c), io[c], size_t(n) * sizeof(double));
    // The low band is filtered in a copy, since the mix below needs the unfiltered input too. It
    // runs even when both gains turn out to be 1, so the filters' state follows the signal.
    mLowBand.processPair(mLow.getChannel(0), mLow.getChannel(1), n);

    const bool dynamic = mAmount.isEasing() || mAmount.mChanged || (motion.moving && mAmount.mValue != 0.0);
    if (dynamic)
    {
        double* product = mProduct.data();
        vQZV_currentSIMD->vMul(mAmount.mBuffer.data(), pan, product, n);
        // The two lookups mirror each other: the left gain is read at 100 - 100 * product and the
        // right at 100 + 100 * product, as gainAt(-ap) and gainAt(ap) do on the settled path.
        vQZV_currentSIMD->vTabi(product, -100.0, 100.0, kSpectralPanGains.data(), 201, mGainLeft.data(), n);
        vQZV_currentSIMD->vTabi(product, 100.0, 100.0, kSpectralPanGains.data(), 201, mGainRight.data(), n);
        const double* gains[2] = {mGainLeft.data(), mGainRight.data()};
        for (uint32_t c = 0; c < 2; ++c)
        {
            double* x = io[c];
            const double* low = mLow.getChannel(c);
            const double* g = gains[c];
            // The high band is x - low, so g * (x - low) + low is the input with only its high
            // band scaled; the low band keeps its level on both sides.
            for (uint32_t k = 0; k < n; ++k)
                x[k] = x[k] * g[k] + low[k] * (1.0 - g[k]);
        }
        mAmount.mChanged = false;
        return;
    }

    const double ap = mAmount.mValue * motion.current;
    const double gains[2] = {gainAt(-ap), gainAt(ap)};
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (gains[c] == 1.0)
            continue; // the high band keeps its level: the channel is the input
        vQZV_currentSIMD->vsMulsMulAdd(io[c], gains[c], mLow.getChannel(c), 1.0 - gains[c], io[c], n);
    }
}

// ---------------------------------------------------------------------------------------------
// Phase stage

PannerPhaseStage::PannerPhaseStage(const QZVAudioConfig& config)
    : mRate(config.sampleRate), mDryDelay(phaseDryDelay(config.sampleRate)),
      mUpdateLength(phaseUpdateLength(config.sampleRate)), mChainLeft(config, 2, true), mChainRight(config, 2, true),
      mAmount(config), mDryMix(config), mDry(2, blockCapacity(config.blockSize) + kMaxPhaseDryDelay),
      mWet(2, blockCapacity(config.blockSize))
{
    configureSmoothing(mAmount, kStageSlope, mRate);
    configureSmoothing(mDryMix, kDryMixSlope, mRate);
    // A design change crossfades over one update interval less a sample, so each new design has
    // taken over before the next one arrives.
    const double fadeLength = double(std::max<uint32_t>(mUpdateLength, 2) - 1);
    // At an update length of 512 the fade takes 511 samples. The minimum of 2 above keeps the
    // divisor at 1 or more.
    for (QZVBiquad<double>* chain : {&mChainLeft, &mChainRight})
    {
        chain->mCrossfade->mSpan = 1.0;
        chain->mCrossfade->mSlope = 1.0 / fadeLength;
    }
}

// Writes two all-pass sections of five coefficients (b0, b1, b2, a1, a2) to c for a signed angle
// phi in degrees. Each section joins two first-order all-passes whose corner frequencies f depend
// on phi; opposite angles give the two channels different phase and the same flat level.
void PannerPhaseStage::designChain(double rate, double phi, double* c)
{
    const double f[4] = {
        45.4015973226435 * std::exp(-0.00529196851684759 * phi) - 6.92842397926151 * std::exp(0.00515704151466791 * phi),
        305.938809942955 * std::exp(-0.00529718840150787 * phi) - 0.827082300965094 * std::exp(0.00740043447658395 * phi),
        2048.53078275491 * std::exp(-0.00527063595555952 * phi) + 15.7857459403904 * std::exp(-0.0137940069751989 * phi),
        16261.4119447209 * std::exp(-0.00639063868184977 * phi) + 314.983157175378 * std::exp(-0.0352867258812725 * phi),
    };
    for (uint32_t s = 0; s < 2; ++s)
    {
        double* k = c + 5 * s;
        const double fa = f[2 * s];
        const double fb = f[2 * s + 1];
        // A corner can vanish within the usable range: at 180 degrees the first one comes out at
        // about -0.016 Hz. Such a value cannot be divided by below, and NaN also counts as not
        // valid.
        const bool validA = fa >= 0.01;
        const bool validB = fb >= 0.01;
        const double xa = rate / (2.0 * kPi * fa);
        const double xb = rate / (2.0 * kPi * fb);
        if (validA && validB)
        {
            // The bilinear transform of both factors multiplied out: h = (1 + 2xa)(1 + 2xb) and a
            // = (1 - 2xa)(1 - 2xb). The numerator is the denominator in reverse order, which is
            // what makes the section all-pass, so any change has to keep that symmetry.
            const double h = 4.0 * xa * xb + 2.0 * xa + 2.0 * xb + 1.0;
            const double a = 4.0 * xa * xb - 2.0 * xa - 2.0 * xb + 1.0;
            const double b = 2.0 - 8.0 * xa * xb;
            k[0] = a / h;
            k[1] = b / h;
            k[2] = 1.0;
            k[3] = b / h;
            k[4] = a / h;
        }
        else if (validA || validB)
        {
            // The factor whose frequency vanished is -1: a first-order all-pass, negated.
            const double x = validA ? xa : xb;
            k[0] = (2.0 * x - 1.0) / (2.0 * x + 1.0);
            k[1] = -1.0;
            k[2] = 0.0;
            k[3] = (1.0 - 2.0 * x) / (1.0 + 2.0 * x);
            k[4] = 0.0;
        }
        else
        {
            // Two vanished factors are -1 times -1, so the section passes its input unchanged.
            k[0] = 1.0;
            k[1] = k[2] = k[3] = k[4] = 0.0;
        }
    }
}

void PannerPhaseStage::setParameters(bool on, float amountPercent, bool flip, float range)
{
    const double r = std::trunc(double(range));
    // Range 0 keeps the amount and range 1 doubles it, so a full pan at 100 % reaches 90 or 180
    // degrees. Other values switch the stage off.
    const double m = r == 0.0 ? 1.0 : r == 1.0 ? 2.0 : 0.0;
    const double amount = on ? stageAmount(true, amountPercent, flip) * m : 0.0;
    mAmount.setTarget(amount, 0.25);
    // At amount 0 the output fades to the delayed dry signal; with a non-zero amount it fades to
    // the chains alone.
    mDryMix.setTarget(amount == 0.0 ? 1.0 : 0.0, 0.25);
}

void PannerPhaseStage::loadChains(double degrees)
{
    // An unchanged angle must not mark the chains pending again, which would set off a crossfade
    // to the design they already have.
    if (mLoadedValid && degrees == mLoadedAngle)
        return;
    mLoadedValid = true;
    mLoadedAngle = degrees;
    double coefficients[2][10];
    uint32_t sections = 0;
    if (degrees != 0.0)
    {
        // The channels take opposite angles, so the phase difference between them changes sign
        // with the pan.
        designChain(mRate, degrees, coefficients[0]);
        designChain(mRate, -degrees, coefficients[1]);
        sections = 2;
    }
    QZVBiquad<double>* chains[2] = {&mChainLeft, &mChainRight};
    for (uint32_t c = 0; c < 2; ++c)
    {
        QZVBiquad<double>& chain = *chains[c];
        double* stored = chain.mCoefficients.data();
        // At angle 0 no section is active, and the stored coefficients are those of a pass-through
        // (b0 = 1, the rest 0).
        for (uint32_t i = 0; i < 10; ++i)
            stored[i] = sections != 0 ? coefficients[c][i] : (i % 5 == 0 ? 1.0 : 0.0);
        chain.mActiveSections = sections;
        chain.mPending = true; // the chain crossfades to it, or takes it once its running fade ends
    }
}

// mixValue is the share of the dry path. The settled ends 0 and 1 are plain copies, so io must not
// overlap the path being copied.
void PannerPhaseStage::mix(double* io, const double* wet, const double* dry, const double* mixValues, bool moving,
                           double mixValue, uint32_t n)
{
    if (moving)
    {
        for (uint32_t k = 0; k < n; ++k)
            io[k] = wet[k] + mixValues[k] * (dry[k] - wet[k]);
    }
    else if (mixValue == 0.0)
        std::memcpy(io, wet, size_t(n) * sizeof(double));
    else if (mixValue == 1.0)
        std::memcpy(io, dry, size_t(n) * sizeof(double));
    else
    {
        for (uint32_t k = 0; k < n; ++k)
            io[k] = wet[k] + mixValue * (dry[k] - wet[k]);
    }
}

void PannerPhaseStage::process(double* left, double* right, const double* pan, const PanMotion& motion, uint32_t n)
{
    n = std::min(n, mWet.mNumFrames);
    if (n == 0)
        return;
    double* io[2] = {left, right};
    mAmount.process(n);

    const bool dynamic = mAmount.isEasing() || mAmount.mChanged || (motion.moving && mAmount.mValue != 0.0);
    if (!dynamic)
    {
        mDryMix.process(n);
        // At 0 % the chains pass through at rest and the mix takes the dry path alone: the wet one
        // would be filtered for nothing, and the dry path (the input D samples late) is shifted in
        // place, the buffer keeping only the last D samples for the next block.
        if (!mDryMix.isEasing() && mDryMix.mValue == 1.0 && mChainLeft.passesThroughAtRest() &&
            mChainRight.passesThroughAtRest() && qzv::silence::enabled() && n >= mDryDelay)
        {
            // With D = 2, a buffer holding y z and the input a b c d, the output is y z a b and
            // the buffer is left with c d. The newest samples are saved first because the shift
            // overwrites them, and n >= D keeps n - D from wrapping.
            const size_t kept = size_t(mDryDelay) * sizeof(double);
            for (uint32_t c = 0; c < 2; ++c)
            {
                double* dry = mDry.getChannel(c);
                double last[kMaxPhaseDryDelay];
                std::memcpy(last, io[c] + (n - mDryDelay), kept);
                std::memmove(io[c] + mDryDelay, io[c], size_t(n - mDryDelay) * sizeof(double));
                std::memcpy(io[c], dry, kept);
                std::memcpy(dry, last, kept);
            }
            return;
        }
    }
    // The input is placed behind the D samples kept from the last block, so reading the buffer
    // from its start gives the input D samples late. This has to happen before the mix writes over
    // io.
    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy(mDry.getChannel(c) + mDryDelay, io[c], size_t(n) * sizeof(double));
    const auto copyWet = [&] {
        for (uint32_t c = 0; c < 2; ++c)
            std::memcpy(mWet.getChannel(c), io[c], size_t(n) * sizeof(double));
    };
    if (dynamic)
    {
        copyWet();
        const double* amount = mAmount.mBuffer.data();
        // With n = 1200 and an update length of 512 the pieces are 512, 512 and 176 samples long.
        // Each takes its design from the angle at its last sample, so the crossfade heads for
        // where the pan will be.
        for (uint32_t start = 0; start < n; start += mUpdateLength)
        {
            const uint32_t length = std::min(mUpdateLength, n - start);
            const uint32_t last = start + length - 1;
            loadChains(pan[last] * amount[last] * 90.0);
            // The dry mix advances piece by piece, so its buffer starts anew with each piece; that
            // is why the mix reads it without the start offset that the signal buffers need.
            mDryMix.process(length);
            const bool moving = mDryMix.isEasing();
            QZVBiquad<double>::processPair(mChainLeft, mChainRight, mWet.getChannel(0) + start,
                                           mWet.getChannel(1) + start, length);
            for (uint32_t c = 0; c < 2; ++c)
            {
                double* wet = mWet.getChannel(c) + start;
                mix(io[c] + start, wet, mDry.getChannel(c) + start, mDryMix.mBuffer.data(), moving, mDryMix.mValue,
                    length);
            }
        }
        mAmount.mChanged = false;
    }
    else
    {
        // mDryMix has moved on above.
        const bool moving = mDryMix.isEasing();
        if (!moving && mDryMix.mValue == 1.0 && mChainLeft.passesThroughAtRest() && mChainRight.passesThroughAtRest() &&
            qzv::silence::enabled())
        {
            // A block shorter than D: the dry path through the buffer.
            for (uint32_t c = 0; c < 2; ++c)
                std::memcpy(io[c], mDry.getChannel(c), size_t(n) * sizeof(double));
        }
        else
        {
            // No design is loaded on the settled path: the chains keep the one from the last
            // dynamic piece, which was made for the angle at its final sample.
            copyWet();
            QZVBiquad<double>::processPair(mChainLeft, mChainRight, mWet.getChannel(0), mWet.getChannel(1), n);
            for (uint32_t c = 0; c < 2; ++c)
            {
                double* wet = mWet.getChannel(c);
                mix(io[c], wet, mDry.getChannel(c), mDryMix.mBuffer.data(), moving, mDryMix.mValue, n);
            }
        }
    }

    // The newest D samples become the start of the next block's dry path.
    for (uint32_t c = 0; c < 2; ++c)
        std::memmove(mDry.getChannel(c), mDry.getChannel(c) + n, size_t(mDryDelay) * sizeof(double));
}

// Zeros the whole dry buffer, the D samples carried over from the last block included, so the next
// block's dry path starts from silence.
void PannerPhaseStage::clear()
{
    for (uint32_t c = 0; c < 2; ++c)
        vQZV_currentSIMD->vClr(mDry.getChannel(c), mDry.mNumFrames);
}

} // namespace panner
