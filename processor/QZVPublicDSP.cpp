#include "processor/QZVPublicDSP.h"

#include <algorithm>
#include <stdexcept>

#include "vector/QZVKernel.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

uint32_t count(int32_t n)
{
    return uint32_t(std::max(n, 0));
}

// Multiplies the first `channels` channels by a smoothed value: per sample while it moves, by
// its output when that is not 1.
void applyRamp(const QZVEasingFloat<float>& ramp, QZVAudioBuffer<float>& buffer, uint32_t channels, uint32_t n)
{
    if (ramp.isEasing())
    {
        for (uint32_t c = 0; c < channels; ++c)
            vQZV_currentSIMD->vMul(ramp.mBuffer.data(), buffer.mChannels[c], n);
    }
    else if (ramp.mOutput != 1.0f)
    {
        for (uint32_t c = 0; c < channels; ++c)
            vQZV_currentSIMD->vsMul(buffer.mChannels[c], ramp.mOutput, buffer.mChannels[c], n);
    }
}

// A smoothed gain processed once at rest gives the same output in every block after it (its value,
// and so the gain its decibels make, stay put): it is processed again only after a new target or
// a reset, which clear resting. What a block reads of it, its output and whether it eases, is what
// processing would have left.
void processGain(QZVEasingFloat<float>& gain, bool& resting, uint32_t n)
{
    if (resting)
        return;
    const bool atRest = !gain.isEasing() && !gain.mJumpNext;
    gain.process(n);
    resting = atRest;
}

QZVAudioConfig ownConfig(const QZVAbstractDSP::HostConfig& h)
{
    // The manager's own smoothed values register nowhere: its reset handles them itself.
    return QZVAudioConfig{h.blockSize, h.sampleRate, nullptr, 0};
}

} // namespace

QZVPublicDSP::QZVPublicDSP(const QZVAbstractDSP::HostConfig& hostConfig, bool highQualityRequested,
                           EngineFactory factory)
    : mHostConfig(hostConfig), mSwapFade(ownConfig(hostConfig)),
      mEngineInput(count(hostConfig.numInputChannels + hostConfig.numSidechainChannels),
                   count(hostConfig.blockSize) * mRateFactor),
      mEngineOutput(count(hostConfig.numOutputChannels), count(hostConfig.blockSize) * mRateFactor),
      mHostInput(count(hostConfig.numInputChannels + hostConfig.numSidechainChannels), count(hostConfig.blockSize)),
      mHostOutput(0, 0), mSpareOutput(count(hostConfig.numOutputChannels), count(hostConfig.blockSize)),
      mEngineInputView(mEngineInput, 0, count(hostConfig.numInputChannels)),
      mEngineSidechainView(mEngineInput, count(hostConfig.numInputChannels), mEngineInput.mNumChannels),
      mHostInputView(mHostInput, 0, count(hostConfig.numInputChannels)),
      mHostSidechainView(mHostInput, count(hostConfig.numInputChannels), mHostInput.mNumChannels),
      mInputGain(ownConfig(hostConfig)), mOutputGain(ownConfig(hostConfig)), mFactory(std::move(factory))
{
    mHostOutput.mNumChannels = count(hostConfig.numOutputChannels);
    mHostOutput.mChannels.assign(mHostOutput.mNumChannels, nullptr);

    // Only the instance of the requested quality is built: the other one would hold its memory
    // (tens of megabytes of delay history) and cost its build for a mode that may never be used.
    // A change of "HQ Mode" builds it then (on the worker during playback, with the swap's fade).
    mActiveDSP = mFactory(mHostConfig, highQualityRequested ? mRateFactor : 0);
    mActiveDSP->reset();

    // Quality preset 0, linear phase. Each converter reports its measured delay in the samples of
    // its output rate, so the input one's is in engine samples.
    const double engineRate = mHostConfig.sampleRate * mRateFactor;
    const uint32_t hostBlock = count(mHostConfig.blockSize);
    const uint32_t engineBlock = hostBlock * mRateFactor;
    mInputConverter.setup(&hostBlock, nullptr, count(mHostConfig.numInputChannels), 0, 0, mHostConfig.sampleRate,
                          engineRate);
    mOutputConverter.setup(&engineBlock, nullptr, count(mHostConfig.numOutputChannels), 0, 0, engineRate,
                           mHostConfig.sampleRate);
    // The engine-rate buffers hold one engine block and the caller's output one host block; a
    // converter that could deliver more per block would write past them.
    if (mInputConverter.mDestCapacity > engineBlock || mOutputConverter.mDestCapacity > hostBlock)
        throw std::logic_error("QZVPublicDSP: the converters deliver more than a block");
    mConverterLatency = mInputConverter.getLatency() / mRateFactor + mOutputConverter.getLatency();

    if (mActiveDSP->mWarmsUp)
        mActiveDSP->warmUp();

    // A 0..1 fade at 20 per second, 50 ms per swing with targets at time 0.25.
    mSwapFade.setRampTime(1.0f, 50.0f);
    mSwapFade.setLowerLimit(0.0f);
    mSwapFade.setUpperLimit(1.0f);
    mSwapFade.jumpTo(1.0f);

    mUpcomingReady = false;
    mActiveIsHQ = highQualityRequested;
    mHQRequested = highQualityRequested;
    mSwapPending = false;
    mUpcomingLatency = mActiveLatency = latencyOf(*mActiveDSP);

    mBypass = makeBypass(mActiveLatency.load());
    for (QZVEasingFloat<float>* gain : {&mInputGain, &mOutputGain})
    {
        gain->setRampTime(12.0f, 50.0f);
        gain->addUnaryOperation(QZVEasingFloat<float>::kDecibelsToGain);
        gain->jumpTo(0.0f);
    }
}

QZVPublicDSP::~QZVPublicDSP()
{
    // First: a job that is running completes while everything it uses still exists; one that has
    // not started is dropped. Jobs refer to the manager, they never own it.
    mWorker.stop();
}

std::unique_ptr<LatencyCompensatedBypass> QZVPublicDSP::makeBypass(int32_t latency) const
{
    return std::make_unique<LatencyCompensatedBypass>(mHostConfig.numOutputChannels, latency, mHostConfig.blockSize,
                                                      mHostConfig.sampleRate);
}

int32_t QZVPublicDSP::latencyOf(QZVAbstractDSP& instance)
{
    if (instance.mOversampled)
        return int32_t(double(instance.getLatency()) / mRateFactor + mConverterLatency);
    return instance.getLatency();
}

int32_t QZVPublicDSP::currentLatency() const noexcept
{
    return mSwapPending.load() && mUpcomingReady.load() ? mUpcomingLatency.load() : mActiveLatency.load();
}

void QZVPublicDSP::postToWorker(WorkerJob which)
{
    // Made before the lock: a job that holds only the manager's address is stored in place, so
    // making and posting it allocates nothing.
    QZVSingleFunctionWorkThread::Job job;
    if (which == WorkerJob::build)
        job = [this] { initUpcomingDSP(true); };
    else
        job = [this] { cleanupInactiveDSP(); };

    // One of the audio thread's named locks: the worker's mutex, waiting while the worker still
    // runs an earlier job of this manager (a build, while its disposal is posted). Only the lock is
    // exempt from the real-time check.
    if (mWorker.postFromAudioThread(std::move(job)))
        return;
    // No worker thread (the system refused one): nothing is built or released during playback.
    // A build stays undone, the quality as it was; a replaced instance is kept (never freed on the
    // audio thread) until the manager goes.
    if (which == WorkerJob::build)
    {
        mHQRequested = !mHQRequested.load();
        mSwapFade.setTarget(1.0f, 0.25f);
    }
    mSwapPending = false;
}

void QZVPublicDSP::setParameter(uint32_t index, bool snap, float value)
{
    if (index == kAInputMode || index == kBInputMode)
    {
        // A mono input feeds both sides of a stereo output: the lines take it as it is.
        if (mHostConfig.numInputChannels == 1 && mHostConfig.numOutputChannels == 2)
            value = 0.0f;
        mActiveDSP->setParameter(index, snap, value);
        return;
    }
    mActiveDSP->setParameter(index, snap, value);
    if (index != kHQMode || index >= mActiveDSP->mParameterCount)
        return;

    const bool hq = mActiveDSP->slot(kHQMode).value == 1.0f;
    if (mSwapPending.load())
    {
        // A swap is under way: the latest wish is taken up once it has finished (processInternal).
        mHQDeferred = hq != mHQRequested.load() ? int8_t(hq) : int8_t(-1);
        return;
    }
    requestQuality(hq);
}

void QZVPublicDSP::requestQuality(bool hq)
{
    if (hq != mHQRequested.load())
    {
        mHQRequested = hq;
        mSwapPending = true;
        if (!mUpcomingReady.load())
        {
            // Before the first block this call may still come from the audio thread (a host that
            // sets HQ Mode after preparing hands it over with the first block), so in real time the
            // new instance, tens of megabytes, is built on the worker here too; the instance built
            // at preparing plays until it is ready. Offline (the host waits, and the processor
            // waits for the worker anyway) or without a worker it is built here.
            const bool buildHere = !mStarted && (mActiveDSP->isNonRealtime() || !mWorker.threaded());
            if (buildHere)
            {
                initUpcomingDSP(false);
                swap(false, true);
            }
            else
            {
                mSwapFade.setTarget(0.0f, 0.25f);
                postToWorker(WorkerJob::build);
            }
        }
        else if (mStarted)
            mSwapFade.setTarget(0.0f, 0.25f); // processing swaps when the fade-out ends
        else
            swap(false, true);
    }
    else if (mUpcomingReady.load())
    {
        // The instance of the other kind that waits since construction is not wanted: discard it.
        mSwapPending = true;
        mUpcomingReady = false;
        postToWorker(WorkerJob::dispose);
    }
}

void QZVPublicDSP::setPlaying(bool playing)
{
    if (playing != mPlaying)
    {
        mPlayingPrevious = mPlaying;
        mPlayStarted = !mPlaying && playing;
        mPlayStopped = mPlaying && !playing;
        mPlayingChanged = true;
        mPlaying = playing;
    }
    // The mirror only keeps the state; its transition flags rest between calls.
    mPlayingPrevious = mPlaying;
    mPlayingChanged = mPlayStarted = mPlayStopped = false;
    mActiveDSP->setPlaying(playing);
}

void QZVPublicDSP::swap(bool waitForFade, bool disposeOnWorker)
{
    if (!mSwapPending.load())
        return;
    if (waitForFade && mSwapFade.mValue != 0.0f)
        return;
    if (!mUpcomingReady.exchange(false))
        return;

    mActiveIsHQ = mHQRequested.load();
    QZVAbstractDSP& next = *mUpcomingDSP;
    if (mUpcomingDSP != mActiveDSP)
    {
        const std::size_t n = std::min(next.mParameters.size(), mActiveDSP->mParameters.size());
        std::copy_n(mActiveDSP->mParameters.begin(), n, next.mParameters.begin());
    }
    for (auto& s : next.mParameters)
        s.changed = true;
    next.mTransport = mActiveDSP->mTransport;

    mInactiveDSP = std::move(mActiveDSP);
    mActiveDSP = mUpcomingDSP;
    mActiveLatency = latencyOf(*mActiveDSP);
    if (mLongerBypass)
    {
        // The new instance's latency is longer than the dry path's delay reaches: its longer one
        // takes over in the current state (the swap's fade is at 0 here); the dry history starts
        // anew, so only with "Master On/Off" off does the fade-in bring latency samples of silence.
        // The shorter one is released with the replaced instance.
        mLongerBypass->setProcessing(mBypass->isProcessing());
        std::swap(mBypass, mLongerBypass);
    }

    latencyChanged.emit();
    dspSwapped.emit();

    if (mStarted)
        mSwapFade.setTarget(1.0f, 0.25f);
    else
        mSwapFade.jumpTo(1.0f);

    if (disposeOnWorker)
        postToWorker(WorkerJob::dispose);
    else
    {
        mUpcomingDSP.reset();
        mInactiveDSP.reset();
        mLongerBypass.reset();
        mSwapPending = false;
    }
}

void QZVPublicDSP::cleanupInactiveDSP()
{
    // The last reference to the replaced instance goes here, so it is destroyed on the worker.
    mUpcomingDSP.reset();
    mInactiveDSP.reset();
    mLongerBypass.reset();
    mSwapPending = false;
}

void QZVPublicDSP::initUpcomingDSP(bool warm)
{
    const bool hq = mHQRequested.load();
    std::shared_ptr<QZVAbstractDSP> instance = mFactory(mHostConfig, hq ? mRateFactor : 0);
    instance->reset();
    if (warm && instance->mWarmsUp)
        instance->warmUp();
    const int32_t latency = latencyOf(*instance);
    if (latency > mBypass->latency())
        mLongerBypass = makeBypass(latency);
    mUpcomingDSP = std::move(instance);
    if (hq)
    {
        mInputConverter.reset(0.0);
        mOutputConverter.reset(0.0);
    }
    mUpcomingLatency = latency;
    mUpcomingReady = true;
}

void QZVPublicDSP::process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t numFrames,
                           bool flag)
{
    const uint32_t n = std::min(numFrames, count(mHostConfig.blockSize));
    // Nearly every block leaves the input as it is (the swap fade and the input gain at 1): an
    // engine that reads each part of its input before writing that part of its output then reads
    // the caller's channels where they are, and the copy is made only when the block needs it
    // (processInternal). Channel counts that differ from the host configuration's are copied as
    // always, which spreads a mono input or leaves the missing channels as they were.
    mReadingCallersInput = mActiveDSP->mReadsInputFirst && input.mNumChannels == mHostInputView.mNumChannels &&
                           mHostSidechainView.mNumChannels == 0;
    for (uint32_t c = 0; c < mHostInputView.mNumChannels; ++c)
        mHostInputView.mChannels[c] = mReadingCallersInput ? input.mChannels[c] : mHostInput.mChannels[c];
    if (!mReadingCallersInput)
        qzvCopyChannels(input, mHostInput, n);
    for (uint32_t c = 0; c < mHostOutput.mNumChannels; ++c)
        mHostOutput.mChannels[c] = c < output.mNumChannels ? output.mChannels[c] : mSpareOutput.mChannels[c];
    mHostOutput.mNumFrames = n;
    processInternal(n, flag);
}

void QZVPublicDSP::takeOwnInput(uint32_t n)
{
    qzvCopyChannels(mHostInputView, mHostInput, n);
    for (uint32_t c = 0; c < mHostInputView.mNumChannels; ++c)
        mHostInputView.mChannels[c] = mHostInput.mChannels[c];
    mReadingCallersInput = false;
}

void QZVPublicDSP::processInternal(uint32_t n, bool flag)
{
    vQZV_dazftzSentry denormalGuard;

    QZVAbstractDSP* active = mActiveDSP.get();
    if (active->mParameterCount > kPostprocessOutputGain)
    {
        const auto& power = active->slot(kMasterOnOff);
        const auto& inGain = active->slot(kPreprocessInputGain);
        const auto& outGain = active->slot(kPostprocessOutputGain);
        // Master On/Off off sends both gains to 0 dB, so the dry path and the fade match.
        if (power.changed)
            mBypass->setProcessing(power.value != 0.0f);
        if (power.changed || inGain.changed)
        {
            mInputGain.setTarget(power.value * inGain.value, 0.25f);
            mInputGainResting = false;
        }
        if (power.changed || outGain.changed)
        {
            mOutputGain.setTarget(outGain.value * power.value, 0.25f);
            mOutputGainResting = false;
        }
    }

    mStarted = true;
    if (mHQDeferred.load() >= 0 && !mSwapPending.load())
        requestQuality(mHQDeferred.exchange(-1) == 1);
    mBypass->pushDry(mHostInputView, n);
    mBypass->advance(n);
    swap(true, true);
    active = mActiveDSP.get();
    active->updateActiveState();
    mSwapFade.process(n);
    processGain(mInputGain, mInputGainResting, n);

    const uint32_t inputs = mHostInputView.mNumChannels;
    const uint32_t outputs = mHostOutput.mNumChannels;
    // The ramps below change the input, which then must be the manager's own copy; so must it for
    // an engine (the one a swap has just brought in) that may write output before it has read all
    // of its input, as the caller's input may be the output's channels too.
    const auto changesInput = [](const QZVEasingFloat<float>& ramp) {
        return ramp.isEasing() || ramp.mOutput != 1.0f;
    };
    if (mReadingCallersInput && (!active->mReadsInputFirst || changesInput(mSwapFade) || changesInput(mInputGain)))
        takeOwnInput(n);
    applyRamp(mSwapFade, mHostInputView, inputs, n);
    applyRamp(mInputGain, mHostInputView, inputs, n);

    if (mActiveIsHQ.load())
    {
        uint32_t engineFrames = 0;
        mInputConverter.processSrc(mHostInputView, n, mEngineInputView, engineFrames);
        active->process(mEngineInputView, mEngineOutput, mEngineSidechainView, engineFrames, flag);
        if (auto* delay = active->mOutputDelay.get())
        {
            delay->line.write(mEngineOutput, engineFrames);
            delay->line.read(delay->delaySamples, mEngineOutput, engineFrames);
        }
        uint32_t hostFrames = 0;
        mOutputConverter.processSrc(mEngineOutput, engineFrames, mHostOutput, hostFrames);
    }
    else
    {
        active->process(mHostInputView, mHostOutput, mHostSidechainView, n, flag);
    }
    active->postProcess(mHostOutput, n);

    processGain(mOutputGain, mOutputGainResting, n);
    applyRamp(mOutputGain, mHostOutput, outputs, n);
    mBypass->mix(mHostOutput, n, mActiveLatency.load());
    applyRamp(mSwapFade, mHostOutput, outputs, n);

    active->clearBlockFlags();
}

void QZVPublicDSP::reset()
{
    mWorker.waitUntilIdle();
    mStarted = false;
    mInputConverter.reset(0.0);
    mOutputConverter.reset(0.0);
    swap(false, true);
    mBypass->reset();
    mInputGain.reset();
    mOutputGain.reset();
    mInputGainResting = mOutputGainResting = false;
    mActiveDSP->reset();
}
