#include "controls/WYNKeyHandler.h"

#include "controls/WYNInputMap.h"

#include <chrono>
#include <utility>

std::int64_t WYNKeyHandler::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool WYNKeyHandler::keyPressed(const juce::KeyPress& key, juce::Component* originator)
{
    if (!acceptsKey(originator))
        return false;
    HeldKey event;
    event.key = key;
    event.firstPressMs = event.eventMs = nowMs();
    event.isRepeat = false;
    event.originator = originator;
    return dispatch(event);
}

bool WYNKeyHandler::dispatch(HeldKey event)
{
    const int code = event.key.getKeyCode();
    if (const auto held = mHeldKeys.find(code); held != mHeldKeys.end())
    {
        if (mIgnoreRepeats)
            return true;
        event.isRepeat = true;
        event.firstPressMs = held->second.firstPressMs;
    }
    mKeysReset = false;
    if (!handleKeyDown(event))
        return false;
    // The handler moved the focus away (or otherwise reset the keys): the key belongs to no one.
    if (mKeysReset)
        return true;
    mHeldKeys[code] = event;
    return true;
}

bool WYNKeyHandler::keyStateChanged(bool isKeyDown, juce::Component* originator)
{
    if (!acceptsKey(originator))
        return false;
    if (isKeyDown)
    {
        // JUCE on X11 makes no key press of the context-menu key (it passes on only the keys of
        // its own list): the key's going down shows only as a change of the keyboard's state.
        const int menuKey = WYNInputMap::kContextMenuKey;
        if (isHeld(menuKey) || !isKeyCurrentlyDown(menuKey))
            return false;
        HeldKey event;
        event.key = juce::KeyPress(menuKey);
        event.firstPressMs = event.eventMs = nowMs();
        event.originator = originator;
        return dispatch(event);
    }
    bool used = false;
    // Every released key gets its key-up, even when an earlier one was used.
    for (auto it = mHeldKeys.begin(); it != mHeldKeys.end();)
    {
        if (isKeyCurrentlyDown(it->first))
        {
            ++it;
            continue;
        }
        HeldKey event = it->second;
        event.eventMs = nowMs();
        it = mHeldKeys.erase(it);
        used = handleKeyUp(event) || used;
    }
    return used;
}

void WYNKeyHandler::releaseAllKeys()
{
    mKeysReset = true;
    auto held = std::exchange(mHeldKeys, {});
    for (auto& [code, event] : held)
    {
        event.eventMs = nowMs();
        handleKeyUp(event);
    }
}

void WYNKeyHandler::forgetHeldKeys()
{
    mKeysReset = true;
    mHeldKeys.clear();
}

bool WYNKeyHandler::handleKeyDown(const HeldKey&)
{
    return false;
}

bool WYNKeyHandler::handleKeyUp(const HeldKey&)
{
    return false;
}

bool WYNKeyHandler::acceptsKey(juce::Component* originator)
{
    return originator != nullptr;
}

bool WYNKeyHandler::isKeyCurrentlyDown(int keyCode) const
{
    return juce::KeyPress::isKeyCurrentlyDown(keyCode);
}
