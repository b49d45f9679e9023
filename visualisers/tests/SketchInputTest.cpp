/*
 * Checks how a sketch routes mouse and key input to its elements, without a window or any
 * rendering. The fixture passes hand-made mouse events to the sketch, and each element records
 * what reaches it in its own coordinates, so a test compares those records with the canvas
 * positions it sent. Parameter changes and gestures collect in two lists that live for a whole
 * test. The key tests first press an element to focus it, because keys go through the focused
 * element to the controls that the lookup function returns.
 */
#include <memory>

#include <gtest/gtest.h>

#include "visualisers/tests/SketchTestSupport.h"

using sketch_test::FakeControl;
using sketch_test::TestProcessor;
using sketch_test::keyEvent;
using sketch_test::mouseAt;
using sketch_test::TestElement;
using sketch_test::TestSketch;

namespace
{
// These must match the bare numbers in TestElement::mouseEvent, which reports a parameter change
// on kind 5 and answers kind 2 with mHandlesDown.
constexpr int kEnter = 0, kExit = 1, kDown = 2, kUp = 3, kMove = 4, kDrag = 5;

// Timing A (id 1) and Viz A (id 2) share the rectangle (64, 22, 262, 76); Timing B (id 3) is at
// (64, 166); the meter A (id 6) at (650, 131) takes no mouse input.
class SketchInput : public ::testing::Test
{
protected:
    SketchInput()
        : a(std::make_shared<TestElement>(1, std::vector<qzv::gfx::Color>{0xFF000000u})),
          b(std::make_shared<TestElement>(3, std::vector<qzv::gfx::Color>{0xFF000000u})),
          meter(std::make_shared<TestElement>(6, std::vector<qzv::gfx::Color>{0xFF000000u}, false, 10)),
          sketch({a, b, meter})
    {
        // With the pane open, elements that belong to it take part in the hit search too.
        sketch.mPaneOpen.store(true);
    }

    // Output is appended to changes and gestures across calls, so a test that wants only the
    // latest call's output clears them first.
    bool route(int kind, juce::Point<float> pos, juce::Point<float> down, int clicks = 1,
               juce::ModifierKeys mods = {})
    {
        return sketch.routeMouseEvent(kind, mouseAt(host, pos, down, clicks, mods), changes, gestures);
    }
    bool route(int kind, juce::Point<float> pos) { return route(kind, pos, pos); }

    juce::Component host;
    TestProcessor processor;
    // Shared with the sketch, so a test can set an element's answers and read its records while
    // the sketch uses it.
    std::shared_ptr<TestElement> a, b, meter;
    TestSketch sketch;
    std::vector<WYNSketchParameterChange> changes;
    std::vector<WYNSketchGesture> gestures;
};
}  // namespace

TEST_F(SketchInput, EventsArriveInElementCoordinatesWithEnterFirst)
{
    // A's origin is (64, 22), so canvas (70, 30) arrives as (6, 8).
    EXPECT_TRUE(route(kMove, {70.0f, 30.0f}));
    ASSERT_EQ(a->mEvents.size(), 2u);
    EXPECT_EQ(a->mEvents[0].kind, kEnter);
    EXPECT_EQ(a->mEvents[1].kind, kMove);
    EXPECT_FLOAT_EQ(a->mEvents[1].x, 6.0f);
    EXPECT_FLOAT_EQ(a->mEvents[1].y, 8.0f);
    EXPECT_TRUE(sketch.mHasMouseElement);
    // Moving over to B sends A its exit, B its enter and the move.
    EXPECT_TRUE(route(kMove, {70.0f, 170.0f}));
    EXPECT_EQ(a->mEvents.back().kind, kExit);
    ASSERT_EQ(b->mEvents.size(), 2u);
    EXPECT_EQ(b->mEvents[0].kind, kEnter);
    // Off every element: B gets its exit and the host's parent gets the event.
    EXPECT_FALSE(route(kMove, {5.0f, 5.0f}));
    EXPECT_EQ(b->mEvents.back().kind, kExit);
    EXPECT_FALSE(sketch.mHasMouseElement);
}

TEST_F(SketchInput, TheMetersLetTheMouseThrough)
{
    // Rules out a closed pane as the reason for the miss: the point lies inside the meter's
    // rectangle, so the element itself must be what lets the press through.
    sketch.mPaneOpen.store(true);
    EXPECT_FALSE(route(kDown, {660.0f, 140.0f}));
    EXPECT_TRUE(meter->mEvents.empty());
}

TEST_F(SketchInput, ADragThatLeavesTheElementStaysWithIt)
{
    a->mChangeParameter = 3;
    a->mChangeValue = 0.25f;
    EXPECT_TRUE(route(kDown, {100.0f, 50.0f}));
    // (400, 300) is outside A, which ends at (326, 98). A still gets the drag, with x = 400 - 64 =
    // 336 and the press position shifted the same way to 36.
    EXPECT_TRUE(route(kDrag, {400.0f, 300.0f}, {100.0f, 50.0f}));
    EXPECT_TRUE(b->mEvents.empty());
    EXPECT_EQ(a->mEvents.back().kind, kDrag);
    EXPECT_FLOAT_EQ(a->mEvents.back().x, 400.0f - 64.0f);
    EXPECT_FLOAT_EQ(a->mEvents.back().downX, 100.0f - 64.0f);
    // The element reports its change on the drag and not on the press, so one drag gives one
    // change and one gesture begin.
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0], (WYNSketchGesture{3, true}));
}

TEST_F(SketchInput, EveryBeginGetsOneEndAtTheMouseUp)
{
    a->mChangeParameter = 3;
    route(kDown, {100.0f, 50.0f});
    route(kDrag, {110.0f, 50.0f}, {100.0f, 50.0f});
    route(kDrag, {120.0f, 50.0f}, {100.0f, 50.0f});  // same parameter: no second begin
    // Emptying the list shows that the end at the mouse-up comes from the sketch's own
    // mGestureParameters and not from the changes passed in.
    changes.clear();
    route(kUp, {120.0f, 50.0f}, {100.0f, 50.0f});
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0], (WYNSketchGesture{3, true}));
    EXPECT_EQ(gestures[1], (WYNSketchGesture{3, false}));
    EXPECT_TRUE(sketch.mGestureParameters.empty());
    // A mouse-up without any change ends nothing more.
    gestures.clear();
    route(kUp, {120.0f, 50.0f});
    EXPECT_TRUE(gestures.empty());
}

TEST_F(SketchInput, APressAnswersWhatTheElementAnswersAndFocusesIt)
{
    a->mHandlesDown = false;
    EXPECT_FALSE(route(kDown, {100.0f, 50.0f}));
    // -1 means that no element has the focus; a refused press leaves it so.
    EXPECT_EQ(sketch.mFocusedElement.load(), -1);
    a->mHandlesDown = true;
    EXPECT_TRUE(route(kDown, {100.0f, 50.0f}));
    // mFocusedElement is an index into mElements, not an element id.
    EXPECT_EQ(sketch.mElements[size_t(sketch.mFocusedElement.load())], a);
}

TEST_F(SketchInput, DoubleClickEntryFocusesOnlyOnADoubleClick)
{
    sketch.mDoubleClickEntry.store(true);
    route(kDown, {100.0f, 50.0f});
    EXPECT_EQ(sketch.mFocusedElement.load(), -1);
    route(kDown, {100.0f, 50.0f}, {100.0f, 50.0f}, 2);
    EXPECT_EQ(sketch.mElements[size_t(sketch.mFocusedElement.load())], a);
    route(kDown, {100.0f, 170.0f});  // a single click on another element clears it
    EXPECT_EQ(sketch.mFocusedElement.load(), -1);
}

TEST_F(SketchInput, HiddenLayersAndAClosedPaneTakeElementsOutOfTheHitSearch)
{
    b->setLayersHidden(true);
    EXPECT_FALSE(route(kDown, {100.0f, 170.0f}));
    EXPECT_TRUE(b->mEvents.empty());
    // The filter band (id 5, in the advanced pane) is reached only while the pane is open.
    auto filter = std::make_shared<TestElement>(5, std::vector<qzv::gfx::Color>{0xFF000000u});
    // The filter is alone in this sketch, so no other element can answer the press.
    TestSketch withFilter({filter});
    withFilter.mPaneOpen.store(false);
    EXPECT_FALSE(withFilter.routeMouseEvent(kDown, mouseAt(host, {638.0f, 250.0f}, {638.0f, 250.0f}), changes, gestures));
    withFilter.mPaneOpen.store(true);
    EXPECT_TRUE(withFilter.routeMouseEvent(kDown, mouseAt(host, {638.0f, 250.0f}, {638.0f, 250.0f}), changes, gestures));
}

TEST_F(SketchInput, ArrowKeysReachTheListedControlsAndTheirReleaseEndsThem)
{
    FakeControl three(&processor.parameter(3), 3), eight(&processor.parameter(8), 8);
    // Parameters other than 3 and 8 have no control, which makes 40 in the list below one that
    // routing has to pass over.
    sketch.mControlLookup = [&](unsigned p) -> WYNControl* { return p == 3 ? &three : p == 8 ? &eight : nullptr; };
    const float before = processor.parameter(3).getValue();
    route(kDown, {100.0f, 50.0f});  // focuses A
    // The repeated 3 sends its control two key-downs, while the held entry keeps each parameter
    // once, as {3, 8}. The release therefore sends one key-up to each control.
    a->mArrowParameters = {3, 8, 3, 40};
    const auto up = keyEvent(juce::KeyPress::upKey);
    EXPECT_TRUE(sketch.keyDown(up));
    EXPECT_EQ(three.mDowns.size(), 2u);
    EXPECT_EQ(eight.mDowns.size(), 1u);
    EXPECT_GT(processor.parameter(3).getValue(), before);  // the control stepped its parameter up
    ASSERT_EQ(sketch.mHeldKeyParameters.count(juce::KeyPress::upKey), 1u);
    EXPECT_EQ(sketch.mHeldKeyParameters[juce::KeyPress::upKey], (std::vector<int>{3, 8}));
    EXPECT_TRUE(sketch.keyUp(up));
    EXPECT_EQ(three.mUps.size(), 1u);
    EXPECT_EQ(eight.mUps.size(), 1u);
    // The first release used up the held entry, so a second one finds nothing to end.
    EXPECT_FALSE(sketch.keyUp(up));
    // Not an arrow key: nothing reached.
    EXPECT_FALSE(sketch.keyDown(keyEvent('a')));
}

TEST_F(SketchInput, AnArrowKeyWithoutParametersMakesNoHeldEntry)
{
    // A has the focus but its mArrowParameters is empty, so the key counts as not handled.
    route(kDown, {100.0f, 50.0f});
    EXPECT_FALSE(sketch.keyDown(keyEvent(juce::KeyPress::leftKey)));
    EXPECT_TRUE(sketch.mHeldKeyParameters.empty());
}

TEST_F(SketchInput, KeysNeedAFocusedElementAndTabNeedsAControl)
{
    EXPECT_FALSE(sketch.keyDown(keyEvent(juce::KeyPress::upKey)));
    EXPECT_FALSE(sketch.acceptsKey(&host));
    route(kDown, {100.0f, 50.0f});
    EXPECT_TRUE(sketch.acceptsKey(&host));
    EXPECT_FALSE(sketch.keyDown(keyEvent(juce::KeyPress::tabKey)));  // no control lookup
}

TEST_F(SketchInput, TabMovesTheFocusToTheControlAfterTheLinkedOne)
{
    juce::Component parent;
    parent.setBounds(0, 0, 300, 100);
    FakeControl linked(&processor.parameter(3), 3);
    juce::Component after;
    for (juce::Component* c : {static_cast<juce::Component*>(&linked), &after})
    {
        c->setWantsKeyboardFocus(true);
        parent.addAndMakeVisible(c);
    }
    // JUCE's default focus order goes by position, so the bounds place the second component after
    // the linked one.
    linked.setBounds(0, 0, 50, 50);
    after.setBounds(60, 0, 50, 50);
    sketch.mControlLookup = [&](unsigned p) -> WYNControl* { return p == 3 ? &linked : nullptr; };
    // The element is passed in directly, so no press is needed first. The lookup knows only
    // parameter 3, so success shows that A is linked to it.
    EXPECT_TRUE(sketch.moveFocusFromElement(*a, true));
    EXPECT_TRUE(sketch.moveFocusFromElement(*a, false));
    // The readout (id 0) has no linked parameter; Timing B's (8) has no control here.
    TestElement readout(0, {});
    EXPECT_FALSE(sketch.moveFocusFromElement(readout, true));
    EXPECT_FALSE(sketch.moveFocusFromElement(*b, true));
}
