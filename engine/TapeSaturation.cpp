#include "engine/TapeSaturation.h"

#include <algorithm>
#include <cmath>

#include "vector/QZVKernel.h"

#include <emmintrin.h>

namespace {

// Whether |x[i]| > threshold for some i (an ordered test: NaN is not above), two samples a test.
bool anyAbove(const double* x, double threshold, uint32_t n)
{
    const __m128d sign = _mm_set1_pd(-0.0), t = _mm_set1_pd(threshold);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        if (_mm_movemask_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, _mm_loadu_pd(x + i)), t)) != 0)
            return true;
    for (; i < n; ++i)
        if (std::abs(x[i]) > threshold)
            return true;
    return false;
}

} // namespace

TapeBias::TapeBias(const QZVAudioConfig& config)
    : mBiasAmount(std::make_unique<QZVEasingFloat<double>>(config)),
      mBiasEnable(std::make_unique<QZVEasingFloat<double>>(config)),
      mValues(static_cast<uint32_t>(std::max(config.blockSize, 1)), true),
      mResidual(static_cast<uint32_t>(std::max(config.blockSize, 1)), true)
{
    // A full swing in 250 ms each.
    mBiasAmount->setRampTime(1.0, 250.0);
    mBiasEnable->setRampTime(1.0, 250.0);
    mBiasAmount->reset();
    // The bias fades in after construction, as after every reset of the stage.
    mBiasEnable->jumpTo(0.0);
    mBiasEnable->setTarget(1.0, 0.25);
}

bool TapeBias::isEasing() const
{
    return mBiasAmount->isEasing() || mBiasEnable->isEasing();
}

void TapeBias::process(uint32_t n)
{
    n = std::min(n, mValues.size());
    mBiasAmount->process(n);
    mBiasEnable->process(n);
    mPerSample = isEasing();
    if (mPerSample)
        vQZV_currentSIMD->vMul(mBiasAmount->mBuffer.data(), mBiasEnable->mBuffer.data(), mValues.data(), n);
    mValue = mBiasAmount->mValue * mBiasEnable->mValue;
}

void TapeBias::updateResidual(const double* table, uint32_t n, bool rampingNow)
{
    n = std::min(n, mResidual.size());
    if (rampingNow)
        mDirty = true;
    if (!mDirty || n == 0)
        return;
    if (mPerSample)
        tape::residual(table, mValues.data(), mResidual.data(), n);
    else
    {
        vQZV_currentSIMD->vFill(mResidual.data(), mValue, n);
        tape::residual(table, mResidual.data(), mResidual.data(), n);
    }
    const double last = mResidual[n - 1];
    // Settled once a non-ramping block ends where the one before ended.
    if (!rampingNow && std::abs(mLastResidual - last) / double(n) < 0.000001)
        mDirty = false;
    mLastResidual = last;
}

TapeLimiter::TapeLimiter(double sampleRate, uint32_t channels)
    : mRate(sampleRate), mChannels(channels), mGainState(channels, 1.0)
{
}

void TapeLimiter::reset()
{
    std::fill(mGainState.begin(), mGainState.end(), 1.0);
}

void TapeLimiter::computeGain(const double* sum, double* gain, uint32_t channel, uint32_t n)
{
    if (channel >= mGainState.size())
        return;
    double v = mGainState[channel];
    // Every level at or below the threshold (or not a number) asks for a gain of 1; where 1 lies
    // within the dead band around the state, no sample moves it and each takes the state itself.
    if (1.0 >= v - 0.000001 && 1.0 <= v + 0.000001 && !anyAbove(sum, mThreshold, n))
    {
        std::fill(gain, gain + n, v);
        return;
    }
    // The gain covers 98 % of the way to its target in tau: exp(-ln(50) / (tau rate)).
    const double k = -3.912023005428145 / mRate;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double level = std::abs(sum[i]);
        const double g = level > mThreshold ? mThreshold / level : 1.0;
        double tau;
        if (g < v - 0.000001)
        {
            const double l = std::log(g);
            tau = mAttackSlow / (mAttackShape * l * l + 1.0) + mAttackFast;
            v = (v - g) * std::exp(k / tau) + g;
        }
        else if (g > v + 0.000001)
        {
            const double l = std::log(g);
            tau = mReleaseSlow / (mReleaseShape * l * l + 1.0) + mReleaseFast;
            v = (v - g) * std::exp(k / tau) + g;
        }
        gain[i] = v;
    }
    // A non-finite level (an infinite sum) must not leave the state unusable.
    mGainState[channel] = std::isfinite(v) ? v : 1.0;
}
