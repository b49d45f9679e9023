#pragma once
// The fonts paragraphs find by family name: our typefaces registered with a private fontconfig
// configuration as application fonts under names we choose, beside every system font, and the
// Pango font map over that configuration. Pango's font map and its fonts are not thread-safe, so
// every Pango call on a collection's map runs under the collection's lock.

#include "platform/gfx/text/Typeface.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace qzv::gfx {

class FontCollection {
public:
    FontCollection();
    ~FontCollection();
    FontCollection(const FontCollection&) = delete;
    FontCollection& operator=(const FontCollection&) = delete;

    // Registers the typeface (at its variation coordinates, synthetic width and slant included)
    // under `family`. Fontconfig and Pango open fonts by file, so a typeface made from memory is
    // written to a private temporary file first (removed with the collection). False for a null
    // typeface or when fontconfig refuses it; paragraphs then fall back to system fonts.
    bool registerTypeface(const TypefaceRef& typeface, const std::string& family);
    bool hasFamily(const std::string& family) const;
    std::vector<std::string> families() const;

    // Pango's font map for this collection; use it only under mutex().
    PangoFontMap* fontMap() const;
    std::mutex& mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    FcConfig* config_ = nullptr;
    mutable PangoFontMap* fontMap_ = nullptr;
    std::string tempDir_;
    std::vector<std::string> tempFiles_;
    std::vector<std::string> families_;
};

}  // namespace qzv::gfx
