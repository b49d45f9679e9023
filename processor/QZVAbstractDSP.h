#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVResettable.h"
#include "processor/MeterMessaging.h"
#include "productdef/WYDSPParameterSpec.h"

class WYNMetaParameter;

// Base class of every DSP engine. It keeps what an engine needs from its host in one place: the
// configuration it was built for, one change-tracked value slot per DSP parameter, the registry
// through which one reset reaches all building blocks, ready-made configurations for those blocks,
// the meter channel to the editor, and the transport and meters-active state with their
// transition flags.
//
// Per block the host manager calls: the setters, updateActiveState, process, postProcess,
// clearBlockFlags. After publication only the audio thread uses an instance (reset may also come
// from the thread that resets the processor while no block runs); nothing here allocates or locks
// on that path.
//
// An engine overrides the single-precision process; it should also say
// `using QZVAbstractDSP::process;` so the double-precision overload stays visible.
class QZVAbstractDSP
{
public:
    // What an engine is built for; preparing playback compares it field by field.
    struct HostConfig
    {
        int32_t blockSize = 0;
        double sampleRate = 0.0;
        int32_t numInputChannels = 0;
        int32_t numOutputChannels = 0;
        int32_t numSidechainChannels = 0;
        int32_t inputLayoutIndex = -1;
        int32_t outputLayoutIndex = -1;
        int32_t sidechainLayoutIndex = -1;
        std::vector<int32_t> inputChannelTypes;
        // The plug-in format, 1..8; anything else is stored as 0.
        int32_t wrapperType = 0;

        friend bool operator==(const HostConfig&, const HostConfig&) = default;
    };

    // The record every building block is built with.
    using BlockConfig = QZVAudioConfig;

    // One DSP parameter's value with what happened to it since the end of the last block.
    struct ParameterSlot
    {
        float value = 0.0f;
        // The value before the latest change; the value itself at the end of each block.
        float previous = 0.0f;
        bool changed = true;
        // The next accepted value also becomes previous and counts as a change without direction.
        bool takeAsIs = false;
        bool rising = false;
        bool falling = false;
    };

    static_assert(sizeof(ParameterSlot) == 12, "slots are one contiguous array of 12-byte records");

    // The transport and activity state, copied whole from one instance to the next on a swap.
    struct TransportState
    {
        double ppqPosition = 0.0;
        double bpm = 0.0;
        bool tempoChanged = true;
        bool playing = false;
        bool previousPlaying = false;
        bool playingChanged = true;
        bool started = false;
        bool stopped = false;
        double timeInSeconds = 0.0;
        int32_t frameRate = 0;
        bool metersActive = false;
        bool previousMetersActive = false;
        bool metersActiveChanged = true;
        bool metersBecameActive = false;
        bool metersBecameInactive = false;
        bool mNonRealtime = false;
    };

    // A delay that an engine may install to align its output; the host manager runs the output of
    // a high-quality instance through it.
    struct OutputDelay
    {
        QZVDelay<float> line;
        uint32_t delaySamples = 0;
    };

    // (parameter index, value) -> value: snapping onto what the engine accepts, and plain to 0..1.
    using ValueCallback = std::function<float(uint32_t, float)>;

    QZVAbstractDSP(const HostConfig& hostConfig, uint32_t oversampling, const WYDSPParameterSpec* specs,
                   uint32_t parameterCount, uint32_t extraCount, uint32_t meterIdCount, ValueCallback snap,
                   ValueCallback normalise);
    virtual ~QZVAbstractDSP();

    QZVAbstractDSP(const QZVAbstractDSP&) = delete;
    QZVAbstractDSP& operator=(const QZVAbstractDSP&) = delete;

    // Raises std::runtime_error: engines run in single precision only.
    virtual void process(QZVAudioBuffer<double>& input, QZVAudioBuffer<double>& output,
                         QZVAudioBuffer<double>& sidechain, uint32_t numFrames, bool flag);
    virtual void process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output,
                         QZVAudioBuffer<float>& sidechain, uint32_t numFrames, bool flag) = 0;
    virtual void postProcess(QZVAudioBuffer<float>& output, uint32_t numFrames);
    virtual void hookA();
    // Resets every registered building block in registration order, then onReset, then the children.
    virtual void reset();
    virtual void hookB();
    virtual void onLinkedParameter(WYNMetaParameter* follower, WYNMetaParameter* followed);
    virtual int32_t getLatencySum();
    // Engine-rate samples: the children's latencies plus this instance's own.
    virtual int32_t getLatency();
    virtual void hookD();
    virtual int32_t hookValue();
    // Once per block before process: takes over the meter channel's active flag, and runs onReset
    // when the transport has just started during real-time playback.
    virtual void updateActiveState();
    // After each processed block: the transition flags go back to rest.
    virtual void clearBlockFlags();
    virtual void onReset();

    // Takes a value for parameter index (below the parameter count; others are ignored), snapped
    // first when snap is set, and records the change.
    void setParameter(uint32_t index, bool snap, float value);

    // After the host frame's reset and before the first block, off the audio thread: a few blocks
    // of a faint signal and a reset, with this instance's parameters and transport put back as
    // they were. An engine's first blocks otherwise pay for memory they touch for the first time
    // (1 to 7 ms on some machines, several times a small block's budget); reset leaves every unit
    // as it was, so what the engine then renders is unchanged. The host frame does this for
    // engines that set mWarmsUp.
    void warmUp();

    void setTempoAndPosition(double ppqPosition, double bpm);
    void setPlaying(bool playing);
    void setTimeInSeconds(double seconds);
    void setFrameRate(int32_t frameRateCode);
    void setNonRealtime(bool nonRealtime);
    bool isNonRealtime() const noexcept { return mTransport.mNonRealtime; }

    // Makes child a part of this engine: it meters into this instance's channel and follows every
    // setter but setParameter, and reset, the per-block calls and the latency queries.
    void addChild(std::shared_ptr<QZVAbstractDSP> child);

    const ParameterSlot& slot(uint32_t index) const { return mParameters[index]; }

    HostConfig mHostConfig;

    // The engine's own configuration: the host's multiplied by the oversampling factor.
    int32_t mBlockSize;
    double mSampleRate;
    int32_t mNumInputChannels;
    int32_t mNumOutputChannels;
    int32_t mNumSidechainChannels;
    uint32_t mOversampling; // 0: none
    int32_t mHostBlockSize;
    double mHostSampleRate;
    uint32_t mParameterCount;

    ValueCallback snapCallback;
    ValueCallback normaliseCallback;

    std::vector<ParameterSlot> mParameters;
    std::vector<int32_t> mExtraValues;

    std::shared_ptr<QZVResetter> mResetter;
    // Engine rate and block size with max(input, output) channels, with the input channel count,
    // with 1 and with 2 channels; and host rate and block size with max(input, output) channels.
    BlockConfig mBlockConfig;
    BlockConfig mInputBlockConfig;
    BlockConfig mMonoBlockConfig;
    BlockConfig mStereoBlockConfig;
    BlockConfig mHostBlockConfig;

    std::shared_ptr<MeterMessaging> mMeters;
    std::shared_ptr<MeterMessaging> mParentMeters;

    bool mOversampled;
    bool mIsChild = false;
    int32_t mLatency = 0;
    bool mLatencySet = false;

    TransportState mTransport;

    std::vector<std::shared_ptr<QZVAbstractDSP>> mChildren;

    std::unique_ptr<OutputDelay> mOutputDelay;

    // Whether the host frame warms this instance up (warmUp) before its first block.
    bool mWarmsUp = false;
    // Whether process reads each part of its input before it writes that part of its output, and
    // never writes its input: the host frame may then hand it the caller's input channels even
    // where they are also the output channels, instead of a copy of them.
    bool mReadsInputFirst = false;
};
