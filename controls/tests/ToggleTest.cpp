// The toggle: options in fixed rectangles chosen by press, drag and keys (the arrows follow the
// options' places), the two-position switch, the gliding highlight, bad input and pictures.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNToggle.h"
#include "controls/tests/ColourProbes.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/Surface.h"

using namespace controls_test;

namespace
{
using FollowedToggle = Followed<WYNToggle>;

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// The key carries no modifiers. Pass repeat as true to stand for the auto-repeat of a key that is
// still held.
WYNKeyHandler::HeldKey heldKey(int code, bool repeat = false)
{
    return {juce::KeyPress(code), 0, 0, repeat, nullptr};
}

// A press and release at a time of the test's choosing (wall clock, as JUCE stamps events).
void clickAt(WYNToggle& t, juce::Point<float> at, juce::Time when)
{
    // Both events are built by hand around one stamp, so the time between clicks is what the test
    // passes in and does not depend on how fast it runs.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    t.mouseDown(juce::MouseEvent(source, at, kLeft, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &t,
                                 &t, when, at, when, 1, false));
    // The release carries no button modifiers, because the button is already up by then. Its
    // position and press time equal those of the press, so it counts as a click and not as the end
    // of a drag.
    t.mouseUp(juce::MouseEvent(source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &t, &t,
                               when, at, when, 1, false));
}

// A layout of the toggle: the record's kind and style, its place and its options (editor
// coordinates).
struct Layout
{
    // Used to look up the parameter's index and its spec; the kind, style and bounds below then
    // replace those of the spec.
    const char* parameter;
    std::int32_t kind;
    std::int32_t style;
    WYRectangle bounds;
    std::vector<WYRectangle> options;
};

// Three options in a row, left to right or right to left.
Layout row(std::int32_t kind, std::int32_t style, bool rightToLeft)
{
    // The bounds start at (100, 50) and not at the origin, so a control that forgot to subtract
    // its own position would get wrong option rectangles.
    Layout l{"Ping Pong", kind, style, {100, 50, 120, 30}, {}};
    for (int i = 0; i < 3; ++i)
    {
        // Left to right the options start at x 100, 140 and 180; right to left option 0 is the
        // rightmost, giving 180, 140 and 100.
        const float x = rightToLeft ? 180.0f - 40.0f * static_cast<float>(i) : 100.0f + 40.0f * static_cast<float>(i);
        l.options.push_back({x, 52, 40, 26});
    }
    return l;
}

// A two-value toggle, its options side by side.
Layout pair(std::int32_t kind, std::int32_t style)
{
    // The options are 30 high in a control 36 high. The strip from y 30 to 36 belongs to the
    // control but to no option, and the switch test presses there.
    return {"Glide Mode", kind, style, {0, 0, 60, 36}, {{0, 0, 30, 30}, {30, 0, 30, 30}}};
}

// Builds toggles on the suite's real plugin parameters but with a layout of the test's choosing,
// and reads and writes values in plain units (0, 1, 2) through the parameter.
class Toggle : public PluginSuite
{
protected:
    std::unique_ptr<FollowedToggle> toggle(const Layout& l, float plain)
    {
        const int32_t i = indexOf(l.parameter);
        // A copy, so changing the kind, style and bounds for one test leaves the shared table as
        // it was.
        WYParameterSpec record = parameterSpecs[static_cast<std::size_t>(i)];
        record.mControlKind = l.kind;
        record.mStyle = l.style;
        record.mBounds = l.bounds;
        auto t = std::make_unique<FollowedToggle>(&plugin->parameter(i), static_cast<unsigned>(i), l.options, record);
        // The value is set before settling, so the highlight is at rest on the starting option
        // when the test begins.
        setPlain(*t, plain);
        settle(*t);
        return t;
    }
    static void setPlain(WYNToggle& t, float plain)
    {
        const auto i = static_cast<int32_t>(t.getParameterIndex());
        // Goes through the parameter, not the control's own input handling, so the control has to
        // follow a change made from outside. The parameter holds normalised values, hence the
        // conversion.
        t.getParameter()->setValueNotifyingHost(plainToNormalised(i, plain));
    }
    static float plain(WYNToggle& t)
    {
        // Reads the parameter and not the highlight, so a test sees the new value even while the
        // highlight is still gliding.
        return plainOf(static_cast<int32_t>(t.getParameterIndex()), t.getParameter()->getValue());
    }
    static juce::Point<float> centreOf(const WYNToggle& t, int option)
    {
        // The rectangles are already relative to the control, as mouse positions are. In the
        // left-to-right row option 2 is at (80, 2) and 40 by 26, so its centre is (100, 15). A
        // missing option throws here.
        const auto& r = t.getOptionRects().at(static_cast<std::size_t>(option));
        return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    }
};
}  // namespace

// ---- construction --------------------------------------------------------------------------

TEST_F(Toggle, OptionsAreTakenIntoTheControlsCoordinates)
{
    auto t = toggle(row(8, 0, false), 0.0f);
    ASSERT_EQ(t->getOptionRects().size(), 3u);
    // Option 1 was given at (140, 52) and the control sits at (100, 50), which leaves (40, 2). The
    // size does not change.
    EXPECT_EQ(t->getOptionRects()[1].x, 40.0f);
    EXPECT_EQ(t->getOptionRects()[1].y, 2.0f);
    EXPECT_EQ(t->getOptionRects()[1].width, 40.0f);
    EXPECT_EQ(t->getOptions().valueKind, 2);
    EXPECT_TRUE(t->getOptions().gestureOnPress);
    EXPECT_TRUE(t->getOptions().ignoreKeyRepeats);
    EXPECT_FALSE(t->getOptions().tapTempo);
    EXPECT_EQ(t->getPainter()->animation(0).getDuration(), 75.0f);
}

TEST_F(Toggle, PlainLooksTakeAFinerFocusRing)
{
    struct Case
    {
        Layout layout;
        bool drawings;
        float dashOn, dashOff, outset;
    };
    // Of these three layouts only kind 7 with style 0 uses value drawings, and it takes the
    // coarser ring. The same kind with style 7 does not.
    const Case cases[] = {{row(8, 0, false), false, 3.0f, 2.0f, 2.0f},
                          {pair(7, 7), false, 3.0f, 2.0f, 2.0f},
                          {row(7, 0, false), true, 4.0f, 3.0f, 3.0f}};
    for (const auto& k : cases)
    {
        auto t = toggle(k.layout, 0.0f);
        EXPECT_EQ(t->usesValueDrawings(), k.drawings);
        const auto& ring = t->getFocusRingRecord();
        EXPECT_EQ(ring.dashOn, k.dashOn);
        EXPECT_EQ(ring.dashOff, k.dashOff);
        EXPECT_EQ(ring.outset, k.outset);
    }
}

// ---- presses ---------------------------------------------------------------------------------

TEST_F(Toggle, SelectNextWrapsFromTheMaximumToTheMinimum)
{
    auto t = toggle(row(7, 0, false), 1.0f);
    // Goes 1, 2, 0. The arrow keys differ: they stop at the last option instead of wrapping.
    t->selectNext();
    EXPECT_EQ(plain(*t), 2.0f);
    t->selectNext();
    EXPECT_EQ(plain(*t), 0.0f);
}

TEST_F(Toggle, PressPicksTheOptionUnderItInOneGesture)
{
    auto t = toggle(row(8, 0, false), 0.0f);
    ParameterEvents events;
    t->getParameter()->addListener(&events);
    // Starting from 0, this order makes every press a real change and ends on 0, the value the
    // miss below must leave alone.
    for (const int option : {2, 1, 0})
    {
        const auto at = centreOf(*t, option);
        t->mouseDown(mouseEvent(*t, at, kLeft));
        t->mouseUp(mouseEvent(*t, at, {}));
        EXPECT_EQ(plain(*t), static_cast<float>(option));
    }
    // A press between the options changes nothing.
    t->mouseDown(mouseEvent(*t, {60.0f, 40.0f}, kLeft));
    t->mouseUp(mouseEvent(*t, {60.0f, 40.0f}, {}));
    t->getParameter()->removeListener(&events);
    EXPECT_EQ(plain(*t), 0.0f);
    // Three picks and one miss make four gestures. The miss, at y 40 where the options end at y
    // 28, still begins and ends one although the value stays.
    EXPECT_EQ(events.begins, 4);
    EXPECT_EQ(events.ends, 4);
}

TEST_F(Toggle, DragAcrossTheOptionsSelectsEachOnTheWay)
{
    auto t = toggle(row(8, 0, false), 0.0f);
    ParameterEvents events;
    t->getParameter()->addListener(&events);
    const auto from = centreOf(*t, 0);
    t->mouseDown(mouseEvent(*t, from, kLeft));
    // Steps from x 20 to 116 in sixes. It enters option 1 (from x 40) at 44 and option 2 (from x
    // 80) at 80, with several moves inside each.
    for (float x = from.x; x <= 118.0f; x += 6.0f)
        t->mouseDrag(mouseEvent(*t, {x, from.y}, kLeft, 1, from, true));
    t->mouseUp(mouseEvent(*t, {118.0f, from.y}, {}, 1, from, true));
    t->getParameter()->removeListener(&events);
    std::vector<float> plains;
    for (const float v : events.values)
        plains.push_back(plainOf(static_cast<int32_t>(t->getParameterIndex()), v));
    // Each option is reported once however many moves fall inside it, and the press on option 0,
    // already selected, reports nothing.
    EXPECT_EQ(plains, (std::vector<float>{1.0f, 2.0f}));
    // The whole drag is one gesture, so a host sees a single edit.
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
}

TEST_F(Toggle, FirstClickOnTheSelectedOptionOnlyFocusesTheSecondFlips)
{
    auto t = toggle(pair(8, 0), 0.0f);
    const auto now = juce::Time::getCurrentTime();
    // The focus must arrive before the click: this is what marks the next click as the one that
    // only focuses.
    t->focusGained(juce::Component::focusChangedByMouseClick);
    clickAt(*t, centreOf(*t, 0), now);
    EXPECT_EQ(plain(*t), 0.0f) << "the click that gave the focus";
    clickAt(*t, centreOf(*t, 0), now + juce::RelativeTime::milliseconds(120));
    EXPECT_EQ(plain(*t), 1.0f);
    // Option 1 is now the selected one, so this click also lands on the current value and flips
    // it.
    clickAt(*t, centreOf(*t, 1), now + juce::RelativeTime::milliseconds(240));
    EXPECT_EQ(plain(*t), 0.0f) << "and back";
}

TEST_F(Toggle, PressOnTheOtherOptionOfAPairSelectsItOnlyOnce)
{
    auto t = toggle(pair(8, 0), 0.0f);
    // The press already moves the value to 1, so by the release the pointer is over the selected
    // option. That release must not count as a click on it.
    clickAt(*t, centreOf(*t, 1), juce::Time::getCurrentTime());
    EXPECT_EQ(plain(*t), 1.0f) << "selected on the press, not flipped back on the release";
}

TEST_F(Toggle, SwitchMovesOnAPressOffItsKnobAndFlipsOnAClickOnIt)
{
    auto t = toggle(pair(7, 7), 0.0f);
    const auto now = juce::Time::getCurrentTime();
    clickAt(*t, centreOf(*t, 1), now);
    EXPECT_EQ(plain(*t), 1.0f);
    // The same point as before, but the knob has moved there with the value, so the press now
    // lands on it.
    clickAt(*t, centreOf(*t, 1), now);
    EXPECT_EQ(plain(*t), 0.0f) << "a click on the knob flips it";
    // Below the options, off the knob: the next value, and no flip back on release.
    clickAt(*t, {15.0f, 33.0f}, now);
    // At y 33 the press is inside the control, which is 36 high, but under the options, which end
    // at 30. From 0 the next value is 1.
    EXPECT_EQ(plain(*t), 1.0f);
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(Toggle, ArrowsMoveTowardsTheOptionInTheirDirection)
{
    struct Case
    {
        bool rightToLeft;
        float from;
        int key;
        float to;
    };
    // In the right-to-left rows option 0 is on the right, so Left raises the value and Right
    // lowers it. With no option further that way the value stays, as with Left from 0 in a
    // left-to-right row.
    const Case cases[] = {
        {false, 0, juce::KeyPress::rightKey, 1}, {false, 2, juce::KeyPress::leftKey, 1},
        {false, 1, juce::KeyPress::rightKey, 2}, {false, 1, juce::KeyPress::leftKey, 0},
        {false, 0, juce::KeyPress::leftKey, 0},  {false, 2, juce::KeyPress::rightKey, 2},
        {true, 0, juce::KeyPress::leftKey, 1},   {true, 2, juce::KeyPress::rightKey, 1},
        {true, 1, juce::KeyPress::rightKey, 0},  {true, 0, juce::KeyPress::rightKey, 0},
        // Across the row's axis every option lies level: the keys step in value order.
        {false, 0, juce::KeyPress::upKey, 1},    {false, 1, juce::KeyPress::downKey, 0},
    };
    for (const auto& k : cases)
    {
        auto t = toggle(row(7, 0, k.rightToLeft), k.from);
        ParameterEvents events;
        t->getParameter()->addListener(&events);
        EXPECT_TRUE(t->keyDown(heldKey(k.key)));
        EXPECT_TRUE(t->handleKeyUp(heldKey(k.key)));
        t->getParameter()->removeListener(&events);
        EXPECT_EQ(plain(*t), k.to) << (k.rightToLeft ? "right to left, " : "left to right, ") << k.from << " key "
                                   << k.key;
        // A key that cannot move may open a gesture or not, but one that is opened must be closed
        // by the time the key is up.
        EXPECT_EQ(events.begins, events.ends);
        EXPECT_LE(events.begins, 1);
    }
}

TEST_F(Toggle, EveryArrowAndReturnFlipATwoValueToggle)
{
    auto t = toggle(pair(7, 0), 0.0f);
    ParameterEvents events;
    t->getParameter()->addListener(&events);
    float expected = 0.0f;
    for (const int key : {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                          juce::KeyPress::rightKey, juce::KeyPress::returnKey})
    {
        // Return is sent through handleKeyDown and the arrows through keyDown; both must flip the
        // value and end their gesture on the key's release.
        if (key == juce::KeyPress::returnKey)
        {
            EXPECT_TRUE(t->handleKeyDown(heldKey(key)));
        }
        else
        {
            EXPECT_TRUE(t->keyDown(heldKey(key)));
        }
        EXPECT_TRUE(t->handleKeyUp(heldKey(key)));
        // With two values every key flips, whatever its direction, so the five keys give 1, 0, 1,
        // 0, 1.
        expected = 1.0f - expected;
        EXPECT_EQ(plain(*t), expected) << "key " << key;
    }
    t->getParameter()->removeListener(&events);
    EXPECT_EQ(events.begins, 5);
    EXPECT_EQ(events.ends, 5);
    // A key the toggle does not use is reported as not handled.
    EXPECT_FALSE(t->handleKeyUp(heldKey('a')));
}

TEST_F(Toggle, ChoiceToggleStepsInValueOrderAndStopsAtTheEnds)
{
    auto t = toggle(row(8, 0, true), 1.0f);
    EXPECT_TRUE(t->keyDown(heldKey(juce::KeyPress::rightKey)));
    // Option 2 lies to the left of option 1 here. Kind 7 in the same places would go to 0 on this
    // key.
    EXPECT_EQ(plain(*t), 2.0f) << "value order, whatever the places";
    // A repeat at the maximum: the value must stay 2 and not wrap to 0.
    t->keyDown(heldKey(juce::KeyPress::upKey, true));
    EXPECT_EQ(plain(*t), 2.0f);
    t->handleKeyUp(heldKey(juce::KeyPress::upKey));
    t->keyDown(heldKey(juce::KeyPress::leftKey));
    t->handleKeyUp(heldKey(juce::KeyPress::leftKey));
    EXPECT_EQ(plain(*t), 1.0f);
}

// ---- highlight, ring and tooltip -------------------------------------------------------------

TEST_F(Toggle, HighlightGlidesToTheSelectedOption)
{
    auto t = toggle(row(8, 0, false), 0.0f);
    auto h = t->getHighlightRect();
    EXPECT_EQ(h.x, 0.0f);
    EXPECT_EQ(h.y, 2.0f);
    EXPECT_EQ(h.width, 40.0f);
    setPlain(*t, 2.0f);
    // One update only, so the glide has started but not finished. Settling here would hide the
    // movement.
    t->updatePainter(true);
    h = t->getHighlightRect();
    EXPECT_GT(h.x, 0.0f);
    EXPECT_LT(h.x, 80.0f) << "on its way";
    settle(*t);
    EXPECT_FLOAT_EQ(t->getHighlightRect().x, 80.0f);
    const auto& ring = t->getFocusRingRecord();
    // The highlight is at 80 and 40 wide; one pixel more on each side gives 79 and 42.
    EXPECT_FLOAT_EQ(ring.x, 79.0f) << "the choice toggle's ring is a pixel larger";
    EXPECT_FLOAT_EQ(ring.width, 42.0f);

    auto s = toggle(pair(7, 7), 1.0f);
    h = s->getHighlightRect();
    // Option 1 starts at x 30 and is 30 wide. An inset of 2.25 on each side gives 32.25 and a
    // width of 25.5.
    EXPECT_FLOAT_EQ(h.x, 32.25f) << "the switch's knob sits inside its option";
    EXPECT_FLOAT_EQ(h.width, 25.5f);
    EXPECT_FLOAT_EQ(s->getFocusRingRecord().x, h.x);
}

TEST_F(Toggle, TooltipNamesTheOptionUnderThePointer)
{
    auto t = toggle(row(8, 0, false), 0.0f);
    t->mouseMove(mouseEvent(*t, centreOf(*t, 2), {}));
    // The value is still option 0, so the text follows the pointer and not the selection.
    EXPECT_EQ(t->getTooltipText(), "Ping Pong: A+B");
    t->mouseMove(mouseEvent(*t, centreOf(*t, 0), {}));
    EXPECT_EQ(t->getTooltipText(), "Ping Pong: Off");
}

// ---- threads ---------------------------------------------------------------------------------

TEST_F(Toggle, PaintsOnItsOwnThreadWhileTheHighlightGlides)
{
    auto t = toggle(row(7, 0, false), 0.0f);
    auto surface = qzv::gfx::Surface::makeRaster(130, 40);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    // The thread only paints while this one changes values and theme. It captures locals by
    // reference, so it must be joined before they go out of scope.
    std::thread render([&] {
        while (!done.load())
        {
            t->getPainter()->paint(&surface->canvas());
            frames.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        setPlain(*t, static_cast<float>(i % 3));
        // Changes the theme at steps 0, 50, 100 and 150, in the middle of painting.
        if (i % 50 == 0)
            t->setLanguage({0, (i / 50) % 2, true});
        t->updatePainter(true);
        // Keeps the two threads overlapping: without the wait all 200 changes could be over before
        // the first frame. By the last step at least 49 frames have been painted.
        while (frames.load() < i / 4)
            std::this_thread::yield();
    }
    done.store(true);
    render.join();
    // Only after the join, when no other thread is painting. The last value set was 199 % 3 = 1,
    // so the highlight rests on option 1.
    settle(*t);
    EXPECT_FLOAT_EQ(t->getHighlightRect().x, t->getOptionRects()[199 % 3].x);
    EXPECT_EQ(t->getTogglePainter()->valueDrawings().size(), 3u);
}

// ---- bad input -------------------------------------------------------------------------------

namespace
{
// Counts the rounded rectangles and circles in one painted frame. Zero means the toggle drew none
// of its own shapes; other drawing calls are not counted.
std::size_t kindCalls(WYNToggle& t)
{
    qzv::gfx::RecordingCanvas canvas(200, 100);
    t.updatePainter(true);
    t.getPainter()->paint(&canvas);
    return canvas.callsOf(qzv::gfx::DrawOp::DrawRRect).size() + canvas.callsOf(qzv::gfx::DrawOp::DrawCircle).size();
}
}  // namespace

TEST_F(Toggle, IndexBeyondTheTableThrows)
{
    EXPECT_THROW(WYNToggle(nullptr, 71, {}), std::out_of_range);
}

TEST_F(Toggle, MissingParameterDrawsAnEmptyControlAndLogsOnce)
{
    CapturedLog log;
    const auto l = pair(7, 7);
    std::unique_ptr<WYNToggle> t;
    // The index is valid and only the parameter is null, so construction succeeds, unlike with an
    // index beyond the table.
    EXPECT_NO_THROW(t = std::make_unique<WYNToggle>(nullptr, static_cast<unsigned>(indexOf(l.parameter)), l.options));
    ASSERT_NE(t, nullptr);
    EXPECT_NO_THROW({
        clickAt(*t, {15.0f, 15.0f}, juce::Time::getCurrentTime());
        t->keyDown(heldKey(juce::KeyPress::rightKey));
        t->handleKeyUp(heldKey(juce::KeyPress::rightKey));
        settle(*t);
    });
    EXPECT_FALSE(t->isEnabled());
    EXPECT_EQ(kindCalls(*t), 0u);
    // The click, the keys and the repeated painting must not add messages to the first one.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("Glide Mode"));
}

TEST_F(Toggle, ValueWithoutAnOptionDrawsNothingAndKeysDoNotReadPastTheOptions)
{
    CapturedLog log;
    auto l = row(7, 0, false);
    l.options.pop_back();  // the layout forgot the third option
    auto t = toggle(l, 1.0f);
    // Value 1 still has its rectangle, which shows that the short list alone does not stop the
    // drawing.
    EXPECT_GT(kindCalls(*t), 0u);
    setPlain(*t, 2.0f);
    EXPECT_NO_THROW(settle(*t));
    EXPECT_EQ(kindCalls(*t), 0u);
    // The keys start from value 2, which has no rectangle to measure a direction from. The click
    // at (10, 10) is inside option 0, so the value ends at 0 wherever the keys left it.
    EXPECT_NO_THROW({
        t->keyDown(heldKey(juce::KeyPress::leftKey));
        t->handleKeyUp(heldKey(juce::KeyPress::leftKey));
        t->keyDown(heldKey(juce::KeyPress::leftKey));
        t->handleKeyUp(heldKey(juce::KeyPress::leftKey));
        clickAt(*t, {10.0f, 10.0f}, juce::Time::getCurrentTime());
    });
    ASSERT_EQ(log.messages.size(), 1) << "logged once";
    EXPECT_TRUE(log.messages[0].contains("Ping Pong"));
    EXPECT_EQ(plain(*t), 0.0f) << "a press on a drawn option still picks it";
}

// ---- pictures --------------------------------------------------------------------------------


TEST_F(Toggle, PicturesOfEveryLook)
{
    struct Case
    {
        const char* file;
        Layout layout;
        float plain;
    };
    const Case cases[] = {
        {"switch-off", pair(7, 7), 0.0f},
        {"switch-on", pair(7, 7), 1.0f},
        {"value-drawings", row(7, 0, false), 1.0f},
        {"options-outline", row(8, 0, false), 2.0f},
    };
    for (const auto& k : cases)
        for (const int theme : {0, 1})
            for (const float scale : {1.0f, 2.0f})
            {
                auto t = toggle(k.layout, k.plain);
                t->setLanguage({0, theme, true});
                const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
                const std::string file = std::string("toggle-") + k.file + (theme == 1 ? "-dark" : "-light") + "-x"
                                         + std::to_string(static_cast<int>(scale));
                const auto surface = settledPicture(*t, background, file, scale);
                // Takes control coordinates and scales them to surface pixels: x 45 is pixel 45 at
                // scale 1 and 90 at scale 2.
                const auto probe = [&](float x, float y) {
                    return surface->getPixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
                };
                const std::uint32_t c = WYNControl::Painter::controlColour(t->getSpec(), theme);
                const auto h = t->getHighlightRect();
                if (k.layout.style == 7)
                {
                    // The knob, left of the bar; off, the ring is cut out of it.
                    const float knobX = h.x + h.width / 2.0f - 5.0f;
                    const float knobY = h.y + h.height / 2.0f;
                    // Switched on, the knob has the full control colour; off, a muted form of it
                    // for the theme.
                    const std::uint32_t knob = k.plain == 1.0f ? c : WYNToggle::ControlPainter::mutedColour(c, theme);
                    EXPECT_TRUE(nearColour(probe(knobX, knobY), knob, 1)) << file;
                    if (k.plain == 0.0f)
                    {
                        // Off, the knob's centre is at x 15 and its radius is 12.75, so this point
                        // is 2 pixels inside its edge. The top byte is alpha: a low value means
                        // the ring removed the opaque background too, not just the knob's colour.
                        EXPECT_LT(probe(15.0f + 10.75f, 15.0f) >> 24, 0xA0u) << file << ": the ring cut out";
                    }
                    else if (scale == 2.0f)
                    {
                        // The bar is white at alpha 0xD9, about 85%, over the knob's colour, at
                        // the centre of option 1.
                        EXPECT_TRUE(nearColour(probe(45.0f, 15.0f), blendOver(0xFFFFFFFFu, 0xD9, c), 2)) << file << ": bar";
                    }
                }
                else
                {
                    // The outline's stroke, two pixels wide, on the selected option's edge.
                    const float grow = k.layout.kind == 8 ? 1.0f : 0.0f;
                    // Kind 8 draws its outline one pixel outside the highlight, so the probe moves
                    // up by one. The stroke has alpha 0xBF, about 75%, over the background.
                    EXPECT_TRUE(nearColour(probe(h.x + h.width / 2.0f, h.y - grow), blendOver(c, 0xBF, background), 2)) << file;
                    // Six pixels down is well past the stroke. The exact background colour shows
                    // that the selected option is outlined and not filled.
                    EXPECT_EQ(probe(h.x + h.width / 2.0f, h.y + 6.0f), background) << file << ": open inside";
                }
            }
}
