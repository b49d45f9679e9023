/*
 * Listens to the processor's parameters and turns what it hears into change signals, undo steps
 * and A/B snapshots. A gesture's begin collects values into one pending action, its end adds the
 * resulting values, and a finished action that changed something goes to the undo manager; preset
 * loads fill the same pending action with whole snapshots. Value changes on the message thread are
 * emitted at once, while those from other threads wait in atomic slots until the drain timer
 * fetches them. While a parameter with linked parameters is being dragged, each emitted change
 * also moves its partners to keep their relation.
 */
#include "presets/WYNParameterManager.h"

#include <algorithm>

#include "presets/WYNPresetController.h"
#include "plugin/WYNAudioProcessor.h"
#include "productdef/WYValueCurves.h"

namespace
{

// The longest a change from another thread normally waits before the message thread reports it, as
// long as that thread is not busy.
constexpr int kDrainIntervalMs = 30;

bool isParameterIndex(int index)
{
    return index >= 0 && index < int(parameterCount);
}

WYNAudioParameter* parameterOf(WYNAudioProcessor* processor, int index)
{
    return processor != nullptr && isParameterIndex(index) ? processor->getParameterByIndex(index) : nullptr;
}

// The normalised value, the form snapshots store and setNotifying writes back; 0 stands in when
// there is no processor or the index is out of range.
float valueOf(WYNAudioProcessor* processor, int index)
{
    const WYNAudioParameter* parameter = parameterOf(processor, index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// In JUCE setValue alone tells no listener, so the message is sent separately. It comes back to
// this manager through audioProcessorParameterChanged, on the message thread before this call
// returns. No gesture is sent, so applying a snapshot opens no undo step of its own.
void setNotifying(WYNAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;
    parameter->setValue(value);
    parameter->sendValueChangedMessageToListeners(value);
}

// Overwrites the entry of index, else appends one.
void record(juce::Array<WYNParameterManager::StateSnapshot::Item>& values, int index, float value)
{
    for (auto& item : values)
        if (item.index == index)
        {
            item.value = value;
            return;
        }
    values.add({index, value});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Snapshots

void WYNParameterManager::StateSnapshot::capture(const juce::String& uuid)
{
    // Values are appended, so a snapshot has to be empty when it is captured.
    for (int i = 0; i < int(parameterCount); ++i)
        values.add({i, valueOf(processor, i)});
    presetUuid = uuid;
    const auto controller = presetController.lock();
    presetModified = controller ? controller->mModified : true;
}

void WYNParameterManager::StateSnapshot::apply() const
{
    // The values go first: listeners they call directly have run by the time the preset and its
    // modified flag are put back.
    for (const Item& item : values)
        setNotifying(parameterOf(processor, item.index), item.value);
    const auto controller = presetController.lock();
    if (!controller)
        return;
    // Snapshots made from gestures carry no uuid and restore just the flag, signalling it only if
    // it differs.
    if (presetUuid.isNotEmpty())
        controller->selectPresetByUuid(presetUuid, presetModified);
    else if (controller->mModified != presetModified)
    {
        controller->mModified = presetModified;
        controller->mModifiedChanged.emit(presetModified);
    }
}

// ---------------------------------------------------------------------------------------------

WYNParameterManager::WYNParameterManager(WYNAudioProcessor* processor, WYNUndoManager* undoManager)
    : mProcessor(processor), mUndoManager(undoManager)
{
    mLinkedGestures.reserve(10);
    if (mProcessor != nullptr)
        mProcessor->addListener(this);
    // Without a message loop nothing is reported off its thread that would need emitting.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        mDrainTimer->startTimer(kDrainIntervalMs);
}

WYNParameterManager::~WYNParameterManager()
{
    mDrainTimer->release();
    mDrainTimer->stopTimer();
    // Destroyed off the message thread, the manager moves its timer into a call queued there, so a
    // callback running at that moment does not lose its object.
    if (!juce::MessageManager::existsAndIsCurrentThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync([timer = std::move(mDrainTimer)] {});
    if (mProcessor != nullptr)
        mProcessor->removeListener(this);
}

std::unique_ptr<WYNParameterManager::ChangeAction> WYNParameterManager::newAction() const
{
    auto action = std::make_unique<ChangeAction>();
    action->processor = mProcessor;
    // Both sides get the controller as a weak reference, so an undo step does not keep it alive.
    for (StateSnapshot* snapshot : {&action->before, &action->after})
    {
        snapshot->processor = mProcessor;
        snapshot->presetController = mPresetController;
    }
    return action;
}

bool WYNParameterManager::presetModifiedNow() const
{
    const auto controller = mPresetController.lock();
    return controller ? controller->mModified : true;
}

// Only one kind of relation is followed: a cap wins over a floor, and the exclusive parameters
// count when both are -1. An index out of range throws, so callers in this file check it first.
std::vector<QZVChecked<int>> WYNParameterManager::linkedParameterIndices(int index)
{
    if (!isParameterIndex(index))
        throw std::out_of_range("array::at");
    const WYParameterSpec& spec = parameterSpecs[std::size_t(index)];
    if (spec.mCappedParameter != -1)
        return {QZVChecked<int>(spec.mCappedParameter, true)};
    if (spec.mFlooredParameter != -1)
        return {QZVChecked<int>(spec.mFlooredParameter, true)};
    std::vector<QZVChecked<int>> linked;
    for (const int32_t exclusive : spec.mExclusiveParameters)
        linked.emplace_back(exclusive, true);
    return linked;
}

// ---------------------------------------------------------------------------------------------
// Gestures

void WYNParameterManager::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    // Gestures belong to the editor's and the host's interface thread; one reported elsewhere
    // cannot touch the pending action safely and makes no step.
    if (!isParameterIndex(index) || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    // The first gesture opens the action and fixes the modified flag to return to; gestures begun
    // before it is finished join it.
    if (!mPendingAction)
    {
        mPendingAction = newAction();
        mPendingAction->before.presetModified = presetModifiedNow();
    }
    mPendingAction->before.values.add({index, valueOf(mProcessor, index)});
    for (const auto& linked : linkedParameterIndices(index))
    {
        if (!linked.isValid())
            continue;
        mPendingAction->before.values.add({linked.raw(), valueOf(mProcessor, linked.raw())});
        // The dragged parameter's own index is kept, not the partner's. It switches on applyTies
        // for that parameter until its gesture ends, so automation without a gesture moves no
        // partner.
        mLinkedGestures.insert(index);
    }
}

void WYNParameterManager::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (!isParameterIndex(index) || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (!mPendingAction || mPendingAction->before.values.isEmpty())
        return;
    auto& before = mPendingAction->before;
    auto& after = mPendingAction->after;
    // An end whose begin was not recorded in this action is ignored.
    if (std::none_of(before.values.begin(), before.values.end(), [index](const auto& item) { return item.index == index; }))
        return;

    record(after.values, index, valueOf(mProcessor, index));
    // Ties may have moved the partners during the drag, so their values belong to the same undo
    // step.
    if (mLinkedGestures.count(index) != 0)
    {
        for (const auto& linked : linkedParameterIndices(index))
            if (linked.isValid())
                record(after.values, linked.raw(), valueOf(mProcessor, linked.raw()));
        mLinkedGestures.erase(index);
    }
    // With two unlinked gestures open, the first end leaves one value against two and waits; the
    // second makes it two against two and finishes the action.
    if (after.values.size() != before.values.size())
        return; // other gestures of the action are still open

    bool unchanged = before.presetUuid == after.presetUuid;
    for (int i = 0; unchanged && i < before.values.size(); ++i)
        unchanged = before.values[i].index == after.values[i].index && before.values[i].value == after.values[i].value;
    // A click that moved nothing leaves no undo step.
    if (unchanged)
    {
        mPendingAction.reset();
        return;
    }

    after.presetModified = presetModifiedNow();
    if (before.presetUuid.isEmpty() && mUndoManager != nullptr)
    {
        // Age is measured from the set just before the current position. With no set there,
        // created stays 0 and the clock reading itself is compared with the window.
        const int64_t now = mUndoManager->now();
        int64_t created = 0;
        if (!mUndoManager->mSets.empty() && mUndoManager->mPosition != 0)
            created = mUndoManager->mSets[mUndoManager->mPosition - 1]->createdAtMs;
        if (now - created >= kJoinWindowMs)
            mUndoManager->mSetClosed = true;
    }
    // release empties mPendingAction as it hands the action over, so the next gesture starts a
    // fresh one.
    if (mUndoManager != nullptr)
        mUndoManager->addAction(mPendingAction.release(), false);
    else
        mPendingAction.reset();
}

// ---------------------------------------------------------------------------------------------
// Preset loads and URL pastes

void WYNParameterManager::beginStateChange(juce::String uuid)
{
    if (mUndoManager != nullptr)
        mUndoManager->mSetClosed = true;
    // Replaces whatever action was pending; the load is recorded as a snapshot of every parameter.
    mPendingAction = newAction();
    mPendingAction->before.capture(uuid);
}

void WYNParameterManager::endStateChange(juce::String uuid)
{
    if (!mPendingAction)
        return;
    mPendingAction->after.capture(uuid);
    if (mUndoManager != nullptr)
        mUndoManager->addAction(mPendingAction.release(), false);
    else
        mPendingAction.reset();
}

// ---------------------------------------------------------------------------------------------
// A/B

int WYNParameterManager::switchABState(juce::String currentPresetUuid, bool copyToBoth)
{
    const int old = mABState;
    // The slot flips before anything is applied, so listeners called by the apply already find the
    // new state. From 0, the current values go to "A" and "B" is loaded; if "B" was never stored,
    // the values stay as they are.
    mABState = old == 0 ? 1 : 0;
    // Both slots receive the current values, so there is nothing to load.
    if (copyToBoth)
    {
        storeABSnapshot("A", currentPresetUuid);
        storeABSnapshot("B", currentPresetUuid);
        return mABState;
    }
    const std::string store = old == 0 ? "A" : "B";
    const std::string load = old == 0 ? "B" : "A";
    storeABSnapshot(store, currentPresetUuid);
    if (const auto it = mABSnapshots.find(load); it != mABSnapshots.end())
    {
        // Kept alive across the apply: its slots may store a new snapshot under the same key.
        const std::shared_ptr<StateSnapshot> snapshot = it->second;
        snapshot->apply();
    }
    return mABState;
}

void WYNParameterManager::storeABSnapshot(juce::String slotName, juce::String uuid)
{
    // A new object replaces the slot's old one instead of being filled in place, which leaves a
    // snapshot that is being applied intact.
    auto snapshot = std::make_shared<StateSnapshot>();
    snapshot->processor = mProcessor;
    snapshot->presetController = mPresetController;
    snapshot->capture(uuid);
    mABSnapshots[slotName.toStdString()] = std::move(snapshot);
}

// ---------------------------------------------------------------------------------------------
// Value changes

void WYNParameterManager::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    if (!isParameterIndex(index))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        emitChange(index, value);
        return;
    }
    // Audio or host thread: leave the latest value for the message thread. No lock, no
    // allocation.
    mPendingValues[std::size_t(index)].store(value, std::memory_order_relaxed);
    // The flag is set after the value, with release order, so a drain that sees the flag also sees
    // that value or a newer one. Index 70 is bit 6 of word 1.
    mPendingFlags[std::size_t(index) / 64].fetch_or(uint64_t(1) << (std::size_t(index) % 64), std::memory_order_release);
}

void WYNParameterManager::drainPendingChanges()
{
    for (std::size_t word = 0; word < mPendingFlags.size(); ++word)
    {
        // Taking and clearing the word in one step loses no change: one arriving later sets its
        // flag again for the next drain. Several changes between drains collapse into the latest
        // value.
        uint64_t flags = mPendingFlags[word].exchange(0, std::memory_order_acquire);
        while (flags != 0)
        {
            const int bit = __builtin_ctzll(flags);
            // Clears the lowest set bit: 1010 gives bit 1, then 1000 gives bit 3. The loop stops
            // at 0, for which the bit count is undefined.
            flags &= flags - 1;
            const int index = int(word * 64) + bit;
            emitChange(index, mPendingValues[std::size_t(index)].load(std::memory_order_relaxed));
        }
    }
}

void WYNParameterManager::emitChange(int index, float value)
{
    // Slots hear of the dragged parameter before its partners move.
    mParameterChanged.emit(index, value);
    if (mLinkedGestures.count(index) != 0)
        applyTies(index, value);
}

void WYNParameterManager::applyTies(int index, float value)
{
    const int m = index;
    // Relations are worked out on plain, snapped values, not normalised ones.
    const float mS = snapPlainValue(m, normalisedToPlain(m, value));
    const WYParameterSpec& mSpec = parameterSpecs[std::size_t(m)];
    for (const auto& linked : linkedParameterIndices(m))
    {
        const int l = linked.get();
        const WYNAudioParameter* parameterL = parameterOf(mProcessor, l);
        if (parameterL == nullptr)
            continue;
        const float lS = parameterL->getSnappedValue();

        const auto rule = [](const WYParameterSpec& spec, float own, float other) {
            if (!spec.mExclusiveParameters.empty())
                return own == 1.0f ? 0.0f : other;
            // With a factor of 0.5, an own value of 8 caps the other at 4, so 6 becomes 4; as a
            // floor, an own value of 16 lifts 6 to 8.
            if (spec.mCappedParameter != -1)
                return std::min(other, spec.mBoundFactor * own);
            if (spec.mFlooredParameter != -1)
                return std::max(other, spec.mBoundFactor * own);
            return 0.0f;
        };

        // The target is snapped before the comparison, or a bound between two steps would look
        // like a difference every time.
        const float target = snapPlainValue(l, rule(mSpec, mS, lS));
        if (target != lS)
        {
            setNotifying(parameterOf(mProcessor, l), plainToNormalised(l, target));
            continue;
        }
        // The partner already fits, so its own rule is tried on the dragged parameter. Both specs
        // of a pair need a relation, since one without any yields 0. A correction notifies and
        // re-enters this method with the new value, until both agree.
        const float t = snapPlainValue(m, rule(parameterSpecs[std::size_t(l)], lS, mS));
        if (t != mS)
            setNotifying(parameterOf(mProcessor, m), plainToNormalised(m, t));
    }
}
