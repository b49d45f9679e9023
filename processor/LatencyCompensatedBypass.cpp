#include "processor/LatencyCompensatedBypass.h"

#include <algorithm>
#include <cstring>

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
      mCrossfader(QZVAudioConfig{blockSize, sampleRate, nullptr, 0}, QZVCrossfaded<float, bool>::kLinear)
{
    // 50 ms: a ramp span of 1 at 20 per second.
    mCrossfader.setCrossfadeTime(50.0f);
    mCrossfader.reset(true);
    // The first change after construction jumps: there is nothing to fade from yet.
    mCrossfader.fade.mJumpNext = true;
    if (latency != 0)
    {
        mDelay = std::make_unique<QZVDelay<float>>();
        mDelay->setup(uint32_t(numChannels), uint32_t(blockSize), uint32_t(latency));
    }
}

void LatencyCompensatedBypass::setProcessing(bool on)
{
    mCrossfader.setValue(on);
}

void LatencyCompensatedBypass::pushDry(const QZVAudioBuffer<float>& input, uint32_t n)
{
    if (mDelay == nullptr)
    {
        // Without a latency the dry signal is this block's input, which mix reads only while the
        // dry side is heard, a crossfade runs or one is about to start: at rest on the processed
        // side (nearly every block) it is not copied.
        const QZVCrossfaded<float, bool>& x = mCrossfader;
        if (x.isCrossfading() || x.pending || !x.getCurrent())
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
    // A crossfade's end flips the state; a pending change then starts the next one, 50 ms long
    // (or a jump while the fade's jump-next flag is set).
    mCrossfader.update(n);
}

void LatencyCompensatedBypass::mix(QZVAudioBuffer<float>& output, uint32_t n, int32_t latency)
{
    if (n == 0)
        return;
    QZVCrossfaded<float, bool>& x = mCrossfader;
    if (!x.isCrossfading())
    {
        if (x.getCurrent())
            return;
        if (latency != 0 && mDelay != nullptr)
            mDelay->read(uint32_t(latency), output, n);
        else
            qzvCopyChannels(mDry, output, n);
        return;
    }
    if (latency != 0 && mDelay != nullptr)
        mDelay->read(uint32_t(latency), mDry, n);

    // From the current state's signal to the other one's: processed to dry while processing is
    // on, dry to processed while it is off.
    const bool processing = x.getCurrent();
    const uint32_t channels = std::min(output.mNumChannels, mDry.mNumChannels);
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* out = output.mChannels[c];
        const float* dry = mDry.mChannels[c];
        if (processing)
            x.crossfade(out, dry, out, n);
        else
            x.crossfade(dry, out, out, n);
    }
}

void LatencyCompensatedBypass::reset()
{
    mCrossfader.fade.mJumpNext = true;
    if (mDelay != nullptr)
        mDelay->clear();
}
