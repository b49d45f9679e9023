#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileText.h"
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
