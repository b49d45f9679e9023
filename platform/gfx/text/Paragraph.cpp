/*
 * Turns styled runs of text into a Pango layout and answers size, hit-test, caret and word queries
 * from it. The builder gathers cleaned text in one string with a byte range per run, build()
 * converts those runs to Pango attributes, and layout() sets the width at which lines wrap. Runs,
 * layout and paragraph all index the same bytes, so offsets pass between them unchanged. The
 * layout is shared state even for const methods, because Pango computes and caches lines on
 * demand.
 */
#include "platform/gfx/text/Paragraph.h"

#include "platform/gfx/text/Font.h"
#include "platform/gfx/text/Utf8.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace qzv::gfx {

namespace {

// Times PANGO_SCALE (1024) this is 1.024e9, which still fits a 32-bit int; a limit of 2.1e6 would
// overflow in toPango.
constexpr float kMaxLayoutWidth = 1.0e6f;

float clampWidth(float w) {
    // Written as a negated test because comparisons with NaN are false: `w <= 0` would let NaN
    // through to the conversion to int.
    if (!(w > 0.0f))
        return 0.0f;
    return std::min(w, kMaxLayoutWidth);
}

float fromPango(int v) { return float(v) / float(PANGO_SCALE); }

// Rounds to the nearest Pango unit, so 0.3 becomes 307 (from 307.2) and 14 becomes 14336.
int toPango(float v) { return int(std::lround(double(v) * PANGO_SCALE)); }

// The caller owns the returned reference and must unref it.
PangoContext* makeContext(PangoFontMap* map) {
    PangoContext* context = pango_font_map_create_context(map);
    // Unhinted outlines at subpixel positions, as single lines are drawn.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // With metrics hinting on, advances would snap to whole pixels and line widths would no longer
    // scale evenly with the text size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    // The context keeps its own copy of the options, so ours can go now.
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72.0);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

}  // namespace

ParagraphBuilder::ParagraphBuilder(ParagraphStyle style, std::shared_ptr<FontCollection> fonts)
    : style_(style), fonts_(std::move(fonts)) {}

void ParagraphBuilder::pushStyle(const ParagraphTextStyle& style) { stack_.push_back(style); }

void ParagraphBuilder::pop() {
    // A pop without a matching push is ignored.
    if (!stack_.empty())
        stack_.pop_back();
}

void ParagraphBuilder::addText(std::string_view utf8) {
    // Clean first, measure after: one invalid byte can grow into the three bytes of U+FFFD, so run
    // offsets must count the cleaned text and not the input.
    const std::string clean = sanitizeUtf8(utf8);
    if (clean.empty())
        return;
    const size_t begin = text_.size();
    text_ += clean;
    // The style is copied here, so later pushes and pops leave earlier runs alone. Adding "ab" and
    // then "cde" gives the ranges [0, 2) and [2, 5).
    runs_.push_back({begin, text_.size(), stack_.empty() ? ParagraphTextStyle{} : stack_.back()});
}

std::unique_ptr<Paragraph> ParagraphBuilder::build(TextAlign align) const {
    if (!fonts_)
        return nullptr;
    std::unique_ptr<Paragraph> p(new Paragraph());
    p->fonts_ = fonts_;
    p->text_ = text_;
    // Declared after p, so on an early exit the lock is released before ~Paragraph takes the same
    // mutex.
    std::lock_guard lock(fonts_->mutex());
    PangoContext* context = makeContext(fonts_->fontMap());
    p->layout_ = pango_layout_new(context);
    // The layout holds its own reference to the context.
    g_object_unref(context);
    pango_layout_set_text(p->layout_, text_.data(), int(text_.size()));
    pango_layout_set_alignment(p->layout_, align == TextAlign::Right    ? PANGO_ALIGN_RIGHT
                                           : align == TextAlign::Center ? PANGO_ALIGN_CENTER
                                                                        : PANGO_ALIGN_LEFT);
    // Breaks between words, and inside a word only when it does not fit on a line by itself.
    pango_layout_set_wrap(p->layout_, PANGO_WRAP_WORD_CHAR);
    if (style_.ellipsis)
        pango_layout_set_ellipsize(p->layout_, PANGO_ELLIPSIZE_END);
    PangoAttrList* attrs = pango_attr_list_new();
    for (const Run& run : runs_) {
        // The list takes ownership of each attribute, so none is freed here. The range must be set
        // before the insert, since the list is ordered by start index.
        const auto add = [&](PangoAttribute* a) {
            a->start_index = guint(run.begin);
            a->end_index = guint(run.end);
            pango_attr_list_insert(attrs, a);
        };
        if (!run.style.family.empty())
            add(pango_attr_family_new(run.style.family.c_str()));
        add(pango_attr_size_new_absolute(toPango(clampTextSize(run.style.size))));
        const uint32_t c = run.style.colour;
        // Pango channels have 16 bits; multiplying by 257 maps 0xff to 65535 exactly and 0x80 to
        // 0x8080.
        add(pango_attr_foreground_new(guint16(((c >> 16) & 0xff) * 257), guint16(((c >> 8) & 0xff) * 257), guint16((c & 0xff) * 257)));
        add(pango_attr_foreground_alpha_new(guint16((c >> 24) * 257)));
        if (!run.style.features.empty())
            add(pango_attr_font_features_new(run.style.features.c_str()));
    }
    pango_layout_set_attributes(p->layout_, attrs);
    pango_attr_list_unref(attrs);
    // Matches the initial width_ of 0 until layout() is called; Pango's default of -1 would mean
    // no wrapping at all.
    pango_layout_set_width(p->layout_, 0);
    return p;
}

Paragraph::~Paragraph() {
    // build() sets fonts_ before layout_, so a layout implies a collection. The fonts_ member is
    // released only after this body, which keeps the mutex alive while it is unlocked.
    if (layout_) {
        std::lock_guard lock(fonts_->mutex());
        g_object_unref(layout_);
    }
}

void Paragraph::layout(float width) {
    width_ = clampWidth(width);
    std::lock_guard lock(fonts_->mutex());
    pango_layout_set_width(layout_, toPango(width_));
    // Lay out now, so painting and queries only read the lines.
    pango_layout_get_line_count(layout_);
}

float Paragraph::height() const {
    std::lock_guard lock(fonts_->mutex());
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    return fromPango(logical.height);
}

float Paragraph::longestLine() const {
    std::lock_guard lock(fonts_->mutex());
    float longest = 0.0f;
    for (GSList* l = pango_layout_get_lines_readonly(layout_); l; l = l->next) {
        PangoRectangle logical;
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(l->data), nullptr, &logical);
        // Only the width counts, so the offset that centring or right alignment gives a line does
        // not enlarge the result.
        longest = std::max(longest, fromPango(logical.width));
    }
    return longest;
}

float Paragraph::maxIntrinsicWidth() const {
    std::lock_guard lock(fonts_->mutex());
    // Measures a copy, so the real layout keeps its width and lines. Width -1 turns wrapping off,
    // but line breaks in the text still apply: the result is the widest of those lines.
    PangoLayout* copy = pango_layout_copy(layout_);
    pango_layout_set_width(copy, -1);
    pango_layout_set_ellipsize(copy, PANGO_ELLIPSIZE_NONE);
    PangoRectangle logical;
    pango_layout_get_extents(copy, nullptr, &logical);
    g_object_unref(copy);
    return fromPango(logical.width);
}

size_t Paragraph::lineCount() const {
    std::lock_guard lock(fonts_->mutex());
    return size_t(pango_layout_get_line_count(layout_));
}

bool Paragraph::didExceedMaxLines() const {
    std::lock_guard lock(fonts_->mutex());
    // True only when text was really cut, not merely because ellipsizing is switched on.
    return pango_layout_is_ellipsized(layout_);
}

PositionWithAffinity Paragraph::glyphPositionAtCoordinate(float x, float y) const {
    std::lock_guard lock(fonts_->mutex());
    int index = 0, trailing = 0;
    // The returned flag is ignored: for a point outside the layout Pango still gives the closest
    // position.
    pango_layout_xy_to_index(layout_, toPango(x), toPango(y), &index, &trailing);
    size_t offset = size_t(std::max(index, 0));
    // `trailing` counts characters after index: the caret goes past them.
    for (int t = 0; t < trailing && offset < text_.size(); ++t)
        nextCodePoint(text_, offset);
    // A hit on the trailing half of a two-byte character at byte 3 gives index 3 and trailing 1,
    // hence offset 5 with upstream set.
    return {std::min(offset, text_.size()), trailing > 0};
}

std::vector<Rect> Paragraph::rectsForRange(size_t start, size_t end) const {
    std::vector<Rect> boxes;
    end = std::min(end, text_.size());
    if (start >= end)
        return boxes;
    std::lock_guard lock(fonts_->mutex());
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        const size_t lineBegin = size_t(line->start_index), lineEnd = lineBegin + size_t(line->length);
        // In a do-while, `continue` jumps to the condition, so the iterator still moves to the
        // next line.
        if (lineEnd <= start || lineBegin >= end)
            continue;
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        int* ranges = nullptr;
        int count = 0;
        // Clamped to this line because Pango stretches a range that starts or ends outside the
        // line to the layout's edge. For a line [10, 20) and a request [5, 15) it is asked for 10
        // to 15. Mixed directions can give several ranges.
        pango_layout_line_get_x_ranges(line, int(std::max(start, lineBegin)), int(std::min(end, lineEnd)), &ranges, &count);
        // The ranges are in layout coordinates, the line's alignment offset included.
        for (int i = 0; i < count; ++i)
            boxes.push_back({fromPango(ranges[2 * i]), fromPango(y0), fromPango(ranges[2 * i + 1]), fromPango(y1)});
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return boxes;
}

float Paragraph::caretX(size_t offset) const {
    offset = std::min(offset, text_.size());
    std::lock_guard lock(fonts_->mutex());
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_, int(offset), &strong, nullptr);
    return fromPango(strong.x);
}

Paragraph::WordMarks Paragraph::wordMarks() const {
    WordMarks marks;
    std::lock_guard lock(fonts_->mutex());
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &count);
    // attrs[i] describes the position before character i; there are characters + 1 of them.
    size_t pos = 0;
    // i counts characters while pos counts bytes, so both must advance together. The entry at the
    // end of the text is read before the break: "hi yo" gives starts 0, 3 and ends 2, 5.
    for (int i = 0; i < count; ++i) {
        if (attrs[i].is_word_start)
            marks.starts.push_back(pos);
        if (attrs[i].is_word_end)
            marks.ends.push_back(pos);
        if (pos >= text_.size())
            break;
        nextCodePoint(text_, pos);
    }
    return marks;
}

std::pair<size_t, size_t> Paragraph::wordBoundary(size_t offset) const {
    offset = std::min(offset, text_.size());
    // Called without the lock held, since wordMarks() takes the mutex itself.
    const WordMarks marks = wordMarks();
    // The last word start at or before the offset, and the first word end after that start.
    size_t start = 0;
    bool found = false;
    for (size_t s : marks.starts)
        if (s <= offset) {
            start = s;
            found = true;
        }
    if (!found)
        return {offset, offset};
    for (size_t e : marks.ends)
        if (e > start)
            return e >= offset ? std::pair{start, e} : std::pair{offset, offset};
    return {offset, offset};
}

void Paragraph::paintCairo(cairo_t* cr, float x, float y) const {
    if (!cr)
        return;
    std::lock_guard lock(fonts_->mutex());
    // Keeps graphics state changed while drawing, such as the source colour, from reaching the
    // caller.
    cairo_save(cr);
    cairo_move_to(cr, double(x), double(y));
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

}  // namespace qzv::gfx
