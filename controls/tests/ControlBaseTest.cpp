/*
 * Checks what the control base provides to its kinds: value changes, enablement, dimming, locks,
 * tooltips, hit areas, typed entry and visibility. A small test kind stands on the plug-in's real
 * parameters, and most results are read from the painter's staged data, without painting. The
 * suite shares one processor, so whatever a test leaves on a parameter can reach the tests after
 * it.
 */
#include <gtest/gtest.h>

#include "controls/tests/ControlTestSupport.h"

using namespace controls_test;

namespace
{
using ControlBase = PluginSuite;
}  // namespace

TEST_F(ControlBase, IndexAbove70Throws)
{
    // Valid indices end at 70. No parameter is passed, so the index alone has to cause the throw.
    EXPECT_THROW(TestControl(nullptr, 71, {}), std::out_of_range);
}

TEST_F(ControlBase, BipolarOnlyForContinuousRangesAroundZero)
{
    EXPECT_TRUE(make("Dry Pan")->isBipolar());
    EXPECT_TRUE(make("Output Gain")->isBipolar());
    EXPECT_FALSE(make("Mix")->isBipolar());
    EXPECT_FALSE(make("Ping Pong")->isBipolar());
}

TEST_F(ControlBase, SetValueOnlyWhenChanged)
{
    auto c = make("Mix");
    auto& valueAnimation = c->getPainter()->animation(0);
    c->updatePainter(true);  // clears instant-once and pending restarts
    const float v = c->getValue();
    // Stopped by hand, so the running state after each setValue() tells whether that call started
    // the animation.
    valueAnimation.running.store(false);
    EXPECT_FALSE(c->setValue(v));
    EXPECT_FALSE(valueAnimation.isRunning());
    // The shared parameter may already stand at 0.3; the choice guarantees a real change.
    EXPECT_TRUE(c->setValue(v == 0.3f ? 0.4f : 0.3f));
    EXPECT_TRUE(valueAnimation.isRunning());
    EXPECT_LT(valueAnimation.getProgress(), 1.0f) << "animated after the first update";
}

TEST_F(ControlBase, EnablementAndDimmingOfALinkedFollower)
{
    auto follower = make("B: Panner");  // follows A: Panner while Pan Link A/B is on (its default)
    // The first argument is the external disable; the second forces an evaluation even when the
    // first has not changed.
    follower->updateEnablement(false, true);
    EXPECT_FALSE(follower->isParameterActive());
    EXPECT_FALSE(follower->isEnabled());
    EXPECT_TRUE(follower->isDimmed());

    auto free = make("Mix");
    free->updateEnablement(false, true);
    EXPECT_TRUE(free->isEnabled());
    EXPECT_FALSE(free->isDimmed());
    // Externally disabled (the host's tempo): disabled, not dimmed, no lock shown.
    free->updateEnablement(true, false);
    EXPECT_FALSE(free->isEnabled());
    EXPECT_FALSE(free->isDimmed());
    EXPECT_FALSE(free->getPainter()->staged().lockAllowed);
    // The same call again changes nothing; forced, it evaluates again.
    free->setEnabled(true);
    free->updateEnablement(true, false);
    // The control was enabled by hand just before, so staying enabled proves the repeated call was
    // skipped.
    EXPECT_TRUE(free->isEnabled());
    free->updateEnablement(true, true);
    EXPECT_FALSE(free->isEnabled());
}

TEST_F(ControlBase, DependencyFlagsDimAndClear)
{
    auto c = make("Tape Amount");
    c->updatePainter(true);
    // Returns whether the flag changed, hence false when the same value is set again below. The
    // dimmed state is read only after updateDimmedState() has applied the flags.
    EXPECT_TRUE(c->setDependencyFlag(23, true));
    c->updateDimmedState();
    EXPECT_TRUE(c->isDimmed());
    // Dimming jumps: no fade. (Forced: a control without a window is not showing.)
    c->updatePainter(true);
    EXPECT_EQ(c->getPainter()->staged().dimAmount, 1.0f);
    EXPECT_FALSE(c->setDependencyFlag(23, true));
    c->setDependencyFlag(23, false);
    c->updateDimmedState();
    EXPECT_FALSE(c->isDimmed());
    c->updatePainter(true);
    EXPECT_EQ(c->getPainter()->staged().dimAmount, 0.0f);
}

TEST_F(ControlBase, LocksAreNeverShownOnMasterOrMomentarySwitches)
{
    for (int32_t i : {0, 19, 20, 21, 22})
    {
        auto c = make(i);
        c->setLocked(true);
        EXPECT_FALSE(c->getPainter()->staged().locked) << i;
        EXPECT_FALSE(c->getPainter()->staged().lockAllowed) << i;
    }
    // The counter-case: on an ordinary parameter the same call does reach the staged data.
    auto mix = make("Mix");
    mix->setLocked(true);
    EXPECT_TRUE(mix->getPainter()->staged().locked);
    EXPECT_TRUE(mix->getPainter()->staged().lockAllowed);
}

TEST_F(ControlBase, LanguageOutsideTheListKeepsTheTransform)
{
    auto c = make("Mix");
    // The values are language, theme and whether hover markers show. An unlisted language adds no
    // transform, yet its number and the theme are still staged.
    c->setLanguage({42, 1, true});
    EXPECT_TRUE(c->getTransform().isIdentity());
    EXPECT_EQ(c->getPainter()->staged().language, 42);
    EXPECT_EQ(c->getPainter()->staged().theme, 1);
}

TEST_F(ControlBase, HoverMarkersOffChangeNoPainterDataButTooltipsStillFollowTheRule)
{
    auto c = make("Mix");
    c->setLanguage({0, 2, false});
    c->mTooltipsEnabled = true;
    c->mouseEnter(mouseEvent(*c, {1, 1}, {}));
    EXPECT_FALSE(c->getPainter()->staged().hover);
    const auto& v = c->getSpec().mValueArea;
    // Tooltips belong to the value area, so the pointer goes one unit inside its top left corner.
    c->mouseMove(mouseEvent(*c, {v.mX + 1, v.mY + 1}, {}));
    EXPECT_TRUE(c->isTooltipShown());
    EXPECT_EQ(c->getTooltip(), "Mix");
    c->mouseExit(mouseEvent(*c, {-1, -1}, {}));
    EXPECT_FALSE(c->isTooltipShown());
    // getTooltip() is the string JUCE shows. Hiding empties it, while the control's own kept text
    // remains for the next time.
    EXPECT_TRUE(c->getTooltip().isEmpty());

    c->setLanguage({0, 2, true});
    c->mouseEnter(mouseEvent(*c, {1, 1}, {}));
    EXPECT_TRUE(c->getPainter()->staged().hover);
    // With markers on, entering also starts animation 5.
    EXPECT_TRUE(c->getPainter()->animation(5).isRunning());
    // A press hides the tooltip.
    c->mouseMove(mouseEvent(*c, {v.mX + 1, v.mY + 1}, {}));
    EXPECT_TRUE(c->isTooltipShown());
    c->mouseDown(mouseEvent(*c, {v.mX + 1, v.mY + 1}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE(c->isTooltipShown());
    c->mouseUp(mouseEvent(*c, {v.mX + 1, v.mY + 1}, {}));
}

TEST_F(ControlBase, ExcludedRectanglesTakeNoClicks)
{
    auto c = make("Tape Wobble");  // excludes (42, 0, 42, 10), where the stereo switch lies over it
    // The bounds cover every probed point, so a refusal can come only from the excluded rectangle.
    // It spans 42 to 84 across and 0 to 10 down: x = 84 is refused, x = 85 accepted.
    c->setBounds(0, 0, 200, 100);
    EXPECT_FALSE(c->hitTest(50, 2));
    EXPECT_FALSE(c->hitTest(42, 0));
    EXPECT_FALSE(c->hitTest(84, 10));  // edges included
    EXPECT_TRUE(c->hitTest(85, 2));
    EXPECT_TRUE(c->hitTest(41, 2));
    EXPECT_TRUE(c->hitTest(50, 11));
}

TEST_F(ControlBase, FocusLossEndsTheKeyboardGestureAndClearsTheEntry)
{
    WYNControl::Options o;
    o.valueKind = 1;
    auto c = make(indexOf("Kill All"), o);  // momentary: a typed value keeps its gesture open
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    c->insertEntryCharacter('1');
    c->commitEntry();
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 0);
    // A second entry, left uncommitted, gives the focus loss both an open gesture to end and a
    // text to clear.
    c->insertEntryCharacter('0');
    c->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(events.ends, 1);
    EXPECT_TRUE(c->getEntryText().isEmpty());
    // The parameter belongs to the shared processor and outlives the local listener; left
    // registered, it would be called after its destruction.
    c->getParameter()->removeListener(&events);
}

TEST_F(ControlBase, VisibilityFollowsTheHiddenFlag)
{
    auto c = make("Tempo MS");
    c->getParameter()->setHidden(true);
    c->setVisible(true);
    EXPECT_FALSE(c->isVisible());
    // Also leaves the shared parameter unhidden for later tests.
    c->getParameter()->setHidden(false);
    c->setVisible(true);
    EXPECT_TRUE(c->isVisible());
}

TEST_F(ControlBase, ValueTextShowsValueAndUnitOrTheTypedText)
{
    WYNControl::Options o;
    o.valueKind = 3;
    auto c = make(indexOf("Filter Freq"), o);
    const auto size = c->buildValueText();
    EXPECT_GT(size.x, 0.0f);
    auto text = c->getPainter()->staged().text;
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->lists[0].ready.load());
    ASSERT_GE(text->lists[0].lines.mLines.size(), 2u);  // value, space, unit
    // Depends on the shared parameter's current value, so an earlier test that left Filter Freq
    // changed would fail here.
    EXPECT_EQ(text->lists[0].lines.mLines[0].getText(), "500");

    c->insertEntryCharacter('a');
    c->insertEntryCharacter('#');
    c->buildValueText();
    text = c->getPainter()->staged().text;
    ASSERT_EQ(text->lists[0].lines.mLines.size(), 2u);  // the typed text and its caret
    EXPECT_EQ(text->lists[0].lines.mLines.back().getText(), "|");
    // Typed as a lower-case letter, shown as a capital; only this first character is compared.
    EXPECT_EQ(juce::String(text->lists[0].lines.mLines[0].getText()).substring(0, 1), "A");
}
