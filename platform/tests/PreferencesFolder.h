#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace qzv::test {

// Points the configuration directory at a fresh folder for one test and restores it after.
class PreferencesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            mOld = old;
        mHadOld = std::getenv("XDG_CONFIG_HOME") != nullptr;
        char pattern[] = "/tmp/qzv_prefs_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
        mConfig = mRoot / "config"; // not there yet: the first write makes it
        ::setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
    }
    void TearDown() override
    {
        if (mHadOld)
            ::setenv("XDG_CONFIG_HOME", mOld.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }

    static std::string readFile(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path mRoot;
    std::filesystem::path mConfig;
    std::string mOld;
    bool mHadOld = false;
};

} // namespace qzv::test
