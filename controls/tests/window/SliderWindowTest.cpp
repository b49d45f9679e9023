// A slider in a real window on the test's private Xvfb, pressed through the X server: a click in
// an end zone of the time track sets exactly that end, in one host gesture.
#include <memory>

#include <gtest/gtest.h>

#include "controls/WYNSlider.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "editor/tests/TestFonts.h"

using namespace controls_test;

static const bool sliderTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool sliderPrivateFolders = usePrivateFolders("qzv-controls-slider-window-tests-");

namespace
{
class SliderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Plugin>();
        index = indexOf("A: Time");
        parameter = &plugin->parameter(index);
        slider = std::make_unique<WYNSlider>(parameter, static_cast<unsigned>(index), WYNSlider::kSingle, 14);
        window = std::make_unique<KindWindow>(300, 100);
        slider->setTopLeftPosition(10, 10);
        window->content().addAndMakeVisible(*slider);
        ASSERT_TRUE(window->open(*slider));
        parameter->addListener(&events);
    }
    void TearDown() override
    {
        parameter->removeListener(&events);
        window.reset();
        slider.reset();
        plugin.reset();
    }
    void clickAt(int x, int y) { window->click(*slider, x, y); }
    float plain() const { return normalisedToPlain(index, parameter->getValue()); }

    std::unique_ptr<Plugin> plugin;
    int32_t index = 0;
    WYNAudioParameter* parameter = nullptr;
    std::unique_ptr<WYNSlider> slider;
    ParameterEvents events;
    std::unique_ptr<KindWindow> window;
};
}  // namespace

TEST_F(SliderWindow, ClicksInTheEndZonesSetMinimumAndMaximum)
{
    const int y = static_cast<int>(slider->getSpec().mValueArea.mY + slider->getSpec().mValueArea.mHeight / 2.0f);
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
