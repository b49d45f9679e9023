#include "engine/DelayAB.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"

namespace {

QZVAudioConfig ownConfig(int32_t blockSize, double rate, const std::shared_ptr<QZVResetter>& resetter)
{
    return QZVAudioConfig{blockSize, rate, resetter, 0};
}

// Room for the wobble: its largest excursion, in frames at this rate.
uint32_t wobbleMargin(double rate)
{
    const float r = static_cast<float>(rate) * 0.05f * 2.3093631f;
    return static_cast<uint32_t>(std::round(r));
}

// Delays are clamped to the buffer's reach; NaN reads as 0.
inline double clampDelay(double d, double top)
{
    if (!(d > 0.0))
        return 0.0;
    return d < top ? d : top;
}

} // namespace

DelayAB::DelayAB(const QZVAudioConfig& config, int32_t hostBlockSize, int32_t oversampling, uint32_t latency,
                 float minimumDelay, float maximumDelay)
    : QZVAudioBase(config),
      mOwnResetter(std::make_shared<QZVResetter>()),
      mSampleRateF(static_cast<float>(config.sampleRate)),
      mHostRateF(static_cast<float>(config.sampleRate / double(std::max(oversampling, 1)))),
      mMinDelay(0.0f),
      mGlideRange(maximumDelay - minimumDelay),
      mCrossfadeScratch(2, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mInputScratch(1, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mInputView(mInputScratch, 0, 1),
      mReadDelays(3, static_cast<uint32_t>(std::max(config.blockSize, 1))),
      mInputMode(ownConfig(std::max(hostBlockSize, 1), config.sampleRate / double(std::max(oversampling, 1)),
                           mOwnResetter)),
      mOutputGain(ownConfig(std::max(hostBlockSize, 1), config.sampleRate / double(std::max(oversampling, 1)),
                            mOwnResetter)),
      mInputGain(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mHoldGain(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mKillGain(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mFeedbackGain(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mDelay(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mGlideMix(ownConfig(config.blockSize, config.sampleRate, mOwnResetter)),
      mDelaySwitch(ownConfig(config.blockSize, config.sampleRate, mOwnResetter),
                   QZVCrossfaded<double, double>::kEqualPower),
      mBufferSwitch(ownConfig(config.blockSize, config.sampleRate, mOwnResetter),
                    QZVCrossfaded<double, unsigned int>::kLinear)
{
    const uint32_t block = static_cast<uint32_t>(std::max(config.blockSize, 1));
    const uint32_t factor = static_cast<uint32_t>(std::max(oversampling, 1));
    // Below 2x the 8-point kernel; the 6-point kernel is made for 2x-oversampled input.
    const uint32_t type = factor < 2 ? 4u : 2u;
    mCapacity = static_cast<uint32_t>(std::ceil(double(wobbleMargin(config.sampleRate)) + double(maximumDelay)));
    for (auto& b : mBuffers)
        b.setup(type, block, mCapacity, factor, config.sampleRate);
    mInterpolationLatency = mBuffers[0].interpolatorLatency;
    mRingLength = mBuffers[0].ring ? mBuffers[0].ring->getLength() : 0;
    mGuard = mBuffers[0].ring ? mBuffers[0].ring->getGuard() : 0;
    for (auto& states : mChunkStates)
        states.assign((mRingLength + kChunk - 1) / kChunk, kCurrent);
    mMinDelay = static_cast<float>(latency + mInterpolationLatency + block);

    mInputMode.setRampTime(1.0f, 50.0f);
    mInputMode.setLowerLimit(0.0f);
    mInputMode.setUpperLimit(1.0f);
    mOutputGain.setRampTime(1.0f, 150.0f);
    mOutputGain.jumpTo(1.0f);
    mInputGain.setRampTime(1.0, 50.0);
    mInputGain.setLowerLimit(0.0);
    mInputGain.setUpperLimit(1.0);
    mInputGain.jumpTo(1.0);
    mHoldGain.setLowerLimit(0.0);
    mHoldGain.setUpperLimit(1.0);
    mHoldGain.jumpTo(1.0);
    mHoldGain.addUnaryOperation(QZVEasingFloat<double>::kSqrt);
    mInputGain.addBinaryOperation(QZVEasingFloat<double>::kMultiply, &mHoldGain);
    mKillGain.setRampTime(1.0, 75.0);
    mKillGain.jumpTo(1.0);
    mFeedbackGain.setRampTime(1.0, 250.0);
    mDelay.setRampTime(double(mGlideRange), 1000.0);
    mDelay.setLowerLimit(double(minimumDelay) - double(mMinDelay));
    mDelay.setUpperLimit(double(maximumDelay) - double(mMinDelay));
    mGlideMix.setRampTime(1.0, 250.0);
    mGlideMix.setLowerLimit(0.0);
    mGlideMix.setUpperLimit(1.0);
    mDelaySwitch.setCrossfadeTime(250.0);
    mBufferSwitch.setCrossfadeTime(75.0);
    mBufferSwitch.reset(0u);
}

void DelayAB::reset()
{
    for (auto& b : mBuffers)
        b.clear();
    for (uint32_t i = 0; i < 2; ++i)
    {
        std::fill(mChunkStates[i].begin(), mChunkStates[i].end(), uint8_t(kCurrent));
        mPending[i] = 0;
        mCursor[i] = 0;
    }
    resetRegisteredUnits(*mOwnResetter);
    QZVAudioBase::reset();
}

void DelayAB::applyNewDelay(bool glideEasing, double glideMix)
{
    const double T = double(mDelayTarget.value);
    const uint32_t steps = static_cast<uint32_t>(std::floor(double(mSampleRateF) * 0.05));
    const double rate = mSampleRate;
    if (mDelayTarget.takeAsIs || (!glideEasing && glideMix != 1.0) || !(mGlideTimeMs > 0.0f))
    {
        // Nothing to glide from (first value) or glide not in use: the glide ramp simply follows.
        mDelay.jumpTo(T);
    }
    else if (mRelativeGlide != 0)
    {
        mDelay.setRampTime(double(mGlideRange), double(mGlideTimeMs));
        mDelay.setTargetInSteps(steps, T);
        const uint32_t remaining =
            mDelay.mRampLength > mDelay.mRampPosition ? mDelay.mRampLength - mDelay.mRampPosition : 0;
        if (double(remaining) / rate * 1000.0 > double(mGlideTimeMs))
        {
            const double span = std::fabs(T - mDelay.mValue);
            if (span > 0.0)
            {
                mDelay.setRampTime(span, double(mGlideTimeMs));
                mDelay.setTargetInSteps(steps, T);
            }
        }
    }
    else if (T != mDelay.mValue)
    {
        mDelay.setRampTime(std::fabs(T - mDelay.mValue), double(mGlideTimeMs));
        mDelay.setTargetInSteps(steps, T);
    }

    if (mDelayTarget.takeAsIs || (!glideEasing && glideMix != 0.0))
        mDelaySwitch.reset(T);
    else
        mDelaySwitch.setValue(T);

    mDelayTarget.clearMarks();
    mDelayTarget.takeAsIs = false;
}

bool DelayAB::readBuffer(uint32_t index, double* out, uint32_t n, bool glideEasing, double glideMix)
{
    QZVInterpolatedDelay<double>& buffer = mBuffers[index];
    const double* d0 = mReadDelays.getChannel(0);
    prepareRead(index, d0, n);
    if (!mDelaySwitch.isCrossfading() || (glideMix == 1.0 && !glideEasing))
    {
        buffer.readChannelAtDelays(d0, out, n);
        return true;
    }
    double* second = mInputScratch.getChannel(0);
    prepareRead(index, mReadDelays.getChannel(1), n);
    buffer.readChannelAtDelays(d0, out, n);
    buffer.readChannelAtDelays(mReadDelays.getChannel(1), second, n);
    mDelaySwitch.crossfade(out, second, out, n);
    return false;
}

void DelayAB::process(double* io, const double* modulation, uint32_t n)
{
    n = std::min(n, static_cast<uint32_t>(std::max(mBlockSize, 0)));
    if (n == 0)
        return;
    // A non-finite or denormal input would stay in the history for eight seconds.
    qzv::dsp::sanitize(io, n);

    // 1. Buffer switch and glide mix.
    mBufferSwitch.update(n);
    mGlideMix.process(n);
    const bool M = mGlideMix.isEasing();
    const double g = mGlideMix.mValue;

    // 2. New delay time.
    if (mDelayTarget.changed)
        applyNewDelay(M, g);

    // 3.
    mDelay.process(n);

    // 4. Write.
    mInputView.mChannels[0] = io;
    mBuffers[mActiveBuffer].write(mInputView, n);
    mContentJumped = 0;

    const double top = double(mCapacity);
    // Every call reads relative to its own samples, whatever its length: the engine's last slice of a
    // block is shorter, and reading it further back would repeat frames and skip them in the next.
    double* d0 = mReadDelays.getChannel(0);
    double* d1 = mReadDelays.getChannel(1);
    double* d2 = mReadDelays.getChannel(2);
    const double* mix = mGlideMix.mBuffer.data();

    // 5. The glide share.
    if (M || g == 1.0)
    {
        const double* ramp = mDelay.mBuffer.data();
        for (uint32_t i = 0; i < n; ++i)
            d0[i] = clampDelay(modulation[i] + ramp[i], top);
        if (M)
            for (uint32_t i = 0; i < n; ++i)
                d2[i] = d0[i] * mix[i];
    }

    // 6.
    mDelaySwitch.update(n);

    // 7. The crossfade share.
    if (M || g == 0.0)
    {
        const double current = mDelaySwitch.getCurrent();
        for (uint32_t i = 0; i < n; ++i)
            d0[i] = clampDelay(modulation[i] + current, top);
        if (mDelaySwitch.isCrossfading())
        {
            const double next = mDelaySwitch.getNext();
            for (uint32_t i = 0; i < n; ++i)
                d1[i] = clampDelay(modulation[i] + next, top);
        }
        if (M)
        {
            for (uint32_t i = 0; i < n; ++i)
                d0[i] = d0[i] * (1.0 - mix[i]) + d2[i];
            if (mDelaySwitch.isCrossfading())
                for (uint32_t i = 0; i < n; ++i)
                    d1[i] = d1[i] * (1.0 - mix[i]) + d2[i];
        }
    }

    // 8. Read. A plain read comes out guarded; a crossfade or a kill fade still needs the guard.
    bool guarded = false;
    if (!mBufferSwitch.isCrossfading())
    {
        const unsigned int current = mBufferSwitch.getCurrent();
        if (current != mActiveBuffer)
        {
            // The switch has completed: the standby buffer restarts as a copy of the new history.
            mActiveBuffer = current & 1u;
            takeActiveHistory();
            mContentJumped = 1;
        }
        guarded = readBuffer(mActiveBuffer, io, n, M, g);
    }
    else
    {
        double* from = mCrossfadeScratch.getChannel(0);
        double* to = mCrossfadeScratch.getChannel(1);
        readBuffer(mBufferSwitch.getCurrent() & 1u, from, n, M, g);
        readBuffer(mBufferSwitch.getNext() & 1u, to, n, M, g);
        mBufferSwitch.crossfade(from, to, io, n);
    }

    // 9. Kill fade.
    mKillGain.process(n);
    if (mKillGain.isEasing())
    {
        const double* k = mKillGain.mBuffer.data();
        for (uint32_t i = 0; i < n; ++i)
            io[i] *= k[i];
        guarded = false;
    }
    else if (mKillGain.mValue != 1.0)
    {
        const double k = mKillGain.mValue;
        for (uint32_t i = 0; i < n; ++i)
            io[i] *= k;
        guarded = false;
    }

    // 10. Kill completion: only once the output is silent may the history go.
    if (mKillPending != 0 && !mKillGain.isEasing() && mKillGain.mValue == 0.0)
    {
        mKillPending = 0;
        clearBothBuffers();
        mContentJumped = 1;
        mInputGain.jumpTo(0.0);
        mInputGain.setTarget(double(mOn), 0.25);
    }

    if (!guarded)
        qzv::dsp::sanitize(io, n);

    // The next sub-block writes both buffers from the current write position on.
    if (pendingChunks() != 0)
    {
        const uint32_t next = static_cast<uint32_t>(std::max(mBlockSize, 0));
        for (uint32_t i = 0; i < 2; ++i)
            bringRangeUpToDate(i, mBuffers[i].ring->getWritePosition(), next);
        backgroundWork();
    }
}

double* DelayAB::storage(uint32_t index)
{
    return mBuffers[index].ring->getStorage(0);
}

void DelayAB::bringUpToDate(uint32_t index, uint32_t chunk)
{
    uint8_t& state = mChunkStates[index][chunk];
    if (state == kCurrent)
        return;
    const uint32_t first = chunk * kChunk;
    const std::size_t bytes = std::size_t(std::min(kChunk, mRingLength - first)) * sizeof(double);
    // The copy of the chunk's positions that lie within the ring's guard (the first chunk's).
    const std::size_t guardBytes =
        first < mGuard ? std::min(bytes, std::size_t(mGuard - first) * sizeof(double)) : std::size_t(0);
    double* to = storage(index);
    const uint32_t other = 1u - index;
    // The other buffer holds its own samples here, or zeros still to be written: never the first
    // buffer's (a chunk is taken from the other buffer by one of them at most).
    if (state == kOther && mChunkStates[other][chunk] == kCurrent)
    {
        const double* from = storage(other);
        std::memcpy(to + first, from + first, bytes);
        std::memcpy(to + first + mRingLength, from + first, guardBytes);
    }
    else
    {
        std::memset(to + first, 0, bytes);
        std::memset(to + first + mRingLength, 0, guardBytes);
    }
    state = kCurrent;
    --mPending[index];
}

void DelayAB::bringRangeUpToDate(uint32_t index, uint32_t first, uint32_t count)
{
    if (mPending[index] == 0 || mRingLength == 0)
        return;
    // The range may run round the ring's end.
    uint32_t remaining = std::min(count, mRingLength);
    uint32_t position = first % mRingLength;
    while (remaining > 0)
    {
        const uint32_t chunk = position / kChunk;
        bringUpToDate(index, chunk);
        const uint32_t step = std::min(remaining, std::min((chunk + 1) * kChunk, mRingLength) - position);
        remaining -= step;
        position += step;
        if (position == mRingLength)
            position = 0;
    }
}

void DelayAB::prepareRead(uint32_t index, const double* delays, uint32_t n)
{
    if (mPending[index] == 0 || n == 0)
        return;
    double low = delays[0], high = delays[0];
    for (uint32_t i = 1; i < n; ++i)
    {
        low = std::min(low, delays[i]);
        high = std::max(high, delays[i]);
    }
    // Sample i of a read at delay d reads around ring index R + a - latency - d + i (a: the samples
    // held before the block written last), clamped to the ring; the kernel's taps and rounding lie
    // within the margin.
    constexpr double margin = 16.0;
    const QZVCircularBuffer<double>& ring = *mBuffers[index].ring;
    const double a = double(ring.getDistanceToLastWrite());
    const double x0 = a - double(mBuffers[index].baseDelay) - double(mInterpolationLatency);
    const double from = std::clamp(x0 - high - margin, 0.0, double(mRingLength));
    const double to = std::clamp(x0 - low + double(n) + margin, 0.0, double(mRingLength));
    const auto start = static_cast<uint32_t>(from);
    const auto span = static_cast<uint32_t>(to) - start + 1;
    bringRangeUpToDate(index, ring.getReadPosition() + start, span);
}

void DelayAB::finishHistoryWork()
{
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t c = 0; c < mChunkStates[i].size() && mPending[i] != 0; ++c)
            bringUpToDate(i, c);
}

void DelayAB::backgroundWork()
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        std::vector<uint8_t>& states = mChunkStates[i];
        const auto chunks = static_cast<uint32_t>(states.size());
        uint32_t done = 0;
        for (uint32_t looked = 0; looked < kBackgroundScan && mPending[i] != 0 && done < kBackgroundChunks; ++looked)
        {
            uint32_t& at = mCursor[i];
            if (states[at] != kCurrent)
            {
                bringUpToDate(i, at);
                ++done;
            }
            at = at + 1 == chunks ? 0 : at + 1;
        }
    }
}

void DelayAB::takeActiveHistory()
{
    const uint32_t active = mActiveBuffer;
    const uint32_t standby = 1u - active;
    if (!mBuffers[active].ring || !mBuffers[standby].ring)
        return;
    QZVCircularBuffer<double>& from = *mBuffers[active].ring;
    QZVCircularBuffer<double>& to = *mBuffers[standby].ring;
    mBuffers[standby].zeroRun = mBuffers[active].zeroRun;
    // Both buffers are written alike, so their positions agree; were they ever not to, the whole
    // ring is copied as it is.
    if (from.getReadPosition() != to.getReadPosition() || from.getWritePosition() != to.getWritePosition() ||
        from.getLastWriteStart() != to.getLastWriteStart() || from.getFillCount() != to.getFillCount())
    {
        finishHistoryWork();
        to = from;
        std::fill(mChunkStates[standby].begin(), mChunkStates[standby].end(), uint8_t(kCurrent));
        mPending[standby] = 0;
        return;
    }
    // Where the active buffer holds its samples the standby is to take them; where it is to hold
    // zeros, so is the standby; where it is to take the standby's, the standby keeps its own.
    std::vector<uint8_t>& mine = mChunkStates[standby];
    const std::vector<uint8_t>& theirs = mChunkStates[active];
    uint32_t pending = 0;
    for (std::size_t c = 0; c < mine.size(); ++c)
    {
        if (theirs[c] == kCurrent)
            mine[c] = kOther;
        else if (theirs[c] == kZeros)
            mine[c] = kZeros;
        pending += mine[c] != kCurrent ? 1u : 0u;
    }
    mPending[standby] = pending;
    mCursor[standby] = from.getWritePosition() / kChunk;
}

void DelayAB::clearBothBuffers()
{
    // As a clear leaves them, but the ring positions stay where they are: reads and writes are
    // relative to the last write, so a full ring of zeros reads the same from any position.
    for (uint32_t i = 0; i < 2; ++i)
    {
        QZVInterpolatedDelay<double>& b = mBuffers[i];
        if (b.interpolator.filter)
            b.interpolator.filter->reset();
        b.zeroRun = UINT32_MAX;
        if (!b.ring)
            continue;
        std::fill(mChunkStates[i].begin(), mChunkStates[i].end(), uint8_t(kZeros));
        mPending[i] = static_cast<uint32_t>(mChunkStates[i].size());
        mCursor[i] = mBuffers[i].ring->getWritePosition() / kChunk;
    }
}
