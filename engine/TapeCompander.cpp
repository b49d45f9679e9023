#include "engine/TapeCompander.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <random>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "dsp/QZVTargetClones.h"
#include "platform/VectorMath.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

uint32_t frames(const QZVAudioConfig& config)
{
    return static_cast<uint32_t>(std::max(config.blockSize, 1));
}

void designAll(QZVBiquadM<double>& bank, const QZVFilterSpec& spec)
{
    for (auto& f : bank.mFilters)
        f->setFilters(&spec, 1);
}

// The gain targets as exponents, and both smoothing time constants' exponents for every sample.
QZV_AVX_CLONES void smoothingInputs(const double* target, const double* knee, double rate, double* linear,
                                    float* attack, float* release, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        linear[i] = target[i] * 0.11512925464970228;
        const double u = knee[i];
        attack[i] = float(-3.912024 / (rate * (u * 0.049 + 0.001)));
        release[i] = float(-3.912024 / (rate * (0.015 - 0.011 * u)));
    }
}

// The static curve, per sample: above -12 dB the level is held at -12 dB (knee position 1); below
// the walking threshold theta the ratio r applies (position 0); between them a cubic leaves the
// threshold with the ratio's slope and meets -12 dB flat. All three pieces are computed and one
// is picked, four samples a vector (the AVX clone one register, the baseline two), with no fused
// multiply-adds: the bits of a branch per sample. A piece not picked may divide by zero, unused.
template <typename V>
[[gnu::always_inline]] inline void companderCurveOf(V w, V l, V& target, V& knee)
{
    const V theta = 15.0 * w - 40.0;
    const V r = w * w * w + 1.2;
    const V width = -12.0 - theta;
    const V uCubic = (l - theta) / width;
    const V outCubic = theta + width * uCubic * (r + uCubic * ((3.0 - 2.0 * r) + uCubic * (r - 2.0)));
    const V outRatio = theta + (l - theta) * r;
    const V held = V{} - 12.0;
    const auto isHeld = l > -12.0;
    const auto isRatio = l < theta;
    const V out = isHeld ? held : (isRatio ? outRatio : outCubic);
    const V t = out - l;
    target = t < -15.0 ? V{} - 15.0 : t; // std::max(t, -15.0), NaN kept as it does
    knee = isHeld ? V{} + 1.0 : (isRatio ? V{} : uCubic);
}

using Doubles4 = double __attribute__((vector_size(32)));

} // namespace

QZV_AVX_CLONES void tape::companderCurve(const double* walk, const double* level, double* target, double* knee,
                                         uint32_t n)
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Doubles4 w, l, t, k;
        std::memcpy(&w, walk + i, sizeof(w));
        std::memcpy(&l, level + i, sizeof(l));
        companderCurveOf(w, l, t, k);
        std::memcpy(target + i, &t, sizeof(t));
        std::memcpy(knee + i, &k, sizeof(k));
    }
    for (; i < n; ++i)
    {
        using One = double __attribute__((vector_size(8)));
        One t, k;
        companderCurveOf(One{walk[i]}, One{level[i]}, t, k);
        target[i] = t[0];
        knee[i] = k[0];
    }
}

TapeCompander::TapeCompander(const QZVAudioConfig& config)
    : mCompRate(config.sampleRate),
      mNoise(std::make_unique<QZVFastRandom>()),
      mWalkStep(100.0 / config.sampleRate),
      mLevels(2, frames(config)),
      mKnee(2, frames(config)),
      mGainState(2, 0.0),
      mDetect(2, frames(config)),
      mDetectFilter(std::make_unique<QZVBiquadM<double>>(QZVAudioConfig{config.blockSize, config.sampleRate,
                                                                        config.resetter, 2},
                                                         1, false)),
      mGainFilter(std::make_unique<QZVBiquadM<double>>(QZVAudioConfig{config.blockSize, config.sampleRate,
                                                                      config.resetter, 2},
                                                       1, false)),
      mDepth(std::make_unique<QZVEasingFloat<double>>(config)),
      mWalkBuffer(frames(config), true),
      mAttackCoefficients(2 * frames(config), true),
      mReleaseCoefficients(2 * frames(config), true),
      mBlockSize(frames(config))
{
    // Each stage's pumping differs from the last: the noise starts from the system's random device.
    std::random_device device;
    mNoise->seed(device());

    QZVFilterSpec detect;
    detect.type = kQZVButterworthHighPass;
    detect.frequency = 160.0;
    detect.order = 1.0;
    designAll(*mDetectFilter, detect);
    QZVFilterSpec smooth;
    smooth.type = kQZVLinkwitzRileyLowPass;
    smooth.frequency = 1000.0;
    smooth.order = 2.0;
    designAll(*mGainFilter, smooth);

    // 75 ms per unit; the first target is taken at once.
    mDepth->setRampTime(1.0, 75.0);
    mDepth->reset();
}

namespace {

template <typename T>
bool isUniform(const T* x, uint32_t n)
{
    for (uint32_t i = 1; i < n; ++i)
        if (x[i] != x[0])
            return false;
    return true;
}

} // namespace

void TapeCompander::advanceWalk(uint32_t n, bool positions)
{
    // A bounded random walk that moves threshold and ratio together.
    double* walk = mWalkBuffer.data();
    mNoise->fill(walk, n, -mWalkStep, mWalkStep);
    if (!positions)
    {
        // Only the walk's own state: the same steps, none of the positions written.
        double w = mWalk;
        for (uint32_t i = 0; i < n; ++i)
            w = std::min(std::max(w + (std::isfinite(walk[i]) ? walk[i] : 0.0), mWalkMin), mWalkMax);
        mWalk = w;
        return;
    }
    // The state and the mapping in locals: the positions written would otherwise count as
    // possible writes to them, and the walk's chain would pass through memory every sample.
    double w = mWalk;
    const double lowest = mWalkMin, highest = mWalkMax;
    const double scale = mWalkScale, mapOffset = mWalkMapOffset, offset = mWalkOffset;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double step = std::isfinite(walk[i]) ? walk[i] : 0.0;
        w = std::min(std::max(w + step, lowest), highest);
        walk[i] = std::min(std::max(w * scale + mapOffset, 0.0), 1.0) + offset;
    }
    mWalk = w;
}

void TapeCompander::processSteady(uint32_t n, uint32_t channels)
{
    // The detector hears silence (-120 dB). Below the lowest threshold the walk can reach (-37 dB)
    // at a ratio of at least 1.208, the curve asks for more than the 15 dB it may take away, so the
    // target is -15 dB wherever the walk is: the same step for every sample, which the last block
    // left each gain state a fixed point of. The walk still moves as it would, the gain filter
    // still hears its constant input, and the gain multiplies zeros: x stays as it is.
    ++mSilentBlocks;
    advanceWalk(n, false);
    // The gain filter's output goes unused here. Once a block of its constant input left its
    // delays as they were, every further block of the same constant would too.
    bool fixed = mGainFilterFixed && qzv::silence::enabled();
    for (uint32_t c = 0; c < channels && fixed; ++c)
        fixed = mGainFilterInput[c] == mGainState[c] + -1.0 && !mGainFilter->mFilters[c]->mPending;
    if (fixed)
        return;
    double before[2][kGainFilterDelayWords];
    bool measurable = true;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const auto& cascade = mGainFilter->mFilters[c]->mCurrent;
        measurable = measurable && cascade.getMaxDelayLength() <= kGainFilterDelayWords;
        if (measurable)
            cascade.getDelays(before[c]);
        mGainFilterInput[c] = mGainState[c] + -1.0;
        vQZV_currentSIMD->vFill(mLevels.getChannel(c), mGainFilterInput[c], n);
    }
    if (channels == 2)
        mGainFilter->processPair(mLevels.getChannel(0), mLevels.getChannel(1), n);
    else
        mGainFilter->mFilters[0]->process(mLevels.getChannel(0), n);
    fixed = measurable;
    for (uint32_t c = 0; c < channels && fixed; ++c)
    {
        double after[kGainFilterDelayWords];
        const auto& cascade = mGainFilter->mFilters[c]->mCurrent;
        cascade.getDelays(after);
        // The words getDelays wrote: those in use, or the zeros of a cascade without sections.
        const unsigned words = cascade.getDelayLength() != 0 ? cascade.getDelayLength() : cascade.getMaxDelayLength();
        fixed = std::memcmp(before[c], after, words * sizeof(double)) == 0 && !mGainFilter->mFilters[c]->mPending;
    }
    mGainFilterFixed = fixed;
}

void TapeCompander::setModule(double amount, double lofi)
{
    mSteady = false;
    if (!(lofi > 0.0))
        lofi = 0.0;
    if (!(amount > 0.0))
        amount = 0.0;
    mDepth->setTarget((0.5 * lofi * lofi + 0.001) * std::min(amount, 1.0), 0.25);
    mWalkRange = std::min(std::sqrt(lofi) * 0.30000001192092896 + 0.5, 0.7999999970197678);
    mWalkScale = mWalkRange;
    mWalkMapOffset = 0.0;
}

void TapeCompander::useWorkSpace(QZVAudioBuffer<double>& work)
{
    if (work.mNumChannels < 6)
        return;
    mLevels = QZVAudioBuffer<double>(work, 0, 2);
    mKnee = QZVAudioBuffer<double>(work, 2, 4);
    mDetect = QZVAudioBuffer<double>(work, 4, 6);
}

void TapeCompander::reseed(uint32_t seed)
{
    mSteady = false;
    mNoise->seed(seed);
    mWalk = 0.0;
}

void TapeCompander::resetFilters()
{
    mDetectFilter->reset();
    mGainFilter->reset();
    mCompActive = 0;
    mSteady = false;
}

void TapeCompander::process(QZVAudioBuffer<double>& x, uint32_t n)
{
    n = std::min(n, mBlockSize);
    if (n == 0 || x.mNumChannels == 0)
        return;
    mDepth->process(n);
    if (!mDepth->isEasing() && mDepth->mValue == 0.0)
    {
        if (mCompActive)
        {
            mDetectFilter->reset();
            mGainFilter->reset();
            mCompActive = 0;
            mSteady = false;
        }
        return;
    }
    mCompActive = 1;
    const uint32_t channels = std::min<uint32_t>(2, std::max<uint32_t>(x.mNumChannels, 1));

    // Detector: high-passed so the low end does not pump the whole signal, in dB.
    mDetectFilter->processPair(x.getChannel(0), x.getChannel(std::min(1u, x.mNumChannels - 1)), mDetect.getChannel(0),
                               mDetect.getChannel(1), n);
    const bool silent = qzv::silence::isAllZero(mDetect.getChannel(0), n) &&
                        qzv::silence::isAllZero(mDetect.getChannel(1), n);
    if (silent && mSteady && qzv::silence::enabled())
    {
        processSteady(n, channels);
        return;
    }
    mGainFilterFixed = false;
    for (uint32_t c = 0; c < 2; ++c)
    {
        double* d = mDetect.getChannel(c);
        for (uint32_t i = 0; i < n; ++i)
            d[i] = std::max(std::abs(d[i]), 0.000001);
        // The logarithms of a whole block at once: per-sample calls cost more than the rest here.
        qzv::accel::math::log(d, d, int(n));
        for (uint32_t i = 0; i < n; ++i)
            d[i] *= 8.685889638065037;
    }

    double* walk = mWalkBuffer.data();
    advanceWalk(n);

    for (uint32_t c = 0; c < 2; ++c)
        tape::companderCurve(walk, mDetect.getChannel(c), mLevels.getChannel(c), mKnee.getChannel(c), n);

    // Gain smoothing: fast attack, release slower near the knee's top. Which time constant a sample
    // takes depends on the running state, so both coefficients are computed for the whole block
    // (vectorised exponentials) and the recursion only picks one.
    // Both channels' coefficients side by side in the two halves of each array, one exponential
    // pass over each.
    float* attack = mAttackCoefficients.data();
    float* release = mReleaseCoefficients.data();
    for (uint32_t c = 0; c < 2; ++c)
    {
        double* linear = mDetect.getChannel(c); // the detector levels are used up
        smoothingInputs(mLevels.getChannel(c), mKnee.getChannel(c), mCompRate, linear, attack + c * n,
                        release + c * n, n);
        qzv::accel::math::exp(linear, linear, int(n));
    }
    qzv::accel::math::exp(attack, attack, int(2 * n));
    qzv::accel::math::exp(release, release, int(2 * n));
    // The two channels' recursions side by side: each waits a few latencies on its previous
    // sample, which the other's fills.
    double* target[2] = {mLevels.getChannel(0), mLevels.getChannel(1)};
    const double* linear[2] = {mDetect.getChannel(0), mDetect.getChannel(1)};
    const float* attacks[2] = {attack, attack + n};
    const float* releases[2] = {release, release + n};
    const double before[2] = {mGainState[0], mGainState[1]};
    // Both channels in one register. Each sample takes both steps, the attack's and the release's,
    // and keeps the one its target asks for (t > s, as a branch would pick: false for a NaN): the
    // same bits, with no jump that the signal decides (those were mispredicted half of the time).
    __m128d s = _mm_set_pd(before[1], before[0]);
    for (uint32_t i = 0; i < n; ++i)
    {
        const __m128d t = _mm_set_pd(linear[1][i], linear[0][i]);
        const __m128d a = _mm_set_pd(double(attacks[1][i]), double(attacks[0][i]));
        const __m128d r = _mm_set_pd(double(releases[1][i]), double(releases[0][i]));
        const __m128d rising = _mm_cmpgt_pd(t, s);
        const __m128d d = _mm_sub_pd(s, t);
        const __m128d viaAttack = _mm_add_pd(_mm_mul_pd(a, d), t);
        const __m128d viaRelease = _mm_add_pd(_mm_mul_pd(r, d), t);
        s = _mm_or_pd(_mm_and_pd(rising, viaAttack), _mm_andnot_pd(rising, viaRelease));
        _mm_storel_pd(target[0] + i, s);
        _mm_storeh_pd(target[1] + i, s);
    }
    const double s0 = _mm_cvtsd_f64(s), s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
    mGainState[0] = std::isfinite(s0) ? s0 : 1.0;
    mGainState[1] = std::isfinite(s1) ? s1 : 1.0;
    // Steady: silence in, so one target and one pair of coefficients for every sample, and the
    // state where it started (see processSteady).
    bool steady = true;
    for (uint32_t c = 0; c < 2; ++c)
        steady = steady && silent && mGainState[c] == before[c] && isUniform(linear[c], n) &&
                 isUniform(attacks[c], n) && isUniform(releases[c], n);
    mSteady = steady;

    const bool easing = mDepth->isEasing();
    const double depth = mDepth->mValue;
    for (uint32_t c = 0; c < channels; ++c)
        vQZV_currentSIMD->vsAdd(mLevels.getChannel(c), -1.0, mLevels.getChannel(c), n);
    if (channels == 2)
        mGainFilter->processPair(mLevels.getChannel(0), mLevels.getChannel(1), n);
    else
        mGainFilter->mFilters[0]->process(mLevels.getChannel(0), n);
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* g = mLevels.getChannel(c);
        if (easing)
            vQZV_currentSIMD->vMul(mDepth->mBuffer.data(), g, n);
        else if (depth != 1.0)
            vQZV_currentSIMD->vsMul(g, depth, g, n);
        vQZV_currentSIMD->vsAdd(g, 1.0, g, n);
        double* io = x.getChannel(c);
        vQZV_currentSIMD->vMul(g, io, n);
        qzv::dsp::sanitize(io, n);
    }
}
