#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// For outside text before it reaches JUCE's UTF-8 decoder: plug-in states, the host's state files.
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut off at
// the end (JUCE's decoder would read past the end of such a text).
inline bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        uint32_t codePoint = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
        {
            extra = 1;
            codePoint = c & 0x1Fu;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            codePoint = c & 0x0Fu;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            codePoint = c & 0x07u;
        }
        else
        {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        if ((extra == 2 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            || (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}
