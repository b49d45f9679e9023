#pragma once
// Single-line shaping: HarfBuzz over the typefaces' FreeType faces, bidirectional levels and
// visual order from FriBidi, script runs, and per-character fallback through fontconfig for
// characters the font lacks. The result goes to a RunHandler run by run, in visual order, the
// way a blob builder wants it.

#include "platform/gfx/text/Font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::gfx {

// An OpenType feature on a byte range [start, end) of the text.
struct FontFeature {
    uint32_t tag = 0;
    uint32_t value = 1;
    size_t start = 0;
    size_t end = 0;
};

// Fallback faces are asked of fontconfig for this family and weight (with the character).
struct FallbackRequest {
    std::string family = "Times";
    int weight = 700;
};

class Shaper {
public:
    struct RunInfo {
        Font font;                // the run's font (a fallback face for characters the font lacks)
        uint8_t bidiLevel = 0;    // odd: right to left
        uint32_t script = 0;      // ISO 15924 tag, e.g. 'Hebr'
        Point advance;            // total advance of the run
        size_t glyphCount = 0;
        size_t utf8Begin = 0;     // the run's byte range in `text`
        size_t utf8End = 0;
        std::string_view text;    // the whole line as shaped (valid UTF-8)
    };
    struct Buffer {
        uint32_t* glyphs = nullptr;
        Point* positions = nullptr;  // written as point + the glyph's place in the run
        uint32_t* clusters = nullptr;  // written as byte offsets into RunInfo::text
        Point point;
    };
    class RunHandler {
    public:
        virtual ~RunHandler() = default;
        virtual void beginLine() = 0;
        virtual void runInfo(const RunInfo&) = 0;
        virtual void commitRunInfo() = 0;
        virtual Buffer runBuffer(const RunInfo&) = 0;
        virtual void commitRunBuffer(const RunInfo&) = 0;
        virtual void commitLine() = 0;
    };

    // NoBidi: FriBidi could not resolve the levels; NoFont: no typeface, not even the default.
    enum class Status { Ok, NoBidi, NoFont };

    // Level 254: the paragraph direction comes from the first strong character (left to right
    // when there is none); 0 forces left to right, 1 right to left.
    static constexpr uint8_t kAutoLevel = 254;

    // Shapes `utf8` (invalid sequences become U+FFFD) as one line; `width` is accepted for the
    // caller's intent but one line is never broken. Features apply on their byte ranges.
    static Status shape(std::string_view utf8, const Font& font, const std::vector<FontFeature>& features,
                        float width, RunHandler& handler, uint8_t bidiLevel = kAutoLevel,
                        const FallbackRequest& fallback = {});

    // Forgets which fallback face served which character; loaded faces stay.
    static void purgeCaches();
};

}  // namespace qzv::gfx
