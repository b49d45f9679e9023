#pragma once
// Typefaces: one font face from a file or from memory (FreeType), optionally at a point of its
// variation axes. Immutable after creation and shared by pointer between threads; the FreeType
// face inside is reached only through the text layer, under the typeface's own lock.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qzv::gfx {

constexpr uint32_t fourCharTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

struct VariationCoordinate {
    uint32_t axis = 0;  // fourCharTag('w','g','h','t') ...
    float value = 0.0f;
};

struct VariationAxis {
    uint32_t tag = 0;
    float minimum = 0.0f;
    float defaultValue = 0.0f;
    float maximum = 0.0f;
};

// A glyph's outline in em units (size 1), y down, origin on the baseline.
struct GlyphOutline {
    std::vector<PathVerb> verbs;
    std::vector<Point> points;
    // Appends the outline scaled by `size` and moved to (x, y).
    void appendTo(Path& out, float size, float x, float y) const;
};

class Typeface {
public:
    struct Impl;

    // Null when the file is missing, unreadable, truncated or not a font.
    static std::shared_ptr<const Typeface> makeFromFile(const std::string& path, int index = 0);
    // Copies the bytes. Null when they are not a complete font.
    static std::shared_ptr<const Typeface> makeFromData(const void* data, size_t size, int index = 0);
    // The system's default sans-serif face (fontconfig), made once; what a font without a
    // typeface draws with.
    static std::shared_ptr<const Typeface> defaultTypeface();

    // The same face at other axis values (axes not named keep this instance's). Axes the face has are set (clamped to their range);
    // a width ('wdth') or slant ('slnt') the face lacks is synthesised, width by a horizontal
    // scale of value / 100, slant by a skew of tan(-value degrees). Other missing axes are ignored.
    std::shared_ptr<const Typeface> makeClone(const std::vector<VariationCoordinate>& coords) const;

    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    std::string familyName() const;
    int unitsPerEm() const;
    // Cap height, ascent (negative, y down) and descent in em units at this instance.
    float capHeightEm() const;
    float ascentEm() const;
    float descentEm() const;
    uint32_t glyphForCodePoint(char32_t cp) const;  // 0: none
    bool hasGlyph(char32_t cp) const { return glyphForCodePoint(cp) != 0; }
    std::vector<VariationAxis> axes() const;
    // The axis values this instance was made with (as asked, before clamping).
    const std::vector<VariationCoordinate>& coordinates() const;
    float syntheticWidth() const;  // 1: none
    float syntheticSkew() const;   // x offset per unit of height above the baseline; 0: none
    // The glyph's outline, synthetic width and skew applied; cached per typeface.
    std::shared_ptr<const GlyphOutline> glyphOutline(uint32_t glyph) const;
    // Horizontal advance in em units, synthetic width applied.
    float glyphAdvanceEm(uint32_t glyph) const;

    // The file the face came from ("" for one from memory) and its bytes.
    const std::string& filePath() const;
    const std::vector<uint8_t>& bytes() const;
    int faceIndex() const;
    // Unique per typeface object: cache keys without holding a pointer.
    uint32_t uniqueId() const;

    Impl& impl() const { return *impl_; }

private:
    explicit Typeface(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using TypefaceRef = std::shared_ptr<const Typeface>;

}  // namespace qzv::gfx
