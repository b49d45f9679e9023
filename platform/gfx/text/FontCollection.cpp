#include "platform/gfx/text/FontCollection.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <unistd.h>

namespace qzv::gfx {

namespace {

std::string tagText(uint32_t tag) {
    return {char(tag >> 24), char((tag >> 16) & 0xff), char((tag >> 8) & 0xff), char(tag & 0xff)};
}

}  // namespace

FontCollection::FontCollection() {
    // A configuration of our own: the system fonts, plus the application fonts we add. The
    // process's default configuration stays untouched.
    config_ = FcInitLoadConfigAndFonts();
}

FontCollection::~FontCollection() {
    if (fontMap_)
        g_object_unref(fontMap_);
    if (config_)
        FcConfigDestroy(config_);
    for (const std::string& f : tempFiles_)
        std::remove(f.c_str());
    if (!tempDir_.empty())
        rmdir(tempDir_.c_str());
}

bool FontCollection::registerTypeface(const TypefaceRef& typeface, const std::string& family) {
    if (!typeface || !config_)
        return false;
    std::lock_guard lock(mutex_);
    std::string file = typeface->filePath();
    if (file.empty()) {
        if (tempDir_.empty()) {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzv-fonts-XXXXXX";
            if (!mkdtemp(pattern.data()))
                return false;
            tempDir_ = pattern;
        }
        file = tempDir_ + "/face" + std::to_string(tempFiles_.size()) + ".font";
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(typeface->bytes().data()), std::streamsize(typeface->bytes().size()));
        if (!out)
            return false;
        tempFiles_.push_back(file);
    }

    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), unsigned(typeface->faceIndex()), nullptr, &count);
    if (!pattern)
        return false;
    // Found by our name only, and as the regular upright member of it, whatever the face says.
    FcPatternDel(pattern, FC_FAMILY);
    FcPatternDel(pattern, FC_FAMILYLANG);
    FcPatternDel(pattern, FC_FULLNAME);
    FcPatternDel(pattern, FC_POSTSCRIPT_NAME);
    FcPatternDel(pattern, FC_WEIGHT);
    FcPatternDel(pattern, FC_SLANT);
    FcPatternDel(pattern, FC_WIDTH);
    FcPatternDel(pattern, FC_STYLE);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>("Regular"));

    // The instance: axes the face has go to the shaper and rasteriser as variations; a synthetic
    // width and slant as the font matrix.
    const std::vector<VariationAxis> axes = typeface->axes();
    std::ostringstream variations;
    variations.imbue(std::locale::classic()); // fontconfig reads "wght=450.5" with a point
    for (const VariationCoordinate& c : typeface->coordinates()) {
        if (std::any_of(axes.begin(), axes.end(), [&](const VariationAxis& a) { return a.tag == c.axis; })) {
            if (variations.tellp() > 0)
                variations << ',';
            variations << tagText(c.axis) << '=' << c.value;
        }
    }
    if (variations.tellp() > 0)
        FcPatternAddString(pattern, FC_FONT_VARIATIONS, reinterpret_cast<const FcChar8*>(variations.str().c_str()));
    if (typeface->syntheticWidth() != 1.0f || typeface->syntheticSkew() != 0.0f) {
        FcMatrix m;
        FcMatrixInit(&m);
        m.xx = typeface->syntheticWidth();
        m.xy = typeface->syntheticWidth() * typeface->syntheticSkew();
        FcPatternAddMatrix(pattern, FC_MATRIX, &m);
    }

    FcFontSet* appFonts = FcConfigGetFonts(config_, FcSetApplication);
    if (!appFonts) {
        // Fontconfig makes the application set only inside its add functions, and offers no
        // call that adds a pattern of ours. Adding a folder that does not exist makes the empty
        // set and adds nothing to it.
        FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>("/nonexistent-qzv-font-folder"));
        appFonts = FcConfigGetFonts(config_, FcSetApplication);
    }
    if (!appFonts || !FcFontSetAdd(appFonts, pattern)) {
        FcPatternDestroy(pattern);
        return false;
    }
    families_.push_back(family);
    if (fontMap_)
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap_));
    return true;
}

bool FontCollection::hasFamily(const std::string& family) const {
    std::lock_guard lock(mutex_);
    return std::find(families_.begin(), families_.end(), family) != families_.end();
}

std::vector<std::string> FontCollection::families() const {
    std::lock_guard lock(mutex_);
    return families_;
}

PangoFontMap* FontCollection::fontMap() const {
    if (!fontMap_) {
        fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (fontMap_ && config_)
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    }
    return fontMap_;
}

}  // namespace qzv::gfx
