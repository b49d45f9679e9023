#pragma once
// UTF-8 checking for text that comes from outside (translations, preset names, typed values).
// Everything below the text layer's entry points works on valid UTF-8 only.

#include <cstdint>
#include <string>
#include <string_view>

namespace qzv::gfx {

// The text with every byte that does not start a well-formed UTF-8 sequence (stray continuation
// bytes, overlong forms, surrogates, values above U+10FFFF, sequences cut short by the end)
// replaced by U+FFFD. Reads no byte past text.size(); valid text comes back unchanged.
std::string sanitizeUtf8(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8 text and moves `pos` past it.
char32_t nextCodePoint(std::string_view text, size_t& pos);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace qzv::gfx
