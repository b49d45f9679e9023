/*
 * Drives a live processor through gestures, preset loads, A/B switches and host changes, and
 * checks what each leaves in the undo history, the parameter values, the current preset and the
 * modified flag. The fixture writes its factory file first, then makes the processor, then
 * replaces the undo manager's clock, so time moves only when a test adds to mNow. Work on the
 * processor goes through run(), since parameter gestures and undo belong on the message thread.
 * Only the last two tests leave the undo history aside or expect it to stay empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "presets/tests/plugin/PresetTestSupport.h"
#include "productdef/WYValueCurves.h"

using namespace preset_test;

namespace
{

// P0 is the favourite, so a new processor starts on it with parameters 18 and 16 at 50. P1 and P2
// store other values for both, which makes every load visible; P2 also stores 999 for 17 to test
// the upper limit.
const std::string kFactory = presetFile(
    R"([{"section": "F", "presets": [
          {"name": "P0", "uuid": "p-0", "values": {"18": 50.0, "16": 50.0}},
          {"name": "P1", "uuid": "p-1", "values": {"18": 10.0, "16": 150.0}},
          {"name": "P2", "uuid": "p-2", "values": {"18": 90.0, "16": 20.0, "17": 999.0}}]}])",
    R"("favorite": "p-0")");

class UndoHome : public PresetHome
{
protected:
    void SetUp() override
    {
        PresetHome::SetUp();
        // The file must be on disk before the processor is made, because the preset list is read
        // during construction.
        writeText(factoryFile(), kFactory);
        makeProcessor();
        run([this] { mProcessor->undoManager().mClock = [this] { return mNow; }; });
    }

    WYNAudioParameter& parameter(int index) { return *mProcessor->getParameterByIndex(index); }
    // Parameters hold normalised values; the tests state their expectations in plain units, so
    // each reading is converted back.
    float plain(int index) { return normalisedToPlain(index, parameter(index).getValue()); }

    // A user gesture as a control makes it: begin, set with notification, end; then the editor's
    // modified test of the changed parameter. Message thread.
    void gesture(int index, float plainValue)
    {
        auto& p = parameter(index);
        p.beginChangeGesture();
        p.setValueNotifyingHost(plainToNormalised(index, plainValue));
        p.endChangeGesture();
        presets().updatePresetModified(QZVChecked<unsigned>(unsigned(index), true), QZVChecked<float>(p.getValue(), true));
    }

    WYNUndoManager& undo() { return mProcessor->undoManager(); }

    // Milliseconds: adding 300 lets 0.3 s pass. Without such an addition, all gestures of a test
    // happen at the same instant.
    int64_t mNow = 100000;
};

} // namespace

TEST_F(UndoHome, GesturesGroupWithinHalfASecondOfTheNewestStep)
{
    run([&] {
        // The first gesture opens a step at 100000 and the second, at 100300, extends it to 50 ->
        // 30. The third comes at 100600, only 300 ms after the second but 600 ms after the step
        // was created, so joining does not renew a step's age. Undo therefore passes through 30
        // and then 50.
        gesture(18, 20.0f);
        mNow += 300;
        gesture(18, 30.0f); // joins: the step is 0.3 s old
        ASSERT_EQ(undo().mSets.size(), 1u);
        mNow += 300;
        gesture(18, 40.0f); // 0.6 s after the step was created: a new one
        ASSERT_EQ(undo().mSets.size(), 2u);
        EXPECT_TRUE(presets().mModified);

        ASSERT_TRUE(undo().undo());
        EXPECT_FLOAT_EQ(plain(18), 30.0f);
        ASSERT_TRUE(undo().undo());
        EXPECT_FLOAT_EQ(plain(18), 50.0f);
        EXPECT_FALSE(presets().mModified) << "the undone step restores the modified flag";
        ASSERT_TRUE(undo().redo());
        EXPECT_FLOAT_EQ(plain(18), 30.0f);
        EXPECT_TRUE(presets().mModified);

        gesture(18, 60.0f); // after an undo or redo a gesture always starts a step of its own
        EXPECT_EQ(undo().mSets.size(), 2u) << "the redoable step was dropped";
        // The clock has not moved since the gesture to 40, so age alone would have allowed a join.
        // One action in the newest step shows that it holds this gesture and nothing earlier.
        EXPECT_EQ(undo().mSets.back()->actions.size(), 1u);
    });
}

TEST_F(UndoHome, UnchangedAndOverlappingGestures)
{
    run([&] {
        auto& p = parameter(18);
        p.beginChangeGesture();
        p.setValueNotifyingHost(p.getValue());
        p.endChangeGesture();
        EXPECT_TRUE(undo().mSets.empty()) << "a click that changes nothing leaves no step";

        auto& q = parameter(16);
        // The step is made when the last open gesture ends, not when the first one does. It then
        // covers both parameters, so a single undo puts 18 and 16 back to 50.
        p.beginChangeGesture();
        q.beginChangeGesture();
        p.setValueNotifyingHost(plainToNormalised(18, 70.0f));
        p.endChangeGesture();
        EXPECT_TRUE(undo().mSets.empty()) << "nothing is recorded while another gesture is open";
        q.setValueNotifyingHost(plainToNormalised(16, 80.0f));
        q.endChangeGesture();
        ASSERT_EQ(undo().mSets.size(), 1u);
        ASSERT_TRUE(undo().undo());
        EXPECT_FLOAT_EQ(plain(18), 50.0f);
        EXPECT_FLOAT_EQ(plain(16), 50.0f);
    });
}

TEST_F(UndoHome, LoadsAreStepsAndUndoRestoresThePreviousPreset)
{
    run([&] {
        auto& p = presets();
        ASSERT_EQ(p.mCurrent.raw(), 0u);
        // The refusal depends on the flag as well as the index: further down, the same kind of
        // call succeeds once the current preset has been modified.
        EXPECT_FALSE(p.loadPreset(0, 1, true)) << "the unmodified current preset";
        EXPECT_TRUE(undo().mSets.empty());

        gesture(18, 33.0f);
        mNow += 1000;
        ASSERT_TRUE(p.loadPresetByUuid("p-1"));
        // Both loads happen at the same clock reading and still make two steps, since loads are
        // not grouped as gestures are. With the gesture to 33 that gives three.
        ASSERT_TRUE(p.loadPresetByUuid("p-2"));
        EXPECT_FLOAT_EQ(plain(17), parameterMaximum(17)) << "a stored value above the range is set at its end";
        ASSERT_EQ(undo().mSets.size(), 3u);

        // Undoing the load of P2 returns to P1 and its 10; undoing the load of P1 returns to P0
        // with the edited 33, not the stored 50. Each step thus carries the preset index and
        // modified flag along with the values.
        ASSERT_TRUE(undo().undo());
        EXPECT_EQ(p.mCurrent.raw(), 1u);
        EXPECT_FLOAT_EQ(plain(18), 10.0f);
        EXPECT_FALSE(p.mModified);
        ASSERT_TRUE(undo().undo());
        EXPECT_EQ(p.mCurrent.raw(), 0u);
        EXPECT_FLOAT_EQ(plain(18), 33.0f);
        EXPECT_TRUE(p.mModified) << "P0 was modified before P1 was loaded";
        ASSERT_TRUE(undo().redo());
        EXPECT_EQ(p.mCurrent.raw(), 1u);
        EXPECT_FALSE(p.mModified);
        EXPECT_EQ(mProcessor->pluginState().getLastPresetRecorded(), "p-1");

        // Reloading the modified current preset applies it again as one step.
        gesture(16, 111.0f);
        mNow += 1000;
        // Counted after the gesture, because that gesture has already dropped the redoable load of
        // P2 from the history.
        const auto steps = undo().mSets.size();
        ASSERT_TRUE(p.loadPreset(1, 1, true));
        EXPECT_FLOAT_EQ(plain(16), 150.0f);
        EXPECT_EQ(undo().mSets.size(), steps + 1);
    });
}

TEST_F(UndoHome, LockedParametersSurviveLoads)
{
    run([&] {
        ParameterLockStates locks{};
        locks[18] = true;
        mProcessor->pluginState().setParameterLockStates(locks);
        // A lock holds off preset loads, not the user: the gesture still moves 18 to 44. Loading
        // P1 then leaves 18 alone but sets 16 to 150.
        gesture(18, 44.0f);
        ASSERT_TRUE(presets().loadPresetByUuid("p-1"));
        EXPECT_FLOAT_EQ(plain(18), 44.0f);
        EXPECT_FLOAT_EQ(plain(16), 150.0f);
        EXPECT_FALSE(presets().mModified);
        // The load clears the flag without comparing values. With no index given, the test looks
        // beyond a single parameter and finds 44 where P1 stores 10.
        presets().updatePresetModified({}, {});
        EXPECT_TRUE(presets().mModified) << "the modified test does not look at locks";
    });
}

TEST_F(UndoHome, ModifiedFlagFollowsTheStepGridAndIgnoresTheMasterSwitch)
{
    run([&] {
        auto& p = presets();
        // Parameter 0 is left out of the comparison, so changing it cannot mark the preset
        // modified, even when it is the parameter named in the call.
        gesture(0, 0.0f);
        p.updatePresetModified(QZVChecked<unsigned>(0u, true), QZVChecked<float>(parameter(0).getValue(), true));
        EXPECT_FALSE(p.mModified);
        EXPECT_FALSE(p.isParameterModified(18, plainToNormalised(18, 50.2f))) << "snaps to the stored step";
        EXPECT_TRUE(p.isParameterModified(18, plainToNormalised(18, 52.0f)));
        gesture(18, 52.0f);
        p.updatePresetModified({}, {});
        EXPECT_TRUE(p.mModified);
        gesture(18, 50.0f);
        p.updatePresetModified({}, {});
        EXPECT_FALSE(p.mModified) << "dragged away and back";
    });
}

TEST_F(UndoHome, ABSwitchesAreNotUndoable)
{
    run([&] {
        auto& manager = mProcessor->parameterManager();
        gesture(18, 20.0f);
        const auto steps = undo().mSets.size();
        // The return value is the state now active, 0 for A and 1 for B. With false as the last
        // argument each state keeps its own values, as the 20 and 80 below show.
        EXPECT_EQ(manager.switchABState(presets().getLastPresetRecorded(), false), 1);
        EXPECT_FLOAT_EQ(plain(18), 20.0f) << "B starts as a copy of A";
        // Moves past the grouping window, so that B's gesture cannot join the step made in A and
        // hide in the count.
        mNow += 1000;
        gesture(18, 80.0f); // B's own setting
        EXPECT_EQ(manager.switchABState(presets().getLastPresetRecorded(), false), 0);
        EXPECT_FLOAT_EQ(plain(18), 20.0f);
        EXPECT_EQ(manager.switchABState(presets().getLastPresetRecorded(), false), 1);
        EXPECT_FLOAT_EQ(plain(18), 80.0f);
        EXPECT_EQ(undo().mSets.size(), steps + 1) << "only B's gesture made a step";

        // Switching from B to A with true carries B's 80 over. The later 5 belongs to A alone, and
        // B still has 80.
        EXPECT_EQ(manager.switchABState(presets().getLastPresetRecorded(), true), 0);
        mNow += 1000;
        gesture(18, 5.0f);
        EXPECT_EQ(manager.switchABState(presets().getLastPresetRecorded(), false), 1);
        EXPECT_FLOAT_EQ(plain(18), 80.0f) << "copied to both";
    });
}

TEST_F(UndoHome, PastedUrlIsOneStepThatRestoresThePreviousPreset)
{
    run([&] {
        auto& manager = mProcessor->parameterManager();
        // Changes between begin and end are collected into one step although neither parameter has
        // a gesture of its own. The modified test must run before endStateChange, so that the step
        // closes with the flag already set and redo can bring it back.
        manager.beginStateChange(presets().getLastPresetRecorded());
        for (int i : {16, 18})
            parameter(i).setValueNotifyingHost(plainToNormalised(i, 12.0f));
        presets().updatePresetModified({}, {}); // the editor's test after the changes
        manager.endStateChange({});
        ASSERT_EQ(undo().mSets.size(), 1u);
        EXPECT_TRUE(presets().mModified);
        ASSERT_TRUE(undo().undo());
        EXPECT_FLOAT_EQ(plain(16), 50.0f);
        EXPECT_FALSE(presets().mModified);
        ASSERT_TRUE(undo().redo());
        EXPECT_FLOAT_EQ(plain(18), 12.0f);
        EXPECT_TRUE(presets().mModified);
    });
}

TEST_F(UndoHome, ChangesFromOtherThreadsAreEmittedOnTheMessageThreadOnly)
{
    struct Log : WYNSignals::Trackable
    {
        void changed(int index, float value)
        {
            // Once false, it stays false, so a single emission on a wrong thread is not hidden by
            // later correct ones.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            entries.emplace_back(index, value);
        }
        bool onMessageThread = true;
        std::vector<std::pair<int, float>> entries;
    } log;
    run([&] { mProcessor->parameterManager().mParameterChanged.connect(&log, &Log::changed); });

    run([&] {
        // The host's thread reports while the message thread waits for it here, so the manager's
        // drain timer cannot run between two of its changes: one drain sees all three.
        std::thread host([&] {
            parameter(18).setValueNotifyingHost(0.25f);
            parameter(18).setValueNotifyingHost(0.75f);
            parameter(3).setValueNotifyingHost(0.5f);
        });
        host.join();
        // The two changes of 18 collapse into the last one. Entries come out by index, 3 before
        // 18, although the host changed 18 first.
        mProcessor->parameterManager().drainPendingChanges();
        EXPECT_TRUE(log.onMessageThread) << "something was emitted on the host's thread";
        ASSERT_EQ(log.entries.size(), 2u) << "the latest value per parameter";
        EXPECT_EQ(log.entries[0], std::make_pair(3, 0.5f));
        EXPECT_EQ(log.entries[1].first, 18);
        EXPECT_FLOAT_EQ(log.entries[1].second, parameter(18).getValue());
        // Host changes arrive without a gesture, so they give the user nothing to undo.
        EXPECT_TRUE(undo().mSets.empty());
    });
}

TEST_F(UndoHome, LinkedParameterIndicesOfThisProductAreEmpty)
{
    for (int i = 0; i < int(parameterCount); ++i)
        EXPECT_TRUE(WYNParameterManager::linkedParameterIndices(i).empty()) << i;
    // Valid indices run from 0 to 70, so 71 is the first one past the end.
    EXPECT_THROW(WYNParameterManager::linkedParameterIndices(71), std::out_of_range);
}
