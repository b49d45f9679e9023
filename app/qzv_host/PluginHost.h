#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own one-message dispatch on Linux (what its modal loops use); declared here because this
// build leaves modal loops off and so does not declare it publicly.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace qzv::host
{

// Exit codes of qzv_host, one per kind of failure, so scripts can tell them apart.
enum ExitCode : int
{
    exitOk = 0,
    exitUsage = 2,          // bad option or missing argument
    exitMissingFile = 3,    // plug-in, input or state file does not exist
    exitPluginNotFound = 4, // no VST3/LV2 plug-in at that path or URI, or it failed to instantiate
    exitBadParameter = 5,   // unknown parameter id or name, or a value outside 0..1
    exitAudioError = 6,     // unreadable input, unwritable output or state file
};

struct Failure
{
    ExitCode code;
    std::string message;
};

// A transport that plays from sample 0 at a fixed tempo in 4/4; the host advances it per block.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    void configure(double sampleRate, double bpm) noexcept;
    void setPosition(juce::int64 samples) noexcept { mSamples = samples; }
    // A stopped transport still reports its position and tempo, as hosts do.
    void setPlaying(bool playing) noexcept { mPlaying.store(playing); }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double mSampleRate = 48000.0;
    double mBpm = 120.0;
    juce::int64 mSamples = 0;
    std::atomic<bool> mPlaying{true};
};

// One loaded plug-in instance, driven on the calling (message) thread.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    // Loads a VST3 bundle, an LV2 bundle or an installed LV2 plug-in by URI, stereo in and out
    // where the plug-in allows it, prepared for this rate and largest block; offline unless
    // realtime (the plug-in may then work differently, as it would in a live host).
    std::optional<Failure> load(const juce::String& pluginPathOrUri, double sampleRate, int blockSize,
                                bool realtime);

    juce::AudioPluginInstance& instance() { return *mInstance; }
    juce::String formatName() const;

    // The plug-in's own id of a parameter. The wrappers publish it in their own form: LV2 as
    // "<plug-in URI>:<id>", JUCE's VST3 as the 32-bit hash of the id (decimal ids are recovered).
    juce::String pluginSideId(const juce::AudioProcessorParameter& parameter) const;

    // Finds parameters by the plug-in's id, the format's id or the exact name; never by index,
    // since the wrappers add their own "Bypass" parameter at different places. More than one
    // match means the plug-in publishes that id or name twice.
    std::vector<juce::AudioProcessorParameter*> findParameters(const juce::String& idOrName) const;

    // The parameters a host shows its user: all but those a VST3 plug-in makes only for a MIDI
    // mapping (controllers and pitch bend reach a VST3 plug-in as changes of parameters it
    // assigns to them). JUCE's wrapper makes one per channel and controller, named "MIDI CC
    // <channel>|<controller>", not automatable, and marks them hidden, which hosts honour; JUCE's
    // hosting does not pass that flag on, so the host knows them by their name.
    std::vector<juce::AudioProcessorParameter*> shownParameters() const;
    static bool isMidiMappingParameter(const juce::AudioProcessorParameter& parameter);

    // "ID=VALUE" with VALUE normalised 0..1.
    std::optional<Failure> setParameter(const juce::String& assignment);
    // "ID=VALUE" with VALUE in the parameter's own unit (a choice by its number), read by the
    // plug-in's format: the same setting in every format.
    std::optional<Failure> setParameterValue(const juce::String& assignment);

    // Reads a state saved by saveState into the instance, after checking the whole file: a damaged
    // one is refused (exitAudioError) and nothing reaches the plug-in.
    std::string listParameters() const;
    std::string describe() const;

    std::optional<Failure> loadState(const juce::File& file);
    std::optional<Failure> saveState(const juce::File& file);

    // Sends a MIDI message with the block that holds this sample of the run (counted from the
    // first sample processed; the messages go out in the order of their samples, each once).
    void scheduleMidi(juce::int64 sample, const juce::MidiMessage& message);
    // Sets a parameter (ID=VALUE, normalised, as setParameter) from this sample of processFile's
    // processing on, as a host's automation: the block that holds the sample ends before it.
    // Fails, scheduling nothing, for an unknown parameter or a value outside 0..1.
    std::optional<Failure> scheduleParameter(juce::int64 sample, const juce::String& assignment);

    // Sends a MIDI message with the next live block, at its start: what a controller played while
    // the editor is open sends. Any thread; the audio thread takes what has arrived when it can.
    void sendLiveMidi(const juce::MidiMessage& message);

    // One parameter as --list prints it (id, name, normalised value, value text; tabs), without
    // the line's end. Fails as --set does for an unknown or ambiguous id or name.
    std::optional<Failure> describeParameter(const juce::String& idOrName, std::string& line) const;

    // Runs blocks of silence without moving the transport and dispatches the messages they post,
    // so that values set from the host reach the plug-in, and what the plug-in reports back (a
    // value it refused) reaches the host, before its state or values are read back.
    void settle();

    // Processes a whole audio file (any rate the reader knows; the plug-in was loaded at the file's
    // rate) into a 32-bit float WAV file, followed by tailSeconds of silence.
    std::optional<Failure> processFile(juce::AudioFormatReader& reader, const juce::File& output,
                                       double tailSeconds);

    struct BenchResult
    {
        double audioSeconds = 0.0;
        double cpuSeconds = 0.0;  // whole process, so worker threads of the plug-in count
        double wallSeconds = 0.0;
        double fastestCpuSeconds = 0.0;  // the fastest fifth of the run, scaled to the whole
        // Silence after a signal: seconds of silence until the output was exactly zero (-1 when it
        // never was within the bound).
        double zeroAfterSeconds = 0.0;
    };
    // Runs seconds of deterministic stereo noise through the plug-in after one second of warm-up.
    // afterSignal > 0 measures silence instead: afterSignal seconds of that noise, then silence
    // until the output has been exactly zero for 10 s (at most 20 minutes of it), then the
    // measured seconds of silence.
    BenchResult bench(double seconds, double afterSignal = 0.0);

    struct PlayResult
    {
        juce::int64 blocks = 0;
        float peakIn = 0.0f;
        float peakOut = 0.0f;      // over the finite samples
        juce::int64 nonFinite = 0; // output samples that are NaN or infinite
        double worstBlockMs = 0.0;
        // The same in CPU time of the thread that processes: what the block itself cost, also on
        // a busy machine (time the thread waits for a core is not in it).
        double worstBlockCpuMs = 0.0;
    };
    // Plays seconds of the live test signal through the plug-in, unpaced, from the first block on.
    PlayResult play(double seconds);

    // One block of the live signal, advancing the transport while it plays. For a thread that
    // plays the plug-in live while its editor is open; nothing else may process at the same time.
    // The signal is a steady test signal (a decaying tone burst every half second, so delays and
    // meters have something to show) unless a loop or silence was set before the thread started.
    void processLiveBlock();
    // What the live blocks play instead: these channels over and over (the first channel feeds
    // every input a missing channel would), or silence when `loop` has no samples.
    void setLiveLoop(juce::AudioBuffer<float> loop);
    // Whether the transport plays (the default) or stands still during live blocks.
    void setTransportPlaying(bool playing) { mTransportPlaying = playing; }

private:
    std::optional<Failure> setParameter(const juce::String& assignment, bool plain);
    void runBlock(juce::AudioBuffer<float>& buffer, int numSamples, bool advance);
    // Writes the next block of the live test signal into every input channel of mBuffer.
    void fillLiveBlock();

    juce::AudioPluginFormatManager mFormats;
    std::unique_ptr<juce::AudioPluginInstance> mInstance;
    juce::String mPluginUri;  // LV2 only: the prefix of the wrapper's parameter URIs
    HostPlayHead mPlayHead;
    juce::AudioBuffer<float> mBuffer;
    juce::MidiBuffer mMidi;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> mScheduledMidi;  // by sample
    std::size_t mNextMidi = 0;
    std::vector<std::pair<juce::int64, juce::String>> mScheduledParameters;  // by sample
    std::mutex mLiveMidiLock;  // the message thread adds, the audio thread takes without waiting
    std::vector<juce::MidiMessage> mLiveMidi;
    double mSampleRate = 48000.0;
    int mBlockSize = 512;
    juce::int64 mPosition = 0;
    enum class LiveSource
    {
        bursts,
        loop,
        silence,
    } mLiveSource = LiveSource::bursts;
    juce::AudioBuffer<float> mLiveLoop;
    juce::int64 mLoopPosition = 0;
    bool mTransportPlaying = true;

public:
    double bpm = 120.0;
};

// Dispatches the calling (message) thread's messages for ms milliseconds, also those posted
// meanwhile.
void pumpMessages(int ms);

// Reads the URIs of the plug-ins an LV2 bundle's manifest declares.
std::vector<juce::String> pluginUrisInBundle(const juce::File& bundle);

// The first bundle in these folders that declares the LV2 plug-in with this URI, if any.
juce::File installedLv2Bundle(const juce::String& uri, const juce::FileSearchPath& locations);

// JUCE's String::hashCode of a decimal id: the VST3 wrapper's parameter id for it.
juce::uint32 juceParameterHash(const juce::String& id);

} // namespace qzv::host
