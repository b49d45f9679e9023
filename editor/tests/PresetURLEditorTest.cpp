/*
 * Drives the editor's copy and paste of settings URLs through a string held by the fixture, so the
 * system clipboard is not needed. It also checks that the editor's static functions give the same
 * URLs as WYNPresetURL.
 */
#include <gtest/gtest.h>

#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"

using namespace url_test;

namespace
{
class PresetURLEditor : public ProcessorHome
{
protected:
    void useClipboard(WYNAudioProcessorEditor& editor)
    {
        // Both functions use mClipboard when called, so text a test assigns later is what the next
        // paste reads.
        editor.mCopyToClipboard = [this](const juce::String& text) { mClipboard = text; };
        editor.mReadClipboard = [this] { return mClipboard; };
    }
    juce::String mClipboard;
};
} // namespace

TEST_F(PresetURLEditor, CopyThenPasteThroughTheEditorsClipboard)
{
    auto& editor = openEditor();
    useClipboard(editor);
    setPlain(kFeedback, 75.0f);
    editor.copySettingsURLToClipboard();
    EXPECT_EQ(mClipboard, WYNPresetURL::currentSettingsURL(processor()));
    EXPECT_TRUE(mClipboard.contains("fb=75")) << mClipboard;

    setPlain(kFeedback, 20.0f);
    // Counted after the change to 20, so the one extra set can only come from the paste.
    const size_t steps = processor().undoManager().mSets.size();
    EXPECT_TRUE(editor.pasteSettingsURLFromClipboard());
    EXPECT_EQ(plain(kFeedback), 75.0f);
    EXPECT_EQ(processor().undoManager().mSets.size(), steps + 1);

    // Text that is not this product's URL changes nothing.
    mClipboard = "https://elsewhere.example/?fb=1";
    EXPECT_FALSE(editor.pasteSettingsURLFromClipboard());
    EXPECT_EQ(plain(kFeedback), 75.0f);
    EXPECT_EQ(processor().undoManager().mSets.size(), steps + 1);
}

TEST_F(PresetURLEditor, StaticFormsMatchTheUnit)
{
    // Default settings add nothing to the base address.
    EXPECT_EQ(WYNAudioProcessorEditor::settingsToURL(WYNPresetURL::recordDefaults()), WYNPresetURL::baseAddress());
    setPlain(kFeedback, 120.0f);
    EXPECT_EQ(WYNAudioProcessorEditor::currentSettingsURL(processor()), WYNPresetURL::currentSettingsURL(processor()));
}
