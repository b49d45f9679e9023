// Replacing a user's file: the write never leaves it half done, a symbolic link stays a link
// whose target gets the new text, and the file and its backup keep their mode and owner.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/DurableFile.h"
#include "platform/tests/Unprivileged.h"

namespace fs = std::filesystem;
using qzv::files::Backup;

class DurableFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_durable_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static mode_t modeOf(const fs::path& file)
    {
        struct stat status{};
        return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    fs::path mRoot;
};

// A presets file kept in a dotfiles folder and linked from where the plug-in looks (relative and
// absolute links, and a link to a link): the links stay, their target changes, and the backup
// beside the link holds the previous bytes as a file of its own.
TEST_F(DurableFolder, ALinkStaysALinkAndItsTargetIsReplaced)
{
    struct Case
    {
        const char* what;
        bool relative;
        bool chain;
    };
    const Case cases[] = {{"an absolute link", false, false}, {"a relative link", true, false}, {"a link to a link", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path dotfiles = mRoot / c.what / "dotfiles";
        const fs::path target = dotfiles / "presets.json";
        const fs::path file = mRoot / c.what / "Tovarine" / "QzvUserPresets.json";
        write(target, "old");
        fs::create_directories(file.parent_path());
        fs::path linkTo = c.relative ? fs::path("../dotfiles/presets.json") : target;
        if (c.chain)
        {
            fs::create_symlink(target, dotfiles / "current.json");
            linkTo = dotfiles / "current.json";
        }
        fs::create_symlink(linkTo, file);

        ASSERT_TRUE(qzv::files::replaceFileText(file, "new", Backup::Keep));
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), linkTo);
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(read(file), "new");
        const fs::path backup = qzv::files::backupPathOf(file);
        EXPECT_FALSE(fs::is_symlink(backup));
        EXPECT_EQ(read(backup), "old");
        EXPECT_FALSE(fs::exists(target.string() + ".tmp"));

        ASSERT_TRUE(qzv::files::replaceFileText(file, "newer", Backup::Keep));
        EXPECT_EQ(read(target), "newer");
        EXPECT_EQ(read(backup), "new");
    }
}

TEST_F(DurableFolder, ALinkToNothingIsRefusedAndKept)
{
    const fs::path file = mRoot / "QzvUserPresets.json";
    fs::create_symlink(mRoot / "gone" / "presets.json", file);
    EXPECT_FALSE(qzv::files::replaceFileText(file, "new", Backup::Keep));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_FALSE(fs::exists(mRoot / "gone"));
}

// A file only its owner may read stays so, and so does its backup; a new file gets the mode the
// process's umask gives; the owner and group stay where the process may keep them (as root, a
// file of another user stays that user's).
TEST_F(DurableFolder, TheModeAndOwnerOfTheFileAndItsBackupStay)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0444)})
    {
        SCOPED_TRACE(mode);
        const fs::path file = mRoot / ("mode" + std::to_string(mode)) / "file.json";
        write(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(qzv::files::replaceFileText(file, "new", Backup::Keep));
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_EQ(modeOf(qzv::files::backupPathOf(file)), mode);
        EXPECT_EQ(read(file), "new");
    }

    const mode_t mask = ::umask(022);
    const fs::path fresh = mRoot / "fresh" / "file.json";
    ASSERT_TRUE(qzv::files::replaceFileText(fresh, "new", Backup::Keep));
    EXPECT_EQ(modeOf(fresh), mode_t(0644));
    EXPECT_FALSE(fs::exists(qzv::files::backupPathOf(fresh)));
    ::umask(077);
    const fs::path strict = mRoot / "strict" / "file.json";
    ASSERT_TRUE(qzv::files::replaceFileText(strict, "new", Backup::None));
    EXPECT_EQ(modeOf(strict), mode_t(0600));
    ::umask(mask);

    if (::getuid() == 0)
    {
        const fs::path theirs = mRoot / "theirs" / "file.json";
        write(theirs, "old");
        ASSERT_EQ(::chown(theirs.c_str(), qzv::test::kUnprivilegedId, qzv::test::kUnprivilegedId), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
        ASSERT_TRUE(qzv::files::replaceFileText(theirs, "new", Backup::Keep));
        for (const fs::path& p : {theirs, qzv::files::backupPathOf(theirs)})
        {
            struct stat status{};
            ASSERT_EQ(::stat(p.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, qzv::test::kUnprivilegedId) << p;
            EXPECT_EQ(status.st_gid, qzv::test::kUnprivilegedId) << p;
            EXPECT_EQ(status.st_mode & 07777, mode_t(0600)) << p;
        }
    }
}
