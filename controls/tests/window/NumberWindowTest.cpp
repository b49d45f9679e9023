// A number control in a real window on the test's private Xvfb, typed into through the X server:
// a click gives it the keys, digits build the entry, Return makes it the value in one keyboard
// gesture, Escape drops it, and a drag along the box is one mouse gesture.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNNumberControl.h"
#include "controls/tests/KindTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool numberTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool numberPrivateFolders = usePrivateFolders("qzv-controls-number-window-tests-");

namespace
{
// X key symbols.
constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kEscape = 0xff1b;
constexpr unsigned long kBackSpace = 0xff08;
unsigned long digit(char d)
{
    return static_cast<unsigned long>(d);  // XK_0..XK_9 are the ASCII codes
}

using FollowedNumber = Followed<WYNNumberControl>;

class NumberWindow : public OneControlWindow<FollowedNumber>
{
protected:
    void SetUp() override
    {
        openWith("Tape Amount", 200, 100);
        if (HasFatalFailure())
            return;
        parameter->setValueNotifyingHost(plainToNormalised(index, 100.0f));
        events = {};
    }
    juce::Point<int> valueCentre() const
    {
        const auto& r = control->getValueRect();
        return {static_cast<int>(r.mX + r.mWidth / 2.0f), static_cast<int>(r.mY + r.mHeight / 2.0f)};
    }
};

struct Typing
{
    const char* what;
    std::vector<unsigned long> keys;
    float expected;  // the value afterwards; 100 when the entry was dropped
    int gestures;    // keyboard gestures the keys made
};
}  // namespace

TEST_F(NumberWindow, ClickThenTypedDigitsAndReturnSetTheValueInOneGesture)
{
    const auto c = valueCentre();
    window->click(*control, c.x, c.y);
    ASSERT_TRUE(control->hasKeyboardFocus(false)) << "the click gave it the keys";
    EXPECT_EQ(events.begins, 1) << "the click alone is one mouse gesture";
    EXPECT_EQ(events.ends, 1);
    EXPECT_EQ(plain(), 100.0f) << "a click without movement changes nothing";

    const std::vector<Typing> table = {
        {"digits and Return", {digit('1'), digit('3'), digit('3'), kReturn}, 133.0f, 1},
        {"a mistyped digit taken back", {digit('1'), digit('4'), kBackSpace, digit('0'), digit('5'), kReturn}, 105.0f, 1},
        {"Escape drops the entry", {digit('9'), digit('9'), kEscape}, 100.0f, 0},
    };
    for (const auto& t : table)
    {
        parameter->setValueNotifyingHost(plainToNormalised(index, 100.0f));
        control->grabKeyboardFocus();
        GLTestWindow::pump(40);
        events = {};
        for (std::size_t k = 0; k + 1 < t.keys.size(); ++k)
            window->tapKey(t.keys[k]);
        EXPECT_EQ(plain(), 100.0f) << t.what << ": nothing changes while typing";
        EXPECT_FALSE(control->getEntryText().isEmpty()) << t.what;
        window->tapKey(t.keys.back());
        EXPECT_EQ(plain(), t.expected) << t.what;
        EXPECT_TRUE(control->getEntryText().isEmpty()) << t.what << ": the entry is gone afterwards";
        EXPECT_EQ(events.begins, t.gestures) << t.what;
        EXPECT_EQ(events.ends, t.gestures) << t.what;
    }
}

TEST_F(NumberWindow, ADragAlongTheBoxIsOneMouseGesture)
{
    const auto c = valueCentre();
    window->drag(*control, c.x, c.x + 40, c.y);
    EXPECT_GT(plain(), 100.0f) << "dragged right";
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(events.values.size(), 1u) << "the value followed the drag";
}
