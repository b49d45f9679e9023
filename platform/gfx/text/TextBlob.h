#pragma once
// Shaped text ready to draw: runs of positioned glyphs, each run in one font, with the UTF-8 text
// the run came from and each glyph's cluster (byte offset into that text). A blob is immutable
// once made; its glyph outlines are gathered when it is made, so drawing it (on the render
// thread) touches no font and takes no lock.

#include "platform/gfx/Path.h"
#include "platform/gfx/text/Font.h"

#include <memory>
#include <string>
#include <vector>

namespace qzv::gfx {

struct GlyphRun {
    Font font;
    std::vector<uint32_t> glyphs;
    std::vector<Point> positions;  // relative to the blob's origin, on the baseline
    std::string text;              // the run's UTF-8 text
    std::vector<uint32_t> clusters;
    std::vector<std::shared_ptr<const GlyphOutline>> outlines;  // one per glyph
};

class TextBlob {
public:
    const std::vector<GlyphRun>& runs() const { return runs_; }
    size_t glyphCount() const;
    // Bounds of the glyph outlines relative to the origin (empty when nothing has ink).
    Rect bounds() const { return bounds_; }

    // Every glyph's outline at its run's size, the blob's origin moved to (x, y).
    void appendOutline(Path& out, float x, float y) const;

private:
    friend class TextBlobBuilder;
    std::vector<GlyphRun> runs_;
    Rect bounds_;
};

using TextBlobRef = std::shared_ptr<const TextBlob>;

class TextBlobBuilder {
public:
    struct RunBuffer {
        uint32_t* glyphs;
        Point* positions;
        char* utf8text;
        uint32_t* clusters;
    };
    // A run of `count` glyphs with `textBytes` bytes of text; the returned arrays are valid until
    // the next call.
    RunBuffer allocRunTextPos(const Font& font, size_t count, size_t textBytes);
    // The blob of the runs so far (null when there are none); the builder starts over.
    TextBlobRef make();

private:
    std::vector<GlyphRun> runs_;
};

}  // namespace qzv::gfx
