/*
 * Drives one control at a time with synthetic mouse, wheel and key events, then checks the
 * parameter's plain value and how many gestures were begun and ended. Each test builds its control
 * on a parameter of a fresh plugin, and a shared listener records what that parameter reports.
 * Time comes from the control's own clock field, so the wheel and tap tests advance it by hand
 * instead of waiting. The control has to be built before a value is read or a key event is made,
 * because both go through it.
 */
#include <gtest/gtest.h>

#include "controls/WYNInputMap.h"
#include "controls/tests/ControlTestSupport.h"

using namespace controls_test;

namespace
{
// The control and the listener registration both point into the plugin's parameters, so the plugin
// has to outlive them.
class Gestures : public ::testing::Test
{
protected:
    void SetUp() override { plugin = std::make_unique<Plugin>(); }
    // Undoes the setup from the outside in: listener first, while its parameter still exists, then
    // the control that points at the parameter, then the plugin that owns it. The null check
    // covers a test that built no control.
    void TearDown() override
    {
        if (listened != nullptr)
            listened->removeListener(&events);
        control.reset();
        plugin.reset();
    }
    // A second call in the same test destroys the earlier control, so references returned before
    // it must not be used afterwards. The event counts are not cleared between calls.
    TestControl& make(const char* name, WYNControl::Options options = {})
    {
        const int32_t i = indexOf(name);
        control = std::make_unique<TestControl>(&plugin->parameter(i), static_cast<unsigned>(i), options);
        listened = &plugin->parameter(i);
        listened->addListener(&events);
        return *control;
    }
    // Reads the parameter rather than the control, so it shows what was really written and not
    // just what the control displays.
    float plain() const
    {
        return plainOf(static_cast<int32_t>(control->getParameterIndex()), control->getParameter()->getValue());
    }
    WYNKeyHandler::HeldKey key(int code, int modifiers = 0, bool repeat = false)
    {
        WYNKeyHandler::HeldKey k;
        k.key = juce::KeyPress(code, juce::ModifierKeys(modifiers), 0);
        k.isRepeat = repeat;
        k.originator = control.get();
        return k;
    }

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<TestControl> control;
    WYNAudioParameter* listened = nullptr;
    ParameterEvents events;
};
}  // namespace

TEST_F(Gestures, DragIsOneGesture)
{
    WYNControl::Options o;
    o.gestureOnPress = true;
    auto& c = make("Mix", o);  // horizontal, value area 0..width
    const juce::Point<float> start(20, 10);
    c.mouseDown(mouseEvent(c, start, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    // Eight moves, from x = 25 to x = 60, all carrying the original press position.
    for (int x = 25; x <= 60; x += 5)
        c.mouseDrag(mouseEvent(c, {static_cast<float>(x), 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                               1, start, true));
    c.mouseUp(mouseEvent(c, {60, 10}, juce::ModifierKeys(), 1, start, true));
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    // More than one value shows that the drag writes while it moves and not just on release.
    EXPECT_GE(events.values.size(), 2u);
    EXPECT_GT(plain(), 50.0f);
}

TEST_F(Gestures, ArrowKeyBurstIsOneGesture)
{
    auto& c = make("Mix");
    const float before = plain();
    c.keyDown(key(juce::KeyPress::upKey));
    // Held-key repeats must join the gesture opened by the first press. It stays open until the
    // key-up.
    for (int i = 0; i < 4; ++i)
        c.keyDown(key(juce::KeyPress::upKey, 0, true));
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 0);
    c.handleKeyUp(key(juce::KeyPress::upKey));
    EXPECT_EQ(events.ends, 1);
    // One press and four repeats make five steps of 1.
    EXPECT_EQ(plain(), before + 5.0f);
    // A second key-up ends nothing more.
    c.handleKeyUp(key(juce::KeyPress::upKey));
    EXPECT_EQ(events.ends, 1);
}

TEST_F(Gestures, ArrowDirectionsAndFineSteps)
{
    auto& c = make("Output Gain");
    const float before = plain();
    c.keyDown(key(juce::KeyPress::rightKey));
    c.keyDown(key(juce::KeyPress::leftKey, 0, true));
    // From 0 the values run 0.5, 0, then -0.1 with the fine step. The coarse step then goes to -3,
    // not -3.1, which is why the expected sum has no term for the fine step.
    c.keyDown(key(juce::KeyPress::leftKey, WYNInputMap::kFine, true));
    c.keyDown(key(juce::KeyPress::downKey, WYNInputMap::kCoarse, true));
    // Three different keys were pressed without a key-up between them, so the whole run counts as
    // one gesture, closed here.
    c.handleKeyUp(key(juce::KeyPress::downKey));
    // The coarse step from -0.1 lands on the 3 dB grid.
    EXPECT_NEAR(plain(), before + 0.5f - 0.5f - 3.0f, 1e-4f);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
}

TEST_F(Gestures, WheelBurstIsOneGesture)
{
    auto& c = make("Mix");
    c.mWheelEnabled = true;
    const float before = plain();
    for (int i = 0; i < 5; ++i)
    {
        c.clockMs += 40.0;
        c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.05f, false));
    }
    EXPECT_EQ(events.begins, 1);
    // A wheel has no release event, so the gesture stays open after the last tick until the rest
    // period ends it.
    EXPECT_TRUE(c.isWheelGestureOpen());
    c.endWheelGesture();  // what the rest timer does
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(plain(), before);
}

TEST_F(Gestures, DiscreteWheelTickTooSmallForAStepStillSteps)
{
    auto& c = make("Mix");
    c.mWheelEnabled = true;
    const float before = plain();
    // A wheel notch moves the value by at least one whole step, however small its delta. The
    // smooth events in the next test have to accumulate instead.
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.001f, false));
    EXPECT_EQ(plain(), before + 1.0f);
    c.clockMs += 10.0;
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, -0.001f, false));
    EXPECT_EQ(plain(), before);
}

TEST_F(Gestures, SmoothWheelAccumulatesWithin150ms)
{
    auto& c = make("Mix");
    c.mWheelEnabled = true;
    const float before = plain();
    // 0.003 x 128 = 0.384 per event: below the threshold of 0.5 alone, above it twice.
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.003f, true));
    EXPECT_EQ(plain(), before);
    c.clockMs += 151.0;
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.003f, true));
    EXPECT_EQ(plain(), before) << "151 ms apart: the second starts from zero";
    // The window includes its limit: at exactly 150 ms the remainder is kept, and 0.384 + 0.384 =
    // 0.768 passes 0.5.
    c.clockMs += 150.0;
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.003f, true));
    EXPECT_GT(plain(), before) << "150 ms apart: the two accumulate";
}

TEST_F(Gestures, SmoothHorizontalWheelMovesWithItsDelta)
{
    auto& c = make("Mix");
    c.mWheelEnabled = true;
    const float before = plain();
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.05f, 0.0f, true));
    EXPECT_GT(plain(), before);
    // 200 ms is past the accumulation window, so nothing left from the first event mixes with the
    // second. The second delta is twice as large and opposite, which takes the value below the
    // start.
    c.clockMs += 200.0;
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(-0.1f, 0.0f, true));
    EXPECT_LT(plain(), before);
}

TEST_F(Gestures, WheelDoesNothingWhenDisabledOrForOtherKinds)
{
    auto& c = make("Mix");
    const float before = plain();
    // The wheel was not enabled on this control, so even a large delta opens no gesture.
    c.mouseWheelMove(mouseEvent(c, {10, 10}, {}), wheel(0.0f, 0.5f, false));
    EXPECT_EQ(plain(), before);
    EXPECT_EQ(events.begins, 0);

    auto& toggle = make("A: On/Off");  // an indexed control of kind 1 takes no wheel
    toggle.mWheelEnabled = true;
    const float t = plain();
    toggle.mouseWheelMove(mouseEvent(toggle, {10, 10}, {}), wheel(0.0f, 0.5f, false));
    EXPECT_EQ(plain(), t);
}

TEST_F(Gestures, DoubleClickResetsToTheDefaultOfTheProductDefinition)
{
    auto& c = make("Mix");
    c.getParameter()->setValue(plainToNormalised(18, 80.0f));
    // The parameter was set directly, so the control's own value is brought in line before the
    // click.
    c.setValue(c.getParameter()->getValue());
    // The last argument is the click count. The reset happens on the press: the gesture is already
    // closed without a mouse-up.
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 2));
    EXPECT_EQ(plain(), defaultPlainValue(18));
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
}

TEST_F(Gestures, AltClickResetsAndShiftAltNegatesOnBipolarControls)
{
    auto& c = make("Dry Pan");
    const int32_t i = indexOf("Dry Pan");
    c.getParameter()->setValue(plainToNormalised(i, 40.0f));
    c.setValue(c.getParameter()->getValue());
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | WYNInputMap::kNegate)));
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    EXPECT_EQ(plain(), -40.0f);
    c.setValue(c.getParameter()->getValue());
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | WYNInputMap::kReset)));
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    EXPECT_EQ(plain(), defaultPlainValue(i));
    // Negating and resetting are two separate clicks, hence two complete gestures.
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
}

TEST_F(Gestures, AltClickWithGestureOnPressOpensNoGestureOfItsOwn)
{
    WYNControl::Options o;
    o.gestureOnPress = true;
    auto& c = make("Mix", o);
    c.getParameter()->setValue(plainToNormalised(18, 80.0f));
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | WYNInputMap::kReset)));
    // The press has opened its gesture and the reset writes inside it. A begin of its own would
    // make this 2.
    EXPECT_EQ(events.begins, 1);
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    EXPECT_EQ(events.ends, 1);
    EXPECT_EQ(plain(), defaultPlainValue(18));
}

TEST_F(Gestures, RightClickGoesToTheParent)
{
    struct Parent : juce::Component
    {
        void mouseDown(const juce::MouseEvent& e) override { clicks.push_back(e.mods.isPopupMenu()); }
        std::vector<bool> clicks;
    } parent;
    auto& c = make("Mix");
    parent.addAndMakeVisible(c);
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    ASSERT_EQ(parent.clicks.size(), 1u);
    EXPECT_TRUE(parent.clicks[0]);
    EXPECT_FALSE(c.isPressed());
    // Ctrl is the fine-step key here: a Ctrl-click is an ordinary press.
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | WYNInputMap::kFine)));
    EXPECT_EQ(parent.clicks.size(), 1u);
    EXPECT_TRUE(c.isPressed());
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    // The fixture owns the control, which outlives this local parent, so it is detached first.
    parent.removeChildComponent(&c);
}

TEST_F(Gestures, SteppingAtTheEnds)
{
    auto& c = make("Ping Pong");  // discrete 0..2
    c.getParameter()->setValue(1.0f);
    c.setValue(1.0f);
    // Normalised 1.0 is the last choice, 2. Without wrapping, a step up stays there; with wrapping
    // it goes to 0.
    c.stepUp(0);
    EXPECT_EQ(plain(), 2.0f);

    WYNControl::Options wrap;
    wrap.wrapAround = true;
    auto& w = make("Ping Pong", wrap);
    w.getParameter()->setValue(1.0f);
    w.setValue(1.0f);
    w.stepUp(0);
    EXPECT_EQ(plain(), 0.0f);
}

TEST_F(Gestures, TapOnClickTapsWithTheMouseDownTime)
{
    WYNControl::Options o;
    o.tapTempo = true;
    o.tapOnClick = true;
    auto& c = make("Tempo BPM", o);
    c.clockMs = 2000.0;
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    c.clockMs = 2100.0;
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    c.clockMs = 2500.0;
    c.mouseDown(mouseEvent(c, {10, 10}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    c.clockMs = 2900.0;
    c.mouseUp(mouseEvent(c, {10, 10}, {}));
    // The presses are 500 ms apart, and 60000 / 500 = 120. Timing the releases instead, 2100 to
    // 2900, would give 75.
    EXPECT_EQ(plain(), 120.0f);
}
