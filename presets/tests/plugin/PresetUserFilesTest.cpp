// The user's preset files as users keep them: nested far past any file of ours (a damaged or
// hostile file, a replaced factory file), linked from a dotfiles folder, private to their owner,
// named in text that is not UTF-8, shared by many instances; and where they live when the host
// was started without HOME.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Preferences.h"
#include "presets/tests/plugin/PresetTestSupport.h"

using namespace preset_test;

namespace
{

WYNPresetController::PlainValues defaults()
{
    WYNPresetController::PlainValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterSpecs[i].mDefaultValue;
    return values;
}

std::string deepArrays(std::size_t depth)
{
    std::string text(depth, '[');
    text.push_back('1');
    text.append(depth, ']');
    return text;
}

// head, then value, then the closing brace. (Appended one by one: g++ 12 warns falsely about
// chains of string additions.)
std::string withMember(const char* head, const std::string& value)
{
    std::string text(head);
    text.append(value);
    text.push_back('}');
    return text;
}

mode_t modeOf(const fs::path& file)
{
    struct stat status{};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

// 200,000 levels took the host's stack at load (copying the legacy entry) or at the next Save
// (printing): such a file is left out whole and never rewritten, the other file's presets stay,
// and a Save says why it refuses.
TEST_F(PresetHome, FilesNestedPastAnyOfOursAreLeftOutAndNeverRewritten)
{
    const std::string user = R"({"KL3X": {"sections": [{"presets": [{"name": "mine", "uuid": "m"}]}]}})";
    const std::string factory = R"({"KL3X": {"sections": [{"presets": [{"name": "theirs", "uuid": "t"}]}]}})";
    const std::string deep = deepArrays(200000);
    struct Case
    {
        const char* what;
        std::string user;
        std::string factory;
        std::vector<std::string> names;
        bool saves;
    };
    const Case cases[] = {
        {"a legacy user file", withMember(R"({"0052": {"sections": [{"presets": [{"name": "old", "uuid": "o"}]}]}, "x": )", deep),
         factory, {"theirs"}, false},
        {"a current user file", withMember(R"({"KL3X": {"sections": [{"presets": [{"name": "old", "uuid": "o"}]}]}, "x": )", deep),
         factory, {"theirs"}, false},
        {"a legacy factory file", user,
         withMember(R"({"0052": {"sections": [{"presets": [{"name": "old", "uuid": "o"}]}]}, "x": )", deep), {"mine"}, true},
        {"a user file just past the bound", withMember(R"({"KL3X": {"x": )", withMember("", deepArrays(63))), factory,
         {"theirs"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run([this] { mProcessor.reset(); });
        fs::remove(WYNPresetFiles::backupPath(userFile()));
        writeText(userFile(), c.user);
        writeText(factoryFile(), c.factory);
        makeProcessor();
        std::string saved;
        std::string problem;
        run([&] {
            EXPECT_EQ(names(), c.names);
            saved = presets().savePreset("fresh", "", "", defaults()).toStdString();
            problem = presets().lastStoreProblem().toStdString();
        });
        EXPECT_EQ(!saved.empty(), c.saves);
        EXPECT_EQ(readText(factoryFile()), c.factory);
        if (!c.saves)
        {
            EXPECT_EQ(readText(userFile()), c.user);
            EXPECT_FALSE(fs::exists(WYNPresetFiles::backupPath(userFile())));
            EXPECT_NE(problem.find("is damaged (nested deeper than 64 levels)"), std::string::npos) << problem;
            EXPECT_NE(problem.find(userFile().string()), std::string::npos) << problem;
        }
    }
}

// The legacy migration wrote every level indented, so the file grew with the square of its
// depth (40 kB nested 20,000 deep became 3.2 GB). Now it adds the moved entry and the format's own
// indentation, and nothing that grows with the depth.
TEST_F(PresetHome, TheLegacyMigrationWritesBackLittleMoreThanItRead)
{
    std::string others = "[";
    for (int i = 0; i < 200; ++i)
    {
        if (i > 0)
            others.push_back(',');
        others.append(deepArrays(60));
    }
    others.push_back(']');
    const std::string legacy = withMember(R"({"0052": {"sections": [{"presets": [{"name": "old", "uuid": "o"}]}]}, "others": )", others);
    writeText(userFile(), legacy);
    makeProcessor();
    run([&] { EXPECT_EQ(names(), std::vector<std::string>{"old"}); });
    const std::string migrated = readText(userFile());
    ASSERT_NE(migrated, legacy);
    const auto document = WYNPresetFiles::parse(migrated);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ((*document)["KL3X"], (*document)["0052"]);
    EXPECT_EQ((*document)["others"], nlohmann::json::parse(others));
    EXPECT_LT(migrated.size(), 2 * legacy.size());
}

// A presets file kept in a dotfiles folder and linked from the data folder stays a link: Save
// changes the file it leads to (before, the link was replaced by a file of its own, and the
// dotfiles never saw another change). A file only its owner may read stays so, with its backup.
TEST_F(PresetHome, ALinkedOrPrivateUserFileKeepsItsLinkAndMode)
{
    const std::string text = R"({"KL3X": {"sections": [{"presets": [{"name": "mine", "uuid": "m"}]}]}})";
    const fs::path dotfiles = userFolder().parent_path().parent_path() / "dotfiles" / "kl52.json";
    writeText(dotfiles, text);
    fs::create_directories(userFolder());
    fs::create_symlink(dotfiles, userFile());
    ASSERT_EQ(::chmod(dotfiles.c_str(), 0600), 0);
    makeProcessor();
    run([&] { EXPECT_FALSE(presets().savePreset("fresh", "", "", defaults()).isEmpty()); });
    EXPECT_TRUE(fs::is_symlink(userFile()));
    EXPECT_EQ(fs::read_symlink(userFile()), dotfiles);
    EXPECT_NE(readText(dotfiles).find("fresh"), std::string::npos);
    EXPECT_EQ(modeOf(dotfiles), mode_t(0600));
    EXPECT_EQ(readText(WYNPresetFiles::backupPath(userFile())), text);
    EXPECT_EQ(modeOf(WYNPresetFiles::backupPath(userFile())), mode_t(0600));

    run([this] { mProcessor.reset(); });
    makeProcessor();
    run([&] { EXPECT_EQ(names(), (std::vector<std::string>{"mine", "fresh"})); });
}

// A name or note that no UTF-8 text can hold is refused saying so, not as a failed write.
TEST_F(PresetHome, ANameThatIsNotValidTextIsRefusedSayingSo)
{
    const juce::juce_wchar lone[] = {'b', 'a', 'd', 0xD800, 0};
    const juce::String invalid{juce::CharPointer_UTF32(lone)};
    makeProcessor();
    run([&] {
        EXPECT_TRUE(presets().savePreset(invalid, "", "", defaults()).isEmpty());
        const std::string problem = presets().lastStoreProblem().toStdString();
        EXPECT_NE(problem.find("The preset name is not valid text"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("could not be written"), std::string::npos) << problem;

        const juce::String uuid = presets().savePreset("good", "", "", defaults());
        ASSERT_FALSE(uuid.isEmpty());
        EXPECT_FALSE(presets().editPreset(uuid, "good", invalid));
        EXPECT_NE(presets().lastStoreProblem().indexOf("The preset note is not valid text"), -1);
        EXPECT_EQ(names(), std::vector<std::string>{"good"});
    });
    EXPECT_FALSE(fs::exists(userFile().string() + ".tmp"));
}

// Instances share what they read of a file while its text is the same: each sees the others'
// changes and any change made to the file outside, even one that keeps its length.
TEST_F(PresetHome, InstancesSharingAReadSeeEveryChangeOfTheFile)
{
    writeText(userFile(), R"({"KL3X": {"sections": [{"presets": [{"name": "AAAA", "uuid": "a"}]}]}})");
    makeProcessor();
    std::unique_ptr<WYNAudioProcessor> other;
    run([&] { other = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{}); });
    const auto namesOf = [](WYNAudioProcessor& processor) {
        std::vector<std::string> out;
        for (const auto& preset : processor.presetController()->mPresets)
            out.push_back(preset.name.toStdString());
        return out;
    };
    run([&] {
        EXPECT_EQ(namesOf(*other), std::vector<std::string>{"AAAA"});
        EXPECT_FALSE(presets().savePreset("fresh", "", "", defaults()).isEmpty());
        other->presetController()->reloadPresets();
        EXPECT_EQ(namesOf(*other), (std::vector<std::string>{"AAAA", "fresh"}));
    });
    writeText(userFile(), R"({"KL3X": {"sections": [{"presets": [{"name": "BBBB", "uuid": "a"}]}]}})");
    run([&] {
        other->presetController()->reloadPresets();
        EXPECT_EQ(namesOf(*other), std::vector<std::string>{"BBBB"});
        other.reset();
    });
}

// A host started without HOME or XDG folders: presets and preferences both live under the home
// folder the password database names (presets went to ~/.config/Tovarine, and preferences were
// not saved at all).
TEST_F(PresetHome, WithoutHomeTheFilesFollowThePasswordDatabase)
{
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path home = entry->pw_dir;
    EXPECT_EQ(WYNPresetController::defaultUserPresetPath().toStdString(),
              (home / ".local/share/Tovarine/QzvUserPresets.json").string());
    EXPECT_EQ(qzv::prefs::preferencesFile("com.tovarine"), home / ".config/com.tovarine.json");
    for (const auto& [name, value] : saved)
        if (value)
            ::setenv(name, value->c_str(), 1);
}
