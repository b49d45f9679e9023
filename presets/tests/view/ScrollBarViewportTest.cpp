// The browser's scroll bar and viewport with synthetic mouse and wheel events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/ControlTestSupport.h"
#include "presets/WYNScrollBar.h"
#include "presets/WYNViewport.h"

namespace
{
juce::MouseEvent mouseAt(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    return controls_test::mouseEvent(c, {x, y}, mods);
}

juce::MouseWheelDetails wheel(float dx, float dy)
{
    return controls_test::wheel(dx, dy, false);
}

// Records every (bar, start) the bar reports.
struct Recorder : WYNSignals::Trackable
{
    // The bar pointer is ignored, so the number and order of the entries are what the tests check.
    void moved(WYNScrollBar*, double start) { starts.push_back(start); }
    std::vector<double> starts;
};

// A vertical bar 8 x 200 over [0, 1000] showing 100 units.
struct Bar : ::testing::Test
{
    void SetUp() override
    {
        bar.setBounds(0, 0, 8, 200);
        bar.setVisible(true);
        bar.setRangeMaximum(1000.0);
        bar.setVisibleRange(0.0, 100.0);
        // Connected last, so the ranges set above leave no entry in starts and a test counts only
        // its own moves.
        bar.mMoved.connect(&recorder, &Recorder::moved);
    }
    WYNScrollBar bar{true};
    Recorder recorder;
};

// Records wheel events that reach the parent.
struct WheelSink : juce::Component
{
    // Does not call the base method, which would pass the event further up, so count holds exactly
    // the events that arrived here.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++count; }
    int count = 0;
};
}  // namespace

TEST_F(Bar, ThumbFollowsTheVisibleRange)
{
    EXPECT_EQ(bar.getTrackLength(), 200);
    EXPECT_EQ(bar.getThumbLength(), 20);  // 200 x 100 / 1000
    EXPECT_EQ(bar.getThumbStart(), 0);
    bar.setVisibleRange(450.0, 550.0);
    // 900 is the scrollable part, 1000 - 100, and 180 is the thumb's travel.
    EXPECT_EQ(bar.getThumbStart(), 90);  // (200 - 20) x 450 / 900
    EXPECT_TRUE(bar.isVisible());
    // The fixture connects after its own setup, so this one entry comes from the change to 450.
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.starts[0], 450.0);
}

TEST_F(Bar, ThumbNeverShorterThanTwiceTheThickness)
{
    // In proportion the thumb would be 200 x 100 / 100000 = 0.2 pixels long, so the minimum
    // decides.
    bar.setRangeMaximum(100000.0);
    EXPECT_EQ(bar.getThumbLength(), 16);  // 2 x 8
}

TEST(ScrollBar, AShortBarHasNoTrackDrawsNothingAndCannotBeDragged)
{
    WYNScrollBar bar(true);
    bar.setBounds(0, 0, 8, 47);  // below 2 x 8 + 32
    bar.setVisible(true);
    bar.setRangeMaximum(1000.0);
    bar.setVisibleRange(0.0, 10.0);
    EXPECT_EQ(bar.getTrackLength(), 0);
    // Half of 47, rounded down: the empty track sits in the middle of the bar.
    EXPECT_EQ(bar.getTrackStart(), 23);
    bar.mouseDown(mouseAt(bar, 4.0f, 23.0f));
    EXPECT_FALSE(bar.isDragging());
    // The painter sees no track.
    const auto* thumb = bar.getPainter()->mThumb.take();
    // ASSERT, not EXPECT, because the next check dereferences the pointer.
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->trackLength, 0);
}

TEST_F(Bar, PressesBesideTheThumbPageByOneVisibleLength)
{
    // Puts the thumb at 180 x 150 / 900 = 30, so the first press below lands at 29, just before
    // it.
    bar.setVisibleRange(150.0, 250.0);
    // Drops the entry made by the line above; the final comparison covers the three presses alone.
    recorder.starts.clear();
    const int before = bar.getThumbStart() - 1;
    bar.mouseDown(mouseAt(bar, 4.0f, static_cast<float>(before)));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 50.0);
    // The thumb now starts at 10, so 0 is still before it; a full page would lead to -50.
    bar.mouseDown(mouseAt(bar, 4.0f, 0.0f));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 0.0);  // stops at the range start
    // The thumb is back at 0 to 20, so 190 lies after it and pages forward by 100.
    bar.mouseDown(mouseAt(bar, 4.0f, 190.0f));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 100.0);
    EXPECT_EQ(recorder.starts, (std::vector<double>{50.0, 0.0, 100.0}));
}

TEST_F(Bar, DraggingTheThumbScrollsInProportion)
{
    // The thumb covers 0 to 20, so this press grabs it instead of paging.
    bar.mouseDown(mouseAt(bar, 4.0f, 10.0f));
    ASSERT_TRUE(bar.isDragging());
    bar.mouseDrag(mouseAt(bar, 4.0f, 100.0f));
    // 900 x 90 / 180
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 450.0);
    // 490 pixels from the press would give 2450; the start stops at 1000 - 100.
    bar.mouseDrag(mouseAt(bar, 4.0f, 500.0f));
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 900.0);
    bar.mouseUp(mouseAt(bar, 4.0f, 500.0f));
    EXPECT_FALSE(bar.isDragging());
}

TEST_F(Bar, WheelStepsTenTimesTheDeltaAtLeastOne)
{
    bar.mSingleStep = 16.0;
    bar.setVisibleRange(500.0, 600.0);
    // A negative delta moves towards the end: 500 + 5 x 16 = 580.
    bar.mouseWheelMove(mouseAt(bar, 4.0f, 4.0f), wheel(0.0f, -0.5f));  // d = -5
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 580.0);
    // Without the minimum of one step this would move by 1.6 units; with it, 580 - 16 = 564.
    bar.mouseWheelMove(mouseAt(bar, 4.0f, 4.0f), wheel(0.0f, 0.01f));  // d = 0.1 -> 1
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 564.0);
    bar.mouseWheelMove(mouseAt(bar, 4.0f, 4.0f), wheel(3.0f, 0.0f));  // the other axis
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 564.0);
}

TEST(ScrollBar, AMaximumBelowTheVisibleLengthShowsTheWholeRangeAndReportsOnce)
{
    WYNScrollBar bar(true);
    Recorder recorder;
    bar.setBounds(0, 0, 8, 200);
    bar.setVisible(true);
    bar.setRangeMaximum(1000.0);
    bar.setVisibleRange(300.0, 400.0);
    bar.mMoved.connect(&recorder, &Recorder::moved);
    // Both the start (300 to 0) and the length (100 to 50) change here, yet a single report is
    // expected.
    bar.setRangeMaximum(50.0);
    EXPECT_DOUBLE_EQ(bar.getVisibleStart(), 0.0);
    EXPECT_DOUBLE_EQ(bar.getVisibleEnd(), 50.0);
    EXPECT_EQ(recorder.starts, std::vector<double>{0.0});
    EXPECT_FALSE(bar.isVisible());  // nothing left to scroll
    // Hiding for lack of anything to scroll leaves isShown alone; the two states are separate.
    EXPECT_TRUE(bar.isShown());
}

namespace
{
// A viewport 200 x 100 in a parent, showing a component of the given size.
struct View : ::testing::Test
{
    // May be called repeatedly in one test: each call views a new component in the same viewport.
    void show(int w, int h)
    {
        parent.setBounds(0, 0, 300, 300);
        parent.addAndMakeVisible(viewport);
        viewport.setBounds(0, 0, 200, 100);
        content = std::make_shared<juce::Component>();
        content->setSize(w, h);
        viewport.setViewedComponent(content);
    }
    // Scrolling moves the content to negative coordinates, so the negated position is the scroll
    // offset; needs a non-null content.
    juce::Point<int> viewPos() const { return -content->getPosition(); }
    WheelSink parent;
    WYNViewport viewport;
    std::shared_ptr<juce::Component> content;
};
}  // namespace

TEST_F(View, SmallContentShowsNoBarAndSitsAtTheTopLeft)
{
    show(150, 80);
    EXPECT_FALSE(viewport.getVerticalBar().isVisible());
    EXPECT_FALSE(viewport.getHorizontalBar().isVisible());
    EXPECT_EQ(content->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(viewport.getContentHolder().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
}

TEST_F(View, TallContentGetsAVerticalBarThatTakesEightPixels)
{
    show(150, 1000);
    EXPECT_TRUE(viewport.getVerticalBar().isVisible());
    EXPECT_FALSE(viewport.getHorizontalBar().isVisible());
    EXPECT_EQ(viewport.getVerticalBar().getBounds(), juce::Rectangle<int>(192, 0, 8, 100));
    EXPECT_EQ(viewport.getContentHolder().getWidth(), 192);
    // Dragging the bar's range moves the content.
    viewport.getVerticalBar().setVisibleRange(300.0, 400.0);
    EXPECT_EQ(viewPos(), juce::Point<int>(0, 300));
}

TEST_F(View, ContentWiderOnlyAfterTheVerticalBarGetsBothBars)
{
    show(196, 1000);  // fits 200 but not 192
    EXPECT_TRUE(viewport.getVerticalBar().isVisible());
    EXPECT_TRUE(viewport.getHorizontalBar().isVisible());
    // The horizontal bar takes its 8 pixels from the height in turn: 100 - 8 = 92.
    EXPECT_EQ(viewport.getContentHolder().getBounds(), juce::Rectangle<int>(0, 0, 192, 92));
}

TEST_F(View, WheelDeltasScrollByFourteenStepsAtLeastOnePixel)
{
    struct Case
    {
        float dx, dy;
        juce::ModifierKeys mods;
        juce::Point<int> expect;  // view position after the event, from (0, 400)
        int toParent;             // events passed on to the parent
    };
    // A step is 16 pixels, so a delta of 1 is 14 x 16 = 224. Negative deltas scroll down: 400 +
    // 112 = 512, and 400 - 112 = 288. The tiny one gives 0.224 and is raised to 1.
    const Case cases[] = {
        {0.0f, -0.001f, {}, {0, 401}, 0},        // a trackpad's tiny delta still moves a pixel
        {0.0f, -0.5f, {}, {0, 512}, 0},          // 0.5 x 224
        {0.0f, 0.5f, {}, {0, 288}, 0},
        {0.0f, 1.0f, {}, {0, 176}, 0},
        {0.0f, -10.0f, {}, {0, 900}, 0},         // stops at the end (1000 - 100)
        {0.0f, -0.5f, juce::ModifierKeys::ctrlModifier, {0, 400}, 1},
        {0.0f, -0.5f, juce::ModifierKeys::altModifier, {0, 400}, 1},
        {-0.5f, 0.0f, {}, {0, 400}, 1},          // no horizontal bar: nothing moves
    };
    for (const auto& c : cases)
    {
        show(150, 1000);
        // Every case starts from the same offset, whatever the one before it left behind.
        viewport.getVerticalBar().setVisibleRange(400.0, 500.0);
        ASSERT_EQ(viewPos(), juce::Point<int>(0, 400));
        // The sink outlives the loop's passes, so its count has to start again for each case.
        parent.count = 0;
        viewport.mouseWheelMove(mouseAt(viewport, 10.0f, 10.0f, c.mods), wheel(c.dx, c.dy));
        EXPECT_EQ(viewPos(), c.expect) << c.dx << ", " << c.dy;
        EXPECT_EQ(parent.count, c.toParent) << c.dx << ", " << c.dy;
    }
}

TEST_F(View, ShiftTurnsTheWheelSidewaysWhenThereIsAHorizontalBar)
{
    show(1000, 1000);
    // The vertical delta is applied to x, 0.5 x 224 = 112, and y stays at 0.
    viewport.mouseWheelMove(mouseAt(viewport, 10.0f, 10.0f, juce::ModifierKeys::shiftModifier), wheel(0.0f, -0.5f));
    EXPECT_EQ(viewPos(), juce::Point<int>(112, 0));
    // Continues from (112, 0), adding 112 on each axis.
    viewport.mouseWheelMove(mouseAt(viewport, 10.0f, 10.0f), wheel(-0.5f, -0.5f));  // both axes
    EXPECT_EQ(viewPos(), juce::Point<int>(224, 112));
}

TEST_F(View, ReplacingTheViewedComponentReleasesTheOldOne)
{
    show(150, 1000);
    std::weak_ptr<juce::Component> old = content;
    // Gives up the fixture's own reference, so that only the viewport can still keep the old
    // component alive. viewPos must not be called after this.
    content.reset();
    auto next = std::make_shared<juce::Component>();
    next->setSize(50, 50);
    viewport.setViewedComponent(next);
    EXPECT_TRUE(old.expired());
    // The new component took the old one's place in the holder instead of joining it.
    EXPECT_EQ(viewport.getContentHolder().getNumChildComponents(), 1);
    // 50 x 50 fits, so the bar that the tall content needed goes away.
    EXPECT_FALSE(viewport.getVerticalBar().isVisible());
}
