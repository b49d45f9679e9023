#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// The one place where the desktop's keys and buttons meet the meaning of the controls and the
// visualisers. On Linux the fine-step modifier is Ctrl (JUCE's command key), so a Ctrl-click
// drags finely instead of opening the menu; the menu opens with the right button or the
// context-menu key.
namespace WYNInputMap
{
// Modifier flags with the mouse-button bits removed.
inline int keyModifiers(const juce::ModifierKeys& m)
{
    return m.withoutMouseButtons().getRawFlags();
}

inline constexpr int kFine = juce::ModifierKeys::commandModifier;
inline constexpr int kCoarse = juce::ModifierKeys::shiftModifier;
inline constexpr int kReset = juce::ModifierKeys::altModifier;
inline constexpr int kNegate = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier;

// Granularity 0 fine, 1 standard, 2 coarse from key modifiers; preference 1 swaps standard and
// coarse.
inline std::int32_t granularityFromModifiers(int modifiers, std::int32_t granularityPreference)
{
    if (modifiers == kFine)
        return 0;
    if (modifiers == kCoarse)
        return granularityPreference == 1 ? 1 : 2;
    return granularityPreference == 1 ? 2 : 1;
}

// A press that opens the parameter menu instead of changing the value (on Linux JUCE counts the
// right button only, not Ctrl).
inline bool opensMenu(const juce::ModifierKeys& m)
{
    return m.isPopupMenu();
}

// The context-menu key (X11's Menu key, as JUCE codes keys beyond Latin-1).
inline constexpr int kContextMenuKey = 0x67 | 0x10000000;

inline bool isArrowKey(int code)
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
           || code == juce::KeyPress::rightKey;
}
inline bool isStepUpKey(int code)
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
}
}  // namespace WYNInputMap
