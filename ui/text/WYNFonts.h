#pragma once

#include "platform/gfx/text/Font.h"
#include "platform/gfx/text/FontCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The editor's fonts: fourteen font ids, their typefaces (made once per source and kept for the
// life of the process), the text style every text painter keeps, and the font collection through
// which paragraphs find the fonts by family name.

// Font ids 0..13; any other id behaves as 0.
constexpr int32_t kFontIdCount = 14;
int32_t normaliseFontId(int32_t fontId);

// The family name of a font id (an id outside 0..13 gives id 0's).
const char* fontFamilyName(int32_t fontId);

// The font files the plug-in carries: the variable text font (index 0) and the second font
// (index 1), in its resource folder (qzv::files::resourceFolder); QZV_ASSETS_DIR in the
// environment overrides the folder (tests point it at fonts of their choice).
std::string fontAssetPath(int index);

// Whether typefaces may be cloned at variation coordinates on this system (old macOS versions
// draw such clones wrongly; every other system may).
bool variationClonesAllowed();

// The cached typeface of a font id (null when its source could not be loaded).
qzv::gfx::TypefaceRef getTypeface(int32_t fontId);

// The variable text font at (weight, width, slant); a width or slant the font has no axis for is
// synthesised. Null when the file cannot be loaded.
qzv::gfx::TypefaceRef makeVariableTypeface(float weight, float width, float slant);

// The process's font collection, built on the first call: the typefaces of ids 0, 2, 1, 3, 4, 5,
// 6, 7, 8, 9, 13 and 11 under their family names (10 and 12 are not registered), beside the
// system's fonts, which serve every other name and character.
std::shared_ptr<qzv::gfx::FontCollection> buildFontCollection();

// A text style: value type, copied into painter data and read on the render thread.
struct WYNTextStyle
{
    WYNTextStyle();
    WYNTextStyle(int32_t fontId, uint32_t colour, int32_t alignment, uint32_t outlineColour, int32_t outlineWidth,
                 float size, const std::vector<qzv::gfx::VariationCoordinate>& variation = {});

    int32_t mFontId = 0;
    qzv::gfx::Font mFont;
    float mSize = 24.0f;
    uint32_t mColour = 0xff111111;        // ARGB
    int32_t mAlignment = 1;               // 0 left, 1 centre, 2 right
    uint32_t mOutlineColour = 0xff111111; // ARGB, stroked under the fill
    int32_t mOutlineWidth = 0;            // pixels; 0 = no outline
};
