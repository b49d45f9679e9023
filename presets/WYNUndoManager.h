#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "processor/WYNSignals.h"

// One undoable change. perform applies it (the first time or as a redo), undo reverts it; each
// reports success.
class WYNUndoableAction
{
public:
    virtual ~WYNUndoableAction() = default;
    virtual bool perform() = 0;
    virtual bool undo() = 0;
};

// One user-visible undo step: the actions undone and redone together.
struct WYNActionSet
{
    std::vector<std::shared_ptr<WYNUndoableAction>> actions;
    // When the set was created, in milliseconds of the manager's clock.
    int64_t createdAtMs = 0;
};

// The history of undoable steps of one processor. The parameter manager adds actions and closes
// the open step; the editor's toolbar undoes and redoes. Message thread only.
class WYNUndoManager
{
public:
    // The history keeps at most this many steps; the oldest go first. The space is reserved when
    // the manager is built, so a step below the cap allocates only itself.
    static constexpr std::size_t kMaxSets = 1000;

    // Milliseconds of a monotonic clock: the grouping rule must not jump with the wall clock.
    using Clock = std::function<int64_t()>;
    static int64_t monotonicMs();

    WYNUndoManager();
    virtual ~WYNUndoManager();
    WYNUndoManager(const WYNUndoManager&) = delete;
    WYNUndoManager& operator=(const WYNUndoManager&) = delete;

    // Takes ownership of action. Joins the open step or starts a new one, dropping the steps that
    // could have been redone. Always true.
    bool addAction(WYNUndoableAction* action, bool performNow);
    // False when there is nothing to undo (or redo).
    bool undo();
    bool redo();

    bool canUndo() const noexcept { return !mSets.empty() && mPosition != 0; }
    bool canRedo() const noexcept { return !mSets.empty() && mPosition < mSets.size(); }
    int64_t now() const { return mClock ? mClock() : monotonicMs(); }

    // (can undo, can redo) after every change of the history.
    WYNSignals::Signal<void(bool, bool)> mCanUndoRedoChanged;

    // Read and written by the parameter manager.
    std::vector<std::shared_ptr<WYNActionSet>> mSets;
    uint32_t mPosition = 0;
    bool mSetClosed = true;
    std::atomic<bool> mBusy{false};
    // Replaced by tests that step time themselves.
    Clock mClock;

private:
    void emitState() { mCanUndoRedoChanged.emit(canUndo(), canRedo()); }
};
