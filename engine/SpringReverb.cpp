#include "engine/SpringReverb.h"

#include <algorithm>
#include <cstring>

#include "vector/QZVKernel.h"

SpringReverb::SpringReverb(const QZVAudioConfig& config)
    : QZVResettable(config.resetter), mBuffer(3, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mArea(std::make_shared<QZVSpringArea>()), mSend(config), mAddDry(config), mShortGain(config),
      mLongGain(config)
{
    mArea->blockLength = std::max(config.blockSize, 1);
    for (QZVEasingFloat<float>* e : {&mSend, &mAddDry, &mShortGain, &mLongGain})
        e->mJumpNext = true;
    // 25 ms per full change for both response gains.
    mShortGain.setRampTime(0.41421353816986084f, 100.0f);
    mLongGain.setRampTime(1.0f, 100.0f);
    mShortGain.setTarget(1.0f, 0.25f);
    mLongGain.setTarget(1.0f, 0.25f);
}

SpringReverb::~SpringReverb()
{
    mLoader.stop();
}

void SpringReverb::startLoader(double sampleRate)
{
    // loadSpringImpulseResponses never throws; a failure leaves the slots empty and silent.
    mLoader.start(mArea, sampleRate);
}

void SpringReverb::waitForLoader()
{
    mLoader.wait();
}

void SpringReverb::reset()
{
    if (isLoaded())
    {
        for (auto& slot : mArea->slots)
            if (slot != nullptr)
                slot->clear();
    }
    QZVResettable::reset();
}

uint64_t SpringReverb::silentCalls() const
{
    uint64_t calls = 0;
    if (isLoaded())
        for (const auto& slot : mArea->slots)
            if (slot != nullptr)
                calls += slot->silentCalls;
    return calls;
}

void SpringReverb::applyGain(const QZVEasingFloat<float>& gain, float* x, uint32_t n)
{
    if (gain.isEasing())
        vQZV_currentSIMD->vMul(gain.mBuffer.data(), x, n);
    else if (gain.mOutput != 1.0f)
        vQZV_currentSIMD->vsMul(x, gain.mOutput, x, n);
}

void SpringReverb::convolve(uint32_t slot, const float* input, float* out, uint32_t n, uint32_t twinSlot)
{
    QZVVBConv<float>* conv = mArea->slots[slot].get();
    const QZVVBConv<float>* twin = twinSlot < mArea->slots.size() ? mArea->slots[twinSlot].get() : nullptr;
    if (conv == nullptr || !conv->ready || conv->partitionLengths[0] == 0)
    {
        std::memset(out, 0, sizeof(float) * n);
        return;
    }
    const uint32_t piece = conv->partitionLengths[0];
    for (uint32_t o = 0; o < n; o += piece)
        conv->process(input + o, out + o, std::min(piece, n - o), twin);
}

void SpringReverb::process(QZVAudioBuffer<float>& lines, QZVAudioBuffer<float>& dry, uint32_t n)
{
    n = std::min(n, mBuffer.mNumFrames);
    mSend.process(n);
    mAddDry.process(n);
    mShortGain.process(n);
    mLongGain.process(n);
    if (n == 0)
        return;

    // The slots belong to the loader until it has published them.
    const bool loaded = isLoaded();
    float* scratch = mBuffer.getChannel(2);
    for (uint32_t j = 0; j < 2; ++j)
    {
        float* wet = mBuffer.getChannel(j);
        float* line = lines.getChannel(j);
        if (loaded)
        {
            convolve(j, line, wet, n);
            applyGain(mShortGain, wet, n);
            // The long response hears the same line: it takes the short one's input spectra.
            convolve(j + 2, line, scratch, n, j);
            applyGain(mLongGain, scratch, n);
            vQZV_currentSIMD->vAdd(scratch, wet, n);
        }
        else
            std::memset(wet, 0, sizeof(float) * n);
        mSend.crossfadeEqualPower(scratch, wet, line, line, n);
        mAddDry.crossfadeEqualPower(scratch, wet, dry.getChannel(j), dry.getChannel(j), n);
    }
}
