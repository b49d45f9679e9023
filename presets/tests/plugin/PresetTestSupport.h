#pragma once

// What the preset tests share: a temporary home for the user file, the factory file and the
// preferences, and a processor built (and destroyed) on the framework's message thread.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/WYNPresetFiles.h"
#include "processor/plugin/WYNAudioProcessor.h"
#include "processor/plugin/tests/PluginTestSupport.h"

namespace preset_test {

namespace fs = std::filesystem;

// Points the user file, the factory resource folder and the preferences at a fresh folder.
class PresetHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_presets_XXXXXX";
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
    }

    void TearDown() override
    {
        run([this] { mProcessor.reset(); });
        for (const auto& [name, value] : mOld)
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code error;
        fs::permissions(userFolder(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(mRoot, error);
    }

    // Runs fn on the message thread; an exception fails the test instead of stopping the loop.
    static void run(const std::function<void()>& fn)
    {
        plugin_test::MessageThread::instance().run([&] {
            try
            {
                fn();
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << "exception on the message thread: " << e.what();
            }
        });
    }

    fs::path userFolder() const { return mRoot / "data" / "Tovarine"; }
    fs::path userFile() const { return userFolder() / "QzvUserPresets.json"; }
    fs::path factoryFile() const { return mRoot / "resources" / "WYPresets.json"; }

    static void writeText(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string readText(const fs::path& p) { return WYNPresetFiles::readText(p); }

    // A processor without an engine, built on the message thread.
    WYNAudioProcessor& makeProcessor()
    {
        run([this] { mProcessor = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{}); });
        return *mProcessor;
    }
    WYNPresetController& presets() { return *mProcessor->presetController(); }

    // Names of the merged list, in order.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& preset : presets().mPresets)
            out.push_back(preset.name.toStdString());
        return out;
    }

    fs::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

// A preset file with one product entry of sections; each section a title and preset objects.
inline std::string presetFile(const std::string& sectionsJson, const std::string& extra = "")
{
    return "{\"KL3X\": {" + extra + (extra.empty() ? "" : ", ") + "\"sections\": " + sectionsJson + "}}";
}

} // namespace preset_test
