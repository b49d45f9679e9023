#pragma once

#include <map>

#include <juce_core/juce_core.h>

// What a request for a modal view carries: whether the viewer shows its close control, and
// keyed values. The editor's modal viewer takes the same record (its ModalSettings).
struct WYNModalSettings
{
    WYNModalSettings() = default;
    // A request for the view of this kind, with the close control shown.
    explicit WYNModalSettings(int kind) : flag(true) { values[0] = kind; }

    bool operator==(const WYNModalSettings& other) const
    {
        if (flag != other.flag || values.size() != other.values.size())
            return false;
        for (const auto& [key, value] : values)
        {
            const auto it = other.values.find(key);
            if (it == other.values.end() || !(it->second == value))
                return false;
        }
        return true;
    }

    bool flag = false;
    std::map<int, juce::var> values;
};
