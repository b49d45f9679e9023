// A range control in a real window on the test's private Xvfb, driven through the X server: a
// press on the band between the halves drags both ends, a press on one thumb only that end, and
// arrow keys step both; every gesture is one begin/end pair at each parameter it moves. Then its
// pictures as the editor's renderer draws them.
#include <memory>

#include <gtest/gtest.h>

#include "controls/WYNRangeControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool rangeTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool rangePrivateFolders = usePrivateFolders("qzv-controls-range-window-tests-");

namespace
{
// Both ends follow their parameters, as the editor makes every control do.
struct Follower : juce::AudioProcessorParameter::Listener
{
    Follower(WYNControl& c, WYNAudioParameter& p) : control(c), parameter(p) { parameter.addListener(this); }
    ~Follower() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float value) override { control.setValue(value); }
    void parameterGestureChanged(int, bool) override {}
    WYNControl& control;
    WYNAudioParameter& parameter;
};

class RangeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Plugin>();
        first = indexOf("A: Panner");
        a = &plugin->parameter(first);
        b = &plugin->parameter(first + 1);
        // Unlinked, so that the second end is a value of its own.
        plugin->parameter(indexOf("Pan Link A/B")).setValueNotifyingHost(0.0f);
        a->setValueNotifyingHost(plainToNormalised(first, -60.0f));
        b->setValueNotifyingHost(plainToNormalised(first + 1, 20.0f));
        range = std::make_unique<WYNRangeControl>(a, static_cast<unsigned>(first), b, static_cast<unsigned>(first + 1));
        followA = std::make_unique<Follower>(*range->getFirstSlider(), *a);
        followB = std::make_unique<Follower>(*range->getSecondSlider(), *b);
        range->setTopLeftPosition(20, 40);
        window = std::make_unique<KindWindow>(200, 100);
        window->content().addAndMakeVisible(*range);
        ASSERT_TRUE(window->open(*range));
        a->addListener(&eventsA);
        b->addListener(&eventsB);
    }
    void TearDown() override
    {
        a->removeListener(&eventsA);
        b->removeListener(&eventsB);
        window.reset();
        followA.reset();
        followB.reset();
        range.reset();
        plugin.reset();
    }
    float plainA() const { return plainOf(first, a->getValue()); }
    float plainB() const { return plainOf(first + 1, b->getValue()); }
    // The middle of the band between the halves, in the range control's coordinates.
    int bandY() const
    {
        const auto& g = range->getFirstSlider()->getGeometry();
        return static_cast<int>(g.trackY + g.trackHeight / 2.0f);
    }

    std::unique_ptr<Plugin> plugin;
    int32_t first = 0;
    WYNAudioParameter* a = nullptr;
    WYNAudioParameter* b = nullptr;
    std::unique_ptr<WYNRangeControl> range;
    std::unique_ptr<Follower> followA, followB;
    std::unique_ptr<KindWindow> window;
    ParameterEvents eventsA, eventsB;
};
}  // namespace

TEST_F(RangeWindow, ADragOnTheBandMovesBothEndsByTheSameDistanceInOneGestureEach)
{
    ASSERT_EQ(range->getComponentAt(60, bandY()), range.get()) << "the band belongs to the range control itself";
    window->drag(*range, 60, 84, bandY());
    // 24 pixels on a 94-pixel track over -100..100: about 51 for each end.
    const float movedA = plainA() - (-60.0f);
    const float movedB = plainB() - 20.0f;
    EXPECT_GT(movedA, 40.0f);
    EXPECT_NEAR(movedA, movedB, 1.0f);
    EXPECT_EQ(eventsA.begins, 1);
    EXPECT_EQ(eventsA.ends, 1);
    EXPECT_EQ(eventsB.begins, 1);
    EXPECT_EQ(eventsB.ends, 1);
    EXPECT_FALSE(range->isPressed());
}

TEST_F(RangeWindow, ADragOnOneThumbMovesOnlyThatEnd)
{
    range->updatePainter(true);
    const auto thumb = range->getSecondSlider()->thumbCentreInParent();
    const int x = static_cast<int>(thumb.x);
    const int y = range->getHeight() - 2;  // the second end's half, clear of the band
    ASSERT_EQ(range->getComponentAt(x, y), range->getSecondSlider().get());
    window->drag(*range, x, x - 20, y);
    EXPECT_LT(plainB(), 20.0f);
    EXPECT_EQ(plainA(), -60.0f);
    EXPECT_EQ(eventsB.begins, 1);
    EXPECT_EQ(eventsB.ends, 1);
    EXPECT_EQ(eventsA.begins, 0);
    EXPECT_EQ(eventsA.ends, 0);
}

TEST_F(RangeWindow, AnArrowKeyStepsBothEndsInOneGestureEach)
{
    // A click on the band gives the range control the keyboard focus (and is a gesture of its own).
    window->click(*range, 60, bandY());
    ASSERT_TRUE(range->hasKeyboardFocus(false));
    const float beforeA = plainA();
    const float beforeB = plainB();
    const int beginsA = eventsA.begins;
    const int beginsB = eventsB.begins;
    window->tapKey(KindWindow::kRight);
    EXPECT_EQ(plainA(), beforeA + 1.0f);
    EXPECT_EQ(plainB(), beforeB + 1.0f);
    EXPECT_EQ(eventsA.begins - beginsA, 1);
    EXPECT_EQ(eventsB.begins - beginsB, 1);
    EXPECT_EQ(eventsA.ends, eventsA.begins);
    EXPECT_EQ(eventsB.ends, eventsB.begins);
}

namespace
{
class RangePictures : public ::testing::TestWithParam<int>
{
};
}  // namespace

// The range control drawn by the editor's renderer in a real OpenGL window, light and dark.
TEST_P(RangePictures, TheBandAndBothThumbsShow)
{
    const int mode = GetParam();
    Plugin plugin;
    const int32_t first = indexOf("A: Panner");
    auto& a = plugin.parameter(first);
    auto& b = plugin.parameter(first + 1);
    plugin.parameter(indexOf("Pan Link A/B")).setValueNotifyingHost(0.0f);
    a.setValueNotifyingHost(plainToNormalised(first, -60.0f));
    b.setValueNotifyingHost(plainToNormalised(first + 1, 60.0f));

    PictureWindow picture(170, 60, mode);
    ASSERT_TRUE(picture.open());
    WYNRangeControl range(&a, static_cast<unsigned>(first), &b, static_cast<unsigned>(first + 1));
    for (auto* end : {range.getFirstSlider().get(), range.getSecondSlider().get()})
        end->setLanguage({0, mode == 1 ? 1 : 0, true});
    range.setTopLeftPosition(20, 20);
    picture.content().addAndMakeVisible(range);
    ASSERT_TRUE(picture.capture(40, [&] { range.updatePainter(true); }));

    const auto pixel = [&](float x, float y) { return picture.pixel(20 + static_cast<int>(x), 20 + static_cast<int>(y)); };
    const auto secondCentre = range.getSecondSlider()->thumbCentreInParent();
    const auto firstCentre = range.getFirstSlider()->thumbCentreInParent();
    const std::uint32_t colour = WYNControl::Painter::controlColour(range.getFirstSlider()->getSpec(), mode == 1 ? 1 : 0);
    // The second thumb's middle lies inside its own half.
    EXPECT_TRUE(widgets_test::near(pixel(secondCentre.x, secondCentre.y), colour, 6))
        << std::hex << pixel(secondCentre.x, secondCentre.y);
    // The band between the thumbs is tinted; the panel beside the control is not.
    const float middle = static_cast<float>(range.getFirstSlider()->getHeight());
    EXPECT_FALSE(widgets_test::near(pixel((firstCentre.x + secondCentre.x) / 2.0f, middle), picture.panelColour(), 4));
    EXPECT_TRUE(widgets_test::near(pixel(-5.0f, middle), picture.panelColour(), 4)) << std::hex << pixel(-5.0f, middle);
    ASSERT_TRUE(picture.save(mode == 1 ? "controls_range_dark.png" : "controls_range_light.png"));
}

INSTANTIATE_TEST_SUITE_P(Scheme, RangePictures, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});
