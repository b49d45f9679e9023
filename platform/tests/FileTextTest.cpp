#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileText.h"
#include "platform/FileTextJson.h"
#include "platform/tests/Unprivileged.h"

namespace fs = std::filesystem;
using qzv::files::FileText;

class FileTextFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_filetext_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    fs::path mRoot;
};

namespace
{

void writeFile(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

// Only a path where nothing is counts as missing: whatever else is there and cannot be read
// whole must be told apart, so that no writer replaces it.
TEST_F(FileTextFolder, TellsMissingReadAndUnreadableApart)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        FileText::Status status;
        std::string text;
        std::string reason;
    };
    const std::string bytes("{\"a\": 1}\0tail", 13);
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, FileText::Status::Missing, "", ""},
        {"a file", [&](const fs::path& p) { writeFile(p, bytes); }, FileText::Status::Read, bytes, ""},
        {"an empty file", [](const fs::path& p) { writeFile(p, ""); }, FileText::Status::Read, "", ""},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, FileText::Status::Unreadable, "", "it is a folder"},
        {"a dangling link", [this](const fs::path& p) { fs::create_symlink(mRoot / "gone", p); },
         FileText::Status::Unreadable, "", "No such file or directory"},
        {"a pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, FileText::Status::Unreadable, "",
         "it is not a regular file"},
        {"a file in a missing folder", [](const fs::path&) {}, FileText::Status::Missing, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path file = std::string(c.what) == "a file in a missing folder" ? mRoot / "no" / "file"
                                                                                 : mRoot / c.what;
        c.make(file);
        const FileText read = qzv::files::readFileText(file);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.reason, c.reason);
    }
}

// Root reads a file of mode 000; the check runs as a user the mode binds.
TEST_F(FileTextFolder, AFileThatMayNotBeReadIsUnreadable)
{
    const fs::path file = mRoot / "locked.json";
    const std::string failures = qzv::test::runUnprivileged(mRoot, [&] {
        writeFile(file, "{\"Theme\": 1}");
        ::chmod(file.c_str(), 0);
        const FileText read = qzv::files::readFileText(file);
        std::string result;
        if (read.status != FileText::Status::Unreadable)
            result += "not unreadable; ";
        if (read.reason != "Permission denied")
            result += "reason " + read.reason + "; ";
        return result;
    });
    EXPECT_EQ(failures, "");
}

TEST_F(FileTextFolder, AFileLargerThanTheBoundIsUnreadable)
{
    const fs::path file = mRoot / "large.json";
    writeFile(file, std::string(4096, ' '));
    const FileText small = qzv::files::readFileText(file, 4095);
    EXPECT_EQ(small.status, FileText::Status::Unreadable);
    EXPECT_EQ(small.reason, "it is larger than 4095 bytes, more than any file of ours");
    EXPECT_EQ(small.text, "");
    EXPECT_EQ(qzv::files::readFileText(file, 4096).status, FileText::Status::Read);
}

namespace
{

std::string nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close)
{
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

// Copying, comparing and printing a document recurse once per level: a text nested past the bound
// never becomes one (200,000 levels took the host's stack), and one within it reads as JSON.
TEST(FileTextJson, NestingPastTheBoundIsRefusedAndWithinItRead)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
        std::string where;
    };
    const std::size_t bound = qzv::files::kMaxJsonDepth;
    const Case cases[] = {
        {"arrays at the bound", nested(bound, "[", "1", "]"), true, ""},
        {"objects at the bound", nested(bound, "{\"a\":", "1", "}"), true, ""},
        {"arrays one past it", nested(bound + 1, "[", "1", "]"), false, "nested deeper than 64 levels"},
        {"objects 200,000 deep", nested(200000, "{\"a\":", "1", "}"), false, "nested deeper than 64 levels"},
        {"arrays 200,000 deep, never closed", nested(200000, "[", "", ""), false, "nested deeper than 64 levels"},
        {"a broken text", "{\n  \"a\": 1,\n  oops}", false, "not JSON at line 3, column 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string where;
        const auto document = qzv::files::parseJsonText(c.text, false, &where);
        EXPECT_EQ(document.has_value(), c.read);
        EXPECT_EQ(where, c.where);
        if (document)
        {
            EXPECT_EQ(*document, nlohmann::json::parse(c.text));
            EXPECT_TRUE(qzv::files::printJsonText(*document, 8, "\n").has_value());
        }
    }
    EXPECT_FALSE(qzv::files::parseJsonText("{\"a\": 1} // note", false).has_value());
    EXPECT_TRUE(qzv::files::parseJsonText("{\"a\": 1} // note", true).has_value());
}

// Printing indents the levels our files use exactly as the library does, and writes deeper ones
// on one line: a deep document printed back is not much larger than its compact text (indenting
// every level made a file grow with the square of its depth).
TEST(FileTextJson, PrintingIndentsOurLevelsAndGrowsADeepDocumentLittle)
{
    const nlohmann::json ours = nlohmann::json::parse(
        R"({"KL3X": {"favorite": "u", "sections": [{"section": "User", "presets": [{"name": "Caf\u00e9", "values": {"0": 0.5,
            "1": 900.0}, "channels": [[2, 2], [1, 2]], "empty": {}, "none": []}]}]}, "XX99": [true, null, "x"]})");
    EXPECT_EQ(*qzv::files::printJsonText(ours, 8, "\n"), ours.dump(4));

    // What printing adds to the compact text is set by the indented levels, not by the depth.
    const auto overhead = [](std::size_t depth) {
        nlohmann::json deep = 1;
        for (std::size_t i = 1; i < depth; ++i)
            deep = nlohmann::json::array({deep, i});
        const std::string printed = *qzv::files::printJsonText(deep, 8, "\r\n");
        EXPECT_EQ(nlohmann::json::parse(printed), deep);
        EXPECT_GT(deep.dump(4).size(), depth * depth); // what indenting every level gives
        return printed.size() - deep.dump().size();
    };
    EXPECT_EQ(overhead(qzv::files::kMaxJsonDepth), overhead(qzv::files::kMaxJsonDepth / 2));
    EXPECT_LT(overhead(qzv::files::kMaxJsonDepth), 500u);

    nlohmann::json broken = nlohmann::json::object();
    broken["name"] = std::string("\xff\xfe");
    EXPECT_FALSE(qzv::files::printJsonText(broken, 8, "\n").has_value());
}

// One rule for the user's folders whatever the environment: a host started without HOME still
// finds the home folder the password database names (JUCE's lookup put files in another one).
TEST(UserFolders, FollowXdgThenHomeThenThePasswordDatabase)
{
    struct Saved
    {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    {
        const char* value = std::getenv(name);
        saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path database = entry->pw_dir;

    struct Case
    {
        const char* what;
        const char* home;
        const char* config;
        const char* data;
        fs::path homeFolder;
        fs::path configFolder;
        fs::path dataFolder;
    };
    const Case cases[] = {
        {"all set", "/h", "/c", "/d", "/h", "/c", "/d"},
        {"no XDG", "/h", nullptr, nullptr, "/h", "/h/.config", "/h/.local/share"},
        {"relative XDG is ignored", "/h", "c", "", "/h", "/h/.config", "/h/.local/share"},
        {"nothing set", nullptr, nullptr, nullptr, database, database / ".config", database / ".local/share"},
        {"an empty HOME", "", nullptr, nullptr, database, database / ".config", database / ".local/share"},
        {"a relative HOME", "h", nullptr, nullptr, database, database / ".config", database / ".local/share"},
    };
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        set("HOME", c.home);
        set("XDG_CONFIG_HOME", c.config);
        set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(qzv::files::homeFolder(), c.homeFolder);
        EXPECT_EQ(qzv::files::configFolder(), c.configFolder);
        EXPECT_EQ(qzv::files::dataFolder(), c.dataFolder);
    }
    for (const Saved& s : saved)
        set(s.name, s.value ? s.value->c_str() : nullptr);
}
