/*
 * Runs the preset controller against real factory and user files and checks the lists it builds,
 * the values it accepts and the text it writes back. The processor reads the files while it is
 * being made, so a test sets them up first and then works on the controller inside run(). User
 * presets are listed ahead of factory ones, and the indices used throughout count through that
 * joint list. Store operations are compared with the complete expected file text, and the failure
 * tests check that a refused operation leaves the file as it was. One test forks two processes
 * that save to the same file at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "presets/tests/plugin/PresetTestSupport.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

using namespace preset_test;

namespace
{

// F-Default stores only parameter 18 while F-Wet stores 18 and 16, which lets tests tell a stored
// value from a fallback. The favourite, f-0, is the default unless a user file names another
// preset that exists.
const std::string kFactoryFixture = presetFile(
    R"([{"section": "Factory", "presets": [
          {"name": "F-Default", "uuid": "f-0", "values": {"18": 50.0}},
          {"name": "F-Wet", "uuid": "f-1", "values": {"18": 90.0, "16": 120.0}}]}])",
    R"("favorite": "f-0")");

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading fixture files

TEST_F(PresetHome, FixtureFilesGiveTheExpectedListsAndDefaults)
{
    struct Case
    {
        const char* what;
        // An empty text means that no user file is written for the case.
        std::string user;
        std::vector<std::string> names;
        std::string defaultName;
    };
    // In the channel cases a preset stays if its list is empty or one pair fits, such as [2, 2];
    // "both" stays because of its 2.9 pair. Pairs with numbers out of range are ignored: "refused
    // only" then counts as having no restriction and stays, while "refused and mono" is left with
    // [1, 2] and is dropped. A pair of the wrong kind, such as an object, drops the preset itself
    // but not the factory list after it.
    const Case cases[] = {
        {"no user file", "", {"F-Default", "F-Wet"}, "F-Default"},
        {"malformed text", "{\"KL3X\": {\"sections\": [", {"F-Default", "F-Wet"}, "F-Default"},
        {"top-level array", "[1, 2]", {"F-Default", "F-Wet"}, "F-Default"},
        {"a preset without a name is skipped alone",
         presetFile(R"([{"presets": [{"name": "U1"}, {"uuid": "x"}]}])"), {"U1", "F-Default", "F-Wet"}, "F-Default"},
        {"null note is empty, a null uuid skips its preset",
         presetFile(R"([{"presets": [{"name": "U1", "note": null}, {"name": "U2", "uuid": null}]}])"),
         {"U1", "F-Default", "F-Wet"}, "F-Default"},
        {"null fields that are allowed",
         presetFile(R"([{"section": null, "presets": [{"name": "U1", "note": null, "channels": null}]}, null])"),
         {"U1", "F-Default", "F-Wet"}, "F-Default"},
        {"channels", presetFile(R"([{"presets": [
             {"name": "stereo", "channels": [[2, 2]]}, {"name": "mono", "channels": [[1, 2]]},
             {"name": "both", "channels": [[1, 2], [2.9, 2]]}, {"name": "none", "channels": []},
             {"name": "bools", "channels": [[true, 2]]},
             {"name": "refused only", "channels": [[1e20, 2], [-1, 2]]},
             {"name": "refused and mono", "channels": [[99999999999, 2], [1, 2]]}]}])"),
         {"stereo", "both", "none", "refused only", "F-Default", "F-Wet"}, "F-Default"},
        {"a channel pair as an object skips its preset",
         presetFile(R"([{"presets": [{"name": "U1", "channels": [{"a": 1, "b": 2}]}]}])"), {"F-Default", "F-Wet"},
         "F-Default"},
        {"a section of skipped presets vanishes",
         presetFile(R"([{"section": "gone", "presets": [{"name": "mono", "channels": [[1, 2]]}]},
                        {"section": "kept", "presets": [{"name": "U1"}]}])"),
         {"U1", "F-Default", "F-Wet"}, "F-Default"},
        {"user favourite of a factory preset wins",
         presetFile(R"([{"presets": [{"name": "U1", "uuid": "u-1"}]}])", R"("favorite": "f-1")"),
         {"U1", "F-Default", "F-Wet"}, "F-Wet"},
        {"user favourite of a user preset",
         presetFile(R"([{"presets": [{"name": "U1", "uuid": "u-1"}]}])", R"("favorite": "u-1")"),
         {"U1", "F-Default", "F-Wet"}, "U1"},
        {"stale favourite", presetFile(R"([{"presets": [{"name": "U1", "uuid": "u-1"}]}])", R"("favorite": "gone")"),
         {"U1", "F-Default", "F-Wet"}, "F-Default"},
        {"favourite of a wrong type names nothing",
         presetFile(R"([{"presets": [{"name": "U1"}]}])", R"("favorite": 12)"), {"U1", "F-Default", "F-Wet"},
         "F-Default"},
        {"duplicate uuids are both listed",
         presetFile(R"([{"presets": [{"name": "D1", "uuid": "d"}, {"name": "D2", "uuid": "d"}]}])"),
         {"D1", "D2", "F-Default", "F-Wet"}, "F-Default"},
    };
    writeText(factoryFile(), kFactoryFixture);
    for (const Case& c : cases)
    {
        std::error_code error;
        // Removes the file of the case before. The error code overload is used because the file
        // may not exist, which must not throw.
        std::filesystem::remove(userFile(), error);
        if (!c.user.empty())
            writeText(userFile(), c.user);
        const std::string before = readText(userFile());
        makeProcessor();
        run([&] {
            EXPECT_EQ(names(), c.names) << c.what;
            ASSERT_FALSE(presets().mPresets.empty());
            EXPECT_EQ(presets().mPresets[presets().mDefaultIndex].name.toStdString(), c.defaultName) << c.what;
            ASSERT_TRUE(presets().mCurrent.isValid()) << c.what;
            // No preset has been recorded yet, so the default one becomes current.
            EXPECT_EQ(presets().mCurrent.raw(), presets().mDefaultIndex) << c.what;
            for (std::size_t s = 0; s < presets().mSections.size(); ++s)
            {
                // A section covers the half-open range from firstPreset up to endPreset, and each
                // preset points back to its section. Both must still agree after presets or whole
                // sections were skipped, or rows would appear under the wrong heading.
                const auto& section = presets().mSections[s];
                EXPECT_EQ(section.endPreset, section.firstPreset + section.presetCount);
                for (int p = section.firstPreset; p < section.endPreset; ++p)
                    EXPECT_EQ(presets().mPresets[std::size_t(p)].section, int(s)) << c.what;
            }
        });
        EXPECT_EQ(readText(userFile()), before) << c.what << ": the reader never rewrites a KL3X file";
        // The old processor goes away inside run() before the next case replaces the files and
        // makes another.
        run([this] { mProcessor.reset(); });
    }
}

TEST_F(PresetHome, StoredValuesAreConvertedRefusedAndLinked)
{
    // The first preset mixes good values with ones that must be refused. A float ends near 3.4e38,
    // so both 1e300 and -1e39 are too large to convert. The next two differ in parameter 32, which
    // turns linking on or off.
    writeText(factoryFile(), presetFile(R"([{"presets": [
        {"name": "values", "uuid": "v", "values": {"18": 25.0, "16": 1e300, "17": -1e39, "2": "500", "7": true,
                                                   "07": 300.0, "71": 1.0, "30": 99999.0}},
        {"name": "linked", "uuid": "l", "values": {"32": 1.0, "35": -100.0, "36": -40.0, "37": -6.0, "38": 3.0}},
        {"name": "unlinked", "uuid": "u", "values": {"32": 0.0, "35": -100.0, "36": -40.0}},
        {"name": "empty", "uuid": "e"}]}])"));
    makeProcessor();
    run([&] {
        const auto& list = presets().mPresets;
        ASSERT_EQ(list.size(), 4u);
        const auto& v = list[0].values;
        ASSERT_TRUE(v[18].isValid());
        EXPECT_FLOAT_EQ(v[18].raw(), plainToNormalised(18, 25.0f));
        EXPECT_FALSE(v[16].isValid()) << "beyond the float range";
        EXPECT_FALSE(v[17].isValid()) << "beyond the float range";
        EXPECT_FALSE(v[2].isValid()) << "a text";
        EXPECT_FALSE(v[7].isValid()) << "a boolean";
        ASSERT_TRUE(v[30].isValid()) << "out of range is kept until loading";
        EXPECT_EQ(v[30].raw(), plainToNormalised(30, 99999.0f));
        // Only 18 and 30 may count. This also proves that the key "07" is not taken for 7 and that
        // index 71, one past the last, is ignored rather than stored somewhere.
        int valid = 0;
        for (const auto& entry : v)
            valid += entry.isValid() ? 1 : 0;
        EXPECT_EQ(valid, 2);

        // With 32 at 1, linked values follow their partners whatever the file says: 36 becomes
        // 100, the -100 of 35 with its sign turned, instead of -40, and 38 takes the -6 of 37
        // instead of 3. Parameter 34 has no entry in the file, and linking does not invent one.
        // With 32 at 0, the -40 is kept.
        const auto& linked = list[1].values;
        ASSERT_TRUE(linked[36].isValid());
        EXPECT_FLOAT_EQ(linked[36].raw(), plainToNormalised(36, 100.0f));
        EXPECT_FLOAT_EQ(linked[38].raw(), linked[37].raw());
        EXPECT_FALSE(linked[34].isValid());
        EXPECT_FLOAT_EQ(list[2].values[36].raw(), plainToNormalised(36, -40.0f));
    });
}

TEST_F(PresetHome, LegacyUserFileIsMigratedAndLegacyFactoryFileIsNeverWritten)
{
    // Neither file has a "KL3X" entry, so both are read through the older "0052" one. Only the
    // user file is then rewritten.
    const std::string legacyFactory = R"({"0052": {"sections": [{"presets": [{"name": "old factory", "uuid": "of"}]}]}})";
    writeText(factoryFile(), legacyFactory);
    writeText(userFile(), R"({"0052": {"sections": [{"presets": [{"name": "old user", "uuid": "ou"}]}]}, "other": 1})");
    makeProcessor();
    run([&] { EXPECT_EQ(names(), (std::vector<std::string>{"old user", "old factory"})); });
    EXPECT_EQ(readText(factoryFile()), legacyFactory);
    const std::string migrated = readText(userFile());
    // Migration copies the old entry to "KL3X" and keeps both the original and the unrelated
    // "other" member. The text is compared in full, so it also fixes the format: CRLF line ends,
    // four spaces of indent, sorted keys and no line break at the end.
    EXPECT_EQ(migrated, "{\r\n    \"0052\": {\r\n        \"sections\": [\r\n            {\r\n"
                        "                \"presets\": [\r\n                    {\r\n"
                        "                        \"name\": \"old user\",\r\n"
                        "                        \"uuid\": \"ou\"\r\n                    }\r\n"
                        "                ]\r\n            }\r\n        ]\r\n    },\r\n"
                        "    \"KL3X\": {\r\n        \"sections\": [\r\n            {\r\n"
                        "                \"presets\": [\r\n                    {\r\n"
                        "                        \"name\": \"old user\",\r\n"
                        "                        \"uuid\": \"ou\"\r\n                    }\r\n"
                        "                ]\r\n            }\r\n        ]\r\n    },\r\n"
                        "    \"other\": 1\r\n}");
}

TEST_F(PresetHome, BuiltInFactoryPresetsAreFoundWithoutAResourceFolder)
{
    ::unsetenv("QZV_RESOURCES_DIR");
    // Made after the variable is cleared, since the source of the factory presets is settled while
    // the processor is built.
    makeProcessor();
    run([&] {
        const auto& list = presets().mPresets;
        ASSERT_GE(list.size(), 12u);
        EXPECT_GE(presets().mSections.size(), 3u);
        const auto& preset = list[presets().mDefaultIndex];
        EXPECT_EQ(preset.name, "Default");
        EXPECT_EQ(preset.uuid.toStdString(), defaultPresetUuid);
        // The built-in default must store all parameters, not just some, and must agree with the
        // parameter table. Snapping removes the rounding left by the normalised form, which is why
        // an exact comparison works here.
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            ASSERT_TRUE(preset.values[i].isValid()) << i;
            EXPECT_EQ(normalisedToSnappedPlain(int32_t(i), preset.values[i].raw()), parameterSpecs[i].mDefaultValue) << i;
        }
        for (const auto& p : list)
            EXPECT_EQ(p.sourceKind, WYNPresetController::kFactory);
        // The default preset is also recorded at the start, before the user has chosen anything.
        EXPECT_EQ(presets().getLastPresetRecorded().toStdString(), defaultPresetUuid);
    });
}

TEST_F(PresetHome, AResourceFolderWithoutTheFactoryFileLeavesTheBuiltInPresets)
{
    fs::remove(factoryFile());
    // An empty path is the answer that stands for the built-in presets; the folder itself still
    // exists here.
    EXPECT_EQ(WYNPresetController::factoryPresetPath(), juce::String()) << "the built-in copy";
    makeProcessor();
    run([&] {
        const auto& list = presets().mPresets;
        ASSERT_GE(list.size(), 12u);
        EXPECT_EQ(list[presets().mDefaultIndex].uuid.toStdString(), defaultPresetUuid);
        for (const auto& p : list)
            EXPECT_EQ(p.sourceKind, WYNPresetController::kFactory);
    });
}

TEST_F(PresetHome, AFactoryFileInTheResourceFolderTakesThePlaceOfTheBuiltInOne)
{
    writeText(factoryFile(), kFactoryFixture);
    EXPECT_EQ(WYNPresetController::factoryPresetPath().toStdString(), factoryFile().string());
    makeProcessor();
    // Exactly two names: the file replaces the built-in list and is not added to it.
    run([&] { EXPECT_EQ(names(), (std::vector<std::string>{"F-Default", "F-Wet"})); });
}

TEST_F(PresetHome, ProcessorDefaultsFollowTheDefaultPreset)
{
    writeText(factoryFile(), kFactoryFixture);
    auto& processor = makeProcessor();
    run([&] {
        EXPECT_FLOAT_EQ(processor.getParameterByIndex(18)->getDefaultPlain(), 50.0f);
        // F-Default has no value for 16, so its default comes from the parameter table. After the
        // change to F-Wet, which stores 120, the preset's value takes over.
        EXPECT_FLOAT_EQ(processor.getParameterByIndex(16)->getDefaultPlain(), parameterSpecs[16].mDefaultValue);
        bool signalled = false;
        struct Probe : WYNSignals::Trackable
        {
            bool* flag;
            void hit() { *flag = true; }
        } probe;
        // The pointer has to be set before connecting, because hit() writes through it. Connecting
        // after construction means that only the change made below can raise the flag.
        probe.flag = &signalled;
        presets().mDefaultPresetChanged.connect(&probe, &Probe::hit);
        ASSERT_TRUE(presets().setDefaultPreset(1));
        EXPECT_TRUE(signalled);
        EXPECT_EQ(presets().mDefaultIndex, 1u);
        EXPECT_FLOAT_EQ(processor.getParameterByIndex(18)->getDefaultPlain(), 90.0f);
        EXPECT_FLOAT_EQ(processor.getParameterByIndex(16)->getDefaultPlain(), 120.0f);
        EXPECT_FALSE(presets().setDefaultPreset(1)) << "already the default";
    });
}

// ---------------------------------------------------------------------------------------------
// Store operations

namespace
{

// The expected text of a user file holding the given presets in its "User" section, each with
// every parameter at plain value 1.0 and url "u", as the preset files are written.
struct Golden
{
    std::string name, note, uuid;
};

std::string goldenUserFile(const std::vector<Golden>& presets, const std::string& favourite = "")
{
    // Keys are sorted as text, not as numbers, so "10" comes before "2". The 71 entries cover
    // parameters 0 to 70.
    std::vector<std::string> keys;
    for (int i = 0; i < 71; ++i)
        keys.push_back(std::to_string(i));
    std::sort(keys.begin(), keys.end());
    std::string values;
    for (std::size_t k = 0; k < keys.size(); ++k)
        values += "                            \"" + keys[k] + "\": 1.0" + (k + 1 < keys.size() ? ",\r\n" : "\r\n");
    std::string text = "{\r\n    \"KL3X\": {\r\n";
    // The favourite is left out altogether when empty. When present it stands before "sections",
    // as members are written in alphabetical order.
    if (!favourite.empty())
        text += "        \"favorite\": \"" + favourite + "\",\r\n";
    text += "        \"sections\": [\r\n            {\r\n"
            "                \"about\": \"User presets. Hooray!\\n\",\r\n"
            "                \"presets\": [";
    for (std::size_t p = 0; p < presets.size(); ++p)
        text += std::string(p == 0 ? "\r\n" : ",\r\n") + "                    {\r\n"
                + "                        \"name\": \"" + presets[p].name + "\",\r\n"
                + "                        \"note\": \"" + presets[p].note + "\",\r\n"
                + "                        \"url\": \"u\",\r\n"
                + "                        \"uuid\": \"" + presets[p].uuid + "\",\r\n"
                + "                        \"values\": {\r\n" + values + "                        }\r\n"
                + "                    }";
    // An empty list closes on the line where it opened; otherwise the bracket gets a line of its
    // own.
    text += presets.empty() ? "]" : "\r\n                ]";
    text += ",\r\n                \"section\": \"User\"\r\n            }\r\n        ]\r\n    }\r\n}";
    return text;
}

// Gives every parameter the value that the expected file text shows as 1.0, so any preset saved
// with it can be compared with goldenUserFile().
WYNPresetController::PlainValues ones()
{
    WYNPresetController::PlainValues values;
    values.fill(1.0f);
    return values;
}

} // namespace

TEST_F(PresetHome, StoreOperationsWriteTheExpectedUserFile)
{
    writeText(factoryFile(), kFactoryFixture);
    makeProcessor();
    run([&] {
        auto& p = presets();
        // The uuid is made during the save and returned, so the expected text can only be built
        // afterwards. An empty answer would mean that the save failed.
        const juce::String a = p.savePreset("Alpha", "first", "u", ones());
        ASSERT_TRUE(a.isNotEmpty());
        EXPECT_EQ(readText(userFile()), goldenUserFile({{"Alpha", "first", a.toStdString()}}));
        EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "F-Default", "F-Wet"}));
        ASSERT_TRUE(p.mCurrent.isValid());
        // The new preset becomes current at index 0, because user presets come before the two
        // factory ones.
        EXPECT_EQ(p.mCurrent.raw(), 0u);
        EXPECT_FALSE(p.mModified);

        const juce::String b = p.savePreset("Beta", "", "u", ones());
        EXPECT_EQ(readText(userFile()), goldenUserFile({{"Alpha", "first", a.toStdString()}, {"Beta", "", b.toStdString()}}));

        ASSERT_TRUE(p.editPreset(a, "Alpha 2", "renamed"));
        EXPECT_EQ(readText(userFile()),
                  goldenUserFile({{"Alpha 2", "renamed", a.toStdString()}, {"Beta", "", b.toStdString()}}));
        // Nothing to change is done, and nothing is written (the backup still holds the file
        // before the rename).
        const std::string backup = readText(WYNPresetFiles::backupPath(userFile()));
        EXPECT_TRUE(p.editPreset(a, "Alpha 2", "renamed"));
        EXPECT_EQ(readText(WYNPresetFiles::backupPath(userFile())), backup);

        // Beta is at index 1 after Alpha and moves to 0. Indices change with each such operation,
        // so the calls below look them up by uuid again.
        ASSERT_TRUE(p.movePreset(p.findPresetIndex(b).get(), 0));
        EXPECT_EQ(readText(userFile()),
                  goldenUserFile({{"Beta", "", b.toStdString()}, {"Alpha 2", "renamed", a.toStdString()}}));
        EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "Alpha 2", "F-Default", "F-Wet"}));

        ASSERT_TRUE(p.setDefaultPreset(p.findPresetIndex(a).get()));
        EXPECT_EQ(readText(userFile()), goldenUserFile({{"Beta", "", b.toStdString()}, {"Alpha 2", "renamed", a.toStdString()}},
                                                       a.toStdString()));

        // Deleting the default preset leaves its uuid as the favourite in the user file. As it
        // matches no preset any more, the factory file's own favourite, f-0, decides again.
        ASSERT_TRUE(p.deletePreset(p.findPresetIndex(a).get()));
        EXPECT_EQ(readText(userFile()), goldenUserFile({{"Beta", "", b.toStdString()}}, a.toStdString()));
        EXPECT_EQ(p.mPresets[p.mDefaultIndex].name, "F-Default") << "the stale favourite matches nothing";
        // The backup holds the file as it was just before the last write, so the deleted preset is
        // still in it.
        EXPECT_EQ(readText(WYNPresetFiles::backupPath(userFile())),
                  goldenUserFile({{"Beta", "", b.toStdString()}, {"Alpha 2", "renamed", a.toStdString()}}, a.toStdString()));
    });
}

TEST_F(PresetHome, OneUuidOneEntry)
{
    writeText(factoryFile(), kFactoryFixture);
    makeProcessor();
    run([&] {
        auto& p = presets();
        const juce::String first = p.savePreset("Same", "", "u", ones());
        // Saving under a name already in the user section replaces that entry and gives it a new
        // uuid, so the first uuid no longer finds anything.
        const juce::String second = p.savePreset("Same", "", "u", ones());
        EXPECT_EQ(names(), (std::vector<std::string>{"Same", "F-Default", "F-Wet"}));
        EXPECT_FALSE(p.findPresetIndex(first).isValid());
        EXPECT_TRUE(p.findPresetIndex(second).isValid());

        // Replacing a factory preset mints a uuid of its own for the user's copy.
        const juce::String stored = p.replacePreset("f-1", "F-Wet", "mine", "u", ones());
        // The user's copy joins the list without hiding the factory preset, so F-Wet appears
        // twice.
        ASSERT_EQ(names(), (std::vector<std::string>{"Same", "F-Wet", "F-Default", "F-Wet"}));
        // Copied by value: the operations below change the preset list, and a reference into it
        // might not survive them.
        const auto copy = p.mPresets[1];
        EXPECT_EQ(copy.sourceKind, WYNPresetController::kUser);
        EXPECT_NE(copy.uuid, "f-1");
        EXPECT_EQ(stored, copy.uuid) << "the answer names the copy";
        // A user preset keeps its uuid.
        EXPECT_EQ(p.replacePreset(second, "Same", "again", "u", ones()), second);
        EXPECT_EQ(p.mPresets[p.findPresetIndex("f-1").get()].sourceKind, WYNPresetController::kFactory);

        // Updating keeps name, note and uuid, wherever the preset lives in the user file.
        auto values = ones();
        // One value differs from the rest, so the check below can tell the new values from those
        // stored by the replacement.
        values[18] = 77.0f;
        ASSERT_TRUE(p.updatePreset(copy.uuid, "u2", values));
        // Looked up again after the update, because an earlier index or reference may no longer
        // match the list.
        const auto& updated = p.mPresets[p.findPresetIndex(copy.uuid).get()];
        EXPECT_EQ(updated.name, "F-Wet");
        EXPECT_EQ(updated.note, "mine");
        EXPECT_FLOAT_EQ(normalisedToPlain(18, updated.values[18].get()), 77.0f);
        EXPECT_EQ(names().size(), 4u);
    });
}

TEST_F(PresetHome, OperationsOnUnknownUuidsOrIndicesChangeNothing)
{
    writeText(factoryFile(), kFactoryFixture);
    // The rows are 0 for the preset without a uuid, 1 for U1, and 2 and 3 for the factory presets.
    // The index-based calls below rely on this order.
    writeText(userFile(), presetFile(R"([{"presets": [{"name": "no uuid"}, {"name": "U1", "uuid": "u-1"}]}])"));
    makeProcessor();
    const std::string before = readText(userFile());
    run([&] {
        auto& p = presets();
        const auto listBefore = names();
        EXPECT_FALSE(p.loadPresetByUuid("unknown"));
        // An empty uuid must match nothing, even though row 0 has none; otherwise it would load
        // that preset by accident.
        EXPECT_FALSE(p.loadPresetByUuid(""));
        EXPECT_FALSE(p.selectPresetByUuid("unknown", true));
        EXPECT_FALSE(p.editPreset("unknown", "x", "y"));
        EXPECT_FALSE(p.updatePreset("unknown", "u", ones()));
        EXPECT_FALSE(p.updatePreset("f-1", "u", ones())) << "a factory preset is not updated";
        EXPECT_FALSE(p.deletePreset(99));
        EXPECT_FALSE(p.deletePreset(0)) << "a row without uuid names no entry";
        EXPECT_FALSE(p.deletePreset(2)) << "a factory preset is not in the user file";
        EXPECT_FALSE(p.movePreset(99, 0));
        EXPECT_FALSE(p.setDefaultPreset(99));
        EXPECT_FALSE(p.loadPreset(99, 1, true));
        // The two lookups answer differently for an unknown uuid: the note comes back invalid,
        // while the name is a text that can be shown as it is.
        EXPECT_FALSE(p.getPresetNoteForUuid("unknown").isValid());
        EXPECT_EQ(p.getPresetNameForUuid("unknown"), "None");
        EXPECT_TRUE(p.loadPreset(0, 1, true)) << "a row without uuid loads by index";
        EXPECT_EQ(names(), listBefore);
    });
    // Read after all the calls, so one comparison shows that none of them wrote to the file.
    EXPECT_EQ(readText(userFile()), before);
}

TEST_F(PresetHome, FailedWritesReportFailureAndKeepThePreviousFile)
{
    writeText(factoryFile(), kFactoryFixture);
    makeProcessor();
    // Declared outside run() because the uuid is needed again in the second block.
    juce::String kept;
    run([&] { kept = presets().savePreset("Kept", "", "u", ones()); });
    const std::string before = readText(userFile());
    ASSERT_FALSE(before.empty());

    run([&] {
        auto& p = presets();
        // Every write goes through mWriter, so replacing it makes each operation fail at its last
        // stage. The list must then stay as it was too, or it would show changes that the file
        // does not hold; that is also why looking up the kept uuid goes on working.
        p.mWriter = [](const std::filesystem::path&, const std::string&) { return false; }; // a full disk
        EXPECT_TRUE(p.savePreset("Lost", "", "u", ones()).isEmpty());
        EXPECT_FALSE(p.editPreset(kept, "Renamed", ""));
        EXPECT_FALSE(p.deletePreset(p.findPresetIndex(kept).get()));
        EXPECT_FALSE(p.setDefaultPreset(p.findPresetIndex(kept).get()));
        EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "F-Default", "F-Wet"}));
        p.mWriter = WYNPresetFiles::writeDurably;
    });
    EXPECT_EQ(readText(userFile()), before);

    // The superuser is not bound by permission bits, so this part would not fail as intended when
    // run as root.
    if (::geteuid() != 0)
    {
        // Write permission is taken from the folder, not from the file: without it no new file can
        // be created there or renamed into place.
        std::filesystem::permissions(userFolder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        run([&] { EXPECT_TRUE(presets().savePreset("Lost", "", "u", ones()).isEmpty()); });
        // Given back before anything else, so that files in the folder can be written and removed
        // again.
        std::filesystem::permissions(userFolder(), std::filesystem::perms::owner_all);
        EXPECT_EQ(readText(userFile()), before);
    }
}

TEST_F(PresetHome, UnusableUserFileShapesAreLeftAlone)
{
    writeText(factoryFile(), kFactoryFixture);
    struct Case
    {
        std::string text;
        bool favouriteFits; // the favourite needs only an object product entry
        const char* where;  // what the refusal says is damaged
    };
    // Lines and columns count from 1. In "not json" the n could still begin null, so the error is
    // at column 2. In the last text the second line has two spaces, the six characters of the
    // quoted key, a colon, a space and a brace, which puts the stray comma at column 12; the CRLF
    // before it counts as one line break.
    const Case cases[] = {{"[1]", false, "(its top level is not an object)"},
                          {"{\"KL3X\": {\"sections\": {\"a\": 1}}}", true, "(its \"sections\" member is not a list)"},
                          {"{\"KL3X\": 5}", false, "(its \"KL3X\" entry is not an object)"},
                          {"not json", false, "(not JSON at line 1, column 2)"},
                          {"{\r\n  \"KL3X\": {,\r\n}", false, "(not JSON at line 2, column 12)"}};
    for (const Case& c : cases)
    {
        writeText(userFile(), c.text);
        makeProcessor();
        run([&] {
            EXPECT_TRUE(presets().savePreset("New", "", "u", ones()).isEmpty()) << c.text;
            // Which file, what is wrong with it and that it was left as it was.
            EXPECT_EQ(presets().lastStoreProblem().toStdString(),
                      "The presets file " + userFile().string() + " is damaged " + c.where + ". It was left unchanged.");
        });
        EXPECT_EQ(readText(userFile()), c.text);
        // Index 1 is F-Wet, as none of these files adds a user preset. Setting a favourite does
        // not touch "sections", so a wrong shape there does not stop it, and in that case the file
        // does change.
        run([&] { EXPECT_EQ(presets().setDefaultPreset(1), c.favouriteFits) << c.text; });
        if (!c.favouriteFits)
        {
            EXPECT_EQ(readText(userFile()), c.text);
        }
        run([this] { mProcessor.reset(); });
    }
}

TEST_F(PresetHome, TwoProcessesSavingAtOnceLoseNothing)
{
    constexpr int kEach = 25;
    pid_t children[2]{};
    for (int c = 0; c < 2; ++c)
    {
        // Forked before this test makes a processor, because only the calling thread lives on in a
        // child. Each child leaves through _exit, which skips the exit handlers and keeps it from
        // going on with the parent's tests.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0)
        {
            // A store of its own in the child process, on the same user file.
            WYNPresetController store(nullptr);
            // The store has no processor and gets its only source by hand, so both children read
            // and write the same user file and nothing else.
            store.mSources.push_back({WYNPresetController::kUser, juce::String(userFile().string())});
            // The loop stops at the first failed save, and the exit status carries the result to
            // the parent, since a failed check in a child would not be counted there.
            bool ok = true;
            for (int i = 0; i < kEach && ok; ++i)
                ok = store.savePreset("p" + juce::String(c) + "-" + juce::String(i), "", "u", ones()).isNotEmpty();
            ::_exit(ok ? 0 : 1);
        }
    }
    // Both children must have finished before the processor below reads the file. WIFEXITED tells
    // a normal exit from an end by a signal, for which the exit status has no meaning.
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    makeProcessor();
    run([&] {
        // All names differ, from p0-0 to p1-24, so the set must hold 50. If both processes read
        // the same text and then wrote in turn, the later write would drop the other's preset and
        // the count would fall short.
        std::set<std::string> listed;
        for (const auto& preset : presets().mPresets)
            if (preset.sourceKind == WYNPresetController::kUser)
                listed.insert(preset.name.toStdString());
        EXPECT_EQ(listed.size(), std::size_t(2 * kEach));
    });
}

TEST_F(PresetHome, SelectionAndSectionsAcrossReloads)
{
    // The two presets differ in parameter 18, 50 against 70, so its value shows whether a preset
    // was really loaded or only made current.
    writeText(factoryFile(), presetFile(R"([{"section": "A", "presets": [{"name": "A1", "uuid": "a-1", "values": {"18": 50.0}}]},
                                           {"section": "B", "presets": [{"name": "B1", "uuid": "b-1", "values": {"18": 70.0}}]}])",
                                        R"("favorite": "a-1")"));
    auto& processor = makeProcessor();
    run([&] {
        auto& p = presets();
        EXPECT_TRUE(p.mSections[0].expanded) << "the section of the current preset opens";
        EXPECT_FALSE(p.mSections[1].expanded);

        // A recorded preset becomes current on reload without its values, the flag kept.
        processor.pluginState().setLastPresetRecorded("b-1");
        // Set by hand, as nothing has been changed: a reload that recomputed or cleared the flag
        // would show up below.
        p.mModified = true;
        p.reloadPresets();
        EXPECT_EQ(p.mCurrent.get(), 1u);
        EXPECT_TRUE(p.mModified);
        // Still the 50 of A1 and not the 70 of B1, so the reload moved the selection without
        // loading.
        EXPECT_FLOAT_EQ(normalisedToPlain(18, processor.getParameterByIndex(18)->getValue()), 50.0f);
        EXPECT_TRUE(p.mSections[0].expanded) << "kept by name";
        EXPECT_TRUE(p.mSections[1].expanded);
        EXPECT_EQ(p.getLastRecordedPresetName(), "B1");

        // A saved preset that is then deleted: the default becomes current, the flag recomputed.
        const juce::String mine = p.savePreset("Mine", "", "u", {});
        // The preset was saved with empty braces, which give every parameter the plain value 0.
        // Saving makes it current, and the processor takes those values on, as the last check
        // shows.
        ASSERT_EQ(p.mCurrent.get(), p.findPresetIndex(mine).get());
        juce::String shownName;
        struct Probe : WYNSignals::Trackable
        {
            juce::String* name;
            void named(const juce::String& n, bool) { *name = n; }
        } probe;
        // Set before the edit, because named() writes through the pointer. Renaming the current
        // preset has to report the new name, or the display would go on showing the old one.
        probe.name = &shownName;
        p.mPresetNameChanged.connect(&probe, &Probe::named);
        ASSERT_TRUE(p.editPreset(mine, "Mine 2", ""));
        EXPECT_EQ(shownName, "Mine 2");
        ASSERT_TRUE(p.deletePreset(p.findPresetIndex(mine).get()));
        // Deleting the current preset selects the default without loading it. Parameter 18 stays
        // at 0 while A1 stores 50, and the flag has to say so.
        EXPECT_EQ(p.mCurrent.get(), p.mDefaultIndex);
        EXPECT_EQ(p.mPresets[p.mCurrent.get()].name, "A1");
        EXPECT_TRUE(p.mModified) << "all parameters at 0 differ from A1";
        EXPECT_FLOAT_EQ(normalisedToPlain(18, processor.getParameterByIndex(18)->getValue()), 0.0f);
    });
}
