#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "presets/WYNUserPrefs.h"
#include "plugin/WYNAudioProcessor.h"

class WYNPresetController;

// What the diagnostics report: named text values about the host, the audio settings, the machine
// and the preferences, gathered fresh on every call. Message thread.
using DiagnosticMap = std::map<std::string, juce::String>;

// The machine's facts as Linux offers them.
struct WYNSystemFacts
{
    juce::String model;     // DMI vendor and product name
    juce::String os;        // distribution name and kernel release
    juce::String processor; // first "model name" of /proc/cpuinfo
    int cores = 0;          // physical cores
};

// Reads /sys/class/dmi/id, /etc/os-release, uname and /proc/cpuinfo.
WYNSystemFacts readSystemFacts();
// The pieces of readSystemFacts, on given text, so they are tested on known input.
juce::String osReleaseName(const juce::String& osRelease);
juce::String cpuModelName(const juce::String& cpuinfo);

// The host as the report names it: JUCE's description of a known host, else the file name of the
// executable that loaded the plug-in; with both, the executable's name in brackets after the
// description.
juce::String hostText(const juce::String& description, const juce::String& executablePath);
juce::String currentHostText();

// The preference store of the write-and-read-back check: the maker-wide domain. Tests put a
// refusing or forgetting store in its place.
struct WYNDiagnosticStore
{
    std::function<bool(const std::string& key, const std::string& value)> write;
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void()> synchronise;

    static WYNDiagnosticStore makerPreferences();
};

// The audio settings the report shows, from the processor's published host data.
struct WYNDiagnosticHostData
{
    int32_t hostBlockSize = 0;
    double hostSampleRate = 0.0;
    int32_t latency = 0;
    int32_t inputLayoutIndex = -1;
    int32_t outputLayoutIndex = -1;
};

// Everything the collector reads, taken from the editor by its caller.
struct WYNDiagnosticSources
{
    const WYNAudioProcessor* processor = nullptr;
    // Empty until the processor has published its first audio settings (not prepared yet): the
    // four keys that depend on them are then left out, and the report shows "?".
    std::optional<WYNDiagnosticHostData> hostData;
    float hostScaleFactor = 1.0f;
    const WYNPresetController* presets = nullptr;
    const std::map<WYNUserPrefs::Prefs, WYNUserPrefs::PrefBase*>* prefs = nullptr;
    // Why the preferences are not saved (WYNUserPrefs::mStoreProblems); empty when they are.
    std::vector<std::string> preferenceProblems;
    // The OpenGL context's renderer and version strings, as the frame read them.
    juce::String glRenderer;
    juce::String glVersion;

    WYNDiagnosticStore store = WYNDiagnosticStore::makerPreferences();
    std::function<WYNSystemFacts()> system = readSystemFacts;
    std::function<juce::String()> host = currentHostText;
    // Whole seconds since 1970.
    std::function<int64_t()> clockSeconds = [] { return juce::Time::currentTimeMillis() / 1000; };
};

// The key the check writes in the maker-wide domain.
inline constexpr const char* kDiagnosticPrefKey = "Diagnostic";

// The short set (brief: the popup) or the full set (the clipboard). Both run the preference
// write-and-read-back check.
DiagnosticMap collectDiagnosticInfo(const WYNDiagnosticSources& sources, bool brief);

// Pieces of the collector, for its tests.
juce::String wrapperTypeName(int wrapperType);
juce::String channelLayoutShortName(int32_t layoutIndex);
juce::String preferenceLines(const std::map<WYNUserPrefs::Prefs, WYNUserPrefs::PrefBase*>& prefs);
