/*
 * Checks an undo history kept as sets of actions with a position that moves back on undo and
 * forward on redo. Each test action writes its signed name to a log, which shows what ran and in
 * which order, while a connected listener collects the pairs of can-undo and can-redo that the
 * manager reports. The tests set mSetClosed by hand where the next action should begin a set of
 * its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "presets/WYNUndoManager.h"

namespace
{

// Appends "+name" when performed and "-name" when undone to a shared log.
class LoggingAction : public WYNUndoableAction
{
public:
    LoggingAction(std::vector<std::string>& log, std::string name, bool succeeds = true)
        : mLog(log), mName(std::move(name)), mSucceeds(succeeds)
    {
    }
    bool perform() override
    {
        // Logged before the result is returned, so a failing action leaves its trace as well.
        mLog.push_back("+" + mName);
        return mSucceeds;
    }
    bool undo() override
    {
        mLog.push_back("-" + mName);
        return mSucceeds;
    }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    bool mSucceeds;
};

struct StateLog : WYNSignals::Trackable
{
    void changed(bool undo, bool redo) { states.emplace_back(undo, redo); }
    std::vector<std::pair<bool, bool>> states;
};

class UndoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { manager.mCanUndoRedoChanged.connect(&states, &StateLog::changed); }

    void add(const std::string& name, bool succeeds = true)
    {
        // The manager takes over the new action; false adds it without performing it.
        manager.addAction(new LoggingAction(log, name, succeeds), false);
    }

    // The log and the listener are declared before the manager and so outlive it. The actions
    // refer to the log, and the manager still sends a report while it is destroyed.
    std::vector<std::string> log;
    StateLog states;
    WYNUndoManager manager;
};

} // namespace

TEST_F(UndoManagerTest, EmptyHistoryRefusesUndoAndRedoSilently)
{
    EXPECT_FALSE(manager.undo());
    EXPECT_FALSE(manager.redo());
    EXPECT_TRUE(states.states.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(UndoManagerTest, OpenSetGroupsActionsAndUndoesThemNewestFirst)
{
    add("a");
    add("b");
    ASSERT_EQ(manager.mSets.size(), 1u);
    EXPECT_TRUE(log.empty()); // not performed when added
    EXPECT_TRUE(manager.undo());
    EXPECT_EQ(log, (std::vector<std::string>{"-b", "-a"}));
    EXPECT_TRUE(manager.redo());
    EXPECT_EQ(log, (std::vector<std::string>{"-b", "-a", "+a", "+b"}));
    EXPECT_EQ(manager.mPosition, 1u);
    // One report for each of the two adds, then one for the undo and one for the redo; the second
    // add reports although nothing changed.
    EXPECT_EQ(states.states, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {false, true}, {true, false}}));
}

TEST_F(UndoManagerTest, AddingAfterUndoDropsTheRedoableSetsAndStartsANewOne)
{
    add("a");
    manager.mSetClosed = true;
    add("b");
    ASSERT_TRUE(manager.undo());
    add("c"); // the set of b was open before the undo; c still starts its own
    // The sets of a and c remain; that of b went when c was added.
    ASSERT_EQ(manager.mSets.size(), 2u);
    EXPECT_FALSE(manager.redo());
    EXPECT_EQ(states.states.back(), std::make_pair(true, false));
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.undo());
    // Both sets are undone by now, so adding d drops them and leaves its own alone.
    add("d");
    EXPECT_EQ(manager.mSets.size(), 1u);
}

TEST_F(UndoManagerTest, AFailingActionStopsItsSetAndKeepsThePosition)
{
    add("a");
    add("bad", false);
    // Undo runs newest first, so it stops at "bad" and does not reach "a". The call still returns
    // true, and the set stays undoable at position 1.
    EXPECT_TRUE(manager.undo());
    EXPECT_EQ(log, (std::vector<std::string>{"-bad"}));
    EXPECT_EQ(manager.mPosition, 1u);
    EXPECT_EQ(states.states.back(), std::make_pair(true, false));
}

TEST_F(UndoManagerTest, HistoryIsCappedByDroppingTheOldestSets)
{
    for (int i = 0; i < int(WYNUndoManager::kMaxSets) + 5; ++i)
    {
        // Without this the actions would gather in one open set and the cap would not be reached.
        manager.mSetClosed = true;
        add(std::to_string(i));
    }
    EXPECT_EQ(manager.mSets.size(), WYNUndoManager::kMaxSets);
    EXPECT_EQ(manager.mPosition, WYNUndoManager::kMaxSets);
    int undone = 0;
    while (manager.undo())
        ++undone;
    EXPECT_EQ(undone, int(WYNUndoManager::kMaxSets));
    EXPECT_EQ(log.back(), "-5"); // 0..4 were dropped
}

TEST_F(UndoManagerTest, SetsAreStampedByTheInjectedMonotonicClock)
{
    int64_t now = 1000;
    manager.mClock = [&] { return now; };
    add("a");
    now = 1600;
    manager.mSetClosed = true;
    add("b");
    ASSERT_EQ(manager.mSets.size(), 2u);
    EXPECT_EQ(manager.mSets[0]->createdAtMs, 1000);
    EXPECT_EQ(manager.mSets[1]->createdAtMs, 1600);
    // Two calls may fall into the same millisecond, so equal values are accepted.
    const int64_t a = WYNUndoManager::monotonicMs();
    EXPECT_GE(WYNUndoManager::monotonicMs(), a);
}

TEST(UndoManagerLifetime, DestructionReportsAnEmptyHistory)
{
    StateLog states;
    std::vector<std::string> log;
    {
        // The inner scope ends the manager while the log and the listener are still there to be
        // examined.
        WYNUndoManager manager;
        manager.mCanUndoRedoChanged.connect(&states, &StateLog::changed);
        manager.addAction(new LoggingAction(log, "a"), true);
        EXPECT_EQ(log, std::vector<std::string>{"+a"});
    }
    EXPECT_EQ(states.states.back(), std::make_pair(false, false));
}
