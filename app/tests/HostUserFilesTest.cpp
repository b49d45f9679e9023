// The user's own files through the built plug-in, with real X input on its editor: a preference
// file or a user preset file that exists but cannot be read is left byte for byte through the
// editor's opening, a Save and a preference change, and the refusal names the file; a user preset
// file with damaged entries lists every good preset and takes a new one, which shows and becomes
// current. Unreadable by mode 000, the host runs as the unprivileged "nobody" when the tests run
// as root (root reads any file whatever its mode), or by a folder in the file's place; "nobody"
// runs copies of the host and the VST3 it can reach, wherever the build lives.

#include "app/tests/EditorPictures.h"
#include "app/tests/HostRunner.h"
#include "platform/tests/Unprivileged.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace host_test;

// The host may run as another user: it saves its pictures in the scratch folder, and they are
// copied for people to look at afterwards (keep()).
std::string pngPath(const Scratch& scratch, const std::string& name)
{
    return scratch.path(name);
}

void keep(const Scratch& scratch, const std::vector<std::string>& names)
{
    std::error_code error;
    for (const std::string& name : names)
        fs::copy_file(scratch.path(name), fs::path(QZV_HOST_EDITOR_PNG_DIR) / name, fs::copy_options::overwrite_existing,
                      error);
}

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The editor at 100 %, in the editor's design pixels: the preset bar's name opens the browser,
// whose "+" opens the Save dialog; the footer's "+" makes the window larger (a preference).
const std::vector<std::string> kSaveNamed = {"--editor-step", "click:248,323", "--editor-step", "click:12,12",
                                             "--editor-step", "type:fresh one", "--editor-step", "key:Return",
                                             "--editor-step", "wait:300"};
const std::vector<std::string> kLargerWindow = {"--editor-step", "click:484,349", "--editor-step", "wait:300"};

struct Home
{
    fs::path config;
    fs::path data;
    std::string environment() const
    {
        return "XDG_CONFIG_HOME=" + quote(config.string()) + " XDG_DATA_HOME=" + quote(data.string());
    }
};

// What "nobody" runs: the host and the VST3 copied into a folder of the temporary directory it is
// handed, since the build itself may sit where that user cannot enter (a build in root's home, a
// folder of mode 700). Made on first use, once per test program, and removed when it ends.
class UnprivilegedCopy
{
public:
    UnprivilegedCopy() : mDir(fs::temp_directory_path() / ("qzv_host_unprivileged_" + std::to_string(::getpid())))
    {
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mHost = mDir / "qzv_host";
        fs::copy_file(QZV_HOST_EXE, mHost);
        mVst3 = mDir / fs::path(QZV_VST3_BUNDLE).filename();
        fs::copy(QZV_VST3_BUNDLE, mVst3, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        qzv::test::handToUnprivilegedUser(mDir);
    }
    ~UnprivilegedCopy()
    {
        std::error_code error;
        fs::remove_all(mDir, error);
    }
    UnprivilegedCopy(const UnprivilegedCopy&) = delete;
    UnprivilegedCopy& operator=(const UnprivilegedCopy&) = delete;

    std::string host() const { return mHost.string(); }
    std::string vst3() const { return mVst3.string(); }

private:
    fs::path mDir;
    fs::path mHost;
    fs::path mVst3;
};

const UnprivilegedCopy& unprivilegedCopy()
{
    static const UnprivilegedCopy copy;
    return copy;
}

// Runs the VST3 with its editor and the steps given; as "nobody" when running as root.
HostRun runEditor(const Scratch& scratch, const Home& home, const std::string& png, std::vector<std::string> steps)
{
    const bool asNobody = ::getuid() == 0;
    std::vector<std::string> args = {asNobody ? unprivilegedCopy().vst3() : std::string(QZV_VST3_BUNDLE),
                                     "--editor-screenshot", png, "--editor-frames", "20"};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--editor-step", "shot:" + png});
    if (!asNobody)
        return runHost(scratch, args, home.environment());
    return runHost(scratch, args, home.environment(), "setpriv --reuid=65534 --regid=65534 --clear-groups",
                   unprivilegedCopy().host());
}

} // namespace

TEST(HostUserFiles, FilesThatCannotBeReadKeepTheirBytesThroughOpeningASaveAndAPreferenceChange)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    struct Case
    {
        const char* what;
        bool folder; // a folder in the files' place, else the files with mode 000
        bool deep;   // the user presets file some 400 characters deep
    };
    const Case cases[] = {{"mode 000", false, false},
                          {"a folder in their place", true, false},
                          {"a folder in their place, under a very long path", true, true}};
    const std::string shared = "{\n    \"DarkMode\": 1,\n    \"Metering\": 0,\n    \"SomeoneElses\": \"kept\"\n}\n";
    const std::string product = "{\n    \"UIScale\": 100\n}\n";
    const std::string presets = R"({"KL3X": {"sections": [{"section": "User", "presets": [{"name": "Mine A", "uuid": "a"},
        {"name": "Mine B", "uuid": "b"}]}]}, "XX99": {"another product": true}})";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        fs::path data = fs::path(scratch.dir()) / "data";
        for (int level = 0; c.deep && level < 7; ++level)
            data /= "a_folder_with_a_rather_long_name_to_make_the_path_long_" + std::to_string(level);
        const Home home{fs::path(scratch.dir()) / "config", data};
        const fs::path sharedFile = home.config / "com.tovarine.json";
        const fs::path productFile = home.config / "com.tovarine.0052.json";
        const fs::path presetFile = home.data / "Tovarine" / "QzvUserPresets.json";
        const std::vector<std::pair<fs::path, std::string>> files = {
            {sharedFile, shared}, {productFile, product}, {presetFile, presets}};
        for (const auto& [file, text] : files)
        {
            if (c.folder)
                fs::create_directories(file / "inside");
            else
                writeBytes(file, text);
        }
        qzv::test::handToUnprivilegedUser(scratch.dir());
        for (const auto& [file, text] : files)
            if (!c.folder)
                ::chmod(file.c_str(), 0);

        const std::string tag = c.deep ? "deep_folder" : c.folder ? "folder" : "mode";
        const std::string name = "user_files_unreadable_" + tag + ".png";
        const std::string refused = "user_files_unreadable_" + tag + "_refused.png";
        // Save (refused: the dialog shows why, kept for people to look at), both overlays closed
        // with Escape, then the window made larger.
        std::vector<std::string> steps = kSaveNamed;
        // The picture is taken once it stops changing: on a busy machine the typed name and the
        // refusal are drawn well after their keys.
        for (const std::string& step : {std::string("settle:10000"), "shot:" + pngPath(scratch, refused), std::string("key:Escape"),
                                        std::string("wait:200"), std::string("key:Escape"), std::string("wait:200")})
            steps.insert(steps.end(), {"--editor-step", step});
        steps.insert(steps.end(), kLargerWindow.begin(), kLargerWindow.end());
        const std::string png = pngPath(scratch, name);
        const HostRun run = runEditor(scratch, home, png, steps);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        keep(scratch, {name, refused});

        const std::string reason = c.folder ? "(it is a folder)" : "(Permission denied)";
        for (const auto& [file, text] : files)
        {
            SCOPED_TRACE(file.string());
            if (c.folder)
                EXPECT_TRUE(fs::is_directory(file / "inside"));
            else
            {
                ::chmod(file.c_str(), 0600);
                EXPECT_EQ(readBytes(file), text);
            }
            EXPECT_FALSE(fs::exists(file.string() + ".bak"));
            EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
            EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
        }
        // Every refusal names its file and why.
        EXPECT_NE(run.output.find("The preferences file " + sharedFile.string() + " cannot be read " + reason),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("The preferences file " + productFile.string() + " cannot be read " + reason),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("The presets file " + presetFile.string() + " cannot be read " + reason
                                  + ". It was left unchanged."),
                  std::string::npos)
            << run.output;
        // However long the path, the refusal's dialog keeps its title and its buttons inside
        // the window: nothing white touches the top or bottom rows of the dialog's column, the
        // title's white text is near the top and the buttons' near the bottom.
        {
            SCOPED_TRACE(refused);
            const Picture dialog = readPng(pngPath(scratch, refused));
            ASSERT_EQ(dialog.height, 360);
            const int x0 = 100, w = 360, edge = 3;
            EXPECT_EQ(dialog.count(x0, 0, w, edge, 0xffffff, 60), 0) << "the title is cut at the top";
            EXPECT_EQ(dialog.count(x0, dialog.height - edge, w, edge, 0xffffff, 60), 0)
                << "the buttons are cut at the bottom";
            EXPECT_GT(dialog.count(150, 0, 260, 40, 0xffffff, 60), 40) << "the title is drawn near the top";
            EXPECT_GT(dialog.count(150, dialog.height - 60, 260, 60 - edge, 0xffffff, 60), 40)
                << "the buttons are drawn near the bottom";
        }
        // The window still grew: the preference holds in memory for this window.
        const Picture picture = readPng(png);
        EXPECT_EQ(picture.width, 674) << "the larger window size";
    }
}

// A table of damaged user preset files: every good preset is listed (its name drawn in the
// browser's User section), a preset saved through the dialog shows and becomes current, and the
// damaged entries stay in the file as they were.
TEST(HostUserFiles, DamagedPresetEntriesHideOnlyThemselvesAndASavedPresetShows)
{
    fs::create_directories(QZV_HOST_EDITOR_PNG_DIR);
    const std::string mineA = R"({"name": "Mine A", "uuid": "a"})";
    const std::string mineB = R"({"name": "Mine B", "uuid": "b", "values": {"18": 40.0}})";
    struct Case
    {
        const char* what;
        const char* tag;
        std::string bad;
    };
    const Case cases[] = {
        {"a name that is a number", "number_name", R"({"name": 7, "values": {}})"},
        {"no name", "no_name", R"({"uuid": "c", "values": {"18": 50.0}})"},
        {"a uuid of another type", "uuid_type", R"({"name": "Mine C", "uuid": 12})"},
        {"a note of another type", "note_type", R"({"name": "Mine C", "note": ["x"]})"},
        {"an entry that is not an object", "not_object", R"("Mine C")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const Home home{fs::path(scratch.dir()) / "config", fs::path(scratch.dir()) / "data"};
        const fs::path presetFile = home.data / "Tovarine" / "QzvUserPresets.json";
        writeBytes(presetFile, "{\"KL3X\": {\"sections\": [{\"section\": \"User\", \"presets\": [" + mineA + ", " + c.bad
                                   + ", " + mineB + "]}]}}");
        qzv::test::handToUnprivilegedUser(scratch.dir());

        // The browser open on the file as it is, then after a Save.
        const std::string listedName = std::string("user_files_damaged_") + c.tag + "_listed.png";
        const std::string savedName = std::string("user_files_damaged_") + c.tag + "_saved.png";
        const std::string before = pngPath(scratch, listedName);
        const std::string after = pngPath(scratch, savedName);
        const HostRun run = runEditor(scratch, home, scratch.path("opened.png"),
                                      {"--editor-step", "click:248,323", "--editor-step", "click:40,34", "--editor-step",
                                       "wait:300", "--editor-step", "shot:" + before, "--editor-step", "click:12,12", "--editor-step", "type:fresh one",
                                       "--editor-step", "key:Return", "--editor-step", "wait:300", "--editor-step",
                                       "shot:" + after});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        keep(scratch, {listedName, savedName});

        const auto document = nlohmann::json::parse(readBytes(presetFile));
        std::vector<std::string> names;
        bool badKept = false;
        for (const auto& entry : document["KL3X"]["sections"][0]["presets"])
        {
            if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
                names.push_back(entry["name"].get<std::string>());
            badKept = badKept || entry == nlohmann::json::parse(c.bad);
        }
        EXPECT_TRUE(badKept) << "the damaged entry is in the file as it was";
        EXPECT_NE(std::find(names.begin(), names.end(), "fresh one"), names.end()) << "the new preset was saved";

        // Listed before the Save (the User section opened by a click on its header): both good
        // presets, two rows (their light background, with ink) under its header, and the next
        // section's header after them; after it, three rows.
        const Picture listed = readPng(before);
        const Picture saved = readPng(after);
        ASSERT_EQ(listed.width, 562);
        ASSERT_EQ(saved.width, 562);
        const auto rowHasText = [](const Picture& p, int y) {
            // Dark text on a row's light background (headers are darker), left of the middle.
            return p.count(20, y - 7, 200, 14, 0x231d25, 60) > 20 && p.count(400, y - 5, 80, 10, 0xF3F3F3, 4) > 700;
        };
        EXPECT_TRUE(rowHasText(listed, 55)) << "Mine A";
        EXPECT_TRUE(rowHasText(listed, 75)) << "Mine B";
        EXPECT_FALSE(rowHasText(listed, 95)) << "the next section's header, not a third row";
        EXPECT_TRUE(rowHasText(saved, 55));
        EXPECT_TRUE(rowHasText(saved, 75));
        // The current preset's row is highlighted: the new one, third in the User section.
        EXPECT_GT(saved.count(300, 90, 150, 10, 0xEEC2FA, 16), 600) << "the new preset is current";
    }
}
