/*
 * Keeps an engine's host-facing state and passes calls down a tree of child engines. Setters write
 * parameter slots or the transport and raise change flags; updateActiveState adds the meter state,
 * the engine's process reads it all, and clearBlockFlags puts the flags to rest for the next
 * block. Transport setters, resets, latency queries and per-block calls recurse into the children,
 * while setParameter stays with the instance it is called on.
 */
#include "processor/QZVAbstractDSP.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Maps 0 (no oversampling) to 1, so rates and block sizes can be multiplied and divided without a
// special case. The constructor's mOversampled still tells 0 from a real factor of 1.
uint32_t factorOf(uint32_t oversampling)
{
    return oversampling == 0 ? 1 : oversampling;
}

} // namespace

// With 512 frames at 48000 Hz and oversampling 2, mBlockSize becomes 1024 and mSampleRate 96000,
// and mHostBlockSize comes back as 1024 / 2 = 512. That division reads mBlockSize, which therefore
// has to stay declared before mHostBlockSize.
QZVAbstractDSP::QZVAbstractDSP(const HostConfig& hostConfig, uint32_t oversampling, const WYDSPParameterSpec* specs,
                               uint32_t parameterCount, uint32_t extraCount, uint32_t meterIdCount,
                               ValueCallback snap, ValueCallback normalise)
    : mHostConfig(hostConfig), mBlockSize(hostConfig.blockSize * int32_t(factorOf(oversampling))),
      mSampleRate(hostConfig.sampleRate * double(factorOf(oversampling))),
      mNumInputChannels(hostConfig.numInputChannels), mNumOutputChannels(hostConfig.numOutputChannels),
      mNumSidechainChannels(hostConfig.numSidechainChannels), mOversampling(oversampling),
      mHostBlockSize(mBlockSize / int32_t(factorOf(oversampling))), mHostSampleRate(hostConfig.sampleRate),
      mParameterCount(parameterCount), snapCallback(std::move(snap)), normaliseCallback(std::move(normalise)),
      mParameters(parameterCount), mExtraValues(extraCount, 0), mResetter(std::make_shared<QZVResetter>()),
      mMeters(std::make_shared<MeterMessaging>(meterIdCount)), mOversampled(oversampling != 0)
{
    if (mHostConfig.wrapperType < 1 || mHostConfig.wrapperType > 8)
        mHostConfig.wrapperType = 0;
    // Clamped at 0 before the cast, since a negative count would turn into a huge unsigned one.
    const auto widest = uint32_t(std::max(std::max(mNumInputChannels, mNumOutputChannels), 0));
    mBlockConfig = {mBlockSize, mSampleRate, mResetter, widest};
    mInputBlockConfig = {mBlockSize, mSampleRate, mResetter, uint32_t(std::max(mNumInputChannels, 0))};
    mMonoBlockConfig = {mBlockSize, mSampleRate, mResetter, 1};
    mStereoBlockConfig = {mBlockSize, mSampleRate, mResetter, 2};
    mHostBlockConfig = {mHostBlockSize, mHostSampleRate, mResetter, widest};

    // Slots are numbered by position in the table, which is the parameter index.
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        ParameterSlot& s = mParameters[i];
        // With no spec table every slot starts at 0; otherwise specs must hold at least
        // parameterCount entries. Equal value and previous with changed set make the first block
        // treat each parameter as new, without a direction.
        s.value = s.previous = specs != nullptr ? specs[i].defaultValue : 0.0f;
        s.changed = true;
    }
}

QZVAbstractDSP::~QZVAbstractDSP() = default;

void QZVAbstractDSP::process(QZVAudioBuffer<double>&, QZVAudioBuffer<double>&, QZVAudioBuffer<double>&, uint32_t,
                             bool)
{
    throw std::runtime_error("Unimplemented 64-bit process function!");
}

void QZVAbstractDSP::postProcess(QZVAudioBuffer<float>&, uint32_t) {}
void QZVAbstractDSP::hookA() {}
void QZVAbstractDSP::hookB() {}
void QZVAbstractDSP::onLinkedParameter(WYNMetaParameter*, WYNMetaParameter*) {}
void QZVAbstractDSP::hookD() {}
int32_t QZVAbstractDSP::hookValue() { return 0; }
void QZVAbstractDSP::onReset() {}

void QZVAbstractDSP::reset()
{
    resetRegisteredUnits(*mResetter);
    onReset();
    for (auto& child : mChildren)
        child->reset();
}

// Adds up the tree like getLatency but recurses through its own virtual, so overriding one leaves
// the other alone. Own latency 64 with children of 10 and 20 gives 94.
int32_t QZVAbstractDSP::getLatencySum()
{
    int32_t sum = 0;
    for (auto& child : mChildren)
        sum += child->getLatencySum();
    return sum + mLatency;
}

int32_t QZVAbstractDSP::getLatency()
{
    int32_t sum = 0;
    for (auto& child : mChildren)
        sum += child->getLatency();
    return sum + mLatency;
}

void QZVAbstractDSP::updateActiveState()
{
    TransportState& t = mTransport;
    // Children have no mMeters after addChild, so this is false for them.
    const bool active = mMeters != nullptr && mMeters->isActive();
    if (active != t.metersActive)
    {
        const bool was = t.metersActive;
        t.previousMetersActive = was;
        t.metersActive = active;
        // The flags accumulate until clearBlockFlags: going active and inactive again in between
        // leaves both set.
        t.metersBecameActive = t.metersBecameActive || (!was && active);
        t.metersBecameInactive = t.metersBecameInactive || (was && !active);
        t.metersActiveChanged = true;
    }
    // Runs onReset alone, so the units registered with mResetter are not reset here.
    // playingChanged is initially true, hence the extra test of playing.
    if (t.playingChanged && t.playing && !t.mNonRealtime)
        onReset();
    for (auto& child : mChildren)
        child->updateActiveState();
}

void QZVAbstractDSP::clearBlockFlags()
{
    for (ParameterSlot& s : mParameters)
    {
        // takeAsIs is left alone, so a pending request outlives the block.
        s.changed = s.rising = s.falling = false;
        s.previous = s.value;
    }
    TransportState& t = mTransport;
    t.playingChanged = t.started = t.stopped = false;
    t.previousPlaying = t.playing;
    t.metersActiveChanged = t.metersBecameActive = t.metersBecameInactive = false;
    t.previousMetersActive = t.metersActive;
    t.tempoChanged = false;
    for (auto& child : mChildren)
        child->clearBlockFlags();
}

void QZVAbstractDSP::setParameter(uint32_t index, bool snap, float value)
{
    if (index >= mParameterCount)
        return;
    ParameterSlot& s = mParameters[index];
    if (s.value == value) // a NaN on either side is never equal: always a change
        return;
    // snapCallback must hold a function whenever snap is set.
    if (snap)
        value = snapCallback(index, value);
    // Tested before the second comparison, so a value that snaps onto the current one still uses
    // up the request.
    if (s.takeAsIs)
    {
        s.value = s.previous = value;
        s.changed = true;
        s.takeAsIs = false;
        return;
    }
    // Different raw values can snap to the same one: with 3 held, an incoming 3.2 that snaps to 3
    // records nothing.
    if (snap && s.value == value)
        return;
    const float old = s.value;
    s.previous = old;
    s.value = value;
    // Directions add up within a block: 0.2 to 0.8 to 0.5 leaves rising and falling both set, with
    // previous at 0.8.
    s.rising = s.rising || value > old;
    s.falling = s.falling || old > value;
    s.changed = true;
}

void QZVAbstractDSP::warmUp()
{
    constexpr int kBlocks = 3;
    // Only this instance's own: the children take theirs from it as it processes, and the reset
    // has already set their units from them.
    const std::vector<ParameterSlot> parameters = mParameters;
    const TransportState transport = mTransport;

    const auto frames = uint32_t(std::max(mBlockSize, 0));
    QZVAudioBuffer<float> input(uint32_t(std::max(mNumInputChannels, 0)), frames);
    QZVAudioBuffer<float> output(uint32_t(std::max(mNumOutputChannels, 0)), frames);
    QZVAudioBuffer<float> sidechain(0, frames);
    // A faint signal, not silence, which the units' silence shortcuts would leave out: the reset
    // forgets it.
    for (uint32_t c = 0; c < input.mNumChannels; ++c)
        std::fill_n(input.getChannel(c), frames, 0.001f);
    for (int b = 0; b < kBlocks; ++b)
    {
        process(input, output, sidechain, frames, false);
        clearBlockFlags();
    }
    reset();
    // Restored last, overwriting whatever the blocks and the reset left. This brings back the
    // changed flags cleared above, so the first real block still sees its parameters as new.
    mParameters = parameters;
    mTransport = transport;
}

void QZVAbstractDSP::setTempoAndPosition(double ppqPosition, double bpm)
{
    // Compared before bpm is overwritten below.
    mTransport.tempoChanged = bpm != mTransport.bpm;
    mTransport.ppqPosition = ppqPosition;
    mTransport.bpm = bpm;
    for (auto& child : mChildren)
        child->setTempoAndPosition(ppqPosition, bpm);
}

void QZVAbstractDSP::setPlaying(bool playing)
{
    TransportState& t = mTransport;
    if (playing != t.playing)
    {
        const bool was = t.playing;
        t.previousPlaying = was;
        t.playing = playing;
        t.started = t.started || (!was && playing);
        t.stopped = t.stopped || (was && !playing);
        t.playingChanged = true;
    }
    // Forwarded even when nothing changed here, so a child whose state differs catches up.
    for (auto& child : mChildren)
        child->setPlaying(playing);
}

void QZVAbstractDSP::setTimeInSeconds(double seconds)
{
    mTransport.timeInSeconds = seconds;
    for (auto& child : mChildren)
        child->setTimeInSeconds(seconds);
}

void QZVAbstractDSP::setFrameRate(int32_t frameRateCode)
{
    mTransport.frameRate = frameRateCode;
    for (auto& child : mChildren)
        child->setFrameRate(frameRateCode);
}

void QZVAbstractDSP::setNonRealtime(bool nonRealtime)
{
    // While set, updateActiveState does not run onReset on a transport start.
    mTransport.mNonRealtime = nonRealtime;
    for (auto& child : mChildren)
        child->setNonRealtime(nonRealtime);
}

// The child must not be null. It gets the mMeters held at this moment, so an engine that is
// already a child passes null to children added to it later.
void QZVAbstractDSP::addChild(std::shared_ptr<QZVAbstractDSP> child)
{
    child->mParentMeters = mMeters;
    child->mMeters.reset(); // a child meters into its parent's channel and never becomes active itself
    child->mIsChild = true;
    mChildren.push_back(std::move(child));
}
