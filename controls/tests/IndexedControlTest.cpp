// The indexed control: switches, momentary buttons, mode switches and choice boxes by press, key
// and list answer, each change in one host gesture; its geometry, tooltip, bad input and pictures.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNColourIds.h"
#include "controls/WYNDrawableCustomComponent.h"
#include "controls/WYNIndexedControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/tests/ColourProbes.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/Surface.h"

using namespace controls_test;

namespace
{
// An indexed control that follows its parameter, with a clock the test moves.
class Indexed : public Followed<WYNIndexedControl>
{
public:
    using Followed<WYNIndexedControl>::Followed;
    // The double's time comes from `clockMs` alone, so a test sets exactly how far apart a press
    // and a later event lie. With a real clock, cases such as 499 ms against 600 ms would depend
    // on the machine's speed.
    double nowMonotonicMs() const override { return clockMs; }
    // Stands still unless a test adds to it: two clicks in a row without an addition carry the
    // same time.
    double clockMs = 1000.0;
};

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);

// A release `heldMs` after its press.
juce::MouseEvent releaseAfter(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int heldMs)
{
    // The release is dated `heldMs` ahead of now instead of waiting for it. A 400 ms hold
    // therefore costs no test time, and its length is exact.
    const auto down = juce::Time::getCurrentTime();
    const auto up = down + juce::RelativeTime::milliseconds(heldMs);
    // JUCE takes the event's own time and position first, then the press's position and time. `up`
    // comes before `down` here, and swapping them would turn the hold into a negative length.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, up, at, down, 1,
                            false);
}

// By default both times are 0, so a key held this way has no length. A test that needs a hold
// passes a later `eventMs`, as the momentary key test does with 0 and 100.
WYNKeyHandler::HeldKey heldKey(int code, bool repeat = false, std::int64_t firstMs = 0, std::int64_t eventMs = 0)
{
    // The record's order differs from the parameters' order: the two times come before the repeat
    // flag.
    return {juce::KeyPress(code), firstMs, eventMs, repeat, nullptr};
}

// Builds controls on the plugin's real parameters. A control holds a pointer to its parameter, so
// a value set through it stays in the plugin after the control is gone. Both `control` helpers
// therefore set the starting value themselves, and several tests put a changed value back at their
// end.
class IndexedControl : public PluginSuite
{
protected:
    // A control for the named parameter at a plain value.
    std::unique_ptr<Indexed> control(const char* name, float plain)
    {
        // One index serves twice: it finds the plugin's parameter and names the layout record in
        // `parameterSpecs`.
        const int32_t i = indexOf(name);
        auto c = std::make_unique<Indexed>(&plugin->parameter(i), static_cast<unsigned>(i));
        // The value is set before settling, so whatever animation the change starts has run out
        // when the test begins. Tests that ask whether an animation is running rely on this.
        setPlain(*c, plain);
        settle(*c);
        return c;
    }
    // The same with a record changed by the test (other kinds and styles than the product's).
    template <typename Change>
    std::unique_ptr<Indexed> control(const char* name, float plain, Change&& change)
    {
        const int32_t i = indexOf(name);
        // A copy, so the change reaches this one control and leaves the shared table as it was for
        // other tests.
        WYParameterSpec record = parameterSpecs[static_cast<std::size_t>(i)];
        // Must run before the control is built, because the constructor is where the control is
        // given its record.
        change(record);
        auto c = std::make_unique<Indexed>(&plugin->parameter(i), static_cast<unsigned>(i), record);
        setPlain(*c, plain);
        settle(*c);
        return c;
    }
    // Sets the value as a host would, so listeners hear of it, but opens no gesture. It
    // dereferences the parameter and cannot be used on a control built without one.
    static void setPlain(WYNIndexedControl& c, float plain)
    {
        const auto i = static_cast<int32_t>(c.getParameterIndex());
        c.getParameter()->setValueNotifyingHost(plainToNormalised(i, plain));
    }
    // Reads the parameter, not the control's own copy of the value, so an expectation on it proves
    // that the change reached the host's side.
    static float plain(WYNIndexedControl& c)
    {
        return plainOf(static_cast<int32_t>(c.getParameterIndex()), c.getParameter()->getValue());
    }
    // In the control's own coordinates. For Ping Pong, with its value rectangle at (2, 1, 60, 18),
    // this is (32, 10): between the arrow zones, which end at x 24 and begin again at x 40.
    static juce::Point<float> valueCentre(const WYNIndexedControl& c)
    {
        const auto& v = c.getValueRect();
        return {v.mX + v.mWidth / 2.0f, v.mY + v.mHeight / 2.0f};
    }
    // A press and a release at the same point, the release without any button. Both are needed for
    // one whole gesture, since a momentary button's gesture stays open until the release.
    static void click(WYNIndexedControl& c, juce::Point<float> at)
    {
        c.mouseDown(mouseEvent(c, at, kLeft));
        c.mouseUp(mouseEvent(c, at, {}));
    }
};
}  // namespace

// ---- construction --------------------------------------------------------------------------

TEST_F(IndexedControl, ZonesAnchorAndFocusRingFollowTheRecord)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<float> decrement;
        // The decrement zone mirrored at the control's right edge, with the same width and the
        // full height: 64 - 24 = 40, 52 - 15 = 37 and 42 - 12 = 30.
        juce::Rectangle<float> increment;
        // The value rectangle with 6 px added above and below, its x and width kept. Ping Pong's y
        // of 1 and height of 18 become -5 and 30; Tape Wobble Stereo's 0 and 9 become -6 and 21.
        juce::Rectangle<int> anchor;
        float outset;
    };
    // Ping Pong: value rectangle (2, 1, 60, 18) in a 64 x 24 control, arrows inside (22 px).
    // Master On/Off: style 5 draws its ring flush. Tape Wobble Stereo: style 0 of a switch unit,
    // its value rectangle the whole 42 x 9 control.
    const Case cases[] = {
        {"Ping Pong", {0, 0, 24, 24}, {40, 0, 24, 24}, {2, -5, 60, 30}, 2.0f},
        {"Master On/Off", {0, 0, 15, 52}, {37, 0, 15, 52}, {3, -3, 46, 58}, 0.0f},
        {"Tape Wobble Stereo", {0, 0, 12, 9}, {30, 0, 12, 9}, {0, -6, 42, 21}, 1.0f},
    };
    for (const auto& k : cases)
    {
        auto c = control(k.name, 0.0f);
        EXPECT_EQ(c->getDecrementZone(), k.decrement) << k.name;
        EXPECT_EQ(c->getIncrementZone(), k.increment) << k.name;
        EXPECT_EQ(c->getMenuAnchor().getBounds(), k.anchor) << k.name;
        EXPECT_FALSE(c->getMenuAnchor().isVisible());
        const auto& ring = c->getFocusRingRecord();
        EXPECT_EQ(ring.outset, k.outset) << k.name;
        EXPECT_TRUE(ring.visible);
        // The ring record keeps the bare value rectangle and carries its growth apart in `outset`.
        // That is why x equals the rectangle's x even where the outset is 2.
        EXPECT_EQ(ring.x, c->getValueRect().mX);
        EXPECT_EQ(ring.width, c->getValueRect().mWidth);
        EXPECT_EQ(ring.cornerRadius, c->getSpec().mCornerRadius);
    }
}

TEST_F(IndexedControl, OptionsFollowTheRecord)
{
    auto momentary = control("Kill All", 0.0f);
    EXPECT_EQ(momentary->getOptions().valueKind, 0) << "no typed entry for a momentary button";
    auto choice = control("Ping Pong", 0.0f);
    EXPECT_EQ(choice->getOptions().valueKind, 2);
    // The momentary button and the choice box differ in `valueKind` only; the remaining options
    // checked here are the same for both.
    for (const auto* c : {momentary.get(), choice.get()})
    {
        EXPECT_TRUE(c->getOptions().wrapAround);
        EXPECT_FALSE(c->getOptions().gestureOnPress);
        EXPECT_TRUE(c->getOptions().invertWheel);
        EXPECT_TRUE(c->getOptions().ignoreKeyRepeats);
        EXPECT_FALSE(c->getOptions().tapTempo);
    }
    const auto& animations = *choice->getIndexedPainter();
    EXPECT_EQ(animations.animation(0).getDuration(), 250.0f);
    // Animation 2 is the pulse of a press, which later tests start and halt; it lasts half as long
    // as the two others checked here.
    EXPECT_EQ(animations.animation(2).getDuration(), 125.0f);
    EXPECT_EQ(animations.animation(4).getDuration(), 250.0f);
}

// ---- presses ---------------------------------------------------------------------------------

TEST_F(IndexedControl, SwitchTogglesOnAPressInEitherHalfInOneGestureEach)
{
    auto c = control("A: On/Off", 1.0f);
    const auto& v = c->getValueRect();
    const float y = v.mY + v.mHeight / 2.0f;
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    // Points 5 px inside the left and right ends, taken in turn. A switch has to toggle wherever
    // it is hit, so the side must make no difference to the result.
    const float xs[] = {v.mX + 5.0f, v.mX + v.mWidth - 5.0f, v.mX + 5.0f, v.mX + v.mWidth - 5.0f};
    float expected = 1.0f;
    int n = 0;
    for (const float x : xs)
    {
        // Moves the clock on by a second, so the four presses do not all carry the same time.
        c->clockMs += 1000.0;
        click(*c, {x, y});
        expected = 1.0f - expected;
        ++n;
        EXPECT_EQ(plain(*c), expected) << "x " << x;
        // Both counts are checked after every click, not just at the end. A gesture left open by
        // one click and closed by the next would otherwise go unseen.
        EXPECT_EQ(events.begins, n);
        EXPECT_EQ(events.ends, n);
    }
    // The parameter outlives `events`, a local of this test, so the listener has to come off
    // before the test returns or the parameter would keep a dangling pointer.
    c->getParameter()->removeListener(&events);
}

TEST_F(IndexedControl, ModeSwitchStepsUpAndWraps)
{
    auto c = control("Tempo Mode", 0.0f);
    const auto at = valueCentre(*c);
    // Three choices, so the third click goes from 2 past the end and back to 0.
    for (const float expected : {1.0f, 2.0f, 0.0f})
    {
        click(*c, at);
        EXPECT_EQ(plain(*c), expected);
    }
}

TEST_F(IndexedControl, RoundedModeSwitchStepsUpInsideItsBoxAndByHalvesOutside)
{
    // Glide Mode (style 1) as a three-corner-rounded box: a press in the cut-off corner reads
    // by halves like a switch.
    auto c = control("Glide Mode", 0.0f, [](WYParameterSpec& r) { r.mCornerRadius = 10.0f; });
    // With a radius of 10, the corner's circle is centred 10 px in from both edges. The point half
    // a pixel in from each edge lies 9.5 x sqrt(2), about 13.4 px, from that centre and so outside
    // the rounding, though still inside the rectangle.
    const auto& v = c->getValueRect();
    click(*c, valueCentre(*c));
    EXPECT_EQ(plain(*c), 1.0f);
    // Still inside the box, so another step up; with two choices it wraps from 1 to 0.
    click(*c, valueCentre(*c));
    EXPECT_EQ(plain(*c), 0.0f);
    // The top-left corner point lies outside the rounding and in the left half: a step down,
    // which wraps to the last choice.
    click(*c, {v.mX + 0.5f, v.mY + 0.5f});
    // The step down from 0 wraps to the last of the two choices, which is 1.
    EXPECT_EQ(plain(*c), 1.0f);
}

TEST_F(IndexedControl, MomentaryButtonIsOnWhileHeldAndReturnsToItsDefault)
{
    auto c = control("Kill All", 0.0f);
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    const auto at = valueCentre(*c);
    // The gesture opens with the press and stays open while the button is held, so that a host
    // records on and off as one change.
    c->mouseDown(mouseEvent(*c, at, kLeft));
    EXPECT_EQ(plain(*c), 1.0f) << "on while pressed";
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 0);
    c->mouseUp(releaseAfter(*c, at, {}, 100));
    EXPECT_EQ(plain(*c), 0.0f) << "back to the default on release";
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    c->getParameter()->removeListener(&events);
    // Exactly two values reach the listener, on and then the default. The assertion comes last
    // because a failed ASSERT leaves the test at once, which must not happen while the listener is
    // still attached.
    ASSERT_EQ(events.values.size(), 2u);
}

TEST_F(IndexedControl, MomentaryButtonReleasedWithShiftStaysOn)
{
    auto c = control("Infinite Hold", 0.0f);
    const auto at = valueCentre(*c);
    c->mouseDown(mouseEvent(*c, at, kLeft));
    // Shift counts at the release, not at the press: the press above carries the left button
    // alone. With the same 100 ms hold and no shift, the button would return to its default.
    c->mouseUp(releaseAfter(*c, at, kShift, 100));
    EXPECT_EQ(plain(*c), 1.0f);
    // The latched value sits in the plugin's parameter and would outlast this control, so it is
    // put back by hand.
    setPlain(*c, 0.0f);
}

TEST_F(IndexedControl, LongMomentaryPressPulsesAgainOnRelease)
{
    struct Case
    {
        int heldMs;
        bool pulses;
    };
    // The two holds lie on either side of the limit for a long press: 100 ms stays below it and
    // 400 ms is beyond it. The limit itself is not pinned down here.
    for (const Case k : {Case{100, false}, Case{400, true}})
    {
        auto c = control("Kill Feedback", 0.0f);
        const auto at = valueCentre(*c);
        c->mouseDown(mouseEvent(*c, at, kLeft));
        settle(*c);  // the press's own pulse has ended
        // If the press's pulse were still running, the check after the release could not tell it
        // from a new one.
        ASSERT_FALSE(c->getPainter()->animation(2).isRunning());
        // The length of the hold comes from the event's two times. Neither the settling above nor
        // `clockMs` adds to it.
        c->mouseUp(releaseAfter(*c, at, {}, k.heldMs));
        EXPECT_EQ(c->getPainter()->animation(2).isRunning(), k.pulses) << "held " << k.heldMs << " ms";
    }
}

TEST_F(IndexedControl, ChoiceBoxArrowZonesStepAndWrap)
{
    auto c = control("Ping Pong", 0.0f);
    const float y = 12.0f;
    const auto right = juce::Point<float>(c->getIncrementZone().getCentreX(), y);
    const auto left = juce::Point<float>(c->getDecrementZone().getCentreX(), y);
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    // Starts at 0 and crosses the end in both directions: right gives 1, 2 and then 0 again, left
    // gives 2 and then 1.
    const std::vector<std::pair<juce::Point<float>, float>> steps = {
        {right, 1.0f}, {right, 2.0f}, {right, 0.0f}, {left, 2.0f}, {left, 1.0f}};
    for (const auto& [at, expected] : steps)
    {
        c->clockMs += 1000.0;
        click(*c, at);
        EXPECT_EQ(plain(*c), expected);
    }
    c->getParameter()->removeListener(&events);
    // A wrap is one change like any other step, so five clicks give five gestures, two of them for
    // wraps.
    EXPECT_EQ(events.begins, 5);
    EXPECT_EQ(events.ends, 5);
    EXPECT_EQ(c->getOpenMenus(), 0) << "no press in a zone opens the list";
}

TEST_F(IndexedControl, NoteSwitchPassesShiftPressesToItsParent)
{
    // Stands in for the component that holds the switch and counts the presses that the switch
    // hands on.
    struct Parent : juce::Component
    {
        void mouseDown(const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } parent;
    auto c = control("A: Quantize 16th", 0.0f);
    // Sets the parent link without making the switch visible. The parent does not own its child,
    // so `c` remains the owner and is taken out again below.
    parent.addChildComponent(*c);
    const auto at = valueCentre(*c);
    click(*c, at);
    EXPECT_EQ(parent.presses, 0);
    // The event made by `click` carries only the left button, so shift has to be set in JUCE's
    // process-wide modifiers for the switch to see it.
    juce::ModifierKeys::currentModifiers = kShift;
    c->clockMs += 1000.0;
    click(*c, at);
    // Cleared straight after the click and before the checks, because this state is global and
    // would make later tests run with shift held.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ(parent.presses, 1);
    // Two clicks took the value from 0 to 1 and back. Had the shifted click only been passed on,
    // the value would still be 1.
    EXPECT_EQ(plain(*c), 0.0f) << "the switch itself acted first";
    parent.removeChildComponent(c.get());
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(IndexedControl, ArrowKeysMoveInListOrderInOneGesturePerPress)
{
    struct Case
    {
        int key;
        float expected;
    };
    // Down and right go forward in the list, up and left go back. From 0 the values run 1, 2, 1,
    // 0, and the last left wraps to 2.
    const Case cases[] = {{juce::KeyPress::downKey, 1.0f},
                          {juce::KeyPress::rightKey, 2.0f},
                          {juce::KeyPress::upKey, 1.0f},
                          {juce::KeyPress::leftKey, 0.0f},
                          {juce::KeyPress::leftKey, 2.0f}};
    auto c = control("A: Input Mode", 0.0f);
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    int n = 0;
    for (const Case k : cases)
    {
        EXPECT_TRUE(c->keyDown(heldKey(k.key)));
        EXPECT_EQ(plain(*c), k.expected);
        // The key-up closes the gesture that the key-down opened; without it the count of ends
        // would lag behind the count of begins.
        EXPECT_TRUE(c->handleKeyUp(heldKey(k.key)));
        ++n;
        EXPECT_EQ(events.begins, n);
        EXPECT_EQ(events.ends, n);
    }
    // A repeat joins the press's gesture.
    c->keyDown(heldKey(juce::KeyPress::downKey));
    // Marked as a repeat, so it must not open a second gesture: one more begin and one more end
    // are expected for the three calls together.
    c->keyDown(heldKey(juce::KeyPress::downKey, true));
    c->handleKeyUp(heldKey(juce::KeyPress::downKey));
    c->getParameter()->removeListener(&events);
    EXPECT_EQ(events.begins, n + 1);
    EXPECT_EQ(events.ends, n + 1);
    EXPECT_TRUE(c->ignoresKeyRepeats()) << "held keys do not repeat";
}

TEST_F(IndexedControl, ReturnTogglesASwitchAndAMomentaryKeyReturnsToItsDefault)
{
    auto s = control("Spring Add Dry", 0.0f);
    EXPECT_TRUE(s->handleKeyDown(heldKey(juce::KeyPress::returnKey)));
    EXPECT_EQ(plain(*s), 1.0f);
    EXPECT_TRUE(s->handleKeyUp(heldKey(juce::KeyPress::returnKey)));
    // The key-up ends the press but leaves a switch's value alone. The momentary key below, given
    // the same pair of events, falls back to its default.
    EXPECT_EQ(plain(*s), 1.0f) << "a switch stays where Return put it";

    auto m = control("Spring Hold", 0.0f);
    ParameterEvents events;
    m->getParameter()->addListener(&events);
    EXPECT_TRUE(m->handleKeyDown(heldKey(juce::KeyPress::returnKey)));
    EXPECT_EQ(plain(*m), 1.0f);
    // First pressed at 0 and released at 100, so a short hold.
    EXPECT_TRUE(m->handleKeyUp(heldKey(juce::KeyPress::returnKey, false, 0, 100)));
    EXPECT_EQ(plain(*m), 0.0f);
    m->getParameter()->removeListener(&events);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    // A key-up without an open gesture: arrows are taken, other keys are not.
    EXPECT_TRUE(m->handleKeyUp(heldKey(juce::KeyPress::leftKey)));
    // The gesture was closed above, so this Return belongs to no press and is reported as not
    // handled, which leaves it for others to use.
    EXPECT_FALSE(m->handleKeyUp(heldKey(juce::KeyPress::returnKey)));
}

// ---- the list of choices ---------------------------------------------------------------------

TEST_F(IndexedControl, ListTicksTheCurrentChoiceOnly)
{
    for (const float current : {0.0f, 2.0f})
    {
        // With this flag off the rows come as plain text, which can be compared directly. The next
        // test covers the drawn rows.
        auto c = control("Ping Pong", current, [](WYParameterSpec& r) { r.mMenuUsesLookAndFeelColour = false; });
        const auto menu = c->buildChoiceMenu();
        std::vector<std::tuple<int, juce::String, bool>> rows;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            rows.emplace_back(it.getItem().itemID, it.getItem().text, it.getItem().isTicked);
        // Row numbers are the choice plus one, since JUCE uses 0 for a menu closed without an
        // answer. The middle row stays unticked in both runs because only choices 0 and 2 are
        // tried.
        const std::vector<std::tuple<int, juce::String, bool>> expected = {
            {1, "Off", current == 0.0f}, {2, "A", false}, {3, "A+B", current == 2.0f}};
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(IndexedControl, DrawnChoicesComeRecolouredInTheTextColour)
{
    // Held, the editor's look-and-feel is JUCE's default, which the control finds.
    const auto lookAndFeel = WYNLookAndFeelWrapper::getInstance();
    auto c = control("Ping Pong", 1.0f);
    // A precondition: without this flag in the product's record the rows would hold no drawings to
    // check.
    ASSERT_TRUE(c->getSpec().mMenuUsesLookAndFeelColour);
    const auto colour = lookAndFeel->schemeColour(WYNColourIds::kText);
    // In the checks below 0 stands for an absent colour. A text colour of 0 would let them pass
    // without any recolouring.
    ASSERT_NE(colour, 0u);
    const auto menu = c->buildChoiceMenu();
    int rows = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        auto* drawn = dynamic_cast<WYNDrawableCustomComponent*>(item.customComponent.get());
        ASSERT_NE(drawn, nullptr) << "row " << item.itemID;
        // The control stands at choice 1, which is row 2.
        EXPECT_EQ(drawn->mItem.isTicked, item.itemID == 2);
        // An empty drawing would skip the loop below and pass unchecked.
        ASSERT_FALSE(drawn->mDrawings[0].elements.empty());
        for (const auto& e : drawn->mDrawings[0].elements)
        {
            EXPECT_TRUE(e.fillColour == 0 || e.fillColour == colour);
            EXPECT_TRUE(!e.stroke || e.stroke->colour == 0 || e.stroke->colour == colour);
            // A gradient left in place would still bring its own colours, so the text colour alone
            // is not enough.
            EXPECT_EQ(e.shader, nullptr);
        }
        ++rows;
    }
    // Proves that the loop ran: an empty menu would otherwise satisfy every check inside it.
    EXPECT_EQ(rows, 3);
}

TEST_F(IndexedControl, RecolourTurnsEveryColourUsedAndDropsGradients)
{
    WYDrawingData d;
    // Each element covers another mix: a plain fill with a stroke, a gradient with no fill colour,
    // and a shadow with neither a fill nor a stroke colour.
    d.elements.resize(3);
    d.elements[0].fillColour = 0xFF102030u;
    d.elements[0].stroke = WYDrawingData::Stroke{1.0f, 0xFF405060u};
    d.elements[1].fillColour = 0;
    // The fill colour is 0 although the element is painted by its gradient. Recolouring has to go
    // by the gradient here; going by the fill colour alone would make the element vanish.
    const qzv::gfx::Color stops[] = {0xFF000000u, 0xFFFFFFFFu};
    d.elements[1].shader = qzv::gfx::Shader::makeLinear({0, 0}, {1, 1}, stops, nullptr, 2);
    ASSERT_NE(d.elements[1].shader, nullptr);
    d.elements[2].shadow = WYDrawingData::Shadow{0x80000000u, 4, {0, 0, 10, 10}};
    d.elements[2].stroke = WYDrawingData::Stroke{1.0f, 0u};
    WYNIndexedControl::recolour(d, 0xD9000000u);
    EXPECT_EQ(d.elements[0].fillColour, 0xD9000000u);
    EXPECT_EQ(d.elements[0].stroke->colour, 0xD9000000u);
    EXPECT_EQ(d.elements[1].shader, nullptr);
    EXPECT_EQ(d.elements[1].fillColour, 0xD9000000u) << "a gradient fills plain";
    // The whole colour is replaced, alpha included: the shadow's 0x80 becomes 0xD9.
    EXPECT_EQ(d.elements[2].shadow->colour, 0xD9000000u);
    EXPECT_EQ(d.elements[2].fillColour, 0u) << "an absent fill stays absent";
    EXPECT_EQ(d.elements[2].stroke->colour, 0u);
}

TEST_F(IndexedControl, ListAnswerSetsTheChosenValueInOneGesture)
{
    auto c = control("A: Input Mode", 0.0f);
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    // Answers are row numbers, so 3 means choice 2.
    WYNIndexedControl::choiceMenuFinished(3, c.get());
    EXPECT_EQ(plain(*c), 2.0f);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    WYNIndexedControl::choiceMenuFinished(-1, c.get());
    EXPECT_EQ(plain(*c), 2.0f) << "a negative answer changes nothing";
    // A list can be answered with no control to apply it to; the answer is then dropped.
    EXPECT_NO_THROW(WYNIndexedControl::choiceMenuFinished(1, nullptr));
    c->getParameter()->removeListener(&events);
}

TEST_F(IndexedControl, QuickCloseWithoutAChoiceResetsToTheDefault)
{
    struct Case
    {
        double afterPressMs;
        int focusMode;
        bool resets;
    };
    // At 300 and 499 ms the close counts as quick, at 600 ms it does not. The last case is quick
    // too, but a focus mode of 1 suppresses the reset.
    for (const Case k : {Case{300.0, 0, true}, Case{499.0, 0, true}, Case{600.0, 0, false}, Case{300.0, 1, false}})
    {
        auto c = control("Ping Pong", 0.0f);
        // A press in a zone records the press time and steps to 1.
        click(*c, {c->getIncrementZone().getCentreX(), 12.0f});
        // Both outcomes are measured from here: a reset gives the default, no reset leaves this 1.
        ASSERT_EQ(plain(*c), 1.0f);
        c->mKeyboardFocusMode = k.focusMode;
        // Has to come after the click, which stored the old clock value as the press time. The
        // difference between the two is what the control judges.
        c->clockMs += k.afterPressMs;
        // 0 is JUCE's answer for a menu closed without a choice.
        WYNIndexedControl::choiceMenuFinished(0, c.get());
        EXPECT_EQ(plain(*c), k.resets ? defaultPlainValue(c->getSpec().mIndex) : 1.0f)
            << k.afterPressMs << " ms, focus mode " << k.focusMode;
    }
}

TEST_F(IndexedControl, ChoiceDrawingFallsBackToEnglish)
{
    const auto index = static_cast<unsigned>(indexOf("Ping Pong"));
    const auto english = WYNIndexedControl::loadChoiceDrawing(index, 1, 0, 0);
    ASSERT_FALSE(english.elements.empty());
    // Korean has no translation: the English drawing stands in.
    const auto korean = WYNIndexedControl::loadChoiceDrawing(index, 1, 1, 0);
    ASSERT_EQ(korean.elements.size(), english.elements.size());
    EXPECT_EQ(korean.elements[0].path.bounds(), english.elements[0].path.bounds());
    // A choice beyond the list gives an empty drawing instead of an exception, so callers have to
    // be ready for a drawing without elements.
    EXPECT_TRUE(WYNIndexedControl::loadChoiceDrawing(index, 7, 0, 0).elements.empty()) << "no such choice";
    EXPECT_TRUE(WYNIndexedControl::loadChoiceDrawing(0, 1, 0, 0).elements.empty()) << "a switch has none";
}

// ---- hover and tooltip -----------------------------------------------------------------------

TEST_F(IndexedControl, TooltipReadsTheLabelledChoiceOverTheValueOnly)
{
    auto c = control("Master On/Off", 1.0f);
    c->mouseMove(mouseEvent(*c, valueCentre(*c), {}));
    EXPECT_TRUE(c->isOverValue());
    EXPECT_EQ(c->getTooltipText(), "Master On/Off: On");
    setPlain(*c, 0.0f);
    // No mouse event lies between the change and this call: the text is built from the current
    // value while the pointer is still over it.
    EXPECT_EQ(c->getTooltipText(), "Master On/Off: Off") << "follows the value";
    // Inside the control but outside the value rectangle, so only the name is left.
    c->mouseMove(mouseEvent(*c, {1.0f, 1.0f}, {}));
    EXPECT_EQ(c->getTooltipText(), "Master On/Off");
    c->mouseMove(mouseEvent(*c, valueCentre(*c), {}));
    c->mouseExit(mouseEvent(*c, {-5.0f, -5.0f}, {}));
    EXPECT_FALSE(c->isOverValue());
    EXPECT_EQ(c->getTooltipText(), "Master On/Off");
    setPlain(*c, 1.0f);
}

TEST_F(IndexedControl, ArrowHoverGlidesInAndOut)
{
    auto c = control("A: Input Mode", 0.0f);
    const auto& painter = *c->getIndexedPainter();
    c->mouseMove(mouseEvent(*c, {c->getIncrementZone().getCentreX(), 10.0f}, {}));
    // Zones are numbered 0 for none, 1 for decrement and 2 for increment. Animation 4, checked
    // next, belongs to zone 2.
    EXPECT_EQ(painter.mHoveredZone.load(), 2);
    EXPECT_TRUE(painter.animation(4).isRunning());
    settle(*c);
    EXPECT_FLOAT_EQ(painter.zoneHover(2), 1.0f);
    EXPECT_FLOAT_EQ(painter.zoneHover(1), 0.0f);
    // Goes straight from one arrow to the other, so zone 2 has to glide out while zone 1 glides
    // in.
    c->mouseMove(mouseEvent(*c, {c->getDecrementZone().getCentreX(), 10.0f}, {}));
    EXPECT_EQ(painter.mHoveredZone.load(), 1);
    c->mouseExit(mouseEvent(*c, {-5.0f, 10.0f}, {}));
    EXPECT_EQ(painter.mHoveredZone.load(), 0);
    // Both glides are read only after settling. Right after the exit they may still be on their
    // way down.
    settle(*c);
    EXPECT_FLOAT_EQ(painter.zoneHover(1), 0.0f);
    EXPECT_FLOAT_EQ(painter.zoneHover(2), 0.0f);
}

// ---- threads ---------------------------------------------------------------------------------

TEST_F(IndexedControl, PaintsOnItsOwnThreadWhileTheControlChanges)
{
    // The render thread paints while the message thread changes value, hover and theme; it reads
    // only what the control published.
    auto c = control("A: Input Mode", 0.0f);
    auto surface = qzv::gfx::Surface::makeRaster(130, 30);
    // The only state the two threads share through the test itself; being atomic, it needs no
    // lock.
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread render([&] {
        while (!done.load())
        {
            // Only `paint` runs on this thread. `updatePainter`, which hands over the control's
            // state, stays on the thread that changes the control.
            c->getPainter()->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        setPlain(*c, static_cast<float>(i % 3));
        c->mouseMove(mouseEvent(*c, {i % 2 == 0 ? c->getIncrementZone().getCentreX() : 60.0f, 10.0f}, {}));
        // Switches the theme at steps 0, 50, 100 and 150, giving 0, 1, 0 and 1.
        if (i % 50 == 0)
            c->setLanguage({0, (i / 50) % 2, true});
        c->updatePainter(true);
        // Holds the changes back until a quarter as many frames have been painted, at least 49 by
        // the last step. Otherwise all 200 changes could be over before the render thread had
        // properly started.
        while (frames.load() < i / 4)
            std::this_thread::yield();
    }
    setPlain(*c, 2.0f);
    c->updatePainter(true);
    const int seen = frames.load();
    // A frame already under way when `seen` was read may still show the old value. The ones begun
    // after it cannot, so waiting for three more is enough to be sure.
    while (frames.load() < seen + 3)
        std::this_thread::yield();
    done.store(true);
    // Has to happen before the test returns: the thread uses this function's locals by reference,
    // and destroying a thread that was not joined ends the program.
    render.join();
    EXPECT_EQ(c->getIndexedPainter()->shownChoice(), 2) << "the last value published is the one drawn";
}

// ---- geometry --------------------------------------------------------------------------------

namespace
{
// The paint calls of one frame of a settled control.
qzv::gfx::RecordingCanvas record(WYNIndexedControl& c)
{
    // The canvas has the control's unscaled size, so recorded coordinates compare directly with
    // the layout's.
    qzv::gfx::RecordingCanvas canvas(c.getSpec().mBounds.mWidth, c.getSpec().mBounds.mHeight);
    // Hands over the latest state but does not settle the animations. A test can therefore fix a
    // pulse at a chosen progress and record that very frame.
    c.updatePainter(true);
    c.getPainter()->paint(&canvas);
    return canvas;
}

qzv::gfx::Rect mapped(const qzv::gfx::RecordedCall& call, const qzv::gfx::Rect& r)
{
    // A call keeps its shape in the coordinates it was drawn in. The matrix in force at that
    // moment turns them into the control's coordinates.
    return call.matrix.mapRect(r);
}
}  // namespace

TEST_F(IndexedControl, BodyIsTheValueRectangleAtRestAndSwellsWithThePulse)
{
    auto c = control("Kill All", 0.0f);
    const auto& v = c->getValueRect();
    // Kept in a variable because `callsOf` gives pointers to recorded calls, which need the
    // recording to stay alive while they are read.
    const auto rest = record(*c);
    const auto bodies = rest.callsOf(qzv::gfx::DrawOp::DrawRRect);
    // The order matters to the checks below: the outline is drawn first and the fill second. The
    // fill is drawn even when unlit, with an alpha of 0.
    ASSERT_EQ(bodies.size(), 2u) << "outline and fill";
    for (const auto* call : bodies)
    {
        EXPECT_EQ(call->rrect.rect, qzv::gfx::Rect::makeXYWH(v.mX, v.mY, v.mWidth, v.mHeight));
        EXPECT_EQ(call->rrect.rx, c->getSpec().mCornerRadius);
    }
    EXPECT_EQ(bodies[0]->paint.style(), qzv::gfx::PaintStyle::Stroke);
    EXPECT_EQ(bodies[0]->paint.color() >> 24, 0x40u);
    EXPECT_EQ(bodies[1]->paint.color() >> 24, 0u) << "unlit at rest";

    // Half way through the pulse the body is 3 px larger on every side.
    auto& pulse = c->getPainter()->animation(2);
    c->stepUp(0);
    // Set after the step, so that it replaces whatever progress the step left there.
    pulse.progress.store(0.5f);
    const auto swollen = record(*c);
    const auto grown = swollen.callsOf(qzv::gfx::DrawOp::DrawRRect);
    // The same two calls as at rest. At half progress the fill's alpha works out at 0.3 x 0.7071 x
    // 255, about 54.
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_NEAR(grown[0]->rrect.rect.left, v.mX - 3.0f, 1e-4f);
    EXPECT_NEAR(grown[0]->rrect.rect.width(), v.mWidth + 6.0f, 1e-4f);
    // Lit by the square root of the progress: 0.3 x sqrt(0.5) of the colour.
    EXPECT_EQ(grown[1]->paint.color() >> 24, static_cast<std::uint32_t>(std::lround(0.3f * std::sqrt(0.5f) * 255.0f)));
    // The step above changed the real parameter, so it is returned to its value at rest.
    setPlain(*c, 0.0f);
}

TEST_F(IndexedControl, ArrowsSitInsideOrOutsideTheBoxByType)
{
    struct Case
    {
        std::int32_t kind;
        float decrementCentre;  // relative to the value rectangle's x
        float incrementCentre;  // relative to its right edge
    };
    // Kind 13 keeps the arrows 6 px inside the value rectangle, kind 3 puts them 8 px outside it.
    // Nothing but the kind changes, so both runs share one value rectangle.
    for (const Case k : {Case{13, 6.0f, -6.0f}, Case{3, -8.0f, 8.0f}})
    {
        auto c = control("A: Input Mode", 0.0f, [&](WYParameterSpec& r) { r.mControlKind = k.kind; });
        const auto& v = c->getValueRect();
        const auto calls = record(*c);
        const auto& painter = *c->getIndexedPainter();
        std::vector<qzv::gfx::Rect> arrows;
        // The layout's drawings are recorded as paths too, so the arrows are picked out by
        // comparing each path with the painter's own glyphs.
        for (const auto* call : calls.callsOf(qzv::gfx::DrawOp::DrawPath))
            if (call->path == painter.arrowPath(1) || call->path == painter.arrowPath(2))
                arrows.push_back(mapped(*call, call->path.bounds()));
        // Exactly one of each; the checks below take the decrement arrow to be drawn first.
        ASSERT_EQ(arrows.size(), 2u) << "kind " << k.kind;
        EXPECT_NEAR(arrows[0].centerX(), v.mX + k.decrementCentre, 1e-3f);
        EXPECT_NEAR(arrows[1].centerX(), v.mX + v.mWidth + k.incrementCentre, 1e-3f);
        for (const auto& a : arrows)
        {
            EXPECT_NEAR(a.centerY(), v.mY + v.mHeight / 2.0f, 1e-3f);
            EXPECT_GT(a.width(), 1.0f) << "the glyph has an outline";
        }
    }
}

TEST_F(IndexedControl, ChoiceDrawingIsCentredInTheValueRectangle)
{
    auto c = control("Tempo Mode", 1.0f);
    const auto& v = c->getValueRect();
    const auto calls = record(*c);
    const auto& drawing = c->getIndexedPainter()->choiceDrawing();
    ASSERT_EQ(drawing.elements.size(), 1u);
    const auto& e = drawing.elements.front();
    // A drawing's declared box is used if it has a size, otherwise the outline's own bounds. The
    // two can have different centres, and it is this box that must be centred.
    const auto box = e.bounds[2] > 0.0f && e.bounds[3] > 0.0f
                         ? qzv::gfx::Rect::makeXYWH(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3])
                         : e.path.bounds();
    bool any = false;
    qzv::gfx::Rect u;
    for (const auto* call : calls.callsOf(qzv::gfx::DrawOp::DrawPath))
    {
        if (!(call->path == e.path))
            continue;
        u = mapped(*call, box);
        any = true;
    }
    // If no recorded path matched, `u` would still be an empty rectangle and the checks below
    // would say nothing about the drawing.
    ASSERT_TRUE(any);
    EXPECT_NEAR(u.centerX(), v.mX + v.mWidth / 2.0f, 1e-3f);
    EXPECT_NEAR(u.centerY(), v.mY + v.mHeight / 2.0f, 1e-3f);
}

// ---- bad input -------------------------------------------------------------------------------

namespace
{
// Draw calls of the kind's own: bodies, arrows, texts (the layout's drawings are paths too, so
// paths count only while the control has a choice drawing to draw).
std::size_t bodyAndTextCalls(const qzv::gfx::RecordingCanvas& canvas)
{
    return canvas.callsOf(qzv::gfx::DrawOp::DrawRRect).size() + canvas.callsOf(qzv::gfx::DrawOp::DrawTextBlob).size();
}
}  // namespace

TEST_F(IndexedControl, IndexBeyondTheTableThrows)
{
    // The parameter is null here as well, but the next test shows that a null parameter does not
    // throw. The exception therefore comes from the index.
    EXPECT_THROW(WYNIndexedControl(nullptr, 71), std::out_of_range);
}

TEST_F(IndexedControl, MissingParameterDrawsAnEmptyControlAndLogsOnce)
{
    // Created before the control, so that a message logged during construction is caught too.
    CapturedLog log;
    std::unique_ptr<WYNIndexedControl> c;
    // Built directly, because the fixture's helper sets a starting value through the parameter,
    // and here there is none.
    EXPECT_NO_THROW(c = std::make_unique<WYNIndexedControl>(nullptr, static_cast<unsigned>(indexOf("Kill All"))));
    ASSERT_NE(c, nullptr);
    EXPECT_NO_THROW({
        const auto at = valueCentre(*c);
        c->mouseDown(mouseEvent(*c, at, kLeft));
        c->mouseUp(mouseEvent(*c, at, {}));
        c->handleKeyDown(heldKey(juce::KeyPress::returnKey));
        c->handleKeyUp(heldKey(juce::KeyPress::returnKey));
        c->keyDown(heldKey(juce::KeyPress::downKey));
        WYNIndexedControl::choiceMenuFinished(2, c.get());
        settle(*c);
    });
    EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(bodyAndTextCalls(record(*c)), 0u);
    EXPECT_EQ(c->getIndexedPainter()->shownChoice(), 0) << "painted, as an empty control";
    // One message for the whole life of the control, although presses, keys, a list answer and
    // painting have all met the missing parameter.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("Kill All"));
}

TEST_F(IndexedControl, ValueThatNamesNoChoiceDrawsEmptyAndLogsOnce)
{
    // A layout record that names only the first of the two states.
    const auto change = [](WYParameterSpec& r) {
        // Value 1 is still legal for the parameter but no longer has a text, which makes it a
        // value without a choice.
        r.mValueTexts = {"Off"};
        r.mStyle = 1;
    };
    // Done before the log is caught and the control is built. A value of 1 left in the parameter
    // would otherwise be met during construction and logged before the test starts counting.
    plugin->parameter(indexOf("Spring On/Off")).setValueNotifyingHost(0.0f);
    CapturedLog log;
    auto c = control("Spring On/Off", 0.0f, change);
    EXPECT_GT(bodyAndTextCalls(record(*c)), 0u) << "the named state draws";
    EXPECT_TRUE(log.messages.isEmpty());
    // The unnamed value is reached twice, with a named one between, so a message repeated on each
    // return would show up in the count.
    for (int i = 0; i < 2; ++i)
    {
        setPlain(*c, 1.0f);
        settle(*c);
        // -1 marks a value that names no choice. The control without a parameter shows 0 instead.
        EXPECT_EQ(c->getIndexedPainter()->shownChoice(), -1);
        EXPECT_EQ(bodyAndTextCalls(record(*c)), 0u);
        setPlain(*c, 0.0f);
    }
    ASSERT_EQ(log.messages.size(), 1) << "logged once, not per value";
    EXPECT_TRUE(log.messages[0].contains("Spring On/Off"));
    // A value that is not a number reads as the first choice; nothing throws.
    EXPECT_NO_THROW(c->setValue(std::nanf("")));
    EXPECT_EQ(c->currentChoice(), 0);
    EXPECT_NO_THROW(settle(*c));
    setPlain(*c, 1.0f);
}

// ---- pictures --------------------------------------------------------------------------------


TEST_F(IndexedControl, PicturesOfEveryKindAndStyle)
{
    struct Case
    {
        const char* file;
        const char* name;
        float plain;
        std::int32_t kind;   // 0: the record's own
        std::int32_t style;  // -1: the record's own
    };
    const Case cases[] = {
        {"master-switch-on", "Master On/Off", 1, 0, -1},
        {"switch-style4-on", "A: On/Off", 1, 0, -1},
        {"switch-style4-off", "A: On/Off", 0, 0, -1},
        {"note-switch-on", "A: Quantize Trip 8th", 1, 0, -1},
        {"momentary-style11-off", "Kill All", 0, 0, -1},
        {"momentary-style11-on", "Kill All", 1, 0, -1},
        {"mode-switch-style0", "Tempo Mode", 1, 0, -1},
        {"mode-switch-style1", "Glide Mode", 1, 0, -1},
        {"choice-box-arrows-inside", "Ping Pong", 2, 0, -1},
        {"choice-box-arrows-outside", "A: Input Mode", 1, 3, -1},
        {"switch-style1-off", "Spring Add Dry", 0, 0, 1},
        {"switch-style2-on", "Spring Add Dry", 1, 0, 2},
        {"switch-style3-on", "Spring Add Dry", 1, 0, 3},
        {"switch-style8-on", "Spring Add Dry", 1, 0, 8},
        {"switch-style8-off", "Spring Add Dry", 0, 0, 8},
    };
    // 15 cases in two themes at two scales give 60 pictures.
    for (const auto& k : cases)
        for (const int theme : {0, 1})
            for (const float scale : {1.0f, 2.0f})
            {
                auto c = control(k.name, k.plain, [&](WYParameterSpec& r) {
                    if (k.kind != 0)
                        r.mControlKind = k.kind;
                    // The mark for "unchanged" is -1 because 0 is a real style. For the kind, 0
                    // can serve as that mark.
                    if (k.style >= 0)
                        r.mStyle = k.style;
                    // The value area starts at x 14, which puts the left arrow's centre at 14 - 8
                    // = 6, inside the control.
                    if (k.kind == 3)
                        r.mValueArea = {14.0f, 2.0f, 98.0f, 21.0f};  // room for the arrows outside
                });
                c->setLanguage({0, theme, true});
                const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
                const std::string file = std::string("indexed-") + k.file + (theme == 1 ? "-dark" : "-light") + "-x"
                                         + std::to_string(static_cast<int>(scale));
                const auto surface = settledPicture(*c, background, file, scale);
                // Probes: a point inside the body near its left edge (clear of any text), and the
                // middle of the decrement arrow.
                const auto& v = c->getValueRect();
                // Asked of the painter itself, so the probes follow the theme's colour instead of
                // repeating a number.
                const std::uint32_t colour = WYNControl::Painter::controlColour(c->getSpec(), theme);
                const auto probe = [&](float x, float y) {
                    // Probes are given in the control's coordinates and scaled to pixels, with
                    // fractions cut off: at scale 2 an x of 3.5 reads pixel 7.
                    return surface->getPixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
                };
                // Moves in with the corner's radius but never less than 2 px, to stay clear of the
                // outline: a radius of 10 gives 3 px.
                const float edgeX = v.mX + std::max(2.0f, c->getSpec().mCornerRadius * 0.3f);
                const float middleY = v.mY + v.mHeight / 2.0f;
                const int style = c->getSpec().mStyle;
                const bool lit = k.plain != 0.0f;
                if (style == 4 && lit)
                {
                    EXPECT_EQ(probe(edgeX, middleY), colour) << file;
                }
                const int kind = c->getSpec().mControlKind;
                if (((style == 4 && !lit) || style == 5 || style == 0) && (kind == 1 || kind == 2))
                {
                    EXPECT_EQ(probe(v.mX + 1.0f, v.mY + 1.0f), background) << file << ": no body";
                }
                if (style == 11)
                {
                    // 77 is 0.3 x 255 rounded, the fully lit fill. Unlit, an alpha of 0 makes the
                    // expected colour the background itself.
                    EXPECT_TRUE(nearColour(probe(edgeX, middleY), blendOver(colour, lit ? 77u : 0u, background), 2)) << file;
                }
                if (style == 2 || style == 3)
                {
                    EXPECT_EQ(probe(v.mX + v.mWidth / 2.0f, v.mY + 4.0f), colour) << file;
                }
                if (style == 8)
                {
                    // Scales one channel and cuts off the fraction, so 255 becomes 182. The alpha
                    // is left out and has to be put back afterwards.
                    const auto darker = [&](int s) { return static_cast<std::uint32_t>(((colour >> s) & 0xFFu) * 0.71428573f) << s; };
                    // This style works in reverse to the others probed: the full colour is its
                    // unlit state and lighting darkens it.
                    const std::uint32_t expected = lit ? 0xFF000000u | darker(16) | darker(8) | darker(0) : colour;
                    EXPECT_EQ(probe(v.mX + v.mWidth / 2.0f, v.mY + 4.0f), expected) << file;
                }
                if (style == 1 && !lit)
                {
                    EXPECT_EQ(probe(v.mX + v.mWidth / 2.0f, v.mY + 3.0f), background) << file << ": unlit inside";
                }
                // At scale 1 the small glyph covers no whole pixel.
                if ((c->getSpec().mControlKind == 13 || c->getSpec().mControlKind == 3) && scale == 2.0f)
                {
                    // The same distances as in the arrow geometry test, 6 px inside the left edge
                    // or 8 px outside it.
                    const float arrowX = c->getSpec().mControlKind == 13 ? v.mX + 6.0f : v.mX - 8.0f;
                    EXPECT_TRUE(nearColour(probe(arrowX, middleY), blendOver(colour, 64u, background), 3)) << file << ": arrow";
                }
            }
}

// ---- what the switches show ------------------------------------------------------------------

namespace
{
// The note switches of one line (0 A, 1 B) from left to right.
std::vector<std::int32_t> noteSwitchesOfLine(std::int32_t line)
{
    std::vector<std::int32_t> out;
    // A note kind of 0 marks parameters that are no note switches.
    for (const auto& spec : parameterSpecs)
        if (spec.mNoteKind != 0 && spec.mNoteLine == line)
            out.push_back(spec.mIndex);
    // Sorted by place on the panel, so the expected glyph order does not depend on the order of
    // the table.
    std::sort(out.begin(), out.end(), [](std::int32_t a, std::int32_t b) {
        return parameterSpecs[static_cast<std::size_t>(a)].mBounds.mX < parameterSpecs[static_cast<std::size_t>(b)].mBounds.mX;
    });
    return out;
}

// A switch drawn alone at a display scale, settled, as pixels.
std::unique_ptr<qzv::gfx::Surface> drawnAlone(WYNIndexedControl& c, std::uint32_t background, float scale,
                                              const std::string& file)
{
    // The shared helper takes the file name before the scale, the other way round from this
    // function.
    return settledPicture(c, background, file, scale);
}

// How many pixels of two equally sized pictures differ by more than a small tolerance.
int differingPixels(const qzv::gfx::Surface& a, const qzv::gfx::Surface& b)
{
    // The tolerance of 24 per channel passes over faint differences along smoothed edges, so the
    // count reflects shapes that really differ.
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (!nearColour(a.getPixel(x, y), b.getPixel(x, y), 24))
                ++n;
    return n;
}
}  // namespace

TEST_F(IndexedControl, NoteSwitchesEachShowTheirOwnNoteOnAndOff)
{
    for (const std::int32_t line : {0, 1})
    {
        const auto indices = noteSwitchesOfLine(line);
        ASSERT_EQ(indices.size(), 10u);
        std::vector<juce::juce_wchar> glyphs;
        for (const auto i : indices)
            glyphs.push_back(WYNIndexedControl::noteGlyph(parameterSpecs[static_cast<std::size_t>(i)]));
        // 32nd, 16th triplet, dotted 32nd ... quarter: ten glyphs in the switches' order.
        for (std::size_t k = 0; k < glyphs.size(); ++k)
            EXPECT_EQ(glyphs[k], static_cast<juce::juce_wchar>(0xE910 + k)) << parameterSpecs[static_cast<std::size_t>(indices[k])].mName;

        for (const int theme : {0, 1})
        {
            const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
            // Kept for one line and one theme at a time, so that neighbours are compared under the
            // same colours.
            std::vector<std::unique_ptr<qzv::gfx::Surface>> offPictures;
            for (const auto i : indices)
            {
                const auto& spec = parameterSpecs[static_cast<std::size_t>(i)];
                auto c = control(spec.mName, 0.0f);
                c->setLanguage({0, theme, true});
                // Without an outline the on and off pictures would still differ through the body
                // alone, so the note is checked for by itself.
                ASSERT_FALSE(c->getIndexedPainter()->notePath().isEmpty()) << spec.mName;
                const std::string base = std::string("note-") + spec.mIdentifier + (theme == 1 ? "-dark" : "-light");
                auto off = drawnAlone(*c, background, 2.0f, base + "-off");
                setPlain(*c, 1.0f);
                settle(*c);
                const auto on = drawnAlone(*c, background, 2.0f, base + "-on");
                setPlain(*c, 0.0f);
                // On: the body is filled in the control's colour and the note turns to the
                // contrasting colour; off: no body, the note in the control's colour.
                const auto& v = spec.mValueArea;
                const std::uint32_t colour = WYNControl::Painter::controlColour(spec, theme);
                // At scale 2 this point lies 3 px right of and 4 px below the value area's corner:
                // inside the body but clear of the note.
                EXPECT_EQ(on->getPixel(static_cast<int>((v.mX + 1.5f) * 2), static_cast<int>((v.mY + 2.0f) * 2)), colour)
                    << spec.mName;
                EXPECT_EQ(off->getPixel(static_cast<int>((v.mX + 1.5f) * 2), static_cast<int>((v.mY + 2.0f) * 2)), background)
                    << spec.mName;
                EXPECT_GT(differingPixels(*on, *off), 200) << spec.mName;
                // The note reads on the fill: some of its pixels are the contrasting colour.
                const std::uint32_t contrast = WYNIndexedControl::contrastColour(colour);
                // Counted over the whole picture, since the note's exact place is not known here.
                // The threshold of 40 keeps a few stray edge pixels from passing as a note.
                int contrasting = 0;
                for (int y = 0; y < on->height(); ++y)
                    for (int x = 0; x < on->width(); ++x)
                        contrasting += nearColour(on->getPixel(x, y), contrast, 8) ? 1 : 0;
                EXPECT_GT(contrasting, 40) << spec.mName;
                offPictures.push_back(std::move(off));
            }
            // Neighbours never look alike.
            for (std::size_t k = 1; k < offPictures.size(); ++k)
                EXPECT_GT(differingPixels(*offPictures[k - 1], *offPictures[k]), 30)
                    << parameterSpecs[static_cast<std::size_t>(indices[k])].mName;
        }
    }
}

TEST_F(IndexedControl, SwitchTextOnItsFillTakesTheContrastingColour)
{
    for (const int theme : {0, 1})
    {
        auto c = control("A: On/Off", 1.0f);
        c->setLanguage({0, theme, true});
        const auto calls = record(*c);
        const std::uint32_t colour = WYNControl::Painter::controlColour(c->getSpec(), theme);
        const auto texts = calls.callsOf(qzv::gfx::DrawOp::DrawTextBlob);
        ASSERT_FALSE(texts.empty());
        for (const auto* t : texts)
        {
            // The alpha is forced to opaque first, so that a see-through version of the same
            // colour also counts as the same.
            EXPECT_NE(t->paint.color() | 0xFF000000u, colour) << "theme " << theme;
            EXPECT_EQ(t->paint.color(), WYNIndexedControl::contrastColour(colour)) << "theme " << theme;
        }
        setPlain(*c, 0.0f);
        // Lets the change run out, so that the text is recorded in its final colour.
        settle(*c);
        const auto offCalls = record(*c);
        for (const auto* t : offCalls.callsOf(qzv::gfx::DrawOp::DrawTextBlob))
            EXPECT_EQ(t->paint.color(), colour) << "off: the control's colour on the panel";
    }
}

TEST_F(IndexedControl, ValueTextBoxesStayInsideTheControlAndMomentaryOnesKeepToTheEnd)
{
    // Goes through the whole table, so a switch or choice box added to it later is checked as
    // well.
    for (const auto& spec : parameterSpecs)
    {
        const int kind = spec.mControlKind;
        if (kind != WYControlIndexed1 && kind != WYControlIndexed2 && kind != WYControlIndexed13)
            continue;
        auto c = control(spec.mName, spec.mDefaultValue);
        const auto boxes = c->getValueTextBoxes();
        EXPECT_FALSE(boxes.empty()) << spec.mName;
        // Starts at the origin because the boxes are relative to the control, whereas the record's
        // bounds give its place on the panel.
        const juce::Rectangle<float> own(0.0f, 0.0f, spec.mBounds.mWidth, spec.mBounds.mHeight);
        for (const auto& b : boxes)
        {
            EXPECT_TRUE(own.contains(b)) << spec.mName << ": " << b.toString() << " in " << own.toString();
            if (spec.mIsMomentary != 0)
            {
                // The label takes the start of the card: the value keeps to the last 30 px.
                EXPECT_GE(b.getX(), spec.mBounds.mWidth - 35.0f) << spec.mName << ": " << b.toString();
                // The value ends 4 px before the value area's right edge.
                EXPECT_NEAR(b.getRight(), spec.mValueArea.mX + spec.mValueArea.mWidth - 4.0f, 0.01f) << spec.mName;
            }
        }
        // The painter draws the content where the boxes say.
        if (spec.mIsMomentary != 0)
        {
            const auto calls = record(*c);
            const auto& drawing = c->getIndexedPainter()->choiceDrawing();
            // Only paths that belong to the current choice's drawing are measured. The layout's
            // own drawings may lie elsewhere on the card, and a control that shows text has no
            // such paths.
            for (const auto* call : calls.callsOf(qzv::gfx::DrawOp::DrawPath))
                for (const auto& e : drawing.elements)
                    if (call->path == e.path)
                    {
                        const auto at = mapped(*call, e.path.bounds());
                        // One pixel of slack on either side, since an outline may reach slightly
                        // past its box.
                        EXPECT_GE(at.left, boxes.front().getX() - 1.0f) << spec.mName;
                        EXPECT_LE(at.right, boxes.front().getRight() + 1.0f) << spec.mName;
                    }
        }
    }
}
