/*
 * Checks the preset file helpers from text to disk: JSON is laid out and parsed strictly, long
 * paths are shortened for display, and a file is replaced so that a failed write leaves the old
 * bytes in place. The disk tests work in a fresh folder from the fixture, mostly through
 * replaceFile and readText. Failures are provoked by injected writers, a read-only folder and a
 * tiny file system. The last test forks two processes that read, change and replace one file,
 * holding the file lock for the whole round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "presets/WYNPresetFiles.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace
{

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_presetfiles_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        // A test that stopped early may have left the folder read-only, and its entries could not
        // be removed then. Both calls take an error code, so cleaning up does not throw.
        fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(mRoot, error);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    fs::path mRoot;
};

} // namespace

TEST(PresetFileText, SerialiseIndentsByFourSortsKeysKeepsUtf8AndEndsLinesWithCrLf)
{
    // The product's entry is laid out; another product's stays as compact as it can be.
    json document = json::parse(R"({"KL3X": {"z": 1, "a": [0.10000000149011612, 900.0]}, "a": "Caf\u00e9",
                                    "XX99": {"b": [1, {"c": null}]}})");
    const auto text = WYNPresetFiles::serialise(document);
    ASSERT_TRUE(text.has_value());
    // Keys sort by byte value, so capitals come first: KL3X, XX99, then a. Inside KL3X, a precedes
    // z although it was written second. 900.0 keeps its fraction, and no line end follows the last
    // brace.
    EXPECT_EQ(*text, "{\r\n    \"KL3X\": {\r\n        \"a\": [\r\n"
                     "            0.10000000149011612,\r\n            900.0\r\n        ],\r\n"
                     "        \"z\": 1\r\n    },\r\n    \"XX99\": {\"b\":[1,{\"c\":null}]},\r\n"
                     "    \"a\": \"Caf\xc3\xa9\"\r\n}");
    // 0.1f widened to double is not 0.1; this is the short text that reads back as the same
    // double.
    EXPECT_EQ(json(double(0.1f)).dump(), "0.10000000149011612");

    json broken = json::object();
    // These bytes cannot occur in UTF-8. The result must be an empty optional, not an exception.
    broken["name"] = std::string("\xff\xfe");
    EXPECT_FALSE(WYNPresetFiles::serialise(broken).has_value());
}

TEST(PresetFileText, ParseRefusesCommentsAndBrokenText)
{
    EXPECT_TRUE(WYNPresetFiles::parse("{\"a\": 1}").has_value());
    EXPECT_FALSE(WYNPresetFiles::parse("{\"a\": 1} // note").has_value());
    EXPECT_FALSE(WYNPresetFiles::parse("{\"a\": ").has_value());
    // Empty text is refused like broken text, so a caller that may meet a missing file has to test
    // for it before parsing.
    EXPECT_FALSE(WYNPresetFiles::parse("").has_value());
}

TEST(PresetFileText, ElidedPathKeepsTheStartAndTheFileNameAndFitsItsLength)
{
    const std::string deep = "/tmp/very/long/folder/Tovarine/QzvUserPresets.json";  // 50 characters
    const std::string accented = "/home/\u00dcn\u00efc\u00f8d\u00e9/d\u00f6ssier/QzvUserPresets.json";  // 41
    struct Case
    {
        std::string path;
        std::size_t maxChars;
        std::string shown;
    };
    // The file name with its slash takes 20 characters and the ellipsis one. With a limit of 30,
    // 30 - 21 = 9 are left for the start, which gives "/tmp/very"; with 22 only the first slash
    // fits. With 10, the ellipsis leaves room for the last nine characters, "sets.json".
    const Case cases[] = {
        {"/a/b/QzvUserPresets.json", 30, "/a/b/QzvUserPresets.json"},
        {"/a/b/QzvUserPresets.json", 24, "/a/b/QzvUserPresets.json"},  // exactly the length
        {deep, 30, "/tmp/very\u2026/QzvUserPresets.json"},
        {deep, 22, "/\u2026/QzvUserPresets.json"},
        {deep, 21, "\u2026/QzvUserPresets.json"},  // no room for the start: the name stays
        {deep, 10, "\u2026sets.json"},             // nor for the whole name: its end stays
        {accented, 30, "/home/\u00dcn\u00ef\u2026/QzvUserPresets.json"},  // characters, not bytes
        {"QzvUserPresets.json", 10, "\u2026sets.json"},
        {deep, 1, "\u2026"},
        {deep, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WYNPresetFiles::elidedPath(c.path, c.maxChars), c.shown) << c.path << " in " << c.maxChars;

    const auto characters = [](const std::string& text) {
        // UTF-8 continuation bytes have 10 as their top two bits; counting the other bytes counts
        // the characters.
        return std::count_if(text.begin(), text.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
    };
    // The limits run past both lengths, 50 and 41, so the shortened and the untouched path are
    // both covered. The result must use the full limit, not merely stay below it.
    for (const std::string& path : {deep, accented})
        for (std::size_t max = 0; max <= 60; ++max)
        {
            const std::string shown = WYNPresetFiles::elidedPath(path, max);
            EXPECT_EQ(std::size_t(characters(shown)), std::min(max, std::size_t(characters(path)))) << shown;
            if (max >= 21)
            {
                EXPECT_TRUE(shown.ends_with("/QzvUserPresets.json")) << shown;
            }
            if (max >= 22)
            {
                EXPECT_EQ(shown.front(), '/') << shown;
            }
        }
}

TEST_F(TempFolder, ReplaceKeepsABackupAndCreatesFolders)
{
    const fs::path file = mRoot / "deep" / "er" / "presets.json";
    ASSERT_TRUE(WYNPresetFiles::replaceFile(file, "first"));
    EXPECT_EQ(WYNPresetFiles::readText(file), "first");
    // The first write had nothing to replace, so there is no backup yet; the second one keeps
    // "first".
    EXPECT_FALSE(fs::exists(WYNPresetFiles::backupPath(file)));
    ASSERT_TRUE(WYNPresetFiles::replaceFile(file, "second"));
    EXPECT_EQ(WYNPresetFiles::readText(file), "second");
    EXPECT_EQ(WYNPresetFiles::readText(WYNPresetFiles::backupPath(file)), "first");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(TempFolder, FailedWritesLeaveThePreviousFileByteForByte)
{
    const fs::path file = mRoot / "presets.json";
    const std::string before = "{\r\n    \"KL3X\": {}\r\n}";
    write(file, before);

    const WYNPresetFiles::Writer failing = [](const fs::path&, const std::string&) { return false; };
    // Accepts the call but keeps only half the bytes, as a full disk that reports no error would.
    const WYNPresetFiles::Writer truncating = [](const fs::path& p, const std::string& text) {
        // Writes 11 of the 22 bytes and passes on the result of that shorter write, so checking
        // the writer's answer alone would not reveal the loss.
        return WYNPresetFiles::writeDurably(p, text.substr(0, text.size() / 2));
    };
    for (const auto& writer : {failing, truncating})
    {
        EXPECT_FALSE(WYNPresetFiles::replaceFile(file, "a much longer new text", writer));
        EXPECT_EQ(WYNPresetFiles::readText(file), before);
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
}

TEST_F(TempFolder, ReadOnlyFolderRefusesTheWrite)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path file = mRoot / "presets.json";
    write(file, "old");
    // Only the folder loses its write permission; the file itself stays writable. Writing straight
    // over the file would therefore succeed, while replacing it needs a new entry in the folder.
    fs::permissions(mRoot, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WYNPresetFiles::replaceFile(file, "new"));
    fs::permissions(mRoot, fs::perms::owner_all);
    EXPECT_EQ(WYNPresetFiles::readText(file), "old");
}

TEST_F(TempFolder, AFullDiskLeavesThePreviousFileByteForByte)
{
    // A tiny file system of its own; where mounting is not allowed the injected writers above
    // stand in for it.
    const fs::path disk = mRoot / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no tmpfs mount here";
    struct Unmount
    {
        const fs::path& disk;
        // Runs on an early return from a failed assertion too, and before TearDown removes the
        // folder. MNT_DETACH detaches the mount even while it is in use.
        ~Unmount() { ::umount2(disk.c_str(), MNT_DETACH); }
    } unmount{disk};

    const fs::path file = disk / "presets.json";
    // The old 9000 bytes fit into the 16384 of the disk, but old and new together need 21000, so
    // the new text cannot be written beside the old one.
    const std::string before(9000, 'a');
    ASSERT_TRUE(WYNPresetFiles::replaceFile(file, before));
    EXPECT_FALSE(WYNPresetFiles::replaceFile(file, std::string(12000, 'b')));
    EXPECT_EQ(WYNPresetFiles::readText(file), before);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(TempFolder, TwoProcessesChangingTheFileUnderTheLockLoseNothing)
{
    const fs::path file = mRoot / "shared.json";
    constexpr int kEach = 40;
    const auto appendAll = [&](const std::string& who) {
        for (int i = 0; i < kEach; ++i)
        {
            // The lock spans reading, changing and replacing. If it covered the replacement alone,
            // both processes could read the same list and the later one would drop the other's
            // entry. It is released at the end of each round.
            const WYNPresetFiles::FileLock lock(file);
            if (!lock.held())
                return false;
            json document = json::array();
            // Whichever process comes first finds no file and starts from the empty array.
            if (const std::string text = WYNPresetFiles::readText(file); !text.empty())
                document = *WYNPresetFiles::parse(text);
            document.push_back(who + std::to_string(i));
            if (!WYNPresetFiles::replaceFile(file, *WYNPresetFiles::serialise(document)))
                return false;
        }
        return true;
    };
    pid_t children[2]{};
    for (int c = 0; c < 2; ++c)
    {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // _exit leaves without running the fixture's TearDown, which would delete the folder under
        // the other processes. The exit code carries the result, as a failure noted in the child
        // would not reach the parent's test.
        if (children[c] == 0)
            ::_exit(appendAll(c == 0 ? "a" : "b") ? 0 : 1);
    }
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const auto document = WYNPresetFiles::parse(WYNPresetFiles::readText(file));
    ASSERT_TRUE(document.has_value());
    // The names a0 to a39 and b0 to b39 are all different, so a lost entry leaves fewer than 80 in
    // the set.
    const std::set<std::string> entries(document->begin(), document->end());
    EXPECT_EQ(entries.size(), std::size_t(2 * kEach));
}
