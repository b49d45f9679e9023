#pragma once
// What the editor window tests share: a fresh preference and preset folder per test, a processor,
// and its editor opened as a real window on the test program's private X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "ui/tests/harness/GLTestWindow.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "platform/Preferences.h"
#include "presets/WYNPrefType.h"

namespace editor_window_test
{
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzv_editor_window_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        {
            const char* old = std::getenv(name);
            mOld.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, (mRoot / name).c_str(), 1);
        }
    }

    void TearDown() override
    {
        closeEditor();
        mProcessor.reset();
        for (const auto& [name, value] : mOld)
            value ? (void)::setenv(name.c_str(), value->c_str(), 1) : (void)::unsetenv(name.c_str());
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }

    // A preference of this product ("UIScale", "AlwaysOpenAdvPane") or of all products.
    static void setPreference(bool productScope, const std::string& key, int value)
    {
        const std::string domain = preferencesApplicationId(productScope ? "0052" : "");
        PrefType record(domain, key);
        record.setInt(value);
        synchronizePreferences(domain);
    }

    WYNAudioProcessor& processor()
    {
        if (mProcessor == nullptr)
            mProcessor = std::make_unique<WYNAudioProcessor>();
        return *mProcessor;
    }

    // Opens the editor the way a host does, in a window of its own.
    WYNAudioProcessorEditor& openEditor()
    {
        auto* created = processor().createEditor();
        mEditor.reset(dynamic_cast<WYNAudioProcessorEditor*>(created));
        EXPECT_NE(mEditor, nullptr);
        mEditor->addToDesktop(0);
        mEditor->setVisible(true);
        GLTestWindow::pump(100);
        return *mEditor;
    }

    // Ticks the open editor as its timer would, until done holds; the time only bounds a hang
    // (a tick takes many times longer under a sanitizer or on a loaded machine).
    bool tickUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            if (mEditor != nullptr)
                mEditor->timerCallback();
            GLTestWindow::pump(16);
        }
        return done();
    }

    void closeEditor()
    {
        mEditor.reset();
        GLTestWindow::pump(20);
    }

    std::filesystem::path mRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
    std::unique_ptr<WYNAudioProcessorEditor> mEditor;
};
}  // namespace editor_window_test
