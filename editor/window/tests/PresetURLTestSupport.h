#pragma once

// What the preset URL and diagnostics tests share: a fresh folder for the preset files and the
// preferences, and a processor without an engine, built on this program's message thread (the
// test thread).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "processor/plugin/WYNAudioProcessor.h"
#include "productdef/WYValueCurves.h"

namespace url_test
{
namespace fs = std::filesystem;

class ProcessorHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_editor_url_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "resources");
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QZV_RESOURCES_DIR"})
        {
            const char* old = std::getenv(name);
            mOld.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        ::setenv("QZV_RESOURCES_DIR", (mRoot / "resources").c_str(), 1);
        mProcessor = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{});
    }

    void TearDown() override
    {
        mProcessor.reset();
        for (const auto& [name, value] : mOld)
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code error;
        fs::remove_all(mRoot, error);
    }

    WYNAudioParameter& parameter(int index) { return *mProcessor->getParameterByIndex(index); }
    float plain(int index) { return parameter(index).getSnappedValue(); }
    // Sets a plain value as the host would, with notification.
    void setPlain(int index, float value)
    {
        const float normalised = plainToNormalised(index, value);
        parameter(index).setValue(normalised);
        parameter(index).sendValueChangedMessageToListeners(normalised);
    }
    std::vector<float> allPlain()
    {
        std::vector<float> values;
        for (int i = 0; i < int(parameterCount); ++i)
            values.push_back(plain(i));
        return values;
    }

    fs::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

// Parameter indices the tests name.
inline constexpr int kMasterOnOff = 0;
inline constexpr int kATime = 2;
inline constexpr int kTempoBPM = 10;
inline constexpr int kFeedback = 16;
inline constexpr int kPanLink = 32;
inline constexpr int kAPanner = 35;
inline constexpr int kBPanner = 36;
} // namespace url_test
