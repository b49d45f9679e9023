/*
 * Collects glyph runs and freezes them into a shareable blob with outlines and bounds. A caller
 * fills the arrays from allocRunTextPos(), and make() then reads the glyphs and positions, so the
 * filling must be finished by then.
 */
#include "platform/gfx/text/TextBlob.h"

#include <algorithm>

namespace qzv::gfx {

size_t TextBlob::glyphCount() const {
    size_t n = 0;
    for (const GlyphRun& r : runs_)
        n += r.glyphs.size();
    return n;
}

// Glyphs without an outline, as when make() found no typeface for their run, are skipped.
void TextBlob::appendOutline(Path& out, float x, float y) const {
    for (const GlyphRun& r : runs_)
        for (size_t i = 0; i < r.glyphs.size(); ++i)
            if (r.outlines[i])
                r.outlines[i]->appendTo(out, r.font.size(), x + r.positions[i].x, y + r.positions[i].y);
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunTextPos(const Font& font, size_t count, size_t textBytes) {
    GlyphRun& run = runs_.emplace_back();
    run.font = font;
    run.glyphs.resize(count);
    run.positions.resize(count);
    run.text.resize(textBytes);
    run.clusters.resize(count);
    return {run.glyphs.data(), run.positions.data(), run.text.data(), run.clusters.data()};
}

TextBlobRef TextBlobBuilder::make() {
    if (runs_.empty())
        return nullptr;
    auto blob = std::make_shared<TextBlob>();
    bool any = false;
    Rect b;
    for (GlyphRun& run : runs_) {
        const TypefaceRef face = run.font.typefaceOrDefault();
        run.outlines.resize(run.glyphs.size());
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            if (!face)
                continue;
            run.outlines[i] = face->glyphOutline(run.glyphs[i]);
            const float s = run.font.size();
            for (const Point& p : run.outlines[i]->points) {
                // Outline points are in units of the font size: x 0.5 at size 20 in a glyph placed
                // at 100 lands at 110.
                const float px = run.positions[i].x + p.x * s, py = run.positions[i].y + p.y * s;
                // The first point starts the box, so the origin is not included unless a glyph
                // reaches it.
                if (!any) {
                    b = {px, py, px, py};
                    any = true;
                }
                b.left = std::min(b.left, px);
                b.top = std::min(b.top, py);
                b.right = std::max(b.right, px);
                b.bottom = std::max(b.bottom, py);
            }
        }
    }
    blob->runs_ = std::move(runs_);
    blob->bounds_ = b;
    // A moved-from vector has no guaranteed content; clearing it makes the builder reusable.
    runs_.clear();
    return blob;
}

}  // namespace qzv::gfx
