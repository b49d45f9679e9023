/*
 * Checks how diagnostic facts are gathered into a map of keys and texts, and the small functions
 * that shape those texts. The fixture builds a set of sources with a fixed clock, invented system
 * facts and a store in memory; a test changes the one source it is about and collects again. The
 * brief and the full collection are compared by their key sets, then by single values. One test
 * uses the real preferences instead of the store in memory, and the DiagnosticPieces tests need no
 * processor at all.
 */
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "editor/WYNDiagnosticInfo.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"
#include "platform/Preferences.h"
#include "presets/WYNPrefType.h"
#include "presets/WYNPresetController.h"

using namespace url_test;

namespace
{
// The brief keys when host data is present. Without host data four of them go, and an engine that
// does not run adds "engine", so tests start from this set and adjust it.
const std::set<std::string> kBriefKeys{"architecture", "version", "format", "sampleRate", "bufferSize", "channels",
                                       "latency", "scale", "numFactoryPresets", "numUserPresets", "prefsTest"};

// The arguments come in the order the tests vary them, while the braces below follow the struct's
// own order, block size first. The in and out values are layout indices: 0 is mono and 1 is
// stereo.
WYNDiagnosticHostData hostData(double sampleRate, int32_t block = 512, int32_t latency = 0, int32_t in = 1,
                               int32_t out = 1)
{
    return {block, sampleRate, latency, in, out};
}

// Comparing whole sets catches an extra key as well as a missing one.
std::set<std::string> keysOf(const DiagnosticMap& map)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key);
    return keys;
}

// A store in memory that can refuse writes, forget them or give back something else.
struct FakeStore
{
    // Refuse is the only mode in which the write reports failure. Forget and Garble report
    // success, so only reading the value back can expose them.
    enum class Mode { Keep, Refuse, Forget, Garble };
    Mode mode = Mode::Keep;
    std::map<std::string, std::string> values;
    int synchronised = 0;

    WYNDiagnosticStore store()
    {
        // The three functions capture this, so the FakeStore must outlive the store it hands out.
        // Assigning a new FakeStore to the same object is fine, as its address stays the same.
        WYNDiagnosticStore s;
        s.write = [this](const std::string& key, const std::string& value) {
            if (mode == Mode::Refuse)
                return false;
            if (mode != Mode::Forget)
                values[key] = mode == Mode::Garble ? value + "1" : value;
            // Garble appends a digit: 1700000000 is kept as 17000000001, still a number but not
            // the one written.
            return true;
        };
        s.read = [this](const std::string& key) -> std::optional<std::string> {
            const auto found = values.find(key);
            // A key that was never kept reads as nullopt, which is what the check meets after
            // Forget.
            return found != values.end() ? std::optional<std::string>(found->second) : std::nullopt;
        };
        s.synchronise = [this] { ++synchronised; };
        return s;
    }
};

class DiagnosticInfo : public ProcessorHome
{
protected:
    // Each call gives a fresh set, so changes made for one case do not reach the next. Host data,
    // preferences and the OpenGL texts are left unset, and a test that needs them fills them in.
    WYNDiagnosticSources sources()
    {
        WYNDiagnosticSources s;
        s.processor = mProcessor.get();
        s.presets = mProcessor->presetController().get();
        s.store = mStore.store();
        s.clockSeconds = [this] { return mNow; };
        s.system = [] { return WYNSystemFacts{"Maker Box 1", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "Some CPU @ 3.00GHz", 8}; };
        s.host = [] { return juce::String("Host (qzv_host)"); };
        return s;
    }

    FakeStore mStore;
    // A fixed time lets a test know in advance the exact text the preference check will write.
    int64_t mNow = 1700000000;
};
} // namespace

TEST_F(DiagnosticInfo, BriefSetHasTheElevenKeysAndTheFullSetAddsTheRest)
{
    auto s = sources();
    s.hostData = hostData(48000.0);
    EXPECT_EQ(keysOf(collectDiagnosticInfo(s, true)), kBriefKeys);

    std::set<std::string> full = kBriefKeys;
    // Eight more keys make nineteen. "preferences" and "opengl" are present even though these
    // sources set neither; the second then reads "Not available".
    full.insert({"daw", "setting", "model", "os", "processor", "cores", "preferences", "opengl"});
    const DiagnosticMap map = collectDiagnosticInfo(s, false);
    EXPECT_EQ(keysOf(map), full);
    EXPECT_EQ(map.at("architecture"), "x86_64");
    EXPECT_EQ(map.at("version"), "3.15.0");
    EXPECT_EQ(map.at("format"), "Undefined");
    EXPECT_EQ(map.at("daw"), "Host (qzv_host)");
    EXPECT_EQ(map.at("model"), "Maker Box 1");
    EXPECT_EQ(map.at("os"), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
    EXPECT_EQ(map.at("processor"), "Some CPU @ 3.00GHz");
    EXPECT_EQ(map.at("cores"), "8");
    EXPECT_EQ(map.at("opengl"), "Not available");
}

// A rate the engine does not run at: both sets say so, and what the plug-in does instead; a later
// preparation at a rate it runs at takes the line away again.
TEST_F(DiagnosticInfo, AnEngineThatDoesNotRunIsNamed)
{
    auto s = sources();
    s.hostData = hostData(4000.0);
    // The processor is prepared at the same rate as the host data claims, so 4000 Hz must come out
    // as "4 kHz" in the line.
    mProcessor->prepareToPlay(4000.0, 64);
    for (const bool brief : {true, false})
    {
        const DiagnosticMap map = collectDiagnosticInfo(s, brief);
        // An assertion and not an expectation, because at() on a missing key would throw in the
        // next line.
        ASSERT_EQ(map.count("engine"), 1u) << brief;
        EXPECT_TRUE(map.at("engine").contains("4 kHz")) << map.at("engine");
        EXPECT_TRUE(map.at("engine").contains("passes through unprocessed")) << map.at("engine");
    }
    // The same processor is prepared again, which shows that the engine line follows the latest
    // preparation and does not stick.
    mProcessor->prepareToPlay(48000.0, 64);
    s.hostData = hostData(48000.0);
    EXPECT_EQ(collectDiagnosticInfo(s, true).count("engine"), 0u);
}

TEST_F(DiagnosticInfo, AudioFiguresFollowTheHostData)
{
    struct Case
    {
        double sampleRate;
        int32_t block;
        int32_t latency;
        int32_t in;
        int32_t out;
        const char* rate;
        const char* channels;
    };
    // Rates are written in kHz without trailing zeros: 22050 gives "22.05" and 48000 gives "48".
    // The layout pairs cover both directions, so swapped in and out indices would fail: 0 and 1
    // must read "Mono -> Stereo".
    const std::vector<Case> cases{
        {44100.0, 512, 0, 1, 1, "44.1", "Stereo -> Stereo"},
        {48000.0, 64, 128, 0, 1, "48", "Mono -> Stereo"},
        {96000.0, 2048, 7, 0, 0, "96", "Mono -> Mono"},
        {88200.0, 1, 1, 1, 0, "88.2", "Stereo -> Mono"},
        {22050.0, 100, 3, 1, 1, "22.05", "Stereo -> Stereo"},
        {192000.0, 4096, 1000, 1, 1, "192", "Stereo -> Stereo"},
    };
    for (const Case& c : cases)
    {
        auto s = sources();
        s.hostData = hostData(c.sampleRate, c.block, c.latency, c.in, c.out);
        const DiagnosticMap map = collectDiagnosticInfo(s, true);
        EXPECT_EQ(map.at("sampleRate"), c.rate);
        EXPECT_EQ(map.at("bufferSize"), juce::String(c.block));
        EXPECT_EQ(map.at("latency"), juce::String(c.latency));
        EXPECT_EQ(map.at("channels"), c.channels);
    }
}

TEST_F(DiagnosticInfo, WithoutHostDataTheFourAudioKeysAreLeftOut)
{
    const DiagnosticMap map = collectDiagnosticInfo(sources(), true);
    for (const char* key : {"sampleRate", "bufferSize", "channels", "latency"})
        EXPECT_EQ(map.count(key), 0u) << key;
    // Eleven keys less four leaves seven, so nothing else disappears along with the audio keys.
    EXPECT_EQ(map.size(), kBriefKeys.size() - 4);
}

TEST_F(DiagnosticInfo, ScaleHasTwoDecimals)
{
    // 0.8 has no exact float form, yet it must print as "0.80"; whole numbers keep both decimals
    // too.
    for (const auto& [scale, text] : std::vector<std::pair<float, const char*>>{
             {1.0f, "1.00"}, {1.5f, "1.50"}, {2.0f, "2.00"}, {1.25f, "1.25"}, {0.8f, "0.80"}})
    {
        auto s = sources();
        s.hostScaleFactor = scale;
        EXPECT_EQ(collectDiagnosticInfo(s, true).at("scale"), text);
    }
    // With no factor set, the scale counts as 1.
    EXPECT_EQ(collectDiagnosticInfo(sources(), true).at("scale"), "1.00");
}

TEST_F(DiagnosticInfo, PresetsAreCountedBySource)
{
    WYNPresetController& presets = *mProcessor->presetController();
    // The list is emptied first so that the counts come from the loop below alone.
    presets.mPresets.clear();
    // Kind 0 is counted as factory and kind 1 as user, giving 3 and 2. The single entry of kind 2
    // must appear in neither count.
    for (int kind : {0, 1, 0, 0, 1, 2})
    {
        WYNPresetController::Preset preset;
        preset.sourceKind = kind;
        presets.mPresets.push_back(preset);
    }
    const DiagnosticMap map = collectDiagnosticInfo(sources(), true);
    EXPECT_EQ(map.at("numFactoryPresets"), "3");
    EXPECT_EQ(map.at("numUserPresets"), "2");

    auto none = sources();
    // Without a preset controller the key stays in the map with a count of zero.
    none.presets = nullptr;
    EXPECT_EQ(collectDiagnosticInfo(none, true).at("numFactoryPresets"), "0");
}

TEST_F(DiagnosticInfo, PreferenceCheckPassesOnlyWhenTheValueComesBack)
{
    const std::vector<std::pair<FakeStore::Mode, const char*>> cases{{FakeStore::Mode::Keep, "Passed"},
                                                                     {FakeStore::Mode::Refuse, "Failed"},
                                                                     {FakeStore::Mode::Forget, "Failed"},
                                                                     {FakeStore::Mode::Garble, "Failed"}};
    for (const auto& [mode, result] : cases)
    {
        // A new store for each case matters because the clock is fixed: the value kept by the
        // first case would equal the one that Forget drops, and the check would find it and pass.
        mStore = FakeStore{};
        mStore.mode = mode;
        EXPECT_EQ(collectDiagnosticInfo(sources(), true).at("prefsTest"), result);
        // Once after the write and once when the collection ends.
        EXPECT_EQ(mStore.synchronised, 2);
    }
    // An older value left in a store that now refuses writes is no pass.
    mStore = FakeStore{};
    // The planted text is exactly what the check is about to write. Reading back would therefore
    // match, and only the failed write can turn the result into "Failed".
    mStore.values[kDiagnosticPrefKey] = std::to_string(mNow);
    mStore.mode = FakeStore::Mode::Refuse;
    EXPECT_EQ(collectDiagnosticInfo(sources(), true).at("prefsTest"), "Failed");
}

TEST_F(DiagnosticInfo, PreferenceCheckWritesTheTimeIntoTheMakersDomain)
{
    auto s = sources();
    // From here on the real preferences are used, so this covers the path from the check to the
    // stored file.
    s.store = WYNDiagnosticStore::makerPreferences();
    // An empty clock function makes the collection use the system time.
    s.clockSeconds = {};
    // Milliseconds are cut to whole seconds, the unit of the stored value. A write within the same
    // second then still satisfies the lower bound.
    const int64_t before = juce::Time::currentTimeMillis() / 1000;
    EXPECT_EQ(collectDiagnosticInfo(s, true).at("prefsTest"), "Passed");
    EXPECT_EQ(collectDiagnosticInfo(s, false).at("prefsTest"), "Passed");
    // The value is fetched directly from the preferences and not through the store, so a store
    // that only remembered its own writes would not pass.
    const auto stored = qzv::prefs::copyPreferenceValue(preferencesApplicationId(""), kDiagnosticPrefKey);
    ASSERT_TRUE(stored);
    // A preference can hold several types; the check must have written text, or get_if returns
    // null.
    const auto* text = std::get_if<std::string>(&*stored);
    ASSERT_NE(text, nullptr);
    const int64_t written = std::stoll(*text);
    EXPECT_GE(written, before);
    EXPECT_LE(written, juce::Time::currentTimeMillis() / 1000);

    // A configuration folder that cannot be made (a file stands in its way, which stops the
    // super-user too) fails the check; the collection goes on.
    const auto blocker = mRoot / "not-a-folder";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // variable is pointed at it.
    std::ofstream(blocker) << "x";
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    const DiagnosticMap failed = collectDiagnosticInfo(s, false);
    EXPECT_EQ(failed.at("prefsTest"), "Failed");
    EXPECT_EQ(failed.at("version"), "3.15.0");
}

TEST_F(DiagnosticInfo, SettingIsTheCurrentPresetURL)
{
    auto s = sources();
    EXPECT_EQ(collectDiagnosticInfo(s, false).at("setting"), WYNPresetURL::currentSettingsURL(*mProcessor));
    // The sources are not rebuilt after this change: the URL has to be made from the processor's
    // values at each collection. 75 differs from the default, otherwise the pair would be left
    // out.
    setPlain(kFeedback, 75.0f);
    const juce::String setting = collectDiagnosticInfo(s, false).at("setting");
    EXPECT_TRUE(setting.startsWith(WYNPresetURL::baseAddress() + "?")) << setting;
    EXPECT_TRUE(setting.contains("fb=75")) << setting;
}

TEST_F(DiagnosticInfo, OpenGLShowsRendererAndVersion)
{
    auto s = sources();
    s.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    s.glVersion = "4.5 (Core Profile) Mesa 22.3.6";
    // The version is put in brackets after the renderer, whatever brackets either text already
    // holds.
    EXPECT_EQ(collectDiagnosticInfo(s, false).at("opengl"),
              "llvmpipe (LLVM 15.0.6, 256 bits) (4.5 (Core Profile) Mesa 22.3.6)");
    // With no version the added brackets must go as well, not stay behind empty.
    s.glVersion = {};
    EXPECT_EQ(collectDiagnosticInfo(s, false).at("opengl"), "llvmpipe (LLVM 15.0.6, 256 bits)");
}

TEST(DiagnosticPieces, WrapperTypesByJuceNumbering)
{
    // Numbers outside 0 to 8, negative ones included, give an empty name.
    const std::vector<std::pair<int, const char*>> cases{
        {0, "Undefined"}, {1, "VST"},        {2, "VST3"},  {3, "AU"}, {4, "AUv3"}, {5, "AAX"},
        {6, "Standalone"}, {7, "Unity"},     {8, "LV2"},   {9, ""},   {-1, ""},    {1000, ""}};
    for (const auto& [type, name] : cases)
        EXPECT_EQ(wrapperTypeName(type), name) << type;
    // The table above uses bare numbers; these lines tie them to JUCE's own constants and would
    // fail if the numbering moved.
    EXPECT_EQ(wrapperTypeName(juce::AudioProcessor::wrapperType_VST3), "VST3");
    EXPECT_EQ(wrapperTypeName(juce::AudioProcessor::wrapperType_LV2), "LV2");
    EXPECT_EQ(wrapperTypeName(juce::AudioProcessor::wrapperType_Standalone), "Standalone");
}

TEST(DiagnosticPieces, LayoutNamesAreShortened)
{
    EXPECT_EQ(channelLayoutShortName(0), "Mono");
    EXPECT_EQ(channelLayoutShortName(1), "Stereo");
    // The two flags prove that the loop really met these layouts. Without them the exact names
    // could go unchecked if the index table changed.
    bool sawFivePointOne = false;
    bool sawQuad = false;
    // All indices from 0 to 24 are tried because the shortening has to hold for the whole range
    // and not just for the two layouts named below.
    for (int32_t index = 0; index <= 24; ++index)
    {
        const auto set = WYNAudioProcessor::layoutIndexToChannelSet(index);
        const juce::String name = channelLayoutShortName(index);
        EXPECT_FALSE(name.contains(" Surround")) << index;
        EXPECT_FALSE(name.contains("Quadraphonic")) << index;
        if (set == juce::AudioChannelSet::create5point1())
        {
            EXPECT_EQ(name, "5.1");
            sawFivePointOne = true;
        }
        if (set == juce::AudioChannelSet::quadraphonic())
        {
            EXPECT_EQ(name, "Quad");
            sawQuad = true;
        }
    }
    EXPECT_TRUE(sawFivePointOne);
    EXPECT_TRUE(sawQuad);
}

TEST(DiagnosticPieces, HostTextPrefersTheKnownDescription)
{
    // The file name of the path stands alone when the description is empty or "Unknown", and
    // follows in brackets when both are known and differ. With neither, the text is empty.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"Unknown", "/usr/bin/qzv_host", "qzv_host"},
        {"", "/opt/Studio/studio-bin", "studio-bin"},
        {"Bitwig Studio", "/opt/bitwig/BitwigPluginHost-X64-SSE41", "Bitwig Studio (BitwigPluginHost-X64-SSE41)"},
        {"Reaper", "/opt/REAPER/Reaper", "Reaper"}, // the same name once
        {"Ardour", "", "Ardour"},
        {"Unknown", "", ""},
    };
    for (const auto& [description, path, expected] : cases)
        EXPECT_EQ(hostText(description, path), expected) << description << " " << path;
}

TEST(DiagnosticPieces, SystemTextsAreReadFromTheirFiles)
{
    // PRETTY_NAME is preferred even though it comes after NAME in the text; the next case falls
    // back to NAME.
    EXPECT_EQ(osReleaseName("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(osReleaseName("NAME=Arch\nID=arch\n"), "Arch");
    EXPECT_EQ(osReleaseName(""), "");
    // Each core has its own block, and the first "model name" is the one taken.
    EXPECT_EQ(cpuModelName("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                           "processor\t: 1\nmodel name\t: Other\n"),
              "Intel(R) Xeon(R) CPU @ 2.20GHz");
    EXPECT_EQ(cpuModelName("processor : 0\n"), "");

    // This machine: a Linux kernel, at least one core, and the processor's name when it has one.
    const WYNSystemFacts facts = readSystemFacts();
    EXPECT_TRUE(facts.os.contains("Linux")) << facts.os;
    EXPECT_GE(facts.cores, 1);
    juce::String cpuinfo = juce::File("/proc/cpuinfo").loadFileAsString();
    // Files under /proc report a size of zero, so a read that goes by the size can come back
    // empty. The stream is read to its end in that case.
    if (cpuinfo.isEmpty())
    {
        juce::FileInputStream in(juce::File("/proc/cpuinfo"));
        cpuinfo = in.openedOk() ? in.readEntireStreamAsString() : juce::String();
    }
    // The expected name goes through the same parser, so a machine whose file has no model name
    // compares empty with empty.
    EXPECT_EQ(facts.processor, cpuModelName(cpuinfo));
}

namespace
{
// A preference with a title and value of the test's choosing, for filling a registry by hand.
struct TitledPref : WYNUserPrefs::PrefBase
{
    TitledPref(std::string title, std::string value) : mTitle(std::move(title)), mValue(std::move(value)) {}
    std::string getName() const override { return mTitle; }
    std::string getTitle() const override { return mTitle; }
    std::string getCurrentItemText() const override { return mValue; }
    std::string mTitle;
    std::string mValue;
};
} // namespace

TEST_F(DiagnosticInfo, PreferenceLinesComeInTitleOrder)
{
    WYNUserPrefs prefs;
    // The window size text is taken from the object itself, while the other ten lines are fixed
    // defaults.
    const juce::String expected = juce::String("Advanced Pane: Closed in New Instances\n"
                                               "Control Granularity: Standard\n"
                                               "Dark Mode: Auto\n"
                                               "Enable Hover Markers: Enabled\n"
                                               "Enable Metering: Enabled\n"
                                               "Enable Scroll Input: Enabled\n"
                                               "Enable Tooltips: Enabled\n"
                                               "GPU Acceleration: Enabled\n"
                                               "Keyboard Focus: Single-Click\n"
                                               "Language: None\n"
                                               "Window Size: ")
                                  + juce::String(prefs.mUIScale.getCurrentItemText()) + "\n";
    EXPECT_EQ(preferenceLines(prefs.mPrefs), expected);

    auto s = sources();
    // The sources hold a pointer to this map, so prefs has to live until the collection is done.
    s.prefs = &prefs.mPrefs;
    EXPECT_EQ(collectDiagnosticInfo(s, false).at("preferences"), expected);

    // Titles decide the order, not the registry's; missing and empty entries leave no line.
    TitledPref zulu("Zulu", "1"), alpha("Alpha", "2"), mike("Mike", "3");
    // Zulu is registered under the first key listed and a null entry stands among the others. The
    // result must still run Alpha, Mike, Zulu, with no blank line for the null.
    std::map<WYNUserPrefs::Prefs, WYNUserPrefs::PrefBase*> registry{{WYNUserPrefs::Prefs::AlwaysOpenAdvPane, &zulu},
                                                                    {WYNUserPrefs::Prefs::DarkMode, nullptr},
                                                                    {WYNUserPrefs::Prefs::Metering, &alpha},
                                                                    {WYNUserPrefs::Prefs::GPUAcceleration, &mike}};
    EXPECT_EQ(preferenceLines(registry), "Alpha: 2\nMike: 3\nZulu: 1\n");
    EXPECT_EQ(preferenceLines({}), "");
}
