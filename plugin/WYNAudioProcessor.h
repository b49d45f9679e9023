#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "dsp/QZVAudioBuffer.h"
#include "presets/WYNParameterManager.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNUndoManager.h"
#include "processor/LockFreeAsyncUpdateQueue.h"
#include "processor/LockFreeJobRing.h"
#include "processor/MeterMessaging.h"
#include "processor/QZVPublicDSP.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"
#include "plugin/WYNAudioParameter.h"
#include "plugin/WYNPluginState.h"
#include "plugin/WYNTripleBuffer.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/generated/WYParameterIndices.h"

// The plug-in's processor: the object the host's wrapper creates for each instance. It owns the 71
// host parameters, the plug-in state, the job rings and the update queue to the message thread,
// and the DSP host manager, which it builds when playback is prepared.
//
// Threads: constructed and destroyed on the message thread; prepareToPlay on the host's preparing
// thread; processBlock on the audio thread under the wrapper's callback lock. reset takes that
// lock itself. The state calls and the message-side producers of the processor's job ring are
// serialised by a mutex of their own, which the audio thread never takes.
class WYNAudioProcessor : public juce::AudioProcessor, public WYNSignals::Trackable
{
public:
    using WYNPluginState = ::WYNPluginState;
    using MidiMap = ::MidiMap;
    using MidiMessageType = ::MidiMessageType;
    using LockFreeAsyncUpdateQueue = BasicLockFreeAsyncUpdateQueue<juce::AsyncUpdater>;
    using MessageThreadJob = LockFreeAsyncUpdateQueue::MessageThreadJob;

    // 1 for processBlock, 0 for processBlockBypassed.
    using BypassState = int32_t;

    static constexpr int kNumParameters = int(parameterCount);
    static constexpr int kHQMode = wy_parameter::kHQMode;
    static constexpr int kTempoMode = wy_parameter::kTempoMode;
    static constexpr int kTempoBPM = wy_parameter::kTempoBPM;
    // How many parameters every block sends whether or not anything was stored.
    static constexpr std::size_t kAlwaysReadCount = 4;

    // Load statistics of one processing side, shared with the editor's diagnostics display. Every
    // field that the display reads or writes is atomic; the start mark and time are the measuring
    // thread's own.
    struct CPUUsage
    {
        std::atomic<bool> mEnabled{false};
        // -1: no value yet; the display writes -1 to restart the statistics.
        std::atomic<float> mMean{-1.0f};
        bool mStarted = false;
        std::chrono::steady_clock::time_point mStartTime{};
        std::atomic<uint64_t> mCount{0};
        std::atomic<double> mOldMean{0.0};
        std::atomic<double> mNewMean{0.0};
        std::atomic<double> mOldSumSquares{0.0};
        std::atomic<double> mNewSumSquares{0.0};

        // One measurement x (percent of the block's duration), Welford's running statistics.
        void addMeasurement(double x) noexcept;
    };

    // The audio settings published for the editor's timer and render thread.
    struct AudioParamsForUI
    {
        uint32_t mDSPBlockSize = 0;
        int32_t mHostBlockSize = 0;
        double mDSPSampleRate = 0.0;
        double mHostSampleRate = 0.0;
        int32_t mInputChannels = 0;
        int32_t mOutputChannels = 0;
        int32_t mLatency = 0;
        int32_t mInputLayoutIndex = -1;
        int32_t mOutputLayoutIndex = -1;
        std::weak_ptr<MeterMessaging> mMeters;
    };

    // One MIDI event, classified.
    struct MidiEvent
    {
        int32_t mSampleOffset = 0;
        MidiMessageType mType = MidiMessageType::Other;
        int32_t mNumber = 0;
        float mValue = 0.0f;
        bool mNoteOn = false;
        bool mNoteMessage = false;
    };

    // The audio thread's copy of the MIDI map: one slot per possible source (pitch bend, 128
    // controllers, 128 notes, other), holding the parameter index or -1. Copying and learning
    // never allocate. Sources and indices that cannot occur (a number out of range, an index
    // above 70) are dropped when a map is converted into it.
    class MidiSourceTable
    {
    public:
        static constexpr int kSlots = 1 + 128 + 128 + 1;

        MidiSourceTable() { mSlots.fill(-1); }
        static MidiSourceTable fromMap(const MidiMap& map);
        MidiMap toMap() const;

        // -1 when the source is not mapped.
        int32_t find(MidiMessageType type, int32_t number) const noexcept;
        void assign(MidiMessageType type, int32_t number, int32_t parameterIndex) noexcept;

    private:
        static int slotOf(MidiMessageType type, int32_t number) noexcept;
        std::array<int8_t, kSlots> mSlots{};
    };

    // The MIDI-mapped changes of one block: (offset, normalised value, parameter index), in
    // ascending offset order and, at one offset, in the order they were added. Fixed capacity,
    // reserved at construction.
    class SampleChanges
    {
    public:
        struct Change
        {
            int32_t mOffset = 0;
            float mValue = 0.0f;
            int32_t mIndex = 0;
        };
        static constexpr std::size_t kCapacity = 4096;

        SampleChanges() { mChanges.reserve(kCapacity); }
        void clear() noexcept { mChanges.clear(); }
        // False when the block already holds kCapacity changes (the change is dropped).
        bool add(int32_t offset, float normalised, int32_t index) noexcept;
        std::size_t size() const noexcept { return mChanges.size(); }
        const Change& operator[](std::size_t i) const noexcept { return mChanges[i]; }

    private:
        std::vector<Change> mChanges;
    };

    // Builds the product engine.
    WYNAudioProcessor();
    // With the engine factory the DSP host manager builds its instances with; an empty factory
    // builds no manager, and blocks then leave the host's buffer as it is.
    explicit WYNAudioProcessor(QZVPublicDSP::EngineFactory engineFactory);
    ~WYNAudioProcessor() override;

    // Bus layouts by index (0 mono, 1 stereo, 2..24 surround sets; anything else disabled).
    static juce::AudioChannelSet layoutIndexToChannelSet(int32_t index);
    static int32_t channelSetToLayoutIndex(const juce::AudioChannelSet& set);

    // juce::AudioProcessor
    const juce::String getName() const override;
    juce::StringArray getAlternateDisplayNames() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // How long the echoes last after the input falls silent (infinite while a hold or feedback of
    // 100 % or more keeps the loop sounding). Any thread: reads the parameters' atomics only.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override;
    // The editor window (message thread); the host owns and deletes it.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program is the plug-in's current settings; VST3 hosts list it, by this name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    CurveData getResponseCurve(CurveData::Type) const override { return {}; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The block road, for both processBlock variants.
    void processBlockInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, BypassState bypass);

    // Classifies one MIDI message at position samplePosition of a block of numSamples.
    static MidiEvent classifyMidi(const juce::MidiMessage& message, int samplePosition, int numSamples);
    static MidiEvent classifyMidi(const juce::uint8* data, int size, int samplePosition, int numSamples);
    // Turns an event of a mapped source into a change; false when the source is not mapped or the
    // parameter refuses the value. Audio thread.
    bool handleMidiEvent(const MidiEvent& event, SampleChanges& changes, const MidiSourceTable& map);

    // Any thread: the host is told every parameter's value after the next block (an LV2 host's
    // patch:Get, answered by the LV2 entry point).
    void requestHostReportOfAllParameters() noexcept { mReportAllToHost.store(true); }
    // The processor most recently constructed on the calling thread, or null: the LV2 entry point
    // finds the instance JUCE's wrapper has just made through it.
    static WYNAudioProcessor* lastConstructedOnThisThread() noexcept;

    // Message thread (any non-audio thread): posts a job to the audio thread. The one way for
    // message-side code to reach mProcessorJobs, so that the ring keeps one producer at a time.
    bool postProcessorJob(ProcessorJob job);
    // Message thread: hands a MIDI map to the audio thread, which uses it from its next block on.
    // The job carries a fixed-size table made here; the audio thread only copies it, and the job
    // is freed on the message side when its slot is reused. False when the ring is full.
    bool postMidiMap(const MidiMap& map);

    // Read by the editor, and by tests.
    WYNAudioParameter* getParameterByIndex(int index) const { return mParameters.at(std::size_t(index)); }
    WYNAudioParameterUI* getParameterUI(int index) const { return mParameterUIs.at(std::size_t(index)); }
    const AudioParamsForUI* readAudioParamsForTimer() { return mAudioParamsForTimer.read(); }
    const AudioParamsForUI* readAudioParamsForRender() { return mAudioParamsForRender.read(); }
    // Any thread: whether the render side has a record it has not read yet.
    bool hasNewAudioParamsForRender() const noexcept { return mAudioParamsForRender.hasNewRecord(); }
    // Any thread: the next block posts the host's position and tempo to the render ring even when
    // they did not move (a new editor discards what its predecessor's ring held).
    void resendHostTime() noexcept { mResendHostTime.store(true); }
    std::shared_ptr<CPUUsage> getDSPUsage() const { return mDSPUsage; }
    std::shared_ptr<CPUUsage> getGPUUsage() const { return mGPUUsage; }
    std::shared_ptr<QZVPublicDSP> getPublicDSP() const { return mPublicDSP; }
    // Why the engine is not running, for the diagnostics: empty while it runs (or before the first
    // preparation); else the reason, after which the plug-in passes its input through.
    juce::String engineStatus() const
    {
        std::lock_guard lock(mEngineStatusMutex);
        return mEngineStatus;
    }
    // The host rates the engine runs at. Outside them the plug-in passes its input through
    // unprocessed: below, 3.125 ms (the feedback loop's shortest delay) no longer holds the loop's
    // latency and the converters have no room for their filters; above, 8 s of delay at the
    // doubled rate of the high-quality mode would take gigabytes.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 800000.0;
    LockFreeJobRing<WYNAudioProcessorEditor>& editorTimerJobs() { return mEditorTimerJobs; }
    LockFreeJobRing<WYNAudioProcessorEditor>& editorRenderJobs() { return mEditorRenderJobs; }

    // The plug-in state; message thread, under lockState when other threads may use it too.
    WYNPluginState& pluginState() { return mPluginState; }
    std::unique_lock<std::recursive_mutex> lockState() { return std::unique_lock(mStateMutex); }

    // The undo history, the parameter manager and the preset store (message thread).
    WYNUndoManager& undoManager() { return mUndoManager; }
    WYNParameterManager& parameterManager() { return mParameterManager; }
    std::shared_ptr<WYNPresetController> presetController() const { return mPresetController; }

    // MIDI learn, switched by the editor.
    void setMidiLearn(bool armed, int target)
    {
        mMidiLearnTarget.store(target);
        mMidiLearnArmed.store(armed);
    }

    // The parameter the editor's keyboard focus is on (-1 for none): learn mode binds to it.
    void setFocusedParameter(int index) { mMidiLearnTarget.store(index); }
    int getFocusedParameter() const { return mMidiLearnTarget.load(); }

    // Emitted on the message thread after the MIDI map changed.
    WYNSignals::Signal<void()> mMidiMapChanged;

    // Slots.
    void midiMapUpdated();
    // Every parameter's default follows the default preset where it stores a value.
    void updateDefaultsFromPreset();
    // Records the uuid of the preset that became current in the plug-in state.
    void recordPresetUuid(const juce::String& uuid);
    void updateLatency();
    void publishAudioParams();

private:
    static BusesProperties defaultBuses();
    void createPresetStore();
    void createParameters();
    // The default preset's stored plain value of index, clamped to the range, when it has one.
    std::optional<float> defaultPresetValue(int index) const;
    int32_t currentLatency() const;
    void updateHostData();
    // Reads every parameter's value for the DSP when full is set (or something was stored since
    // the last full read, or the DSP instance is another one); otherwise only those a block may
    // send anew without a stored change (see kAlwaysRead).
    void computeDSPValues(bool full);
    // Sends the values the last computeDSPValues set (and what the block changed of them), and
    // leaves every entry invalid.
    void sendDSPValues();
    void sendDSPValue(std::size_t index);
    // Audio thread: sends the message-thread job that tells the host the values of the parameters
    // whose mHostReportPending is set (all of them after requestHostReportOfAllParameters).
    void reportPendingValuesToHost();
    // One part of a block, from start to end, between two mapped changes: the engine reads and
    // writes the host's buffer in place.
    void runSubBlock(juce::AudioBuffer<float>& buffer, int inputChannels, int outputChannels, int32_t start,
                     int32_t end, int32_t chunkStart, const SampleChanges& changes, std::size_t& nextChange,
                     double blockSeconds, double blockPpq);
    void scanMidi(const juce::MidiBuffer& midi, int numSamples);
    void applyLayoutOverrides(const QZVAbstractDSP::HostConfig& config);
    void prepareEngine(double sampleRate, int samplesPerBlock);
    // Lets go of the engine: from now on blocks pass the input through, and the diagnostics give
    // the reason.
    void runWithoutEngine(const juce::String& reason);

    QZVPublicDSP::EngineFactory mEngineFactory;

    std::shared_ptr<QZVPublicDSP> mPublicDSP;
    std::mutex mDSPMutex;
    mutable std::mutex mEngineStatusMutex;
    juce::String mEngineStatus;

    LockFreeJobRing<WYNAudioProcessorEditor> mEditorTimerJobs{true};
    LockFreeJobRing<WYNAudioProcessorEditor> mEditorRenderJobs{true};
    LockFreeJobRing<WYNAudioProcessor> mProcessorJobs{false};

    WYNTripleBuffer<AudioParamsForUI> mAudioParamsForTimer;
    WYNTripleBuffer<AudioParamsForUI> mAudioParamsForRender;

    // One prepared block: zeros for input channels the host's buffer lacks, and a place for the
    // output channels it lacks. The channels it has are read and written where they are.
    std::unique_ptr<QZVAudioBuffer<float>> mInputBuffer;
    std::unique_ptr<QZVAudioBuffer<float>> mOutputBuffer;
    QZVAudioBuffer<float> mInputView{0, 0};
    QZVAudioBuffer<float> mOutputView{0, 0};

    std::array<WYNAudioParameter*, parameterCount> mParameters{};
    std::array<WYNAudioParameterUI*, parameterCount> mParameterUIs{};

    // Guards the plug-in state and the message side of mProcessorJobs: the formats call the state
    // operations from host threads of their own while the message thread runs the queue's jobs.
    std::recursive_mutex mStateMutex;
    WYNPluginState mPluginState;

    // Built in this order and destroyed in the reverse one: the parameter manager records into
    // the undo manager, and the controller's loads reach the parameter manager.
    WYNUndoManager mUndoManager;
    WYNParameterManager mParameterManager{this, &mUndoManager};
    std::shared_ptr<WYNPresetController> mPresetController;

    std::shared_ptr<CPUUsage> mDSPUsage = std::make_shared<CPUUsage>();
    std::shared_ptr<CPUUsage> mGPUUsage = std::make_shared<CPUUsage>();

    QZVChecked<bool> mHostPlaying;
    QZVChecked<double> mHostTempo;
    QZVChecked<int32_t> mHostFrameRate;
    QZVChecked<double> mHostSeconds;
    QZVChecked<double> mHostPpq;
    // The position and tempo the render ring's last time job carried (audio thread): a stopped
    // transport repeats them every block, and the pictures need them only when they move.
    double mPostedHostTime[2] = {-1.0, -1.0};
    std::atomic<bool> mResendHostTime{true};

    std::array<QZVChecked<float>, parameterCount> mDSPValues{};
    std::array<QZVChecked<float>, parameterCount> mLatchedValues{};
    // The parameters' news (WYNParameterNews), and what the last full read of the values saw:
    // the stored count and the DSP instance it went to (audio thread; null: none yet).
    WYNParameterNews mParameterNews;
    uint64_t mReadStoredCount = 0;
    const void* mReadForDSP = nullptr;
    // The snapped values of the parameters every block sends, as the last full read saw them, and
    // whether only those (not the whole list) are set for the next send.
    std::array<float, kAlwaysReadCount> mAlwaysReadValues{};
    bool mOnlyAlwaysReadSet = false;
    QZVChecked<BypassState> mBypassState;

    // The block's MIDI-mapped changes and which parameters they addressed.
    SampleChanges mChanges;
    std::array<bool, parameterCount> mChangedByMidi{};
    // A learnt map on its way from the audio thread to the message thread.
    WYNTripleBuffer<MidiSourceTable> mLearntMaps;

    // Held by pointer so that a processor destroyed off the message thread can leave the queue to
    // the message thread, which may be delivering an update to it at that moment.
    std::unique_ptr<LockFreeAsyncUpdateQueue> mAsyncQueue = std::make_unique<LockFreeAsyncUpdateQueue>();

    // The host's tempo last seen by a block (not a number before), for the tail length.
    std::atomic<double> mLastHostBpm{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> mReportAllToHost{false};
    // Whether a report job is on its way to the message thread: one at a time is enough.
    std::atomic<bool> mHostReportQueued{false};

    std::atomic<bool> mMidiLearnArmed{false};
    std::atomic<int> mMidiLearnTarget{-1};
    MidiSourceTable mMidiMap;
};
