#pragma once
// A typeface at a size. Text is always drawn from outlines with subpixel positions and without
// hinting, so a font's metrics scale linearly with its size.

#include "platform/gfx/text/Typeface.h"

namespace qzv::gfx {

// Sizes beyond this are clamped: nothing the interface draws is larger, and Cairo's fixed-point
// coordinates overflow not far above.
constexpr float kMaxTextSize = 4096.0f;

// A NaN, infinite or negative size gives 0; a huge one kMaxTextSize.
float clampTextSize(float size);

class Font {
public:
    Font() = default;
    Font(TypefaceRef typeface, float size) : typeface_(std::move(typeface)), size_(clampTextSize(size)) {}

    const TypefaceRef& typeface() const { return typeface_; }
    // The typeface, or the default one when none is set.
    TypefaceRef typefaceOrDefault() const;
    void setTypeface(TypefaceRef t) { typeface_ = std::move(t); }
    float size() const { return size_; }
    void setSize(float s) { size_ = clampTextSize(s); }

    // Always on/none here; kept so callers can state what they rely on.
    bool isSubpixel() const { return true; }
    bool isHinted() const { return false; }

    float capHeight() const;
    float ascent() const;   // negative: above the baseline
    float descent() const;  // positive
    float glyphAdvance(uint32_t glyph) const;

private:
    TypefaceRef typeface_;
    float size_ = 12.0f;
};

}  // namespace qzv::gfx
