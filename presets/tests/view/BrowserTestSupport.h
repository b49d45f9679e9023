#pragma once

// What the browser's window tests share: a fresh folder for the user file, the factory file and
// the preferences (never the real ones), a processor built on the GUI thread, and synthetic
// mouse events.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/tests/TestFonts.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetFiles.h"
#include "presets/tests/TempPresetHome.h"
#include "plugin/WYNAudioProcessor.h"

namespace browser_test
{
namespace fs = std::filesystem;

// The text layer draws with Debian's fonts; set up before any text is shaped.
inline const bool gFontsInstalled = qzv::editor::test::installTestFonts();

// A factory section "Factory" of F1..F3 and a user section "Mine" of U1..U4 (U2 with a note).
inline const char* kFactoryFile = R"({"KL3X": {"sections": [{"section": "Factory", "presets": [
    {"name": "F1", "uuid": "f-1", "values": {"18": 50.0}},
    {"name": "F2", "uuid": "f-2", "values": {"18": 60.0}},
    {"name": "F3", "uuid": "f-3", "values": {"18": 70.0}}]}]}})";
inline const char* kUserFile = R"({"KL3X": {"sections": [{"section": "Mine", "presets": [
    {"name": "U1", "uuid": "u-1", "values": {"18": 10.0}},
    {"name": "U2", "note": "warm and wide", "uuid": "u-2", "values": {"18": 20.0}},
    {"name": "U3", "uuid": "u-3", "values": {"18": 30.0}},
    {"name": "U4", "uuid": "u-4", "values": {"18": 40.0}}]}]}})";

class BrowserHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mHome = std::make_unique<preset_test::TempPresetHome>("qzv_browser_");
        ASSERT_TRUE(mHome->isReady());
        writeText(mHome->factoryFile(), kFactoryFile);
        writeText(userFile(), kUserFile);
    }

    void TearDown() override
    {
        mProcessor.reset();
        mHome.reset();
    }

    fs::path userFile() const { return mHome->userFile(); }

    static void writeText(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    std::shared_ptr<WYNPresetController> makeController()
    {
        mProcessor = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{});
        return mProcessor->presetController();
    }

    // Names of the merged list, in order.
    static std::vector<std::string> names(const WYNPresetController& c)
    {
        std::vector<std::string> out;
        for (const auto& p : c.mPresets)
            out.push_back(p.name.toStdString());
        return out;
    }

    // Names of the user file as it is on disk, in order.
    std::vector<std::string> userFileNames() const
    {
        std::vector<std::string> out;
        const auto text = WYNPresetFiles::readText(userFile());
        const auto doc = nlohmann::json::parse(text);
        for (const auto& section : doc.at("KL3X").at("sections"))
            for (const auto& preset : section.at("presets"))
                out.push_back(preset.at("name").get<std::string>());
        return out;
    }

    std::unique_ptr<preset_test::TempPresetHome> mHome;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

// A mouse event at (x, y) of c, pressed at (downX, downY); dragged tells JUCE the mouse moved.
inline juce::MouseEvent mouseAt(juce::Component& c, float x, float y, juce::ModifierKeys mods = {},
                                std::optional<juce::Point<float>> down = std::nullopt, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p(x, y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down.value_or(p), now, 1,
                            dragged);
}

inline juce::ModifierKeys leftButton()
{
    return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
}
}  // namespace browser_test
