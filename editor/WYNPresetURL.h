#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <juce_core/juce_core.h>

#include "productdef/WYParameterSpec.h"

class WYNAudioProcessor;

// The preset URL: the product's web page, the version and every parameter that differs from its
// default as "id=value" pairs, so a setting can be shared as one line of text. Message thread.
//
// Reading is the unsafe direction (the text comes from the clipboard, anyone's), so it is strict:
// only a text that starts with the product's own address is taken; pairs with an unknown id or a
// value that is not a finite number are skipped; values are clamped to their ranges; an overlong
// text is refused whole. Nothing read is ever opened, fetched or run.
namespace WYNPresetURL
{
using PlainValues = std::array<float, parameterCount>;

// Longer pasted texts are refused. A URL of every parameter away from its default is well under
// 1000 characters, so this only stops junk.
inline constexpr int kMaxTextLength = 4096;

// A value as written in the query: at most six significant digits, no trailing zeros or point,
// exponent form (two exponent digits at least) below 1e-4 and from 1e6 on.
juce::String formatValue(double value);

// The bare address: web page, "/", version.
juce::String baseAddress();

// The records' default plain values.
PlainValues recordDefaults();

// The URL of a set of plain values (index 0..70). A parameter is left out when it is at its
// record's default (NaN counts as different), or when it follows another while its link switch
// is on; parameter 0 is never written. The records' defaults, not the user's default preset: a
// URL must mean the same settings on every machine.
juce::String settingsToURL(const PlainValues& values);

// The processor's current values on their step grids.
PlainValues currentPlainValues(const WYNAudioProcessor& processor);
juce::String currentSettingsURL(const WYNAudioProcessor& processor);

// Whether a (trimmed) text is one this product wrote: its web page followed by "/", "?" or
// nothing, and not longer than kMaxTextLength.
bool hasProductPrefix(const juce::String& text);

// The plain values a text names, clamped to their ranges; nullopt when the text is refused.
// The query (after the first "?") is read as "&"-separated "id=value" pairs, then as
// "/"-separated "id:value" pairs; a later pair of one id wins. Double quotes keep separators
// inside them.
using NamedValues = std::array<std::optional<float>, parameterCount>;
std::optional<NamedValues> parse(const juce::String& text);

// Applies a pasted text as one undoable step: every named parameter takes its value, every other
// returns to its record's default; locked parameters keep theirs. False, with nothing changed and no undo
// step, when the text is refused.
bool applySettingsURL(WYNAudioProcessor& processor, const juce::String& text);
} // namespace WYNPresetURL
