// The slider: end zones, drags and keys on the value grid, the thumb's place and pill, pictures.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "controls/WYNSlider.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/ColourProbes.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/Surface.h"

using namespace controls_test;

namespace
{
// A slider with its record's thumb size that follows its parameter.
class FollowedSlider : public Followed<WYNSlider>
{
public:
    // The thumb size comes from the record at index, so index must already name a valid row of
    // parameterSpecs before the base is built.
    FollowedSlider(WYNAudioParameter* p, unsigned index)
        : Followed<WYNSlider>(p, index, WYNSlider::kSingle, parameterSpecs[index].mHandleSize)
    {
    }
};

// Each slider made here works on a parameter owned by the plugin, so what one slider writes is
// still there when the next one is made for the same name.
class Slider : public PluginSuite
{
protected:
    std::unique_ptr<FollowedSlider> slider(const char* name)
    {
        const int32_t i = indexOf(name);
        auto s = std::make_unique<FollowedSlider>(&plugin->parameter(i), static_cast<unsigned>(i));
        // Several tests build more than one slider on the same parameter, so it goes back to its
        // default here; otherwise a case would start from the value the previous case left.
        s->getParameter()->setValueNotifyingHost(s->getParameter()->getDefaultValue());
        settle(*s);
        return s;
    }
    // Converts the parameter's normalised 0 to 1 value into plain units, which is what the grid
    // functions and the parameter's minimum and maximum use.
    static float plainOf(WYNSlider& s)
    {
        return normalisedToPlain(static_cast<int32_t>(s.getParameterIndex()), s.getParameter()->getValue());
    }
    // Takes the middle of the thumb's rectangle and maps it through the thumb's transform. Presses
    // meant to grab the thumb are aimed at this point, so call it after settle, when the thumb has
    // followed the value.
    static juce::Point<float> thumbCentre(WYNSlider& s)
    {
        const auto t = s.getThumbRect();
        const auto m = s.thumbTransform(true);
        const auto p = m.mapPoint({t.x + t.width / 2.0f, t.y + t.height / 2.0f});
        return {p.x, p.y};
    }
};

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
// The command modifier is Ctrl outside macOS. It selects granularity 0, the fine grid, where a
// plain left drag uses granularity 1.
const juce::ModifierKeys kFineDrag(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
const juce::ModifierKeys kShiftPress(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
}  // namespace

TEST_F(Slider, PressInAnEndZoneSetsExactlyThatEndInOneGesture)
{
    struct Case
    {
        float x;
        bool maximum;
    };
    // Two presses in each zone: x 7 and 22 must give the minimum, 240 and 255 the maximum. Both
    // presses of a pair give the same value, so position inside a zone does not count.
    for (const Case c : {Case{7.0f, false}, Case{22.0f, false}, Case{240.0f, true}, Case{255.0f, true}})
    {
        auto s = slider("A: Time");
        const auto index = static_cast<int32_t>(s->getParameterIndex());
        ParameterEvents events;
        s->getParameter()->addListener(&events);
        const float y = s->getSpec().mValueArea.mY + s->getSpec().mValueArea.mHeight / 2.0f;
        s->mouseDown(mouseEvent(*s, {c.x, y}, kLeft));
        s->mouseUp(mouseEvent(*s, {c.x, y}, {}));
        // The parameter outlives this loop pass while events does not, so the listener has to come
        // off before the pass ends.
        s->getParameter()->removeListener(&events);
        // Exact equality is deliberate: an end zone sets the end itself, not a value worked out
        // from the pointer that merely comes close.
        EXPECT_EQ(plainOf(*s), c.maximum ? parameterMaximum(index) : parameterMinimum(index)) << "x " << c.x;
        EXPECT_EQ(events.begins, 1);
        EXPECT_EQ(events.ends, 1);
    }
}

TEST_F(Slider, PressOutsideTheZonesMovesTheThumbUnderThePointer)
{
    auto s = slider("A: Time");
    const auto& track = s->getSpec().mValueArea;
    // Three quarters along the track stands for a normalised value of 0.75. The tolerance of 0.01
    // leaves room for snapping to the grid.
    const float x = track.mX + track.mWidth * 0.75f;
    s->mouseDown(mouseEvent(*s, {x, 40.0f}, kLeft));
    s->mouseUp(mouseEvent(*s, {x, 40.0f}, {}));
    EXPECT_NEAR(s->getParameter()->getValue(), 0.75f, 0.01f);
    // Snapping a value that already lies on the grid gives it back, so equality with its own
    // snapped copy proves the value is on grid 1.
    const float snapped = snapPlainValueAt(static_cast<int32_t>(s->getParameterIndex()), 1, plainOf(*s));
    EXPECT_FLOAT_EQ(plainOf(*s), snapped) << "on the standard grid";
    settle(*s);
    // The thumb sits at the snapped value and not exactly at the pointer, hence the 1.5 pixels
    // allowed.
    EXPECT_NEAR(thumbCentre(*s).x, x, 1.5f);
}

TEST_F(Slider, GrabbedThumbDoesNotJumpAndFollowsTheDrag)
{
    auto s = slider("A: Time");
    s->getParameter()->setValueNotifyingHost(0.3f);
    settle(*s);
    const float before = s->getParameter()->getValue();
    const auto c = thumbCentre(*s);
    // Three pixels off centre is still on the thumb, which is 14 wide. A press that centred the
    // thumb under the pointer would change the value and fail the equality check below.
    const auto grab = c.translated(3.0f, 0.0f);
    s->mouseDown(mouseEvent(*s, grab, kLeft));
    EXPECT_EQ(s->getParameter()->getValue(), before) << "the press on the thumb moves nothing";
    // A quarter of the track's width is worth 0.25 of the normalised range, so a drag from about
    // 0.3 must end near 0.55 with the grab offset kept.
    const float quarter = s->getSpec().mValueArea.mWidth / 4.0f;
    s->mouseDrag(mouseEvent(*s, grab.translated(quarter, 0.0f), kLeft, 1, grab, true));
    s->mouseUp(mouseEvent(*s, grab.translated(quarter, 0.0f), {}));
    EXPECT_NEAR(s->getParameter()->getValue(), before + 0.25f, 0.01f);
}

TEST_F(Slider, FineDragStepsOnTheGridAndSlowMovesAddUp)
{
    auto s = slider("A: Time");
    const auto index = static_cast<int32_t>(s->getParameterIndex());
    // The default is rounded to the fine grid first, so that the first step is measured from a
    // grid value.
    const float startPlain = snapPlainValueAt(index, 0, plainOf(*s));
    const auto grab = thumbCentre(*s);
    s->mouseDown(mouseEvent(*s, grab, kFineDrag));
    // Pixel by pixel to the right: each value reached lies on the fine grid, one step above the last.
    float last = startPlain;
    int moves = 0;
    for (int px = 1; px <= 40; ++px)
    {
        // Every drag position is given from the original grab point, one pixel further each time,
        // and not from the previous position.
        s->mouseDrag(mouseEvent(*s, grab.translated(static_cast<float>(px), 0.0f), kFineDrag, 1, grab, true));
        const float now = plainOf(*s);
        // A pixel that does not complete a step leaves the value alone and is skipped; its
        // movement must still count towards a later step.
        if (now != last)
        {
            // The step is looked up at the value before the move, because the step size of a
            // parameter may change along its range.
            const WYStepPair step = stepPairForGranularity(index, 0, last);
            EXPECT_NEAR(now - last, static_cast<float>(step.numerator) / static_cast<float>(step.denominator), 1e-3f);
            EXPECT_NEAR(now, snapPlainValueAt(index, 0, now), 1e-3f) << "on the fine grid";
            last = now;
            ++moves;
        }
    }
    // The release is back at the grab point, but the checks below use only last and moves, which
    // were recorded during the drag.
    s->mouseUp(mouseEvent(*s, grab, {}));
    // Forty pixels must bring at least ten changes, which is one for every four pixels on average.
    EXPECT_GE(moves, 10) << "a step shorter than half a pixel moves one step per pixel at least";
    EXPECT_GT(last, startPlain);
}

TEST_F(Slider, ArrowKeysStepOnTheStandardGridInsideAKeyboardGesture)
{
    auto s = slider("A: Time");
    const auto index = static_cast<int32_t>(s->getParameterIndex());
    ParameterEvents events;
    s->getParameter()->addListener(&events);
    const float before = snapPlainValueAt(index, 0, plainOf(*s));
    // The fourth field is false for this first press and true for the second one below, which
    // makes that one a repeat of a key already held.
    WYNKeyHandler::HeldKey up{juce::KeyPress(juce::KeyPress::rightKey), 0, 0, false, s.get()};
    EXPECT_TRUE(s->keyDown(up));
    const float expected = s->nextValueUp(1, before);
    EXPECT_FLOAT_EQ(plainOf(*s), snapPlainValueAt(index, 0, expected));
    EXPECT_GT(plainOf(*s), before);
    WYNKeyHandler::HeldKey down{juce::KeyPress(juce::KeyPress::leftKey), 0, 0, true, s.get()};
    EXPECT_TRUE(s->keyDown(down));
    // One step right and one step left must cancel out, landing on the same fine-grid value as
    // before.
    EXPECT_FLOAT_EQ(plainOf(*s), before);
    // The listener stays on until after the key-up, so a gesture end sent by the release is still
    // counted.
    s->handleKeyUp(down);
    s->getParameter()->removeListener(&events);
    EXPECT_EQ(events.begins, 1) << "the repeat joins the first press's gesture";
    EXPECT_EQ(events.ends, 1);
}

TEST_F(Slider, ThumbAndRingStayInsideTheControlAtBothEnds)
{
    auto s = slider("A: Time");
    const float width = s->getSpec().mBounds.mWidth;
    for (float v : {0.0f, 1.0f})
    {
        s->getParameter()->setValueNotifyingHost(v);
        settle(*s);
        const auto t = s->getThumbRect();
        EXPECT_EQ(t.width, 14.0f);
        EXPECT_EQ(t.height, 14.0f);
        const float outset = s->getFocusRingRecord().outset;
        EXPECT_EQ(outset, 2.0f);
        // The thumb reaches 7 pixels to each side of its centre and the ring 2 more, so the track
        // has to start at least 9 pixels inside the control and end as far from its right edge.
        EXPECT_GE(t.x - outset, 0.0f) << "value " << v;
        EXPECT_LE(t.x + t.width + outset, width) << "value " << v;
        const auto& track = s->getSpec().mValueArea;
        EXPECT_NEAR(t.x + t.width / 2.0f, track.mX + v * track.mWidth, 1e-3f);
    }
}

TEST_F(Slider, ShiftPressOpensThePillUntilFocusIsLost)
{
    auto s = slider("A: Time");
    s->mKeyboardFocusMode = 0;
    const auto grab = thumbCentre(*s);
    s->mouseDown(mouseEvent(*s, grab, kShiftPress));
    s->mouseUp(mouseEvent(*s, grab, {}));
    settle(*s);
    ASSERT_TRUE(s->isValuePillOpen());
    const auto text = s->getValueTextBounds();
    ASSERT_GT(text.getWidth(), 0.0f);
    const auto t = s->getThumbRect();
    // The pill is the text's height plus 6, but never below 19: a text 12 high gives 19, one 20
    // high gives 26. The width is the text's plus 9, the larger of 7 + 2 and 6.
    EXPECT_NEAR(t.height, std::max(text.getHeight() + 6.0f, 19.0f), 1e-3f);
    EXPECT_NEAR(t.width, std::max(7.0f + 2.0f, 6.0f) + text.getWidth(), 1e-3f);
    EXPECT_TRUE(s->getSliderPainter()->showsText());

    // The callback is called directly, since the tests run without a window that could move the
    // focus.
    s->focusLost(juce::Component::focusChangedDirectly);
    settle(*s);
    EXPECT_FALSE(s->isValuePillOpen());
    EXPECT_FALSE(s->getSliderPainter()->showsText());
    EXPECT_EQ(s->getThumbRect().height, 14.0f);
}

TEST_F(Slider, VerticalThumbSitsAtTheTopForTheMaximum)
{
    auto s = slider("A: Quantization");
    // The checks below only mean something for a vertical track, so the test stops if the record
    // says otherwise.
    ASSERT_FALSE(s->getSpec().mIsHorizontal);
    const auto& track = s->getSpec().mValueArea;
    for (float v : {0.0f, 1.0f})
    {
        s->getParameter()->setValueNotifyingHost(v);
        settle(*s);
        // y grows downwards, so the value is turned round: 1 lands on the track's top, mY, and 0
        // on its bottom, mY + mHeight.
        EXPECT_NEAR(thumbCentre(*s).y, track.mY + (1.0f - v) * track.mHeight, 1e-3f) << "value " << v;
        EXPECT_NEAR(thumbCentre(*s).x, track.mX + track.mWidth / 2.0f, 1e-3f);
    }
}

TEST_F(Slider, IndexBeyondTheTableThrows)
{
    // Uses WYNSlider directly with a literal thumb size, because FollowedSlider would itself read
    // parameterSpecs at 71 before the constructor under test could throw.
    EXPECT_THROW(WYNSlider(nullptr, 71, WYNSlider::kSingle, 14), std::out_of_range);
}

TEST_F(Slider, MissingParameterDrawsAnEmptyControlAndLogsOnce)
{
    // Capturing starts before the slider is built, so a message logged by the constructor is
    // counted.
    CapturedLog log;
    std::unique_ptr<WYNSlider> s;
    EXPECT_NO_THROW(s = std::make_unique<WYNSlider>(nullptr, static_cast<unsigned>(indexOf("A: Time")), WYNSlider::kSingle, 14));
    ASSERT_NE(s, nullptr);
    EXPECT_NO_THROW({
        s->mouseDown(mouseEvent(*s, {10.0f, 40.0f}, kLeft));
        s->mouseDrag(mouseEvent(*s, {60.0f, 40.0f}, kLeft, 1, {10.0f, 40.0f}, true));
        s->mouseUp(mouseEvent(*s, {60.0f, 40.0f}, {}));
        settle(*s);
    });
    EXPECT_FALSE(s->isEnabled());
    // One message in total after construction, a press, a drag, a release and a settle: handling
    // events without a parameter must not log again.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("A: Time"));
}

TEST_F(Slider, PicturesLightAndDarkAtBothScales)
{
    auto s = slider("A: Time");
    s->getParameter()->setValueNotifyingHost(0.5f);
    for (const auto& p : pictureCases("slider"))
    {
        s->setLanguage({0, p.theme, true});
        const auto surface = settledPicture(*s, p.background, p.name, p.scale);
        // Takes slider coordinates and scales them to the picture's pixels, cutting off the
        // fraction: 10.6 at scale 2 reads pixel 21.
        const auto at = [&](float x, float y) {
            return surface->getPixel(static_cast<int>(x * p.scale), static_cast<int>(y * p.scale));
        };
        const auto c = thumbCentre(*s);
        const std::uint32_t colour = WYNControl::Painter::controlColour(s->getSpec(), p.theme);
        EXPECT_EQ(at(c.x, c.y), colour) << "thumb body, " << p.name;
        // Five pixels from the centre is still inside the thumb's radius of 7.
        EXPECT_EQ(at(c.x + 5.0f, c.y), colour) << p.name;
        // The thumb is 14 pixels: below its edge lies its shadow, not its body.
        EXPECT_NE(at(c.x, c.y + 9.0f), colour) << p.name;
    }
}

// The open value pill, with its unit, stays inside the slider at both ends, at the default and
// with each of its widest texts; showing the boxes does not change what the slider shows.
TEST_F(Slider, ValuePillBoxesStayInsideTheSlider)
{
    for (const auto& spec : parameterSpecs)
    {
        if (spec.mControlKind != WYControlSlider)
            continue;
        auto s = slider(spec.mName);
        // Brings the staged text up to date first, so that the comparison at the end sees only
        // what getValueTextBoxes changed.
        s->updatePainter(true);
        const auto shownBefore = s->getPainter()->staged().text;
        const auto boxes = s->getValueTextBoxes();
        ASSERT_GE(boxes.size(), 3u) << spec.mName;
        // The boxes are in the slider's own coordinates, so only the size of mBounds is used and
        // the origin is 0, 0. A box touching an edge still counts as inside.
        const juce::Rectangle<float> own(0.0f, 0.0f, spec.mBounds.mWidth, spec.mBounds.mHeight);
        for (const auto& b : boxes)
        {
            EXPECT_TRUE(own.contains(b)) << spec.mName << ": " << b.toString() << " in " << own.toString();
            EXPECT_GE(b.getHeight(), 19.0f) << spec.mName;
        }
        EXPECT_EQ(s->getPainter()->staged().text, shownBefore) << spec.mName;
    }
}

// Pictures of the open pill on the narrow vertical sliders, where the value and its unit must
// shrink to fit: the pill's body never reaches the slider's edges and its text shows.
TEST_F(Slider, OpenPillFitsNarrowSliders)
{
    for (const char* name : {"A: Quantization", "Output Gain", "Feedback", "Mix"})
        for (const auto& pc : pictureCases(std::string("slider-pill-") + name))
        {
            auto s = slider(name);
            const auto index = static_cast<std::int32_t>(s->getParameterIndex());
            // The parameter takes normalised values, so the record's plain maximum is converted
            // first.
            s->getParameter()->setValueNotifyingHost(plainToNormalised(index, s->getSpec().mMaximum));
            settle(*s);
            s->setLanguage({0, pc.theme, true});
            s->mKeyboardFocusMode = 0;
            const auto grab = thumbCentre(*s);
            s->mouseDown(mouseEvent(*s, grab, kShiftPress));
            s->mouseUp(mouseEvent(*s, grab, {}));
            settle(*s);
            ASSERT_TRUE(s->getSliderPainter()->showsText()) << name;
            const auto surface = settledPicture(*s, pc.background, pc.name, pc.scale);
            // The text is drawn scaled by k, so the pill needs only the scaled width: a text 40
            // wide at 0.75 needs 30.
            const float k = s->getSliderPainter()->textScale();
            const auto t = s->getThumbRect();
            EXPECT_GE(t.width, s->getValueTextBounds().getWidth() * k) << "the text shows";
            // Nothing of the pill in the outermost column on either side.
            const std::uint32_t colour = WYNControl::Painter::controlColour(s->getSpec(), pc.theme);
            // Walks both outer columns in picture pixels, so at scale 2 each is half a slider
            // pixel wide. The tolerance of 10 also catches pixels that are almost the body's
            // colour.
            for (int y = 0; y < surface->height(); ++y)
                for (const int x : {0, surface->width() - 1})
                    EXPECT_FALSE(nearColour(surface->getPixel(x, y), colour, 10)) << pc.name << " at " << x << "," << y;
        }
}
