// The diagnostics popup shown by JUCE in a real window on the test's X server, clicked with real
// X input: the report appears, the click puts the long report on the (injected) clipboard, the
// row shows the copied notice and the menu closes shortly after.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/tests/window/XInputWaits.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "editor/WYNDiagnosticsPopup.h"
#include "editor/tests/window/WindowTestSupport.h"

namespace
{
using window_test::countDiffering;
using window_test::pngPath;
using window_test::savePng;

[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

using Usage = WYNAudioProcessor::CPUUsage;

DiagnosticMap briefMap()
{
    return {{"architecture", "x86_64"}, {"version", "3.15.0"},   {"format", "Standalone"},
            {"sampleRate", "48"},       {"bufferSize", "256"},   {"channels", "Mono -> Stereo"},
            {"latency", "64"},          {"scale", "1.00"},       {"numFactoryPresets", "12"},
            {"numUserPresets", "1"},    {"prefsTest", "Passed"}};
}

// The popup's window: a desktop component other than the host window.
juce::Component* findMenuWindow(const juce::Component* host)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != host && c->isShowing())
            return c;
    return nullptr;
}

} // namespace

TEST(DiagnosticsPopupWindow, ShownReportCopiesOnARealClickAndCloses)
{
    XInputWaits input;
    ASSERT_TRUE(input.isOpen());
    constexpr int kWait = XInputWaits::kTimeoutMs;  // bounds a hang only
    WYNLookAndFeel lf;

    juce::Component host;
    host.setBounds(20, 20, 120, 60);
    host.addToDesktop(0);
    host.setVisible(true);
    // Menus close when the application is not the active one: give the host the focus first.
    host.toFront(true);
    ASSERT_TRUE(GLTestWindow::pumpUntil([] { return juce::Process::isForegroundProcess(); }, kWait)) << "no focus";

    auto dsp = std::make_shared<Usage>();
    auto gpu = std::make_shared<Usage>();
    juce::String clipboard;
    int copies = 0;
    juce::PopupMenu menu = WYNDiagnostic::getPopupMenu(briefMap(), dsp, gpu, &lf, [&] {
        DiagnosticMap full = briefMap();
        full["daw"] = "qzv_host";
        copyDiagnosticReport(full, dsp, gpu, [&](const juce::String& text) {
            clipboard = text;
            ++copies;
        });
    });
    menu.setLookAndFeel(&lf);
    int result = -1;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&host), [&](int r) { result = r; });

    juce::Component* window = nullptr;
    ASSERT_TRUE(GLTestWindow::pumpUntil([&] { return (window = findMenuWindow(&host)) != nullptr; }, kWait)) << "no menu window";
    // Measurements switched on and restarted by the popup; the audio side publishes a load.
    EXPECT_TRUE(dsp->mEnabled.load());
    EXPECT_TRUE(gpu->mEnabled.load());
    dsp->mMean.store(12.5f);
    gpu->mMean.store(0.4f);
    // Nothing closes the menu for over a second, in which the row repaints at least once.
    GLTestWindow::pump(1200);
    ASSERT_EQ(result, -1) << "the menu closed by itself";
    window = findMenuWindow(&host);
    ASSERT_NE(window, nullptr);

    const juce::Rectangle<int> screen = window->getScreenBounds();
    ASSERT_GT(screen.getWidth(), 150);
    ASSERT_GT(screen.getHeight(), 150);
    const juce::Image shown = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    savePng(shown, pngPath("diagnostics_popup.png"));

    // The menu's background at the top-left corner, text in the title's band (centred), the
    // key lines at the left, and no text in the far right of the title band.
    const juce::Colour background = lf.findColour(juce::PopupMenu::backgroundColourId);
    const int w = shown.getWidth();
    EXPECT_LT(countDiffering(shown, {2, 2, 4, 4}, background), 2);
    EXPECT_GT(countDiffering(shown, {w / 2 - 40, 4, 80, 20}, background), 20);
    EXPECT_GT(countDiffering(shown, {8, 40, 90, 120}, background), 100);
    EXPECT_EQ(countDiffering(shown, {w - 14, 6, 8, 14}, background), 0);

    // A real click on the row.
    ASSERT_TRUE(input.click(screen.getCentre())) << "JUCE never took the click in";
    ASSERT_TRUE(GLTestWindow::pumpUntil([&] { return copies == 1; }, kWait)) << "the click did not copy";
    EXPECT_TRUE(clipboard.startsWith("# KL52 Info\n")) << clipboard;
    EXPECT_TRUE(clipboard.contains("DAW: qzv_host\n"));
    EXPECT_TRUE(clipboard.contains("DSP Usage: 12.5%\n"));
    EXPECT_TRUE(clipboard.contains("Editor Drawing: < 1% of the time\n"));
    EXPECT_TRUE(clipboard.endsWith("Prefs Test: Passed\n"));

    // The notice replaces the report until the menu closes, 850 ms after the click: looked at
    // as soon as the copy is seen.
    if (juce::Component* still = findMenuWindow(&host))
    {
        const juce::Image notice = still->createComponentSnapshot(still->getLocalBounds(), true, 1.0f);
        savePng(notice, pngPath("diagnostics_popup_copied.png"));
        const int nw = notice.getWidth();
        const int nh = notice.getHeight();
        // Text only in the middle band; the key lines' area at the top left is now empty.
        EXPECT_GT(countDiffering(notice, {nw / 4, nh / 2 - 12, nw / 2, 24}, background), 50);
        EXPECT_EQ(countDiffering(notice, {8, 40, 90, 40}, background), 0);
    }
    else
    {
        ADD_FAILURE() << "the menu closed at once";
    }
    ASSERT_TRUE(GLTestWindow::pumpUntil([&] { return findMenuWindow(&host) == nullptr; }, kWait)) << "the menu stayed open";
    EXPECT_EQ(copies, 1);
    // Closed by the delayed dismissal, not by choosing the row.
    EXPECT_EQ(result, 0);
    host.removeFromDesktop();
}
