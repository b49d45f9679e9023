#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/WYNSignals.h"
#include "productdef/WYParameterSpec.h"

class WYNAudioParameter;

// The kind of a MIDI source of the MIDI map. The channel is not part of a source.
enum class MidiMessageType : int32_t
{
    PitchBend = 0,  // number -1
    Controller = 1, // controller number 0..127
    Note = 2,       // note number 0..127
    Other = 3,      // number 0
};

// A learnt MIDI source (type, number) and the parameter index 0..70 it drives, ordered by type,
// then number.
using MidiMap = std::map<std::pair<MidiMessageType, int32_t>, int32_t>;

// Per parameter: true when the parameter keeps its value across preset changes.
using ParameterLockStates = std::array<bool, parameterCount>;

// The non-parameter part of the plug-in state: the "PluginState" element with the last recorded
// preset, the version of the first instantiation, the parameter locks, the learnt MIDI map and
// the advanced pane's state. Message thread only; no lock.
class WYNPluginState : public WYNSignals::Trackable
{
public:
    WYNPluginState();

    // Emitted after a restored state replaced the element.
    WYNSignals::Signal<void()> mStateChanged;

    void setLastPresetRecorded(const juce::String& uuid);
    // The recorded uuid; empty when none (the preset controller then takes the default preset).
    juce::String getLastPresetRecorded() const;

    void setParameterLockStates(const ParameterLockStates& locks);
    ParameterLockStates getParameterLockStates() const;

    void setMidiMap(const MidiMap& map);
    MidiMap getMidiMap();

    // 1 open, 0 closed.
    void setAdvancedPaneOpen(int open);
    // Whether the advanced pane opens: the stored state when there is one, else the user's
    // "always open" preference.
    bool isAdvancedPaneOpen(bool alwaysOpenPreference) const;

    const juce::XmlElement& getStateElement() const noexcept { return mStateElement; }

    // Replaces the element by a copy of a restored "PluginState" element (its version mended
    // already), forgets the cached MIDI map and emits mStateChanged.
    void replaceElement(const juce::XmlElement& restored);

private:
    juce::XmlElement mStateElement{"PluginState"};
    // The parsed "MidiMap" attribute; empty until read or written, and again after a restore.
    std::optional<MidiMap> mCachedMidiMap;
};

// A state blob taken apart and checked, before anything of it is applied.
struct WYNParsedState
{
    // Copy of the first "PluginState" child with "InstantiationVersion" mended; null when the
    // blob has none (the plug-in state then stays as it is).
    std::unique_ptr<juce::XmlElement> pluginState;
    // Normalised value of each "_i" attribute; empty where the attribute is missing or damaged.
    std::array<std::optional<float>, parameterCount> values;
    // Where the attribute is there but not a finite number ("abc", empty, "nan", "inf"): the
    // parameter takes its default.
    std::array<bool, parameterCount> damaged{};
};

// Takes a state blob apart (JUCE's binary XML wrapping of "MYPLUGINSETTINGS"). Empty when the
// blob is refused: too short, wrong magic number, bad length, text that is not UTF-8 or not XML,
// nested too deeply, or another root tag. A parameter value that is not a finite number is marked
// damaged and the rest still read.
// Never throws for any input.
std::optional<WYNParsedState> parseStateBlob(const void* data, int sizeInBytes);

// Writes the state blob: the parameters' normalised values and a copy of the plug-in state.
void writeStateBlob(const WYNPluginState& state, const std::array<WYNAudioParameter*, parameterCount>& parameters,
                    juce::MemoryBlock& destination);

// Reads a state blob into the plug-in state and the parameters (each set, then its host
// listeners told, also when the blob has no value for it; a damaged value gives the parameter's
// default, never a non-finite value). Returns false, changing nothing,
// when parseStateBlob refuses the blob. The processor's setStateInformation is this call.
bool readStateBlob(const void* data, int sizeInBytes, WYNPluginState& state,
                   const std::array<WYNAudioParameter*, parameterCount>& parameters);
