// The DSP interface: change-tracked parameter slots, transport and meters-active state with their
// transition flags, building-block configurations, reset order, children and latency queries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/QZVResettable.h"
#include "processor/QZVAbstractDSP.h"
#include "processor/tests/TestEngine.h"

namespace {

using qzv_test::TestEngine;

// A self-contained engine on 256-frame blocks at 48 kHz. It is still in its fresh state, so a test
// that needs a slot or the transport at rest has to call clearBlockFlags first.
std::unique_ptr<TestEngine> makeEngine(uint32_t oversampling = 0)
{
    return std::make_unique<TestEngine>(qzv_test::hostConfig(256, 48000.0), oversampling, 1.0f, nullptr);
}

// Every changed flag starts out set, so the first block treats all parameters and the transport as
// new. The direction flags start clear because value and previous both hold the default.
TEST(AbstractDSP, AFreshInstanceReportsEverythingChangedUntilTheFirstBlockEnds)
{
    auto dsp = makeEngine();
    ASSERT_EQ(dsp->mParameters.size(), dspParameterSpecs.size());
    for (std::size_t i = 0; i < dspParameterSpecs.size(); ++i)
    {
        const auto& s = dsp->mParameters[i];
        EXPECT_EQ(s.value, dspParameterSpecs[i].defaultValue) << i;
        EXPECT_EQ(s.previous, dspParameterSpecs[i].defaultValue) << i;
        EXPECT_TRUE(s.changed) << i;
        EXPECT_FALSE(s.rising || s.falling || s.takeAsIs) << i;
    }
    EXPECT_TRUE(dsp->mTransport.tempoChanged);
    EXPECT_TRUE(dsp->mTransport.playingChanged);
    EXPECT_TRUE(dsp->mTransport.metersActiveChanged);

    // Ends the block: the flags drop, and what is set from here on counts as a change in the next
    // block.
    dsp->clearBlockFlags();
    for (const auto& s : dsp->mParameters)
        EXPECT_FALSE(s.changed);
    EXPECT_FALSE(dsp->mTransport.tempoChanged);
    EXPECT_FALSE(dsp->mTransport.playingChanged);
    EXPECT_FALSE(dsp->mTransport.metersActiveChanged);
}

// A sequence of setParameter calls within one block, on a slot that starts at rest.
struct SlotCase
{
    const char* what;
    // The first four fields after the label are the input; the rest is the state expected in the
    // slot once all values have been sent.
    uint32_t index;
    bool snap;
    // Set on the slot before the calls. The next value then becomes both value and previous, so
    // 950 after 900 is marked changed but neither rising nor falling.
    bool takeAsIs;
    std::vector<float> values;
    float value;
    // The value before the latest change, not the one at the start of the block: after 950 and
    // then 920, previous is 950 although the block began at 900.
    float previous;
    // The flags accumulate until clearBlockFlags. Going from 900 to 950 sets rising and 950 to 920
    // adds falling, so both end up true. NaN compares neither above nor below 900, so it sets
    // changed alone.
    bool changed, rising, falling;
};

void PrintTo(const SlotCase& c, std::ostream* os)
{
    *os << c.what;
}

class AbstractDSPSlots : public ::testing::TestWithParam<SlotCase>
{
};

// With snap on, the value is put on the parameter's grid before it is compared with the stored
// one: 900.04 becomes 900.0 and is no change, 500.04 becomes 500.0, and 5000 is limited to 1000.
TEST_P(AbstractDSPSlots, RecordTheChangesOfOneBlock)
{
    const SlotCase& c = GetParam();
    auto dsp = makeEngine();
    dsp->clearBlockFlags();
    // Written directly into the slot, after clearBlockFlags, so that the first setParameter call
    // below meets it.
    dsp->mParameters[c.index].takeAsIs = c.takeAsIs;
    for (float v : c.values)
        dsp->setParameter(c.index, c.snap, v);
    const auto& s = dsp->slot(c.index);
    // NaN is unequal to itself, so an equality check would fail even when the slot holds it.
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(s.value));
    else
        EXPECT_EQ(s.value, c.value);
    EXPECT_EQ(s.previous, c.previous);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.rising, c.rising);
    EXPECT_EQ(s.falling, c.falling);
    // The request is used up by one call; a later value in the same block is compared as usual.
    EXPECT_FALSE(s.takeAsIs);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Parameter 2 ("A: Time") rests at 900 with a fine step of 0.1 between 125 and 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbstractDSPSlots,
    ::testing::Values(SlotCase{"the current value", 2, false, false, {900.0f}, 900.0f, 900.0f, false, false, false},
                      SlotCase{"up", 2, false, false, {950.0f}, 950.0f, 900.0f, true, true, false},
                      SlotCase{"up then back down", 2, false, false, {950.0f, 920.0f}, 920.0f, 950.0f, true, true,
                               true},
                      SlotCase{"NaN", 2, false, false, {kNaN}, kNaN, 900.0f, true, false, false},
                      SlotCase{"snaps to the stored value", 2, true, false, {900.04f}, 900.0f, 900.0f, false, false,
                               false},
                      SlotCase{"snaps onto the grid", 2, true, false, {500.04f}, 500.0f, 900.0f, true, false, true},
                      SlotCase{"snaps into the range", 2, true, false, {5000.0f}, 1000.0f, 900.0f, true, true, false},
                      SlotCase{"taken as is", 2, false, true, {950.0f}, 950.0f, 950.0f, true, false, false}));

TEST(AbstractDSP, AnIndexBeyondTheSlotsIsIgnored)
{
    auto dsp = makeEngine();
    dsp->clearBlockFlags();
    dsp->setParameter(71, false, 1.0f);
    // The largest index would turn into -1 in a signed comparison and pass a plain upper-bound
    // check, so it is tried as well.
    dsp->setParameter(0xffffffffu, false, 1.0f);
    for (const auto& s : dsp->mParameters)
        EXPECT_FALSE(s.changed);
}

TEST(AbstractDSP, TransportTransitions)
{
    auto dsp = makeEngine();
    dsp->clearBlockFlags();
    auto& t = dsp->mTransport;

    dsp->setPlaying(true);
    // Repeating the current state must alter nothing. If it counted as a change, previousPlaying
    // would become true and the check below would fail.
    dsp->setPlaying(true);
    EXPECT_TRUE(t.playing && t.started && t.playingChanged);
    EXPECT_FALSE(t.previousPlaying);
    EXPECT_FALSE(t.stopped);
    // Besides dropping the flags, this brings previousPlaying up to the current state.
    dsp->clearBlockFlags();
    EXPECT_TRUE(t.previousPlaying);
    EXPECT_FALSE(t.started || t.playingChanged);

    // A stop and a restart within one block leave playing as it was, so only the started and
    // stopped flags show that it happened.
    dsp->setPlaying(false);
    dsp->setPlaying(true);
    EXPECT_TRUE(t.started && t.stopped && t.playing);
    EXPECT_FALSE(t.previousPlaying) << "the state before the latest change";

    dsp->setTempoAndPosition(4.0, 120.0);
    EXPECT_TRUE(t.tempoChanged);
    // The tempo is the same as in the call before, so this call clears tempoChanged although the
    // block has not ended. Only the position moves.
    dsp->setTempoAndPosition(5.0, 120.0);
    EXPECT_FALSE(t.tempoChanged) << "assigned per call, not accumulated";
    EXPECT_EQ(t.ppqPosition, 5.0);

    dsp->setTimeInSeconds(2.5);
    dsp->setFrameRate(3);
    dsp->setNonRealtime(true);
    EXPECT_EQ(t.timeInSeconds, 2.5);
    EXPECT_EQ(t.frameRate, 3);
    EXPECT_TRUE(t.mNonRealtime);
}

// A start is noticed in updateActiveState, not in setPlaying: onReset runs there when playing has
// changed to true and the engine is not in non-realtime mode.
TEST(AbstractDSP, OnResetWhenTheTransportStartsInRealTimeOnly)
{
    for (bool offline : {false, true})
    {
        auto dsp = makeEngine();
        dsp->setNonRealtime(offline);
        // playingChanged is still set from construction here. If that flag alone were enough, the
        // real-time count below would be 2 instead of 1.
        dsp->updateActiveState(); // a fresh instance: changed, but not playing
        dsp->clearBlockFlags();
        dsp->setPlaying(true);
        dsp->updateActiveState();
        EXPECT_EQ(dsp->mOnResets, offline ? 0 : 1) << "offline " << offline;
        dsp->clearBlockFlags();
        // The transport is still playing but its changed flag is gone, so onReset must not run
        // again.
        dsp->updateActiveState();
        EXPECT_EQ(dsp->mOnResets, offline ? 0 : 1) << "only once";
        // An explicit reset ignores the mode and adds one to either count: 0 becomes 1 offline, 1
        // becomes 2 in real time.
        dsp->reset();
        EXPECT_EQ(dsp->mOnResets, offline ? 1 : 2) << "reset always runs it";
    }
}

TEST(AbstractDSP, MetersActiveFollowsTheChannel)
{
    auto dsp = makeEngine();
    dsp->clearBlockFlags();
    auto& t = dsp->mTransport;
    const uint32_t size = 2;
    dsp->mMeters->subscribe(0, 0, [](const MeterData&) {}, size);
    // The meter flags are expected after this call, which compares the channel's state with the
    // one seen last time.
    dsp->updateActiveState();
    EXPECT_TRUE(t.metersActive && t.metersBecameActive && t.metersActiveChanged);
    EXPECT_FALSE(t.previousMetersActive);
    dsp->clearBlockFlags();
    EXPECT_FALSE(t.metersBecameActive || t.metersActiveChanged);
    EXPECT_TRUE(t.previousMetersActive);

    dsp->mMeters->close();
    dsp->updateActiveState();
    EXPECT_TRUE(t.metersBecameInactive && t.metersActiveChanged);
    EXPECT_FALSE(t.metersActive);
}

// A building block that records the order in which it is reset.
struct Unit : QZVAudioBase
{
    // The config passed to the base class carries the resetter of the engine it came from, and
    // that decides which engine's reset reaches this unit.
    Unit(const QZVAudioConfig& c, std::vector<std::string>& l, std::string n)
        : QZVAudioBase(c), log(l), name(std::move(n))
    {
    }
    void reset() override { log.push_back(name); }
    // A reference to the log shared by all units and engines of a test, so the log has to outlive
    // them.
    std::vector<std::string>& log;
    std::string name;
};

struct LoggingEngine : TestEngine
{
    LoggingEngine(std::vector<std::string>& l, std::string n)
        : TestEngine(qzv_test::hostConfig(64, 44100.0, 1, 2), 0, 1.0f, nullptr), log(l), name(std::move(n))
    {
    }
    void onReset() override { log.push_back(name + ".onReset"); }
    std::vector<std::string>& log;
    std::string name;
};

// Each engine finishes its own blocks and its onReset before its children begin. Unit d is built
// before the reset like the others, but belongs to the child and so comes after parent.onReset.
TEST(AbstractDSP, ResetReachesBlocksInBuildOrderThenOnResetThenChildren)
{
    std::vector<std::string> log;
    LoggingEngine parent(log, "parent");
    auto child = std::make_shared<LoggingEngine>(log, "child");
    // These take different configs of the same parent, yet they share one resetter, so
    // construction order alone decides who is reset first.
    Unit a(parent.mBlockConfig, log, "a"), b(parent.mMonoBlockConfig, log, "b");
    Unit c(parent.mHostBlockConfig, log, "c");
    Unit d(child->mStereoBlockConfig, log, "d");
    // With a null resetter the unit joins no engine, so "x" must not appear in the log.
    Unit unregistered(QZVAudioConfig{64, 44100.0, nullptr, 1}, log, "x");
    parent.addChild(child);
    {
        // Destroyed before the reset. Its destructor has to take it off the parent's list, or
        // reset would call into a dead object.
        Unit gone(parent.mInputBlockConfig, log, "gone");
    }
    parent.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "parent.onReset", "d", "child.onReset"}));
}

TEST(AbstractDSP, BlockConfigsFollowTheOversamplingFactor)
{
    QZVAbstractDSP::HostConfig h = qzv_test::hostConfig(128, 44100.0, 1, 2);
    h.wrapperType = 12;
    // An oversampling of 2 doubles both block size and rate: 128 frames at 44100 Hz become 256 at
    // 88200 Hz. The host values stay unscaled.
    TestEngine dsp(h, 2, 1.0f, nullptr);
    EXPECT_EQ(dsp.mBlockSize, 256);
    EXPECT_EQ(dsp.mSampleRate, 88200.0);
    EXPECT_EQ(dsp.mHostBlockSize, 128);
    EXPECT_EQ(dsp.mHostSampleRate, 44100.0);
    EXPECT_TRUE(dsp.mOversampled);
    EXPECT_EQ(dsp.mHostConfig.wrapperType, 0) << "formats outside 1..8 are stored as 0";

    struct Expect
    {
        const QZVAudioConfig& config;
        int32_t blockSize;
        double sampleRate;
        uint32_t channels;
    };
    // With one input and two outputs, the input config gets 1 channel and the main one 2. The host
    // config keeps the host's block size and rate even when oversampling is on.
    for (const Expect& e : {Expect{dsp.mBlockConfig, 256, 88200.0, 2}, Expect{dsp.mInputBlockConfig, 256, 88200.0, 1},
                            Expect{dsp.mMonoBlockConfig, 256, 88200.0, 1},
                            Expect{dsp.mStereoBlockConfig, 256, 88200.0, 2},
                            Expect{dsp.mHostBlockConfig, 128, 44100.0, 2}})
    {
        EXPECT_EQ(e.config.blockSize, e.blockSize);
        EXPECT_EQ(e.config.sampleRate, e.sampleRate);
        EXPECT_EQ(e.config.numChannels, e.channels);
        EXPECT_EQ(e.config.resetter, dsp.mResetter);
    }

    // An oversampling of 0 means none, and the block size is the host's own.
    TestEngine plain(h, 0, 1.0f, nullptr);
    EXPECT_FALSE(plain.mOversampled);
    EXPECT_EQ(plain.mBlockSize, 128);
}

TEST(AbstractDSP, ChildrenFollowTheSettersButNotTheParameters)
{
    auto parent = makeEngine();
    auto child = std::shared_ptr<TestEngine>(makeEngine());
    child->mLatency = 7;
    parent->mLatency = 3;
    parent->addChild(child);
    // addChild takes away the child's own meters and leaves it a link to the parent's.
    EXPECT_TRUE(child->mIsChild);
    EXPECT_EQ(child->mMeters, nullptr);
    EXPECT_EQ(child->mParentMeters, parent->mMeters);

    child->clearBlockFlags();
    parent->setParameter(2, false, 500.0f);
    parent->setPlaying(true);
    parent->setTempoAndPosition(1.0, 99.0);
    // The child keeps its default of 900 while the parent's slot moves to 500; a child's
    // parameters have to be set on the child itself.
    EXPECT_EQ(child->slot(2).value, 900.0f);
    EXPECT_TRUE(child->mTransport.playing);
    EXPECT_EQ(child->mTransport.bpm, 99.0);
    // The parent's own 3 plus the child's 7.
    EXPECT_EQ(parent->getLatency(), 10);
    EXPECT_EQ(parent->getLatencySum(), 10);

    // A child's meters stay inactive even while the parent's channel is in use.
    const uint32_t size = 1;
    parent->mMeters->subscribe(1, 0, [](const MeterData&) {}, size);
    parent->updateActiveState();
    EXPECT_TRUE(parent->mTransport.metersActive);
    EXPECT_FALSE(child->mTransport.metersActive);
    // Clearing the parent also clears its children, including the playingChanged flag that
    // setPlaying raised in the child above.
    parent->clearBlockFlags();
    EXPECT_FALSE(child->mTransport.playingChanged);
}

// Caught by hand so that the message text can be checked along with the exception type.
TEST(AbstractDSP, DoublePrecisionIsRefused)
{
    auto dsp = makeEngine();
    QZVAudioBuffer<double> in(2, 16), out(2, 16), sc(0, 16);
    try
    {
        dsp->process(in, out, sc, 16, false);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unimplemented 64-bit process function!");
    }
}

} // namespace
