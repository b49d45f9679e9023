/*
 * Maps font ids to typefaces and family names, and builds the text styles and the shared font
 * collection on top of them. Ids 0 to 2 and 7 to 11 are instances of the variable font file, 3 to
 * 5 share one embedded face, 6 and 12 have an embedded face each, and 13 comes from the second
 * font file. getTypeface keeps each face in a function-local static, so a load that fails on first
 * use stays null until the process ends.
 */
#include "ui/text/WYNFonts.h"

#include "dsp/QZVBinaryData.h"
#include "platform/ResourceFolder.h"
#include "productdef/WYProductConstants.h"

#include <juce_core/juce_core.h>

#include <filesystem>

using qzv::gfx::fourCharTag;
using qzv::gfx::TypefaceRef;

namespace
{

// Axis values of the variable-font ids: weight, width, slant.
struct Instance
{
    float weight, width, slant;
};

// Id 0 has no case of its own and takes the default: weight 600, width 90, no slant.
constexpr Instance variableInstance(int32_t id)
{
    switch (id)
    {
        case 1: return {500, 90, -10};
        case 2: return {800, 100, 0};
        case 7: return {800, 60, 0};
        case 8: return {800, 50, 0};
        case 9: return {500, 50, -10};
        case 10: return {550, 80, 0};
        case 11: return {700, 50, 0};
        default: return {600, 90, 0};
    }
}

TypefaceRef embeddedTypeface(const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName, size);
    // A negative size is passed on as 0, since the cast to size_t would turn it into a huge
    // length.
    return qzv::gfx::Typeface::makeFromData(data, size_t(size > 0 ? size : 0));
}

template <int32_t Id>
TypefaceRef variableIdTypeface()
{
    // Each Id instantiates its own static and so caches its own face. C++ runs such an initialiser
    // once, even when several threads make the first call together.
    static const TypefaceRef face = [] {
        constexpr Instance i = variableInstance(Id);
        return makeVariableTypeface(i.weight, i.width, i.slant);
    }();
    return face;
}

} // namespace

int32_t normaliseFontId(int32_t fontId)
{
    // 13 stays 13, while 14 and -1 both become 0, so the result can index a table of kFontIdCount
    // entries.
    return fontId >= 0 && fontId < kFontIdCount ? fontId : 0;
}

const char* fontFamilyName(int32_t fontId)
{
    return fontFamilyNames[size_t(normaliseFontId(fontId))];
}

std::string fontAssetPath(int index)
{
    std::filesystem::path folder = qzv::files::environmentPath("QZV_ASSETS_DIR");
    if (folder.empty())
        folder = qzv::files::resourceFolder();
    // The product's file names (".textv.1", ".text2v.1"), in our folder.
    const std::string& productPath = assetFontPaths.at(size_t(index));
    // Only the last component of the product's path is kept, so "a/b.ttf" becomes b.ttf directly
    // inside the chosen folder.
    return (folder / std::filesystem::path(productPath).filename()).string();
}

bool variationClonesAllowed()
{
    const auto os = juce::SystemStats::getOperatingSystemType();
    // Both ends count: 10.7 and 10.14 are refused, 10.15 is allowed.
    return !(os >= juce::SystemStats::MacOSX_10_7 && os <= juce::SystemStats::MacOSX_10_14);
}

TypefaceRef makeVariableTypeface(float weight, float width, float slant)
{
    TypefaceRef base = qzv::gfx::Typeface::makeFromFile(fontAssetPath(0), 0);
    // Where clones are refused, the variable ids all get the file's base face, whatever their axis
    // values.
    if (base == nullptr || !variationClonesAllowed())
        return base;
    return base->makeClone({{fourCharTag('w', 'g', 'h', 't'), weight},
                            {fourCharTag('w', 'd', 't', 'h'), width},
                            {fourCharTag('s', 'l', 'n', 't'), slant}});
}

TypefaceRef getTypeface(int32_t fontId)
{
    switch (normaliseFontId(fontId))
    {
        case 1: return variableIdTypeface<1>();
        case 2: return variableIdTypeface<2>();
        case 3:
        case 4:
        case 5:
        {
            static const TypefaceRef numbers = embeddedTypeface("QzvNumbersCompressed_ttf");
            return numbers;
        }
        case 6:
        {
            static const TypefaceRef symbols = embeddedTypeface("PluginSymbols_otf");
            return symbols;
        }
        case 7: return variableIdTypeface<7>();
        case 8: return variableIdTypeface<8>();
        case 9: return variableIdTypeface<9>();
        case 10: return variableIdTypeface<10>();
        case 11: return variableIdTypeface<11>();
        case 12:
        {
            static const TypefaceRef custom = embeddedTypeface("CustomEmbedFont_ttf");
            return custom;
        }
        case 13:
        {
            static const TypefaceRef second = qzv::gfx::Typeface::makeFromFile(fontAssetPath(1), 0);
            return second;
        }
        // Only id 0 arrives here: 1 to 13 have their cases and normaliseFontId has turned the rest
        // into 0.
        default: return variableIdTypeface<0>();
    }
}

std::shared_ptr<qzv::gfx::FontCollection> buildFontCollection()
{
    static const std::shared_ptr<qzv::gfx::FontCollection> collection = [] {
        auto fonts = std::make_shared<qzv::gfx::FontCollection>();
        for (int32_t id : {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 13, 11})
            fonts->registerTypeface(getTypeface(id), fontFamilyName(id)); // a null typeface registers nothing
        return fonts;
    }();
    return collection;
}

WYNTextStyle::WYNTextStyle() : WYNTextStyle(0, 0xff111111, 1, 0xff111111, 0, 24.0f) {}

WYNTextStyle::WYNTextStyle(int32_t fontId, uint32_t colour, int32_t alignment, uint32_t outlineColour,
                           int32_t outlineWidth, float size,
                           const std::vector<qzv::gfx::VariationCoordinate>& variation)
    : mFontId(fontId),
      mSize(qzv::gfx::clampTextSize(size)),
      mColour(colour),
      mAlignment(alignment),
      mOutlineColour(outlineColour),
      mOutlineWidth(outlineWidth)
{
    // mFontId keeps the id as given. An id of 20 stays 20 there, but getTypeface and
    // fontFamilyName both treat it as 0, so face and family still match.
    TypefaceRef face = getTypeface(fontId);
    if (face != nullptr && !variation.empty() && variationClonesAllowed())
        face = face->makeClone(variation);
    // Built from the clamped mSize, not the size argument, so the font agrees with the size that
    // paragraphs read from the style.
    mFont = qzv::gfx::Font(std::move(face), mSize);
}
