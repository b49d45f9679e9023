/*
 * Tests WYNSketchPublic, the component that owns a sketch and stands between the message thread,
 * the render thread and the audio processor. setAudioParams builds the sketch through a factory,
 * which here makes two test elements and counts its calls; settings, control states and focus
 * changes are then staged on the host and reach the sketch or the reader at a later step. Tests
 * therefore call setAudioParams first, and call renderSketch or compositeSketch before expecting
 * staged changes to show.
 */
#include <memory>

#include <gtest/gtest.h>

#include "controls/WYNInputMap.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "productdef/WYControlGrid.h"
#include "visualisers/WYNSketchPublic.h"
#include "visualisers/tests/SketchTestSupport.h"

using namespace sketch_test;

namespace
{
constexpr int kDown = 2, kUp = 3, kDrag = 5;

// A host whose factory builds a sketch of Timing A (id 1) and Timing B (id 3), subscribing a
// handler on meter 6 when a channel comes with it, and counts what it built.
class SketchHost : public ::testing::Test
{
protected:
    SketchHost()
        : host(processor, false, [this](const WYNSketchAbstract::Config& config, const WYSketchAudioParams&,
                                        const std::shared_ptr<MeterMessaging>& channel) {
              ++builds;
              // Each build replaces a and b, so a test has to set up or read the elements after
              // the build it means; pointers taken earlier refer to the previous sketch's
              // elements.
              a = std::make_shared<TestElement>(1, std::vector<qzv::gfx::Color>{0xFF000000u});
              b = std::make_shared<TestElement>(3, std::vector<qzv::gfx::Color>{0xFF000000u});
              auto sketch = std::make_unique<TestSketch>(std::vector<std::shared_ptr<QZVSketch>>{a, b},
                                                         config.mUseGPU);
              // Many tests pass an empty channel, which still yields a sketch but has nothing to
              // subscribe to.
              if (channel)
                  channel->subscribe(6, 0, [this](const MeterData&) { ++records; }, kRecordSize);
              return sketch;
          })
    {
        // The mouse positions in the tests depend on this size: (100, 50) falls on element a and
        // (5, 5) on no element.
        host.setBounds(0, 0, 902, 360);
    }

    static constexpr uint32_t kRecordSize = 4;
    TestProcessor processor;
    int builds = 0;
    int records = 0;
    std::shared_ptr<TestElement> a, b;
    // Declared last on purpose of order: the factory writes to the members above through this, so
    // they must exist before the host and outlive it.
    WYNSketchPublic host;
};
}  // namespace

// A rebuild happens when the channel or the settings differ from the stored ones, not on each
// call. The replaced channel is closed, so the handlers of the old sketch get no more records; the
// last call keeps the channel and changes only the settings, which is enough for a third build.
TEST_F(SketchHost, SameSettingsAndChannelBuildOnceANewChannelRebuilds)
{
    auto channel = std::make_shared<MeterMessaging>(8);
    host.setAudioParams(channel, usableParams());
    host.setAudioParams(channel, usableParams());
    host.setAudioParams(channel, usableParams());
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(channel->isClosed());
    auto other = std::make_shared<MeterMessaging>(8);
    host.setAudioParams(other, usableParams());
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(channel->isClosed());
    host.setAudioParams(other, usableParams(512));
    EXPECT_EQ(builds, 3);
}

// Zero output channels make the settings unusable. The sketch goes, but mAudioParams keeps the
// last usable set.
TEST_F(SketchHost, UnusableSettingsDropTheSketchAndAreNotStored)
{
    auto channel = std::make_shared<MeterMessaging>(8);
    host.setAudioParams(channel, usableParams());
    WYSketchAudioParams unusable = usableParams();
    unusable.mOutputChannels = 0;
    host.setAudioParams(channel, unusable);
    EXPECT_EQ(host.mSketch, nullptr);
    EXPECT_EQ(host.mAudioParams, usableParams());
}

// Closing the GL context also closes the channel, because the handlers belong to a sketch that is
// about to be replaced. Records are delivered by dispatch, not by pushBlock, so each push is
// followed by one.
TEST_F(SketchHost, ANewGLContextSubscribesTheChannelAgain)
{
    auto channel = std::make_shared<MeterMessaging>(8);
    host.setAudioParams(channel, usableParams());
    const float block[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float* data = block;
    const uint32_t n = 4;
    channel->pushBlock(6, 0, data, n);
    channel->dispatch();
    EXPECT_EQ(records, 1);

    host.openGLContextClosing();
    EXPECT_TRUE(channel->isClosed());
    channel->pushBlock(6, 0, data, n);
    channel->dispatch();
    EXPECT_EQ(records, 1);

    // The first frame of the new context rebuilds the sketch, which subscribes again.
    host.renderSketch(WYNSketchGLContext{});
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(channel->isClosed());
    channel->pushBlock(6, 0, data, n);
    channel->dispatch();
    // Two, not three: the block pushed while the channel was closed is lost and is not delivered
    // late.
    EXPECT_EQ(records, 2);
}

// The pair is compared by its first value and, if that is equal, by its second. The second value
// starts at 120, so 90 counts as a decrease; then 1 against 0 decides for an increase, although
// the second value stays the same. The decrease flag remains set beside it, since flags add up
// until they are consumed.
TEST_F(SketchHost, HostTimeFlagsFollowTheLexicographicOrder)
{
    host.setHostTimeValues(0.0, 90.0);
    EXPECT_TRUE(host.mHostTimeDecreased);
    EXPECT_FALSE(host.mHostTimeIncreased);
    EXPECT_EQ(host.mPreviousHostTime[1], 120.0);
    host.setHostTimeValues(1.0, 90.0);
    EXPECT_TRUE(host.mHostTimeIncreased);
    EXPECT_TRUE(host.mHostTimeDecreased);
    host.mHostTimeChanged = false;
    host.setHostTimeValues(1.0, 90.0);
    EXPECT_FALSE(host.mHostTimeChanged);
}

// Setting 1 makes 2 the normal result and any other setting makes it 1; Shift alone swaps the two.
// Ctrl without Shift gives 0, as does an event whose modifiers are not meaningful, while Ctrl with
// Shift counts as no key. Mouse button bits (16, 32) must not affect the result. The loop at the
// end covers the eight combinations of Shift, Ctrl and Alt, adding the left button that a drag
// carries.
TEST_F(SketchHost, GranularityFollowsTheModifiersAndTheSetting)
{
    struct Case
    {
        int modifiers;
        bool meaningful;
        int setting;
        int expected;
    } cases[] = {
        // Ctrl (JUCE's command key on Linux) alone is fine, as in the controls; the Mac command
        // bit (8) means nothing here.
        {0, false, 1, 0},      {2, true, 1, 0},      {2 | 16, true, 0, 0}, {2 | 32, true, 1, 0},
        {1, true, 1, 1},       {1, true, 0, 2},      {1 | 16, true, 2, 2}, {0, true, 1, 2},
        {0, true, 0, 1},       {1 | 2, true, 1, 2},  {4, true, 0, 1},      {8, true, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WYNSketchPublic::granularityFor({3, 0.5f, c.modifiers, c.meaningful}, c.setting), c.expected)
            << c.modifiers << " " << c.meaningful << " " << c.setting;
    // One mapping: a drag in a picture steps as a drag with the same keys in a control.
    for (int keys = 0; keys < 8; ++keys)
        for (int setting : {0, 1})
            EXPECT_EQ(WYNSketchPublic::granularityFor({3, 0.5f, keys | juce::ModifierKeys::leftButtonModifier, true}, setting),
                      WYNInputMap::granularityFromModifiers(keys, setting))
                << keys << " " << setting;
}

// mouseAt takes the current position and then the position of the press. The same drag is made
// twice: with MIDI learn on it must leave the parameter at 0, with it off the value goes through
// snapping first, so the expected number is the snapped 0.6.
TEST_F(SketchHost, DragChangesTheParameterInsideOneGestureUnlessMidiLearnIsOn)
{
    host.setAudioParams({}, usableParams());
    a->mChangeParameter = 3;
    a->mChangeValue = 0.6f;
    a->mCursor = std::make_unique<juce::MouseCursor>(juce::MouseCursor::UpDownResizeCursor);

    host.mMidiLearnActive.store(true);
    host.mouseDown(mouseAt(host, {100.0f, 50.0f}, {100.0f, 50.0f}));
    host.mouseDrag(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f}));
    host.mouseUp(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f}));
    EXPECT_EQ(processor.parameter(3).getValue(), 0.0f);
    EXPECT_TRUE(host.mCursorOverridden);  // the element's cursor shows even so

    host.mMidiLearnActive.store(false);
    host.mouseDown(mouseAt(host, {100.0f, 50.0f}, {100.0f, 50.0f}));
    host.mouseDrag(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f}));
    // Read before mouseUp: the change reaches the processor during the drag, not when the button
    // is released.
    EXPECT_EQ(processor.parameter(3).getValue(), snapNormalisedValue(3, 0, 0.6f));
    host.mouseUp(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f}));
    // Nothing may stay queued after the release, or a change or gesture would leak into the next
    // drag.
    EXPECT_TRUE(host.mPendingChanges.empty());
    EXPECT_TRUE(host.mPendingGestures.empty());
    // Off every element the cursor goes back.
    host.mouseMove(mouseAt(host, {5.0f, 5.0f}, {5.0f, 5.0f}));
    EXPECT_FALSE(host.mCursorOverridden);
}

// An element may ask for a parameter index that does not exist. The host drops the request without
// throwing and counts it; one drag gives a count of exactly 1, so the press and the release add
// nothing.
TEST_F(SketchHost, AChangeToAParameterBeyondTheListIsIgnored)
{
    host.setAudioParams({}, usableParams());
    a->mChangeParameter = 71;
    host.mouseDown(mouseAt(host, {100.0f, 50.0f}, {100.0f, 50.0f}));
    EXPECT_NO_THROW(host.mouseDrag(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f})));
    host.mouseUp(mouseAt(host, {120.0f, 50.0f}, {100.0f, 50.0f}));
    EXPECT_TRUE(host.getDiagnostics().contains("Ignored parameter changes: 1"));
}

// A setting holds one value and a changed flag rather than a queue, so the frame sees 5 and never
// 3. Taking the value clears the flag, and the element is asked for a full redraw.
TEST_F(SketchHost, SettingsChangedTwiceAreAppliedOnceWithTheLastValue)
{
    host.setAudioParams({}, usableParams());
    host.mLanguage.set(3);
    host.mLanguage.set(5);
    host.mDarkMode.set(1);
    host.renderSketch(WYNSketchGLContext{});
    EXPECT_EQ(a->mLanguage, 5);
    EXPECT_TRUE(a->mDark);
    EXPECT_TRUE(a->mNeedsRedraw);
    EXPECT_FALSE(host.mLanguage.mChanged.load());
}

// Two states are kept under element id 3, and a single one that asks for dimming is enough. The
// element itself changes only inside renderSketch, so b is still undimmed right after the calls.
TEST_F(SketchHost, ControlStatesDimTheirElementsOnTheNextFrame)
{
    host.setAudioParams({}, usableParams());
    host.setControlState(3, 12, true);
    host.setControlState(3, 13, false);
    EXPECT_FALSE(b->mDimmed);
    host.renderSketch(WYNSketchGLContext{});
    EXPECT_TRUE(b->mDimmedByControls);
    EXPECT_TRUE(b->mDimmed);
    EXPECT_FALSE(a->mDimmed);
    host.setControlState(3, 12, false);
    host.renderSketch(WYNSketchGLContext{});
    EXPECT_FALSE(b->mDimmed);
}

TEST_F(SketchHost, WithNoElementFocusedTheRingIsAllZero)
{
    host.setAudioParams({}, usableParams());
    // With the focus on the host, the empty ring can only be due to no element being focused.
    host.mHasFocus.store(true);
    host.compositeSketch(WYNSketchGLContext{});
    host.takeFocusRing();  // the message thread takes over what the composite staged
    const auto before = host.getFocusRingData();
    EXPECT_FALSE(before->visible);
    EXPECT_EQ(before->width, 0.0f);
    EXPECT_EQ(before->colour[3], 0.0f);
    // A focused element's ring moves by its row position; the record handed out before stays as
    // it was (the render thread may still read it) and the change comes as a new record.
    a->mRing = {0xFF102030u, 1.0f, 2.0f, 30.0f, 10.0f, 3.0f};
    // This is a position in the sorted element list, not an element id: a has id 1 and stands at
    // 0.
    host.mSketch->mFocusedElement.store(0);
    host.compositeSketch(WYNSketchGLContext{});
    EXPECT_FALSE(host.getFocusRingData()->visible) << "taken over by the message thread only";
    host.takeFocusRing();
    const auto after = host.getFocusRingData();
    ASSERT_NE(after, before);
    EXPECT_FALSE(before->visible);
    const auto& ring = *after;
    EXPECT_TRUE(ring.visible);
    // The element gives its ring in its own coordinates and the host adds the row's corner, here
    // (64, 22): 1 + 64 = 65 and 2 + 22 = 24. The colour is split into fractions, so red 0x10
    // becomes 16 / 255.
    EXPECT_EQ(ring.x, 65.0f);
    EXPECT_EQ(ring.y, 24.0f);
    EXPECT_FLOAT_EQ(ring.colour[0], 16.0f / 255.0f);
}

TEST_F(SketchHost, DiagnosticsSayTheRasterPathIsTaken)
{
    TestProcessor p;
    WYNSketchPublic gpu(p, true, nullptr);
    EXPECT_TRUE(gpu.getDiagnostics().contains("no GPU back end"));
    EXPECT_TRUE(host.getDiagnostics().contains("raster"));
}

// The forwarder receives keys from the adopted controls and looks for the element whose
// mSketchControls holds the component the key came from. A component that no element has adopted
// gives false, which leaves the key to others.
TEST_F(SketchHost, TheKeyForwarderReachesTheElementThatAdoptedTheControl)
{
    host.setAudioParams({}, usableParams());
    auto control = std::make_shared<FakeControl>(&processor.parameter(3), 3);
    juce::Component stranger;
    struct KeyElement : TestElement
    {
        using TestElement::TestElement;
        // The comma operator counts the press and then returns true, which tells the caller that
        // the key was used.
        bool keyPressed(const juce::KeyPress&, juce::Component*) override { return ++presses, true; }
        int presses = 0;
    };
    auto element = std::make_shared<KeyElement>(1, std::vector<qzv::gfx::Color>{});
    element->mSketchControls.push_back(control);
    // Added straight to the built sketch, bypassing the factory; this works only after
    // setAudioParams has made one.
    host.mSketch->mElements.push_back(element);
    EXPECT_TRUE(host.mKeyForwarder.keyPressed(juce::KeyPress('x'), control.get()));
    EXPECT_EQ(element->presses, 1);
    EXPECT_FALSE(host.mKeyForwarder.keyPressed(juce::KeyPress('x'), &stranger));
    EXPECT_FALSE(host.mKeyForwarder.keyStateChanged(false, control.get()));  // the element does not handle it
}
