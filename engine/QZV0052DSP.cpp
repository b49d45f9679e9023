#include "engine/QZV0052DSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVOversampler.h"
#include "dsp/QZVSRC.h"
#include "dsp/QZVSanitize.h"
#include "engine/EngineParameters.h"
#include "engine/LoopMapping.h"
#include "productdef/WYProductDefinition.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

// Parameter indices the engine reads.
using namespace engine_parameter;

uint32_t count(int32_t n)
{
    return static_cast<uint32_t>(std::max(n, 0));
}

// The working channel count: two at least, so that lines A and B always have their channel.
uint32_t workChannelsFor(const QZVAbstractDSP::HostConfig& h)
{
    return std::max({2u, count(h.numInputChannels), count(h.numOutputChannels)});
}

float snapEngineValue(uint32_t index, float value)
{
    return snapPlainValue(static_cast<int32_t>(index), value);
}

float normaliseEngineValue(uint32_t index, float value)
{
    return plainToNormalised(static_cast<int32_t>(index), value);
}

std::shared_ptr<QZV0031DSP> makePanner(const QZVAbstractDSP::HostConfig& host, uint32_t highQualityRequest)
{
    QZVAbstractDSP::HostConfig c = host;
    c.numInputChannels = 1;
    c.inputLayoutIndex = 0; // mono
    c.inputChannelTypes.assign(1, 0);
    // The panner writes the stereo image; the engine folds it when the host output is mono.
    c.numOutputChannels = static_cast<int32_t>(workChannelsFor(host));
    auto panner = std::make_shared<QZV0031DSP>(c, highQualityRequest);
    // Glide time 500 ms and no pan-law compensation, set as tracked changes.
    panner->setParameter(QZV0031DSP::kGlideTime, true, 500.0f);
    panner->setParameter(QZV0031DSP::kLawCompensation, true, 0.0f);
    return panner;
}

int32_t pannerLatencyOf(QZV0031DSP& panner)
{
    return panner.getLatency();
}

QZVAudioConfig loopConfig(const QZVAbstractDSP& dsp, uint32_t channels)
{
    return QZVAudioConfig{dsp.mBlockSize, dsp.mSampleRate, dsp.mResetter, channels};
}

// Sets the span to the distance left, so that the ramp's length does not depend on the distance:
// 1 / perSecond seconds for a double value, a quarter of that for a float value (whose ramps last
// the time factor 0.25 of the span's time).
template <typename T>
void rampBySpan(QZVEasingFloat<T>& e, T target, T perSecond)
{
    const T span = std::fabs(target - e.mValue);
    if (span > T(0))
        e.setRampTime(span, T(1000) / perSecond);
    e.setTarget(target, T(0.25));
}

// x times a smoothed gain: per sample while it moves, else by its constant unless that is 1.
void applyGain(const QZVEasingFloat<float>& gain, float* x, uint32_t n)
{
    if (gain.isEasing())
        vQZV_currentSIMD->vMul(gain.mBuffer.data(), x, n);
    else if (gain.mOutput != 1.0f)
        vQZV_currentSIMD->vsMul(x, gain.mOutput, x, n);
}

// A rate converter's positions, work buffers and small tables.
template <typename T>
void addConverter(QZVHotState& h, const QZVSRC<T>& src)
{
    if (src.mSourceCirc != nullptr)
        h.object(*src.mSourceCirc);
    for (const auto* work : {&src.mSourceWork, &src.mDestWork, &src.mDotWork})
        if (*work != nullptr)
        {
            h.object(**work);
            h.buffer(**work);
        }
    for (const std::vector<uint32_t>* v : {&src.mRationalLength, &src.mRationalFirstOutput, &src.mRationalFirstSource,
                                           &src.mDotBranch, &src.mDotSource, &src.mDotTaps, &src.mDotFrame,
                                           &src.mPhaseLength, &src.mPhaseStart})
        h.vector(*v);
}

void addOversampler(QZVHotState& h, const QZVOversampler& o)
{
    addConverter(h, o.mUp);
    addConverter(h, o.mDown);
}

} // namespace

QZV0052DSP::QZV0052DSP(const HostConfig& hostConfig, uint32_t highQualityRequest)
    // The base runs at the host's rate and block size: the high-quality factor is the loop's own.
    : QZVAbstractDSP(hostConfig, highQualityRequest != 0 ? 1 : 0, dspParameterSpecs.data(), kParameterCount, 0,
                     kMeterIdCount, snapEngineValue, normaliseEngineValue),
      mPannerA(makePanner(hostConfig, highQualityRequest)),
      mPannerB(makePanner(hostConfig, highQualityRequest)),
      mPannerLatency(pannerLatencyOf(*mPannerA)),
      mLoop(loopConfig(*this, workChannelsFor(hostConfig)), highQualityRequest, mPannerLatency, mParameters),
      mWorkChannels(workChannelsFor(hostConfig)),
      mDryBuffer(mWorkChannels, count(mBlockSize)),
      mLineBuffer(mWorkChannels, count(mBlockSize)),
      mSubBlockView(mLineBuffer, 0, mWorkChannels),
      mMix(loopConfig(*this, 0)),
      mOutputGain(loopConfig(*this, 0)),
      mPanScratch(mWorkChannels, count(mBlockSize)),
      mLineInputA(mLineBuffer, 0, 1),
      mLineInputB(mLineBuffer, 1, 2),
      mSpring(loopConfig(*this, 0)),
      mDryPanScratch(mWorkChannels, count(mBlockSize)),
      mNotesA(engine_mapping::noteSwitchesFrom(quantizeNoteValuesA)),
      mNotesB(engine_mapping::noteSwitchesFrom(quantizeNoteValuesB)),
      mHostTempo(double(dspParameterSpecs[kTempoBpm].defaultValue)),
      mNoSidechain(0, 0)
{
    // Its first blocks touch tens of megabytes for the first time: the host frame runs them early.
    mWarmsUp = true;
    // Each piece of a block reads its input (restsOnZeros, readInput) before it writes its output,
    // and the input is only read.
    mReadsInputFirst = true;
    // The loader runs while the rest is built and afterwards; real-time blocks never wait for it.
    // It first makes the pages of the delay rings built above resident, so that the first seconds
    // of playback, which write them for the first time, take no page faults.
    mSpring.startLoader(mSampleRate);

    addChild(mPannerA);
    addChild(mPannerB);

    mQuantizeIndicesA.assign(mNotesA.indices.begin(), mNotesA.indices.begin() + mNotesA.count);
    mQuantizeIndicesB.assign(mNotesB.indices.begin(), mNotesB.indices.begin() + mNotesB.count);
    mTempoIndices = {kTempoBpm, kMultiplierDiscrete, kMultiplierContinuous, kMultiplierMode, kTempoMs, kTempoMode};

    // Mix ramps a full swing in 37.5 ms, the output gain 12 dB in 37.5 ms; the first values jump.
    mMix.setRampTime(1.0f, 150.0f);
    mMix.mJumpNext = true;
    mOutputGain.setRampTime(12.0f, 150.0f);
    mOutputGain.addUnaryOperation(QZVEasingFloat<float>::kDecibelsToGain);
    mOutputGain.mJumpNext = true;

    const QZVAudioConfig panConfig = loopConfig(*this, 0);
    mDryPanLeft = std::make_unique<DryPanUnit>(panConfig, -1.0f);
    mDryPanRight = std::make_unique<DryPanUnit>(panConfig, 1.0f);
    mDryPanRight->follow(*mDryPanLeft);

    for (QZVAudioBuffer<float>* line : {&mLineInputA, &mLineInputB})
        line->mNumFrames = count(mBlockSize);
    mSubBlockView.mNumFrames = 0;
    collectHotState();
}

// What a block at rest or playing reads of each unit besides its rings, spectra and block-long
// scratch: bodies, channel lists, filter states and coefficients, smoothed values' operation
// lists, small tables. Every unit here is built by now and allocates nothing more.
void QZV0052DSP::collectHotState()
{
    QZVHotState& h = mHotState;
    h.object(*this);
    h.vector(mParameters);
    h.vector(mChildren);
    // Whether the meters are read is asked several times a block, of the engine's and the panners'.
    for (const QZVAbstractDSP* dsp : {static_cast<const QZVAbstractDSP*>(this),
                                      static_cast<const QZVAbstractDSP*>(mPannerA.get()),
                                      static_cast<const QZVAbstractDSP*>(mPannerB.get())})
        for (const auto* meters : {dsp->mMeters.get(), dsp->mParentMeters.get()})
            if (meters != nullptr)
                h.object(*meters);
    for (const QZVAudioBuffer<float>* b : {&mDryBuffer, &mLineBuffer, &mSubBlockView, &mPanScratch, &mLineInputA,
                                           &mLineInputB, &mDryPanScratch, &mNoSidechain})
        h.buffer(*b);
    for (const QZVEasingFloat<float>* e : {&mMix, &mOutputGain})
        h.easing(*e);

    // Panners.
    for (const QZV0031DSP* panner : {mPannerA.get(), mPannerB.get()})
    {
        const QZV0031DSP& q = *panner;
        h.object(q);
        h.vector(q.mParameters);
        h.buffer(q.mX);
        h.buffer(q.mSplit);
        for (const QZVEasingFloat<double>* e :
             {&q.mPan, &q.mLeftTrim, &q.mRightTrim, &q.mSwapFade, &q.mWidthGain, &q.mLevelAmountValue,
              &q.mDelayStage.mAmount, &q.mDelayStage.mScale, &q.mDelayStage.mFraction, &q.mSpectralStage.mAmount,
              &q.mPhaseStage.mAmount, &q.mPhaseStage.mDryMix})
            h.easing(*e);
        h.biquads(q.mSpectralStage.mLowBand);
        h.buffer(q.mSpectralStage.mLow);
        h.biquad(q.mPhaseStage.mChainLeft);
        h.biquad(q.mPhaseStage.mChainRight);
        h.buffer(q.mPhaseStage.mDry);
        h.buffer(q.mPhaseStage.mWet);
        if (q.mLatencySanitizer != nullptr)
            h.object(*q.mLatencySanitizer);
        if (q.mOutputScratch != nullptr)
        {
            h.object(*q.mOutputScratch);
            h.buffer(*q.mOutputScratch);
        }
    }

    // Dry pan and spring.
    for (const DryPanUnit* unit : {mDryPanLeft.get(), mDryPanRight.get()})
    {
        h.object(*unit);
        h.buffer(unit->mGainCurve);
        h.object(unit->pan());
        h.easing(unit->pan());
    }
    h.buffer(mSpring.mBuffer);
    for (const QZVEasingFloat<float>* e : {&mSpring.mSend, &mSpring.mAddDry, &mSpring.mShortGain, &mSpring.mLongGain})
        h.easing(*e);

    // The loop: its own buffers and filters, both lines, the wobble, the level match.
    const DelayLoop& l = mLoop;
    for (const QZVAudioBuffer<double>* b : {&l.mLoopSignal, &l.mGatedInput, &l.mFeedback, &l.mFilterSplit,
                                            &l.mLimiterBuffer})
        h.buffer(*b);
    h.buffer(l.mUpBuffer);
    h.vector(l.mLimiterGain);
    if (l.mOversampler != nullptr)
    {
        h.object(*l.mOversampler);
        addOversampler(h, *l.mOversampler);
    }
    for (const QZVEasingFloat<double>* e : {&l.mLoopGate, &l.mPingPong, &l.mHighPassOn, &l.mLowPassOn, &l.mFilterOn})
        h.easing(*e);
    for (const QZVBiquadS<double>* filter : {l.mLowPass.get(), l.mHighPass.get()})
    {
        h.object(*filter);
        for (const auto* state : {&filter->mState1, &filter->mState2})
        {
            h.vector(state->mVectorised);
            h.vector(state->mScalar);
            for (const auto& v : state->mVectorised)
                h.section(v);
            for (const auto& v : state->mScalar)
                h.section(v);
            h.array(state->mA);
            h.array(state->mB);
            h.array(state->mC);
        }
        h.array(filter->mOrderValues);
        h.array(filter->mWeights);
        for (const auto* ramp : {&filter->mFrequencyRamp, &filter->mGainRamp, &filter->mQRamp, &filter->mOrderRamp})
            h.owned(*ramp);
    }
    for (const DelayAB* line : {&l.mLineA, &l.mLineB})
    {
        for (const QZVAudioBuffer<double>* b : {&line->mCrossfadeScratch, &line->mInputScratch, &line->mInputView,
                                                &line->mReadDelays})
            h.buffer(*b);
        for (const QZVEasingFloat<float>* e : {&line->mInputMode, &line->mOutputGain})
            h.easing(*e);
        for (const QZVEasingFloat<double>* e : {&line->mInputGain, &line->mHoldGain, &line->mKillGain,
                                                &line->mFeedbackGain, &line->mDelay, &line->mGlideMix})
            h.easing(*e);
        for (const auto& history : line->mBuffers)
        {
            // The ring's positions; its samples are read in order.
            if (history.ring != nullptr)
                h.object(*history.ring);
            h.buffer(history.filtered);
            h.biquads(history.interpolator.filter);
        }
    }
    h.buffer(l.mWobble.mWobbleBuffer);
    h.biquads(l.mWobble.mWobbleFilter);
    h.vector(l.mWobble.mWalkState);
    const LevelMatch& match = l.mLevelMatch;
    h.buffer(match.mMatchScratch);
    for (const LevelDetector* d : {&match.mDetectIn, &match.mDetectOut})
    {
        h.array(d->mLevel);
        h.biquads(d->mWeighting);
    }

    // The tape stage.
    const TapeStage& t = l.mTape;
    for (const auto* e : {&t.mDrive, &t.mPostGain, &t.mWet})
        h.owned(*e);
    h.easing(t.mPreGain);
    for (const QZVAudioBuffer<double>* b : {&t.mWork, &t.mSatBuffer, &t.mSatOut})
        h.buffer(*b);
    h.buffer(t.mUpIn);
    h.buffer(t.mUpOut);
    h.biquads(t.mEmphasis);
    for (const auto* butterworth : {t.mWetHighPass.get(), t.mDryHighPass.get()})
        if (butterworth != nullptr)
        {
            h.object(*butterworth);
            h.owned(butterworth->mWeight);
            h.biquads(butterworth->mFilterA);
            h.biquads(butterworth->mFilterB);
        }
    if (t.mSatOversampler != nullptr)
    {
        h.object(*t.mSatOversampler);
        addOversampler(h, t.mSatOversampler->mOversampler);
        if (t.mSatOversampler->mDelay.ring != nullptr)
            h.object(*t.mSatOversampler->mDelay.ring);
    }
    const TapeCompander& c = t.mCompander;
    if (c.mNoise != nullptr)
        h.object(*c.mNoise);
    for (const QZVAudioBuffer<double>* b : {&c.mLevels, &c.mKnee, &c.mDetect})
        h.buffer(*b);
    h.vector(c.mGainState);
    h.biquads(c.mDetectFilter);
    h.biquads(c.mGainFilter);
    h.owned(c.mDepth);
    h.array(c.mAttackCoefficients);
    h.array(c.mReleaseCoefficients);
    // The equaliser's two convolvers as built. A background design hands over a third one, built
    // later, in place of one of them: after that, its lines are missing here and the idle one's
    // are asked for in vain (a request that finds nothing useful costs only itself).
    const auto& eq = t.mEqualiser;
    h.owned(eq.mCrossfade);
    for (const auto* conv : {eq.mConvolverA.get(), eq.mConvolverB.get()})
        if (conv != nullptr)
        {
            h.object(*conv);
            for (const auto* terms : {&conv->mSources, &conv->mTermXRe, &conv->mTermXIm, &conv->mTermHRe,
                                      &conv->mTermHIm, &conv->mTermXRe1, &conv->mTermXIm1, &conv->mTermNextRe,
                                      &conv->mTermNextIm})
                h.vector(*terms);
            h.vector(conv->mTermAge);
            h.vector(conv->mHead.mStart);
            for (const QZVAudioBuffer<float>* b : {&conv->mAccRe, &conv->mAccIm, &conv->mTailSumRe, &conv->mTailSumIm,
                                                   &conv->mTailOverlap, &conv->mHeadOverlap, &conv->mBlockOutput})
                h.buffer(*b);
            if (conv->mTail != nullptr)
                h.object(*conv->mTail);
        }
    h.finish();
}

QZV0052DSP::~QZV0052DSP() = default;

float QZV0052DSP::lineDelayMs(const DelayAB& line) const
{
    return (line.mDelayTarget.value + line.mMinDelay) * 1000.0f / line.mSampleRateF;
}

// ---------------------------------------------------------------------------------------------
// Parameters

void QZV0052DSP::updateTiming(bool newTargets)
{
    using namespace engine_mapping;
    const float multiplier = tempoMultiplier(p(kMultiplierMode).value, p(kMultiplierDiscrete).value,
                                             p(kMultiplierContinuous).value);
    const float beat = beatLengthFrames(p(kTempoMode).value, mHostTempo.bpm(), p(kTempoBpm).value,
                                        p(kTempoMs).value, multiplier, mLoop.mWorkingRate);
    mBeatFrames = beat;

    const float shortest = beat * noteValueThousandths(quantizeNoteValuesA.begin()->second) / 1000.0f;
    for (DelayAB* line : {&mLoop.mLineA, &mLoop.mLineB})
    {
        line->mGlideRange = beat - shortest;
        line->mDelayLimitsMs[0] = shortest / line->mSampleRateF * 1000.0f;
        line->mDelayLimitsMs[1] = beat / line->mSampleRateF * 1000.0f;
    }
    if (!newTargets)
        return;

    const float timeA = quantizeLineTime(p(kATime).value, p(kAQuantization).value, enabledNotes(mNotesA, mParameters));
    const float timeB = quantizeLineTime(p(kBTime).value, p(kBQuantization).value, enabledNotes(mNotesB, mParameters));
    const double frames[2] = {lineDelayFramesA(timeA, beat),
                              lineDelayFramesB(timeA, timeB, p(kABTimeSync).value, beat)};
    DelayAB* lines[2] = {&mLoop.mLineA, &mLoop.mLineB};
    for (uint32_t j = 0; j < 2; ++j)
    {
        DelayAB& line = *lines[j];
        const double d = roundDelayForRate(frames[j], double(line.mSampleRateF));
        const auto target = static_cast<float>(d - double(line.mMinDelay));
        auto& t = line.mDelayTarget;
        if (t.takeAsIs)
            t.take(target);
        else
            t.set(target);
    }
}

void QZV0052DSP::updateFeedback()
{
    const double fb = double(p(kFeedback).value) / 100.0;
    DelayAB& a = mLoop.mLineA;
    DelayAB& b = mLoop.mLineB;
    const ParameterSlot& hold = p(kInfiniteHold);
    if (hold.rising && !hold.falling)
    {
        // Hold engages: the lines stop taking input over 0.5 s and repeat at unity or above.
        for (DelayAB* line : {&a, &b})
        {
            line->mFeedbackGain.setTarget(std::max(fb, 1.0), 0.25);
            rampBySpan(line->mHoldGain, 0.0, 2.0);
        }
        return;
    }
    if (hold.value != 1.0f)
    {
        for (DelayAB* line : {&a, &b})
            rampBySpan(line->mHoldGain, 1.0, 4.0);
        if (fb >= 1.0)
        {
            a.mFeedbackGain.setTarget(fb, 0.25);
            b.mFeedbackGain.setTarget(fb, 0.25);
        }
        else
        {
            const FeedbackPair g = matchFeedbackDecay(fb, double(a.mDelayTarget.value), double(b.mDelayTarget.value));
            a.mFeedbackGain.setTarget(g.a, 0.25);
            b.mFeedbackGain.setTarget(g.b, 0.25);
        }
    }
    else if (p(kFeedback).changed && fb >= 1.0)
    {
        a.mFeedbackGain.setTarget(fb, 0.25);
        b.mFeedbackGain.setTarget(fb, 0.25);
    }
}

void QZV0052DSP::updateSpring()
{
    SpringReverb& s = mSpring;
    const ParameterSlot& hold = p(kSpringHold);
    if (hold.rising && !hold.falling)
    {
        // Hold: everything to the reverb within 12.5 ms.
        rampBySpan(s.mSend, 1.0f, 20.0f);
        rampBySpan(s.mAddDry, 1.0f, 20.0f);
        s.mShortGain.setTarget(1.0f, 0.25f);
        s.mLongGain.setTarget(1.0f, 0.25f);
        return;
    }
    const bool recompute = p(kSpringAmount).changed || hold.falling || p(kSpringAddDry).changed ||
                           p(kSpringDecay).changed || p(kSpringDecayMode).changed || p(kSpringOnOff).changed ||
                           (p(kSpringAddDry).value == 1.0f && p(kMix).changed);
    if (!recompute || hold.value != 0.0f)
        return;
    const engine_mapping::SpringTargets t = engine_mapping::springTargets(
        p(kSpringAmount).value, p(kSpringOnOff).value, p(kSpringAddDry).value, p(kSpringDecay).value,
        p(kSpringDecayMode).value, p(kMix).value, hold.falling, p(kSpringAmount).changed);
    s.mShortGain.setTarget(t.shortGain, 0.25f);
    s.mLongGain.setTarget(t.longGain, 0.25f);
    // Send and add-dry take T / 4 whatever the distance.
    for (auto [easing, target] : {std::pair{&s.mSend, t.send}, std::pair{&s.mAddDry, t.addDry}})
    {
        if (target == easing->mValue)
            continue;
        easing->setRampTime(std::fabs(target - easing->mValue), t.rampMs);
        easing->setTarget(target, 0.25f);
    }
}

void QZV0052DSP::applyParameters()
{
    using namespace engine_mapping;
    DelayAB& a = mLoop.mLineA;
    DelayAB& b = mLoop.mLineB;

    // Glide.
    if (p(kGlideOnOff).changed)
        for (DelayAB* line : {&a, &b})
            line->mGlideMix.setTarget(p(kGlideOnOff).value == 1.0f ? 1.0 : 0.0, 0.25);
    if (p(kGlideMode).changed)
        for (DelayAB* line : {&a, &b})
            line->mRelativeGlide = p(kGlideMode).value == 0.0f ? 1 : 0;

    // Timing. The host tempo is taken every block; one that is no tempo is ignored.
    const bool tempoChanged = mHostTempo.update(mTransport.bpm);
    bool full = tempoChanged;
    for (uint32_t i : {kATime, kAQuantization, kBTime, kBQuantization, kABTimeSync})
        full = full || p(i).changed;
    for (const std::vector<int32_t>* list : {&mQuantizeIndicesA, &mQuantizeIndicesB, &mTempoIndices})
        for (int32_t i : *list)
            full = full || p(uint32_t(i)).changed;
    if (full)
        updateTiming(true);
    else if (p(kGlideTime).changed)
        updateTiming(false);

    // Feedback and hold.
    if (full || p(kFeedback).changed || p(kInfiniteHold).rising || p(kInfiniteHold).falling)
        updateFeedback();

    // Kill switches.
    if (p(kKillAll).rising)
        for (DelayAB* line : {&a, &b})
        {
            line->mKillPending = 1;
            line->mKillGain.setTarget(0.0, 0.25);
        }
    if (p(kKillFeedback).rising)
        for (DelayAB* line : {&a, &b})
            line->requestBufferSwitch();

    // Tape and wobble.
    WobbleGenerator& wobble = mLoop.mWobble;
    const bool tapeChanged = p(kTapeOnOff).changed || p(kTapeAmount).changed;
    if (tapeChanged)
    {
        wobble.mWobbleDepth =
            std::clamp(p(kTapeAmount).value * 0.005f * p(kTapeOnOff).value, 0.0f, 1.0f) * wobble.mWobbleDepthRef;
        wobble.updateWobble();
    }
    if (p(kTapeWobble).changed || p(kTapeWobbleStereo).changed)
    {
        wobble.mWobbleMono = p(kTapeWobbleStereo).value == 0.0f ? 1 : 0;
        const float amount = p(kTapeWobble).value * 0.005f;
        if (amount != wobble.mWobbleAmount)
            wobble.mWobbleAmount = amount;
        wobble.updateWobble();
    }
    if (tapeChanged)
        mLoop.mTape.setModuleValue(TapeStage::kTapeAmount, p(kTapeOnOff).value * p(kTapeAmount).value * 0.01f);
    if (p(kTapeLofi).changed)
        mLoop.mTape.setModuleValue(TapeStage::kLofiAmount, p(kTapeLofi).value * 0.005f);

    // Ping pong and line switches.
    if (p(kPingPong).changed)
        mLoop.mPingPong.setTarget(p(kPingPong).value != 0.0f ? 1.0 : 0.0, 0.25);
    if (p(kAOnOff).changed)
    {
        a.mOn = p(kAOnOff).value == 1.0f ? 1.0f : 0.0f;
        a.mInputGain.setTarget(double(a.mOn), 0.25);
    }
    if (p(kBOnOff).changed || p(kPingPong).changed)
    {
        // Ping Pong "A": line B only repeats what A feeds it.
        b.mOn = p(kPingPong).value == 1.0f ? 0.0f : (p(kBOnOff).value == 1.0f ? 1.0f : 0.0f);
        b.mInputGain.setTarget(double(b.mOn), 0.25);
    }

    if (p(kGlideTime).changed)
        for (DelayAB* line : {&a, &b})
            line->mGlideTimeMs = p(kGlideTime).value;

    if (p(kDryPan).changed)
        mDryPanLeft->pan().setTarget(2.0f * p(kDryPan).value / 100.0f, 0.25f);

    if (p(kAInputMode).changed)
        a.mInputMode.setTarget(inputModeBlendA(p(kAInputMode).value), 0.25f);
    if (p(kBInputMode).changed)
        b.mInputMode.setTarget(inputModeBlendB(p(kBInputMode).value), 0.25f);

    updateSpring();

    // Mix and gains.
    if (p(kMix).changed)
        mMix.setTarget(p(kMix).value / 100.0f, 0.25f);
    if (p(kOutputGainDb).changed)
        mOutputGain.setTarget(p(kOutputGainDb).value, 0.25f);
    if (p(kAOutputGain).changed)
        a.mOutputGain.setTarget(lineOutputGain(p(kAOutputGain).value), 0.25f);
    if (p(kBOutputGain).changed)
        b.mOutputGain.setTarget(lineOutputGain(p(kBOutputGain).value), 0.25f);

    // Panners: the stage amounts go to both, the positions to each.
    if (p(kPanBinaural).changed || p(kPanSpread).changed)
    {
        const PannerAmounts amounts = pannerAmounts(p(kPanBinaural).value, p(kPanSpread).value);
        for (QZV0031DSP* panner : {mPannerA.get(), mPannerB.get()})
        {
            panner->setParameter(QZV0031DSP::kLevelAmount, true, amounts.level);
            panner->setParameter(QZV0031DSP::kSpectralAmount, true, amounts.spectral);
            panner->setParameter(QZV0031DSP::kDelayAmount, true, amounts.delay);
            panner->setParameter(QZV0031DSP::kPhaseAmount, true, amounts.phase);
        }
    }
    if (p(kAPanner).changed)
        mPannerA->setParameter(QZV0031DSP::kPan, true, p(kAPanner).value);
    if (p(kBPanner).changed)
        mPannerB->setParameter(QZV0031DSP::kPan, true, p(kBPanner).value);

    mLoop.copyLoopParameters(mParameters);
}

void QZV0052DSP::reset()
{
    // Cleared first, so that the reseed inside the reset does not switch the lines' buffers.
    mHasProcessed = 0;
    QZVAbstractDSP::reset();
}

void QZV0052DSP::reseedModulation()
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < kParameterCount; ++i)
    {
        float x = normaliseCallback(i, mParameters[i].value);
        x = x >= 0.0f ? std::min(x, 1.0f) : 0.0f; // NaN reads as 0
        h += static_cast<uint32_t>(static_cast<uint64_t>(double(x) * 4294967296.0));
    }
    if (mHasProcessed != 0)
    {
        mLoop.mLineA.requestBufferSwitch();
        mLoop.mLineB.requestBufferSwitch();
    }
    mLoop.reseedModulation(h);
}

QZV0052DSP::SilenceCounts QZV0052DSP::silenceCounts() const
{
    SilenceCounts s;
    s.springCalls = mSpring.silentCalls();
    for (const auto* conv : {mLoop.mTape.mEqualiser.mConvolverA.get(), mLoop.mTape.mEqualiser.mConvolverB.get()})
        if (conv != nullptr)
            s.equaliserCalls += conv->silentCalls;
    for (const DelayAB* line : {&mLoop.mLineA, &mLoop.mLineB})
        for (const auto& buffer : line->mBuffers)
        {
            s.lineWrites += buffer.silentWrites;
            s.lineReads += buffer.silentReads;
        }
    s.limiterBlocks = mLoop.mSilentLimiterBlocks;
    s.companderBlocks = mLoop.mTape.mCompander.mSilentBlocks;
    s.levelDetectorBlocks = mLoop.mLevelMatch.mDetectIn.mSilentBlocks + mLoop.mLevelMatch.mDetectOut.mSilentBlocks;
    s.makeUpBlocks = mLoop.mLevelMatch.mSilentBlocks;
    s.pannerPieces = mPannerA->mSilentPieces + mPannerB->mSilentPieces;
    s.loopStillBlocks = mLoop.mStillBlocks;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Meters

void QZV0052DSP::writeDelayTimeMeter()
{
    if (!metersActive())
        return;
    const float times[2] = {lineDelayMs(mLoop.mLineA), lineDelayMs(mLoop.mLineB)};
    const float* data = times;
    mMeters->pushBlock(0, 0, data, 2);
}

void QZV0052DSP::writeDelayVizMeters(uint32_t n)
{
    if (!metersActive())
        return;
    const DelayAB* lines[2] = {&mLoop.mLineA, &mLoop.mLineB};
    const uint32_t ids[2] = {2, 4};
    for (uint32_t j = 0; j < 2; ++j)
    {
        const DelayAB& line = *lines[j];
        float current;
        if (line.mGlideMix.mValue == 0.0)
            current = (line.mMinDelay + line.mDelayTarget.value) * 1000.0f / line.mSampleRateF;
        else
            current = static_cast<float>((double(line.mMinDelay) + line.mDelay.mValue) * 1000.0 /
                                         double(line.mSampleRateF));
        const float values[3] = {line.mDelayLimitsMs[0], line.mDelayLimitsMs[1], current};
        mMeters->pushValues(ids[j], values, 3);
        const float* block = mLineBuffer.getChannel(j);
        mMeters->pushBlock(ids[j], 1, block, n);
    }
}

// ---------------------------------------------------------------------------------------------
// Signal road

void QZV0052DSP::readInput(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n)
{
    const uint32_t inputs = input.mNumChannels;
    for (uint32_t c = 0; c < mWorkChannels; ++c)
    {
        float* dry = mDryBuffer.getChannel(c);
        if (inputs == 0 || (c >= inputs && inputs != 1))
        {
            std::memset(dry, 0, sizeof(float) * n);
            continue;
        }
        const float* in = input.getChannel(inputs == 1 ? 0 : c) + offset;
        std::memcpy(dry, in, sizeof(float) * n);
        // Whatever the host sends, nothing unusable enters the lines or the reverb.
        qzv::dsp::sanitize(dry, n);
    }
}

void QZV0052DSP::routeLineInputs(uint32_t n)
{
    const float* dry0 = mDryBuffer.getChannel(0);
    const float* dry1 = mDryBuffer.getChannel(1);
    DelayAB* lines[2] = {&mLoop.mLineA, &mLoop.mLineB};
    for (uint32_t j = 0; j < 2; ++j)
    {
        QZVEasingFloat<float>& mode = lines[j]->mInputMode;
        mode.process(n);
        float* out = mLineBuffer.getChannel(j);
        if (mode.isEasing())
            vQZV_currentSIMD->vCrossfade(dry1, dry0, mode.mBuffer.data(), out, n);
        else if (mode.mOutput == 0.0f)
            std::memcpy(out, dry0, sizeof(float) * n);
        else if (mode.mOutput == 1.0f)
            std::memcpy(out, dry1, sizeof(float) * n);
        else
        {
            // out = dry0 + v (dry1 - dry0)
            vQZV_currentSIMD->vSub(dry1, dry0, out, n);
            vQZV_currentSIMD->vsMul(out, mode.mOutput, out, n);
            vQZV_currentSIMD->vAdd(dry0, out, n);
        }
    }
}

void QZV0052DSP::runLoop(uint32_t n)
{
    const auto piece = static_cast<uint32_t>(std::max(mLoop.mSubBlockLength / mLoop.mFactor, 1));
    for (uint32_t o = 0; o < n; o += piece)
    {
        const uint32_t h = std::min(piece, n - o);
        for (uint32_t c = 0; c < mWorkChannels; ++c)
            mSubBlockView.mChannels[c] = mLineBuffer.getChannel(c) + o;
        mSubBlockView.mNumFrames = h;
        mLoop.runSubBlock(mSubBlockView, h);
    }
}

void QZV0052DSP::applyLineGains(uint32_t n)
{
    DelayAB* lines[2] = {&mLoop.mLineA, &mLoop.mLineB};
    for (uint32_t j = 0; j < 2; ++j)
    {
        QZVEasingFloat<float>& gain = lines[j]->mOutputGain;
        gain.process(n);
        applyGain(gain, mLineBuffer.getChannel(j), n);
    }
}

void QZV0052DSP::runPanners(uint32_t n)
{
    mPannerA->process(mLineInputA, mPanScratch, mNoSidechain, n, false);
    mPannerB->process(mLineInputB, mLineBuffer, mNoSidechain, n, false);
    for (uint32_t c = 0; c < mWorkChannels; ++c)
        vQZV_currentSIMD->vAdd(mPanScratch.getChannel(c), mLineBuffer.getChannel(c), n);
}

void QZV0052DSP::runDryPan(uint32_t n)
{
    QZVEasingFloat<float>& pan = mDryPanLeft->pan();
    pan.process(n);
    if (!pan.isEasing() && pan.mOutput == 0.0f)
        return;
    // Left dry channel placed by the left unit, right by the right unit, then summed.
    std::memcpy(mDryPanScratch.getChannel(0), mDryBuffer.getChannel(0), sizeof(float) * n);
    std::memcpy(mDryPanScratch.getChannel(1), mDryBuffer.getChannel(0), sizeof(float) * n);
    mDryPanLeft->process(mDryPanScratch, n);
    std::memcpy(mDryBuffer.getChannel(0), mDryBuffer.getChannel(1), sizeof(float) * n);
    mDryPanRight->process(mDryBuffer, n);
    for (uint32_t c = 0; c < 2; ++c)
        vQZV_currentSIMD->vAdd(mDryPanScratch.getChannel(c), mDryBuffer.getChannel(c), n);
}

void QZV0052DSP::writeOutput(QZVAudioBuffer<float>& output, uint32_t offset, uint32_t n)
{
    mOutputGain.process(n);
    const uint32_t outputs = output.mNumChannels;
    for (uint32_t c = 0; c < outputs; ++c)
    {
        float* out = output.getChannel(c) + offset;
        if (outputs == 1)
        {
            // A mono output gets the mean of the stereo image.
            vQZV_currentSIMD->vAdd(mLineBuffer.getChannel(0), mLineBuffer.getChannel(1), out, n);
            vQZV_currentSIMD->vsMul(out, 0.5f, out, n);
        }
        else if (c < mWorkChannels)
            std::memcpy(out, mLineBuffer.getChannel(c), sizeof(float) * n);
        else
            std::memset(out, 0, sizeof(float) * n);
        applyGain(mOutputGain, out, n);
        qzv::dsp::sanitize(out, n);
    }
}

bool QZV0052DSP::restsOnZeros(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n) const
{
    if (!qzv::silence::enabled() || metersActive() || !mSpring.restsOnZeros())
        return false;
    const QZVEasingFloat<float>& pan = mDryPanLeft->pan();
    const QZVEasingFloat<float>* values[] = {&mMix, &mOutputGain, &pan, &mLoop.mLineA.mInputMode, &mLoop.mLineB.mInputMode,
                                             &mLoop.mLineA.mOutputGain, &mLoop.mLineB.mOutputGain};
    for (const QZVEasingFloat<float>* e : values)
        if (e->isEasing() || e->mJumpNext)
            return false;
    if (pan.mOutput != 0.0f)
        return false;
    for (uint32_t c = 0; c < input.mNumChannels; ++c)
        if (!qzv::silence::isAllZero(input.getChannel(c) + offset, n))
            return false;
    return true;
}

void QZV0052DSP::processBlock(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t offset,
                              uint32_t n, bool mapParameters)
{
    if (mapParameters)
    {
        mHasProcessed = 1;
        applyParameters();
        writeDelayTimeMeter();
    }

    // Offline, every render of the same input must have the same spring: the first block waits
    // for the responses. In real time it never waits (the spring is silent until they are in).
    if (mTransport.mNonRealtime && mSpring.mLoader.joinable())
        mSpring.waitForLoader();
    mSpring.setMayWait(mTransport.mNonRealtime);
    // Likewise the tape equaliser's curves: designed in the block offline, beside it in real time.
    mLoop.mTape.setBackgroundDesign(!mTransport.mNonRealtime);

    // At rest the input's path and the spring have zeros to pass on: the dry and line buffers are
    // zeros, the spring only records them.
    const bool resting = restsOnZeros(input, offset, n);
    if (resting)
    {
        // As readInput and routeLineInputs fill them: every dry channel, the two line inputs.
        for (uint32_t c = 0; c < mWorkChannels; ++c)
            std::memset(mDryBuffer.getChannel(c), 0, sizeof(float) * n);
        for (uint32_t c = 0; c < 2; ++c)
            std::memset(mLineBuffer.getChannel(c), 0, sizeof(float) * n);
        mSpring.restBlock(n);
    }
    else
    {
        readInput(input, offset, n);
        routeLineInputs(n);
        mSpring.process(mLineBuffer, mDryBuffer, n);
    }
    runLoop(n);

    writeDelayVizMeters(n);
    applyLineGains(n);
    if (metersActive())
    {
        const float* a = mLineBuffer.getChannel(0);
        const float* b = mLineBuffer.getChannel(1);
        mMeters->pushBlock(6, 0, a, n);
        mMeters->pushBlock(7, 0, b, n);
    }
    if (mLoop.resting())
    {
        mPannerA->settleAfterSilence();
        mPannerB->settleAfterSilence();
    }
    runPanners(n);
    runDryPan(n);

    bool silent = resting;
    for (uint32_t c = 0; c < mWorkChannels && silent; ++c)
        silent = qzv::silence::isAllZero(mLineBuffer.getChannel(c), n);
    if (silent)
    {
        // Zeros wet and dry through steady gains: +0 out, as the mix and the output guard give.
        for (uint32_t c = 0; c < output.mNumChannels; ++c)
            std::memset(output.getChannel(c) + offset, 0, sizeof(float) * n);
        return;
    }
    mMix.process(n);
    float* scratch = mPanScratch.getChannel(0);
    for (uint32_t c = 0; c < mWorkChannels; ++c)
        mMix.crossfadeEqualPower(scratch, mLineBuffer.getChannel(c), mDryBuffer.getChannel(c),
                                 mLineBuffer.getChannel(c), n);
    writeOutput(output, offset, n);
}

void QZV0052DSP::process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>&,
                         uint32_t numFrames, bool)
{
    // The caches may hold nothing of this engine now (other instances and programs ran since its
    // last block): its small state is asked for at once, so the block waits for it about once.
    mHotState.prefetch();
    const uint32_t block = std::max(count(mBlockSize), 1u);
    uint32_t done = 0;
    do
    {
        const uint32_t n = std::min(block, numFrames - done);
        processBlock(input, output, done, n, done == 0);
        done += n;
    } while (done < numFrames);
}
