#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVSRC.h"
#include "processor/LatencyCompensatedBypass.h"
#include "processor/QZVAbstractDSP.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "processor/WYNSignals.h"
#include "productdef/generated/WYParameterIndices.h"

// The DSP host manager: stands between the processor and the engine. It owns the running engine
// instance, builds a replacement when "HQ Mode" changes and switches to it with a fade-out and
// fade-in, applies the pre- and post-processing gains, turns "Master On/Off" into a crossfade to
// the dry input, and keeps flush-to-zero on for every block.
//
// Threads: built, reset before playback and destroyed on the thread that prepares the processor;
// process, setParameter and setPlaying on the audio thread; building and releasing instances
// during playback on its own worker. The audio thread takes one lock here: the worker's mutex,
// when an "HQ Mode" change during playback posts a build or a disposal job.
class QZVPublicDSP
{
public:
    // Builds an engine instance for a host configuration; oversampling 0 gives an ordinary
    // instance, anything else a high-quality one.
    using EngineFactory =
        std::function<std::shared_ptr<QZVAbstractDSP>(const QZVAbstractDSP::HostConfig&, uint32_t oversampling)>;

    // Parameter indices the manager itself looks at.
    static constexpr uint32_t kMasterOnOff = wy_parameter::kMasterOnOff;
    static constexpr uint32_t kAInputMode = wy_parameter::kAInputMode;
    static constexpr uint32_t kBInputMode = wy_parameter::kBInputMode;
    static constexpr uint32_t kHQMode = wy_parameter::kHQMode;
    static constexpr uint32_t kPreprocessInputGain = wy_parameter::kPreprocessInputGain;
    static constexpr uint32_t kPostprocessOutputGain = wy_parameter::kPostprocessOutputGain;

    // Builds the instance of the requested quality only; the other is built when "HQ Mode" asks
    // for it. Engine construction errors propagate.
    QZVPublicDSP(const QZVAbstractDSP::HostConfig& hostConfig, bool highQualityRequested, EngineFactory factory);
    ~QZVPublicDSP();

    QZVPublicDSP(const QZVPublicDSP&) = delete;
    QZVPublicDSP& operator=(const QZVPublicDSP&) = delete;

    // One block or sub-block of at most the host block size. The input's channels may be the
    // output's: all of the input is read before any output is written, and the input is never
    // written as such.
    void process(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t numFrames, bool flag);
    void setParameter(uint32_t index, bool snap, float value);
    void setPlaying(bool playing);
    void reset();

    // The running instance, for the processor's other setters and for publishing its settings.
    // Audio thread (or while no block runs).
    QZVAbstractDSP* activeDSP() const noexcept { return mActiveDSP.get(); }
    bool isPlaying() const noexcept { return mPlaying; }
    bool activeIsHighQuality() const noexcept { return mActiveIsHQ.load(); }
    bool isSwapPending() const noexcept { return mSwapPending.load(); }
    bool isUpcomingReady() const noexcept { return mUpcomingReady.load(); }
    // Host samples: the waiting instance's while a ready swap is pending, else the running one's.
    int32_t currentLatency() const noexcept;
    const QZVAbstractDSP::HostConfig& hostConfig() const noexcept { return mHostConfig; }
    // The swap fade's current value: 1 outside a swap.
    float swapFadeValue() const noexcept { return mSwapFade.mValue; }
    // The smoothed pre- and post-processing gains, in dB.
    float inputGainDb() const noexcept { return mInputGain.mValue; }
    float outputGainDb() const noexcept { return mOutputGain.mValue; }
    // Waits until the worker has finished its job, if any.
    void waitForWorker() { mWorker.waitUntilIdle(); }

    // Emitted by a swap, on the thread that performs it (the audio thread during playback).
    WYNSignals::Signal<void()> latencyChanged;
    WYNSignals::Signal<void()> dspSwapped;

private:
    void processInternal(uint32_t numFrames, bool flag);
    // Copies the block's input from the caller's channels into the manager's own, which the
    // input view shows from then on.
    void takeOwnInput(uint32_t numFrames);
    // Swaps to the upcoming instance when one is pending and ready (and, if asked, when the fade
    // has reached 0); the replaced one is released on the worker or at once.
    void swap(bool waitForFade, bool disposeOnWorker);
    // Starts building (or discarding) the instance of the wanted quality; only while no swap runs.
    void requestQuality(bool hq);
    // Builds the instance of the requested quality, warmed up (QZVAbstractDSP::warmUp) when warm
    // is set: on the worker, not when the audio thread builds it before the first block.
    void initUpcomingDSP(bool warm);
    void cleanupInactiveDSP();
    enum class WorkerJob
    {
        build,   // initUpcomingDSP
        dispose, // cleanupInactiveDSP
    };
    // Posts a job from whichever thread calls; on the audio thread this is its named lock.
    void postToWorker(WorkerJob which);
    int32_t latencyOf(QZVAbstractDSP& instance);
    std::unique_ptr<LatencyCompensatedBypass> makeBypass(int32_t latency) const;

    QZVAbstractDSP::HostConfig mHostConfig;
    uint32_t mRateFactor = 1;

    // The last playing state given to setPlaying.
    bool mPlaying = false;
    bool mPlayingPrevious = false;
    bool mPlayingChanged = false;
    bool mPlayStarted = false;
    bool mPlayStopped = false;

    // A block has been processed since construction or reset: rebuilds go to the worker and fade.
    bool mStarted = false;

    std::atomic<int32_t> mUpcomingLatency{0};
    std::atomic<int32_t> mActiveLatency{0};
    double mConverterLatency = 0.0;

    std::shared_ptr<QZVAbstractDSP> mUpcomingDSP;
    std::shared_ptr<QZVAbstractDSP> mActiveDSP;
    std::shared_ptr<QZVAbstractDSP> mInactiveDSP;

    QZVEasingFloat<float> mSwapFade;

    // Host rate to engine rate and back, for high-quality instances. At a rate factor of 1 both
    // run at equal rates: a copy with no latency and no state.
    QZVSRC<double> mInputConverter;
    QZVSRC<double> mOutputConverter;

    QZVAudioBuffer<float> mEngineInput;
    QZVAudioBuffer<float> mEngineOutput;
    QZVAudioBuffer<float> mHostInput;
    QZVAudioBuffer<float> mHostOutput;     // no storage: the caller's output channels, per block
    QZVAudioBuffer<float> mSpareOutput;    // stands in for output channels the caller lacks
    QZVAudioBuffer<float> mEngineInputView;
    QZVAudioBuffer<float> mEngineSidechainView;
    // The host input channels of mHostInput, or, while mReadingCallersInput, the caller's own.
    QZVAudioBuffer<float> mHostInputView;
    QZVAudioBuffer<float> mHostSidechainView;
    bool mReadingCallersInput = false;

    // The dry path, delayed by the running instance's latency (at most the latency it was built
    // for). An instance built later with a longer latency comes with a longer one (built with it,
    // taken over by the swap; the one replaced is released with the replaced instance).
    std::unique_ptr<LatencyCompensatedBypass> mBypass;
    std::unique_ptr<LatencyCompensatedBypass> mLongerBypass;

    // In dB, applied as gains: 12 dB per 50 ms, so a change of d dB takes max(12.5 ms, d / 240 s).
    QZVEasingFloat<float> mInputGain;
    QZVEasingFloat<float> mOutputGain;
    // Processed at rest since their last target or reset: their output holds until the next one.
    bool mInputGainResting = false;
    bool mOutputGainResting = false;

    std::atomic<bool> mSwapPending{false};
    std::atomic<bool> mUpcomingReady{false};
    std::atomic<bool> mActiveIsHQ{false};
    std::atomic<bool> mHQRequested{false};
    // An "HQ Mode" value that arrived while a swap was pending and differs from the one it serves
    // (0 or 1), -1 for none: the next block after the swap requests it.
    std::atomic<int8_t> mHQDeferred{-1};

    EngineFactory mFactory;
    QZVSingleFunctionWorkThread mWorker;
};
