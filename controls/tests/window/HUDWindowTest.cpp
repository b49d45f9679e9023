// The heads-up value panel in a real window on the test's private Xvfb: real clicks through the
// X server cycle its buttons' states and the panel reports parameter index and normalised value;
// an on/off entry gives back the value it had before. Then its pictures as the editor's renderer
// draws them, with drawings from a document of the test's own.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "controls/WYNHUDControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "controls/tests/window/WidgetTestSupport.h"
#include "editor/tests/TestFonts.h"
#include "editor/tests/harness/MiniEditor.h"

using namespace controls_test;

static const bool hudTestFontsInstalled = qzv::editor::test::installTestFonts();

namespace
{
constexpr std::uint32_t kOrange = 0xFFE07020u;
constexpr std::uint32_t kTeal = 0xFF20A0A0u;

// A diamond of 14 pixels from the origin.
nlohmann::json diamond(std::uint32_t colour)
{
    return {{"default", {{"fill", {"f", colour}}}},
            {"sk_pts", {{7.0f, 0.0f}, {14.0f, 7.0f}, {7.0f, 14.0f}, {0.0f, 7.0f}}},
            {"sk_verbs", {0, 1, 1, 1, 5}}};
}

// Entry 0: Mix, off (orange) and on (teal), remembering; entry 1: A: Input Mode, three states.
WYNHUDControl::Spec spec()
{
    WYNHUDControl::Spec s;
    s.mBounds = {100.0f, 100.0f, 70.0f, 34.0f};
    WYNHUDControl::Entry mix;
    mix.remembersValue = true;
    mix.parameterIndex = static_cast<std::uint32_t>(indexOf("Mix"));
    mix.rect = {104.0f, 104.0f, 26.0f, 26.0f};
    mix.states = {{0.0f, "Dry"}, {100.0f, "Wet"}};
    WYNHUDControl::Entry mode;
    mode.parameterIndex = static_cast<std::uint32_t>(indexOf("A: Input Mode"));
    mode.rect = {140.0f, 104.0f, 26.0f, 26.0f};
    mode.states = {{0.0f, ""}, {1.0f, ""}, {2.0f, ""}};
    s.mEntries = {mix, mode};
    return s;
}

std::shared_ptr<WYDrawingJSON> document()
{
    nlohmann::json hud;
    for (const char* entry : {"0", "1"})
        for (const char* state : {"0", "1", "2"})
            hud[entry][state]["en"] = nlohmann::json::array({diamond(state[0] == '0' ? kOrange : kTeal)});
    nlohmann::json doc;
    doc["hud-controls"] = hud;
    return std::make_shared<WYDrawingJSON>(std::move(doc));
}

// The editor's side: records the panel's reports and passes parameter changes back.
struct EditorSide : WYNSignals::Trackable
{
    void selected(unsigned index, float value) { seen.emplace_back(index, value); }
    std::vector<std::pair<unsigned, float>> seen;
};

std::pair<unsigned, float> report(const char* name, float plain)
{
    const int32_t i = indexOf(name);
    return {static_cast<unsigned>(i), plainToNormalised(i, plain)};
}
}  // namespace

TEST(HUDWindow, RealClicksCycleStatesAndReportIndexAndValue)
{
    WYNHUDControl panel(spec(), document());
    panel.loadDrawings(0);
    panel.setTopLeftPosition(20, 20);
    EditorSide editor;
    panel.mValueSelected.connect(&editor, &EditorSide::selected);
    KindWindow window(200, 100);
    window.content().addAndMakeVisible(panel);
    ASSERT_TRUE(window.open(panel));

    auto& mode = *panel.getButtons()[1];
    for (int i = 0; i < 3; ++i)
    {
        window.click(mode, 13, 13);
        GLTestWindow::pump(400);  // no double click
    }
    EXPECT_EQ(editor.seen, (std::vector<std::pair<unsigned, float>>{report("A: Input Mode", 1.0f), report("A: Input Mode", 2.0f),
                                                                     report("A: Input Mode", 0.0f)}));
    EXPECT_EQ(mode.getCurrentState(), 0u);

    // The parameter sits at 37 when the on/off entry is switched on and off again.
    editor.seen.clear();
    panel.parameterChanged(static_cast<unsigned>(indexOf("Mix")), plainToNormalised(indexOf("Mix"), 37.0f));
    auto& mix = *panel.getButtons()[0];
    window.click(mix, 13, 13);
    GLTestWindow::pump(400);
    window.click(mix, 13, 13);
    EXPECT_EQ(editor.seen, (std::vector<std::pair<unsigned, float>>{report("Mix", 100.0f), report("Mix", 37.0f)}));
}

namespace
{
class HUDPictures : public ::testing::TestWithParam<int>
{
};
}  // namespace

TEST_P(HUDPictures, ThePanelAndItsDrawingsShow)
{
    const int mode = GetParam();
    auto lookAndFeel = WYNLookAndFeelWrapper::getInstance();
    lookAndFeel->setDarkMode(mode);
    constexpr int kW = 110, kH = 74;
    MiniEditor editor(kW, kH, juce::Colours::black);
    ASSERT_TRUE(editor.window().waitForContext());
    const std::uint32_t panelColour = lookAndFeel->schemeColour(WYNColourIds::kPanelBackground);
    widgets_test::Panel background(panelColour);
    background.setBounds(0, 0, kW, kH);
    editor.content().addAndMakeVisible(background);

    WYNHUDControl panel(spec(), document());
    panel.loadDrawings(0);
    panel.parameterChanged(static_cast<unsigned>(indexOf("A: Input Mode")), plainToNormalised(indexOf("A: Input Mode"), 1.0f));
    panel.setTopLeftPosition(20, 20);
    editor.content().addAndMakeVisible(panel);

    std::vector<std::uint32_t> px;
    for (int i = 0; i < 20; ++i)
    {
        panel.updatePainter(true);
        px = editor.tickAndCapture();
    }
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kW * kH));
    const auto pixel = [&](int x, int y) { return GLTestWindow::pixelAt(px, kW, x, y); };
    const auto& b0 = *panel.getButtons()[0];
    const auto& b1 = *panel.getButtons()[1];
    EXPECT_TRUE(widgets_test::near(pixel(20 + b0.getX() + 13, 20 + b0.getY() + 13), kOrange, 6))
        << std::hex << pixel(20 + b0.getX() + 13, 20 + b0.getY() + 13);
    EXPECT_TRUE(widgets_test::near(pixel(20 + b1.getX() + 13, 20 + b1.getY() + 13), kTeal, 6))
        << std::hex << pixel(20 + b1.getX() + 13, 20 + b1.getY() + 13);
    // The panel's faint tint differs from the background only a little; outside it, nothing.
    EXPECT_TRUE(widgets_test::near(pixel(10, 10), panelColour, 3));
    const auto tint = juce::Colour(panelColour).overlaidWith(juce::Colour(0x0D000000u)).getARGB();
    EXPECT_TRUE(widgets_test::near(pixel(20 + 35, 20 + 17), tint, 4)) << std::hex << pixel(55, 37) << " vs " << tint;
    ASSERT_TRUE(GLTestWindow::writePng(px, kW, kH, testOutputPath(mode == 1 ? "controls_hud_dark.png" : "controls_hud_light.png")));
    editor.content().removeAllChildren();
    lookAndFeel->setDarkMode(2);
}

INSTANTIATE_TEST_SUITE_P(Scheme, HUDPictures, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});
