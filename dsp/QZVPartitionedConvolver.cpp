#include "dsp/QZVPartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV.h"

namespace {

constexpr uint32_t B = QZVPartitionedConvolver::kPartitionSize;
constexpr uint32_t F = QZVPartitionedConvolver::kFFTSize;

void zero(QZVAudioBuffer<float>& buffer)
{
    for (uint32_t c = 0; c < buffer.mNumChannels; ++c)
        std::memset(buffer.getChannel(c), 0, size_t(buffer.mNumFrames) * sizeof(float));
}

} // namespace

QZVPartitionedConvolver::QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength)
    : mNumChannels(numChannels), mImpulseLength(impulseLength),
      mNumPartitions(static_cast<uint32_t>(std::ceil(float(impulseLength) * 0.0078125f))), mHead(numChannels, B, 2 * B),
      mInputScratch(F, true), mPartitions(mNumPartitions), mAccRe(numChannels, B), mAccIm(numChannels, B),
      mTailOverlap(numChannels, B), mHeadOverlap(numChannels, B), mBlockOutput(numChannels, F),
      mInverseScratch(F, true), mForward(F), mInverse(F), mInputRing(numChannels, F, false),
      mOutputRing(numChannels, F, false), mSources(numChannels, nullptr), mTermXRe(mNumPartitions, nullptr),
      mTermXIm(mNumPartitions, nullptr), mTermHRe(mNumPartitions, nullptr), mTermHIm(mNumPartitions, nullptr), mTermAge(mNumPartitions, 0)
{
    mSpectra.reserve(numChannels);
    for (uint32_t c = 0; c < numChannels; ++c)
        mSpectra.push_back(std::make_unique<QZVCircularBuffer<float>>(2, (mNumPartitions + 1) * B, true));
    mOutputRing.writeConstant(F, 0.0f);
}

void QZVPartitionedConvolver::loadImpulse(const float* taps, uint32_t count, float thresholdDb)
{
    passthrough = false;
    count = std::min(count, mImpulseLength);
    std::memset(mInverseScratch.data(), 0, F * sizeof(float));
    float largest = 0.0f;
    if (count > 0)
    {
        largest = taps[0];
        for (uint32_t i = 1; i < count; ++i)
            largest = std::max(largest, taps[i]);
    }
    // Signed on purpose: with every tap negative the threshold is negative and every partition counts.
    const float threshold = std::exp(thresholdDb * 0.115129255f) * largest;

    mHead.mKernel.setTaps(taps, count);
    for (uint32_t i = 0; i < mNumPartitions; ++i)
    {
        // A response shorter than the partitions is zero-padded, never read past.
        const uint32_t start = i * B;
        const uint32_t m = start < count ? std::min(B, count - start) : 0;
        std::memcpy(mInverseScratch.data(), taps + start, size_t(m) * sizeof(float));
        std::memset(mInverseScratch.data() + m, 0, size_t(B - m) * sizeof(float));
        float sum = 0.0f;
        for (uint32_t k = 0; k < B; ++k)
            sum += std::fabs(mInverseScratch[k]);
        Partition& record = mPartitions[mNumPartitions - 1 - i];
        record.active = sum > threshold;
        if (record.active)
            mForward.execute(mInverseScratch.data(), record.re.data(), record.im.data());
        else
        {
            record.re.clear();
            record.im.clear();
        }
    }
    std::memset(mInverseScratch.data(), 0, F * sizeof(float));
}

void QZVPartitionedConvolver::clear()
{
    for (auto& line : mSpectra)
        line->clear();
    mHead.clearHistory();
    mInputRing.clear();
    mOutputRing.clear();
    mOutputRing.writeConstant(F, 0.0f);
    zero(mTailOverlap);
    zero(mHeadOverlap);
    zeroAccumulators();
    mTailPending = false;
    mTailProgress = 0;
}

const float* QZVPartitionedConvolver::spectrumRe(uint32_t channel, uint32_t age) const
{
    return mSpectra[channel]->getReadPointer(0) + (mNumPartitions - age) * B;
}

const float* QZVPartitionedConvolver::spectrumIm(uint32_t channel, uint32_t age) const
{
    return mSpectra[channel]->getReadPointer(1) + (mNumPartitions - age) * B;
}

void QZVPartitionedConvolver::zeroAccumulators()
{
    zero(mAccRe);
    zero(mAccIm);
}

void QZVPartitionedConvolver::accumulate(uint32_t p, uint32_t age)
{
    const Partition& h = partition(p);
    uint32_t c = 0;
    // Two channels per pass read the partition spectrum once.
    for (; c + 1 < mNumChannels; c += 2)
        vQZV_zvMulAdd2(spectrumRe(c, age), spectrumIm(c, age), spectrumRe(c + 1, age), spectrumIm(c + 1, age),
                       h.re.data(), h.im.data(), mAccRe.getChannel(c), mAccIm.getChannel(c), mAccRe.getChannel(c + 1),
                       mAccIm.getChannel(c + 1), B, true);
    if (c < mNumChannels)
        vQZV_zvMulAdd(spectrumRe(c, age), spectrumIm(c, age), h.re.data(), h.im.data(), mAccRe.getChannel(c),
                      mAccIm.getChannel(c), B, true);
}

void QZVPartitionedConvolver::inverse(uint32_t channel)
{
    mInverse.execute(mAccRe.getChannel(channel), mAccIm.getChannel(channel), mInverseScratch.data());
}

void QZVPartitionedConvolver::transformInputBlock()
{
    float re[B];
    float im[B];
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        std::memcpy(mInputScratch.data(), mInputRing.getReadPointer(c), B * sizeof(float));
        qzv::dsp::sanitize(mInputScratch.data(), B);
        mForward.execute(mInputScratch.data(), re, im);
        const float* spectrum[2] = {re, im};
        mSpectra[c]->write(spectrum, 0, B);
    }
    mInputRing.consume(B);
}

void QZVPartitionedConvolver::advanceTail(uint32_t filled)
{
    if (!mTailPending)
        return;
    const uint32_t last = mNumPartitions >= 2 ? mNumPartitions - 2 : 0;
    if (mTailProgress < last)
    {
        // Partition p of output block t + 2 meets X(t + 2 - p). Each channel sums all its active
        // terms in one pass, the accumulator held in registers: the same products added in the same
        // order (from the highest partition down) as one multiply-add pass per partition.
        uint32_t count = 0;
        for (uint32_t p = mNumPartitions - 1 - mTailProgress; p >= 2; --p)
            if (partition(p).active)
            {
                mTermHRe[count] = partition(p).re.data();
                mTermHIm[count] = partition(p).im.data();
                mTermAge[count] = p - 2;
                ++count;
            }
        for (uint32_t c = 0; c < mNumChannels && count > 0; ++c)
        {
            for (uint32_t j = 0; j < count; ++j)
            {
                mTermXRe[j] = spectrumRe(c, mTermAge[j]);
                mTermXIm[j] = spectrumIm(c, mTermAge[j]);
            }
            vQZV_zvMulAddSum(mTermXRe.data(), mTermXIm.data(), mTermHRe.data(), mTermHIm.data(), count,
                             mAccRe.getChannel(c), mAccIm.getChannel(c), B, false, true);
        }
        mTailProgress = last;
    }
    // Finish only once more than half a block of new input waits, which spreads the work over calls.
    if (2.0 * double(filled) / double(B) > 1.0)
    {
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            inverse(c);
            float* block = mInverseScratch.data();
            vQZV_currentSIMD->vAdd(mTailOverlap.getChannel(c), block, B);
            std::memcpy(mTailOverlap.getChannel(c), block + B, B * sizeof(float));
            mSources[c] = block;
            // The ring takes all channels in one write; keep each channel's block in the block output.
            std::memcpy(mBlockOutput.getChannel(c) + B, block, B * sizeof(float));
        }
        for (uint32_t c = 0; c < mNumChannels; ++c)
            mSources[c] = mBlockOutput.getChannel(c) + B;
        mOutputRing.write(mSources.data(), 0, B);
        zeroAccumulators();
        mTailPending = false;
    }
}

void QZVPartitionedConvolver::process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n,
                                      uint32_t offset)
{
    n = std::min(n, B);
    if (n == 0 || input.mNumChannels == 0 || mNumChannels == 0)
        return;
    const bool mono = input.mNumChannels == 1;
    for (uint32_t c = 0; c < mNumChannels; ++c)
        mSources[c] = input.getChannel(mono ? 0 : std::min(c, input.mNumChannels - 1));
    // Cannot fail: the ring is emptied to below one block by every call.
    mInputRing.write(mSources.data(), offset, n);
    const uint32_t filled = mInputRing.getFillCount();
    // Each channel's n new samples, read from the ring: the output may be the input.
    const uint32_t newest = filled - n;

    advanceTail(filled);
    const uint32_t outChannels = std::min(output.mNumChannels, mNumChannels);

    if (filled == B && n == B)
    {
        // The head taps go through the frequency domain too. The ring still holds the block until
        // transformInputBlock consumes it, so keep a view of it in the history first.
        for (uint32_t c = 0; c < mNumChannels; ++c)
            mHead.appendHistory(c, mInputRing.getReadPointer(c), B);
        transformInputBlock();
        mTailPending = true;
        mTailProgress = 0;
        // After partial calls the head overlap is stale: rebuild it from the previous block first.
        for (int d = mPartial ? -1 : 0; d <= 0; ++d)
        {
            zeroAccumulators();
            const uint32_t age = uint32_t(-d);
            if (mNumPartitions > 1 && partition(1).active)
                accumulate(1, age + 1);
            if (mNumPartitions > 0 && partition(0).active)
                accumulate(0, age);
            for (uint32_t c = 0; c < mNumChannels; ++c)
            {
                inverse(c);
                const float* r = mInverseScratch.data();
                if (d == 0)
                    vQZV_currentSIMD->vAdd(r, mHeadOverlap.getChannel(c), mBlockOutput.getChannel(c), B);
                std::memcpy(mHeadOverlap.getChannel(c), r + B, B * sizeof(float));
            }
        }
        zeroAccumulators();
        mPartial = false;
        for (uint32_t c = 0; c < outChannels; ++c)
        {
            float* out = output.getChannel(c) + offset;
            vQZV_currentSIMD->vAdd(mBlockOutput.getChannel(c), mOutputRing.getReadPointer(c), out, B);
            qzv::dsp::sanitize(out, B);
        }
        mOutputRing.consume(B);
        return;
    }

    // Partial path: the head by direct FIR over the new samples.
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        const float* in = mInputRing.getReadPointer(c) + newest;
        if (c < outChannels)
        {
            float* out = output.getChannel(c) + offset;
            mHead.processChannel(c, in, out, n);
            vQZV_currentSIMD->vAdd(mOutputRing.getReadPointer(c), out, n);
            qzv::dsp::sanitize(out, n);
        }
        else
            mHead.appendHistory(c, in, n);
    }
    if (filled >= B)
    {
        transformInputBlock();
        mTailPending = true;
        mTailProgress = 0;
    }
    mPartial = true;
    mOutputRing.consume(n);
}
