#pragma once

#include <cstdint>
#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

// Held-key bookkeeping for components that act on key-down and key-up. JUCE reports key-downs
// (with repeats) but key-ups only as a change of the keyboard state; this mix-in remembers each
// key that went down and turns its release into one key-up event carrying the original press.
// A component registers it as its own key listener (addKeyListener).
class WYNKeyHandler : public juce::KeyListener
{
public:
    // One key event, copied by value. Times are wall-clock milliseconds.
    struct HeldKey
    {
        juce::KeyPress key;
        std::int64_t firstPressMs = 0;
        std::int64_t eventMs = 0;
        bool isRepeat = false;
        juce::Component* originator = nullptr;
    };

    WYNKeyHandler() = default;
    ~WYNKeyHandler() override = default;

    bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* originator) override;

    // A key went down (or repeats); false leaves the key unused and unremembered.
    virtual bool handleKeyDown(const HeldKey& key);
    // A remembered key was released (or all keys were released at once).
    virtual bool handleKeyUp(const HeldKey& key);
    // Whether the key events of this component are ours.
    virtual bool acceptsKey(juce::Component* originator);

    // Sends a key-up for every held key, in key-code order, and forgets them.
    void releaseAllKeys();
    // Forgets every held key without key-up events (focus gained: stale keys of another owner).
    void forgetHeldKeys();

    void setIgnoreKeyRepeats(bool ignore) noexcept { mIgnoreRepeats = ignore; }
    bool ignoresKeyRepeats() const noexcept { return mIgnoreRepeats; }
    bool isHeld(int keyCode) const { return mHeldKeys.count(keyCode) != 0; }
    std::size_t heldKeyCount() const noexcept { return mHeldKeys.size(); }

    // Wall-clock milliseconds, as key events carry them.
    static std::int64_t nowMs();

protected:
    // Whether a key code is physically down; tests replace it (X11 cannot be asked per key there).
    virtual bool isKeyCurrentlyDown(int keyCode) const;

    bool mKeysReset = false;
    std::map<int, HeldKey> mHeldKeys;
    bool mIgnoreRepeats = false;

private:
    bool dispatch(HeldKey event);
};
