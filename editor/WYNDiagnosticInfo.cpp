/*
 * Collects everything the diagnostics report shows into one map of named texts.
 * collectDiagnosticInfo is the entry: it copies what its sources offer, leaves some keys out when
 * there is nothing to say, proves the preference store by a round trip and, for the full set only,
 * adds host, machine and preference details. Reading files is kept apart from interpreting their
 * text, so the parsing functions work on any string. The clock, the machine, the host and the
 * store come in as functions, and an empty one leads to a default or a failed check instead of a
 * call.
 */
#include "editor/WYNDiagnosticInfo.h"

#include <algorithm>
#include <array>
#include <vector>

#include <sys/utsname.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/WYNPresetURL.h"
#include "platform/Preferences.h"
#include "presets/WYNPrefType.h"
#include "presets/WYNPresetController.h"
#include "productdef/WYProductConstants.h"

namespace
{
// A file that cannot be opened gives the same empty text as an empty file. The callers rely on
// this: they test only for emptiness before they turn to a fallback.
juce::String readSmallFile(const char* path)
{
    const juce::File file(path);
    // Files of /proc and /sys report no size; read them as streams, with a limit.
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    juce::MemoryBlock block;
    // The limit is 1 << 20 bytes, one mebibyte; anything after that is left unread.
    in.readIntoMemoryBlock(block, 1 << 20);
    return block.toString();
}

// The value of "key<blanks>:<value>" or "KEY=value" lines.
juce::String valueAfter(const juce::String& line, juce::juce_wchar separator)
{
    // Splits at the first separator only, so the value may contain more of them: "model name : A:
    // B" gives "A: B". A line without the separator gives an empty text.
    return line.fromFirstOccurrenceOf(juce::String::charToString(separator), false, false).trim();
}

// Leading decimal digits (with an optional "-") as a number; no digits give 0. Digits beyond the
// 64-bit range are ignored rather than overflowing.
int64_t leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // Tested before the multiplication, because signed overflow is undefined. A value that
        // passes is at most (INT64_MAX - 9) / 10, so even ten times it plus a digit 9 still fits.
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Writes the current time, synchronises, reads the key again and compares. "Passed" needs all
// three: a write that reported success, a value that came back, and the same number in it. A store
// without a write or read function therefore fails.
juce::String preferenceCheck(const WYNDiagnosticStore& store, int64_t now)
{
    // The time changes from second to second, so a value left by an earlier check does not pass
    // for a fresh write.
    const std::string written = std::to_string(now);
    const bool stored = store.write && store.write(kDiagnosticPrefKey, written);
    if (store.synchronise)
        store.synchronise();
    const auto back = store.read ? store.read(kDiagnosticPrefKey) : std::nullopt;
    // Compared as numbers: "1700000000" read back matches 1700000000, and text after the digits
    // would not matter.
    return stored && back && leadingInteger(*back) == now ? "Passed" : "Failed";
}
} // namespace

// PRETTY_NAME wins wherever it stands in the text, because it returns at once; the first non-empty
// NAME is only remembered in case the loop ends without one. With NAME="Foo" followed by
// PRETTY_NAME="Foo 12" the result is Foo 12, without the quotes.
juce::String osReleaseName(const juce::String& osRelease)
{
    juce::String name;
    for (const juce::String& line : juce::StringArray::fromLines(osRelease))
    {
        // The whole key is compared, so a line such as VERSION_CODENAME=x is not mistaken for
        // NAME.
        const juce::String key = line.upToFirstOccurrenceOf("=", false, false).trim();
        if (key == "PRETTY_NAME")
            return valueAfter(line, '=').unquoted();
        if (key == "NAME" && name.isEmpty())
            name = valueAfter(line, '=').unquoted();
    }
    return name;
}

// /proc/cpuinfo repeats its block for each logical processor, so the first match is enough. Text
// without a "model name" line gives an empty result.
juce::String cpuModelName(const juce::String& cpuinfo)
{
    for (const juce::String& line : juce::StringArray::fromLines(cpuinfo))
        if (line.upToFirstOccurrenceOf(":", false, false).trim() == "model name")
            return valueAfter(line, ':');
    return {};
}

WYNSystemFacts readSystemFacts()
{
    WYNSystemFacts facts;
    const juce::String vendor = readSmallFile("/sys/class/dmi/id/sys_vendor").trim();
    const juce::String product = readSmallFile("/sys/class/dmi/id/product_name").trim();
    // The outer trim removes the joining blank when vendor or product is missing. If both are, the
    // text is empty and JUCE's device description takes over.
    facts.model = (vendor + " " + product).trim();
    if (facts.model.isEmpty())
        facts.model = (juce::SystemStats::getDeviceManufacturer() + " " + juce::SystemStats::getDeviceDescription()).trim();

    juce::String distribution = osReleaseName(readSmallFile("/etc/os-release"));
    if (distribution.isEmpty())
        distribution = juce::SystemStats::getOperatingSystemName();
    // uname returns 0 on success. On failure the kernel text stays empty, and the distribution
    // then stands alone without a trailing comma; otherwise the two join as in "Foo 12, Linux
    // 6.1.0".
    utsname system{};
    const juce::String kernel = ::uname(&system) == 0 ? juce::String(system.sysname) + " " + juce::String(system.release) : juce::String();
    facts.os = kernel.isEmpty() ? distribution : distribution + ", " + kernel;

    facts.processor = cpuModelName(readSmallFile("/proc/cpuinfo"));
    facts.cores = juce::SystemStats::getNumPhysicalCpus();
    return facts;
}

juce::String hostText(const juce::String& description, const juce::String& executablePath)
{
    // "Unknown" is what JUCE answers for a host it does not recognise. Treating it as empty lets
    // the executable's name take its place.
    const juce::String known = description == "Unknown" ? juce::String() : description;
    const juce::String executable =
        executablePath.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath(executablePath).getFileName();
    if (known.isEmpty())
        return executable;
    // Equal names are shown once, so a host "Foo" loaded by the executable "Foo" does not read
    // "Foo (Foo)". With the executable "foo-bin" the result is "Foo (foo-bin)".
    if (executable.isEmpty() || executable == known)
        return known;
    return known + " (" + executable + ")";
}

juce::String currentHostText()
{
    return hostText(juce::PluginHostType().getHostDescription(),
                    juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName());
}

WYNDiagnosticStore WYNDiagnosticStore::makerPreferences()
{
    const std::string domain = preferencesApplicationId("");
    WYNDiagnosticStore store;
    // The three functions capture the domain by value, since they are called long after this
    // function has returned.
    store.write = [domain](const std::string& key, const std::string& value) {
        return qzv::prefs::setPreferenceValue(domain, key, value);
    };
    store.read = [domain](const std::string& key) -> std::optional<std::string> {
        const auto value = qzv::prefs::copyPreferenceValue(domain, key);
        // A stored value of another type than string counts as missing, which makes the preference
        // check fail.
        if (const auto* text = value ? std::get_if<std::string>(&*value) : nullptr)
            return *text;
        return std::nullopt;
    };
    store.synchronise = [domain] { synchronizePreferences(domain); };
    return store;
}

juce::String wrapperTypeName(int wrapperType)
{
    // The order must follow JUCE's AudioProcessor::WrapperType, because the enum value is used
    // directly as the index: 2 is VST3, 8 is LV2. A number outside the array gives an empty text
    // instead of a read past its end.
    static const std::array<const char*, 9> names{"Undefined", "VST", "VST3", "AU", "AUv3",
                                                  "AAX", "Standalone", "Unity", "LV2"};
    return wrapperType >= 0 && wrapperType < int(names.size()) ? juce::String(names[std::size_t(wrapperType)])
                                                               : juce::String();
}

juce::String channelLayoutShortName(int32_t layoutIndex)
{
    return WYNAudioProcessor::layoutIndexToChannelSet(layoutIndex)
        .getDescription()
        .replace("Quadraphonic", "Quad")
        .replace(" Surround", "");
}

juce::String preferenceLines(const std::map<WYNUserPrefs::Prefs, WYNUserPrefs::PrefBase*>& prefs)
{
    struct Line
    {
        std::string title;
        const WYNUserPrefs::PrefBase* pref;
    };
    std::vector<Line> lines;
    // Walks the enum by number, so a preference is listed only if its id lies between these two,
    // both included. An id without an entry in the map still gets a line, with an empty title and
    // no preference, and is skipped when the text is written.
    for (int id = int(WYNUserPrefs::Prefs::AlwaysOpenAdvPane); id <= int(WYNUserPrefs::Prefs::GPUAcceleration); ++id)
    {
        const auto found = prefs.find(WYNUserPrefs::Prefs(id));
        const WYNUserPrefs::PrefBase* pref = found != prefs.end() ? found->second : nullptr;
        lines.push_back({pref != nullptr ? pref->getTitle() : std::string(), pref});
    }
    // Titles are ordered by their bytes, so capitals come before small letters. The sort is
    // stable: equal titles keep the order of their ids.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.title < b.title; });
    juce::String text;
    for (const Line& line : lines)
        if (line.pref != nullptr)
            text << juce::String::fromUTF8(line.title.c_str()) << ": "
                 << juce::String::fromUTF8(line.pref->getCurrentItemText().c_str()) << "\n";
    return text;
}

// Keys are left out on purpose when their source is absent, and the report reacts to that, either
// with "?" or by dropping the line. Storing an empty text instead would change what is shown.
DiagnosticMap collectDiagnosticInfo(const WYNDiagnosticSources& sources, bool brief)
{
    DiagnosticMap map;
    map["architecture"] = "x86_64";
    map["version"] = juce::String::fromUTF8(productVersion.c_str());
    map["format"] = sources.processor != nullptr ? wrapperTypeName(int(sources.processor->wrapperType)) : juce::String();
    if (sources.hostData)
    {
        const auto& host = *sources.hostData;
        // Stored in kHz, 44100 Hz as 44.1. The report parses this text again to work out the
        // latency in milliseconds, so a change of unit here would falsify that figure.
        map["sampleRate"] = WYNPresetURL::formatValue(host.hostSampleRate / 1000.0);
        map["bufferSize"] = juce::String(host.hostBlockSize);
        map["channels"] =
            channelLayoutShortName(host.inputLayoutIndex) + " -> " + channelLayoutShortName(host.outputLayoutIndex);
        map["latency"] = juce::String(host.latency);
    }
    map["scale"] = juce::String(sources.hostScaleFactor, 2);
    // Only when something is wrong: why the engine does not run and what the plug-in does instead.
    if (sources.processor != nullptr)
        if (const juce::String status = sources.processor->engineStatus(); status.isNotEmpty())
            map["engine"] = status;
    // Likewise a preference file that cannot be read, and is therefore never written.
    if (!sources.preferenceProblems.empty())
    {
        // Several problems are joined with blanks because the report gives them a single line.
        juce::StringArray problems;
        for (const std::string& problem : sources.preferenceProblems)
            problems.add(juce::String::fromUTF8(problem.c_str()));
        map["preferenceFiles"] = problems.joinIntoString(" ");
    }

    // Presets that are neither factory nor user presets appear in neither count. Without a preset
    // controller both counts are 0.
    int factory = 0;
    int user = 0;
    if (sources.presets != nullptr)
    {
        for (const auto& preset : sources.presets->mPresets)
            factory += preset.sourceKind == WYNPresetController::kFactory ? 1 : 0;
        for (const auto& preset : sources.presets->mPresets)
            user += preset.sourceKind == WYNPresetController::kUser ? 1 : 0;
    }
    map["numFactoryPresets"] = juce::String(factory);
    map["numUserPresets"] = juce::String(user);

    const int64_t now = sources.clockSeconds ? sources.clockSeconds() : juce::Time::currentTimeMillis() / 1000;
    map["prefsTest"] = preferenceCheck(sources.store, now);

    // The popup form prints none of the keys below, so the brief set does without reading the
    // system files and building the settings URL.
    if (!brief)
    {
        map["daw"] = sources.host ? sources.host() : juce::String();
        map["setting"] = sources.processor != nullptr ? WYNPresetURL::currentSettingsURL(*sources.processor)
                                                      : juce::String();
        const WYNSystemFacts facts = sources.system ? sources.system() : WYNSystemFacts{};
        map["model"] = facts.model;
        map["os"] = facts.os;
        map["processor"] = facts.processor;
        map["cores"] = juce::String(facts.cores);
        map["preferences"] = sources.prefs != nullptr ? preferenceLines(*sources.prefs) : juce::String();
        // The renderer decides: without it the version is ignored. With a renderer but no version,
        // the renderer stands alone without brackets.
        map["opengl"] = sources.glRenderer.isEmpty()
                            ? juce::String("Not available")
                            : sources.glVersion.isEmpty() ? sources.glRenderer
                                                          : sources.glRenderer + " (" + sources.glVersion + ")";
    }

    if (sources.store.synchronise)
        sources.store.synchronise();
    return map;
}
