#include "engine/QZV0031DSP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/QZVSanitize.h"
#include "platform/Accelerate.h"
#include "productdef/WYStepRule.h"
#include "productdef/generated/WYDSPParameterTables.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
// Per second: 0.15 s for a full unit of trim, swap, width and level amount.
constexpr double kFrontSlope = 6.666666666666667;
// Pan position travel per second at the default glide time (250 ms for -1 .. +1).
constexpr double kPanSlope = 8.0;

// Exponents of cos and sin for laws 1..4: centre attenuations of 2.5, 3, 4.5 and 6 dB.
constexpr double kLawExponents[5] = {0.0, 0.83048202372184, 0.996578428466209, 1.494867642699313,
                                     1.993156856932418};
// ln of the centre attenuations, for the compensation gains (single precision, as stored).
constexpr float kLawCompensationLogs[5] = {0.0f, 0.28782314f, 0.34538776f, 0.51808167f, 0.6907755f};

float snapPanValue(uint32_t index, float value)
{
    if (index >= panDSPParameterSpecs.size())
        return value;
    return snapPlainValue(panDSPParameterSpecs[index], value);
}

float normalisePanValue(uint32_t index, float v)
{
    switch (index)
    {
    case QZV0031DSP::kPan: return (v + 100.0f) / 200.0f;
    case QZV0031DSP::kLevelAmount:
    case QZV0031DSP::kDelayAmount:
    case QZV0031DSP::kSpectralAmount:
    case QZV0031DSP::kPhaseAmount: return v / 100.0f;
    case QZV0031DSP::kDelayScale: return v / 5.0f;
    case QZV0031DSP::kLeftTrim:
    case QZV0031DSP::kRightTrim: return (v + 24.0f) / 36.0f;
    case QZV0031DSP::kPanLaw: return v / 4.0f;
    case QZV0031DSP::kGlideTime: return (v - 10.0f) / 2490.0f;
    case QZV0031DSP::kWidth: return v / 200.0f;
    case QZV0031DSP::kInputGain:
    case QZV0031DSP::kOutputGain: return (v + 30.0f) / 60.0f;
    default: return index < QZV0031DSP::kParameterCount ? v : 0.0f;
    }
}

void configureSmoothing(QZVEasingFloat<double>& value, double span, double perSecond, double rate)
{
    value.mSpan = span;
    value.mSlope = perSecond / rate;
}

uint32_t pieceLength(int32_t blockSize)
{
    return static_cast<uint32_t>(std::max<int32_t>(blockSize, 1));
}

void multiplyBy(QZVEasingFloat<double>& gain, double* x, uint32_t n)
{
    if (gain.isEasing())
        vQZV_currentSIMD->vMul(gain.mBuffer.data(), x, n);
    else if (gain.mValue != 1.0)
        vQZV_currentSIMD->vsMul(x, gain.mValue, x, n);
}

} // namespace

QZV0031DSP::QZV0031DSP(const HostConfig& hostConfig, uint32_t oversampling)
    : QZVAbstractDSP(hostConfig, oversampling, panDSPParameterSpecs.data(), kParameterCount, 0, 5, snapPanValue,
                     normalisePanValue),
      mDryDelay(panner::phaseDryDelay(mSampleRate)), mX(2, pieceLength(mBlockSize)),
      mSplit(2, pieceLength(mBlockSize)), mPosition(pieceLength(mBlockSize), true),
      mLevelPosition(pieceLength(mBlockSize), true), mGainLeft(pieceLength(mBlockSize), true),
      mGainRight(pieceLength(mBlockSize), true), mAngle(pieceLength(mBlockSize), true), mPan(mMonoBlockConfig), mLeftTrim(mMonoBlockConfig),
      mRightTrim(mMonoBlockConfig), mSwapFade(mMonoBlockConfig), mWidthGain(mMonoBlockConfig),
      mLevelAmountValue(mMonoBlockConfig), mLawFade(mMonoBlockConfig, 1), mDelayStage(mStereoBlockConfig),
      mSpectralStage(mStereoBlockConfig), mPhaseStage(mStereoBlockConfig)
{
    configureSmoothing(mPan, 2.0, kPanSlope, mSampleRate);
    for (QZVEasingFloat<double>* v : {&mLeftTrim, &mRightTrim, &mSwapFade, &mWidthGain, &mLevelAmountValue})
        configureSmoothing(*v, 1.0, kFrontSlope, mSampleRate);
    // The width starts where its first target says; the other values ramp up from 0.
    mWidthGain.mJumpNext = true;

    int32_t latency = int32_t(mDryDelay + panner::kDelayStageLatency);
    const uint32_t factor = mOversampling;
    if (factor >= 2)
    {
        const uint32_t remainder = uint32_t(QZVAbstractDSP::getLatency() + latency) % factor;
        if (remainder != 0)
        {
            // Run here rather than by the host frame, so the latency reported is the latency this
            // engine has whether it runs on its own or as another engine's child.
            const uint32_t channels = uint32_t(std::max(mNumOutputChannels, 1));
            mLatencySanitizer = std::make_unique<QZVLatencySanitizer<float>>(
                QZVAudioConfig{mBlockSize, mSampleRate, mResetter, channels}, factor);
            mLatencySanitizer->setDelay(remainder);
            mOutputScratch = std::make_unique<QZVAudioBuffer<float>>(channels, pieceLength(mBlockSize));
            latency += int32_t(remainder);
        }
    }
    mLatency = latency;
    mLatencySet = true;
    // The delay history, the phase stage's dry path and the latency delay, with a piece to spare.
    mRestRun = uint64_t(mDelayStage.mHistory.getLength()) + mDryDelay + mOversampling + 2 * pieceLength(mBlockSize);
}

QZV0031DSP::~QZV0031DSP() = default;

void QZV0031DSP::process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>&,
                         uint32_t numFrames, bool)
{
    try
    {
        for (uint32_t i = 0; i < kParameterCount; ++i)
            mChanged[i] = mParameters[i].changed;
        const uint32_t piece = pieceLength(mBlockSize);
        for (uint32_t offset = 0; offset < numFrames; offset += piece)
        {
            processPiece(input, output, offset, std::min(piece, numFrames - offset));
            // A later piece of the same block sees no new parameter values.
            mChanged.fill(false);
        }
    }
    catch (...)
    {
        // Nothing here is expected to throw; if something does, the block is silent instead of
        // the exception unwinding through the host's audio callback.
        for (uint32_t c = 0; c < output.mNumChannels; ++c)
            std::memset(output.getChannel(c), 0, size_t(numFrames) * sizeof(float));
    }
}

bool QZV0031DSP::restsOnZeros() const
{
    if (!qzv::silence::enabled() || mZeroRun < mRestRun)
        return false;
    for (bool c : mChanged)
        if (c)
            return false;
    for (const QZVEasingFloat<double>* e :
         {&mPan, &mLeftTrim, &mRightTrim, &mSwapFade, &mWidthGain, &mLevelAmountValue, &mLawFade.mGain,
          &mDelayStage.mAmount, &mDelayStage.mScale, &mDelayStage.mFraction, &mSpectralStage.mAmount,
          &mPhaseStage.mAmount, &mPhaseStage.mDryMix})
        if (e->isEasing() || e->mJumpNext)
            return false;
    // The values whose news the stages read: a new target makes the next piece a moving one.
    for (const QZVEasingFloat<double>* e :
         {&mPan, &mLevelAmountValue, &mDelayStage.mAmount, &mDelayStage.mScale, &mDelayStage.mFraction,
          &mSpectralStage.mAmount, &mPhaseStage.mAmount})
        if (e->mChanged)
            return false;
    if (mLawFade.mState != QZVFadeInFadeOut<double>::kOpen || mLawFade.isWaiting(0))
        return false;
    for (const auto& f : mSpectralStage.mLowBand.mFilters)
        if (!f->restsOnZeros())
            return false;
    return mPhaseStage.mChainLeft.restsOnZeros() && mPhaseStage.mChainRight.restsOnZeros();
}

void QZV0031DSP::settleAfterSilence()
{
    if (mZeroRun < mRestRun)
        return;
    for (auto& f : mSpectralStage.mLowBand.mFilters)
        if (!f->restsOnZeros())
            f->clearHistories();
    for (QZVBiquad<double>* chain : {&mPhaseStage.mChainLeft, &mPhaseStage.mChainRight})
        if (!chain->restsOnZeros())
            chain->clearHistories();
}

void QZV0031DSP::processPiece(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t offset,
                              uint32_t n)
{
    bool zeros = true;
    for (uint32_t c = 0; c < std::min(input.mNumChannels, 2u) && zeros; ++c)
        zeros = qzv::silence::isAllZero(input.getChannel(c) + offset, n);
    if (zeros && restsOnZeros())
    {
        for (uint32_t c = 0; c < output.mNumChannels; ++c)
            std::memset(output.getChannel(c) + offset, 0, size_t(n) * sizeof(float));
        ++mSilentPieces;
        return;
    }
    mZeroRun = zeros ? mZeroRun + n : 0;
    readInput(input, offset, n);

    // Pan position.
    if (changed(kGlideTime))
    {
        const double glide = double(value(kGlideTime));
        mPan.mSpan = 2.0;
        // A full travel takes the glide time; no glide time at all means a jump.
        mPan.mSlope = glide > 0.0 ? 2000.0 / (glide * mSampleRate) : std::numeric_limits<double>::infinity();
    }
    if (changed(kPan))
    {
        mPanTarget = std::clamp(double(value(kPan)) * 0.01, -1.0, 1.0);
        mPan.setTarget(double(value(kPan)) * 0.01, 0.25);
    }
    mPan.process(n);
    // A pan at rest refills its buffer only when its constant changes (the fill cache); the clip
    // of it then stays what it was, and its two buffers need not be touched.
    const bool constant =
        !mPan.isEasing() && !mPan.mHasChain && mPan.mCacheValid && n <= static_cast<uint32_t>(mPan.mCachedCount);
    const uint64_t constantBits = std::bit_cast<uint64_t>(mPan.mCachedConstant);
    if (!(constant && mPositionHeld && mPositionOf == constantBits && n <= mPositionFrames))
    {
        vQZV_currentSIMD->vClip(mPan.mBuffer.data(), -1.0, 1.0, mPosition.data(), n);
        mPositionHeld = constant;
        mPositionOf = constantBits;
        mPositionFrames = n;
    }
    mMotion.moving = mPan.isEasing() || mPan.mChanged;
    mMotion.current = std::clamp(mPan.mValue, -1.0, 1.0);
    mMotion.target = mPanTarget;

    frontEnd(n);
    panLawSwitch(n);

    // Level pan.
    if (changed(kLevelOn) || changed(kLevelAmount) || changed(kLevelFlip))
    {
        double amount = isOn(kLevelOn) ? double(value(kLevelAmount)) * 0.01 : 0.0;
        if (isOn(kLevelOn) && isOn(kLevelFlip))
            amount = -amount;
        mLevelAmountValue.setTarget(amount, 0.25);
    }
    mLevelAmountValue.process(n);
    mLevelDynamic = mLevelAmountValue.isEasing() || mLevelAmountValue.mChanged
                    || (mMotion.moving && mLevelAmountValue.mValue != 0.0);
    double* left = mX.getChannel(0);
    double* right = mX.getChannel(1);
    if (!mActiveSplit)
        applyLevelPan(mX, 0, false, n);
    else
    {
        // Each input channel is placed on its own: left around the left side, right around the right.
        std::memcpy(mSplit.getChannel(0), left, size_t(n) * sizeof(double));
        std::memcpy(mSplit.getChannel(1), left, size_t(n) * sizeof(double));
        applyLevelPan(mSplit, 0, true, n);
        std::memcpy(left, right, size_t(n) * sizeof(double));
        applyLevelPan(mX, 1, true, n);
        vQZV_currentSIMD->vAdd(mSplit.getChannel(0), left, n);
        vQZV_currentSIMD->vAdd(mSplit.getChannel(1), right, n);
    }
    mLevelAmountValue.mChanged = false;

    // Time, high-band level and phase differences.
    if (changed(kDelayOn) || changed(kDelayAmount) || changed(kDelayFlip) || changed(kDelayScale) || changed(kPan))
        mDelayStage.setParameters(isOn(kDelayOn), value(kDelayAmount), isOn(kDelayFlip), value(kDelayScale),
                                  mPanTarget);
    mDelayStage.process(left, right, mPosition.data(), mMotion, n);

    if (changed(kSpectralOn) || changed(kSpectralAmount) || changed(kSpectralFlip))
        mSpectralStage.setParameters(isOn(kSpectralOn), value(kSpectralAmount), isOn(kSpectralFlip));
    mSpectralStage.process(left, right, mPosition.data(), mMotion, n);

    if (changed(kPhaseOn) || changed(kPhaseAmount) || changed(kPhaseFlip) || changed(kPhaseRange))
        mPhaseStage.setParameters(isOn(kPhaseOn), value(kPhaseAmount), isOn(kPhaseFlip), value(kPhaseRange));
    mPhaseStage.process(left, right, mPosition.data(), mMotion, n);

    mPan.mChanged = false;
    writeOutput(output, offset, n);
}

void QZV0031DSP::readInput(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n)
{
    const uint32_t channels = input.mNumChannels;
    for (uint32_t c = 0; c < 2; ++c)
    {
        double* x = mX.getChannel(c);
        if (channels == 0)
        {
            vQZV_currentSIMD->vClr(x, n);
            continue;
        }
        // A mono input feeds both working channels; a wider one gives its first two.
        const float* in = input.getChannel(c < channels ? c : 0) + offset;
        // A NaN or infinity let in would stay in the delay histories and filter states.
        qzv::dsp::widenGuarded(in, x, n);
    }
}

void QZV0031DSP::writeOutput(QZVAudioBuffer<float>& output, uint32_t offset, uint32_t n)
{
    const uint32_t channels = output.mNumChannels;
    if (channels == 0)
        return;
    const double* left = mX.getChannel(0);
    const double* right = mX.getChannel(1);

    QZVAudioBuffer<float>& target = mLatencySanitizer ? *mOutputScratch : output;
    const uint32_t targetOffset = mLatencySanitizer ? 0 : offset;
    const uint32_t written = std::min(channels, target.mNumChannels);
    const uint32_t filled = std::min(written, 2u);
    // Large doubles overflow to infinity and tiny ones become subnormal floats: the guard on both
    // sides of the conversion.
    if (channels == 1)
    {
        qzv::dsp::sanitize(mX.getChannel(0), n);
        qzv::dsp::sanitize(mX.getChannel(1), n);
        // A mono output receives the mean of the two working channels.
        float* out = target.getChannel(0) + targetOffset;
        for (uint32_t k = 0; k < n; ++k)
            out[k] = float((left[k] + right[k]) * 0.5);
        for (uint32_t c = 0; c < filled; ++c)
            qzv::dsp::sanitize(target.getChannel(c) + targetOffset, n);
    }
    else
        for (uint32_t c = 0; c < 2; ++c)
        {
            if (c < filled)
                qzv::dsp::narrowGuarded(mX.getChannel(c), target.getChannel(c) + targetOffset, n);
            else
                qzv::dsp::sanitize(mX.getChannel(c), n);
        }

    if (mLatencySanitizer)
    {
        mLatencySanitizer->process(*mOutputScratch, n);
        for (uint32_t c = 0; c < std::min(filled, channels); ++c)
            std::memcpy(output.getChannel(c) + offset, mOutputScratch->getChannel(c), size_t(n) * sizeof(float));
    }
}

void QZV0031DSP::frontEnd(uint32_t n)
{
    double* left = mX.getChannel(0);
    double* right = mX.getChannel(1);

    // Trims with polarity, targets in single precision.
    if (changed(kLeftTrim) || changed(kLeftPolarity))
    {
        float gain = std::exp(value(kLeftTrim) * 0.115129255f);
        mLeftTrim.setTarget(double(isOn(kLeftPolarity) ? -gain : gain), 0.25);
    }
    if (changed(kRightTrim) || changed(kRightPolarity))
    {
        float gain = std::exp(value(kRightTrim) * 0.115129255f);
        mRightTrim.setTarget(double(isOn(kRightPolarity) ? -gain : gain), 0.25);
    }
    mLeftTrim.process(n);
    mRightTrim.process(n);
    multiplyBy(mLeftTrim, left, n);
    multiplyBy(mRightTrim, right, n);

    // Width: the side signal scaled, 0 dB at 100 %, +6 dB at 200 %, mono at 0 %.
    if (mNumOutputChannels > 1)
    {
        if (changed(kWidth))
        {
            const float w = value(kWidth) * 0.01f;
            const float gain = w <= 1.0f ? std::sin(w * 1.5707964f) : std::pow(3.9810717f, (w - 1.0f) * 0.5f);
            mWidthGain.setTarget(double(gain), 0.25);
        }
        mWidthGain.process(n);
        const bool easing = mWidthGain.isEasing();
        if (easing || mWidthGain.mValue != 1.0)
        {
            const double* g = mWidthGain.mBuffer.data();
            const double steady = mWidthGain.mValue;
            for (uint32_t k = 0; k < n; ++k)
            {
                const double mid = (left[k] + right[k]) * 0.5;
                const double side = (left[k] - right[k]) * 0.5 * (easing ? g[k] : steady);
                left[k] = mid + side;
                right[k] = mid - side;
            }
        }
    }

    // Left/right swap, crossfaded.
    if (changed(kSwap))
        mSwapFade.setTarget(isOn(kSwap) ? 1.0 : 0.0, 0.25);
    mSwapFade.process(n);
    if (mSwapFade.isEasing())
    {
        const double* f = mSwapFade.mBuffer.data();
        for (uint32_t k = 0; k < n; ++k)
        {
            const double l = left[k];
            const double r = right[k];
            left[k] = l * (1.0 - f[k]) + r * f[k];
            right[k] = r * (1.0 - f[k]) + l * f[k];
        }
    }
    else if (mSwapFade.mValue == 1.0)
        vQZV_currentSIMD->vSwap(left, right, n);
    else if (mSwapFade.mValue != 0.0)
    {
        const double f = mSwapFade.mValue;
        for (uint32_t k = 0; k < n; ++k)
        {
            const double l = left[k];
            const double r = right[k];
            left[k] = l * (1.0 - f) + r * f;
            right[k] = r * (1.0 - f) + l * f;
        }
    }
}

void QZV0031DSP::panLawSwitch(uint32_t n)
{
    // A law change fades out over 100 ms, takes effect at silence and fades back in.
    if (changed(kLevelMode) || changed(kPanLaw) || changed(kLawCompensation))
        mLawFade.requestSilence(0);
    if (mLawFade.isWaiting(0))
    {
        mStaticGains[0].valid = mStaticGains[1].valid = false;
        mActiveSplit = isOn(kLevelMode);
        mActiveLaw = int32_t(std::trunc(value(kPanLaw)));
        mActiveCompensation = isOn(kLawCompensation);
        mLawFade.release(0);
    }
    double* channels[2] = {mX.getChannel(0), mX.getChannel(1)};
    mLawFade.process(channels, 2, n);
}

double QZV0031DSP::lawCompensation(int32_t law, bool split, bool compensate)
{
    if (law < 1 || law > 4)
        return 1.0;
    // Undoes the centre attenuation for one placed signal; in split mode, where two placed inputs
    // add up, attenuates instead unless compensation is asked for.
    if (!split && compensate)
        return double(std::exp(kLawCompensationLogs[law]));
    if (split && !compensate)
        return double(std::exp(-kLawCompensationLogs[law]));
    return 1.0;
}

void QZV0031DSP::lawGains(int32_t law, double p, double& left, double& right)
{
    if (law == 0)
    {
        left = (1.0 - std::max(p, 0.0)) * (1.0 - std::max(p, 0.0));
        right = (1.0 + std::min(p, 0.0)) * (1.0 + std::min(p, 0.0));
        return;
    }
    if (p >= 1.0)
    {
        left = 0.0;
        right = 1.0;
        return;
    }
    if (p <= -1.0)
    {
        left = 1.0;
        right = 0.0;
        return;
    }
    const double m = law >= 1 && law <= 4 ? kLawExponents[law] : kLawExponents[2];
    const double theta = (p + 1.0) * kQuarterPi;
    left = std::exp(m * std::log(std::cos(theta)));
    right = std::exp(m * std::log(std::sin(theta)));
}

void QZV0031DSP::applyLevelPan(QZVAudioBuffer<double>& buffer, uint32_t position, bool split, uint32_t n)
{
    position = position != 0 ? 1u : 0u;
    n = std::min(n, mPosition.size());
    const int32_t law = mActiveLaw;
    const double compensation = lawCompensation(law, split, mActiveCompensation);
    double* left = buffer.getChannel(0);
    double* right = buffer.getChannel(1);
    StaticGains& cached = mStaticGains[position];

    if (!mLevelDynamic)
    {
        if (!cached.valid)
        {
            double p = mMotion.current * mLevelAmountValue.mValue;
            if (split)
                p = 2.0 * p + (position == 0 ? -1.0 : 1.0);
            lawGains(law, std::clamp(p, -1.0, 1.0), cached.left, cached.right);
            cached.left *= compensation;
            cached.right *= compensation;
            cached.valid = true;
        }
        if (cached.left != 1.0)
            vQZV_currentSIMD->vsMul(left, cached.left, left, n);
        if (cached.right != 1.0)
            vQZV_currentSIMD->vsMul(right, cached.right, right, n);
        return;
    }

    cached.valid = false;
    double* p = mLevelPosition.data();
    double* gl = mGainLeft.data();
    double* gr = mGainRight.data();
    vQZV_currentSIMD->vMul(mPosition.data(), mLevelAmountValue.mBuffer.data(), p, n);
    if (split)
        vQZV_currentSIMD->vsMulsAdd(p, 2.0, position == 0 ? -1.0 : 1.0, p, n);
    vQZV_currentSIMD->vClip(p, -1.0, 1.0, p, n);

    if (law == 0)
    {
        for (uint32_t k = 0; k < n; ++k)
        {
            const double a = 1.0 - std::max(p[k], 0.0);
            const double b = 1.0 + std::min(p[k], 0.0);
            gl[k] = a * a;
            gr[k] = b * b;
        }
    }
    else
    {
        const double m = law >= 1 && law <= 4 ? kLawExponents[law] : kLawExponents[2];
        const int count = int(n);
        // cos^m and sin^m of (p + 1) pi/4 as exp(m ln(.)).
        double* angle = mAngle.data();
        vQZV_currentSIMD->vsMulsAdd(p, kQuarterPi, kQuarterPi, angle, n);
        qzv::accel::vvsincos(gr, gl, angle, &count);
        qzv::accel::vvlog(gl, gl, &count);
        qzv::accel::vvlog(gr, gr, &count);
        vQZV_currentSIMD->vsMul(gl, m, gl, n);
        vQZV_currentSIMD->vsMul(gr, m, gr, n);
        qzv::accel::vvexp(gl, gl, &count);
        qzv::accel::vvexp(gr, gr, &count);
        for (uint32_t k = 0; k < n; ++k)
        {
            // The ends are exact: hard left and hard right silence the other side completely.
            if (p[k] >= 1.0)
            {
                gl[k] = 0.0;
                gr[k] = 1.0;
            }
            else if (p[k] <= -1.0)
            {
                gl[k] = 1.0;
                gr[k] = 0.0;
            }
        }
    }
    if (compensation != 1.0)
    {
        vQZV_currentSIMD->vsMul(gl, compensation, gl, n);
        vQZV_currentSIMD->vsMul(gr, compensation, gr, n);
    }
    vQZV_currentSIMD->vMul(gl, left, n);
    vQZV_currentSIMD->vMul(gr, right, n);
}

void QZV0031DSP::reset()
{
    // Counted again from here: the reset restarts the smoothed values.
    mZeroRun = 0;
    mDelayStage.clear();
    mPhaseStage.clear();
    try
    {
        QZVAbstractDSP::reset();
    }
    catch (...)
    {
        // Reset runs on the audio thread too: whatever a child engine throws stops here.
    }
}
