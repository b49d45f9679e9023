#include "engine/SpringReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "vector/QZVSilence.h"
#include "vector/QZVKernel.h"

namespace
{

// The long responses last 6 s at every rate (they may come out a little longer after resampling).
constexpr double kLongestResponseSeconds = 6.05;
// What the recording holds beyond what a catch-up reads: the time a catch-up in real time may take
// while the audio thread records on.
constexpr double kRecordingSlackSeconds = 1.0;

} // namespace

SpringReverb::SpringReverb(const QZVAudioConfig& config)
    : QZVResettable(config.resetter), mBuffer(3, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mArea(std::make_shared<QZVSpringArea>()), mSend(config), mAddDry(config), mShortGain(config),
      mLongGain(config)
{
    const auto block = static_cast<uint32_t>(std::max(config.blockSize, 1));
    mArea->blockLength = std::max(config.blockSize, 1);
    for (QZVEasingFloat<float>* e : {&mSend, &mAddDry, &mShortGain, &mLongGain})
        e->mJumpNext = true;
    // 25 ms per full change for both response gains.
    mShortGain.setRampTime(0.41421353816986084f, 100.0f);
    mLongGain.setRampTime(1.0f, 100.0f);
    mShortGain.setTarget(1.0f, 0.25f);
    mLongGain.setTarget(1.0f, 0.25f);

    // The layout the convolvers will have: how much input a catch-up reads, in what pieces.
    const double rate = config.sampleRate > 0.0 && std::isfinite(config.sampleRate) ? config.sampleRate : 48000.0;
    const auto longest = static_cast<uint32_t>(std::min(std::ceil(kLongestResponseSeconds * rate) + 256.0, 4.0e9));
    const QZVVBConv<float>::Sizes sizes = QZVVBConv<float>::sizesFor(block, longest);
    mReplayLength = std::max(sizes.e / 2, 1u);
    mPeriod = std::max(2 * sizes.e, 1u);
    const uint64_t historySlots = sizes.levelCount > 4 ? sizes.levelCount - 4 : 1;
    mRecordLength = (historySlots + QZVVBConv<float>::kHistoryReplayPeriods + 3) * uint64_t(mPeriod) +
                    uint64_t(kRecordingSlackSeconds * rate);
    for (auto& channel : mRecord)
        channel = QZVZeroedStorage<float>(mRecordLength);
    // The last calls' lengths matter over four of level 0's partitions: calls of one sample at
    // worst.
    // The ring holds twice that, so that the calls a catch-up on the lane reads stay in place while
    // the audio thread records on.
    mCallEndCount = size_t(8) * mReplayLength + 32;
    mCallEnds = std::make_unique<std::atomic<uint64_t>[]>(mCallEndCount);
    mReplayInput.assign(mReplayLength, 0.0f);
    mReplayOutput.assign(mReplayLength, 0.0f);
    mPeriodScratch.assign(mPeriod, 0.0f);
    // The audio thread's own part of a catch-up: two blocks, at most one period end of level 3.
    mInlineLimit = 2 * block;

    mEager = !mCatchUpWorker.threaded();
    mMode = mEager ? Mode::running : Mode::resting;
    // Holds only the reverb's address, so it is stored in place.
    mCatchUpWorker.setJob([this] { catchUpJob(); });
}

SpringReverb::~SpringReverb()
{
    // A catch-up under way finishes before the convolvers and the recording go.
    mCatchUpWorker.stop();
    mLoader.stop();
}

void SpringReverb::startLoader(double sampleRate)
{
    // Never throws; a failure leaves the slots empty and silent. The responses only, unless the
    // reverb runs eagerly: each instance's convolvers (about 16 MB of levels, spectra and
    // transforms) are built when the spring is first raised (buildConvolvers).
    mLoader.start(mArea, sampleRate, mEager);
}

void SpringReverb::waitForLoader()
{
    mLoader.wait();
}

void SpringReverb::reset()
{
    mCatchUpWorker.waitUntilIdle();
    if (isLoaded())
    {
        for (auto& slot : mArea->slots)
            if (slot != nullptr)
                slot->clear();
    }
    mPosition = mConvolvedTo = mJobTarget = 0;
    mCalls = 0;
    mRecordZeroRun = 0;
    mHeld = false;
    mMode = mEager ? Mode::running : Mode::resting;
    QZVResettable::reset();
}

uint64_t SpringReverb::silentCalls() const
{
    // A call at rest leaves out all four convolvers' work.
    uint64_t calls = 4 * mRestingCalls;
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

void SpringReverb::record(const QZVAudioBuffer<float>& lines, uint32_t n)
{
    mRecordZeroRun = 0;
    const uint64_t at = mPosition % mRecordLength;
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(n, mRecordLength - at));
    for (uint32_t c = 0; c < 2; ++c)
    {
        const float* x = lines.mChannels[c];
        float* ring = mRecord[c].data();
        std::memcpy(ring + at, x, sizeof(float) * first);
        std::memcpy(ring, x + first, sizeof(float) * (n - first));
    }
    mCallEnds[mCalls % mCallEndCount].store(mPosition + n, std::memory_order_relaxed);
    ++mCalls;
}

void SpringReverb::recordZeros(uint32_t n)
{
    if (mRecordZeroRun < mRecordLength)
    {
        const uint64_t at = mPosition % mRecordLength;
        const auto first = static_cast<uint32_t>(std::min<uint64_t>(n, mRecordLength - at));
        for (auto& channel : mRecord)
        {
            float* ring = channel.data();
            std::memset(ring + at, 0, sizeof(float) * first);
            std::memset(ring, 0, sizeof(float) * (n - first));
        }
        mRecordZeroRun += n;
    }
    mCallEnds[mCalls % mCallEndCount].store(mPosition + n, std::memory_order_relaxed);
    ++mCalls;
}

bool SpringReverb::restsOnZeros() const
{
    if (mEager || mMode != Mode::resting || !qzv::silence::enabled())
        return false;
    for (const QZVEasingFloat<float>* e : {&mSend, &mAddDry, &mShortGain, &mLongGain})
        if (e->isEasing() || e->mJumpNext)
            return false;
    return mSend.mValue == 0.0f && mAddDry.mValue == 0.0f;
}

void SpringReverb::restBlock(uint32_t n)
{
    // What process does at rest with zeros in: it records them, the values stay, the wet signal of
    // zeros reaches nothing.
    n = std::min(n, mBuffer.mNumFrames);
    if (n == 0)
        return;
    recordZeros(n);
    mPosition += n;
    if (isLoaded())
        ++mRestingCalls;
}

void SpringReverb::recorded(uint32_t c, uint64_t from, uint32_t n, float* out) const
{
    const uint64_t at = from % mRecordLength;
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(n, mRecordLength - at));
    const float* ring = mRecord[c].data();
    std::memcpy(out, ring + at, sizeof(float) * first);
    std::memcpy(out + first, ring, sizeof(float) * (n - first));
}

void SpringReverb::replay(uint64_t from, uint64_t to, uint64_t calls, float* input, float* output)
{
    if (to <= from)
        return;
    auto piece = [&](uint64_t at, uint32_t n) {
        for (uint32_t j = 0; j < 2; ++j)
        {
            recorded(j, at, n, input);
            convolve(j, input, output, n);
            convolve(j + 2, input, output, n, j);
        }
    };
    // Level 0's state depends on how its last partitions of input were cut into calls; before
    // those any cut gives the same bits. The recorded call ends from the last one back.
    const uint64_t exactFrom = to - from > 4 * uint64_t(mReplayLength) ? to - 4 * uint64_t(mReplayLength) : from;
    const uint64_t kept = std::min<uint64_t>(calls, mCallEndCount / 2);
    uint64_t first = calls; // index of the first call replayed with its own length
    uint64_t boundary = to;
    for (uint64_t k = calls; k > calls - kept; --k)
    {
        const uint64_t end = mCallEnds[(k - 1) % mCallEndCount].load(std::memory_order_relaxed);
        if (end > to)
            continue; // the call under way
        if (end < exactFrom)
            break;
        boundary = end;
        first = k; // the calls after index k - 1 start at end
    }
    boundary = std::max(boundary, from);
    for (uint64_t at = from; at < boundary;)
    {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(mReplayLength, boundary - at));
        piece(at, n);
        at += n;
    }
    uint64_t at = boundary;
    for (uint64_t k = first; k < calls && at < to; ++k)
    {
        const uint64_t end = std::min(mCallEnds[k % mCallEndCount].load(std::memory_order_relaxed), to);
        while (at < end)
        {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(mReplayLength, end - at));
            piece(at, n);
            at += n;
        }
    }
    mWork.replayed += to - from;
}

void SpringReverb::catchUpTo(uint64_t target, uint64_t calls, std::vector<float>& input, std::vector<float>& output)
{
    const uint64_t window = uint64_t(QZVVBConv<float>::kHistoryReplayPeriods) * mPeriod;
    if (mConvolvedTo <= target && target - mConvolvedTo <= window)
    {
        // A short rest: the state is still there to continue from.
        replay(mConvolvedTo, target, calls, input.data(), output.data());
        mConvolvedTo = target;
        return;
    }
    // From the last whole period at least the window back: the long tails' spectra of the periods
    // before it, then the replay.
    for (auto& slot : mArea->slots)
        slot->clear();
    const uint64_t start = target > window ? (target - window) / mPeriod * mPeriod : 0;
    float* period = mPeriodScratch.data();
    for (uint32_t j = 0; j < 2; ++j)
    {
        QZVVBConv<float>& shortOne = *mArea->slots[j];
        QZVVBConv<float>& longOne = *mArea->slots[j + 2];
        const uint32_t ages = std::max(shortOne.historySlots, longOne.historySlots);
        for (uint32_t age = 1; age < ages && uint64_t(age) * mPeriod <= start; ++age)
        {
            recorded(j, start - uint64_t(age) * mPeriod, mPeriod, period);
            if (age < longOne.historySlots)
                longOne.loadHistory(age, period);
            if (age < shortOne.historySlots)
            {
                if (age < longOne.historySlots)
                    shortOne.copyHistory(age, longOne);
                else
                    shortOne.loadHistory(age, period);
            }
            mWork.historyPeriods += j == 0 ? 1 : 0;
        }
    }
    replay(start, target, calls, input.data(), output.data());
    mConvolvedTo = target;
}

bool SpringReverb::buildConvolvers()
{
    if (mBuilt.load(std::memory_order_acquire))
        return true;
    const bool installed = std::all_of(mArea->slots.begin(), mArea->slots.end(),
                                       [](const auto& slot) { return slot != nullptr; });
    // Never throws: a failure (out of memory) empties the slots and clears the area's `loaded`,
    // which leaves the reverb silent, as a response that could not be loaded does. Every array the
    // convolvers make is written here (zeroed, warmed up and cleared), so its pages are resident
    // before the audio thread first touches them.
    if (!installed && !takeSpareSpringConvolvers(*mArea) &&
        (mArea->responses == nullptr || !installSpringConvolvers(*mArea).empty()))
        return false;
    mBuilt.store(true, std::memory_order_release);
    return true;
}

void SpringReverb::catchUpJob()
{
    // First the convolvers themselves, the first time the spring is raised.
    if (!buildConvolvers())
        return;
    // The stages of the replay run here, on this thread.
    for (auto& slot : mArea->slots)
        slot->threaded = false;
    catchUpTo(mJobTarget, mJobCalls, mReplayInput, mReplayOutput);
    for (auto& slot : mArea->slots)
        slot->threaded = true;
}

bool SpringReverb::catchUp()
{
    const uint64_t target = mPosition;
    // The job owns the convolvers (and mConvolvedTo) until it is done.
    if (mCatchUpWorker.isPending())
        return false;
    // Read after the job (if any) is done: it builds the convolvers before anything else.
    bool built = mBuilt.load(std::memory_order_acquire);
    if (!built && !mMayWait && takeSpareSpringConvolvers(*mArea))
    {
        // The layout's spare set, taken without allocating: a spring raised from the start plays
        // at once, as one whose convolvers were there all along.
        mBuilt.store(true, std::memory_order_release);
        built = true;
    }
    if (built && mConvolvedTo == target)
        return true;
    if (mMayWait)
    {
        // Offline: all of it, here and now, so that every render is the same; the convolvers too,
        // the first time, as this block's catch-up is made in place. A build that failed leaves
        // the slots empty: the reverb then stays silent.
        if (buildConvolvers())
            catchUpTo(target, mCalls, mReplayInput, mReplayOutput);
        mWork.replayedHere = mWork.replayed;
        return true;
    }
    // Until the convolvers exist nothing is replayed here: the lane builds them first, even for a
    // catch-up of no samples (the spring raised from the start when another took the spare).
    if (built && mConvolvedTo < target && target - mConvolvedTo <= mInlineLimit)
    {
        // The last call or two: here, as the audio thread would have convolved them.
        const uint64_t from = mConvolvedTo;
        replay(from, target, mCalls, mReplayInput.data(), mReplayOutput.data());
        mWork.replayedHere = target - from;
        mConvolvedTo = target;
        return true;
    }
    mJobTarget = target;
    mJobCalls = mCalls;
    mWork.replayedHere = 0;
    mCatchUpWorker.trigger();
    return false;
}

void SpringReverb::process(QZVAudioBuffer<float>& lines, QZVAudioBuffer<float>& dry, uint32_t n)
{
    n = std::min(n, mBuffer.mNumFrames);
    if (n == 0)
    {
        for (QZVEasingFloat<float>* e : {&mSend, &mAddDry, &mShortGain, &mLongGain})
            e->process(0);
        return;
    }

    // The slots belong to the loader until it has published them.
    const bool loaded = isLoaded();
    if (!mEager)
    {
        record(lines, n);
        // With the silence shortcuts off (the full work, to compare against) the spring never rests.
        const bool raised = mSend.isEasing() || mAddDry.isEasing() || mSend.mValue != 0.0f ||
                            mAddDry.mValue != 0.0f || !qzv::silence::enabled();
        if (mMode != Mode::running && loaded && (raised || mMode == Mode::catchingUp))
        {
            if (mMode == Mode::resting)
            {
                mHeld = !mMayWait && mSend.mValue == 0.0f && mAddDry.mValue == 0.0f;
                // A new catch-up (no job runs while resting): its figures start afresh.
                mWork.replayed = mWork.replayedHere = 0;
                mWork.historyPeriods = 0;
                ++mWork.catchUps;
            }
            mMode = catchUp() ? Mode::running : Mode::catchingUp;
        }
        if (mMode == Mode::catchingUp && mHeld)
        {
            // Send and add-dry wait at 0 for the catch-up: the lines and the dry path pass as they
            // do at rest.
            mShortGain.process(n);
            mLongGain.process(n);
            for (uint32_t j = 0; j < 2; ++j)
            {
                qzv::dsp::sanitize(lines.getChannel(j), n);
                qzv::dsp::sanitize(dry.getChannel(j), n);
            }
            mPosition += n;
            ++mRestingCalls;
            return;
        }
        if (mMode == Mode::running)
            mHeld = false;
    }

    mSend.process(n);
    mAddDry.process(n);
    mShortGain.process(n);
    mLongGain.process(n);

    bool convolveNow = mMode == Mode::running && loaded;
    if (convolveNow && !mEager && qzv::silence::enabled() && !mSend.isEasing() && !mAddDry.isEasing() &&
        mSend.mOutput == 0.0f && mAddDry.mOutput == 0.0f)
    {
        // At rest: the wet signal reaches nothing from this call on.
        mMode = Mode::resting;
        convolveNow = false;
    }

    float* scratch = mBuffer.getChannel(2);
    // A crossfade held at 0 takes its second input alone (crossfadeEqualPower): with both so, the
    // wet signal is read by neither, and its silence need not be written.
    const auto takesDryOnly = [](const QZVEasingFloat<float>& e) { return !e.isEasing() && e.mBuffer[0] == 0.0f; };
    const bool wetRead = !takesDryOnly(mSend) || !takesDryOnly(mAddDry);
    for (uint32_t j = 0; j < 2; ++j)
    {
        float* wet = mBuffer.getChannel(j);
        float* line = lines.getChannel(j);
        if (convolveNow)
        {
            convolve(j, line, wet, n);
            applyGain(mShortGain, wet, n);
            // The long response hears the same line: it takes the short one's input spectra.
            convolve(j + 2, line, scratch, n, j);
            applyGain(mLongGain, scratch, n);
            vQZV_currentSIMD->vAdd(scratch, wet, n);
        }
        else if (wetRead)
            std::memset(wet, 0, sizeof(float) * n);
        mSend.crossfadeEqualPower(scratch, wet, line, line, n);
        mAddDry.crossfadeEqualPower(scratch, wet, dry.getChannel(j), dry.getChannel(j), n);
    }
    mPosition += n;
    if (convolveNow)
        mConvolvedTo = mPosition;
    else if (loaded)
        ++mRestingCalls;
}
