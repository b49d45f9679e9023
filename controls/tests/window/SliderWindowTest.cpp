// A slider in a real window on the test's private Xvfb, pressed through the X server: a click in
// an end zone of the time track sets exactly that end, in one host gesture.
#include <memory>

#include <gtest/gtest.h>

#include "controls/WYNSlider.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool sliderTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool sliderPrivateFolders = usePrivateFolders("qzv-controls-slider-window-tests-");

namespace
{
class SliderWindow : public OneControlWindow<WYNSlider>
{
protected:
    void SetUp() override { openWith("A: Time", 300, 100, WYNSlider::kSingle, 14); }
    void clickAt(int x, int y) { window->click(*control, x, y); }
};
}  // namespace

TEST_F(SliderWindow, ClicksInTheEndZonesSetMinimumAndMaximum)
{
    const int y = static_cast<int>(control->getSpec().mValueArea.mY + control->getSpec().mValueArea.mHeight / 2.0f);
    // Both points lie on the track itself: only the zones make them the exact ends.
    clickAt(20, y);
    EXPECT_EQ(plain(), parameterMinimum(index));
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    // Far enough apart in time that the second click is no double click.
    GLTestWindow::pump(600);
    clickAt(242, y);
    EXPECT_EQ(plain(), parameterMaximum(index));
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
}
