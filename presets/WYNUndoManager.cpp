/*
 * Keeps a linear history of action sets with mPosition as its cursor: undo reverts the set just
 * below it, redo applies the set at it. addAction fills the newest set while that is open,
 * otherwise starts another, and leaves the cursor at the end. undo and redo close the set, so the
 * next action begins a fresh step.
 */
#include "presets/WYNUndoManager.h"

#include <chrono>

namespace
{

// Lowers the busy flag however the operation ends.
struct BusyScope
{
    // The scope is declared before the work in each operation, so the flag is still up while
    // mCanUndoRedoChanged is emitted.
    explicit BusyScope(std::atomic<bool>& flag) : mFlag(flag) { mFlag.exchange(true); }
    ~BusyScope() { mFlag.store(false); }
    std::atomic<bool>& mFlag;
};

} // namespace

int64_t WYNUndoManager::monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

WYNUndoManager::WYNUndoManager()
{
    // One slot beyond the cap, because addAction pushes the new set before it erases the oldest.
    mSets.reserve(kMaxSets + 1);
}

WYNUndoManager::~WYNUndoManager()
{
    mSets.clear();
    mPosition = 0;
    mSetClosed = true;
    mCanUndoRedoChanged.emit(false, false);
}

bool WYNUndoManager::addAction(WYNUndoableAction* action, bool performNow)
{
    const BusyScope busy(mBusy);
    std::shared_ptr<WYNUndoableAction> owned(action);
    if (performNow)
        owned->perform();

    // With five sets and mPosition 3, this drops the sets at indices 3 and 4.
    if (!mSets.empty() && mPosition < mSets.size())
        mSets.erase(mSets.begin() + std::ptrdiff_t(mPosition), mSets.end());

    if (mSets.empty() || mSetClosed)
    {
        auto set = std::make_shared<WYNActionSet>();
        set->createdAtMs = now();
        mSets.push_back(std::move(set));
        // A bounded history: a long session must not grow without end.
        if (mSets.size() > kMaxSets)
            mSets.erase(mSets.begin());
    }
    mSets.back()->actions.push_back(std::move(owned));
    mSetClosed = false;
    mPosition = uint32_t(mSets.size());
    emitState();
    return true;
}

bool WYNUndoManager::undo()
{
    if (!canUndo())
        return false;
    const BusyScope busy(mBusy);
    // The copied pointer keeps the set alive through the loop even if mSets changes. Actions are
    // reverted last to first, as a later one may build on an earlier one.
    const std::shared_ptr<WYNActionSet> set = mSets[mPosition - 1];
    bool succeeded = true;
    for (auto it = set->actions.rbegin(); it != set->actions.rend(); ++it)
        if (!(*it)->undo())
        {
            succeeded = false;
            break;
        }
    if (succeeded)
        --mPosition;
    mSetClosed = true;
    emitState();
    return true;
}

bool WYNUndoManager::redo()
{
    if (!canRedo())
        return false;
    const std::shared_ptr<WYNActionSet> set = mSets[mPosition];
    const BusyScope busy(mBusy);
    bool succeeded = true;
    for (const auto& action : set->actions)
        if (!action->perform())
        {
            succeeded = false;
            break;
        }
    if (succeeded)
        ++mPosition;
    mSetClosed = true;
    emitState();
    return true;
}
