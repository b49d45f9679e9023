#pragma once

// The state files qzv_host writes, checked before any of their content reaches the plug-in or the
// hosting code: lengths inside them are taken at their word there (a negative one ends in an
// uncaught allocation failure, one of two thousand million runs for minutes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qzv::host
{

enum class StateFormat
{
    vst3, // JUCE's binary XML around the component's and controller's data
    lv2,  // a Turtle preset whose state string holds the plug-in's data
};

// Larger files are refused: no state of a plug-in this host drives comes near it.
inline constexpr std::size_t maxStateFileBytes = std::size_t(64) << 20;

// What is wrong with a state file of that format, or nothing when it is as qzv_host writes it.
std::optional<std::string> checkStateFile(StateFormat format, std::string_view bytes);

// JUCE's text form of a memory block, "<size>.<six bits per character>": whether the size is a
// plain decimal number and matches the characters exactly.
bool isWellFormedJuceBase64(std::string_view text);

} // namespace qzv::host
