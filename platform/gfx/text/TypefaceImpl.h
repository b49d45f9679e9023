#pragma once
// Inside of Typeface, for the text layer's own sources only (it includes FreeType).

#include "platform/gfx/text/Typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

struct hb_font_t;

namespace qzv::gfx {

// The process's FreeType library. FT_New_Face and FT_Done_Face go through it under its lock
// (FreeType's library object is not thread-safe); each face then has its own lock.
FT_Library freeTypeLibrary();
std::mutex& freeTypeLibraryMutex();

struct Typeface::Impl {
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    std::vector<VariationCoordinate> coords;
    float widthScale = 1.0f;
    float skew = 0.0f;
    uint32_t id = 0;
    // Guards `face` (its size and glyph slot change with every load) and the outline cache.
    mutable std::mutex mutex;
    mutable std::map<uint32_t, std::shared_ptr<const GlyphOutline>> outlines;
    // HarfBuzz's view of `face`, made on first shaping; used under `mutex`.
    mutable hb_font_t* hbFont = nullptr;
};

}  // namespace qzv::gfx
