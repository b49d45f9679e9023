// The sketch control (a live picture's face: mouse events go on to the visualiser host, the painter
// draws what the picture sets with the value text on top) and the blank control (the base alone).
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNBlankControl.h"
#include "controls/WYNSketchControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindPictures.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace controls_test;

namespace
{
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// Stands in for the editor's visualiser host: records every mouse event it is handed.
struct Host : juce::Component
{
    struct Seen
    {
        std::string what;
        juce::Point<float> at;
        // The position above is only meaningful relative to this component, so the forwarding test
        // checks both.
        juce::Component* eventComponent;
    };
    void mouseEnter(const juce::MouseEvent& e) override { add("enter", e); }
    void mouseExit(const juce::MouseEvent& e) override { add("exit", e); }
    void mouseDown(const juce::MouseEvent& e) override { add("down", e); }
    void mouseMove(const juce::MouseEvent& e) override { add("move", e); }
    void mouseDrag(const juce::MouseEvent& e) override { add("drag", e); }
    void mouseUp(const juce::MouseEvent& e) override { add("up", e); }
    // Positions are stored as they arrive, without conversion, so a control that forwarded its own
    // coordinates would be noticed.
    void add(const char* what, const juce::MouseEvent& e) { seen.push_back({what, e.position, e.eventComponent}); }
    std::vector<Seen> seen;
};

// Puts a sketch control for "Mix", set to 40, inside a recording host. The same host is its parent
// and the target of its mouse events.
class SketchControl : public PluginSuite
{
protected:
    void SetUp() override
    {
        index = indexOf("Mix");
        parameter = &plugin->parameter(index);
        parameter->setValueNotifyingHost(plainToNormalised(index, 40.0f));
        host.setBounds(0, 0, 400, 200);
        control = std::make_unique<Followed<WYNSketchControl>>(parameter, static_cast<unsigned>(index), &host);
        // Two different offsets, neither of them zero, so that a missing conversion or swapped
        // axes show up in the forwarded positions.
        control->setTopLeftPosition(30, 20);
        host.addAndMakeVisible(*control);
    }
    void TearDown() override
    {
        // The control leaves the host and is destroyed before the parameter goes back to its
        // default, so it takes no part in that reset.
        host.removeAllChildren();
        control.reset();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }
    WYNSketchControl::ControlPainter& painter() { return *control->getSketchPainter(); }
    // One tick and one frame into a recording canvas.
    std::unique_ptr<qzv::gfx::RecordingCanvas> frame()
    {
        // Each frame gets a new canvas, so the recorded calls belong to that frame alone and do
        // not add up over a test.
        auto canvas = std::make_unique<qzv::gfx::RecordingCanvas>(200.0f, 100.0f);
        control->updatePainter(true);
        painter().paint(canvas.get());
        return canvas;
    }

    int32_t index = 0;
    WYNAudioParameter* parameter = nullptr;
    // Declared before the control, which holds a pointer to it, and therefore destroyed after it.
    Host host;
    std::unique_ptr<Followed<WYNSketchControl>> control;
};
}  // namespace

TEST_F(SketchControl, OptionsFollowTheUnitKind)
{
    struct Case
    {
        const char* name;
        std::int32_t valueKind;
        bool wrap;
    };
    for (const Case c : {Case{"Tempo Mode", 2, true}, Case{"Filter Freq", 3, false}, Case{"Mix", 1, false}})
    {
        // makeOptions needs only the index, so the options can be checked without building a
        // control for each parameter.
        const auto o = WYNSketchControl::makeOptions(static_cast<unsigned>(indexOf(c.name)));
        EXPECT_EQ(o.valueKind, c.valueKind) << c.name;
        EXPECT_EQ(o.wrapAround, c.wrap) << c.name;
        EXPECT_TRUE(o.gestureOnPress) << c.name;
        EXPECT_FALSE(o.tapTempo) << c.name;
    }
    const auto tap = WYNSketchControl::makeOptions(static_cast<unsigned>(indexOf("Tempo BPM")));
    // For the tap-tempo parameter these flags come together: a click is a tap, and a held key must
    // not add taps by repeating.
    EXPECT_TRUE(tap.tapTempo);
    EXPECT_TRUE(tap.ignoreKeyRepeats);
    EXPECT_TRUE(tap.tapOnClick);
    EXPECT_EQ(control->getFocusRingData()->outset, 2.0f);
    EXPECT_TRUE(control->getMouseClickGrabsKeyboardFocus());
}

TEST_F(SketchControl, AnIndexBeyondTheTableThrows)
{
    EXPECT_THROW(WYNSketchControl(nullptr, 71, &host), std::out_of_range);
}

TEST_F(SketchControl, HitsNeedAHitBoxAndFollowItsRoundedShape)
{
    // Until the picture sets a hit box, nothing is hit.
    for (const auto& p : {juce::Point<int>(0, 0), juce::Point<int>(10, 10), juce::Point<int>(-1, -1)})
        EXPECT_FALSE(control->hitTest(p.x, p.y));

    // The box is x, y, width, height, so it covers 10 to 50 across and 10 to 30 down.
    painter().setHitBox({10.0f, 10.0f, 40.0f, 20.0f});
    painter().setCornerRadius(8.0f);
    struct Case
    {
        int x, y;
        bool hit;
    };
    // One pixel outside still hits, so (9, 20) and (30, 31) count, while (7, 20) and (30, 33) are
    // 3 pixels out and do not. The corner's arc has its centre at (18, 18) and a radius of 8. The
    // point (11, 11) is about 9.9 away from it, more than 8 plus the 1 pixel of tolerance.
    for (const Case c : {Case{30, 20, true}, Case{10, 20, true}, Case{9, 20, true} /* 1-pixel tolerance */,
                         Case{7, 20, false}, Case{11, 11, false} /* cut corner */, Case{30, 31, true},
                         Case{30, 33, false}})
        EXPECT_EQ(control->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    painter().setHidden(true);
    EXPECT_FALSE(control->hitTest(30, 20)) << "hidden pictures let the mouse through";
    // With this off, the same point in the same hidden picture is hit again, so hiding alone does
    // not decide it.
    control->mHiddenBlocksHits = false;
    EXPECT_TRUE(control->hitTest(30, 20));
}

TEST_F(SketchControl, MouseEventsReachTheHostInItsCoordinatesAndLeaveTheValueAlone)
{
    ParameterEvents events;
    parameter->addListener(&events);
    const float before = parameter->getValue();
    control->mouseEnter(mouseEvent(*control, {5.0f, 6.0f}, {}));
    control->mouseMove(mouseEvent(*control, {5.0f, 6.0f}, {}));
    control->mouseDown(mouseEvent(*control, {5.0f, 6.0f}, kLeft));
    // The additional point is where the press began, 20 pixels to the left.
    control->mouseDrag(mouseEvent(*control, {25.0f, 6.0f}, kLeft, 1, {5.0f, 6.0f}, true));
    control->mouseUp(mouseEvent(*control, {25.0f, 6.0f}, {}));
    control->mouseExit(mouseEvent(*control, {25.0f, 6.0f}, {}));
    parameter->removeListener(&events);

    const std::vector<std::string> order{"enter", "move", "down", "drag", "up", "exit"};
    // Asserted, because the loop and the checks after it index into the list.
    ASSERT_EQ(host.seen.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(host.seen[i].what, order[i]);
        // The event must have been made relative to the host, and not just passed on with the
        // control as its component.
        EXPECT_EQ(host.seen[i].eventComponent, &host) << order[i];
    }
    // (5 + 30, 6 + 20) gives (35, 26), and the drag at (25, 6) arrives as (55, 26).
    EXPECT_EQ(host.seen[2].at, juce::Point<float>(35.0f, 26.0f)) << "the control sits at (30, 20) in the host";
    EXPECT_EQ(host.seen[3].at, juce::Point<float>(55.0f, 26.0f));
    EXPECT_EQ(parameter->getValue(), before);
    EXPECT_EQ(events.begins, 0);
    EXPECT_TRUE(events.values.empty());
    // The press belongs to the host: the control neither enters its pressed state nor opens a
    // gesture, although its options ask for one on press.
    EXPECT_FALSE(control->isPressed());
}

TEST_F(SketchControl, WithoutAHostNothingIsForwardedAndNothingBreaks)
{
    WYNSketchControl alone(parameter, static_cast<unsigned>(index), nullptr);
    EXPECT_NO_THROW({
        alone.mouseDown(mouseEvent(alone, {1.0f, 1.0f}, kLeft));
        alone.mouseUp(mouseEvent(alone, {1.0f, 1.0f}, {}));
    });
    // This control was given no host, so the fixture's host must not hear of the press either.
    EXPECT_TRUE(host.seen.empty());
}

TEST_F(SketchControl, AnEmptyBoxDrawsNoValueTextButTheCallbackStillRuns)
{
    int calls = 0;
    painter().setDrawCallback([&calls](qzv::gfx::Canvas*, WYNSketchControl::ControlPainter&) { ++calls; });
    auto canvas = frame();
    EXPECT_EQ(calls, 1);
    // No box has been set yet. The callback runs all the same, but there is neither a clip nor
    // text.
    EXPECT_TRUE(canvas->callsOf(qzv::gfx::DrawOp::DrawTextBlob).empty());
    EXPECT_TRUE(canvas->callsOf(qzv::gfx::DrawOp::ClipRRect).empty());

    // A proper box is set along with the hidden flag, so that hiding, and not an empty box, is
    // what keeps the text away.
    painter().setBox({10.0f, 10.0f, 80.0f, 30.0f});
    painter().setHidden(true);
    canvas = frame();
    // The count stays at 1 from the first frame, which shows that the callback was skipped in this
    // one.
    EXPECT_EQ(calls, 1) << "a hidden picture is not drawn";
    EXPECT_TRUE(canvas->callsOf(qzv::gfx::DrawOp::DrawTextBlob).empty());
}

TEST_F(SketchControl, TheValueTextSitsInTheRotatedRoundedBox)
{
    painter().setBox({10.0f, 10.0f, 80.0f, 30.0f});
    painter().setCornerRadius(4.0f);
    auto canvas = frame();
    const auto clips = canvas->callsOf(qzv::gfx::DrawOp::ClipRRect);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->rrect.rect, qzv::gfx::Rect::makeXYWH(10.0f, 10.0f, 80.0f, 30.0f));
    EXPECT_EQ(clips[0]->rrect.rx, 4.0f);
    EXPECT_TRUE(clips[0]->antiAlias);
    const auto texts = canvas->callsOf(qzv::gfx::DrawOp::DrawTextBlob);
    ASSERT_FALSE(texts.empty()) << "the value and its unit";
    // The value line sits in (14, 7, 72, 28) (a record of another kind has no second line).
    for (const auto* t : texts)
    {
        // Recorded coordinates are those of the call. The matrix in force at that time turns them
        // into canvas positions, which the limits are given in: 14 to 14 + 72 = 86 across and 7 to
        // 7 + 28 = 35 down.
        const auto at = t->matrix.mapPoint({t->x, t->y});
        EXPECT_GT(at.x, 14.0f);
        EXPECT_LT(at.x, 86.0f);
        EXPECT_GE(at.y, 7.0f);
        EXPECT_LE(at.y, 35.0f);
    }

    painter().setRotation(0.5f);
    canvas = frame();
    const auto rotated = canvas->callsOf(qzv::gfx::DrawOp::ClipRRect);
    ASSERT_EQ(rotated.size(), 1u);
    const auto m = rotated[0]->matrix;
    // A rotation by an angle in radians has minus its sine in this place, here about -0.479.
    EXPECT_NEAR(m.kx, -std::sin(0.5f), 1e-5f);
    // About the box's centre: the centre stays where it was.
    const auto c = m.mapPoint({50.0f, 25.0f});
    // The centre is (10 + 80 / 2, 10 + 30 / 2) = (50, 25). Turned about the canvas origin instead,
    // it would land near (31.9, 45.9).
    EXPECT_NEAR(c.x, 50.0f, 1e-3f);
    EXPECT_NEAR(c.y, 25.0f, 1e-3f);
}

TEST_F(SketchControl, TheTooltipNamesTheParameterAndOnRequestItsValue)
{
    control->updatePainter(true);
    EXPECT_EQ(control->getTooltipText(), "Mix");
    control->mTooltipShowsValue = true;
    // The tick refreshes the tooltip, so it must follow the change of the flag.
    control->updatePainter(true);
    EXPECT_EQ(control->getTooltipText(), "Mix: " + parameter->getText(parameter->getValue(), 1024));
    // Ties the text to the value 40 set in SetUp. The comparison above would also hold if the
    // parameter returned an empty text.
    EXPECT_TRUE(control->getTooltipText().contains("40"));
}

TEST_F(SketchControl, KeysStillStepTheValueAsForEveryControl)
{
    // Taken before the press, since the expected result is one step up from here.
    const float before = plainOf(index, parameter->getValue());
    ParameterEvents events;
    parameter->addListener(&events);
    WYNKeyHandler::HeldKey up{juce::KeyPress(juce::KeyPress::upKey), 0, 0, false, control.get()};
    // Key-down and key-up form a pair, and the gesture counts below cover both. Only mouse events
    // are handed to the host; keys still change the parameter.
    EXPECT_TRUE(control->keyDown(up));
    control->handleKeyUp(up);
    parameter->removeListener(&events);
    EXPECT_EQ(plainOf(index, parameter->getValue()), control->nextValueUp(1, before));
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
}

TEST_F(SketchControl, AMissingParameterDrawsAnEmptyControlAndLogsOnce)
{
    CapturedLog log;
    std::unique_ptr<WYNSketchControl> broken;
    // The index is valid and only the parameter is null, so construction has to succeed with a
    // disabled control and not throw.
    EXPECT_NO_THROW(broken = std::make_unique<WYNSketchControl>(nullptr, static_cast<unsigned>(index), &host));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isEnabled());
    // Without a box the painter would skip the value text, and the frame below would not show that
    // it copes without a parameter.
    broken->getSketchPainter()->setBox({0.0f, 0.0f, 50.0f, 20.0f});
    // Takes the paths that would read the parameter: the tooltip with its value, the tick, the
    // frame and a click.
    EXPECT_NO_THROW({
        broken->mTooltipShowsValue = true;
        broken->updatePainter(true);
        qzv::gfx::RecordingCanvas canvas(100.0f, 50.0f);
        broken->getSketchPainter()->paint(&canvas);
        broken->mouseDown(mouseEvent(*broken, {1.0f, 1.0f}, kLeft));
        broken->mouseUp(mouseEvent(*broken, {1.0f, 1.0f}, {}));
    });
    ASSERT_EQ(log.messages.size(), 1);
    // The name has to come from the index, as there is no parameter to ask.
    EXPECT_TRUE(log.messages[0].contains("Mix"));
}

TEST_F(SketchControl, PicturesLightAndDarkAtBothScales)
{
    // What a live picture might set: a box with rounded corners and a drawn bar behind the value.
    painter().setBox({8.0f, 8.0f, 84.0f, 34.0f});
    painter().setCornerRadius(6.0f);
    // The bar fills the whole box. The value text is drawn after the callback, otherwise the bar
    // would cover it.
    painter().setDrawCallback([](qzv::gfx::Canvas* canvas, WYNSketchControl::ControlPainter&) {
        qzv::gfx::Paint bar(0xFF3A6EA5u);
        bar.setAntiAlias(true);
        canvas->drawRRect(qzv::gfx::RRect::makeRectXY(qzv::gfx::Rect::makeXYWH(8.0f, 8.0f, 84.0f, 34.0f), 6.0f, 6.0f), bar);
    });
    for (const int theme : {0, 1})
    {
        control->setLanguage({0, theme, true});
        const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        for (const int scale : {1, 2})
        {
            const auto picture = layeredPicture({{control->getSketchPainter(), 0.0f, 0.0f}}, 100, 50, scale, background,
                                                std::string("sketch-") + (theme == 1 ? "dark" : "light"),
                                                [&] { control->updatePainter(true); });
            // Near the box's left edge, clear of the text, so the bar's exact colour is expected.
            EXPECT_EQ(pixelAt(*picture, 12.0f, 25.0f, scale), 0xFF3A6EA5u) << "the picture's own drawing";
            // The box ends at 8 + 84 = 92 across and 8 + 34 = 42 down, so (96, 46) is beyond both.
            EXPECT_EQ(pixelAt(*picture, 96.0f, 46.0f, scale), background) << "outside the box";
            // The value text is white over the bar somewhere in the box's upper line.
            int bright = 0;
            // The bar's blue is 0xA5, below the limit of 0xE0, so only the white text can pass.
            // The light background would pass as well, but the scanned area lies wholly inside the
            // box.
            for (int y = 10 * scale; y < 28 * scale; ++y)
                for (int x = 14 * scale; x < 86 * scale; ++x)
                    bright += (picture->getPixel(x, y) & 0xFFu) > 0xE0u ? 1 : 0;
            // The same text covers four times as many pixels at double scale, so the limit grows
            // from 6 to 24.
            EXPECT_GT(bright, 6 * scale * scale) << "value text, scale " << scale;
        }
    }
}

// ---- blank control ---------------------------------------------------------------------------

namespace
{
// A blank control whose clock the test sets.
class ClockedBlank : public Followed<WYNBlankControl>
{
public:
    using Followed<WYNBlankControl>::Followed;
    // Tap times come from here, so a test can set exact intervals without waiting.
    double nowMonotonicMs() const override { return clockMs; }
    double clockMs = 10000.0;
};

// Adds nothing to the plugin fixture: each test builds its own control, because the tests need
// different parameters.
class BlankControl : public PluginSuite
{
};
}  // namespace

TEST_F(BlankControl, OptionsTakeNoTypingAndTapOnClickWhereTheRecordTaps)
{
    const auto plain = WYNBlankControl::makeOptions(static_cast<unsigned>(indexOf("Mix")));
    // The sketch control gets kind 1 for the same parameter. Here it is 0 for "Mix" as well as for
    // the tempo.
    EXPECT_EQ(plain.valueKind, 0);
    EXPECT_TRUE(plain.gestureOnPress);
    EXPECT_FALSE(plain.tapTempo);
    EXPECT_FALSE(plain.tapOnClick);
    const auto tap = WYNBlankControl::makeOptions(static_cast<unsigned>(indexOf("Tempo BPM")));
    EXPECT_EQ(tap.valueKind, 0);
    EXPECT_TRUE(tap.tapTempo);
    EXPECT_TRUE(tap.ignoreKeyRepeats);
    EXPECT_TRUE(tap.tapOnClick);
    EXPECT_THROW(WYNBlankControl(nullptr, 71), std::out_of_range);
}

TEST_F(BlankControl, RepeatedClicksSetTheTempoEachClickOneGesture)
{
    const int32_t i = indexOf("Tempo BPM");
    auto& p = plugin->parameter(i);
    // Starts away from 120, so the final value can only come from the taps.
    p.setValueNotifyingHost(plainToNormalised(i, 100.0f));
    ClockedBlank pad(&p, static_cast<unsigned>(i));
    ParameterEvents events;
    p.addListener(&events);
    for (int k = 0; k < 3; ++k)
    {
        // The clicks fall at 10000, 10500 and 11000 ms. The clock moves on before each press, and
        // 60000 / 500 gives the 120 expected below.
        pad.clockMs = 10000.0 + 500.0 * k;
        pad.mouseDown(mouseEvent(pad, {5.0f, 5.0f}, kLeft));
        pad.mouseUp(mouseEvent(pad, {5.0f, 5.0f}, {}));
    }
    p.removeListener(&events);
    EXPECT_EQ(plainOf(i, p.getValue()), 120.0f) << "taps half a second apart";
    // Each press is one host gesture; the tempo a tap sets joins the gesture of its press.
    EXPECT_EQ(events.begins, 3);
    EXPECT_EQ(events.ends, 3);
    p.setValueNotifyingHost(p.getDefaultValue());
}

TEST_F(BlankControl, BehavesAsTheBaseForKeysAndDrawsOnlyTheCommonParts)
{
    const int32_t i = indexOf("Mix");
    auto& p = plugin->parameter(i);
    p.setValueNotifyingHost(plainToNormalised(i, 40.0f));
    Followed<WYNBlankControl> blank(&p, static_cast<unsigned>(i));
    WYNKeyHandler::HeldKey up{juce::KeyPress(juce::KeyPress::upKey), 0, 0, false, &blank};
    EXPECT_TRUE(blank.keyDown(up));
    blank.handleKeyUp(up);
    // The key moves the value from 40 by one step, as nextValueUp computes it, although the
    // control shows no value.
    EXPECT_EQ(plainOf(i, p.getValue()), blank.nextValueUp(1, 40.0f));
    // No typed entry: digits are not taken.
    EXPECT_FALSE(blank.insertEntryCharacter('5'));
    // The refused digit must not have left a half-started entry behind.
    EXPECT_TRUE(blank.getEntryText().isEmpty());

    // The painter is the base's: no value text, no thumb, nothing of its own.
    blank.updatePainter(true);
    qzv::gfx::RecordingCanvas canvas(200.0f, 100.0f);
    blank.getPainter()->paint(&canvas);
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawTextBlob).empty());
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawRRect).empty());
    // typeid of the object itself gives its actual class, so a painter derived from the base would
    // fail here even if it drew nothing.
    EXPECT_EQ(typeid(*blank.getPainter()), typeid(WYNControl::Painter));
    p.setValueNotifyingHost(p.getDefaultValue());
}

TEST_F(BlankControl, AMissingParameterStaysEmptyAndLogsOnce)
{
    CapturedLog log;
    std::unique_ptr<WYNBlankControl> broken;
    // The tempo parameter is chosen because a click on it counts as a tap, which would have to
    // write to the parameter that is not there.
    EXPECT_NO_THROW(broken = std::make_unique<WYNBlankControl>(nullptr, static_cast<unsigned>(indexOf("Tempo BPM"))));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isEnabled());
    EXPECT_NO_THROW({
        broken->mouseDown(mouseEvent(*broken, {1.0f, 1.0f}, kLeft));
        broken->mouseUp(mouseEvent(*broken, {1.0f, 1.0f}, {}));
        broken->updatePainter(true);
    });
    // One message from construction only: the click and the tick above must not repeat it.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("Tempo BPM"));
}
