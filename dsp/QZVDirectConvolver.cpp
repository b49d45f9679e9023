#include "dsp/QZVDirectConvolver.h"

#include <algorithm>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "vector/QZVKernel.h"

QZVFIRKernel::QZVFIRKernel(uint32_t tapCount)
    : mTapCount(tapCount), mCapacity(std::max(tapCount, 1u)), mTaps(mCapacity, true)
{
    mTaps[0] = 1.0f;
}

void QZVFIRKernel::setTaps(const float* taps, uint32_t count)
{
    count = std::min(count, mTapCount);
    std::memcpy(mTaps.data(), taps, size_t(count) * sizeof(float));
    std::memset(mTaps.data() + count, 0, size_t(mCapacity - count) * sizeof(float));
    mUnit = false;
}

QZVDirectConvolver::QZVDirectConvolver(uint32_t numChannels, uint32_t blockSize, uint32_t kernelLength)
    : mKernel(kernelLength), mNumChannels(numChannels), mBlockSize(blockSize),
      mHistory(numChannels, kernelLength + kSlackBlocks * blockSize), mStart(numChannels, 0)
{
}

void QZVDirectConvolver::copyIn(uint32_t channel, const float* in, uint32_t n)
{
    float* h = mHistory.getChannel(channel) + mStart[channel] + mKernel.mTapCount;
    std::memcpy(h, in, size_t(n) * sizeof(float));
    // Nothing that cannot be filtered may stay in the history for L samples.
    qzv::dsp::sanitize(h, n);
}

void QZVDirectConvolver::filter(uint32_t channel, float* out, uint32_t n) const
{
    const uint32_t L = mKernel.mTapCount;
    if (L == 0)
    {
        std::memset(out, 0, size_t(n) * sizeof(float));
        return;
    }
    // out[j] = sum over k of tap[k] h[L + j - k]: a correlation starting at h + 1 with the taps
    // read backwards from the last.
    const float* window = mHistory.getChannel(channel) + mStart[channel];
    vQZV_currentSIMD->vConv(window + 1, 1, mKernel.mTaps.data() + (L - 1), -1, out, 1, n, L);
    qzv::dsp::sanitize(out, n);
}

void QZVDirectConvolver::shift(uint32_t channel, uint32_t n)
{
    uint32_t& start = mStart[channel];
    start += n;
    if (start + mKernel.mTapCount + mBlockSize <= mHistory.mNumFrames)
        return;
    float* h = mHistory.getChannel(channel);
    std::memmove(h, h + start, size_t(mKernel.mTapCount) * sizeof(float));
    start = 0;
}

void QZVDirectConvolver::appendHistory(uint32_t channel, const float* in, uint32_t n)
{
    n = std::min(n, mBlockSize);
    copyIn(channel, in, n);
    shift(channel, n);
}

void QZVDirectConvolver::processChannel(uint32_t channel, const float* in, float* out, uint32_t n)
{
    n = std::min(n, mBlockSize);
    copyIn(channel, in, n);
    filter(channel, out, n);
    shift(channel, n);
}

void QZVDirectConvolver::clearHistory()
{
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        // Only the window is read before it is written.
        std::memset(mHistory.getChannel(c), 0, size_t(mKernel.mTapCount) * sizeof(float));
        mStart[c] = 0;
    }
}

void QZVDirectConvolver::process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n)
{
    n = std::min(n, mBlockSize);
    if (input.mNumChannels == 0)
        return;
    const bool mono = input.mNumChannels == 1;
    const uint32_t fed = mono ? mNumChannels : std::min(input.mNumChannels, mNumChannels);
    // All histories take their input before any output is written: the output may be the input,
    // and a one-channel input feeds every channel.
    for (uint32_t c = 0; c < fed; ++c)
        copyIn(c, input.getChannel(mono ? 0 : c), n);
    const uint32_t written = std::min({input.mNumChannels, output.mNumChannels, fed});
    for (uint32_t c = 0; c < written; ++c)
        filter(c, output.getChannel(c), n);
    for (uint32_t c = 0; c < fed; ++c)
        shift(c, n);
}
