#pragma once

// Audio files checked before a reader sees them: JUCE's WAV and AIFF readers take the length in a
// file's header at its word, so a header that claims more audio than the file holds would be read
// as silence up to the claimed length (an 8 KB file claiming 4 GB runs for hours) or padded with
// silence without a word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzv::host
{

// What is wrong with a WAV (RIFF or RF64) or AIFF file given its first bytes (the header up to
// the audio data; a few kilobytes do) and its whole size; nothing for a file whose chunks fit and
// for other formats, which their readers check themselves.
std::optional<std::string> checkAudioFileHeader(std::string_view head, uint64_t fileSize);

} // namespace qzv::host
