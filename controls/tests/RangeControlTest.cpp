// The range control: two ends over consecutive parameters, the band between them, keys that step
// both ends, clickability, the focus ring and pictures.
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "controls/WYNRangeControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindPictures.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace controls_test;

namespace
{
// Two end parameters that each follow their own value, as the editor makes every control do.
class FollowedRange : public WYNRangeControl, private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with both parameters and skips a null one. The pointers are kept because the
    // destructor has to deregister from the same two objects.
    FollowedRange(WYNAudioParameter* a, unsigned i, WYNAudioParameter* b, unsigned j)
        : WYNRangeControl(a, i, b, j), mA(a), mB(b)
    {
        for (auto* p : {mA, mB})
            if (p != nullptr)
                p->addListener(this);
    }
    // The parameters outlive this object. Without the removal, the resets in TearDown would call a
    // listener that is already destroyed.
    ~FollowedRange() override
    {
        for (auto* p : {mA, mB})
            if (p != nullptr)
                p->removeListener(this);
    }

private:
    void parameterValueChanged(int index, float value) override
    {
        // One listener serves both ends, so the index tells them apart: the first parameter's
        // index picks the first slider, and anything else the second. This is enough because the
        // object listens to these two parameters only. With a null first parameter, each change
        // goes to the second slider. The value arrives normalised, from 0 to 1.
        auto& end = mA != nullptr && index == mA->getParameterIndex() ? *getFirstSlider() : *getSecondSlider();
        end.setValue(value);
    }
    void parameterGestureChanged(int, bool) override {}
    WYNAudioParameter* mA;
    WYNAudioParameter* mB;
};

// Records what reaches a parent's mouseDown.
struct Parent : juce::Component
{
    // Only counts, so a test can tell an event that was passed on once from one that was swallowed
    // or delivered twice.
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

// Starts each test with a range whose ends stand at -50 and 50 in plain units, unlinked and with
// the thumbs at rest, inside a parent that counts presses.
class RangeControl : public PluginSuite
{
protected:
    void SetUp() override
    {
        first = indexOf("A: Panner");
        // The control spans two consecutive entries, so the second end is found by position and
        // not by name.
        second = first + 1;
        a = &plugin->parameter(first);
        b = &plugin->parameter(second);
        // Unlinked, so that the second end is a value of its own (linked, it follows the first).
        link = &plugin->parameter(indexOf("Pan Link A/B"));
        link->setValueNotifyingHost(0.0f);
        // The ends are written after the link is off and before the range exists. FollowedRange
        // does not hear these two writes, so the control has to take its starting values from the
        // parameters itself.
        a->setValueNotifyingHost(plainToNormalised(first, -50.0f));
        b->setValueNotifyingHost(plainToNormalised(second, 50.0f));
        range = std::make_unique<FollowedRange>(a, static_cast<unsigned>(first), b, static_cast<unsigned>(second));
        parent.setSize(300, 100);
        parent.addAndMakeVisible(*range);
        settle();
    }
    // The order matters: the range leaves its parent, then is destroyed and stops listening, and
    // only then do the parameters return to their defaults. The link goes last, so that both ends
    // are reset while still independent.
    void TearDown() override
    {
        parent.removeAllChildren();
        range.reset();
        a->setValueNotifyingHost(a->getDefaultValue());
        b->setValueNotifyingHost(b->getDefaultValue());
        link->setValueNotifyingHost(link->getDefaultValue());
    }
    // The editor's ticks and the render thread's frames until the thumbs have arrived.
    void settle()
    {
        qzv::gfx::RecordingCanvas canvas(200.0f, 100.0f);
        // A fixed number of rounds, not a check that the thumbs have stopped. An animation that
        // needs more than 60 frames would leave the tests below measuring a thumb still on its
        // way.
        for (int i = 0; i < 60; ++i)
        {
            range->updatePainter(true);
            range->getFirstSlider()->getPainter()->paint(&canvas);
            range->getSecondSlider()->getPainter()->paint(&canvas);
            range->getRangePainter()->paint(&canvas);
        }
    }
    // Converts the stored 0 to 1 value back to the parameter's own units, so that after SetUp this
    // gives -50 and not a fraction.
    float plainA() const { return plainOf(first, a->getValue()); }
    float plainB() const { return plainOf(second, b->getValue()); }

    int32_t first = 0;
    int32_t second = 0;
    WYNAudioParameter* a = nullptr;
    WYNAudioParameter* b = nullptr;
    WYNAudioParameter* link = nullptr;
    // Declared before the range, so it is destroyed after it even if TearDown did not run to its
    // end.
    Parent parent;
    std::unique_ptr<FollowedRange> range;
};

// The key's text character is 0, so a handler can recognise the key by its code and modifiers
// alone. The originator is the component the key is said to come from, which acceptsKey judges
// separately below.
WYNKeyHandler::HeldKey heldKey(int code, bool repeat, juce::Component* originator, int mods = 0)
{
    return {juce::KeyPress(code, juce::ModifierKeys(mods), 0), 0, 0, repeat, originator};
}
}  // namespace

TEST_F(RangeControl, EndsSplitTheHeightAtTheTrackMiddle)
{
    range->setBounds(0, 0, 126, 60);
    const auto& g = range->getFirstSlider()->getGeometry();
    // The split follows the first end's track, not half of the control's height, and the cast
    // drops the fraction. A track at 10 with height 5 has its middle at 12.5, so the first end
    // would get rows 0 to 11 and the second 60 - 12 = 48 rows. The two ends meet without gap or
    // overlap.
    const int h = static_cast<int>(g.trackY + g.trackHeight / 2.0f);
    EXPECT_EQ(range->getFirstSlider()->getBounds(), juce::Rectangle<int>(0, 0, 126, h));
    EXPECT_EQ(range->getSecondSlider()->getBounds(), juce::Rectangle<int>(0, h, 126, 60 - h));
    EXPECT_EQ(range->getFirstSlider()->getGeometry().role, WYNSlider::kRangeFirst);
    EXPECT_EQ(range->getSecondSlider()->getGeometry().role, WYNSlider::kRangeSecond);
    EXPECT_EQ(range->getFocusRingData()->outset, 2.5f);
    EXPECT_EQ(range->getFocusRingData()->id, first);
    EXPECT_TRUE(range->getWantsKeyboardFocus());
}

TEST_F(RangeControl, AnIndexBeyondTheTableThrowsForEitherEnd)
{
    EXPECT_THROW(WYNRangeControl(nullptr, 71, nullptr, 72), std::out_of_range);
    // Here the first index is 70 and only the second reaches 71, so a check of the first index
    // alone would not be enough.
    EXPECT_THROW(WYNRangeControl(a, 70, nullptr, 71), std::out_of_range);
}

TEST_F(RangeControl, ArrowKeysStepBothEndsEachInOneKeyboardGesture)
{
    ParameterEvents eventsA, eventsB;
    a->addListener(&eventsA);
    b->addListener(&eventsB);
    const float beforeA = plainA();
    const float beforeB = plainB();
    struct Case
    {
        int key;
        int mods;
        float direction;
        // Passed on to nextValueUp and nextValueDown: 1 for a plain arrow key, 2 with Shift held.
        std::int32_t granularity;
    };
    // Right and left can cancel each other out. The Shift step comes last, so both ends finish
    // away from where they began, which the final comparisons need.
    for (const Case c : {Case{juce::KeyPress::rightKey, 0, 1.0f, 1}, Case{juce::KeyPress::leftKey, 0, -1.0f, 1},
                         Case{juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 1.0f, 2}})
    {
        // Read before the key goes down: the expected value is one step from the old value, and
        // reading it later would ask for a second step.
        const float fromA = plainA();
        const float fromB = plainB();
        const auto down = heldKey(c.key, false, range.get(), c.mods);
        ASSERT_TRUE(range->handleKeyDown(down));
        const float wantA = c.direction > 0 ? range->getFirstSlider()->nextValueUp(c.granularity, fromA)
                                            : range->getFirstSlider()->nextValueDown(c.granularity, fromA);
        // Each end computes its own step from its own value. The ends move together but are not
        // set to a common value or kept at a fixed distance.
        const float wantB = c.direction > 0 ? range->getSecondSlider()->nextValueUp(c.granularity, fromB)
                                            : range->getSecondSlider()->nextValueDown(c.granularity, fromB);
        EXPECT_FLOAT_EQ(plainA(), snapPlainValueAt(first, 0, wantA)) << "key " << c.key;
        EXPECT_FLOAT_EQ(plainB(), snapPlainValueAt(second, 0, wantB)) << "key " << c.key;
        // Every press is matched by its release, so begins and ends can agree at 3 for each
        // parameter after three cases.
        EXPECT_TRUE(range->handleKeyUp(down));
    }
    a->removeListener(&eventsA);
    b->removeListener(&eventsB);
    EXPECT_EQ(eventsA.begins, 3);
    EXPECT_EQ(eventsA.ends, 3);
    EXPECT_EQ(eventsB.begins, 3);
    EXPECT_EQ(eventsB.ends, 3);
    EXPECT_NE(plainA(), beforeA);
    EXPECT_NE(plainB(), beforeB);
}

TEST_F(RangeControl, OtherKeysAreNotTakenAndOnlyItsOwnKeysAccepted)
{
    EXPECT_FALSE(range->handleKeyDown(heldKey('x', false, range.get())));
    // Only the range itself counts as the source of its keys. An event from one of its ends, or
    // one without a component, is refused.
    EXPECT_TRUE(range->acceptsKey(range.get()));
    EXPECT_FALSE(range->acceptsKey(range->getFirstSlider().get()));
    EXPECT_FALSE(range->acceptsKey(nullptr));
    // Held-key repeats follow the first end's rule.
    EXPECT_EQ(range->ignoresKeyRepeats(), range->getFirstSlider()->ignoresKeyRepeats());
}

TEST_F(RangeControl, TheBandRunsFromThumbToThumbAndTheRingFollowsIt)
{
    range->updatePainter(true);
    qzv::gfx::RecordingCanvas canvas(200.0f, 100.0f);
    range->getRangePainter()->paint(&canvas);
    const auto firstCentre = range->getFirstSlider()->thumbCentreInParent();
    const auto secondCentre = range->getSecondSlider()->thumbCentreInParent();
    // With the ends at -50 and 50 the first thumb lies to the left. The band and ring checks below
    // rely on this, as they take the first thumb for the left edge.
    ASSERT_LT(firstCentre.x, secondCentre.x);
    const auto& g = range->getFirstSlider()->getGeometry();
    // Top edge of the band, which is kGap high and centred on the track's middle. With a track at
    // 10, height 5 and a gap of 4, m is 12.5 - 2 = 10.5 and the band ends at 14.5.
    const float m = g.trackY + g.trackHeight / 2.0f - WYNRangeControl::kGap / 2.0f;

    const auto rects = canvas.callsOf(qzv::gfx::DrawOp::DrawRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0]->rect.left, firstCentre.x);
    EXPECT_FLOAT_EQ(rects[0]->rect.right, secondCentre.x);
    EXPECT_FLOAT_EQ(rects[0]->rect.top, m);
    EXPECT_FLOAT_EQ(rects[0]->rect.bottom, m + WYNRangeControl::kGap);
    const std::uint32_t colour = WYNControl::Painter::controlColour(range->getFirstSlider()->getSpec(), 2);
    // The control's colour is first lightened with half-transparent white, then its alpha is
    // replaced by 0x40, about a quarter. A channel of 64 becomes about 160 before the alpha is
    // set.
    const auto band = juce::Colour(colour).overlaidWith(juce::Colour(0x80FFFFFFu)).withAlpha(static_cast<juce::uint8>(0x40));
    EXPECT_EQ(rects[0]->paint.color(), band.getARGB());

    // Two hairline edges and two connectors, each from the band to its thumb.
    const auto lines = canvas.callsOf(qzv::gfx::DrawOp::DrawLine);
    // The checks below go by drawing order: 0 and 1 are the band's top and bottom edges, 2 is the
    // first end's connector and 3 the second's.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0]->paint.isHairline());
    EXPECT_TRUE(lines[1]->paint.isHairline());
    EXPECT_FLOAT_EQ(lines[0]->y, m);
    EXPECT_FLOAT_EQ(lines[1]->y, m + WYNRangeControl::kGap);
    EXPECT_EQ(lines[2]->paint.strokeWidth(), 2.0f);
    EXPECT_FLOAT_EQ(lines[2]->x, firstCentre.x);
    // Each connector starts half a pixel beyond the band's far edge and crosses it to its thumb.
    // With m = 10.5 and a gap of 4, the first starts at 15 and the second at 10.
    EXPECT_FLOAT_EQ(lines[2]->y, m + WYNRangeControl::kGap + 0.5f);
    EXPECT_FLOAT_EQ(lines[2]->x1, firstCentre.x);
    EXPECT_FLOAT_EQ(lines[2]->y1, firstCentre.y);
    EXPECT_FLOAT_EQ(lines[3]->x, secondCentre.x);
    EXPECT_FLOAT_EQ(lines[3]->y, m - 0.5f);
    EXPECT_FLOAT_EQ(lines[3]->x1, secondCentre.x);
    EXPECT_FLOAT_EQ(lines[3]->y1, secondCentre.y);
    EXPECT_EQ(lines[2]->paint.color() >> 24, 0xFFu) << "connectors are opaque";

    const auto& ring = *range->getFocusRingData();
    EXPECT_TRUE(ring.visible);
    EXPECT_FLOAT_EQ(ring.x, firstCentre.x);
    EXPECT_FLOAT_EQ(ring.y, m);
    // The ring covers the same rectangle as the band, so its width is the distance between the
    // thumbs and would turn negative if they crossed.
    EXPECT_FLOAT_EQ(ring.width, secondCentre.x - firstCentre.x);
    EXPECT_FLOAT_EQ(ring.height, WYNRangeControl::kGap);
    EXPECT_EQ(ring.cornerRadius, 0.0f);
}

TEST_F(RangeControl, CrossedEndsHideTheRingButKeepTheConnectors)
{
    // Nothing clamps one end against the other.
    a->setValueNotifyingHost(plainToNormalised(first, 60.0f));
    b->setValueNotifyingHost(plainToNormalised(second, -60.0f));
    // The ring and the connectors depend on where the thumbs stand, so the thumbs have to finish
    // crossing before anything is checked.
    settle();
    EXPECT_FLOAT_EQ(plainA(), 60.0f);
    EXPECT_FLOAT_EQ(plainB(), -60.0f);
    EXPECT_FALSE(range->getFocusRingData()->visible);
    qzv::gfx::RecordingCanvas canvas(200.0f, 100.0f);
    range->updatePainter(true);
    range->getRangePainter()->paint(&canvas);
    const auto lines = canvas.callsOf(qzv::gfx::DrawOp::DrawLine);
    // The two edges still come first, so the connectors keep the indices 2 and 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2]->paint.strokeWidth(), 2.0f);
    EXPECT_EQ(lines[3]->paint.strokeWidth(), 2.0f);
}

TEST_F(RangeControl, DisablingEitherEndMakesTheWholeControlIgnoreClicks)
{
    // The flags start as the opposite of what is expected, so a call that left them unwritten
    // would fail.
    bool self = false, children = false;
    range->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(children);
    for (auto* end : {range->getFirstSlider().get(), range->getSecondSlider().get()})
    {
        // A true first argument disables the end. One disabled end switches off clicks for the
        // control and its children, so the other end cannot be clicked either. Each end is enabled
        // again before the next is tried, which shows that either one alone is enough.
        end->updateEnablement(true, true);
        range->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FALSE(children);
        end->updateEnablement(false, true);
        range->getInterceptsMouseClicks(self, children);
        EXPECT_TRUE(self);
        EXPECT_TRUE(children);
    }
}

TEST_F(RangeControl, ARightClickOnTheBandGoesToTheParentAndChangesNothing)
{
    ParameterEvents events;
    a->addListener(&events);
    const float beforeA = plainA();
    // Called directly, so no hit test decides where the event goes. The control must hand it on
    // without taking the press or opening a host gesture.
    range->mouseDown(mouseEvent(*range, {60.0f, 12.0f}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    a->removeListener(&events);
    EXPECT_EQ(parent.downs, 1);
    EXPECT_FALSE(range->isPressed());
    EXPECT_EQ(plainA(), beforeA);
    EXPECT_EQ(events.begins, 0);
}

TEST_F(RangeControl, APressMarksThePressedStateUntilRelease)
{
    range->mouseDown(mouseEvent(*range, {60.0f, 12.0f}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE(range->isPressed());
    // The release carries no modifiers, so clearing the pressed state cannot depend on a button
    // still being reported.
    range->mouseUp(mouseEvent(*range, {60.0f, 12.0f}, {}));
    EXPECT_FALSE(range->isPressed());
}

TEST_F(RangeControl, TheFocusTraverserVisitsTheTwoEndsWhileTheRangeHoldsTheFocus)
{
    WYNRangeControl::WYNKeyboardFocusTraverser t(range->getFirstSlider().get(), range->getSecondSlider().get());
    EXPECT_EQ(t.getDefaultComponent(nullptr), range->getFirstSlider().get());
    // Null means that neither end is current. The default is then the first end, while the next
    // one is already the second.
    EXPECT_EQ(t.getNextComponent(nullptr), range->getSecondSlider().get());
    EXPECT_EQ(t.getPreviousComponent(range->getSecondSlider().get()), range->getFirstSlider().get());
    range->getSecondSlider()->updateEnablement(true, true);
    // With the second end disabled, the search from null ends with null and does not fall back to
    // the first.
    EXPECT_EQ(t.getNextComponent(nullptr), nullptr) << "a disabled end is skipped";
    range->getSecondSlider()->updateEnablement(false, true);
}

TEST_F(RangeControl, DimmingTheFirstEndFadesTheWholeControl)
{
    EXPECT_EQ(range->getAlpha(), 1.0f);
    range->getFirstSlider()->setDependencyFlag(static_cast<unsigned>(first), true);
    range->getFirstSlider()->updateDimmedState();
    // Ticks and animation steps alternate without painting, which is enough for the fade to
    // finish.
    for (int i = 0; i < 30; ++i)
    {
        range->updatePainter(true);
        range->getFirstSlider()->getPainter()->advanceAnimations();
    }
    // JUCE keeps a component's alpha in 8 bits, so the tolerance is one such step. 0.4 is stored
    // as 102 of 255.
    EXPECT_NEAR(range->getAlpha(), 0.4f, 1.0f / 255.0f);
    range->getFirstSlider()->setDependencyFlag(static_cast<unsigned>(first), false);
    range->getFirstSlider()->updateDimmedState();
    for (int i = 0; i < 30; ++i)
    {
        range->updatePainter(true);
        range->getFirstSlider()->getPainter()->advanceAnimations();
    }
    EXPECT_EQ(range->getAlpha(), 1.0f);
}

TEST_F(RangeControl, AMissingParameterGivesAnEmptyEndLogsOnceAndTakesNoClicks)
{
    // Has to exist before the control is built, because the constructor may already log the
    // missing parameter.
    CapturedLog log;
    std::unique_ptr<WYNRangeControl> broken;
    EXPECT_NO_THROW(broken = std::make_unique<WYNRangeControl>(a, static_cast<unsigned>(first), nullptr,
                                                               static_cast<unsigned>(second)));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->getSecondSlider()->isEnabled());
    bool self = true, children = true;
    broken->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    // Sends a key, a tick and a frame through the control while its second end has no parameter.
    // Only the absence of exceptions counts here, so what the key calls return is ignored.
    EXPECT_NO_THROW({
        broken->handleKeyDown(heldKey(juce::KeyPress::rightKey, false, broken.get()));
        broken->handleKeyUp(heldKey(juce::KeyPress::rightKey, false, broken.get()));
        broken->updatePainter(true);
        qzv::gfx::RecordingCanvas canvas(200.0f, 100.0f);
        broken->getRangePainter()->paint(&canvas);
    });
    ASSERT_EQ(log.messages.size(), 1);
    // The parameter is null, so its name can only have been found through the index. The key, tick
    // and frame above must not have added further messages.
    EXPECT_TRUE(log.messages[0].contains("B: Panner"));
}

TEST_F(RangeControl, PicturesLightAndDarkAtBothScales)
{
    // The product's records are single sliders: the ends' thumbs reach beyond the control's
    // 25 pixels, so the picture leaves room above and below.
    range->setBounds(0, 0, 126, 25);
    for (const int theme : {0, 1})
    {
        for (auto* end : {range->getFirstSlider().get(), range->getSecondSlider().get()})
            end->setLanguage({0, theme, true});
        // The thumb centres are read below and compared with pixels, so the thumbs must be at rest
        // after each theme change too.
        settle();
        const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        const float top = 10.0f;  // room above for the first thumb
        // The band's layer comes first so that the thumbs cover its ends. The second end's painter
        // works in that end's own coordinates and needs its y added, whereas thumbCentreInParent
        // already includes it. This is why the pixel checks add only top. The height of 45 is 10
        // above, 25 for the control and 10 below.
        const std::vector<PictureLayer> layers{
            {range->getRangePainter(), 0.0f, top},
            {range->getFirstSlider()->getPainter(), 0.0f, top},
            {range->getSecondSlider()->getPainter(), 0.0f, top + static_cast<float>(range->getSecondSlider()->getY())}};
        const auto firstCentre = range->getFirstSlider()->thumbCentreInParent();
        const auto secondCentre = range->getSecondSlider()->thumbCentreInParent();
        const auto& g = range->getFirstSlider()->getGeometry();
        const float bandMiddle = g.trackY + g.trackHeight / 2.0f;
        const std::uint32_t colour = WYNControl::Painter::controlColour(range->getFirstSlider()->getSpec(), theme);
        for (const int scale : {1, 2})
        {
            const auto picture = layeredPicture(layers, 126, 45, scale, background,
                                                std::string("range-") + (theme == 1 ? "dark" : "light"),
                                                [&] { range->updatePainter(true); });
            // Thumb bodies in the control's colour; the band between them tinted, the band's
            // ends beyond the thumbs not.
            EXPECT_EQ(pixelAt(*picture, firstCentre.x, top + firstCentre.y, scale), colour) << "scale " << scale;
            EXPECT_EQ(pixelAt(*picture, secondCentre.x, top + secondCentre.y, scale), colour) << "scale " << scale;
            const float midX = (firstCentre.x + secondCentre.x) / 2.0f;
            EXPECT_NE(pixelAt(*picture, midX, top + bandMiddle, scale), background) << "band, scale " << scale;
            // x = 2 lies left of the first thumb, where a band drawn across the full width would
            // show.
            EXPECT_EQ(pixelAt(*picture, 2.0f, top + bandMiddle, scale), background) << "outside, scale " << scale;
        }
    }
}
