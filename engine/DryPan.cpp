/*
 * Turns one pan value into a left and a right gain and scales a buffer's two channels by them.
 * While the value ramps, process works out a gain pair per frame; at rest it reuses the pair from
 * steadyGains until the value changes. Units joined by follow read the same ramp.
 */
#include "engine/DryPan.h"

#include <algorithm>
#include <cmath>

#include "vector/QZVKernel.h"

DryPanUnit::DryPanUnit(const QZVAudioConfig& config, float offset)
    : QZVAudioBase(config), mOffset(offset),
      mGainCurve(2, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mOwnPan(std::make_unique<QZVEasingFloat<float>>(config)), mPan(mOwnPan.get())
{
    // One span per 150 ms; the first value after construction is taken at once.
    mOwnPan->setRampTime(1.0f, 150.0f);
    mOwnPan->mJumpNext = true;
}

void DryPanUnit::follow(DryPanUnit& leader)
{
    mPan = leader.mPan;
    mOwnPan.reset();
}

void DryPanUnit::reset()
{
    // Forces the next steady block to compute its gains again.
    mValidCache = 0;
    QZVAudioBase::reset();
}

float DryPanUnit::shape(float g) const
{
    // At p = 1 the rounded cos(pi/2) can fall just below 0, and pow of a negative base with a
    // fractional exponent is NaN.
    g = std::max(g, 0.0f);
    if (mExponent != 1.0f)
        g = std::pow(g, mExponent);
    return mMakeUp != 0 ? g * mMakeUpGain : g;
}

DryPanUnit::Gains DryPanUnit::steadyGains(float v) const
{
    // With offset -1, pan 0 gives p = -1 and gains 1 and 0; pan 1 gives p = 0, angle pi/4 and
    // about 0.708 each.
    const float p = std::clamp(v + mOffset, -1.0f, 1.0f);
    Gains g;
    if (p <= -1.0f)
        g = {1.0f, 0.0f};
    else if (p >= 1.0f)
        g = {0.0f, 1.0f};
    else
    {
        const float angle = (p + 1.0f) * 0.7853982f;
        g = {shape(std::cos(angle)), shape(std::sin(angle))};
    }
    // Exactly 1 lets process skip the multiply.
    if (std::fabs(g.left - 1.0f) < 0.0001f)
        g.left = 1.0f;
    if (std::fabs(g.right - 1.0f) < 0.0001f)
        g.right = 1.0f;
    return g;
}

void DryPanUnit::process(QZVAudioBuffer<float>& io, uint32_t n)
{
    n = std::min(n, mGainCurve.mNumFrames);
    if (n == 0 || io.mNumChannels < 2)
        return;
    float* left = io.getChannel(0);
    float* right = io.getChannel(1);
    if (mPan->isEasing())
    {
        mValidCache = 0;
        const float* v = mPan->mBuffer.data();
        float* gl = mGainCurve.getChannel(0);
        float* gr = mGainCurve.getChannel(1);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float p = std::clamp(v[i] + mOffset, -1.0f, 1.0f);
            const float angle = (p + 1.0f) * 0.7853982f;
            gl[i] = shape(std::cos(angle));
            gr[i] = shape(std::sin(angle));
        }
        vQZV_currentSIMD->vMul(gl, left, n);
        vQZV_currentSIMD->vMul(gr, right, n);
        return;
    }
    const float value = mPan->mOutput;
    // Only the pan value is compared, so a changed exponent, make-up or offset needs mValidCache
    // at 0.
    if (mValidCache == 0 || value != mCachedValue)
    {
        mCached = steadyGains(value);
        mCachedValue = value;
        mValidCache = 1;
    }
    if (mCached.left != 1.0f)
        vQZV_currentSIMD->vsMul(left, mCached.left, left, n);
    if (mCached.right != 1.0f)
        vQZV_currentSIMD->vsMul(right, mCached.right, right, n);
}
