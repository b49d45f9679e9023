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
#include "presets/tests/TempPresetHome.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace preset_test {

namespace fs = std::filesystem;

// Points the user file, the factory resource folder and the preferences at a fresh folder.
class PresetHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mHome = std::make_unique<TempPresetHome>("qzv_presets_");
        ASSERT_TRUE(mHome->isReady());
    }

    void TearDown() override
    {
        run([this] { mProcessor.reset(); });
        mHome.reset();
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

    fs::path userFolder() const { return mHome->userFolder(); }
    fs::path userFile() const { return mHome->userFile(); }
    fs::path factoryFile() const { return mHome->factoryFile(); }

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

    std::unique_ptr<TempPresetHome> mHome;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

// A preset file with one product entry of sections; each section a title and preset objects.
inline std::string presetFile(const std::string& sectionsJson, const std::string& extra = "")
{
    return "{\"KL3X\": {" + extra + (extra.empty() ? "" : ", ") + "\"sections\": " + sectionsJson + "}}";
}

} // namespace preset_test
