#pragma once
// Multi-run paragraphs on Pango: styled runs, wrapping at a width, alignment, an optional "…"
// ellipsis (one line per paragraph then), height, longest line, hit tests and range boxes.
// Text positions are byte offsets into the paragraph's UTF-8 text.
//
// Threads: a paragraph is built and laid out on one thread; it may then be painted and queried
// from another. Every Pango call runs under its font collection's lock, so a render thread
// painting one paragraph and the message thread laying out another never meet inside Pango.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/text/FontCollection.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace qzv::gfx {

enum class TextAlign { Left, Center, Right };

struct ParagraphTextStyle {
    std::string family;
    float size = 14.0f;            // clamped like any text size
    uint32_t colour = 0xff000000;  // ARGB
    std::string features;          // OpenType features, e.g. "tnum=1"
};

struct ParagraphStyle {
    TextAlign align = TextAlign::Left;
    bool ellipsis = false;  // "…" at the end of a line that does not fit; no wrapping then
};

class Paragraph;

class ParagraphBuilder {
public:
    ParagraphBuilder(ParagraphStyle style, std::shared_ptr<FontCollection> fonts);

    void pushStyle(const ParagraphTextStyle& style);
    void pop();
    // Invalid UTF-8 becomes U+FFFD.
    void addText(std::string_view utf8);
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

    // A paragraph of the runs so far (the builder keeps them).
    std::unique_ptr<Paragraph> build(TextAlign align) const;
    std::unique_ptr<Paragraph> build() const { return build(style_.align); }

private:
    struct Run {
        size_t begin, end;
        ParagraphTextStyle style;
    };
    ParagraphStyle style_;
    std::shared_ptr<FontCollection> fonts_;
    std::vector<ParagraphTextStyle> stack_;
    std::vector<Run> runs_;
    std::string text_;
};

struct PositionWithAffinity {
    size_t offset = 0;      // byte offset of the caret
    bool upstream = false;  // the caret belongs to the character before it
};

class Paragraph {
public:
    ~Paragraph();
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;

    // Wraps at `width` (a NaN or negative width is 0; an infinite or huge one 1e6).
    void layout(float width);

    float width() const { return width_; }
    float height() const;
    float longestLine() const;
    float maxIntrinsicWidth() const;
    size_t lineCount() const;
    bool didExceedMaxLines() const;  // some line was ellipsised
    const std::string& text() const { return text_; }

    // The caret position nearest to (x, y), in the paragraph's coordinates.
    PositionWithAffinity glyphPositionAtCoordinate(float x, float y) const;
    // One box per line piece covering the bytes [start, end), in paragraph coordinates.
    std::vector<Rect> rectsForRange(size_t start, size_t end) const;
    // The x of the caret at byte `offset` (clamped), in paragraph coordinates: the strong cursor
    // of the run the offset's direction belongs to, so right-to-left text puts it on the left
    // edge of the character after it, as the user sees the insertion point.
    float caretX(size_t offset) const;
    // The word around byte `offset` as [start, end) by the Unicode word rules (Pango's log
    // attributes). An offset between words gives an empty range at the offset; the end of the
    // text gives the last word when the text ends in one.
    std::pair<size_t, size_t> wordBoundary(size_t offset) const;
    // Byte offsets where words start and where they end, ascending.
    struct WordMarks {
        std::vector<size_t> starts, ends;
    };
    WordMarks wordMarks() const;

    // Draws the laid-out paragraph with its top-left corner at (x, y) under cr's matrix and clip.
    void paintCairo(cairo_t* cr, float x, float y) const;

private:
    friend class ParagraphBuilder;
    Paragraph() = default;
    std::shared_ptr<FontCollection> fonts_;
    PangoLayout* layout_ = nullptr;
    std::string text_;
    float width_ = 0.0f;
};

}  // namespace qzv::gfx
