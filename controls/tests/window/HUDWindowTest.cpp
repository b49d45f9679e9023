// The heads-up value panel in a real window on the test's private Xvfb: real clicks through the
// X server cycle its buttons' states and the panel reports parameter index and normalised value;
// an on/off entry gives back the value it had before. Then its pictures as the editor's renderer
// draws them, with drawings from a document of the test's own.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include "controls/WYNHUDControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/HUDControlTestPanel.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool hudTestFontsInstalled = qzv::editor::test::installTestFonts();

TEST(HUDWindow, RealClicksCycleStatesAndReportIndexAndValue)
{
    WYNHUDControl panel(hudTestSpec(), hudTestDocument());
    panel.loadDrawings(0);
    panel.setTopLeftPosition(20, 20);
    HudReports editor;
    panel.mValueSelected.connect(&editor, &HudReports::selected);
    KindWindow window(200, 100);
    window.content().addAndMakeVisible(panel);
    ASSERT_TRUE(window.open(panel));

    auto& mode = *panel.getButtons()[1];
    for (int i = 0; i < 3; ++i)
    {
        window.click(mode, 13, 13);
        GLTestWindow::pump(juce::MouseEvent::getDoubleClickTimeout() + 100);  // no double click
    }
    EXPECT_EQ(editor.seen, (std::vector<std::pair<unsigned, float>>{hudReport("A: Input Mode", 1.0f), hudReport("A: Input Mode", 2.0f),
                                                                     hudReport("A: Input Mode", 0.0f)}));
    EXPECT_EQ(mode.getCurrentState(), 0u);

    // The parameter sits at 37 when the on/off entry is switched on and off again.
    editor.seen.clear();
    panel.parameterChanged(static_cast<unsigned>(indexOf("Mix")), plainToNormalised(indexOf("Mix"), 37.0f));
    auto& mix = *panel.getButtons()[0];
    window.click(mix, 13, 13);
    GLTestWindow::pump(juce::MouseEvent::getDoubleClickTimeout() + 100);  // no double click
    window.click(mix, 13, 13);
    EXPECT_EQ(editor.seen, (std::vector<std::pair<unsigned, float>>{hudReport("Mix", 100.0f), hudReport("Mix", 37.0f)}));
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
    PictureWindow picture(104, 72, mode);
    ASSERT_TRUE(picture.open());
    WYNHUDControl panel(hudTestSpec(), hudTestDocument());
    panel.loadDrawings(0);
    panel.parameterChanged(static_cast<unsigned>(indexOf("A: Input Mode")), plainToNormalised(indexOf("A: Input Mode"), 1.0f));
    panel.setTopLeftPosition(20, 20);
    picture.content().addAndMakeVisible(panel);
    ASSERT_TRUE(picture.capture(20, [&] { panel.updatePainter(true); }));

    const auto& b0 = *panel.getButtons()[0];
    const auto& b1 = *panel.getButtons()[1];
    const auto middle = [](const juce::Component& b) { return b.getBounds().getCentre() + juce::Point<int>(20, 20); };
    EXPECT_TRUE(widgets_test::near(picture.pixel(middle(b0).x, middle(b0).y), kHudRed, 6))
        << std::hex << picture.pixel(middle(b0).x, middle(b0).y);
    EXPECT_TRUE(widgets_test::near(picture.pixel(middle(b1).x, middle(b1).y), kHudBlue, 6))
        << std::hex << picture.pixel(middle(b1).x, middle(b1).y);
    // The panel's faint tint between the buttons; the scheme's panel colour outside it.
    EXPECT_TRUE(widgets_test::near(picture.pixel(10, 10), picture.panelColour(), 3));
    const auto tint = juce::Colour(picture.panelColour()).overlaidWith(juce::Colour(0x0D000000u)).getARGB();
    EXPECT_TRUE(widgets_test::near(picture.pixel(20 + 31, 20 + 16), tint, 4)) << std::hex << picture.pixel(51, 36) << " vs " << tint;
    ASSERT_TRUE(picture.save(mode == 1 ? "controls_hud_dark.png" : "controls_hud_light.png"));
}

INSTANTIATE_TEST_SUITE_P(Scheme, HUDPictures, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});
