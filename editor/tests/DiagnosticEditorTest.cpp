/*
 * Runs the diagnostics through an open editor: the copied report, the menu that starts the load
 * measurements, and the brief collection. The fixture supplies editor and processor, and the tests
 * watch the processor's shared usage objects to see what the editor switched on or off.
 */
#include <gtest/gtest.h>

#include "editor/WYNDiagnosticsPopup.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/EditorTestSupport.h"

namespace
{
class DiagnosticEditor : public editor_window_test::EditorFixture
{
};
} // namespace

TEST_F(DiagnosticEditor, CopyPutsTheLongReportOnTheClipboard)
{
    auto& editor = openEditor();
    juce::String clipboard;
    // The replaced callback catches the text in a local variable, so the system clipboard is not
    // involved.
    editor.mCopyToClipboard = [&](const juce::String& text) { clipboard = text; };
    editor.setGLDescription("Test Renderer", "3.3 Core");
    editor.copyDiagnosticsToClipboard();
    EXPECT_TRUE(clipboard.startsWith("# KL52 Info\n")) << clipboard;
    EXPECT_TRUE(clipboard.contains("Settings: " + WYNPresetURL::currentSettingsURL(processor()) + "\n"));
    EXPECT_TRUE(clipboard.contains("OpenGL: Test Renderer (3.3 Core)\n"));
    EXPECT_TRUE(clipboard.contains("Dark Mode: "));
    EXPECT_TRUE(clipboard.endsWith("Prefs Test: Passed\n")) << clipboard;
}

TEST_F(DiagnosticEditor, MenuSwitchesTheProcessorsMeasurementsOnUntilStopped)
{
    auto& editor = openEditor();
    const auto dsp = processor().getDSPUsage();
    const auto gpu = processor().getGPUUsage();
    // A stale mean is planted so that the reset to -1 shows when the menu is built.
    dsp->mMean.store(5.0f);
    // Building the menu is what starts the measurements; no item has to be chosen.
    const juce::PopupMenu menu = editor.getDiagnosticsMenu();
    EXPECT_EQ(menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().itemID, WYNDiagnostic::kPopupItemId);
    EXPECT_TRUE(dsp->mEnabled.load());
    EXPECT_TRUE(gpu->mEnabled.load());
    EXPECT_EQ(dsp->mMean.load(), -1.0f);

    editor.stopDiagnosticsMeasurements();
    EXPECT_FALSE(dsp->mEnabled.load());
    EXPECT_FALSE(gpu->mEnabled.load());

    // The brief collection: no host data yet, so the audio keys are left out.
    const DiagnosticMap brief = editor.collectDiagnosticInfo(true);
    EXPECT_EQ(brief.count("sampleRate"), 0u);
    EXPECT_EQ(brief.at("prefsTest"), "Passed");
    EXPECT_EQ(brief.at("scale"), "1.00");
}
