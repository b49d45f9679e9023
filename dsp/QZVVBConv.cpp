#include "dsp/QZVVBConv.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "dsp/QZVSanitize.h"
#include "vector/QZVSilence.h"
#include "platform/RealtimeCheck.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV.h"

namespace {

uint32_t nextPowerOfTwo(uint64_t n)
{
    uint64_t p = 1;
    while (p < n)
        p <<= 1;
    return static_cast<uint32_t>(p);
}

} // namespace

template <typename T>
QZVVBConv<T>::PartitionLevel::PartitionLevel(uint32_t size, PartitionLevel* source, bool ownInput, bool inverts,
                                             bool tailOnly)
    : sharesTransforms(source != nullptr ? 1u : 0u), fftSize(size), partitionLength(size / 2),
      overlap(tailOnly ? 0 : size / 2, true), inputRe(ownInput ? size / 2 : 0, true),
      inputIm(ownInput ? size / 2 : 0, true), spectrumRe(inputRe.data()), spectrumIm(inputIm.data()),
      timeResult(tailOnly ? 0 : size, true), timeSpare(inverts ? size : 0, true), overlapAt(overlap.data()),
      paddedInput(tailOnly ? 0 : size, true)
{
    if (source != nullptr)
    {
        accumulatorRe = source->accumulatorRe;
        accumulatorIm = source->accumulatorIm;
        forward = source->forward;
        inverse = source->inverse;
    }
    else
    {
        accRe = QZVArray<T>(size / 2, true);
        accIm = QZVArray<T>(size / 2, true);
        accumulatorRe = accRe.data();
        accumulatorIm = accIm.data();
        forward = std::make_shared<vQZV_FFT::Fwd_RtoC<T>>(size);
        inverse = std::make_shared<vQZV_FFT::Inv_CtoR<T>>(size);
    }
}

template <typename T>
typename QZVVBConv<T>::Sizes QZVVBConv<T>::sizesFor(uint32_t blockLength, uint32_t n)
{
    Sizes s;
    if (n == 0)
        return s;
    const uint32_t p = nextPowerOfTwo(2ull * std::max(blockLength, 1u));
    const uint32_t e0 = std::max(p, 2048u);
    if (n < e0)
    {
        // At least 2, so that the first partition holds a sample.
        s.e = std::max(nextPowerOfTwo(n), 2u);
        s.levelCount = 2;
        return s;
    }
    s.e = e0;
    // Levels 0 to 3 cover 4e samples, every further level 2e.
    const uint64_t e = e0;
    if (n <= e)
        s.levelCount = 2;
    else if (n <= 2 * e)
        s.levelCount = 3;
    else if (n <= 4 * e)
        s.levelCount = 4;
    else
        s.levelCount = static_cast<uint32_t>(4 + (uint64_t(n) - 4 * e + 2 * e - 1) / (2 * e));
    return s;
}

template <typename T>
uint32_t QZVVBConv<T>::directLimitFor(uint32_t half)
{
    // The direct path costs about n * half multiply-adds, the transforms about L log2 L (L = 2 half)
    // whatever n is. Measured (BM_VBConvShortCalls), the two cost the same at n of about 3.1 to 4
    // log2 L for partitions of 64 to 4096 samples (42 to 52 samples for 1024 to 4096); 3 log2 L stays
    // at or below that, and below 64 for any transform size a host's block can ask for, so calls of
    // 64 samples and more keep the transforms and their bits.
    const uint32_t log2L = uint32_t(std::bit_width(2ull * half)) - 1;
    return std::min(half, 3 * log2L);
}

template <typename T>
uint32_t QZVVBConv<T>::levelStart(uint32_t level, uint32_t e)
{
    switch (level)
    {
    case 0: return 0;
    case 1: return e / 2;
    case 2: return e;
    case 3: return 2 * e;
    default: return (level - 2) * 2 * e;
    }
}

template <typename T>
QZVVBConv<T>::QZVVBConv(uint32_t blockLengthIn, uint32_t n) : blockLength(blockLengthIn), impulseLength(n)
{
    const Sizes s = sizesFor(blockLength, n);
    const uint32_t e = s.e;
    levelCount = s.levelCount;
    fftSizes = {e, 2 * e, 4 * e};
    partitionLengths = {e / 2, e, 2 * e};

    levels.reserve(levelCount);
    for (uint32_t j = 0; j < levelCount; ++j)
    {
        const uint32_t size = j < 2 ? e : (j == 2 ? 2 * e : 4 * e);
        PartitionLevel* source = j == 1 ? levels[0].get() : (j >= 5 ? levels[4].get() : nullptr);
        levels.push_back(std::make_unique<PartitionLevel>(size, source, j < 3, j < 5, j >= 5));
    }
    if (levelCount >= 4)
    {
        // Ages 0 .. levelCount - 5 are read; level 3 alone still needs its one slot.
        historySlots = std::max(levelCount, 5u) - 4;
        historyRe = QZVArray<T>(historySlots * levels[3]->partitionLength, true);
        historyIm = QZVArray<T>(historySlots * levels[3]->partitionLength, true);
        clearHistory();
    }
    for (uint32_t r = 0; r < 3 && levelCount > r + 1; ++r)
    {
        inputRings[r] = std::make_unique<QZVCircularBuffer<T>>(1, fftSizes[r], false);
        triggers[r] = partitionLengths[r];
        outputRings[r] = std::make_unique<QZVCircularBuffer<T>>(1, fftSizes[r], false);
        // A level's output starts one partition after its input: the zeros stand for that wait.
        outputRings[r]->writeConstant(partitionLengths[r], T(0));
    }
    directLimit = directLimitFor(e / 2);
    levelOutput = QZVArray<T>(std::max(e, 1u), true);
    backgroundOutput = QZVArray<T>(std::max(2 * e, 1u), true);
    level3Output = QZVArray<T>(std::max(2 * e, 1u), true);
}

template <typename T>
QZVVBConv<T>::~QZVVBConv()
{
    // The stage may be running: it must finish before the levels it reads go away.
    worker.waitUntilIdle();
    worker.stop();
}

template <typename T>
std::shared_ptr<const typename QZVVBConv<T>::Response> QZVVBConv<T>::transform(uint32_t blockLength,
                                                                            uint32_t impulseLength, const T* taps,
                                                                            uint32_t count, float sampleRate)
{
    auto r = std::make_shared<Response>();
    r->blockLength = blockLength;
    r->impulseLength = impulseLength;
    const Sizes s = sizesFor(blockLength, impulseLength);
    count = std::min(count, impulseLength);
    const uint32_t e = s.e;
    const float g = (44100.0f / sampleRate) * 0.03981071f; // -28 dB
    r->directTaps = QZVArray<T>(std::max(e / 2, 1u), true);
    if (e == 0)
        return r;
    // One pair of transforms per size, as the levels use them.
    std::shared_ptr<vQZV_FFT::Fwd_RtoC<T>> forward[3];
    for (uint32_t j = 0; j < s.levelCount; ++j)
    {
        const uint32_t start = levelStart(j, e);
        if (start >= count)
            break;
        const uint32_t size = j < 2 ? e : (j == 2 ? 2 * e : 4 * e);
        const uint32_t which = j < 2 ? 0 : (j == 2 ? 1 : 2);
        if (forward[which] == nullptr)
            forward[which] = std::make_shared<vQZV_FFT::Fwd_RtoC<T>>(size);
        const uint32_t half = size / 2;
        const uint32_t m = std::min(count - start, half);
        QZVArray<T> padded(size, true);
        std::memcpy(padded.data(), taps + start, size_t(m) * sizeof(T));
        QZVArray<T> re(half, true), im(half, true);
        forward[which]->execute(padded.data(), re.data(), im.data());
        vQZV_currentSIMD->vsMul(re.data(), T(g), re.data(), half);
        vQZV_currentSIMD->vsMul(im.data(), T(g), im.data(), half);
        r->re.push_back(std::move(re));
        r->im.push_back(std::move(im));
        r->activeLevels = j + 1;
    }
    const uint32_t direct = std::min(count, e / 2);
    if (direct > 0)
    {
        vQZV_currentSIMD->vsMul(taps, T(g), r->directTaps.data(), direct);
        // A subnormal tap would slow every multiply of the direct path where flush-to-zero is off.
        qzv::dsp::sanitize(r->directTaps.data(), direct);
    }
    return r;
}

template <typename T>
void QZVVBConv<T>::loadImpulse(const T* taps, uint32_t count, float sampleRate)
{
    useResponse(transform(blockLength, impulseLength, taps, count, sampleRate));
}

template <typename T>
bool QZVVBConv<T>::useResponse(std::shared_ptr<const Response> r)
{
    if (r == nullptr || r->blockLength != blockLength || r->impulseLength != impulseLength)
        return false;
    threaded = true;
    worker.waitUntilIdle();
    ready = false;
    for (auto& level : levels)
    {
        level->inputRe.clear();
        level->inputIm.clear();
        level->clearOverlap();
        level->transformed = false;
    }
    clearHistory();
    silentRun = UINT32_MAX;
    silentPeriods = UINT32_MAX;
    // Not cleared here: the next background stage (or the shortcut's zeroing) renews it.
    backgroundZero = false;
    response = std::move(r);
    activeLevels = std::min(response->activeLevels, levelCount);
    for (uint32_t j = 0; j < activeLevels; ++j)
    {
        levels[j]->irRe = response->re[j].data();
        levels[j]->irIm = response->im[j].data();
    }
    directTaps = response->directTaps.data();
    ready = true;
    return true;
}

template <typename T>
void QZVVBConv<T>::multiply(PartitionLevel& level, const T* spectrumRe, const T* spectrumIm)
{
    const T* aRe[1] = {spectrumRe};
    const T* aIm[1] = {spectrumIm};
    const T* bRe[1] = {level.irRe};
    const T* bIm[1] = {level.irIm};
    // Starting from zero gives the bits of clearing the accumulator and adding to it, without the
    // clearing pass.
    vQZV_zvMulAddSum(aRe, aIm, bRe, bIm, 1, level.accumulatorRe, level.accumulatorIm, level.partitionLength, true,
                     true);
}

template <typename T>
void QZVVBConv<T>::loadHistory(uint32_t age, const T* partition)
{
    if (historySlots == 0 || age == 0 || age >= historySlots || levels.size() < 4)
        return;
    PartitionLevel& third = *levels[3];
    // Level 0 sanitizes what the rings collect, so level 3 transforms sanitized input.
    stage(third, partition, third.partitionLength, true);
    // After a clear the head is slot 0 and the first period takes slot 1: age k is slot 1 - k.
    const uint32_t slot = (1 + historySlots - age) % historySlots;
    third.forward->execute(third.paddedInput.data(), historyRe.data() + size_t(slot) * third.partitionLength,
                           historyIm.data() + size_t(slot) * third.partitionLength);
    third.transformed = false;
    // The history holds a signal now: the background stage may not take it for silence.
    silentPeriods = 0;
}

template <typename T>
void QZVVBConv<T>::copyHistory(uint32_t age, const QZVVBConv& from)
{
    if (historySlots == 0 || age == 0 || age >= historySlots || from.historySlots == 0 || age >= from.historySlots ||
        levels.size() < 4 || from.levels.size() < 4 || from.levels[3]->partitionLength != levels[3]->partitionLength)
        return;
    const size_t length = levels[3]->partitionLength;
    const uint32_t slot = (1 + historySlots - age) % historySlots;
    const uint32_t theirs = (1 + from.historySlots - age) % from.historySlots;
    std::memcpy(historyRe.data() + slot * length, from.historyRe.data() + theirs * length, length * sizeof(T));
    std::memcpy(historyIm.data() + slot * length, from.historyIm.data() + theirs * length, length * sizeof(T));
    silentPeriods = 0;
}

template <typename T>
void QZVVBConv<T>::clearHistory()
{
    if (historySlots == 0)
        return;
    historyRe.clear();
    historyIm.clear();
    historyHead = 0;
    levels[3]->spectrumRe = historySlotRe(0);
    levels[3]->spectrumIm = historySlotIm(0);
}

template <typename T>
T* QZVVBConv<T>::historySlotRe(uint32_t age) const
{
    const uint32_t slot = (historyHead + historySlots - age) % historySlots;
    return const_cast<T*>(historyRe.data()) + size_t(slot) * levels[3]->partitionLength;
}

template <typename T>
T* QZVVBConv<T>::historySlotIm(uint32_t age) const
{
    const uint32_t slot = (historyHead + historySlots - age) % historySlots;
    return const_cast<T*>(historyIm.data()) + size_t(slot) * levels[3]->partitionLength;
}

template <typename T>
const typename QZVVBConv<T>::PartitionLevel* QZVVBConv<T>::twinLevel(const QZVVBConv* twin, uint32_t r,
                                                                       const PartitionLevel& own)
{
    if (twin == nullptr || r >= twin->levels.size())
        return nullptr;
    const PartitionLevel* other = twin->levels[r].get();
    return other->fftSize == own.fftSize ? other : nullptr;
}

template <typename T>
void QZVVBConv<T>::stage(PartitionLevel& level, const T* x, uint32_t m, bool sanitizeInput)
{
    T* padded = level.paddedInput.data();
    std::memcpy(padded, x, size_t(m) * sizeof(T));
    // Only what an earlier, longer input left behind needs zeroing: the rest is zero already.
    if (level.paddedUsed > m)
        std::memset(padded + m, 0, size_t(level.paddedUsed - m) * sizeof(T));
    level.paddedUsed = m;
    // Nothing non-finite may enter a spectrum that later partitions keep reusing.
    if (sanitizeInput)
        qzv::dsp::sanitize(padded, m);
}

template <typename T>
void QZVVBConv<T>::convolveStaged(PartitionLevel& level, T* y, uint32_t m, const PartitionLevel* twin)
{
    const uint32_t half = level.partitionLength;
    const T* padded = level.paddedInput.data();
    // A transformed level's spectrum belongs to its padded input, which is zero beyond the samples
    // it used: equal inputs up to the longer of the two mean an equal spectrum. Comparing costs a
    // small part of the transform.
    level.transformed = true;
    const T* spectrumRe = level.spectrumRe;
    const T* spectrumIm = level.spectrumIm;
    if (twin != nullptr && twin->transformed &&
        std::memcmp(twin->paddedInput.data(), padded, size_t(std::max(m, twin->paddedUsed)) * sizeof(T)) == 0)
    {
        if (level.inputRe.size() != 0)
        {
            // A spectrum of its own is used only for this partition's product: read the twin's
            // where it lies. Ours is stale now, so no other convolver may borrow it.
            spectrumRe = twin->spectrumRe;
            spectrumIm = twin->spectrumIm;
            level.transformed = false;
        }
        else
        {
            // Level 3's spectrum joins the history, which later periods read: it needs the copy.
            std::memcpy(level.spectrumRe, twin->spectrumRe, size_t(half) * sizeof(T));
            std::memcpy(level.spectrumIm, twin->spectrumIm, size_t(half) * sizeof(T));
        }
    }
    else
        level.forward->execute(padded, level.spectrumRe, level.spectrumIm);
    multiply(level, spectrumRe, spectrumIm);
    T* r = level.freeResult();
    level.inverse->execute(level.accumulatorRe, level.accumulatorIm, r);
    if (m == half)
    {
        vQZV_currentSIMD->vAdd(r, level.overlapAt, y, half);
        level.keepOverlap(r + half);
    }
    else
    {
        vQZV_currentSIMD->vAdd(level.overlapAt, r, half);
        std::memcpy(y, r, size_t(m) * sizeof(T));
        level.keepOverlap(r + m);
    }
}

template <typename T>
void QZVVBConv<T>::convolveDirect(PartitionLevel& level, T* y, uint32_t m)
{
    const uint32_t half = level.partitionLength;
    const T* x = level.paddedInput.data();
    const T* h = directTaps;
    // The spectrum still belongs to an earlier input: no twin may borrow it.
    level.transformed = false;
    // r[t + k] collects x[t] h[k]. The first sample's products join the pending overlap on their
    // way into r, and the m places beyond the overlap start from nothing.
    T* r = level.freeResult();
    vQZV_currentSIMD->vsMulAdd(h, x[0], level.overlapAt, r, half);
    std::memset(r + half, 0, size_t(m) * sizeof(T));
    for (uint32_t t = 1; t < m; ++t)
        vQZV_currentSIMD->vsMulAdd(h, x[t], r + t, r + t, half);
    std::memcpy(y, r, size_t(m) * sizeof(T));
    level.keepOverlap(r + m);
}

template <typename T>
void QZVVBConv<T>::waitForWorker()
{
    // The one wait on the audio thread that the design allows: for this convolver's stage, which
    // has had a whole level-3 period to finish and is normally done long before. A stage that no
    // lane thread has started yet runs here instead of being waited for.
    qzv::rt::AllowedBlocking allowed;
    worker.waitUntilIdle();
}

template <typename T>
void QZVVBConv<T>::process(const T* x, T* y, uint32_t n, const QZVVBConv* twin)
{
    if (activeLevels == 0 || n == 0)
        return;
    n = std::min(n, partitionLengths[0]);
    // Level 0's sanitized copy of the input is what the rings collect: the later levels read it
    // without sanitizing each sample again, and x may be y, which is written only at the end.
    PartitionLevel& first = *levels[0];
    stage(first, x, n, true);
    const T* clean = first.paddedInput.data();
    const uint32_t ringCount = std::min(activeLevels - 1, 3u);
    for (uint32_t r = 0; r < ringCount; ++r)
        inputRings[r]->write(&clean, 0, n);

    // Level 0's overlap holds what its last partition-length of input adds to the coming output:
    // zeros once that much silence has gone in.
    const bool firstQuiet = silentRun >= first.partitionLength;
    const bool zeroCall = qzv::silence::isAllZero(clean, n);
    silentRun = zeroCall ? qzv::silence::extendRun(silentRun, n) : 0;
    const bool shortcuts = silentShortcuts && qzv::silence::enabled();

    for (uint32_t r = 0; r < 2 && r < ringCount; ++r)
    {
        QZVCircularBuffer<T>& in = *inputRings[r];
        if (in.getFillCount() < triggers[r])
            continue;
        const uint32_t length = partitionLengths[r];
        PartitionLevel& level = *levels[r + 1];
        // Everything the ring holds came in during the silence.
        const bool zeroBlock = silentRun >= in.getFillCount();
        if (shortcuts && zeroBlock && level.quiet)
        {
            level.transformed = false;
            outputRings[r]->writeConstant(length, T(0));
            in.consume(length);
            continue;
        }
        stage(level, in.getReadPointer(0), length, false);
        convolveStaged(level, levelOutput.data(), length, twinLevel(twin, r + 1, level));
        const T* out = levelOutput.data();
        outputRings[r]->write(&out, 0, length);
        in.consume(length);
        // A whole partition went through: the overlap left is this input's alone.
        level.quiet = zeroBlock;
    }

    if (ringCount == 3 && inputRings[2]->getFillCount() >= triggers[2])
    {
        waitForWorker();
        QZVCircularBuffer<T>& in = *inputRings[2];
        const uint32_t length = partitionLengths[2];
        PartitionLevel& third = *levels[3];
        const bool zeroBlock = silentRun >= in.getFillCount();
        // The oldest spectrum is no longer read by anyone: the new one takes its slot.
        historyHead = (historyHead + 1) % historySlots;
        third.spectrumRe = historySlotRe(0);
        third.spectrumIm = historySlotIm(0);
        const T* out = level3Output.data();
        if (shortcuts && zeroBlock && third.quiet)
        {
            // The history keeps the spectrum of these zeros for the later periods to read.
            std::memset(third.spectrumRe, 0, size_t(length) * sizeof(T));
            std::memset(third.spectrumIm, 0, size_t(length) * sizeof(T));
            third.transformed = false;
            if (activeLevels >= 5)
                out = backgroundOutput.data();
            else
                std::memset(level3Output.data(), 0, size_t(length) * sizeof(T));
        }
        else
        {
            stage(third, in.getReadPointer(0), length, false);
            convolveStaged(third, level3Output.data(), length, twinLevel(twin, 3, third));
            third.quiet = zeroBlock;
            // Without a background stage nothing renews backgroundOutput, so it must not collect
            // level 3's outputs period after period.
            if (activeLevels >= 5)
            {
                vQZV_currentSIMD->vAdd(level3Output.data(), backgroundOutput.data(), length);
                out = backgroundOutput.data();
                backgroundZero = false;
            }
        }
        outputRings[2]->write(&out, 0, length);
        in.consume(length);
        silentPeriods = zeroBlock ? (silentPeriods == UINT32_MAX ? silentPeriods : silentPeriods + 1) : 0;

        // The stage sums the spectra of the last historySlots periods: zeros after that many silent
        // ones, and with its own overlap zero its result is too.
        PartitionLevel* sum = activeLevels >= 5 ? levels[4].get() : nullptr;
        const bool zeroSum = silentPeriods >= historySlots;
        if (shortcuts && sum != nullptr && zeroSum && sum->quiet)
        {
            if (!backgroundZero)
                std::memset(backgroundOutput.data(), 0, size_t(length) * sizeof(T));
            backgroundZero = true;
            // Where the stage leaves it: summed down to level 4.
            backgroundLevel = 4;
            ++silentBackgroundStages;
        }
        else
        {
            backgroundLevel = activeLevels;
            if (sum != nullptr)
            {
                sum->quiet = zeroSum;
                backgroundZero = false;
            }
            if (threaded)
            {
                // A lambda holding only this pointer fits the job's small-object storage, so making
                // the job allocates nothing (and is checked as such). Posting hands it to the lane
                // without a lock.
                QZVSingleFunctionWorkThread::Job job = [this] { processBackgroundStage(); };
                worker.postFromAudioThread(std::move(job));
            }
            else
                processBackgroundStage();
        }
    }

    if (shortcuts && zeroCall && firstQuiet)
    {
        std::memset(y, 0, size_t(n) * sizeof(T));
        first.transformed = false;
        ++silentCalls;
    }
    else if (n <= directLimit)
        convolveDirect(first, y, n);
    else
        convolveStaged(first, y, n, twinLevel(twin, 0, first));
    const uint32_t outputs = std::min(std::max(activeLevels, 1u), 4u) - 1;
    for (uint32_t r = 0; r < outputs; ++r)
    {
        vQZV_currentSIMD->vAdd(outputRings[r]->getReadPointer(0), y, n);
        outputRings[r]->consume(n);
    }
    qzv::dsp::sanitize(y, n);
}

template <typename T>
void QZVVBConv<T>::warmUp()
{
    if (!ready || activeLevels == 0)
        return;
    // Level 3's period is 2e samples; a first call of one sample takes the direct path. Not zeros,
    // which the silence shortcuts would leave untransformed: the clear forgets whatever is fed.
    const uint32_t step = partitionLengths[0];
    std::vector<T> input(step, T(0.001)), out(step);
    process(input.data(), out.data(), 1);
    for (uint32_t done = 1; done < 2 * fftSizes[0] + 1; done += step)
        process(input.data(), out.data(), step);
    clear();
}

template <typename T>
void QZVVBConv<T>::clear()
{
    waitForWorker();
    for (uint32_t r = 0; r < 3; ++r)
    {
        // Zero the storage as well as the positions: a fresh ring holds zeros everywhere.
        for (auto* ring : {inputRings[r].get(), outputRings[r].get()})
        {
            if (ring == nullptr)
                continue;
            ring->clear();
            ring->writeConstant(ring->getLength(), T(0));
            ring->clear();
        }
        if (outputRings[r] != nullptr)
            outputRings[r]->writeConstant(partitionLengths[r], T(0));
    }
    for (auto& level : levels)
    {
        level->clearOverlap();
        level->inputRe.clear();
        level->inputIm.clear();
        level->accRe.clear();
        level->accIm.clear();
        level->timeResult.clear();
        level->timeSpare.clear();
        level->paddedInput.clear();
        level->paddedUsed = 0;
        level->transformed = false;
    }
    clearHistory();
    levelOutput.clear();
    backgroundOutput.clear();
    level3Output.clear();
    backgroundLevel = 0;
    silentRun = UINT32_MAX;
    silentPeriods = UINT32_MAX;
    backgroundZero = true;
}

template <typename T>
void QZVVBConv<T>::processBackgroundStage()
{
    if (activeLevels < 5)
        return;
    PartitionLevel& sum = *levels[4];
    const uint32_t bins = sum.partitionLength;
    // Segment k meets the input of k - 4 periods ago, whose product falls on this output period.
    // Summed from the last level down, an order the output's rounding depends on. Several segments
    // go through the accumulator in one pass (the same sums in the same order); the first pass
    // starts from zero, so the accumulator needs no clearing between periods.
    constexpr uint32_t kTermsPerPass = 8;
    const T* aRe[kTermsPerPass];
    const T* aIm[kTermsPerPass];
    const T* bRe[kTermsPerPass];
    const T* bIm[kTermsPerPass];
    bool fromZero = true;
    uint32_t k = backgroundLevel - 1;
    while (k >= 4)
    {
        uint32_t terms = 0;
        for (; terms < kTermsPerPass && k >= 4; ++terms, --k)
        {
            const PartitionLevel& level = *levels[k];
            aRe[terms] = historySlotRe(k - 4);
            aIm[terms] = historySlotIm(k - 4);
            bRe[terms] = level.irRe;
            bIm[terms] = level.irIm;
        }
        vQZV_zvMulAddSum(aRe, aIm, bRe, bIm, terms, sum.accumulatorRe, sum.accumulatorIm, bins, fromZero, true);
        fromZero = false;
        backgroundLevel = k + 1;
    }
    if (fromZero)
    {
        // No segment to sum (not reached while levels 5 and up exist): the period's sum is zero.
        std::memset(sum.accumulatorRe, 0, size_t(bins) * sizeof(T));
        std::memset(sum.accumulatorIm, 0, size_t(bins) * sizeof(T));
    }
    T* r = sum.freeResult();
    sum.inverse->execute(sum.accumulatorRe, sum.accumulatorIm, r);
    vQZV_currentSIMD->vAdd(r, sum.overlapAt, backgroundOutput.data(), bins);
    sum.keepOverlap(r + bins);
}

template class QZVVBConv<float>;

void installSpringConvolver(QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t count, float sampleRate)
{
    if (slot >= area.slots.size())
        return;
    auto convolver =
        std::make_unique<QZVVBConv<float>>(static_cast<uint32_t>(std::max(area.blockLength, int32_t(0))), count);
    convolver->loadImpulse(taps, count, sampleRate);
    convolver->warmUp();
    // The previous convolver's destructor waits for its worker.
    area.slots[slot] = std::move(convolver);
}

void installSpringConvolver(QZVSpringArea& area, uint32_t slot, std::shared_ptr<const QZVVBConv<float>::Response> response,
                            uint32_t count)
{
    if (slot >= area.slots.size())
        return;
    auto convolver =
        std::make_unique<QZVVBConv<float>>(static_cast<uint32_t>(std::max(area.blockLength, int32_t(0))), count);
    if (!convolver->useResponse(std::move(response)))
        throw std::runtime_error("Spring Reverb Failed");
    convolver->warmUp();
    area.slots[slot] = std::move(convolver);
}

bool takeSpareSpringConvolvers(QZVSpringArea& area) noexcept
{
    if (area.responses == nullptr || area.spent != nullptr)
        return false;
    for (const auto& slot : area.slots)
        if (slot != nullptr)
            return false;
    QZVSpringConvolvers* spare = area.responses->spare.exchange(nullptr, std::memory_order_acq_rel);
    if (spare == nullptr)
        return false;
    // Only pointers change hands: the empty holder stays with the area until it goes.
    area.slots.swap(spare->slots);
    area.spent.reset(spare);
    return true;
}
