#pragma once
// The linked-value press: Shift or Command held while pressing a control copies its value to the
// controls linked with it. The rule is kept apart from the editor so that it can be checked with
// records of any product, including ones that carry links.

#include <span>

#include <juce_gui_basics/juce_gui_basics.h>

#include "productdef/WYParameterSpec.h"

class WYNAudioParameter;

namespace WYNLinkedValues
{
// A record takes part when any of its link numbers is set and it is not a momentary switch.
bool takesPart(const WYParameterSpec& record) noexcept;

// Whether a press with these modifiers on `pressed` copies to `other`: both take part, the first
// link numbers are equal, and Command asks for equal third numbers unless Shift is held too,
// Shift alone for equal second numbers. Without Shift or Command nothing is linked. The records'
// own indexes are not compared here (see copy).
bool links(const WYParameterSpec& pressed, const WYParameterSpec& other, juce::ModifierKeys modifiers) noexcept;

struct Target
{
    const WYParameterSpec* record = nullptr;
    WYNAudioParameter* parameter = nullptr;
};

// Copies `normalised` to every target linked with `pressed`, skipping the pressed parameter's own
// index and indexes at or beyond `parameterCount`. Each target gets a gesture opened and closed at
// once (pointer source), then the value with its listeners notified. Returns how many were set.
int copy(const WYParameterSpec& pressed, float normalised, std::span<const Target> targets, int parameterCount,
         juce::ModifierKeys modifiers);
} // namespace WYNLinkedValues
