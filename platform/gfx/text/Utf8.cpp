/*
 * Checks, decodes and encodes UTF-8 one sequence at a time. sanitizeUtf8 relies on
 * validSequenceLength to tell good sequences from bad bytes, and its output meets the precondition
 * of nextCodePoint, which decodes without checking.
 */
#include "platform/gfx/text/Utf8.h"

namespace qzv::gfx {

namespace {

// Length of the well-formed sequence at text[pos], or 0 when it is not one.
size_t validSequenceLength(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    const size_t left = text.size() - pos;
    if (b0 < 0x80)
        return 1;
    // Testing i against left first keeps a sequence cut short by the end from being read past it.
    const auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && byte(pos + i) >= lo && byte(pos + i) <= hi;
    };
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0, as do stray
    // continuation bytes and F5 to FF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // E0 needs A0.. (no overlongs), ED stops at 9F (no surrogates).
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        // F4 8F BF BF is U+10FFFF, the last code point.
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t n = validSequenceLength(text, pos);
        if (n == 0) {
            appendUtf8(out, U'\uFFFD');
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 becomes two U+FFFD and an A. Each replacement takes three bytes,
            // so the result can outgrow the reserved size.
            ++pos;
        } else {
            out.append(text.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

char32_t nextCodePoint(std::string_view text, size_t& pos) {
    const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
    // The lead byte alone decides how many bytes are read, so pos must be at the start of a
    // complete sequence and before the end. E2 82 AC gives 0x2000 + 0x80 + 0x2C = U+20AC and moves
    // pos by 3.
    const char32_t b0 = b(0);
    char32_t cp;
    size_t n;
    if (b0 < 0x80) {
        cp = b0;
        n = 1;
    } else if (b0 < 0xE0) {
        cp = ((b0 & 0x1F) << 6) | (b(1) & 0x3F);
        n = 2;
    } else if (b0 < 0xF0) {
        cp = ((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        n = 3;
    } else {
        cp = ((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        n = 4;
    }
    pos += n;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Picks the shortest form that fits, so no overlong sequence is written. Surrogates and values
    // above U+10FFFF are not checked for.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace qzv::gfx
