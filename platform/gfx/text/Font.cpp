/*
 * Scales a typeface's em-relative metrics to the font's size. Each metric uses the set typeface or
 * else the default one, and gives 0 when there is neither.
 */
#include "platform/gfx/text/Font.h"

#include <cmath>

namespace qzv::gfx {

float clampTextSize(float size) {
    // Written as a negation because every comparison with NaN is false.
    if (!(size > 0.0f))  // also NaN
        return 0.0f;
    return size > kMaxTextSize ? kMaxTextSize : size;
}

TypefaceRef Font::typefaceOrDefault() const { return typeface_ ? typeface_ : Typeface::defaultTypeface(); }

float Font::capHeight() const {
    const TypefaceRef t = typefaceOrDefault();
    return t ? t->capHeightEm() * size_ : 0.0f;
}

float Font::ascent() const {
    const TypefaceRef t = typefaceOrDefault();
    return t ? t->ascentEm() * size_ : 0.0f;
}

float Font::descent() const {
    const TypefaceRef t = typefaceOrDefault();
    return t ? t->descentEm() * size_ : 0.0f;
}

float Font::glyphAdvance(uint32_t glyph) const {
    const TypefaceRef t = typefaceOrDefault();
    return t ? t->glyphAdvanceEm(glyph) * size_ : 0.0f;
}

}  // namespace qzv::gfx
