#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "presets/WYNUndoManager.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"
#include "productdef/WYParameterSpec.h"

class WYNAudioProcessor;
class WYNPresetController;

// Turns changes of the processor's parameters into undoable steps and keeps the A/B settings.
// Each gesture on a parameter becomes a ChangeAction of its values before and after; a preset
// load or a pasted preset URL becomes one ChangeAction over all parameters. A gesture that ends
// less than half a second after the newest step was created joins that step.
//
// Threads: gestures, loads, pastes, undo and A/B run on the message thread. Value changes are
// also reported from the audio thread (MIDI-mapped values) and host threads (automation): those
// only store the value in lock-free slots, and the message thread emits them from its timer, so
// mParameterChanged and the tie rules only ever run on the message thread.
class WYNParameterManager : public juce::AudioProcessorListener, public WYNSignals::Trackable
{
public:
    // The values of a set of parameters and the preset state that goes with them.
    struct StateSnapshot
    {
        struct Item
        {
            int32_t index = 0;
            float value = 0.0f;
        };

        WYNAudioProcessor* processor = nullptr;
        juce::Array<Item> values;
        juce::String presetUuid;
        bool presetModified = true;
        std::weak_ptr<WYNPresetController> presetController;

        // Records all 71 values, the uuid and the controller's modified flag.
        void capture(const juce::String& uuid);
        // Sets the recorded values (with notification, without gestures) and restores the preset
        // selection or the modified flag.
        void apply() const;
    };

    class ChangeAction : public WYNUndoableAction
    {
    public:
        bool perform() override
        {
            after.apply();
            return true;
        }
        bool undo() override
        {
            before.apply();
            return true;
        }

        StateSnapshot before;
        StateSnapshot after;
        WYNAudioProcessor* processor = nullptr;
    };

    // The age after which a finished gesture starts a step of its own.
    static constexpr int64_t kJoinWindowMs = 500;

    WYNParameterManager(WYNAudioProcessor* processor, WYNUndoManager* undoManager);
    ~WYNParameterManager() override;
    WYNParameterManager(const WYNParameterManager&) = delete;
    WYNParameterManager& operator=(const WYNParameterManager&) = delete;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    // A preset load or URL paste: begin with the uuid current before, end with the one after.
    void beginStateChange(juce::String uuid);
    void endStateChange(juce::String uuid);

    // Switches between the A and B settings (or copies the current ones to both); the new state.
    int switchABState(juce::String currentPresetUuid, bool copyToBoth);
    void storeABSnapshot(juce::String slotName, juce::String uuid);

    // The parameters the product definition ties to index (range partners, exclusive switches).
    // Above 70 throws std::out_of_range.
    static std::vector<QZVChecked<int>> linkedParameterIndices(int index);

    // Emits the changes reported off the message thread since the last call. The timer calls it;
    // tests call it to take the changes at a known moment. Message thread.
    void drainPendingChanges();

    void setPresetController(std::weak_ptr<WYNPresetController> controller) { mPresetController = std::move(controller); }

    // (index, normalised value) of every reported change, on the message thread.
    WYNSignals::Signal<void(int, float)> mParameterChanged;

    WYNAudioProcessor* mProcessor = nullptr;
    WYNUndoManager* mUndoManager = nullptr;
    std::unique_ptr<ChangeAction> mPendingAction;
    std::map<std::string, std::shared_ptr<StateSnapshot>> mABSnapshots;
    std::unordered_set<int> mLinkedGestures;
    std::weak_ptr<WYNPresetController> mPresetController;
    int mABState = 0;

private:
    std::unique_ptr<ChangeAction> newAction() const;
    bool presetModifiedNow() const;
    void emitChange(int index, float value);
    void applyTies(int index, float value);

    // Changes reported off the message thread: the latest value per parameter and a flag word
    // per 64 parameters. Written with atomics only, so the audio thread never waits here.
    std::array<std::atomic<float>, parameterCount> mPendingValues{};
    std::array<std::atomic<uint64_t>, (parameterCount + 63) / 64> mPendingFlags{};

    // Calls drainPendingChanges on the message thread. Shared, so that a manager destroyed on
    // another thread (some hosts destroy plug-ins off the message thread) can leave the timer to
    // the message thread, where a callback may be running at that moment; the mutex, which the
    // audio thread never takes, makes the callback see the owner gone.
    class DrainTimer : public juce::Timer
    {
    public:
        explicit DrainTimer(WYNParameterManager* owner) : mOwner(owner) {}
        void timerCallback() override
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            if (mOwner != nullptr)
                mOwner->drainPendingChanges();
        }
        void release()
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mOwner = nullptr;
        }

    private:
        std::mutex mMutex;
        WYNParameterManager* mOwner;
    };
    std::shared_ptr<DrainTimer> mDrainTimer = std::make_shared<DrainTimer>(this);
};
