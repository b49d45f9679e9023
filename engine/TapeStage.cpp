#include "engine/TapeStage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <bit>
#include <chrono>
#include <cstring>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "engine/TapeCurves.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

uint32_t frames(const QZVAudioConfig& config)
{
    return static_cast<uint32_t>(std::max(config.blockSize, 1));
}

QZVAudioConfig withChannels(const QZVAudioConfig& config, uint32_t channels)
{
    return QZVAudioConfig{config.blockSize, config.sampleRate, config.resetter, channels};
}

// 8192 taps up to 48 kHz, doubled per octave above, so the tap spacing in Hz stays the curves'.
uint32_t equaliserLength(double rate)
{
    const double octaves = std::ceil(std::max(std::log2(rate / 48000.0), 0.0));
    return 8192u << static_cast<uint32_t>(std::min(octaves, 4.0));
}

// x *= ramp per sample while it eases, else by its value unless that is 1.
void applyGain(const QZVEasingFloat<double>& gain, double* x, uint32_t n)
{
    if (gain.isEasing())
        vQZV_currentSIMD->vMul(gain.mBuffer.data(), x, n);
    else if (gain.mValue != 1.0)
        vQZV_currentSIMD->vsMul(x, gain.mValue, x, n);
}

constexpr double kBoostBase = 1.412537544622754; // +3 dB at full bias and wet
constexpr double kBoostLn = 0.3453877639491066;  // ln of it
constexpr double kFloorDb = -60.0;

} // namespace

TapeStage::TapeStage(const QZVAudioConfig& config, uint8_t highQuality)
    : mResidualTable(tape::kResidualCurve),
      mDrivePow(frames(config), true),
      mDrive(std::make_unique<QZVEasingFloat<double>>(config)),
      mPostGain(std::make_unique<QZVEasingFloat<double>>(config)),
      mWet(std::make_unique<QZVEasingFloat<double>>(config)),
      mPreGain(config),
      mWork(6, frames(config)),
      mSatBuffer(mWork, 0, 2),
      mSatOut(mWork, 2, 4),
      // Sized for the oversampler below; a placeholder frame without it.
      mUpIn(2, 1u),
      mUpOut(2, 1u),
      mEmphasis(std::make_unique<QZVBiquadM<double>>(withChannels(config, 2), 4, false)),
      mWetHighPass(std::make_unique<QZVVSButterworth<double>>(withChannels(config, 2))),
      mDryHighPass(std::make_unique<QZVVSButterworth<double>>(withChannels(config, 2))),
      mBias(config),
      mBoost(frames(config), true),
      mLimiter(config.sampleRate, 2),
      mCompander(withChannels(config, 2)),
      mSampleRate(config.sampleRate),
      mBlockSize(frames(config)),
      mEqualiserLength(equaliserLength(config.sampleRate)),
      mScratch(frames(config), true)
{
    mCompander.useWorkSpace(mWork);

    // The equaliser: minimum phase, one magnitude per point from 0 Hz up to below Nyquist.
    mEqualiser.setup(withChannels(config, 2), mEqualiserLength, false, 1.0);
    mNumPoints = mEqualiser.getNumMagnitudes();
    mPointFrequencies = QZVArray<double>(mNumPoints, true);
    mLowerLookup = QZVArray<double>(mNumPoints, true);
    mUpperLookup = QZVArray<double>(mNumPoints, true);
    mCurvePoints = QZVArray<double>(mNumPoints, true);
    mFlooredPoints = QZVArray<double>(mNumPoints, true);
    mEqualiser.getBinFrequencies(mPointFrequencies.data());
    mPointsReady = true;

    // Drive: +11.835 dB in 150 ms; the gains: a unit in 150 ms.
    mDrive->setRampTime(3.9063697561391932, 150.0);
    mPostGain->setRampTime(1.0, 150.0);
    mWet->setRampTime(1.0, 150.0);
    mPreGain.setRampTime(1.0, 150.0);
    for (QZVEasingFloat<double>* v : {mDrive.get(), mPostGain.get(), mWet.get(), &mPreGain})
    {
        v->jumpTo(1.0);
        v->reset(); // the first targets are taken at once
    }

    for (uint32_t c = 0; c < 3; ++c)
    {
        mCurveDb[c] = tape::kCurveLevelDb[c];
        mCurveExp[c] = tape::kCurveExponent[c];
    }

    if (highQuality)
    {
        mSatOversampler = std::make_unique<QZVOversamplingStage>(mBlockSize, 2, config.sampleRate);
        const QZVOversampler& o = mSatOversampler->mOversampler;
        mUpIn.setSize(std::max(mBlockSize, o.mDown.mDestCapacity));
        mUpOut.setSize(std::max(mBlockSize * mSatOversampler->mFactor, o.mUp.mDestCapacity));
        mResidualTableF = QZVArray<float>(tape::kResidualPoints, true);
        for (uint32_t k = 0; k < tape::kResidualPoints; ++k)
            mResidualTableF[k] = static_cast<float>(mResidualTable[k]);
        mSatOversampler->mOversampler.reset(0.0f, 0.0f);
    }

    // Emphasis before the curve: more low end and top into the saturation, less level.
    QZVFilterSpec emphasis[4];
    emphasis[0].type = kQZVLowShelf;
    emphasis[0].frequency = 45.0;
    emphasis[0].gain = 7.5;
    emphasis[0].q = 0.5;
    emphasis[1].type = kQZVHighShelf;
    emphasis[1].frequency = 8000.0;
    emphasis[1].gain = 3.5;
    emphasis[1].q = 0.5;
    emphasis[2].type = kQZVGain;
    emphasis[2].gain = -1.5;
    emphasis[3].type = kQZVPhase;
    emphasis[3].frequency = 33.27;
    for (auto& f : mEmphasis->mFilters)
        f->setFilters(emphasis, 4);

    mDryHighPass->mFilterType = kQZVButterworthHighPass;
    mWetHighPass->mFilterType = kQZVButterworthHighPass;

    // The parameters' defaults: tape amount 1, lofi 0, both applied by the first block.
    TrackedValue amount;
    amount.value = amount.previous = 1.0f;
    amount.changed = true;
    TrackedValue lofi;
    lofi.changed = true;
    mModuleValues.emplace(kTapeAmount, amount);
    mModuleValues.emplace(kLofiAmount, lofi);
    // The equaliser's kernel for those defaults, designed and installed here rather than on the
    // audio thread: the first block keeps it unless the host's values differ.
    curvePoints(1.0, 0.0);
    mEqualiser.installMagnitudesNow(mFlooredPoints.data());
    mEqualiserAmount = 1.0;
    mEqualiserLofi = 0.0;

    mFanOut = std::make_unique<QZVAudioBuffer<double>>(2, mBlockSize);

    mEqualiser.enableBackgroundDesign();
    // Holds only the stage's address, so it is stored in place.
    mDesignWorker.setJob([this] { designRequested(); });
}

TapeStage::~TapeStage()
{
    stopDesignThread();
}

void TapeStage::stopDesignThread()
{
    mStopDesign.store(true);
    mDesignWorker.stop();
}

void TapeStage::designRequested()
{
    // The staging filter is busy while the audio thread has not taken the last design, which
    // it does between crossfades: poll, at most a crossfade's time.
    while (!mEqualiser.backgroundSlotFree())
    {
        if (mStopDesign.load())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mStopDesign.load())
        return;
    const uint32_t count = mRequestCount.load(std::memory_order_acquire);
    if (count == mDesignSeen)
        return;
    // The worker's own arrays, made by its first design rather than when the stage is built.
    if (mDesignPoints.size() != mNumPoints)
    {
        mDesignLower = QZVArray<double>(mNumPoints, true);
        mDesignUpper = QZVArray<double>(mNumPoints, true);
        mDesignPoints = QZVArray<double>(mNumPoints, true);
        mDesignFloored = QZVArray<double>(mNumPoints, true);
    }
    const uint64_t request = mRequest.load(std::memory_order_acquire);
    const double amount = double(std::bit_cast<float>(uint32_t(request >> 32)));
    const double lofi = double(std::bit_cast<float>(uint32_t(request)));
    curvePoints(amount, lofi, mDesignLower.data(), mDesignUpper.data(), mDesignPoints.data(),
                mDesignFloored.data());
    mEqualiser.designInBackground(mDesignFloored.data(), count);
    mDesignSeen = count;
}

void TapeStage::setBackgroundDesign(bool background)
{
    // Without a worker thread (the system refused one) every curve is designed in its block.
    background = background && mDesignWorker.threaded();
    if (mBackgroundDesign && !background)
        mRedesignHere = true;
    mBackgroundDesign = background;
}

void TapeStage::setModuleValue(int32_t key, float value)
{
    const auto it = mModuleValues.find(key);
    if (it == mModuleValues.end())
        return;
    // A NaN amount has no meaning; the stage keeps the last one.
    if (!std::isfinite(value))
        return;
    writeModuleValue(it->second, value);
}

void TapeStage::clearModuleMarks()
{
    for (auto& [key, v] : mModuleValues)
        v.clearMarks();
}

void TapeStage::reseedNoise()
{
    mCompander.reseed(static_cast<uint32_t>(mNoiseSeed));
}

uint32_t TapeStage::getLatency() const
{
    return mSatOversampler ? mSatOversampler->mOversampler.mLatency : 0u;
}

void TapeStage::clearLatencyDelay()
{
    if (mSatOversampler)
        mSatOversampler->mDelay.clear();
}

void TapeStage::reset()
{
    mBias.mBiasEnable->jumpTo(0.0);
    mBias.mBiasEnable->setTarget(1.0, 0.25);
    mLimiter.reset();
    if (mSatOversampler)
        mSatOversampler->mOversampler.reset(0.0f, 0.0f);
    mEqualiser.reset();
    mActive = 0;
}

void TapeStage::curvePoints(double amount, double lofi, double* lower, double* upper, double* points,
                            double* floored) const
{
    if (amount > 0.0)
        tape::blendedCurve(amount, lofi, mPointFrequencies.data(), lower, upper, points, mNumPoints);
    else
        vQZV_currentSIMD->vFill(points, 0.0, mNumPoints);
    // The equaliser's floor: deeper cuts than -60 dB only cost precision in the minimum-phase design.
    vQZV_currentSIMD->vClip(points, kFloorDb, 1.0e300, floored, mNumPoints);
}

void TapeStage::curvePoints(double amount, double lofi)
{
    curvePoints(amount, lofi, mLowerLookup.data(), mUpperLookup.data(), mCurvePoints.data(), mFlooredPoints.data());
}

void TapeStage::rebuildCurve(double amount, double lofi)
{
    if (amount > 0.0)
    {
        const tape::CurveBlend b = tape::curveBlend(lofi);
        const double gLo = std::pow(10.0, mCurveDb[b.lower] / 20.0);
        const double gHi = std::pow(10.0, mCurveDb[b.upper] / 20.0);
        // The linear gains are blended, not the dB values.
        mCurveGain = gLo + b.beta * (gHi - gLo);
        mCurveExponent = mCurveExp[b.lower] + b.beta * (mCurveExp[b.upper] - mCurveExp[b.lower]);
    }
    // The curve the equaliser already has or is being given needs no second design.
    if (amount == mEqualiserAmount && lofi == mEqualiserLofi && !mRedesignHere)
        return;
    mEqualiserAmount = amount;
    mEqualiserLofi = lofi;
    if (mBackgroundDesign && amount == 0.0)
    {
        // Flat: a unit filter, nothing to design or transform, so it takes effect in this block.
        mEqualiser.setMinimumStagedTag(uint64_t(mRequestCount.load(std::memory_order_relaxed)) + 1);
        mEqualiser.setMagnitudes(nullptr);
        return;
    }
    if (mBackgroundDesign)
    {
        const uint64_t request = (uint64_t(std::bit_cast<uint32_t>(float(amount))) << 32) |
                                 uint64_t(std::bit_cast<uint32_t>(float(lofi)));
        mRequest.store(request, std::memory_order_relaxed);
        mRequestCount.fetch_add(1, std::memory_order_release);
        // Hands the design to the shared background lane (a futex wake: nothing here waits).
        mDesignWorker.trigger();
        return;
    }
    // Here, in this block: designs the thread finishes later for older requests are dropped.
    mRedesignHere = false;
    mEqualiser.setMinimumStagedTag(uint64_t(mRequestCount.load(std::memory_order_relaxed)) + 1);
    curvePoints(amount, lofi);
    mEqualiser.setMagnitudes(mFlooredPoints.data());
}

void TapeStage::updateModules()
{
    // Both entries exist from construction on; find never inserts, so nothing allocates here.
    const auto amountEntry = mModuleValues.find(kTapeAmount);
    const auto lofiEntry = mModuleValues.find(kLofiAmount);
    if (amountEntry == mModuleValues.end() || lofiEntry == mModuleValues.end())
        return;
    TrackedValue& amountValue = amountEntry->second;
    TrackedValue& lofiValue = lofiEntry->second;
    const double a = std::clamp(double(amountValue.value), 0.0, 2.0);
    const double l = std::clamp(double(lofiValue.value), 0.0, 1.0);
    const bool amountChanged = amountValue.changed;
    if (!amountChanged && !lofiValue.changed)
    {
        // Offline again after real time: the curve the thread may still be designing is made here.
        if (mRedesignHere)
            rebuildCurve(a, l);
        return;
    }

    rebuildCurve(a, l);
    if (a != 0.0)
    {
        mDryHighPass->setParameters(70.0 * l * l + 18.0, 2.0 * std::min(a, 1.0), 1.75 * l * l * l);
        mWetHighPass->setParameters(70.0 * l * l + 18.0, 2.0 * std::min(a, 1.0), 1.75 * l * l * l);
    }
    else
    {
        mDryHighPass->setParameters(0.0, 0.0, 0.0);
        mWetHighPass->setParameters(0.0, 0.0, 0.0);
    }
    mCompander.setModule(a, l);

    if (amountChanged)
    {
        if (a >= 1.0)
        {
            const double f = tape::amountFactor(a);
            const double c = 1.6645330220413117 * (f - 1.0);
            mDrive->setTarget(std::pow(10.0, (a - 1.0) * 11.835466977964996 / 20.0), 0.25);
            mPreGain.setTarget(std::pow(10.0, -c / 20.0), 0.25);
            mPostGain->setTarget(std::pow(10.0, c / 20.0), 0.25);
            mWet->setTarget(1.0, 0.25);
        }
        else
        {
            mDrive->setTarget(1.0, 0.25);
            mPostGain->setTarget(a, 0.25);
            mWet->setTarget(a, 0.25);
            mPreGain.setTarget(1.0, 0.25);
        }
    }
    mBias.mBiasAmount->setTarget(0.4 * std::max(l * l - std::max(a - 1.0, 0.0), 0.0), 0.25);
}

void TapeStage::process(QZVAudioBuffer<double>& io, uint32_t n, bool guardedInput)
{
    if (n > mBlockSize)
    {
        // More than the stage was built for: the excess is silenced rather than passed on raw.
        assert(false && "TapeStage::process: more samples than the block size");
        for (uint32_t c = 0; c < io.mNumChannels; ++c)
            vQZV_currentSIMD->vFill(io.getChannel(c) + mBlockSize, 0.0, n - mBlockSize);
        n = mBlockSize;
    }
    if (n == 0 || io.mNumChannels == 0)
        return;
    // A one-channel source runs through both paths; its first path is the result.
    const bool fanOut = io.mNumChannels < 2;
    QZVAudioBuffer<double>& x = fanOut ? *mFanOut : io;
    if (fanOut)
        for (uint32_t c = 0; c < 2; ++c)
            std::memcpy(x.getChannel(c), io.getChannel(0), size_t(n) * sizeof(double));
    if (!guardedInput)
        for (uint32_t c = 0; c < 2; ++c)
            qzv::dsp::sanitize(x.getChannel(c), n);

    updateModules();
    mCompander.process(x, n);
    mEqualiser.process(x, n);

    mDrive->process(n);
    for (uint32_t c = 0; c < 2; ++c)
        applyGain(*mDrive, x.getChannel(c), n);
    mPostGain->process(n);
    mWet->process(n);
    mPreGain.process(n);

    if (qzv::silence::isAllZero(x.getChannel(0), n) && qzv::silence::isAllZero(x.getChannel(1), n) &&
        saturationRestsOnZeros())
    {
        // What the path below would leave changed: the bias's ramps advance; x is zeros (+0, as the
        // path's sanitized output).
        mBias.process(n);
        for (uint32_t c = 0; c < 2; ++c)
            vQZV_currentSIMD->vFill(x.getChannel(c), 0.0, n);
        ++mSilentSaturationBlocks;
        if (fanOut)
            std::memcpy(io.getChannel(0), x.getChannel(0), size_t(n) * sizeof(double));
        return;
    }

    // The saturation path's copy, emphasised; kept running so switching to active has no jump.
    // Filtered from x straight into it (the bits of a copy filtered in place).
    mEmphasis->processPair(x.getChannel(0), x.getChannel(1), mSatBuffer.getChannel(0), mSatBuffer.getChannel(1), n);

    // Drive raised to the curve's exponent: divided out at the end.
    const bool driveEasing = mDrive->isEasing();
    double drivePow = 1.0;
    if (driveEasing)
    {
        const double* d = mDrive->mBuffer.data();
        double* p = mDrivePow.data();
        if (mCurveExponent == 0.0)
            vQZV_currentSIMD->vFill(p, 1.0, n);
        else if (mCurveExponent == 1.0)
            std::memcpy(p, d, size_t(n) * sizeof(double));
        else
            for (uint32_t i = 0; i < n; ++i)
                p[i] = std::exp(mCurveExponent * std::log(d[i]));
    }
    else
        drivePow = std::pow(mDrive->mValue, mCurveExponent);

    // Boost: the level the bias takes away, given back by up to +3 dB.
    mBias.process(n);
    double boost = 1.0;
    if (mBias.isEasing() || mWet->isEasing())
    {
        mRamping = 1;
        const double* amount = mBias.mBiasAmount->mBuffer.data();
        const double* enable = mBias.mBiasEnable->mBuffer.data();
        const double* wet = mWet->mBuffer.data();
        double* b = mBoost.data();
        for (uint32_t i = 0; i < n; ++i)
        {
            const double e = enable[i] * amount[i];
            b[i] = std::exp(kBoostLn * e * e * std::min(wet[i], 1.0));
        }
    }
    else
    {
        mRamping = 0;
        const double bias = mBias.mBiasAmount->mValue;
        boost = std::pow(kBoostBase, std::min(mWet->mValue, 1.0) * bias * bias);
    }

    const bool transparent = !mWet->isEasing() && mWet->mValue == 0.0 && !driveEasing && mDrive->mValue == 1.0;
    if (transparent)
    {
        if (mActive)
            reset();
        for (uint32_t c = 0; c < 2; ++c)
            mDryHighPass->process(x.getChannel(c), c, n);
        delayDry(x, n);
    }
    else
    {
        mActive = 1;
        saturate(x, n, boost, drivePow);
    }

    for (uint32_t c = 0; c < 2; ++c)
        qzv::dsp::sanitize(x.getChannel(c), n);
    if (fanOut)
        std::memcpy(io.getChannel(0), x.getChannel(0), size_t(n) * sizeof(double));
}

void TapeStage::clearRestingDelays()
{
    for (auto& filter : mEmphasis->mFilters)
        if (!filter->restsOnZeros())
            filter->clearHistories();
}

bool TapeStage::saturationRestsOnZeros() const
{
    if (!qzv::silence::enabled() || mSatOversampler || mActive == 0 || mRamping != 0 || mBias.isEasing() ||
        mBias.mDirty || mBias.mPerSample || !mResidualCancels || mResidualCancelsAt[0] != mBias.mValue ||
        mResidualCancelsAt[1] != mBias.mLastResidual)
        return false;
    // Active, not transparent: the branch below would saturate.
    if (!mWet->isEasing() && mWet->mValue == 0.0 && !mDrive->isEasing() && mDrive->mValue == 1.0)
        return false;
    for (uint32_t c = 0; c < 2; ++c)
    {
        // Zeros in leave the limiter's gain where it is only inside the dead band around 1.
        const double v = mLimiter.mGainState[c];
        if (1.0 < v - 0.000001 || 1.0 > v + 0.000001)
            return false;
        if (!mEmphasis->mFilters[c]->restsOnZeros() || !mDryHighPass->restsOnZeros(c) ||
            !mWetHighPass->restsOnZeros(c))
            return false;
    }
    return true;
}

void TapeStage::delayDry(QZVAudioBuffer<double>& x, uint32_t n)
{
    if (!mSatOversampler)
        return;
    QZVDelay<double>& delay = mSatOversampler->mDelay;
    // Through the ring, so the dry path keeps the oversampled path's delay.
    if (delay.write(x, n))
        delay.read(mSatOversampler->mOversampler.mLatency, x, n);
    else
    {
        assert(false && "the latency delay refused a block it was sized for");
        for (uint32_t c = 0; c < 2; ++c)
            vQZV_currentSIMD->vFill(x.getChannel(c), 0.0, n);
    }
}

bool TapeStage::oversampledResidual(uint32_t n)
{
    QZVOversampler& o = mSatOversampler->mOversampler;
    // The converters refuse (by throwing) what they were not set up for; ask first, so nothing
    // is thrown here.
    if (!o.mUp.mSetupSuccess || !o.mDown.mSetupSuccess || n > o.mUp.mMaxSourceLength)
        return false;
    for (uint32_t c = 0; c < 2; ++c)
        qzv::accel::vdpsp(mSatBuffer.getChannel(c), 1, mUpIn.getChannel(c), 1, n);
    try
    {
        uint32_t high = 0;
        o.mUp.processSrc(mUpIn, n, mUpOut, high);
        if (high > o.mDown.mMaxSourceLength || high > mUpOut.mNumFrames)
            return false;
        for (uint32_t c = 0; c < 2; ++c)
            tape::residual(mResidualTableF.data(), mUpOut.getChannel(c), mUpOut.getChannel(c), high);
        uint32_t back = 0;
        o.mDown.processSrc(mUpOut, high, mUpIn, back);
        if (back != n)
            return false;
    }
    catch (...)
    {
        return false;
    }
    for (uint32_t c = 0; c < 2; ++c)
        qzv::accel::vspdp(mUpIn.getChannel(c), 1, mSatOut.getChannel(c), 1, n);
    return true;
}

void TapeStage::saturate(QZVAudioBuffer<double>& x, uint32_t n, double boost, double drivePow)
{
    const bool zeroInput = qzv::silence::isAllZero(x.getChannel(0), n) && qzv::silence::isAllZero(x.getChannel(1), n);
    bool cancels = zeroInput;
    // The bias's own residual, subtracted below so that a constant bias leaves no offset.
    mBias.updateResidual(mResidualTable, n, mRamping != 0);

    for (uint32_t c = 0; c < 2; ++c)
    {
        double* s = mSatBuffer.getChannel(c);
        applyGain(mPreGain, s, n);
        if (mBias.mPerSample)
            vQZV_currentSIMD->vAdd(mBias.mValues.data(), s, n);
        else if (mBias.mValue != 0.0)
            vQZV_currentSIMD->vsAdd(s, mBias.mValue, s, n);
    }

    if (mSatOversampler)
    {
        if (!oversampledResidual(n))
        {
            // Unreachable with the sizes set at construction; the wet part falls silent.
            assert(false && "the saturation oversampler could not run this block");
            for (uint32_t c = 0; c < 2; ++c)
                vQZV_currentSIMD->vFill(mSatOut.getChannel(c), 0.0, n);
        }
        delayDry(x, n);
    }
    else
        for (uint32_t c = 0; c < 2; ++c)
            tape::residual(mResidualTable, mSatBuffer.getChannel(c), mSatOut.getChannel(c), n);

    const bool wetEasing = mWet->isEasing();
    const double wet = mWet->mValue;
    const double logCurveGain = std::log(mCurveGain);
    for (uint32_t c = 0; c < 2; ++c)
    {
        double* s = mSatBuffer.getChannel(c);
        double* dry = x.getChannel(c);
        const double* r = mSatOut.getChannel(c);
        if (mBias.mDirty)
            vQZV_currentSIMD->vSub(r, mBias.mResidual.data(), s, n);
        else
            vQZV_currentSIMD->vsAdd(r, -mBias.mLastResidual, s, n);
        cancels = cancels && !mBias.mDirty && qzv::silence::isAllZero(s, n);
        applyGain(*mPostGain, s, n);

        // Sum, limited; the wet part is what the saturation and the limiter changed.
        vQZV_currentSIMD->vAdd(dry, s, n);
        double* gain = mScratch.data();
        mLimiter.computeGain(s, gain, c, n);
        vQZV_currentSIMD->vMul(gain, s, n);
        vQZV_currentSIMD->vSub(s, dry, s, n);

        applyGain(*mWet, s, n);
        // Both high-passes at once: their four filters' recursions share one loop.
        QZVVSButterworth<double>::processTwo(*mDryHighPass, dry, *mWetHighPass, s, c, n);
        vQZV_currentSIMD->vAdd(s, dry, n);

        // Level corrections: the bias boost, the curve's level by the wet share, the drive out.
        if (mRamping)
            vQZV_currentSIMD->vMul(mBoost.data(), dry, n);
        else if (boost != 1.0)
            vQZV_currentSIMD->vsMul(dry, boost, dry, n);
        if (wetEasing)
        {
            const double* w = mWet->mBuffer.data();
            for (uint32_t i = 0; i < n; ++i)
                dry[i] *= std::exp(logCurveGain * w[i]);
        }
        else if (wet > 0.0)
            vQZV_currentSIMD->vsMul(dry, std::pow(mCurveGain, wet), dry, n);
        if (mDrive->isEasing())
            vQZV_currentSIMD->vDiv(dry, mDrivePow.data(), dry, n);
        else if (drivePow != 1.0)
            vQZV_currentSIMD->vsMul(dry, 1.0 / drivePow, dry, n);
    }
    if (zeroInput)
    {
        mResidualCancels = cancels && !mSatOversampler;
        mResidualCancelsAt[0] = mBias.mValue;
        mResidualCancelsAt[1] = mBias.mLastResidual;
    }
}
