// User preset files that are damaged in part, or cannot be read at all: a bad entry hides only
// itself and stays in the file as it was; a file that cannot be read is never replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/tests/Unprivileged.h"
#include "presets/tests/plugin/PresetTestSupport.h"

using namespace preset_test;
using json = nlohmann::json;

namespace
{

// A complete set with every plain value at 0.5. The save needs some set of values, and the checks
// below look at names, uuids and file text, not at these numbers.
WYNPresetController::PlainValues halves()
{
    WYNPresetController::PlainValues values;
    values.fill(0.5f);
    return values;
}

// Every preset entry of a user file that the reader skips, as text, in file order.
std::vector<std::string> skippedEntries(const std::string& text)
{
    // Entries are kept as dump() text, which is compact with sorted keys, so a rewrite that only
    // changes the file's indentation compares equal, while a lost, altered or reordered entry does
    // not.
    std::vector<std::string> entries;
    const auto document = WYNPresetFiles::parse(text);
    // The document is const, and operator[] on a const json is undefined for an absent key, so
    // contains() has to come first. Text that does not parse gives an empty list here, not a
    // failure.
    if (!document || !document->is_object() || !document->contains("KL3X") || !(*document)["KL3X"].is_object())
        return entries;
    const json& entry = (*document)["KL3X"];
    if (!entry.contains("sections"))
        return entries;
    for (const json& section : entry["sections"])
    {
        // contains() is false for anything but an object, so without this branch a bad section
        // would go uncounted. The row with the number 5 yields "section 5".
        if (!section.is_object())
        {
            entries.push_back("section " + section.dump());
            continue;
        }
        if (!section.contains("presets"))
            continue;
        // Iterating a json string yields that string once, so the "x" of the row whose presets are
        // text reaches breaksFormat as if it were an entry.
        for (const json& preset : section["presets"])
            if (WYNPresetController::breaksFormat(preset))
                entries.push_back(preset.dump());
    }
    return entries;
}

} // namespace

// A table of damaged user files: every good preset is listed, a preset saved into the file shows
// and becomes current, and the damaged entries are still in the file, unchanged.
TEST_F(PresetHome, ABadEntryHidesOnlyItselfAndStaysInTheFile)
{
    struct Case
    {
        const char* what;
        std::string file;
        // User preset names expected before the save, in file order.
        std::vector<std::string> listed;
    };
    const std::string mineA = R"({"name": "Mine A", "uuid": "a", "values": {"18": 40.0}})";
    const std::string mineB = R"({"name": "Mine B", "uuid": "b"})";
    // Puts the bad entry between the two good ones, so a reader that gave up at the bad entry
    // would lose Mine B and fail the row.
    const auto among = [&](const std::string& bad) {
        return presetFile("[{\"section\": \"User\", \"presets\": [" + mineA + ", " + bad + ", " + mineB + "]}]");
    };
    // Most rows break one preset entry; the later ones break a section or the favourite.
    // skippedEntries does not look at the favourite, so that row checks only listing and saving.
    // The row that reuses the name Mine B expects it once, from the good entry.
    const Case cases[] = {
        {"a name that is a number", among(R"({"name": 7, "values": {}})"), {"Mine A", "Mine B"}},
        {"no name", among(R"({"values": {"18": 50.0}, "uuid": "c"})"), {"Mine A", "Mine B"}},
        {"a name that is null", among(R"({"name": null})"), {"Mine A", "Mine B"}},
        {"an entry that is a number", among("12"), {"Mine A", "Mine B"}},
        {"an entry that is a list", among(R"(["Mine C"])"), {"Mine A", "Mine B"}},
        {"a note that is a number", among(R"({"name": "C", "note": 5})"), {"Mine A", "Mine B"}},
        {"a uuid that is a list", among(R"({"name": "C", "uuid": [1]})"), {"Mine A", "Mine B"}},
        {"a uuid that is null", among(R"({"name": "C", "uuid": null})"), {"Mine A", "Mine B"}},
        {"a channel pair that is an object", among(R"({"name": "C", "channels": [{"in": 2, "out": 2}]})"),
         {"Mine A", "Mine B"}},
        {"a channel count that is text", among(R"({"name": "C", "channels": [["2", 2]]})"), {"Mine A", "Mine B"}},
        {"a bad entry with the name a good one has", among(R"({"name": "Mine B", "uuid": 3})"), {"Mine A", "Mine B"}},
        {"a section that is a number",
         presetFile("[5, {\"section\": \"User\", \"presets\": [" + mineA + ", " + mineB + "]}]"), {"Mine A", "Mine B"}},
        {"a section whose presets are text",
         presetFile("[{\"section\": \"Odd\", \"presets\": \"x\"}, {\"section\": \"User\", \"presets\": [" + mineA + ", "
                    + mineB + "]}]"),
         {"Mine A", "Mine B"}},
        {"a favourite that is an object", presetFile("[{\"presets\": [" + mineA + ", " + mineB + "]}]", R"("favorite": {"a": 1})"),
         {"Mine A", "Mine B"}},
        {"bad entries only", presetFile(R"([{"presets": [{"name": 7}, {"note": "n"}]}])"), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Another product's entry shares the file and is kept.
        const std::string text = c.file.substr(0, c.file.size() - 1) + ", \"XX99\": {\"keep\": [1, 2]}}";
        // Written before the processor is built, because the list is checked straight after
        // construction with no reload in between.
        writeText(userFile(), text);
        const std::vector<std::string> skipped = skippedEntries(text);
        makeProcessor();
        // A failed ASSERT inside this lambda leaves only the lambda, so the file checks after it
        // still run for the row.
        run([&] {
            std::vector<std::string> user;
            for (const auto& preset : presets().mPresets)
                if (preset.sourceKind == WYNPresetController::kUser)
                    user.push_back(preset.name.toStdString());
            // Compared in order here. After the save both lists are sorted, since the place where
            // Fresh lands is not part of this check.
            EXPECT_EQ(user, c.listed);

            const juce::String uuid = presets().savePreset("Fresh", "", "u", halves());
            ASSERT_TRUE(uuid.isNotEmpty()) << presets().lastStoreProblem();
            // Looked up by the uuid that the save returned, so the current index and the recorded
            // last preset are both tied to this very entry.
            const auto found = presets().findPresetIndex(uuid);
            ASSERT_TRUE(found.isValid()) << "the saved preset is listed";
            ASSERT_TRUE(presets().mCurrent.isValid());
            EXPECT_EQ(presets().mCurrent.raw(), found.raw()) << "and current";
            EXPECT_EQ(mProcessor->pluginState().getLastPresetRecorded(), uuid);
            user.clear();
            for (const auto& preset : presets().mPresets)
                if (preset.sourceKind == WYNPresetController::kUser)
                    user.push_back(preset.name.toStdString());
            std::vector<std::string> expected = c.listed;
            expected.push_back("Fresh");
            std::sort(user.begin(), user.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(user, expected);
        });
        const std::string after = readText(userFile());
        // The same scan on the rewritten file. Fresh is well formed and must not add to the list.
        EXPECT_EQ(skippedEntries(after), skipped);
        const auto document = WYNPresetFiles::parse(after);
        // Guards the dereference below, and also shows that an empty result above did not come
        // from a file that no longer parses.
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ((*document)["XX99"], json::parse(R"({"keep": [1, 2]})"));
        // Destroyed on the message thread, as it was built, before the next row replaces the file.
        run([this] { mProcessor.reset(); });
    }
}

// A user file that exists but cannot be read lists nothing and is never replaced: saving,
// choosing a default and the legacy migration leave its bytes, make no backup, and the refusal
// names the file and the cause. Mode 000 is checked as a user the mode binds.
TEST_F(PresetHome, AUserFileThatCannotBeReadIsNeverReplaced)
{
    struct Case
    {
        const char* what;
        // When true, text is unused and a folder is made at the file's path.
        bool folder;
        std::string text;
        const char* reason;
    };
    const std::string current = presetFile(R"([{"presets": [{"name": "Mine A", "uuid": "a"}]}])", R"("favorite": "a")");
    // Has the old key 0052 and no KL3X, the shape that the migration would rewrite if it could
    // read it.
    const std::string legacy = R"({"0052": {"sections": [{"presets": [{"name": "Old", "uuid": "o"}]}]}, "XX99": 1})";
    const Case cases[] = {
        {"a folder in its place", true, "", "(it is a folder)"},
        {"no permission to read it", false, current, "(Permission denied)"},
        {"a legacy file without permission to read it", false, legacy, "(Permission denied)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The error_code overload does not throw. Clearing the folder matters because a folder
        // left at the file's path by the first row would block the next row's write.
        std::error_code error;
        fs::remove_all(userFolder(), error);
        fs::create_directories(userFolder());
        const fs::path file = userFile();
        // Root can read a file of mode 000, so the refusal would not occur under it. Findings are
        // gathered in one string, and an empty string means the row passed.
        const std::string failures = qzv::test::runUnprivileged(userFolder(), [&] {
            std::string result;
            if (c.folder)
                fs::create_directories(file / "inside");
            else
            {
                // The text goes in first, as mode 0 would refuse the write too.
                writeText(file, c.text);
                ::chmod(file.c_str(), 0);
            }
            WYNPresetController store(nullptr);
            store.mSources.push_back({WYNPresetController::kUser, juce::String(file.string())});
            store.reloadPresets();
            if (!store.mPresets.empty())
                result += "presets were listed; ";
            // Tried twice, so that a first refusal cannot leave state behind that lets the second
            // save through.
            for (int attempt = 0; attempt < 2; ++attempt)
                if (store.savePreset("New " + juce::String(attempt), "", "u", halves()).isNotEmpty())
                    result += "a save was not refused; ";
            const std::string problem = store.lastStoreProblem().toStdString();
            if (problem != "The presets file " + file.string() + " cannot be read " + c.reason + ". It was left unchanged.")
                result += "problem: " + problem + "; ";
            // The list is empty, so a blank preset is added to make index 0 exist; otherwise a
            // false result could just mean a bad index.
            store.mPresets.push_back({});
            if (store.setDefaultPreset(0))
                result += "the default was written; ";
            store.reloadPresets();
            if (fs::exists(WYNPresetFiles::backupPath(file)) || fs::exists(file.string() + ".tmp"))
                result += "a backup or temporary file was made; ";
            if (c.folder)
            {
                if (!fs::is_directory(file / "inside"))
                    result += "the folder changed; ";
            }
            else
            {
                ::chmod(file.c_str(), 0600);
                // The mode is restored just above because readText needs permission as well.
                if (readText(file) != c.text)
                    result += "the bytes changed; ";
            }
            return result;
        });
        EXPECT_EQ(failures, "");
    }
}
