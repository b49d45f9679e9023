#include "processor/LatencyCompensatedBypass.h"

#include <algorithm>
#include <cstring>

#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"

void qzvCopyChannels(const QZVAudioBuffer<float>& from, QZVAudioBuffer<float>& to, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t src = from.mNumChannels, dst = to.mNumChannels;
    auto copy = [n](const float* a, float* b) {
        if (a != b)
            std::memmove(b, a, sizeof(float) * n);
    };
    if (src == dst)
        for (uint32_t c = 0; c < dst; ++c)
            copy(from.mChannels[c], to.mChannels[c]);
    else if (src == 1)
        for (uint32_t c = 0; c < dst; ++c)
            copy(from.mChannels[0], to.mChannels[c]);
    else
        for (uint32_t c = 0; c < std::min(src, dst); ++c)
            copy(from.mChannels[c], to.mChannels[c]);
}

LatencyCompensatedBypass::LatencyCompensatedBypass(int32_t numChannels, int32_t latency, int32_t blockSize,
                                                   double sampleRate)
    : mNumChannels(numChannels), mLatency(latency), mDry(uint32_t(numChannels), uint32_t(blockSize)),
      mCrossfader(QZVAudioConfig{blockSize, sampleRate, nullptr, 0})
{
    // 50 ms: a ramp span of 1 at 20 per second.
    mCrossfader.ramp.setRampTime(1.0f, mCrossfader.crossfadeTimeMs);
    mCrossfader.ramp.jumpTo(0.0f);
    mCrossfader.ramp.mJumpNext = true;
    if (latency != 0)
    {
        mDelay = std::make_unique<QZVDelay<float>>();
        mDelay->setup(uint32_t(numChannels), uint32_t(blockSize), uint32_t(latency));
    }
}

void LatencyCompensatedBypass::setProcessing(bool on)
{
    Crossfader& x = mCrossfader;
    if (on != (x.crossfading ? x.target : x.state))
        x.targetPending = true;
    if (x.targetPending)
        x.target = on;
}

void LatencyCompensatedBypass::pushDry(const QZVAudioBuffer<float>& input, uint32_t n)
{
    if (mDelay == nullptr)
    {
        qzvCopyChannels(input, mDry, n);
        return;
    }
    if (input.mNumChannels == uint32_t(mNumChannels))
        mDelay->write(input, n);
    else
    {
        qzvCopyChannels(input, mDry, n);
        mDelay->write(mDry, n);
    }
}

void LatencyCompensatedBypass::advance(uint32_t n)
{
    Crossfader& x = mCrossfader;
    if (x.crossfading && !x.ramp.isEasing())
    {
        x.crossfading = false;
        x.state = x.latchedTarget;
        x.ramp.jumpTo(0.0f);
    }
    else if (!x.crossfading && x.targetPending)
    {
        x.crossfading = true;
        x.targetPending = false;
        x.latchedTarget = x.target;
        // max(0.25 x 1 / 20, 1 / 20) s = 50 ms; a jump while the ramp's jump-next flag is set.
        x.ramp.setTarget(1.0f, 0.25f);
    }
    x.ramp.process(n);
}

void LatencyCompensatedBypass::mix(QZVAudioBuffer<float>& output, uint32_t n, int32_t latency)
{
    if (n == 0)
        return;
    Crossfader& x = mCrossfader;
    const uint32_t channels = std::min(output.mNumChannels, mDry.mNumChannels);
    if (!x.crossfading)
    {
        if (x.state)
            return;
        if (latency != 0 && mDelay != nullptr)
            mDelay->read(uint32_t(latency), output, n);
        else
            qzvCopyChannels(mDry, output, n);
        return;
    }
    if (latency != 0 && mDelay != nullptr)
        mDelay->read(uint32_t(latency), mDry, n);

    if (x.ramp.isEasing())
    {
        const float* g = x.ramp.mBuffer.data();
        for (uint32_t c = 0; c < channels; ++c)
        {
            float* out = output.mChannels[c];
            const float* dry = mDry.mChannels[c];
            // On: out + g (dry - out), fading to dry. Off: dry + g (out - dry), fading to processed.
            if (x.state)
                vQZV_currentSIMD->vCrossfade(dry, out, g, out, n);
            else
                vQZV_currentSIMD->vCrossfade(out, dry, g, out, n);
        }
        return;
    }
    const float g = x.ramp.mOutput;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* out = output.mChannels[c];
        const float* dry = mDry.mChannels[c];
        const bool toDry = x.state ? g == 1.0f : g == 0.0f;
        const bool keep = x.state ? g == 0.0f : g == 1.0f;
        if (keep)
            continue;
        if (toDry)
            std::memcpy(out, dry, sizeof(float) * n);
        else if (x.state)
            qzv::accel::vintb(out, 1, dry, 1, &g, out, 1, n);
        else
            qzv::accel::vintb(dry, 1, out, 1, &g, out, 1, n);
    }
}

void LatencyCompensatedBypass::reset()
{
    mCrossfader.ramp.mJumpNext = true;
    if (mDelay != nullptr)
        mDelay->clear();
}
