#include "dsp/QZVPartitionedConvolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>

#include "dsp/QZVSanitize.h"
#include "platform/QZVSharedTable.h"
#include "vector/QZVSilence.h"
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

// A second level needs a power of two of at least two head blocks, and taps left beyond its start.
uint32_t validTailPartition(uint32_t impulseLength, uint32_t t)
{
    const bool powerOfTwo = t != 0 && (t & (t - 1)) == 0;
    return powerOfTwo && t >= 2 * B && impulseLength > 2 * t ? t : 0;
}

// What a response's spectra depend on: the layout (impulse length, second-level partition), the
// threshold and the taps given, bit for bit.
using SpectraKey = std::tuple<uint32_t, uint32_t, uint32_t, std::vector<uint32_t>>;

// Convolvers built so far in the process. Each takes its pass phase from the count's golden-ratio
// multiple (the fraction of count x 0.618...): any run of consecutive convolvers, or of every
// second or third of them (an instance builds two or three), spreads over the phases about
// evenly, for every K.
std::atomic<uint32_t> gConvolversBuilt{0};

uint32_t spreadFor(uint32_t count)
{
    return count * 2654435769u;
}

uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

uint32_t QZVPartitionedConvolver::tailPartitionFor(uint32_t impulseLength)
{
    return impulseLength >= kTailFromLength ? impulseLength / 64 : 0;
}

QZVPartitionedConvolver::QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength)
    : QZVPartitionedConvolver(numChannels, impulseLength, tailPartitionFor(impulseLength))
{
}

QZVPartitionedConvolver::QZVPartitionedConvolver(uint32_t numChannels, uint32_t impulseLength, uint32_t tailPartition)
    : mNumChannels(numChannels), mImpulseLength(impulseLength),
      mTailPartition(validTailPartition(impulseLength, tailPartition)),
      mHeadLength(mTailPartition != 0 ? 2 * mTailPartition : impulseLength),
      mNumPartitions(static_cast<uint32_t>(std::ceil(float(mHeadLength) * 0.0078125f))), mHead(numChannels, B, 2 * B),
      mInputScratch(F, true), mAccRe(numChannels, B), mAccIm(numChannels, B), mTailSumRe(numChannels, B),
      mTailSumIm(numChannels, B),
      mTailOverlap(numChannels, B), mHeadOverlap(numChannels, B), mBlockOutput(numChannels, F),
      mInverseScratch(F, true), mForward(F), mInverse(F), mInputRing(numChannels, F, false, B),
      mOutputRing(numChannels, F, false, B), mSources(numChannels, nullptr), mTermXRe(mNumPartitions, nullptr),
      mTermXIm(mNumPartitions, nullptr), mTermHRe(mNumPartitions, nullptr), mTermHIm(mNumPartitions, nullptr), mTermXRe1(mNumPartitions, nullptr),
      mTermXIm1(mNumPartitions, nullptr), mTermAge(mNumPartitions, 0),
      mSpread(spreadFor(gConvolversBuilt.fetch_add(1, std::memory_order_relaxed)))
{
    setBlocksPerPass(kBlocksPerPass);
    // The tail's sum reads back to partition P - 1's input, P - 3 blocks old; the head's rebuild
    // after partial calls to 2.
    mSlots = std::max<uint32_t>(mNumPartitions, 5) - 2;
    mSlotStride = 2 * B * numChannels;
    mInputSpectra = QZVArray<float>(mSlots * mSlotStride, true);
    mOutputRing.writeConstant(F, 0.0f);
    if (mTailPartition != 0)
    {
        const uint32_t t = mTailPartition;
        mTail = std::make_unique<TailLevel>(numChannels, t, (impulseLength - 2 * t + t - 1) / t);
    }
    mOwnSpectra = std::make_unique<Spectra>(mNumPartitions, mTail ? mTail->partition : 0, mTail ? mTail->count : 0);
    mFilter = mOwnSpectra.get();
    // Every product still summed, every overlap and the head's history reach back fewer blocks
    // than the partitions plus the head's two, the pending tail and the blocks in the rings; the
    // second level's history of J blocks, the block being gathered, the pending sum, its overlap
    // and the finished results waiting in its output, fewer than J + 6 of its blocks.
    uint64_t needed = uint64_t(mNumPartitions + 6) * B;
    if (mTail)
        needed = std::max<uint64_t>(needed, uint64_t(mTail->count + 6) * mTail->partition);
    mSilentRunNeeded = uint32_t(std::min<uint64_t>(needed, UINT32_MAX - 1));
}

void QZVPartitionedConvolver::setBlocksPerPass(uint32_t blocks)
{
    blocks = std::clamp<uint32_t>(blocks, 1, kMostBlocksPerPass);
    // The pending block's sum stays (in set 0); the ones made ahead go.
    QZVAudioBuffer<float> re(blocks * mNumChannels, B), im(blocks * mNumChannels, B);
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        std::memcpy(re.getChannel(c), tailSumRe(mTailSet, c), B * sizeof(float));
        std::memcpy(im.getChannel(c), tailSumIm(mTailSet, c), B * sizeof(float));
    }
    mTailSumRe = re;
    mTailSumIm = im;
    mTailSet = 0;
    mAhead = 0;
    mBlocksPerPass = blocks;
    mTermNextRe.assign(size_t(blocks - 1) * mNumPartitions, nullptr);
    mTermNextIm.assign(mNumPartitions, nullptr);
    passPhase = uint32_t((uint64_t(mSpread) * blocks) >> 32);
}

QZVPartitionedConvolver::TailLevel::TailLevel(uint32_t numChannels, uint32_t t, uint32_t j)
    : partition(t), count(j), input(numChannels, t), accRe(numChannels, t), accIm(numChannels, t), overlap(numChannels, t),
      result(numChannels, t), scratch(2 * t, true), output(numChannels, 3 * t, false, B), callOutput(numChannels, B),
      forward(2 * t), inverse(2 * t), termXRe(j, nullptr), termXIm(j, nullptr), termHRe(j, nullptr),
      termHIm(j, nullptr), termXRe1(j, nullptr), termXIm1(j, nullptr), termSlot(j, 0)
{
    historyRe.reserve(numChannels);
    historyIm.reserve(numChannels);
    for (uint32_t c = 0; c < numChannels; ++c)
    {
        historyRe.emplace_back(size_t(j) * t, true);
        historyIm.emplace_back(size_t(j) * t, true);
    }
    output.writeConstant(2 * t, 0.0f);
}

QZVPartitionedConvolver::Spectra::Spectra(uint32_t numPartitions, uint32_t tailPartition, uint32_t tailCount)
    : head(numPartitions * 2 * B, true), headActive(numPartitions, 0), tail(tailCount * 2 * tailPartition, true),
      tailActive(tailCount, 0)
{
}

void QZVPartitionedConvolver::loadImpulse(const float* taps, uint32_t count, float thresholdDb)
{
    count = std::min(count, mImpulseLength);
    buildSpectra(*mOwnSpectra, taps, count, thresholdDb);
    useSpectra(mOwnSpectra.get(), taps, count);
}

void QZVPartitionedConvolver::loadSharedImpulse(const float* taps, uint32_t count, float thresholdDb)
{
    count = std::min(count, mImpulseLength);
    SpectraKey key{mImpulseLength, mTailPartition, bitsOf(thresholdDb), std::vector<uint32_t>(count)};
    if (count != 0)
        std::memcpy(std::get<3>(key).data(), taps, size_t(count) * sizeof(float));
    // Built here, under the table's lock, by the first convolver to ask: the same transforms
    // loadImpulse runs, so the same bits.
    std::shared_ptr<const Spectra> shared = QZVSharedTable<Spectra, SpectraKey>::get(key, [&] {
        auto made = std::make_shared<Spectra>(mNumPartitions, mTail ? mTail->partition : 0, mTail ? mTail->count : 0);
        buildSpectra(*made, taps, count, thresholdDb);
        return made;
    });
    // The spectra held before go here, on this (not the audio) thread.
    mSharedSpectra = std::move(shared);
    useSpectra(mSharedSpectra.get(), taps, count);
}

std::size_t QZVPartitionedConvolver::sharedSpectraCount()
{
    return QZVSharedTable<Spectra, SpectraKey>::liveCount();
}

void QZVPartitionedConvolver::useSpectra(const Spectra* spectra, const float* taps, uint32_t count)
{
    passthrough = false;
    mHead.mKernel.setTaps(taps, count);
    mFilter = spectra;
    // A sum made ahead holds the old response's products.
    dropNextSum();
}

void QZVPartitionedConvolver::buildSpectra(Spectra& out, const float* taps, uint32_t count, float thresholdDb)
{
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
        const uint32_t record = mNumPartitions - 1 - i;
        float* re = out.head.data() + size_t(record) * 2 * B;
        float* im = re + B;
        out.headActive[record] = sum > threshold ? 1 : 0;
        if (out.headActive[record])
            mForward.execute(mInverseScratch.data(), re, im);
        else
            std::memset(re, 0, 2 * B * sizeof(float));
    }
    std::memset(mInverseScratch.data(), 0, F * sizeof(float));
    if (!mTail)
        return;
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    float* padded = t.scratch.data();
    for (uint32_t j = 0; j < t.count; ++j)
    {
        const uint32_t start = 2 * T + j * T;
        const uint32_t m = start < count ? std::min(T, count - start) : 0;
        std::memcpy(padded, taps + start, size_t(m) * sizeof(float));
        std::memset(padded + m, 0, size_t(2 * T - m) * sizeof(float));
        float sum = 0.0f;
        for (uint32_t k = 0; k < m; ++k)
            sum += std::fabs(padded[k]);
        out.tailActive[j] = sum > threshold ? 1 : 0;
        float* re = out.tail.data() + size_t(j) * 2 * T;
        float* im = re + T;
        if (out.tailActive[j])
            t.forward.execute(padded, re, im);
        else
            std::memset(re, 0, size_t(2 * T) * sizeof(float));
    }
}

void QZVPartitionedConvolver::clearTail()
{
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    // Only the slots written since the last clear hold anything.
    for (uint32_t a = 0; a < t.blocks; ++a)
    {
        const size_t slot = size_t((t.newest + t.count - a) % t.count) * T;
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            std::memset(t.historyRe[c].data() + slot, 0, size_t(T) * sizeof(float));
            std::memset(t.historyIm[c].data() + slot, 0, size_t(T) * sizeof(float));
        }
    }
    t.newest = 0;
    t.blocks = 0;
    t.filled = 0;
    t.pending = false;
    t.done = 0;
    zero(t.accRe);
    zero(t.accIm);
    zero(t.overlap);
    t.output.clear();
    t.output.writeConstant(2 * T, 0.0f);
}

void QZVPartitionedConvolver::clear()
{
    // Only the slots written since the last clear hold anything.
    for (uint32_t a = 0; a < mWrittenSlots; ++a)
        std::memset(mInputSpectra.data() + slotOffset(a), 0, size_t(mSlotStride) * sizeof(float));
    mNewestSlot = 0;
    mWrittenSlots = 0;
    mHead.clearHistory();
    mInputRing.clear();
    mOutputRing.clear();
    mOutputRing.writeConstant(F, 0.0f);
    zero(mTailOverlap);
    zero(mHeadOverlap);
    zeroAccumulators();
    zero(mTailSumRe);
    zero(mTailSumIm);
    mAhead = 0;
    mTailSummed = false;
    mTailPending = false;
    mTailProgress = 0;
    if (mTail)
        clearTail();
    mSilentRun = UINT32_MAX;
}

void QZVPartitionedConvolver::sumTail(uint32_t upTo)
{
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    upTo = std::min(upTo, t.count);
    uint32_t terms = 0;
    for (uint32_t j = t.done; j < upTo; ++j)
        // Blocks from before the last clear are zeros: their products would add nothing.
        if (mFilter->tailActive[j] && j < t.blocks)
        {
            t.termHRe[terms] = tailPartitionRe(j);
            t.termHIm[terms] = tailPartitionIm(j);
            t.termSlot[terms] = (t.newest + t.count - j) % t.count;
            ++terms;
        }
    t.done = std::max(t.done, upTo);
    if (terms == 0)
        return;
    // Two channels a pass where there are two: the partitions' spectra are read once for both.
    uint32_t c = 0;
    for (; c + 2 <= mNumChannels; c += 2)
    {
        for (uint32_t k = 0; k < terms; ++k)
        {
            const size_t at = size_t(t.termSlot[k]) * T;
            t.termXRe[k] = t.historyRe[c].data() + at;
            t.termXIm[k] = t.historyIm[c].data() + at;
            t.termXRe1[k] = t.historyRe[c + 1].data() + at;
            t.termXIm1[k] = t.historyIm[c + 1].data() + at;
        }
        vQZV_zvMulAddSum2(t.termXRe.data(), t.termXIm.data(), t.termXRe1.data(), t.termXIm1.data(), t.termHRe.data(),
                          t.termHIm.data(), terms, t.accRe.getChannel(c), t.accIm.getChannel(c),
                          t.accRe.getChannel(c + 1), t.accIm.getChannel(c + 1), T, false, true);
    }
    for (; c < mNumChannels; ++c)
    {
        for (uint32_t k = 0; k < terms; ++k)
        {
            t.termXRe[k] = t.historyRe[c].data() + size_t(t.termSlot[k]) * T;
            t.termXIm[k] = t.historyIm[c].data() + size_t(t.termSlot[k]) * T;
        }
        vQZV_zvMulAddSum(t.termXRe.data(), t.termXIm.data(), t.termHRe.data(), t.termHIm.data(), terms,
                         t.accRe.getChannel(c), t.accIm.getChannel(c), T, false, true);
    }
}

void QZVPartitionedConvolver::finishTail()
{
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    sumTail(t.count);
    float* block = t.scratch.data();
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        t.inverse.execute(t.accRe.getChannel(c), t.accIm.getChannel(c), block);
        vQZV_currentSIMD->vAdd(block, t.overlap.getChannel(c), t.result.getChannel(c), T);
        std::memcpy(t.overlap.getChannel(c), block + T, size_t(T) * sizeof(float));
        mSources[c] = t.result.getChannel(c);
    }
    t.output.write(mSources.data(), 0, T);
    zero(t.accRe);
    zero(t.accIm);
    t.pending = false;
}

void QZVPartitionedConvolver::processTail(const QZVAudioBuffer<float>& input, uint32_t n, uint32_t offset)
{
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    const bool mono = input.mNumChannels == 1;
    uint32_t at = 0;
    while (at < n)
    {
        const uint32_t m = std::min(n - at, T - t.filled);
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            const float* src = input.getChannel(mono ? 0 : std::min(c, input.mNumChannels - 1)) + offset + at;
            float* dst = t.input.getChannel(c) + t.filled;
            std::memcpy(dst, src, size_t(m) * sizeof(float));
            qzv::dsp::sanitize(dst, m);
        }
        t.filled += m;
        at += m;
        if (t.filled < T)
            break;
        // A block is complete: the previous block's result is due now, then this one is transformed.
        if (t.pending)
            finishTail();
        t.newest = (t.newest + 1) % t.count;
        float* padded = t.scratch.data();
        std::memset(padded + T, 0, size_t(T) * sizeof(float));
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            std::memcpy(padded, t.input.getChannel(c), size_t(T) * sizeof(float));
            const size_t slot = size_t(t.newest) * T;
            t.forward.execute(padded, t.historyRe[c].data() + slot, t.historyIm[c].data() + slot);
        }
        t.blocks = std::min(t.blocks + 1, t.count);
        t.pending = true;
        t.done = 0;
        t.filled = 0;
    }
    // The pending sum advances with the block being gathered, so it is complete when that block is.
    if (t.pending)
        sumTail(uint32_t(uint64_t(t.count) * t.filled / T));
    for (uint32_t c = 0; c < mNumChannels; ++c)
        std::memcpy(t.callOutput.getChannel(c), t.output.getReadPointer(c), size_t(n) * sizeof(float));
    t.output.consume(n);
}

float* QZVPartitionedConvolver::advanceSlot()
{
    ++mBlocksTransformed;
    mNewestSlot = mNewestSlot + 1 == mSlots ? 0 : mNewestSlot + 1;
    mWrittenSlots = std::min(mWrittenSlots + 1, mSlots);
    return mInputSpectra.data() + slotOffset(0);
}

void QZVPartitionedConvolver::zeroAccumulators()
{
    zero(mAccRe);
    zero(mAccIm);
}

void QZVPartitionedConvolver::accumulate(uint32_t p, uint32_t age)
{
    const float* hRe = partitionRe(p);
    const float* hIm = partitionIm(p);
    uint32_t c = 0;
    // Two channels per pass read the partition spectrum once.
    for (; c + 1 < mNumChannels; c += 2)
        vQZV_zvMulAdd2(spectrumRe(c, age), spectrumIm(c, age), spectrumRe(c + 1, age), spectrumIm(c + 1, age),
                       hRe, hIm, mAccRe.getChannel(c), mAccIm.getChannel(c), mAccRe.getChannel(c + 1),
                       mAccIm.getChannel(c + 1), B, true);
    if (c < mNumChannels)
        vQZV_zvMulAdd(spectrumRe(c, age), spectrumIm(c, age), hRe, hIm, mAccRe.getChannel(c),
                      mAccIm.getChannel(c), B, true);
}

void QZVPartitionedConvolver::inverse(uint32_t channel)
{
    mInverse.execute(mAccRe.getChannel(channel), mAccIm.getChannel(channel), mInverseScratch.data());
}

void QZVPartitionedConvolver::transformInputBlock()
{
    // Straight into the newest slot, each spectrum written once.
    float* slot = advanceSlot();
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        std::memcpy(mInputScratch.data(), mInputRing.getReadPointer(c), B * sizeof(float));
        qzv::dsp::sanitize(mInputScratch.data(), B);
        float* re = slot + size_t(c) * 2 * B;
        mForward.execute(mInputScratch.data(), re, re + B);
    }
    mInputRing.consume(B);
}

void QZVPartitionedConvolver::zeroTailSet(uint32_t set)
{
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        std::memset(tailSumRe(set, c), 0, B * sizeof(float));
        std::memset(tailSumIm(set, c), 0, B * sizeof(float));
    }
}

void QZVPartitionedConvolver::dropNextSum()
{
    for (; mAhead > 0; --mAhead)
        zeroTailSet(setAhead(mAhead));
}

void QZVPartitionedConvolver::sumTerms(uint32_t count, uint32_t set, uint32_t ageShift)
{
    if (count == 0)
        return;
    // Two channels a pass where there are two: the partitions' spectra are read once for both.
    uint32_t c = 0;
    for (; c + 2 <= mNumChannels; c += 2)
    {
        for (uint32_t j = 0; j < count; ++j)
        {
            // A slot holds the channels' spectra one after the other, real parts first.
            const float* x = spectrumRe(c, mTermAge[j] - ageShift);
            mTermXRe[j] = x;
            mTermXIm[j] = x + B;
            mTermXRe1[j] = x + 2 * B;
            mTermXIm1[j] = x + 3 * B;
        }
        vQZV_zvMulAddSum2(mTermXRe.data(), mTermXIm.data(), mTermXRe1.data(), mTermXIm1.data(), mTermHRe.data(),
                          mTermHIm.data(), count, tailSumRe(set, c), tailSumIm(set, c), tailSumRe(set, c + 1),
                          tailSumIm(set, c + 1), B, false, true);
    }
    for (; c < mNumChannels; ++c)
    {
        for (uint32_t j = 0; j < count; ++j)
        {
            mTermXRe[j] = spectrumRe(c, mTermAge[j] - ageShift);
            mTermXIm[j] = spectrumIm(c, mTermAge[j] - ageShift);
        }
        vQZV_zvMulAddSum(mTermXRe.data(), mTermXIm.data(), mTermHRe.data(), mTermHIm.data(), count,
                         tailSumRe(set, c), tailSumIm(set, c), B, false, true);
    }
}

void QZVPartitionedConvolver::sumBlocks(uint32_t blocks)
{
    // Partition p of output block t + 2 + k meets X(t + 2 + k - p), of age p - 2 - k. Each sum
    // adds its terms from the highest partition down, as one multiply-add pass per partition
    // would: first the partitions every block of the pass has (from `blocks` + 1 up), all blocks
    // at once, then each block's few below those that the pass has spectra for (down to 2 + k),
    // whose products are the newest; the later calls add the rest. A sum cut so has the bits of
    // the whole.
    uint32_t count = 0;
    for (uint32_t p = mNumPartitions - 1; p > blocks && p < mNumPartitions; --p)
        if (partitionActive(p))
        {
            mTermHRe[count] = partitionRe(p);
            mTermHIm[count] = partitionIm(p);
            mTermAge[count] = p - 2;
            ++count;
        }
    if (blocks == 1)
        sumTerms(count, mTailSet, 0);
    else if (count > 0)
    {
        uint32_t c = 0;
        for (; c + 2 <= mNumChannels; c += 2)
        {
            const float* const* rows[kMostBlocksPerPass];
            float* io[4 * kMostBlocksPerPass];
            for (uint32_t k = 0; k < blocks; ++k)
            {
                const float** x = k == 0 ? mTermXRe.data() : mTermNextRe.data() + size_t(k - 1) * mNumPartitions;
                for (uint32_t j = 0; j < count; ++j)
                    x[j] = spectrumRe(c, mTermAge[j] - k);
                rows[k] = x;
                const uint32_t set = setAhead(k);
                io[4 * k] = tailSumRe(set, c);
                io[4 * k + 1] = tailSumIm(set, c);
                io[4 * k + 2] = tailSumRe(set, c + 1);
                io[4 * k + 3] = tailSumIm(set, c + 1);
            }
            // The slots' layout is the kernel's: both channels' spectra a slot, the partitions'
            // imaginary parts right after their real parts.
            vQZV_zvMulAddSumSlots(rows, blocks, mTermHRe.data(), count, B, io, B, false, true);
        }
        // A last channel alone: two blocks at a time share the partitions' spectra like two
        // channels.
        for (; c < mNumChannels; ++c)
            for (uint32_t k = 0; k < blocks; k += 2)
            {
                for (uint32_t j = 0; j < count; ++j)
                {
                    mTermXRe[j] = spectrumRe(c, mTermAge[j] - k);
                    mTermXIm[j] = spectrumIm(c, mTermAge[j] - k);
                    if (k + 1 < blocks)
                    {
                        mTermNextRe[j] = spectrumRe(c, mTermAge[j] - k - 1);
                        mTermNextIm[j] = spectrumIm(c, mTermAge[j] - k - 1);
                    }
                }
                if (k + 1 < blocks)
                    vQZV_zvMulAddSum2(mTermXRe.data(), mTermXIm.data(), mTermNextRe.data(), mTermNextIm.data(),
                                      mTermHRe.data(), mTermHIm.data(), count, tailSumRe(setAhead(k), c),
                                      tailSumIm(setAhead(k), c), tailSumRe(setAhead(k + 1), c),
                                      tailSumIm(setAhead(k + 1), c), B, false, true);
                else
                    vQZV_zvMulAddSum(mTermXRe.data(), mTermXIm.data(), mTermHRe.data(), mTermHIm.data(), count,
                                     tailSumRe(setAhead(k), c), tailSumIm(setAhead(k), c), B, false, true);
            }
    }
    // Each block's partitions below the common ones, as far as this pass's spectra reach.
    for (uint32_t k = 0; k + 1 < blocks; ++k)
    {
        uint32_t terms = 0;
        for (uint32_t p = std::min(blocks, mNumPartitions - 1); p >= 2 + k && p < mNumPartitions; --p)
            if (partitionActive(p))
            {
                mTermHRe[terms] = partitionRe(p);
                mTermHIm[terms] = partitionIm(p);
                mTermAge[terms] = p - 2 - k;
                ++terms;
            }
        sumTerms(terms, setAhead(k), 0);
    }
    mAhead = blocks - 1;
    sumsAhead += blocks - 1;
}

void QZVPartitionedConvolver::sumPending()
{
    if (mAhead > 0)
    {
        // The last pass summed this block and the ones after it ahead: each now takes the
        // partition that meets the newest spectrum, X(t): this block partition 2 (its last term),
        // the one after it partition 3, and so on.
        mTailSet = setAhead(1);
        --mAhead;
        for (uint32_t d = 0; d <= mAhead && 2 + d < mNumPartitions; ++d)
            if (partitionActive(2 + d))
            {
                mTermHRe[0] = partitionRe(2 + d);
                mTermHIm[0] = partitionIm(2 + d);
                mTermAge[0] = 0;
                sumTerms(1, setAhead(d), 0);
            }
        return;
    }
    // A pass for the blocks up to where this convolver's phase starts the next one; a pass a
    // block where no partition from 3 up is there to share.
    const uint32_t k = mBlocksPerPass;
    const uint32_t blocks = mNumPartitions > 3 ? k - (mBlocksTransformed + passPhase) % k : 1;
    sumBlocks(blocks);
}

void QZVPartitionedConvolver::advanceTail(uint32_t filled)
{
    if (!mTailPending)
        return;
    const uint32_t last = mNumPartitions >= 2 ? mNumPartitions - 2 : 0;
    if (mTailProgress < last)
    {
        sumPending();
        mTailSummed = true;
        mTailProgress = last;
    }
    // Finish only once more than half a block of new input waits, which spreads the work over calls.
    if (2.0 * double(filled) / double(B) > 1.0)
    {
        const uint32_t set = mTailSet;
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            // The block output is free until the head's frequency-domain path writes it, after
            // this: each channel's transform lands there, ready for the ring's one write of all.
            float* block = mBlockOutput.getChannel(c);
            mInverse.execute(tailSumRe(set, c), tailSumIm(set, c), block);
            vQZV_currentSIMD->vAdd(mTailOverlap.getChannel(c), block, B);
            std::memcpy(mTailOverlap.getChannel(c), block + B, B * sizeof(float));
            mSources[c] = block;
        }
        mOutputRing.write(mSources.data(), 0, B);
        zeroTailSet(set);
        mTailSummed = false;
        mTailPending = false;
    }
}

void QZVPartitionedConvolver::processTailSilent(uint32_t n)
{
    // The block being gathered and every history slot already hold zeros (the full work wrote them
    // in the silent run's first blocks), the sums of zero spectra stay zero and a finished result
    // is zeros: only the positions and flags move.
    TailLevel& t = *mTail;
    const uint32_t T = t.partition;
    uint32_t at = 0;
    while (at < n)
    {
        const uint32_t m = std::min(n - at, T - t.filled);
        t.filled += m;
        at += m;
        if (t.filled < T)
            break;
        if (t.pending)
        {
            // A result of zeros, into a ring of zeros.
            t.output.appendHeld(T);
            t.pending = false;
        }
        t.newest = (t.newest + 1) % t.count;
        t.blocks = std::min(t.blocks + 1, t.count);
        t.pending = true;
        t.done = 0;
        t.filled = 0;
    }
    if (t.pending)
        t.done = std::max(t.done, std::min(uint32_t(uint64_t(t.count) * t.filled / T), t.count));
    t.output.consume(n);
}

bool QZVPartitionedConvolver::restsOnZeros() const
{
    return silentShortcuts && qzv::silence::enabled() && mSilentRun >= mSilentRunNeeded && mNumChannels != 0;
}

void QZVPartitionedConvolver::processZeros(uint32_t n)
{
    n = std::min(n, B);
    if (n == 0)
        return;
    mSilentRun = qzv::silence::extendRun(mSilentRun, n);
    if (mTail)
        processTailSilent(n);
    mInputRing.appendHeld(n);
    processSilent(nullptr, n, 0);
}

// Every ring here holds only zeros (the silent run is longer than any of them): the zeros a call
// of zeros would write into them only move their positions.
void QZVPartitionedConvolver::processSilent(QZVAudioBuffer<float>* output, uint32_t n, uint32_t offset)
{
    ++silentCalls;
    const uint32_t filled = mInputRing.getFillCount();
    const uint32_t newest = filled - n;
    // advanceTail: the sums of zero spectra leave the accumulators zero; a finished tail is zeros.
    if (mTailPending)
    {
        const uint32_t last = mNumPartitions >= 2 ? mNumPartitions - 2 : 0;
        if (mTailProgress < last)
            // Its sum, made ahead or not, is of zeros too.
            dropNextSum();
        mTailProgress = std::max(mTailProgress, last);
        if (2.0 * double(filled) / double(B) > 1.0)
        {
            mOutputRing.appendHeld(B);
            // A sum made by a full call before the silence took over: zeros, and the set is
            // left as a finished sum leaves it.
            if (mTailSummed)
                zeroTailSet(mTailSet);
            mTailSummed = false;
            mTailPending = false;
        }
    }
    // The head's history moves on as in either path; the overlaps stay zero.
    for (uint32_t c = 0; c < mNumChannels; ++c)
        mHead.appendHistory(c, mInputRing.getReadPointer(c) + newest, n);
    const uint32_t outChannels = output != nullptr ? std::min(output->mNumChannels, mNumChannels) : 0;
    for (uint32_t c = 0; c < outChannels; ++c)
    {
        float* out = output->getChannel(c) + offset;
        std::memcpy(out, mOutputRing.getReadPointer(c), size_t(n) * sizeof(float));
        qzv::dsp::sanitize(out, n);
    }
    mOutputRing.consume(n);
    if (filled >= B)
    {
        // transformInputBlock: the spectra of zeros.
        // The slot taken over already holds zeros.
        advanceSlot();
        mInputRing.consume(B);
        mTailPending = true;
        mTailProgress = 0;
    }
    mPartial = !(filled == B && n == B);
}

void QZVPartitionedConvolver::process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t n,
                                      uint32_t offset)
{
    n = std::min(n, B);
    if (n == 0 || input.mNumChannels == 0 || mNumChannels == 0)
        return;
    const bool mono = input.mNumChannels == 1;
    bool zeroCall = true;
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        mSources[c] = input.getChannel(mono ? 0 : std::min(c, input.mNumChannels - 1));
        zeroCall = zeroCall && qzv::silence::isAllZero(mSources[c] + offset, n);
    }
    mSilentRun = zeroCall ? qzv::silence::extendRun(mSilentRun, n) : 0;
    const bool shortcuts = silentShortcuts && qzv::silence::enabled();
    if (shortcuts && mSilentRun >= mSilentRunNeeded)
    {
        if (mTail)
            processTailSilent(n);
        // The samples are zeros, and so is the ring.
        mInputRing.appendHeld(n);
        processSilent(&output, n, offset);
        return;
    }
    // The second level takes its copy first: the output may be the input. Its finished results
    // pass through mSources, which is then set again.
    if (mTail)
    {
        processTail(input, n, offset);
        for (uint32_t c = 0; c < mNumChannels; ++c)
            mSources[c] = input.getChannel(mono ? 0 : std::min(c, input.mNumChannels - 1));
    }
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
            if (mNumPartitions > 1 && partitionActive(1))
                accumulate(1, age + 1);
            if (mNumPartitions > 0 && partitionActive(0))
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
            if (mTail)
                vQZV_currentSIMD->vAdd(mTail->callOutput.getChannel(c), out, B);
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
            if (mTail)
                vQZV_currentSIMD->vAdd(mTail->callOutput.getChannel(c), out, n);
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
