/*
 * Decides which controls a modified press reaches and writes the pressed value to them. The copy
 * filters its targets by pointer and index, then asks links, which relies on takesPart for both
 * records.
 */
#include "editor/WYNLinkedValues.h"

#include "plugin/WYNAudioParameter.h"

namespace WYNLinkedValues
{
bool takesPart(const WYParameterSpec& record) noexcept
{
    const auto& n = record.mLinkNumbers;
    return (n[0] != 0 || n[1] != 0 || n[2] != 0) && record.mIsMomentary != 1;
}

bool links(const WYParameterSpec& pressed, const WYParameterSpec& other, juce::ModifierKeys modifiers) noexcept
{
    const bool shift = modifiers.isShiftDown();
    // JUCE reports the Ctrl key here on Windows and Linux, and the Command key on macOS.
    const bool command = modifiers.isCommandDown();
    if ((!shift && !command) || !takesPart(pressed) || !takesPart(other))
        return false;
    const auto& a = pressed.mLinkNumbers;
    const auto& b = other.mLinkNumbers;
    // With numbers {1, 2, 3} and {1, 2, 4}, Shift links the pair, Command alone does not, and both
    // keys together do.
    if (a[0] != b[0])
        return false;
    if (command && !shift)
        return a[2] == b[2];
    if (shift && !command)
        return a[1] == b[1];
    return true;
}

int copy(const WYParameterSpec& pressed, float normalised, std::span<const Target> targets, int parameterCount,
         juce::ModifierKeys modifiers)
{
    int set = 0;
    for (const auto& target : targets)
    {
        if (target.record == nullptr || target.parameter == nullptr)
            continue;
        const int index = target.record->mIndex;
        if (index == pressed.mIndex || index < 0 || index >= parameterCount)
            continue;
        if (!links(pressed, *target.record, modifiers))
            continue;
        // The host sees a touch of the parameter before the value arrives.
        target.parameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
        target.parameter->endSourceGesture(WYNAudioParameter::GesturePointer);
        target.parameter->setValueNotifyingHost(normalised);
        ++set;
    }
    return set;
}
} // namespace WYNLinkedValues
