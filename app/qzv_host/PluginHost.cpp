/*
 * Loads one VST3 or LV2 plug-in and drives it from code: its parameters, its state, its MIDI and
 * its audio. Call load first, since the methods that work on the plug-in use the instance it
 * creates without testing for it. Live blocks, timed play, file rendering, benchmarking and
 * settling all end in runBlock, which places the play head, gathers the MIDI that is due and has
 * the plug-in process the buffer in place. They share one sample position, one working buffer and
 * the schedules sorted by sample, so they must not run at the same time. Parameter requests go
 * through one lookup by id or name, and refusals come back as a Failure with an exit code.
 */
#include "app/qzv_host/PluginHost.h"
#include "app/qzv_host/StateFile.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace qzv::host
{

namespace
{

Failure fail(ExitCode code, const juce::String& message)
{
    return Failure{code, message.toStdString()};
}

// Adds up the CPU time of all threads of the process, so over an interval it can grow by more than
// the elapsed time. bench relies on this to count a plug-in's helper threads too.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wants a scheme of at least two characters before the first colon: "urn:x" has its colon at index
// 3 and passes, while "C:/x" has it at index 1 and stays a path. Capitals and digits in the scheme
// are refused.
bool looksLikeUri(const juce::String& s)
{
    const auto colon = s.indexOfChar(':');
    return colon > 1 && s.substring(0, colon).containsOnly("abcdefghijklmnopqrstuvwxyz+-.");
}

} // namespace

// Goes back to sample 0 as well, so a newly loaded plug-in starts at the beginning of the
// timeline. getPosition divides by the rate set here, so it must not be zero.
void HostPlayHead::configure(double sampleRate, double bpm) noexcept
{
    mSampleRate = sampleRate;
    mBpm = bpm;
    mSamples = 0;
}

// Derives every time from the sample count, assuming one constant tempo and 4/4. At 48000 Hz and
// 120 bpm, sample 120000 is 2.5 s, or 5 quarters, and the last bar began at floor(5 / 4) * 4 = 4
// quarters.
juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    const double seconds = double(mSamples) / mSampleRate;
    const double quarters = seconds * mBpm / 60.0;
    info.setBpm(mBpm);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setTimeInSamples(mSamples);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(quarters);
    info.setPpqPositionOfLastBarStart(std::floor(quarters / 4.0) * 4.0);
    info.setIsPlaying(mPlaying.load());
    return info;
}

// The signed hash is taken as unsigned, because pluginSideId compares it with ids written as
// unsigned decimal numbers; a negative hash becomes a large positive one.
juce::uint32 juceParameterHash(const juce::String& id)
{
    return static_cast<juce::uint32>(id.hashCode());
}

// Searches the manifest as text, without parsing the Turtle: a plug-in is found only when its full
// URI stands in angle brackets directly before "a lv2:Plugin". A bundle with no readable manifest
// gives an empty list. The order is that of the manifest, repeats included.
std::vector<juce::String> pluginUrisInBundle(const juce::File& bundle)
{
    std::vector<juce::String> uris;
    const auto text = bundle.getChildFile("manifest.ttl").loadFileAsString().toStdString();
    // Static, so the expression is compiled once although installedLv2Bundle calls this for each
    // bundle. Group 1 is the URI without its brackets. The matches point into text, which
    // therefore has to be a named string that outlives the loop.
    static const std::regex pluginSubject(R"(<([^>\s]+)>\s+a\s+lv2:Plugin\b)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pluginSubject);
         it != std::sregex_iterator(); ++it)
        uris.emplace_back((*it)[1].str());
    return uris;
}

// Looks only at the direct children of each location, in search order, and returns the first
// bundle that declares the URI. An empty File means none does; load tests for that before it
// compares paths.
juce::File installedLv2Bundle(const juce::String& uri, const juce::FileSearchPath& locations)
{
    for (int i = 0; i < locations.getNumPaths(); ++i)
        for (const auto& bundle : locations[i].findChildFiles(juce::File::findDirectories, false, "*.lv2"))
            for (const auto& u : pluginUrisInBundle(bundle))
                if (u == uri)
                    return bundle;
    return {};
}

// The format manager takes ownership of both objects. The names that load looks up, "VST3" and
// "LV2", are those of these two formats.
PluginHost::PluginHost()
{
    mFormats.addFormat(new juce::VST3PluginFormat());
    mFormats.addFormat(new juce::LV2PluginFormat());
}

// Balances the prepareToPlay at the end of load. The instance is null when nothing was loaded or
// loading failed.
PluginHost::~PluginHost()
{
    if (mInstance != nullptr)
        mInstance->releaseResources();
}

// Works in three stages: settle which format and identifier the argument means, create the
// instance, then give it its layout, rate and buffers. Every refusal comes before an instance
// exists, so a plug-in that was created is also prepared.
std::optional<Failure> PluginHost::load(const juce::String& pluginPathOrUri, double sampleRate,
                                        int blockSize, bool realtime)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;

    juce::AudioPluginFormat* format = nullptr;
    juce::String identifier;
    // juce::File wants an absolute path, so a relative one is resolved against the working
    // directory first.
    const juce::File file = juce::File::isAbsolutePath(pluginPathOrUri)
                                ? juce::File(pluginPathOrUri)
                                : juce::File::getCurrentWorkingDirectory().getChildFile(pluginPathOrUri);

    // The pointer returned stays owned by mFormats; null means that no such format was added.
    auto findFormat = [this](const juce::String& name) -> juce::AudioPluginFormat* {
        for (auto* f : mFormats.getFormats())
            if (f->getName() == name)
                return f;
        return nullptr;
    };

    // The file system is asked first: an argument that names something on disk is treated as a
    // path even if it also reads like a URI.
    if (!file.exists() && looksLikeUri(pluginPathOrUri))
    {
        format = findFormat("LV2");
        identifier = pluginPathOrUri;
        // Kept for pluginSideId, which strips this URI from the front of LV2 parameter ids.
        mPluginUri = identifier;
    }
    else if (!file.exists())
    {
        return fail(exitMissingFile, "no such plug-in file or bundle: " + file.getFullPathName());
    }
    else if (file.hasFileExtension("vst3"))
    {
        format = findFormat("VST3");
        identifier = file.getFullPathName();
    }
    else if (file.isDirectory() && file.getChildFile("manifest.ttl").existsAsFile())
    {
        format = findFormat("LV2");
        const auto uris = pluginUrisInBundle(file);
        if (uris.empty())
            return fail(exitPluginNotFound, "no LV2 plug-in declared in " +
                                                file.getChildFile("manifest.ttl").getFullPathName());
        // With several plug-ins, picking the first would be arbitrary, so the message lists their
        // URIs for the caller to choose from.
        if (uris.size() > 1)
        {
            juce::String all;
            for (const auto& u : uris)
                all << "\n  " << u;
            return fail(exitPluginNotFound,
                        "the bundle declares several plug-ins; pass the URI of one instead:" + all);
        }
        identifier = uris.front();
        mPluginUri = identifier;
        // The LV2 world loads the installed plug-ins first and ignores a second bundle with the
        // same URI: loading this bundle would silently run the installed copy instead.
        const auto installed = installedLv2Bundle(identifier, format->getDefaultLocationsToSearch());
        if (installed != juce::File() && installed != file)
            return fail(exitPluginNotFound, "the LV2 plug-in " + identifier + " is also installed at " +
                                                installed.getFullPathName() +
                                                ", which LV2 hosts load instead of " + file.getFullPathName() +
                                                "; remove that copy, or load the installed one by its URI");
        // Makes the bundle known to the LV2 world beside the installed ones.
        format->searchPathsForPlugins(juce::FileSearchPath(file.getParentDirectory().getFullPathName()),
                                      false, false);
    }
    else
    {
        return fail(exitPluginNotFound, "not a VST3 (.vst3) or LV2 (.lv2 with manifest.ttl) bundle: " +
                                            file.getFullPathName());
    }

    juce::OwnedArray<juce::PluginDescription> found;
    // A file may hold several plug-in types; the first one described is the one created. The array
    // owns the descriptions and frees them when load returns.
    format->findAllTypesForFile(found, identifier);
    if (found.isEmpty())
        return fail(exitPluginNotFound, "no " + format->getName() + " plug-in found at " + identifier);

    juce::String error;
    mInstance = format->createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (mInstance == nullptr)
        return fail(exitPluginNotFound, "could not instantiate " + identifier + ": " + error);

    // Stereo in and out where the plug-in takes it; otherwise its own default layout.
    juce::AudioProcessor::BusesLayout stereo;
    // A layout has to list every bus of the plug-in, so those after the first are added as
    // disabled. With a main input, a side chain and one output this asks for inputs {stereo,
    // disabled} and outputs {stereo}. A plug-in without input buses gets no input entry.
    if (mInstance->getBusCount(true) > 0)
        stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    for (int i = 1; i < mInstance->getBusCount(true); ++i)
        stereo.inputBuses.add(juce::AudioChannelSet::disabled());
    for (int i = 1; i < mInstance->getBusCount(false); ++i)
        stereo.outputBuses.add(juce::AudioChannelSet::disabled());
    if (mInstance->checkBusesLayoutSupported(stereo))
        mInstance->setBusesLayout(stereo);

    // The play head and the real-time mode are set before prepareToPlay, so that the plug-in can
    // already consult them while it prepares.
    mPlayHead.configure(sampleRate, bpm);
    mInstance->setPlayHead(&mPlayHead);
    mInstance->setNonRealtime(!realtime);
    mInstance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    mInstance->prepareToPlay(sampleRate, blockSize);

    // The plug-in reads its input from and writes its output to the same channels, so the buffer
    // needs the larger of the two counts: 1 in and 2 out gives 2 channels. This must follow the
    // layout change, which can alter both counts.
    const int channels = std::max({mInstance->getTotalNumInputChannels(),
                                   mInstance->getTotalNumOutputChannels(), 1});
    mBuffer.setSize(channels, blockSize);
    // Reserves room up front, so that a modest number of events in a block needs no allocation
    // while audio runs.
    mMidi.ensureSize(256);
    return std::nullopt;
}

// Empty while no plug-in is loaded, which callers comparing it with "VST3" or "LV2" see as
// neither.
juce::String PluginHost::formatName() const
{
    if (mInstance == nullptr)
        return {};
    return mInstance->getPluginDescription().pluginFormatName;
}

// Undoes what the format did to the id the plug-in gave its parameter, so that users can write the
// same id for both formats. A parameter that is not a hosted one has no id, so its index stands
// in.
juce::String PluginHost::pluginSideId(const juce::AudioProcessorParameter& parameter) const
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter);
    if (hosted == nullptr)
        return juce::String(parameter.getParameterIndex());
    const auto id = hosted->getParameterID();

    if (formatName() == "LV2")
    {
        // JUCE's LV2 host marks control ports "sym:<symbol>" and patch properties "des:<URI>".
        const auto bare = id.startsWith("sym:") || id.startsWith("des:") ? id.substring(4) : id;
        // With the plug-in URI "urn:x:amp", the id "des:urn:x:amp:gain" first loses "des:" and
        // then "urn:x:amp:", leaving "gain". An id without the URI in front is kept whole.
        const auto prefix = mPluginUri + ":";
        return bare.startsWith(prefix) ? bare.substring(prefix.length()) : bare;
    }

    // Decimal ids of up to four digits hash to distinct values, so a table recovers them.
    static const std::map<juce::uint32, juce::String> decimalIds = [] {
        // Built once, on the first call, and then shared. The entry for "10" has the key 49 * 31 +
        // 48 = 1567, so a format id of "1567" is given back as "10". Ids with leading zeros, such
        // as "07", are not in the table.
        std::map<juce::uint32, juce::String> m;
        for (int i = 0; i < 10000; ++i)
            m.emplace(juceParameterHash(juce::String(i)), juce::String(i));
        return m;
    }();
    // Read as a 64-bit number because an unsigned 32-bit id can exceed the range of int. A numeric
    // id missing from the table falls through and is returned unchanged.
    if (id.containsOnly("0123456789") && id.isNotEmpty())
    {
        const auto it = decimalIds.find(static_cast<juce::uint32>(id.getLargeIntValue()));
        if (it != decimalIds.end())
            return it->second;
    }
    return id;
}

// The passes over the plug-in's own id and over the name collect every match, so that callers can
// tell an ambiguous key from a unique one. An empty result means no match of any kind.
std::vector<juce::AudioProcessorParameter*> PluginHost::findParameters(const juce::String& idOrName) const
{
    // The plug-in's id first, then the format's id, then the name: the first kind that matches.
    const auto& parameters = mInstance->getParameters();
    std::vector<juce::AudioProcessorParameter*> found;
    for (auto* p : parameters)
        if (pluginSideId(*p) == idOrName)
            found.push_back(p);
    // The emptiness test is made for each parameter, so this pass does nothing if the first one
    // matched and otherwise adds one parameter at most.
    for (auto* p : parameters)
        if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(p))
            if (found.empty() && hosted->getParameterID() == idOrName)
                found.push_back(p);
    if (found.empty())
        for (auto* p : parameters)
            if (p->getName(1024) == idOrName)
                found.push_back(p);
    return found;
}

// Recognises the controller parameters that JUCE-built VST3 plug-ins add beside their own: not
// automatable and named like "MIDI CC 0|74". There the rest is "0|74", which has a bar, holds only
// digits otherwise and is at least three characters long, as the shortest pair "0|1" is.
bool PluginHost::isMidiMappingParameter(const juce::AudioProcessorParameter& parameter)
{
    if (parameter.isAutomatable() || dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter) == nullptr)
        return false;
    const auto name = parameter.getName(1024);
    const auto numbers = name.fromFirstOccurrenceOf("MIDI CC ", false, false);
    return name.startsWith("MIDI CC ") && numbers.matchesWildcard("*|*", false) &&
           numbers.removeCharacters("|").containsOnly("0123456789") && numbers.length() >= 3;
}

// Filters for VST3 only, keeping the plug-in's order. findParameters still searches the full list,
// so a parameter hidden here can be set by its id or name.
std::vector<juce::AudioProcessorParameter*> PluginHost::shownParameters() const
{
    std::vector<juce::AudioProcessorParameter*> shown;
    if (formatName() != "VST3")
        return {mInstance->getParameters().begin(), mInstance->getParameters().end()};
    for (auto* p : mInstance->getParameters())
        if (!isMidiMappingParameter(*p))
            shown.push_back(p);
    return shown;
}

// The normalised form, from 0 to 1. Scheduled automation is applied through this one as well.
std::optional<Failure> PluginHost::setParameter(const juce::String& assignment)
{
    return setParameter(assignment, false);
}

// The plain form: the value is in the parameter's own unit, or is the place of a choice in LV2.
std::optional<Failure> PluginHost::setParameterValue(const juce::String& assignment)
{
    return setParameter(assignment, true);
}

// Checks the syntax, then the key, then the value, and touches the parameter only when all three
// hold, so a refusal leaves the plug-in as it was.
std::optional<Failure> PluginHost::setParameter(const juce::String& assignment, bool plain)
{
    // Splits at the last equals sign, because an id or name may contain one: "a=b=0.5" sets "a=b"
    // to 0.5. An index of 0 would mean an empty key, and -1 no sign at all.
    const int eq = assignment.lastIndexOfChar('=');
    if (eq <= 0)
        return fail(exitUsage, "--set wants ID=VALUE, got \"" + assignment + "\"");
    const auto key = assignment.substring(0, eq).trim();
    const auto valueText = assignment.substring(eq + 1).trim();

    const auto matches = findParameters(key);
    if (matches.empty())
        return fail(exitBadParameter, "no parameter with id or name \"" + key + "\" (see --list)");
    // Setting one of several parameters that share an id would be a guess.
    if (matches.size() > 1)
        return fail(exitBadParameter, "\"" + key + "\" names " + juce::String(int(matches.size())) +
                                          " parameters of this plug-in; it cannot be set");
    auto* parameter = matches.front();

    // Read with a decimal point whatever the locale (--locale may have set a decimal comma).
    const auto read = qzv::numbers::wholeNumber(valueText.toRawUTF8());
    const bool number = read && std::isfinite(*read);
    // The fallback of 0 only gives value a definite content; both branches below test number
    // before they use it.
    const double value = read.value_or(0.0);
    if (plain)
    {
        if (!number)
            return fail(exitBadParameter, "value of \"" + key + "\" must be a number in the parameter's unit, got \"" +
                                              valueText + "\"");
        // The format reads the plain value into its own normalised form: the plug-in's curves in
        // VST3, the declared range in LV2.
        float normalisedValue = parameter->getValueForText(juce::String(value, 9));
        // An LV2 host reads a choice (an enumeration port) by its name: the number is its place.
        const auto choices = parameter->getAllValueStrings();
        // Only a whole number within the list counts as a place: with three choices, 2 picks the
        // third, while 3 or 1.5 keeps the reading made above. The range is tested before the cast,
        // which would be undefined for a huge value.
        if (formatName() == "LV2" && !choices.isEmpty() && value == std::floor(value) && value >= 0.0 &&
            value < double(choices.size()))
            normalisedValue = parameter->getValueForText(choices[int(value)]);
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too.
        if (!(normalisedValue >= 0.0f && normalisedValue <= 1.0f))
            return fail(exitBadParameter, "the plug-in does not read \"" + valueText + "\" as a value of \"" + key + "\"");
        parameter->setValueNotifyingHost(normalisedValue);
        return std::nullopt;
    }
    if (!number || value < 0.0 || value > 1.0)
        return fail(exitBadParameter, "value of \"" + key + "\" must be a normalised number from 0 to 1, got \"" +
                                          valueText + "\"");

    parameter->setValueNotifyingHost(static_cast<float>(value));
    return std::nullopt;
}

// Gives a header and then one tab-separated row for each shown parameter. The first column is an
// id that the set and automation calls accept.
std::string PluginHost::listParameters() const
{
    std::ostringstream out;
    out << "# id\tname\tnormalised value\ttext\n";
    for (auto* p : shownParameters())
    {
        const float v = p->getValue();
        out << pluginSideId(*p) << '\t' << p->getName(1024) << '\t'
            << juce::String(v, 6) << '\t' << p->getText(v, 1024) << '\n';
    }
    return out.str();
}

// Gives the same four columns as a row of listParameters, without a line end. line is assigned
// only on success. The lookup covers the hidden MIDI parameters too.
std::optional<Failure> PluginHost::describeParameter(const juce::String& idOrName, std::string& line) const
{
    const auto matches = findParameters(idOrName.trim());
    if (matches.empty())
        return fail(exitBadParameter, "no parameter with id or name \"" + idOrName + "\" (see --list)");
    if (matches.size() > 1)
        return fail(exitBadParameter, "\"" + idOrName + "\" names " + juce::String(int(matches.size())) +
                                          " parameters of this plug-in");
    const auto* p = matches.front();
    const float v = p->getValue();
    std::ostringstream out;
    out << pluginSideId(*p) << '\t' << p->getName(1024) << '\t' << juce::String(v, 6) << '\t' << p->getText(v, 1024);
    line = out.str();
    return std::nullopt;
}

// The two parameter counts add up to the plug-in's full list; outside VST3 the second is 0. The
// rate and block size are those given to load.
std::string PluginHost::describe() const
{
    std::ostringstream out;
    const auto desc = mInstance->getPluginDescription();
    out << "name: " << mInstance->getName() << '\n'
        << "format: " << desc.pluginFormatName << '\n'
        << "identifier: " << desc.fileOrIdentifier << '\n'
        << "inputs: " << mInstance->getTotalNumInputChannels() << '\n'
        << "outputs: " << mInstance->getTotalNumOutputChannels() << '\n'
        << "latency: " << mInstance->getLatencySamples() << '\n'
        << "tail seconds: " << mInstance->getTailLengthSeconds() << '\n'
        << "parameters: " << shownParameters().size() << '\n'
        << "MIDI-mapping parameters: " << mInstance->getParameters().size() - shownParameters().size() << '\n'
        << "sample rate: " << mSampleRate << '\n'
        << "block size: " << mBlockSize << '\n';
    return out.str();
}

// Tests from cheap to costly: the file exists, its size is within the limit, it can be read and is
// not empty, its content passes the check. The size comes before the read so that an oversized
// file is not brought into memory.
std::optional<Failure> PluginHost::loadState(const juce::File& file)
{
    juce::MemoryBlock state;
    if (!file.existsAsFile())
        return fail(exitMissingFile, "no such state file: " + file.getFullPathName());
    if (file.getSize() > juce::int64(maxStateFileBytes))
        return fail(exitAudioError, "the state file " + file.getFullPathName() + " is damaged: larger than any state");
    if (!file.loadFileAsData(state) || state.getSize() == 0)
        return fail(exitAudioError, "cannot read the state file " + file.getFullPathName());
    // Checked whole before the hosting code or the plug-in sees any of it.
    const auto format = formatName() == "VST3" ? StateFormat::vst3 : StateFormat::lv2;
    // The view carries its length, so zero bytes inside a binary state do not cut it short.
    if (const auto problem = checkStateFile(
            format, std::string_view(static_cast<const char*>(state.getData()), state.getSize())))
        return fail(exitAudioError, "the state file " + file.getFullPathName() + " is damaged: " + *problem);
    mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return std::nullopt;
}

// replaceWithData writes a temporary file and then swaps it in, so a failed write does not leave a
// half-written state in place of an earlier one.
std::optional<Failure> PluginHost::saveState(const juce::File& file)
{
    juce::MemoryBlock state;
    mInstance->getStateInformation(state);
    if (!file.replaceWithData(state.getData(), state.getSize()))
        return fail(exitAudioError, "cannot write the state file " + file.getFullPathName());
    return std::nullopt;
}

// Inserts after the entries of the same sample, so the list stays sorted and simultaneous messages
// keep the order of the calls, as a note-off before a note-on may need. runBlock walks the list by
// index, so schedule before playing: an insertion behind that index would shift a message already
// sent back under it.
void PluginHost::scheduleMidi(juce::int64 sample, const juce::MidiMessage& message)
{
    const auto at = std::upper_bound(mScheduledMidi.begin(), mScheduledMidi.end(), sample,
                                     [](juce::int64 s, const auto& entry) { return s < entry.first; });
    mScheduledMidi.insert(at, {sample, message});
}

// Checks key and value now, so that a mistake shows before any audio is processed. What is stored
// is the assignment's text, which setParameter takes apart again when its sample is due.
std::optional<Failure> PluginHost::scheduleParameter(juce::int64 sample, const juce::String& assignment)
{
    const int eq = assignment.lastIndexOfChar('=');
    if (sample < 0 || eq <= 0)
        return fail(exitUsage, "--automate wants SAMPLE:ID=VALUE, got \"" + juce::String(sample) + ":" + assignment + "\"");
    const auto key = assignment.substring(0, eq).trim();
    const auto matches = findParameters(key);
    if (matches.empty())
        return fail(exitBadParameter, "no parameter with id or name \"" + key + "\" (see --list)");
    if (matches.size() > 1)
        return fail(exitBadParameter, "\"" + key + "\" names " + juce::String(int(matches.size())) +
                                          " parameters of this plug-in; it cannot be automated");
    const auto valueText = assignment.substring(eq + 1).trim().toStdString();
    const auto read = qzv::numbers::wholeNumber(valueText); // a point in every locale
    // The fallback of -1 lies outside the accepted range, so text that is not a number can never
    // pass for a value.
    const double value = read.value_or(-1.0);
    if (!read || !(value >= 0.0 && value <= 1.0))
        return fail(exitBadParameter, "value of \"" + key + "\" must be a normalised number from 0 to 1, got \"" +
                                          juce::String(valueText) + "\"");
    const auto at = std::upper_bound(mScheduledParameters.begin(), mScheduledParameters.end(), sample,
                                     [](juce::int64 s, const auto& entry) { return s < entry.first; });
    mScheduledParameters.insert(at, {sample, assignment});
    return std::nullopt;
}

// May be called from another thread than the one processing audio: the lock guards the queue, and
// the next block that obtains it delivers the messages at its first sample.
void PluginHost::sendLiveMidi(const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> live(mLiveMidiLock);
    mLiveMidi.push_back(message);
}

// Processes the first numSamples of the buffer in place. numSamples may be smaller than the
// prepared block size, as processFile needs at automation points. Without advance the position
// stays, yet scheduled MIDI that was sent is not sent again, because mNextMidi has moved on.
void PluginHost::runBlock(juce::AudioBuffer<float>& buffer, int numSamples, bool advance)
{
    // Refers to the caller's channels without copying, so what the plug-in writes lands in buffer.
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    mPlayHead.setPosition(mPosition);
    mMidi.clear();
    for (; mNextMidi < mScheduledMidi.size() && mScheduledMidi[mNextMidi].first < mPosition + numSamples; ++mNextMidi)
    {
        // Turns the absolute sample into an offset in this block: with the block starting at 512,
        // an event at 700 goes to offset 188. One that is already past, say at 300, is clamped to
        // 0. An event exactly at the block's end waits for the next block.
        const auto& [sample, message] = mScheduledMidi[mNextMidi];
        mMidi.addEvent(message, static_cast<int>(std::max<juce::int64>(0, sample - mPosition)));
    }
    // Only tries the lock, so that the audio thread never waits for a sender. If the lock is
    // taken, the messages stay queued for a later block.
    if (std::unique_lock<std::mutex> live(mLiveMidiLock, std::try_to_lock); live.owns_lock())
    {
        for (const auto& message : mLiveMidi)
            mMidi.addEvent(message, 0);
        mLiveMidi.clear();
    }
    mInstance->processBlock(view, mMidi);
    if (advance)
        mPosition += numSamples;
}

// An empty loop selects silence. That keeps the rule fillLiveBlock depends on: in loop mode the
// length is above zero, so its copying advances and its modulo is defined. The sizes are read
// before the move empties the argument. There is no lock here, so no block may be in progress.
void PluginHost::setLiveLoop(juce::AudioBuffer<float> loop)
{
    mLiveSource = loop.getNumSamples() > 0 && loop.getNumChannels() > 0 ? LiveSource::loop : LiveSource::silence;
    mLiveLoop = std::move(loop);
    mLoopPosition = 0;
}

// Writes one full block of the chosen source to the input channels and leaves the rest silent.
// Bursts follow mPosition, so they repeat the same stretch while the transport is stopped; the
// loop has its own position and runs on.
void PluginHost::fillLiveBlock()
{
    const int inputs = mInstance->getTotalNumInputChannels();
    mBuffer.clear();
    if (mLiveSource == LiveSource::bursts)
    {
        // Half a second between bursts; at least one sample, whatever the rate.
        const auto period = std::max<juce::int64>(1, static_cast<juce::int64>(mSampleRate / 2.0));
        for (int i = 0; i < mBlockSize; ++i)
        {
            // Time since the latest burst began. At 48000 Hz the period is 24000 samples, so
            // position 24000 starts again at t = 0. The decay takes the level from 0.5 to about
            // 0.025 after 0.1 s, well before the next burst.
            const auto t = static_cast<double>((mPosition + i) % period) / mSampleRate;
            const auto v = static_cast<float>(0.5 * std::exp(-t * 30.0) * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t));
            for (int c = 0; c < inputs; ++c)
                mBuffer.setSample(c, i, v);
        }
    }
    else if (mLiveSource == LiveSource::loop)
    {
        const int length = mLiveLoop.getNumSamples();
        // Copies in pieces, since the loop can end inside a block or be shorter than one. With
        // 1000 samples and blocks of 512, the second block takes 488 samples from 512 on, then 24
        // from the start, and leaves the position at 24. Inputs beyond the loop's channels repeat
        // its last one.
        for (int done = 0; done < mBlockSize;)
        {
            const int n = static_cast<int>(std::min<juce::int64>(mBlockSize - done, length - mLoopPosition));
            for (int c = 0; c < inputs; ++c)
                mBuffer.copyFrom(c, done, mLiveLoop, std::min(c, mLiveLoop.getNumChannels() - 1),
                                 static_cast<int>(mLoopPosition), n);
            done += n;
            mLoopPosition = (mLoopPosition + n) % length;
        }
    }
}

// A stopped transport still feeds the plug-in blocks, so that its tails and meters go on, but the
// position it is told stands still.
void PluginHost::processLiveBlock()
{
    fillLiveBlock();
    mPlayHead.setPlaying(mTransportPlaying);
    runBlock(mBuffer, mBlockSize, mTransportPlaying);
}

// Plays whole blocks as fast as they can be processed, at least one: 1 s at 48000 Hz in blocks of
// 512 is 93.75, so 94. It goes on from the current position.
PluginHost::PlayResult PluginHost::play(double seconds)
{
    PlayResult result;
    const int inputs = std::min(mInstance->getTotalNumInputChannels(), mBuffer.getNumChannels());
    const int outputs = std::min(mInstance->getTotalNumOutputChannels(), mBuffer.getNumChannels());
    const auto blocks = std::max<juce::int64>(1, static_cast<juce::int64>(std::ceil(seconds * mSampleRate / mBlockSize)));
    std::size_t nextParameter = 0;
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        // Automation here comes with the block that holds its sample: the blocks keep their size.
        for (; nextParameter < mScheduledParameters.size() &&
               mScheduledParameters[nextParameter].first < mPosition + mBlockSize;
             ++nextParameter)
            setParameter(mScheduledParameters[nextParameter].second);
        fillLiveBlock();
        // Measured before runBlock, because the plug-in overwrites the input with its output.
        for (int c = 0; c < inputs; ++c)
            result.peakIn = std::max(result.peakIn, mBuffer.getMagnitude(c, 0, mBlockSize));
        const auto threadCpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
        };
        // Both clocks are read because they tell different things: elapsed time includes waits and
        // other load on the machine, while the thread's CPU time leaves those out but also misses
        // work done on other threads. The two maxima may come from different blocks.
        const double cpu0 = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        runBlock(mBuffer, mBlockSize, true);
        result.worstBlockMs = std::max(
            result.worstBlockMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        result.worstBlockCpuMs = std::max(result.worstBlockCpuMs, threadCpuMs() - cpu0);
        for (int c = 0; c < outputs; ++c)
            for (int i = 0; i < mBlockSize; ++i)
            {
                const float v = mBuffer.getSample(c, i);
                // NaN and infinities are counted apart, so that peakOut remains the peak of the
                // ordinary samples.
                if (!std::isfinite(v))
                    ++result.nonFinite;
                else
                    result.peakOut = std::max(result.peakOut, std::abs(v));
            }
        ++result.blocks;
    }
    return result;
}

// Feeds silence and does not advance, so what is played afterwards starts at the same position.
// The two rounds of messages take at least 200 ms together.
void PluginHost::settle()
{
    // A value the plug-in refused reaches the host from the plug-in's message thread, LV2's with
    // the block after that: two blocks, each followed by the messages posted meanwhile.
    for (int round = 0; round < 2; ++round)
    {
        mBuffer.clear();
        runBlock(mBuffer, mBlockSize, false);
        pumpMessages(100);
    }
}

// Must run on the message thread. The queue is emptied at least once, even for 0 ms, and the clock
// is looked at only when the queue is empty, so a busy queue can make this last longer than asked.
// The short sleep keeps the wait from using a full core.
void pumpMessages(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

// Renders the input and then tailSeconds of silence. Nothing is resampled and the plug-in is not
// prepared again, so load must have been given the file's sample rate. An error on the way leaves
// the part already written.
std::optional<Failure> PluginHost::processFile(juce::AudioFormatReader& reader, const juce::File& output,
                                               double tailSeconds)
{
    const int inputs = mInstance->getTotalNumInputChannels();
    const int outputs = mInstance->getTotalNumOutputChannels();
    if (outputs < 1)
        return fail(exitAudioError, "the plug-in has no output channels");

    // A juce::FileOutputStream on an existing file appends to it, so the old file has to go first.
    output.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(output);
    if (!stream->openedOk())
        return fail(exitAudioError, "cannot write " + output.getFullPathName());
    juce::WavAudioFormat wav;
    // The writer takes the stream over only if it is created. On failure the unique_ptr still owns
    // the stream and closes it. 32-bit samples are stored as floating point, so peaks above full
    // scale are kept.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), reader.sampleRate, static_cast<unsigned>(outputs), 32, {}, 0));
    if (writer == nullptr)
        return fail(exitAudioError, "cannot write a WAV file at this rate and channel count: " +
                                        output.getFullPathName());
    stream.release();  // the writer owns it now

    const auto fileChannels = static_cast<int>(reader.numChannels);
    const juce::int64 inputLength = reader.lengthInSamples;
    const juce::int64 total = inputLength + juce::roundToInt(tailSeconds * reader.sampleRate);
    juce::AudioBuffer<float> fileBlock(std::max(fileChannels, 1), mBlockSize);

    // Input, automation and MIDI all count from the first sample of the file, so the play head
    // starts there too.
    mPosition = 0;
    std::size_t nextParameter = 0;
    for (juce::int64 pos = 0, n = 0; pos < total; pos += n)
    {
        // Automation from this sample on; the block ends where the next one starts.
        for (; nextParameter < mScheduledParameters.size() && mScheduledParameters[nextParameter].first <= pos;
             ++nextParameter)
            if (auto f = setParameter(mScheduledParameters[nextParameter].second))
                return f;
        // Entries up to pos were applied above, so the next one lies at least one sample ahead and
        // n stays above zero. With blocks of 512 and automation at 700, the blocks are 0 to 511,
        // then 512 to 699, and the change takes effect exactly at 700.
        n = std::min<juce::int64>(mBlockSize, total - pos);
        if (nextParameter < mScheduledParameters.size())
            n = std::min(n, mScheduledParameters[nextParameter].first - pos);
        mBuffer.clear();
        if (pos < inputLength && fileChannels > 0)
        {
            // The block may reach past the end of the input; the samples after it keep the zeros
            // from the clear and begin the tail.
            const int fromFile = static_cast<int>(std::min<juce::int64>(n, inputLength - pos));
            fileBlock.clear();
            if (!reader.read(&fileBlock, 0, fromFile, pos, true, true))
                return fail(exitAudioError, "reading the input failed at sample " + juce::String(pos));
            // A mono file feeds every input; a wider one its first channels.
            for (int c = 0; c < inputs; ++c)
                mBuffer.copyFrom(c, 0, fileBlock, std::min(c, fileChannels - 1), 0, fromFile);
        }
        runBlock(mBuffer, static_cast<int>(n), true);
        if (!writer->writeFromAudioSampleBuffer(mBuffer, 0, static_cast<int>(n)))
            return fail(exitAudioError, "writing " + output.getFullPathName() + " failed");
    }
    // Flushed explicitly so that a late write error can be reported, which the writer's destructor
    // could not do.
    if (!writer->flush())
        return fail(exitAudioError, "writing " + output.getFullPathName() + " failed");
    return std::nullopt;
}

// Measures the CPU time of processing noise or, with afterSignal above zero, of processing silence
// after that many seconds of noise, once the output has died away. It moves the shared position
// back to 0.
PluginHost::BenchResult PluginHost::bench(double seconds, double afterSignal)
{
    // One second of noise made up front, so that making it is not part of the measurement.
    const int inputs = mInstance->getTotalNumInputChannels();
    // At least one block long, so that a block can be copied from it in one piece.
    const int noiseLength = std::max(mBlockSize, juce::roundToInt(mSampleRate));
    juce::AudioBuffer<float> noise(std::max(inputs, 1), noiseLength);
    // A fixed seed gives the same noise on each run, so that results can be compared.
    juce::Random random(52);
    for (int c = 0; c < noise.getNumChannels(); ++c)
        for (int i = 0; i < noiseLength; ++i)
            noise.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    // Returns whether the last block's output was exactly zero.
    auto run = [&](juce::int64 samples, bool silence) {
        int offset = 0;
        bool zero = true;
        for (juce::int64 pos = 0; pos < samples; pos += mBlockSize)
        {
            const int n = static_cast<int>(std::min<juce::int64>(mBlockSize, samples - pos));
            // Starts over when a whole block no longer fits: with 48000 samples of noise and
            // blocks of 512, the 94th block would end at 48128, so it begins at 0 again.
            if (offset + n > noiseLength)
                offset = 0;
            mBuffer.clear();
            if (!silence)
                for (int c = 0; c < inputs; ++c)
                    mBuffer.copyFrom(c, 0, noise, c, offset, n);
            offset += n;
            runBlock(mBuffer, n, true);
            // Set anew for each block, so only the last one decides. The scan is part of the
            // measured time, but it stops at the first sample that is not zero.
            zero = true;
            for (int c = 0; c < mBuffer.getNumChannels() && zero; ++c)
                for (int i = 0; i < n && zero; ++i)
                    zero = mBuffer.getSample(c, i) == 0.0f;
        }
        return zero;
    };

    mPosition = 0;
    run(juce::roundToInt(mSampleRate), false);  // warm-up: caches, lazy allocations, loader threads
    const bool silence = afterSignal > 0.0;
    BenchResult result;
    if (silence)
    {
        run(static_cast<juce::int64>(std::llround(afterSignal * mSampleRate)), false);
        constexpr double zeroSeconds = 10.0;
        constexpr double longestWaitSeconds = 1200.0;
        juce::int64 waited = 0, zeroSince = 0;
        const auto zeroFor = static_cast<juce::int64>(std::llround(zeroSeconds * mSampleRate));
        const auto longest = static_cast<juce::int64>(std::llround(longestWaitSeconds * mSampleRate));
        // Waits for ten unbroken seconds of zero output, because a single zero block may be just a
        // gap between echoes. The limits are in seconds of audio, not of waiting, and the upper
        // one ends the loop for a plug-in that never falls silent.
        while (waited < longest && waited - zeroSince < zeroFor)
        {
            waited += mBlockSize;
            // zeroSince is the end of the last block that still sounded. If that is sample 96256
            // at 48000 Hz, the result is about 2.005 s, without the ten seconds of confirmation;
            // -1 says that the limit came first.
            if (!run(mBlockSize, true))
                zeroSince = waited;
        }
        result.zeroAfterSeconds = waited - zeroSince >= zeroFor ? double(zeroSince) / mSampleRate : -1.0;
    }

    // Five equal slices: the mean, and the fastest slice, which other load on the machine
    // disturbs least.
    constexpr int slices = 5;
    const auto samples = static_cast<juce::int64>(std::llround(seconds * mSampleRate / slices));
    // Larger than any real measurement, so the first slice replaces it.
    result.fastestCpuSeconds = 1e300;
    for (int s = 0; s < slices; ++s)
    {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        run(samples, silence);
        const double cpu = processCpuSeconds() - cpu0;
        result.cpuSeconds += cpu;
        result.wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // Scaled to the whole length so that it compares directly with cpuSeconds: slices of 0.10,
        // 0.12, 0.10, 0.15 and 0.11 s give a sum of 0.58 and a fastest figure of 0.50.
        result.fastestCpuSeconds = std::min(result.fastestCpuSeconds, cpu * slices);
    }
    // Computed from the samples really processed, since rounding each slice can make the total
    // differ slightly from seconds.
    result.audioSeconds = double(samples * slices) / mSampleRate;
    return result;
}

} // namespace qzv::host
