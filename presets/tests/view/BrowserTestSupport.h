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

#include "editor/tests/TestFonts.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetFiles.h"
#include "processor/plugin/WYNAudioProcessor.h"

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
        char pattern[] = "/tmp/qzv_browser_XXXXXX";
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
        writeText(mRoot / "resources" / "WYPresets.json", kFactoryFile);
        writeText(userFile(), kUserFile);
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

    fs::path userFile() const { return mRoot / "data" / "Tovarine" / "QzvUserPresets.json"; }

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

    fs::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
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
