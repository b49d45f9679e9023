/*
 * Opens scalable sfnt fonts through FreeType from a file, a memory block or fontconfig's default
 * choice, and answers with metrics, glyph indices, advances and outlines in em units. The
 * factories and makeClone all go through openFace, which checks the table directory before
 * FreeType sees the bytes and fixes the face at one pixel size. A clone reopens the same shared
 * bytes at other axis values, so each typeface has its own FT_Face, lock and outline cache. Glyph
 * loads take the typeface's lock, while opening and closing a face takes the library's.
 */
#include "platform/gfx/text/TypefaceImpl.h"

#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>

namespace qzv::gfx {

namespace {

// Outlines are taken at this pixel size and kept in em units; text draws without hinting, so
// they scale linearly to any size.
constexpr int kOutlineReferenceSize = 64;

// Starts at 1, so the first id differs from the 0 an Impl holds by default. An open that fails
// after taking an id does not give it back, so ids can have gaps.
std::atomic<uint32_t> nextTypefaceId{1};

// Reads big-endian, the byte order of sfnt files. It checks no bounds, so the caller must know
// that at + 3 lies inside the data.
uint32_t readU32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// FreeType accepts a face whose later tables are cut off and fails only when a glyph is loaded.
// Every table the directory lists must lie inside the data, so a truncated file is no font.
bool tablesInside(const std::vector<uint8_t>& d, size_t dirOffset) {
    if (dirOffset + 12 > d.size())
        return false;
    // The directory is a 12-byte header, with the table count in bytes 4 and 5, then 16 bytes per
    // table. Ten tables at offset 0 need 12 + 160 = 172 bytes before any record may be read.
    const size_t numTables = (size_t(d[dirOffset + 4]) << 8) | d[dirOffset + 5];
    if (numTables == 0 || dirOffset + 12 + numTables * 16 > d.size())
        return false;
    for (size_t t = 0; t < numTables; ++t) {
        const size_t rec = dirOffset + 12 + t * 16;
        // Offsets count from the start of the data, not from dirOffset, which matters inside a
        // collection. The sum is taken in 64 bits, because in 32 bits a large offset plus length
        // could wrap round and pass the check.
        const uint64_t offset = readU32(d, rec + 8), length = readU32(d, rec + 12);
        if (offset + length > d.size())
            return false;
    }
    return true;
}

bool completeFont(const std::vector<uint8_t>& d, int index) {
    if (d.size() < 12)
        return false;
    const uint32_t tag = readU32(d, 0);
    // A collection keeps one 32-bit directory offset per face after its 12-byte header, so face 2
    // has its offset at byte 12 + 2 * 4 = 20. The whole list must fit before an entry is read.
    if (tag == fourCharTag('t', 't', 'c', 'f')) {
        const size_t count = readU32(d, 8);
        if (index < 0 || size_t(index) >= count || 12 + count * 4 > d.size())
            return false;
        return tablesInside(d, readU32(d, 12 + size_t(index) * 4));
    }
    // A single font has its directory at byte 0. The index is not looked at here and goes on to
    // FreeType as given.
    if (tag == 0x00010000u || tag == fourCharTag('O', 'T', 'T', 'O') || tag == fourCharTag('t', 'r', 'u', 'e'))
        return tablesInside(d, 0);
    return false;  // only sfnt fonts are used here
}

struct OutlineSink {
    GlyphOutline* out;
    float scale;       // 26.6 pixels at the reference size -> em
    float widthScale;
    float skew;
    Point map(const FT_Vector* v) const {
        // FreeType is y up; ours is y down. Skew leans the glyph by its height above the baseline.
        const float x = float(v->x) * scale, y = float(v->y) * scale;
        // With the scale of 1/4096 that glyphOutline passes, a point 2048 units above the baseline
        // gets y = -0.5. A skew of 0.2 moves it 0.1 em to the right, and the width scale then
        // applies to the skewed x.
        return {(x + skew * y) * widthScale, -y};
    }
};

// FreeType starts each contour with a move and reports no close, so a move first closes the
// contour before it; glyphOutline closes the last one. Returning 0 lets the decomposition go on.
int moveToFn(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (!s->out->verbs.empty() && s->out->verbs.back() != PathVerb::Close)
        s->out->verbs.push_back(PathVerb::Close);
    s->out->verbs.push_back(PathVerb::Move);
    s->out->points.push_back(s->map(to));
    return 0;
}
int lineToFn(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->out->verbs.push_back(PathVerb::Line);
    s->out->points.push_back(s->map(to));
    return 0;
}
// Control points are stored before the end point, the order in which appendTo takes them back;
// cubicToFn does the same.
int conicToFn(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->out->verbs.push_back(PathVerb::Quad);
    s->out->points.push_back(s->map(c));
    s->out->points.push_back(s->map(to));
    return 0;
}
int cubicToFn(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->out->verbs.push_back(PathVerb::Cubic);
    s->out->points.push_back(s->map(c1));
    s->out->points.push_back(s->map(c2));
    s->out->points.push_back(s->map(to));
    return 0;
}

std::unique_ptr<Typeface::Impl> openFace(std::shared_ptr<const std::vector<uint8_t>> data, const std::string& path,
                                         int index) {
    if (!data || !completeFont(*data, index))
        return nullptr;
    auto impl = std::make_unique<Typeface::Impl>();
    impl->data = std::move(data);
    impl->path = path;
    impl->index = index;
    impl->id = nextTypefaceId.fetch_add(1);
    {
        std::lock_guard lock(freeTypeLibraryMutex());
        // FreeType does not copy this memory and reads from it as long as the face lives, so
        // impl->data must outlive impl->face.
        if (FT_New_Memory_Face(freeTypeLibrary(), impl->data->data(), FT_Long(impl->data->size()), index, &impl->face) != 0)
            return nullptr;
    }
    // The metrics divide by units_per_EM, so a zero is refused here. The pixel size set now holds
    // for later glyph loads, and a width of 0 means the same as the height. Impl does not close
    // its face itself, so this failure path has to.
    if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0 || impl->face->num_glyphs <= 0 ||
        FT_Set_Pixel_Sizes(impl->face, 0, kOutlineReferenceSize) != 0) {
        std::lock_guard lock(freeTypeLibraryMutex());
        FT_Done_Face(impl->face);
        return nullptr;
    }
    return impl;
}

}  // namespace

FT_Library freeTypeLibrary() {
    // Made once, never released: faces may outlive any static owner at exit.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        FT_Init_FreeType(&lib);
        return lib;
    }();
    return library;
}

std::mutex& freeTypeLibraryMutex() {
    static std::mutex m;
    return m;
}

void GlyphOutline::appendTo(Path& out, float size, float x, float y) const {
    // Index of the next unread point. Moves and lines take one point, quads two, cubics three and
    // closes none, so verbs and points must be built in step.
    size_t pi = 0;
    const auto at = [&](size_t i) { return Point{x + points[i].x * size, y + points[i].y * size}; };
    for (PathVerb v : verbs) {
        switch (v) {
        case PathVerb::Move: out.moveTo(at(pi)); pi += 1; break;
        case PathVerb::Line: out.lineTo(at(pi)); pi += 1; break;
        case PathVerb::Quad: {
            const Point c = at(pi), e = at(pi + 1);
            out.quadTo(c.x, c.y, e.x, e.y);
            pi += 2;
            break;
        }
        case PathVerb::Cubic: {
            const Point c1 = at(pi), c2 = at(pi + 1), e = at(pi + 2);
            out.cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
            pi += 3;
            break;
        }
        case PathVerb::Conic: break;  // FreeType has no conics
        case PathVerb::Close: out.close(); break;
        }
    }
}

Typeface::Typeface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Typeface::~Typeface() {
    // The HarfBuzz font is a view of the face, so it goes first. The typeface's hold on the font
    // bytes ends only after this body, when impl_ is destroyed, so FT_Done_Face still finds them.
    if (impl_->hbFont)
        hb_font_destroy(impl_->hbFont);
    std::lock_guard lock(freeTypeLibraryMutex());
    FT_Done_Face(impl_->face);
}

std::shared_ptr<const Typeface> Typeface::makeFromFile(const std::string& path, int index) {
    // One read of the whole file: a byte-wise stream copy costs more than shaping the first
    // paragraph does.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    // The stream was opened at its end, so this is the file size. A failed tellg gives -1 and is
    // refused below together with an empty file.
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size)))
        return nullptr;
    auto impl = openFace(std::move(bytes), path, index);
    return impl ? std::shared_ptr<const Typeface>(new Typeface(std::move(impl))) : nullptr;
}

std::shared_ptr<const Typeface> Typeface::makeFromData(const void* data, size_t size, int index) {
    if (data == nullptr)
        return nullptr;
    const auto* p = static_cast<const uint8_t*>(data);
    auto impl = openFace(std::make_shared<std::vector<uint8_t>>(p, p + size), "", index);
    return impl ? std::shared_ptr<const Typeface>(new Typeface(std::move(impl))) : nullptr;
}

std::shared_ptr<const Typeface> Typeface::defaultTypeface() {
    // Made on first use, once even when several threads arrive together. A null result is kept
    // too, so a failed lookup is not tried again.
    static const std::shared_ptr<const Typeface> face = []() -> std::shared_ptr<const Typeface> {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::shared_ptr<const Typeface> tf;
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The file string belongs to match, so the face is loaded before the pattern is
            // destroyed. Without an FC_INDEX value the index stays 0.
            tf = makeFromFile(reinterpret_cast<const char*>(file), index);
        }
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return tf;
    }();
    return face;
}

std::shared_ptr<const Typeface> Typeface::makeClone(const std::vector<VariationCoordinate>& newCoords) const {
    auto impl = openFace(impl_->data, impl_->path, impl_->index);
    if (!impl)
        return nullptr;
    // Axes not named keep this instance's values.
    std::vector<VariationCoordinate> coords = impl_->coords;
    // When newCoords names an axis twice, the later value wins.
    for (const VariationCoordinate& c : newCoords) {
        auto it = std::find_if(coords.begin(), coords.end(), [&](const VariationCoordinate& o) { return o.axis == c.axis; });
        if (it != coords.end())
            it->value = c.value;
        else
            coords.push_back(c);
    }
    impl->coords = coords;
    const std::vector<VariationAxis> faceAxes = axes();
    std::vector<FT_Fixed> design;
    // FreeType takes one 16.16 value per axis in the face's own order, so the list starts from the
    // defaults and the loop below overwrites the named slots. A weight of 650 becomes 650 * 65536
    // = 42598400.
    for (const VariationAxis& a : faceAxes)
        design.push_back(FT_Fixed(std::lround(a.defaultValue * 65536.0f)));
    bool anyAxis = false;
    for (const VariationCoordinate& c : coords) {
        // Such a value stays listed in coordinates() but has no effect; clamp would let a NaN
        // through.
        if (!std::isfinite(c.value))
            continue;
        auto it = std::find_if(faceAxes.begin(), faceAxes.end(), [&](const VariationAxis& a) { return a.tag == c.axis; });
        if (it != faceAxes.end()) {
            design[size_t(it - faceAxes.begin())] = FT_Fixed(std::lround(std::clamp(c.value, it->minimum, it->maximum) * 65536.0f));
            anyAxis = true;
        } else if (c.axis == fourCharTag('w', 'd', 't', 'h')) {
            impl->widthScale = std::clamp(c.value, 25.0f, 200.0f) / 100.0f;
        } else if (c.axis == fourCharTag('s', 'l', 'n', 't')) {
            // A slant of -10 gives tan(10 degrees), about 0.176, which leans the glyph to the
            // right. The clamp keeps the skew between about -1 and 1.
            impl->skew = std::tan(-std::clamp(c.value, -45.0f, 45.0f) * 3.14159265f / 180.0f);
        }
    }
    if (anyAxis)
        FT_Set_Var_Design_Coordinates(impl->face, FT_UInt(design.size()), design.data());
    return std::shared_ptr<const Typeface>(new Typeface(std::move(impl)));
}

std::string Typeface::familyName() const {
    return impl_->face->family_name ? impl_->face->family_name : "";
}

int Typeface::unitsPerEm() const { return impl_->face->units_per_EM; }

float Typeface::capHeightEm() const {
    std::lock_guard lock(impl_->mutex);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(impl_->face, FT_SFNT_OS2));
    // The OS/2 table has sCapHeight from version 2 on. Otherwise the height is estimated from the
    // ascender: 800 of 1000 units gives 0.7 * 0.8 = 0.56.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0)
        return float(os2->sCapHeight) / float(impl_->face->units_per_EM);
    return 0.7f * float(impl_->face->ascender) / float(impl_->face->units_per_EM);
}

// FreeType's metrics are y up, hence the sign change: with 1000 units per em, an ascender of 800
// gives -0.8 and a descender of -200 gives 0.2.
float Typeface::ascentEm() const { return -float(impl_->face->ascender) / float(impl_->face->units_per_EM); }
float Typeface::descentEm() const { return -float(impl_->face->descender) / float(impl_->face->units_per_EM); }

uint32_t Typeface::glyphForCodePoint(char32_t cp) const {
    std::lock_guard lock(impl_->mutex);
    return FT_Get_Char_Index(impl_->face, FT_ULong(cp));
}

std::vector<VariationAxis> Typeface::axes() const {
    std::vector<VariationAxis> out;
    std::lock_guard lock(impl_->mutex);
    if (!FT_HAS_MULTIPLE_MASTERS(impl_->face))
        return out;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(impl_->face, &mm) != 0)
        return out;
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& a = mm->axis[i];
        out.push_back({uint32_t(a.tag), float(a.minimum) / 65536.0f, float(a.def) / 65536.0f, float(a.maximum) / 65536.0f});
    }
    // FT_Get_MM_Var allocated mm, and it must be released through the library the face belongs to.
    FT_Done_MM_Var(freeTypeLibrary(), mm);
    return out;
}

const std::vector<VariationCoordinate>& Typeface::coordinates() const { return impl_->coords; }
float Typeface::syntheticWidth() const { return impl_->widthScale; }
float Typeface::syntheticSkew() const { return impl_->skew; }
const std::string& Typeface::filePath() const { return impl_->path; }
const std::vector<uint8_t>& Typeface::bytes() const { return *impl_->data; }
int Typeface::faceIndex() const { return impl_->index; }
uint32_t Typeface::uniqueId() const { return impl_->id; }

std::shared_ptr<const GlyphOutline> Typeface::glyphOutline(uint32_t glyph) const {
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->outlines.find(glyph); it != impl_->outlines.end())
        return it->second;
    auto outline = std::make_shared<GlyphOutline>();
    FT_Face face = impl_->face;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Funcs funcs{moveToFn, lineToFn, conicToFn, cubicToFn, 0, 0};
        OutlineSink sink{outline.get(), 1.0f / (64.0f * kOutlineReferenceSize), impl_->widthScale, impl_->skew};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
        if (!outline->verbs.empty() && outline->verbs.back() != PathVerb::Close)
            outline->verbs.push_back(PathVerb::Close);
    }
    // A glyph that fails to load or has no outline is cached as an empty one, so later calls do
    // not load it again.
    impl_->outlines.emplace(glyph, outline);
    return outline;
}

float Typeface::glyphAdvanceEm(uint32_t glyph) const {
    std::lock_guard lock(impl_->mutex);
    if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return 0.0f;
    // linearHoriAdvance is the unhinted advance in 16.16 pixels: 2097152 is 32 pixels, or 0.5 em
    // at the reference size of 64. The skew leaves advances unchanged.
    return float(impl_->face->glyph->linearHoriAdvance) / 65536.0f / float(kOutlineReferenceSize) * impl_->widthScale;
}

}  // namespace qzv::gfx
