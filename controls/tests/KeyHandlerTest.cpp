/*
 * These tests drive the key handler through its two entry points, keyPressed and keyStateChanged,
 * with a simulated keyboard in place of a real one. The recording subclass answers the handler's
 * question whether a key is down from a set, and logs the key-downs and key-ups it is sent. A test
 * changes the set first and then makes the call, since a state change names no key and the handler
 * can learn which one moved only by asking.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNInputMap.h"
#include "controls/WYNKeyHandler.h"

namespace
{
// A key handler whose "physically down" keys are a set the test controls, recording its events.
class RecordingKeyHandler : public WYNKeyHandler
{
public:
    bool handleKeyDown(const HeldKey& key) override
    {
        downs.push_back(key);
        // Clears the held keys while the key press is still being handled, so the handler meets a
        // reset from inside its own callback.
        if (resetDuringDown)
            forgetHeldKeys();
        return answerDown;
    }
    bool handleKeyUp(const HeldKey& key) override
    {
        ups.push_back(key);
        return answerUp;
    }
    // Compares addresses, so a null originator is refused as well as another component.
    bool acceptsKey(juce::Component* originator) override { return originator == &owner; }
    bool isKeyCurrentlyDown(int code) const override { return physicallyDown.count(code) != 0; }

    juce::Component owner;
    std::set<int> physicallyDown;
    std::vector<HeldKey> downs;
    std::vector<HeldKey> ups;
    bool answerDown = true;
    bool answerUp = true;
    bool resetDuringDown = false;

    // Pressing a code again without a release leaves the set as it was, which is how the tests
    // produce a repeat.
    bool press(int code)
    {
        physicallyDown.insert(code);
        return keyPressed(juce::KeyPress(code), &owner);
    }
    bool release(int code)
    {
        // The code must leave the set before the call, or the handler would still see the key as
        // down and send no key-up.
        physicallyDown.erase(code);
        return keyStateChanged(false, &owner);
    }
};
}  // namespace

TEST(KeyHandler, RepeatsAreMarkedAndReleaseSendsOneKeyUp)
{
    RecordingKeyHandler h;
    EXPECT_TRUE(h.press(juce::KeyPress::upKey));
    EXPECT_TRUE(h.press(juce::KeyPress::upKey));
    ASSERT_EQ(h.downs.size(), 2u);
    EXPECT_FALSE(h.downs[0].isRepeat);
    EXPECT_TRUE(h.downs[1].isRepeat);
    EXPECT_EQ(h.downs[1].firstPressMs, h.downs[0].firstPressMs);
    EXPECT_TRUE(h.isHeld(juce::KeyPress::upKey));

    EXPECT_TRUE(h.release(juce::KeyPress::upKey));
    ASSERT_EQ(h.ups.size(), 1u);
    EXPECT_EQ(h.ups[0].key.getKeyCode(), juce::KeyPress::upKey);
    EXPECT_TRUE(h.ups[0].isRepeat);  // the newest event is the one kept
    EXPECT_EQ(h.heldKeyCount(), 0u);
}

TEST(KeyHandler, IgnoredRepeatsGiveOneKeyDown)
{
    RecordingKeyHandler h;
    h.setIgnoreKeyRepeats(true);
    // Five presses are each reported as used, yet only the first reaches handleKeyDown.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(h.press(juce::KeyPress::rightKey));
    EXPECT_EQ(h.downs.size(), 1u);
    h.release(juce::KeyPress::rightKey);
    EXPECT_EQ(h.ups.size(), 1u);
}

TEST(KeyHandler, TwoKeysReleasedTogetherBothGetKeyUps)
{
    RecordingKeyHandler h;
    h.press(juce::KeyPress::leftKey);
    h.press(juce::KeyPress::downKey);
    // Emptying the set directly, rather than calling release twice, makes one state change cover
    // both keys.
    h.physicallyDown.clear();
    h.answerUp = false;  // an unused key-up still must not stop the others
    EXPECT_FALSE(h.keyStateChanged(false, &h.owner));
    ASSERT_EQ(h.ups.size(), 2u);
    EXPECT_EQ(h.heldKeyCount(), 0u);
}

TEST(KeyHandler, KeyStateChangesOnKeyDownOrForeignComponentAreNotOurs)
{
    RecordingKeyHandler h;
    juce::Component other;
    h.press(juce::KeyPress::upKey);
    // The key is now up and a key-up is due, so only the arguments of the following calls can hold
    // it back.
    h.physicallyDown.clear();
    EXPECT_FALSE(h.keyStateChanged(true, &h.owner));
    EXPECT_FALSE(h.keyStateChanged(false, &other));
    EXPECT_FALSE(h.keyPressed(juce::KeyPress('a'), &other));
    EXPECT_FALSE(h.keyPressed(juce::KeyPress('a'), nullptr));
    EXPECT_TRUE(h.ups.empty());
    EXPECT_EQ(h.downs.size(), 1u);
}

TEST(KeyHandler, UnusedKeyDownIsNotRemembered)
{
    RecordingKeyHandler h;
    h.answerDown = false;
    EXPECT_FALSE(h.press('x'));
    EXPECT_FALSE(h.isHeld('x'));
    h.release('x');
    EXPECT_TRUE(h.ups.empty());
}

TEST(KeyHandler, ResetDuringKeyDownForgetsTheKey)
{
    RecordingKeyHandler h;
    h.resetDuringDown = true;
    // The press still counts as used, because handleKeyDown answered true even though the key was
    // forgotten meanwhile.
    EXPECT_TRUE(h.press(juce::KeyPress::returnKey));
    EXPECT_FALSE(h.isHeld(juce::KeyPress::returnKey));
}

TEST(KeyHandler, ReleaseAllSendsKeyUpsInKeyCodeOrder)
{
    RecordingKeyHandler h;
    h.press(juce::KeyPress::rightKey);
    // 'b' (98) goes down before 'a' (97), so key-ups sent in press order would fail the
    // comparisons below.
    h.press('b');
    h.press('a');
    h.releaseAllKeys();
    ASSERT_EQ(h.ups.size(), 3u);
    EXPECT_LT(h.ups[0].key.getKeyCode(), h.ups[1].key.getKeyCode());
    EXPECT_LT(h.ups[1].key.getKeyCode(), h.ups[2].key.getKeyCode());
    EXPECT_EQ(h.heldKeyCount(), 0u);
    // keys still physically down give no second key-up later
    EXPECT_FALSE(h.keyStateChanged(false, &h.owner));
    EXPECT_EQ(h.ups.size(), 3u);
}

TEST(KeyHandler, ForgettingHeldKeysSendsNothing)
{
    RecordingKeyHandler h;
    h.press('q');
    h.forgetHeldKeys();
    h.release('q');
    EXPECT_TRUE(h.ups.empty());
}

// JUCE on X11 makes no key press of the context-menu key: its going down is a change of the
// keyboard state, and that is where it becomes one key-down (held keys do not repeat it), then
// one key-up when it goes.
TEST(KeyHandler, TheContextMenuKeyGoingDownIsAKeyDown)
{
    RecordingKeyHandler h;
    h.physicallyDown.insert(WYNInputMap::kContextMenuKey);
    EXPECT_TRUE(h.keyStateChanged(true, &h.owner));
    // The key is still down and already held, so a second change yields no new key-down.
    EXPECT_FALSE(h.keyStateChanged(true, &h.owner));
    ASSERT_EQ(h.downs.size(), 1u);
    EXPECT_EQ(h.downs[0].key.getKeyCode(), WYNInputMap::kContextMenuKey);
    EXPECT_TRUE(h.release(WYNInputMap::kContextMenuKey));
    ASSERT_EQ(h.ups.size(), 1u);
    EXPECT_EQ(h.ups[0].key.getKeyCode(), WYNInputMap::kContextMenuKey);
    juce::Component other;
    // The earlier release makes this a fresh press, leaving the foreign component as the reason
    // for refusal.
    h.physicallyDown.insert(WYNInputMap::kContextMenuKey);
    EXPECT_FALSE(h.keyStateChanged(true, &other));
}
