#include "engine/DelayLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <stdexcept>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "platform/Accelerate.h"
#include "vector/QZVSilence.h"

namespace {

constexpr uint32_t kLines = 2;

// The feedback limiter. Its gain covers nine tenths of its distance to the target (a tenth is
// left: kLimiterTenth) in kLimiterFallSeconds when it has to fall and in kLimiterRiseSeconds when
// it may rise, the coefficients taken as single-precision powers. The literal is the float three
// steps above 0.1f, kept as the tuned value (changing it would change every repeat's bits).
constexpr float kLimiterTenth = 0.10000002384185791f;
constexpr float kLimiterFallSeconds = 0.00175f;
constexpr float kLimiterRiseSeconds = 0.037f;
// The target gain is atan(k a) / (k a): a steady level a leaves as atan(k a) / k, which never
// exceeds pi / (2 k) = 0.70795, -3 dB, so feedback gains above 1 settle at a bounded level. k is
// pi / 2 over that -3 dB level (a float one step below the nearest float to it).
constexpr double kLimiterCurveScale = 2.218808650970459;
// The smallest level the target is computed for, about 1e-6 (-120 dB): keeps 0 / 0 out of it;
// every quieter sample, silence too, gets the gain of this level.
constexpr double kLimiterLevelFloor = 1.0000002248489182e-6;

// a[i] = max(|x[i]|, floor) * scale, two samples a step. maxpd(floor, v) gives v where v is
// NaN, as std::max(v, floor) does, so the bits are those of the plain loop.
void limiterLevels(const double* x, double* a, uint32_t n)
{
    const __m128d sign = _mm_set1_pd(-0.0), floor = _mm_set1_pd(kLimiterLevelFloor);
    const __m128d scale = _mm_set1_pd(kLimiterCurveScale);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(a + i, _mm_mul_pd(_mm_max_pd(floor, _mm_andnot_pd(sign, _mm_loadu_pd(x + i))), scale));
    for (; i < n; ++i)
        a[i] = std::max(std::fabs(x[i]), kLimiterLevelFloor) * kLimiterCurveScale;
}

// Whether any of x[0 .. n) lies beyond the knee (or is not a number), two samples a test.
bool anyBeyond(const double* x, uint32_t n, double knee)
{
    const __m128d sign = _mm_set1_pd(-0.0), k = _mm_set1_pd(knee);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        if (_mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, _mm_loadu_pd(x + i)), k)) != 3)
            return true;
    for (; i < n; ++i)
        if (!(std::fabs(x[i]) <= knee))
            return true;
    return false;
}

uint8_t grantsHighQuality(double hostRate, uint32_t request)
{
    return hostRate >= 44100.0 && request != 0 ? 1 : 0;
}

// Frames of 3.125 ms at the working rate.
int32_t delayFramesFor(double workingRate)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(workingRate) / 1000.0f * 3.125f));
}

std::unique_ptr<QZVOversampler> makeOversampler(uint8_t highQuality, int32_t delayFrames, int32_t factor,
                                                double hostRate)
{
    if (highQuality == 0)
        return nullptr;
    auto oversampler = std::make_unique<QZVOversampler>();
    oversampler->setup(static_cast<uint32_t>(std::max(delayFrames, 1)), kLines, static_cast<uint32_t>(factor), 1,
                       hostRate);
    return oversampler;
}

int32_t loopLatencyFor(const QZVOversampler* oversampler, int32_t pannerLatency, int32_t factor)
{
    if (oversampler == nullptr)
        return pannerLatency;
    return (static_cast<int32_t>(oversampler->mLatency) + pannerLatency) * factor;
}

// The largest multiple of 8 that leaves room for the latency and 4 frames of margin in 3.125 ms.
int32_t subBlockFor(int32_t delayFrames, int32_t totalLatency)
{
    const int32_t d = delayFrames - totalLatency - 4;
    if (d < 8)
        throw std::runtime_error("Delay frames too small");
    return d - d % 8;
}

// x *= the eased value: per sample while it moves, else by its constant unless that is 1.
void applyGain(const QZVEasingFloat<double>& gain, double* x, uint32_t n)
{
    if (gain.isEasing())
    {
        const double* g = gain.mBuffer.data();
        for (uint32_t i = 0; i < n; ++i)
            x[i] *= g[i];
        return;
    }
    const double g = gain.mOutput;
    if (g == 1.0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        x[i] *= g;
}

// out = x times the eased value, the products applyGain makes in place, in one pass instead of a
// copy and a pass over the copy; a plain copy at a gain of 1. x and out do not overlap.
void applyGainInto(const QZVEasingFloat<double>& gain, const double* x, double* out, uint32_t n)
{
    if (gain.isEasing())
    {
        const double* g = gain.mBuffer.data();
        for (uint32_t i = 0; i < n; ++i)
            out[i] = x[i] * g[i];
        return;
    }
    const double g = gain.mOutput;
    if (g == 1.0)
    {
        std::memcpy(out, x, size_t(n) * sizeof(double));
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = x[i] * g;
}

void clearMarks(QZVAbstractDSP::ParameterSlot& slot)
{
    slot.changed = slot.rising = slot.falling = false;
    slot.previous = slot.value;
}

} // namespace

DelayLoop::DelayLoop(const QZVAudioConfig& config, uint32_t highQualityRequest, int32_t pannerLatency,
                     const std::vector<ParameterSlot>& parameters)
    : QZVAudioBaseM(config),
      mHQ(grantsHighQuality(config.sampleRate, highQualityRequest)),
      mFactor(mHQ != 0 ? 2 : 1),
      mWorkingRate(config.sampleRate * double(mFactor)),
      mDelayFrames(delayFramesFor(mWorkingRate)),
      mTape(QZVAudioConfig{mDelayFrames, mWorkingRate, getChildConfig().resetter, kLines}, mHQ),
      mOversampler(makeOversampler(mHQ, mDelayFrames, mFactor, config.sampleRate)),
      mTotalLatency(static_cast<int32_t>(mTape.getLatency()) +
                    loopLatencyFor(mOversampler.get(), pannerLatency, mFactor)),
      mLoopLatency(loopLatencyFor(mOversampler.get(), pannerLatency, mFactor)),
      mSubBlockLength(subBlockFor(mDelayFrames, mTotalLatency)),
      mSubBlockConfig{mSubBlockLength, mWorkingRate, getChildConfig().resetter, kLines},
      mLoopGate(mSubBlockConfig),
      mPingPong(mSubBlockConfig),
      mLineA(mSubBlockConfig, config.blockSize, mFactor, static_cast<uint32_t>(mTotalLatency),
             std::floor(static_cast<float>(mWorkingRate) / 1000.0f * 3.125f),
             std::ceil(static_cast<float>(mWorkingRate) / 1000.0f * 8000.0f)),
      mLineB(mSubBlockConfig, config.blockSize, mFactor, static_cast<uint32_t>(mTotalLatency),
             std::floor(static_cast<float>(mWorkingRate) / 1000.0f * 3.125f),
             std::ceil(static_cast<float>(mWorkingRate) / 1000.0f * 8000.0f)),
      mUpBuffer(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mLoopSignal(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mGatedInput(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mFeedback(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mPreDelay(kLines, static_cast<uint32_t>(mSubBlockLength), true),
      mFeedbackRing(kLines, static_cast<uint32_t>(mLoopLatency + mSubBlockLength), true),
      mLowPass(std::make_unique<QZVBiquadS<double>>(mSubBlockConfig, 2)),
      mHighPass(std::make_unique<QZVBiquadS<double>>(mSubBlockConfig, 2)),
      mFilterSplit(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mHighPassOn(mSubBlockConfig),
      mLowPassOn(mSubBlockConfig),
      mFilterOn(mSubBlockConfig),
      mLevelMatch(mSubBlockConfig),
      mLimiterBuffer(kLines, static_cast<uint32_t>(mSubBlockLength)),
      mLimiterFall(double(std::pow(kLimiterTenth, 1.0f / (static_cast<float>(mWorkingRate) * kLimiterFallSeconds)))),
      mLimiterRise(double(std::pow(kLimiterTenth, 1.0f / (static_cast<float>(mWorkingRate) * kLimiterRiseSeconds)))),
      mLimiterGain(kLines, 1.0),
      mWobble(mSubBlockConfig),
      mGatedViewA(mGatedInput, 0, 1),
      mGatedViewB(mGatedInput, 1, 2),
      mHostScratch(kLines, static_cast<uint32_t>(std::max(mSubBlockLength / mFactor, 1)))
{
    mLoopGate.setRampTime(1.0, 500.0);
    mLoopGate.jumpTo(1.0);
    mPingPong.setRampTime(1.0, 150.0);
    mWobble.updateWobble();
    mRestFrames = static_cast<uint64_t>(std::ceil(kRestSeconds * config.sampleRate));
    // The feedback ring and the pre-delay, with sub-blocks to spare.
    mStillFrom = uint64_t(mFeedbackRing.getLength()) + 3 * uint64_t(mSubBlockLength);
    // Every entry exists from here on, so the per-block copy never inserts (allocates) on the audio
    // thread, whatever the array it is given.
    for (int32_t i : kLoopParameterIndices)
    {
        ParameterSlot fresh;
        fresh.changed = true;
        fresh.takeAsIs = true;
        mLoopParameters.emplace(i, fresh);
    }
    copyLoopParameters(parameters);
}

DelayLoop::~DelayLoop() = default;

void DelayLoop::reset()
{
    mTape.reset();
    mTape.clearLatencyDelay();
    mTape.mCompander.resetFilters();
    // The converters' histories hold the last frames of the old signal, which would otherwise
    // come out after the reset.
    if (mOversampler)
        mOversampler->reset(0.0f, 0.0f);
    mPreDelay.clear();
    mFeedbackRing.clear();
    mLevelMatch.clearDetectors();
    mLevelMatch.mMatchDb = 0.0;
    std::fill(mLimiterGain.begin(), mLimiterGain.end(), 1.0);
    mLimiterSteady = false;
    mQuietFrames = 0;
    mResting = false;
    mZeroFeedbackFrames = 0;
    mLowPass->reset();
    mHighPass->reset();
    mFilterTailMs = 0.0;
    mFilterRunning = 0;
    // Everything built with the loop's registry, in the order it was built: the tape stage's units,
    // the gates, both lines, the filters and enables, the detectors' weighting, the wobble filter.
    QZVAudioBaseM::reset();
}

void DelayLoop::copyLoopParameters(const std::vector<ParameterSlot>& parameters)
{
    for (int32_t i : kLoopParameterIndices)
        if (static_cast<size_t>(i) < parameters.size())
            mLoopParameters.find(i)->second = parameters[static_cast<size_t>(i)];
}

float DelayLoop::loopValue(int32_t index) const
{
    const auto found = mLoopParameters.find(index);
    return found == mLoopParameters.end() ? 0.0f : found->second.value;
}

bool DelayLoop::filterParametersChanged() const
{
    for (int32_t i : {kFilterOnOff, kFilterAmount, kFilterFreq})
    {
        const auto found = mLoopParameters.find(i);
        if (found != mLoopParameters.end() && found->second.changed)
            return true;
    }
    return false;
}

void DelayLoop::updateFilterTargets()
{
    const FilterCorners corners =
        filterCorners(loopValue(kFilterOnOff), loopValue(kFilterAmount), loopValue(kFilterFreq));
    const bool lowOn = corners.lowPass != 20000.0f;
    const bool highOn = corners.highPass != 20.0f;
    mLowPassOn.setTarget(lowOn ? 1.0 : 0.0, 0.25);
    mHighPassOn.setTarget(highOn ? 1.0 : 0.0, 0.25);
    mFilterOn.setTarget(lowOn || highOn ? 1.0 : 0.0, 0.25);
    if (mFilterOn.isEasing())
        mFilterTailMs = 0.0;
    mHighPass->setParameters(kQZVHighPass, double(corners.highPass), 0.0, 0.7071067811865476, 2.0);
    mLowPass->setParameters(kQZVLowPass, double(corners.lowPass), 0.0, 0.7071067811865476, 2.0);
}

void DelayLoop::reseedModulation(uint32_t hash)
{
    mWobble.reseed(hash);
    mReseeded = 1;
}

void DelayLoop::filterStage(QZVAudioBuffer<double>& x, uint32_t n)
{
    ::filterStage(x, n, *mHighPass, *mLowPass, mHighPassOn, mLowPassOn, mGatedInput, mLevelMatch);
}

void DelayLoop::writePreDelay(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w)
{
    if (mHQ == 0)
    {
        const float* channels[kLines] = {io.getChannel(0), io.getChannel(io.mNumChannels > 1 ? 1 : 0)};
        mPreDelay.write(channels, 0, w);
        return;
    }
    for (uint32_t j = 0; j < kLines; ++j)
        std::memcpy(mHostScratch.getChannel(j), io.getChannel(j < io.mNumChannels ? j : 0), size_t(h) * sizeof(float));
    QZVSRC<float>& up = mOversampler->mUp;
    uint32_t produced = 0;
    if (up.mSetupSuccess && h <= up.mMaxSourceLength)
        up.processSrc(mHostScratch, h, mUpBuffer, produced);
    if (produced != w)
    {
        // The lines then hear silence for this slice rather than stale or partial frames.
        ++mFrameMismatches;
        mPreDelay.writeConstant(w, 0.0f);
        return;
    }
    const float* channels[kLines] = {mUpBuffer.getChannel(0), mUpBuffer.getChannel(1)};
    mPreDelay.write(channels, 0, w);
}

void DelayLoop::gateLine(DelayAB& line, uint32_t j, uint32_t w)
{
    line.mHoldGain.process(w);
    line.mInputGain.process(w);
    applyGainInto(line.mInputGain, mLoopSignal.getChannel(j), mGatedInput.getChannel(j), w);
    // The standby buffer keeps the input without repeats, ready for a buffer switch.
    line.mBuffers[1u - (line.mActiveBuffer & 1u)].write(j == 0 ? mGatedViewA : mGatedViewB, w);
    line.mFeedbackGain.process(w);
}

double DelayLoop::feedbackSafety(double x)
{
    const double a = std::fabs(x);
    if (a <= kFeedbackKnee)
        return x;
    // tanh has slope 1 at 0: the bend starts without a kink and approaches the ceiling.
    constexpr double span = kFeedbackCeiling - kFeedbackKnee;
    return std::copysign(kFeedbackKnee + span * std::tanh((a - kFeedbackKnee) / span), x);
}

void DelayLoop::limitFeedback(uint32_t w)
{
    const int count = static_cast<int>(w);
    double* x[kLines];
    const double* gains[kLines];
    for (uint32_t c = 0; c < kLines; ++c)
    {
        x[c] = mFeedback.getChannel(c);
        // A non-finite sample would leave the gain state NaN for good.
        qzv::dsp::sanitize(x[c], w);
    }
    // Zeros in: every sample's target gain is that of silence. Once a block of them has left both
    // gain states where they were, each is a fixed point of that one step (the step is monotone in
    // the state, so an orbit that returns never moved), and the next block of zeros would leave them
    // there again while it multiplies zeros: nothing to compute.
    const bool zeros = qzv::silence::isAllZero(x[0], w) && qzv::silence::isAllZero(x[1], w);
    if (zeros && mLimiterSteady && qzv::silence::enabled())
    {
        ++mSilentLimiterBlocks;
        return;
    }
    for (uint32_t c = 0; c < kLines; ++c)
    {
        double* a = mLimiterBuffer.getChannel(c);
        limiterLevels(x[c], a, w);
        double* t = mLoopSignal.getChannel(c); // free until the loop input is built
        qzv::accel::vvatan(t, a, &count);
        // The target gains do not depend on the state: a loop of their own vectorises.
        for (uint32_t i = 0; i < w; ++i)
            a[i] = t[i] / a[i];
        gains[c] = a;
    }
    // At rest the states take the gain of silence itself, where the recursion would only have
    // crept towards it (and may stop a few steps short, where rounding holds it).
    if (zeros && mResting)
        for (uint32_t c = 0; c < kLines; ++c)
            if (std::all_of(gains[c], gains[c] + w, [&](double g) { return g == gains[c][0]; }))
                mLimiterGain[c] = gains[c][0];
    const double before[kLines] = {mLimiterGain[0], mLimiterGain[1]};
    // The gain state is a recursion, a few latencies per sample: both lines' chains side by side
    // keep the processor busy while each waits for its previous sample.
    static_assert(kLines == 2, "the recursion runs the two lines' chains together");
    // The coefficients in locals: the samples written would otherwise count as possible writes to
    // them, to be read again every sample.
    const double fall = mLimiterFall, rise = mLimiterRise;
    double* const x0 = x[0];
    double* const x1 = x[1];
    double G0 = mLimiterGain[0];
    double G1 = mLimiterGain[1];
    for (uint32_t i = 0; i < w; ++i)
    {
        const double g0 = gains[0][i];
        const double g1 = gains[1][i];
        G0 = (G0 - g0) * (G0 > g0 ? fall : rise) + g0;
        G1 = (G1 - g1) * (G1 > g1 ? fall : rise) + g1;
        x0[i] *= G0;
        x1[i] *= G1;
    }
    mLimiterGain[0] = std::isfinite(G0) ? G0 : 1.0;
    mLimiterGain[1] = std::isfinite(G1) ? G1 : 1.0;
    // Steady only when every sample had the same target (the one of silence) and neither state moved.
    mLimiterSteady = zeros && mLimiterGain[0] == before[0] && mLimiterGain[1] == before[1];
    for (uint32_t c = 0; c < kLines && mLimiterSteady; ++c)
        for (uint32_t i = 1; i < w; ++i)
            if (gains[c][i] != gains[c][0])
            {
                mLimiterSteady = false;
                break;
            }
    // The safety bend, out of the recursion: it leaves every sample up to the knee as it is, which
    // is nearly all of them, so only the others pay for its call.
    for (uint32_t c = 0; c < kLines; ++c)
        if (anyBeyond(x[c], w, kFeedbackKnee))
            for (uint32_t i = 0; i < w; ++i)
                if (!(std::fabs(x[c][i]) <= kFeedbackKnee))
                    x[c][i] = feedbackSafety(x[c][i]);
}

bool DelayLoop::runFilter(uint32_t w)
{
    if (filterParametersChanged())
        updateFilterTargets();
    mHighPassOn.process(w);
    mLowPassOn.process(w);
    mFilterOn.process(w);

    if (mFilterOn.isEasing() || mFilterTailMs < 100.0)
    {
        mFilterRunning = 1;
        for (uint32_t c = 0; c < kLines; ++c)
        {
            mFilterOn.splitLinear(mLoopSignal.getChannel(c), mLoopSignal.getChannel(c), mFilterSplit.getChannel(c),
                                  w);
        }
        filterStage(mFilterSplit, w);
        for (uint32_t c = 0; c < kLines; ++c)
        {
            double* x = mLoopSignal.getChannel(c);
            const double* s = mFilterSplit.getChannel(c);
            for (uint32_t i = 0; i < w; ++i)
                x[i] += s[i];
        }
        mFilterTailMs += double(w) / mWorkingRate * 1000.0;
        return false;
    }
    if (mFilterOn.mValue != 1.0)
    {
        if (mFilterRunning != 0)
        {
            mLowPass->reset();
            mHighPass->reset();
            mLevelMatch.clearDetectors();
            mFilterRunning = 0;
        }
        // The tape stage's output as it left it, guarded.
        return true;
    }
    mFilterRunning = 1;
    // The filter stage guards what it writes.
    filterStage(mLoopSignal, w);
    return true;
}

void DelayLoop::crossFeed(uint32_t w)
{
    mLoopGate.process(w);
    mPingPong.process(w);
    const double* a = mLoopSignal.getChannel(0);
    const double* b = mLoopSignal.getChannel(1);
    double* f0 = mFeedback.getChannel(0);
    double* f1 = mFeedback.getChannel(1);
    if (mPingPong.isEasing())
    {
        const double* g = mPingPong.mBuffer.data();
        for (uint32_t i = 0; i < w; ++i)
        {
            f0[i] = a[i] * (1.0 - g[i]) + b[i] * g[i];
            f1[i] = a[i] * g[i] + b[i] * (1.0 - g[i]);
        }
    }
    else
    {
        const bool crossed = mPingPong.mOutput != 0.0;
        applyGainInto(mLoopGate, crossed ? b : a, f0, w);
        applyGainInto(mLoopGate, crossed ? a : b, f1, w);
        return;
    }
    applyGain(mLoopGate, f0, w);
    applyGain(mLoopGate, f1, w);
}

void DelayLoop::writeOutput(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w)
{
    const uint32_t outChannels = std::min<uint32_t>(io.mNumChannels, kLines);
    if (mHQ == 0)
    {
        // A double far below 1 can still be subnormal as a float: narrowed and guarded in one pass
        // (the loop signal is guarded already, so it keeps its values).
        for (uint32_t c = 0; c < outChannels; ++c)
            qzv::dsp::narrowGuarded(mLoopSignal.getChannel(c), io.getChannel(c), w);
        return;
    }
    for (uint32_t c = 0; c < kLines; ++c)
    {
        const double* x = mLoopSignal.getChannel(c);
        float* up = mUpBuffer.getChannel(c);
        for (uint32_t i = 0; i < w; ++i)
            up[i] = static_cast<float>(x[i]);
    }
    QZVSRC<float>& down = mOversampler->mDown;
    uint32_t produced = 0;
    if (down.mSetupSuccess && w <= down.mMaxSourceLength)
        down.processSrc(mUpBuffer, w, mHostScratch, produced);
    const bool whole = produced == h;
    if (!whole)
        ++mFrameMismatches;
    for (uint32_t c = 0; c < outChannels; ++c)
    {
        float* out = io.getChannel(c);
        if (whole)
            std::memcpy(out, mHostScratch.getChannel(c), size_t(h) * sizeof(float));
        else
            std::fill(out, out + h, 0.0f);
        qzv::dsp::sanitize(out, h);
    }
}

bool DelayLoop::clearBelowRestFloor(uint32_t w)
{
    bool zeros = true;
    for (uint32_t c = 0; c < kLines; ++c)
    {
        double* x = mLoopSignal.getChannel(c);
        if (qzv::silence::isAllZero(x, w))
            continue;
        bool kept = false;
        for (uint32_t i = 0; i < w; ++i)
        {
            const bool below = std::fabs(x[i]) < kRestFloor;
            x[i] = below ? 0.0 : x[i];
            kept = kept || !below;
        }
        zeros = zeros && !kept;
    }
    return zeros;
}

bool DelayLoop::lineStill(const DelayAB& line)
{
    for (const QZVEasingFloat<double>* e : {&line.mHoldGain, &line.mInputGain, &line.mKillGain, &line.mFeedbackGain,
                                            &line.mDelay, &line.mGlideMix})
        if (e->isEasing() || e->mJumpNext)
            return false;
    for (const auto* s : {&line.mBufferSwitch.fade, &line.mDelaySwitch.fade})
        if (s->isEasing() || s->mJumpNext)
            return false;
    if (line.mBufferSwitch.crossfading || line.mBufferSwitch.pending || line.mBufferSwitch.current != line.mActiveBuffer ||
        line.mDelaySwitch.crossfading || line.mDelaySwitch.pending || line.mDelayTarget.changed ||
        line.mKillPending != 0 || line.mContentJumped != 0 || line.pendingChunks() != 0)
        return false;
    for (const auto& buffer : line.mBuffers)
        if (buffer.ring == nullptr || buffer.zeroRun < buffer.ring->getLength())
            return false;
    return true;
}

bool DelayLoop::mayRunStill() const
{
    if (!mResting || mHQ != 0 || mReseeded != 0 || !mLimiterSteady || mZeroFeedbackFrames < mStillFrom ||
        !qzv::silence::enabled())
        return false;
    for (const auto& entry : mLoopParameters)
        if (entry.second.changed)
            return false;
    for (const QZVEasingFloat<double>* e : {&mLoopGate, &mPingPong})
        if (e->isEasing() || e->mJumpNext)
            return false;
    if (mLoopGate.mTarget != 1.0 || !mLowPass->restsOnZeros() || !mHighPass->restsOnZeros())
        return false;
    return lineStill(mLineA) && lineStill(mLineB);
}

void DelayLoop::runStill(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w)
{
    ++mStillBlocks;
    // Left as they are: the pre-delay and the feedback ring (zeros in, zeros out), the gates and
    // lines (their rings of zeros, read and written as counts), the steady limiter.
    ++mSilentLimiterBlocks;
    for (DelayAB* line : {&mLineA, &mLineB})
    {
        line->mBuffers[0].silentWrites += 1;
        line->mBuffers[1].silentWrites += 1;
        line->mBuffers[line->mActiveBuffer & 1u].silentReads += 1;
    }
    // What keeps time, as the full sub-block runs it on the lines' zeros.
    for (uint32_t c = 0; c < kLines; ++c)
        std::memset(mLoopSignal.getChannel(c), 0, size_t(w) * sizeof(double));
    mWobble.generate(w);
    mTape.clearRestingDelays();
    mTape.process(mLoopSignal, w, true);
    mTape.clearModuleMarks();
    if (clearBelowRestFloor(w))
        for (QZVBiquadS<double>* filter : {mLowPass.get(), mHighPass.get()})
            if (!filter->restsOnZeros())
                filter->clearHistories();
    mLevelMatch.rest();
    runFilter(w);
    // Zeros need no sanitizing: they go nowhere but into the output's zeros.
    bool zeros = true;
    for (uint32_t c = 0; c < kLines && zeros; ++c)
        zeros = qzv::silence::isAllZero(mLoopSignal.getChannel(c), w);
    if (!zeros)
    {
        for (uint32_t c = 0; c < kLines; ++c)
            qzv::dsp::sanitize(mLoopSignal.getChannel(c), w);
        zeros = clearBelowRestFloor(w);
    }
    if (zeros)
    {
        // Zeros fed back into a ring of zeros, zeros out.
        for (uint32_t c = 0; c < std::min<uint32_t>(io.mNumChannels, kLines); ++c)
            std::memset(io.getChannel(c), 0, size_t(h) * sizeof(float));
        mQuietFrames += h;
        for (auto& entry : mLoopParameters)
            clearMarks(entry.second);
        return;
    }
    // Not still after all (the tape or the filter made something of zeros): the rest of the
    // sub-block as the full one does it.
    finishSubBlock(io, h, w, true);
}

void DelayLoop::finishSubBlock(QZVAudioBuffer<float>& io, uint32_t h, uint32_t w, bool quiet)
{
    crossFeed(w);
    const double* feedback[kLines] = {mFeedback.getChannel(0), mFeedback.getChannel(1)};
    mFeedbackRing.write(feedback, 0, w);
    const bool zeroFeedback = mResting && qzv::silence::isAllZero(feedback[0], w) && qzv::silence::isAllZero(feedback[1], w);
    mZeroFeedbackFrames = zeroFeedback ? std::min(mZeroFeedbackFrames + w, mStillFrom) : 0;

    writeOutput(io, h, w);
    for (uint32_t c = 0; c < std::min<uint32_t>(io.mNumChannels, kLines) && quiet; ++c)
        quiet = qzv::silence::isAllZero(io.getChannel(c), h);
    mQuietFrames = quiet ? mQuietFrames + h : 0;
    mResting = mQuietFrames >= mRestFrames;

    for (auto& entry : mLoopParameters)
        clearMarks(entry.second);
}

void DelayLoop::runSubBlock(QZVAudioBuffer<float>& io, uint32_t h)
{
    const uint32_t sliceLimit = static_cast<uint32_t>(mSubBlockLength / mFactor);
    h = std::min(h, sliceLimit);
    if (h == 0 || io.mNumChannels == 0)
        return;
    const uint32_t w = h * static_cast<uint32_t>(mFactor);
    // Any input ends a rest before it reaches the lines.
    bool quiet = true;
    for (uint32_t c = 0; c < io.mNumChannels && quiet; ++c)
        quiet = qzv::silence::isAllZero(io.getChannel(c), h);
    if (!quiet)
    {
        mQuietFrames = 0;
        mResting = false;
        mZeroFeedbackFrames = 0;
    }
    else if (mayRunStill())
    {
        runStill(io, h, w);
        return;
    }

    // Pre-delay: the lines hear their input exactly one sub-block late.
    // Whatever came in, nothing unusable reaches the lines' histories: widened and guarded in one
    // pass.
    for (uint32_t c = 0; c < kLines; ++c)
        qzv::dsp::widenGuarded(mPreDelay.getReadPointer(c), mLoopSignal.getChannel(c), w);
    writePreDelay(io, h, w);

    gateLine(mLineA, 0, w);
    gateLine(mLineB, 1, w);

    // Feedback, one sub-block plus the loop latency after it was written.
    DelayAB* lines[kLines] = {&mLineA, &mLineB};
    for (uint32_t c = 0; c < kLines; ++c)
    {
        applyGainInto(lines[c]->mFeedbackGain, mFeedbackRing.getReadPointer(c), mFeedback.getChannel(c), w);
    }
    limitFeedback(w);

    for (uint32_t c = 0; c < kLines; ++c)
    {
        double* x = mLoopSignal.getChannel(c);
        const double* f = mFeedback.getChannel(c);
        const double* g = mGatedInput.getChannel(c);
        for (uint32_t i = 0; i < w; ++i)
            x[i] = f[i] + g[i];
    }
    if (mResting)
        clearBelowRestFloor(w);

    mWobble.generate(w);
    mLineA.process(mLoopSignal.getChannel(0), mWobble.mWobbleBuffer.getChannel(0), w);
    mLineB.process(mLoopSignal.getChannel(1), mWobble.mWobbleBuffer.getChannel(1), w);
    // The rings may still hold what was written before the rest.
    if (mResting && clearBelowRestFloor(w))
        mTape.clearRestingDelays();

    if (mReseeded != 0)
    {
        mTape.reseedNoise();
        mReseeded = 0;
    }
    // Both lines guard what they read, and the rest's clearing writes only zeros.
    mTape.process(mLoopSignal, w, true);
    mTape.clearModuleMarks();

    if (mResting)
    {
        // Zeros in: delays that may cycle far below the floor go, so the cascades can rest too.
        if (clearBelowRestFloor(w))
            for (QZVBiquadS<double>* filter : {mLowPass.get(), mHighPass.get()})
                if (!filter->restsOnZeros())
                    filter->clearHistories();
        mLevelMatch.rest();
    }
    if (!runFilter(w))
        for (uint32_t c = 0; c < kLines; ++c)
            qzv::dsp::sanitize(mLoopSignal.getChannel(c), w);
    if (mResting)
        clearBelowRestFloor(w);

    // Kill gate: a replaced history must not be fed back; the gate reopens once both kills are off.
    if (mLineA.mContentJumped != 0)
    {
        mFeedbackRing.clear();
        mLoopGate.jumpTo(0.0);
    }
    if (mLoopGate.mTarget != 1.0 && loopValue(kKillFeedback) == 0.0f && loopValue(kKillAll) == 0.0f)
    {
        mLoopGate.setTarget(1.0, 0.25);
        mLineA.mKillGain.setTarget(1.0, 0.25);
        mLineB.mKillGain.setTarget(1.0, 0.25);
    }

    finishSubBlock(io, h, w, quiet);
}
