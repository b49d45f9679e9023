/*
 * Checks the preference store by writing or planting a JSON file in a fresh configuration folder,
 * reading values back by domain and key, and then looking at what is on disk. The fixture names a
 * folder that does not exist yet, so tests that plant a file create it first and the others leave
 * that to the first write. Text that does not parse may be put aside and replaced, but a file that
 * is unreadable, too deep or too large has to keep its bytes. Checks that need several writers or
 * a user bound by file modes run in forked children, which report by exit status or returned text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Preferences.h"
#include "platform/tests/PreferencesFolder.h"
#include "platform/tests/Unprivileged.h"

namespace fs = std::filesystem;
using qzv::prefs::PreferenceValue;
using qzv::test::PreferencesFolder;

namespace
{

// (Built with snprintf: g++ 12 warns falsely about chains of string additions.)
std::string keyFor(int process, int key)
{
    // Two ints take at most 11 characters each, so with the two letters and the terminator 25
    // bytes suffice. The letter between the numbers keeps pairs apart: 1 and 11 give "p1k11", 11
    // and 1 give "p11k1".
    char text[32];
    std::snprintf(text, sizeof text, "p%dk%d", process, key);
    return text;
}

} // namespace

TEST_F(PreferencesFolder, DomainFileLivesInTheConfigurationDirectory)
{
    EXPECT_EQ(qzv::prefs::preferencesDirectory(), mConfig);
    EXPECT_EQ(qzv::prefs::preferencesFile("com.tovarine.0052"), mConfig / "com.tovarine.0052.json");
    // The domain becomes a file name, so a name that is empty, starts with a dot or holds either
    // kind of slash yields an empty path.
    for (const char* bad : {"", ".hidden", "a/b", "..", "a\\b"})
        EXPECT_TRUE(qzv::prefs::preferencesFile(bad).empty()) << bad;
    EXPECT_FALSE(qzv::prefs::setPreferenceValue("../escape", "k", 1));
    // Joined to the configuration folder, "../escape" would land one level up, in the test's root,
    // so that is where a stray file would show.
    EXPECT_FALSE(fs::exists(mRoot / "escape.json"));

    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", mRoot.c_str(), 1);
    EXPECT_EQ(qzv::prefs::preferencesDirectory(), mRoot / ".config");
}

TEST_F(PreferencesFolder, ValuesKeepTheirType)
{
    const std::string domain = "com.example.test";
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue(domain, "Missing").has_value());
    ASSERT_TRUE(qzv::prefs::setPreferenceValue(domain, "Number", 42));
    ASSERT_TRUE(qzv::prefs::setPreferenceValue(domain, "Digits", std::string("42")));
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    ASSERT_TRUE(qzv::prefs::setPreferenceValue(domain, "Negative", -2147483647 - 1));

    EXPECT_EQ(qzv::prefs::copyPreferenceValue(domain, "Number"), PreferenceValue(42));
    // The text "42" would also parse as the number stored above, yet it has to come back as text.
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(domain, "Digits"), PreferenceValue(std::string("42")));
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(domain, "Negative"), PreferenceValue(-2147483647 - 1));

    // Overwriting changes the type too; other keys stay.
    ASSERT_TRUE(qzv::prefs::setPreferenceValue(domain, "Number", std::string("English")));
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(domain, "Number"), PreferenceValue(std::string("English")));
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(domain, "Digits"), PreferenceValue(std::string("42")));
    // Domains are separate files.
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue(domain + ".0052", "Digits").has_value());
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(mConfig))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(PreferencesFolder, ValuesOfOtherKindsReadAsAbsent)
{
    fs::create_directories(mConfig);
    // The first two numbers lie just outside a 32-bit int. Cutting 4294967296 down to 32 bits
    // would give 0, so they must read as absent instead of wrapping.
    std::ofstream(mConfig / "d.json") << R"({"big": 4294967296, "small": -2147483649, "fraction": 1.5,
        "flag": true, "list": [1], "none": null, "ok": 7})";
    for (const char* key : {"big", "small", "fraction", "flag", "list", "none"})
        EXPECT_FALSE(qzv::prefs::copyPreferenceValue("d", key).has_value()) << key;
    // This good value in the same file shows that the file was parsed, so the others are absent
    // because of their own kind or range.
    EXPECT_EQ(qzv::prefs::copyPreferenceValue("d", "ok"), PreferenceValue(7));
}

TEST_F(PreferencesFolder, DamagedFileIsKeptAsideAndReadsAsEmpty)
{
    fs::create_directories(mConfig);
    std::ofstream(mConfig / "d.json") << "{\"Language\": \"Eng";
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue("d", "Language").has_value());
    ASSERT_TRUE(qzv::prefs::setPreferenceValue("d", "Language", std::string("English")));
    // The cut-off text survives under the new name, so starting again from an empty document does
    // not destroy what the user had.
    EXPECT_EQ(readFile(mConfig / "d.json.damaged"), "{\"Language\": \"Eng");
    EXPECT_EQ(qzv::prefs::copyPreferenceValue("d", "Language"), PreferenceValue(std::string("English")));
}

TEST_F(PreferencesFolder, TextThatIsNotUtf8IsRefusedAndTheFileKept)
{
    ASSERT_TRUE(qzv::prefs::setPreferenceValue("d", "a", 1));
    const std::string before = readFile(mConfig / "d.json");
    // The byte C3 opens a two-byte UTF-8 sequence and nothing follows it. The write has to fail
    // before the file is touched, which the comparison with the earlier bytes shows.
    EXPECT_FALSE(qzv::prefs::setPreferenceValue("d", "b", std::string("\xC3")));
    EXPECT_EQ(readFile(mConfig / "d.json"), before);
}

TEST_F(PreferencesFolder, ConcurrentWritersFromSeveralProcessesLoseNoKey)
{
    constexpr int processes = 4;
    constexpr int keysEach = 25;
    for (int p = 0; p < processes; ++p)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child has to leave through _exit. Returning would run the fixture's TearDown, which
        // deletes the folder the other writers are using, and then carry on with the test program.
        if (pid == 0)
        {
            bool ok = true;
            // The write stands to the left of && so that it runs even after an earlier one failed,
            // while ok still remembers the failure.
            for (int k = 0; k < keysEach; ++k)
                ok = qzv::prefs::setPreferenceValue("shared", keyFor(p, k),
                                                    p * 1000 + k) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // One wait for each child, in whatever order they end. The values may be read only after this
    // loop, when no writer is left.
    for (int p = 0; p < processes; ++p)
    {
        int status = 0;
        ::wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each value names its writer and key, for example 3024 for process 3 and key 24, so a lost or
    // misplaced write shows up.
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < keysEach; ++k)
            EXPECT_EQ(qzv::prefs::copyPreferenceValue("shared", keyFor(p, k)),
                      PreferenceValue(p * 1000 + k));
}

// A domain file that exists but cannot be read is never replaced: its values read as absent,
// every write is refused and the file keeps its bytes; the problem names the file and the cause.
// The mode-000 case runs as a user the mode binds (root would read the file).
TEST_F(PreferencesFolder, AnUnreadableDomainFileIsLeftAsItIsAndWritesAreRefused)
{
    struct Case
    {
        const char* what;
        bool folder;
        const char* reason;
    };
    const Case cases[] = {{"a folder in its place", true, "(it is a folder)"},
                          {"no permission to read it", false, "(Permission denied)"}};
    const std::string bytes = "{\n    \"DarkMode\": 1,\n    \"SomethingOfTheUser\": \"kept\"\n}\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case leaves a folder where the second needs a file, so each case starts from
        // an empty configuration folder. It is made before runUnprivileged, which hands the
        // existing tree to the unprivileged user when run as root.
        fs::remove_all(mConfig);
        fs::create_directories(mConfig);
        const fs::path file = mConfig / "com.example.test.json";
        const std::string failures = qzv::test::runUnprivileged(mRoot, [&] {
            // An expectation failing in the child would not count in the parent, so failures are
            // gathered as text and returned.
            std::string result;
            if (c.folder)
                fs::create_directories(file / "inside");
            else
            {
                std::ofstream(file) << bytes;
                ::chmod(file.c_str(), 0);
            }
            if (qzv::prefs::copyPreferenceValue("com.example.test", "DarkMode").has_value())
                result += "a value was read; ";
            if (qzv::prefs::setPreferenceValue("com.example.test", "DarkMode", 0))
                result += "the write was not refused; ";
            const std::string problem = qzv::prefs::domainProblem("com.example.test");
            if (problem.find(file.string()) == std::string::npos || problem.find(c.reason) == std::string::npos
                || problem.find("left unchanged") == std::string::npos)
                result += "problem text: " + problem + "; ";
            // Reading the size needs no permission on the file itself, so this works while its
            // mode is still 000.
            if (c.folder ? !fs::is_directory(file / "inside") : fs::file_size(file) != bytes.size())
                result += "the file changed; ";
            // Unlike text that does not parse, an unreadable file is not moved aside.
            if (fs::exists(file.string() + ".damaged") || fs::exists(file.string() + ".tmp"))
                result += "a file was put aside or left behind; ";
            // The bytes can be compared only once the owner may read the file again; the size
            // alone would miss a change of equal length.
            if (!c.folder)
            {
                ::chmod(file.c_str(), 0600);
                if (readFile(file) != bytes)
                    result += "the bytes changed; ";
            }
            return result;
        });
        EXPECT_EQ(failures, "");
    }
    // A readable or missing file has no problem.
    EXPECT_EQ(qzv::prefs::domainProblem("com.example.missing"), "");
}

namespace
{

// Builds valid JSON with a plain DarkMode beside a member nested depth arrays deep. A depth of 2
// gives [0,[0,1]] for that member, and the enclosing object adds one more level.
std::string nestedMember(std::size_t depth)
{
    std::string text = "{\"DarkMode\": 1, \"SomeoneElses\": ";
    for (std::size_t i = 0; i < depth; ++i)
        text += "[0,";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i)
        text += "]";
    return text + "}";
}

} // namespace

// A file nested past any of ours (100,000 levels aborted the host when the editor opened) or
// larger than any is not ours to rewrite: its values read as absent, every write is refused, the
// bytes stay, and the problem names the file and why.
TEST_F(PreferencesFolder, AFileNestedOrSizedPastAnyOfOursIsLeftAsItIsAndReported)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    };
    // The last text is shallow, valid JSON padded with 2,097,152 spaces, so only its size can be
    // the reason to refuse it.
    const Case cases[] = {
        {"nested 100,000 deep", nestedMember(100000), "(nested deeper than 64 levels)"},
        {"nested 3,000 deep", nestedMember(3000), "(nested deeper than 64 levels)"},
        {"two megabytes", "{\"DarkMode\": 1" + std::string(2 << 20, ' ') + "}", "(it is larger than 1 MB, more than any file of ours)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(mConfig);
        fs::create_directories(mConfig);
        const fs::path file = mConfig / "d.json";
        std::ofstream(file, std::ios::binary) << c.text;
        EXPECT_FALSE(qzv::prefs::copyPreferenceValue("d", "DarkMode").has_value());
        EXPECT_FALSE(qzv::prefs::setPreferenceValue("d", "UIScale", 120));
        EXPECT_EQ(readFile(file), c.text);
        EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
        const std::string problem = qzv::prefs::domainProblem("d");
        EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

// Writing back a file of ours that holds someone else's deep member adds only what changed:
// indenting every level made a 6 kB file of 3,000 levels 36 MB.
TEST_F(PreferencesFolder, AWriteAddsLittleMoreThanWhatChanged)
{
    fs::create_directories(mConfig);
    const fs::path file = mConfig / "d.json";
    // With the outer object this makes 61 levels, still within the bound of 64, so the write is
    // accepted.
    const std::string text = nestedMember(60);
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_TRUE(qzv::prefs::setPreferenceValue("d", "UIScale", 120));
    EXPECT_EQ(qzv::prefs::copyPreferenceValue("d", "UIScale"), PreferenceValue(120));
    EXPECT_EQ(qzv::prefs::copyPreferenceValue("d", "DarkMode"), PreferenceValue(1));
    // The 200 bytes leave room for the new key and some indented outer levels; indenting all 61 by
    // four spaces would take thousands.
    EXPECT_LT(fs::file_size(file), text.size() + 200);
}
