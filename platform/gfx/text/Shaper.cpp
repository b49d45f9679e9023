/*
 * Turns one line of UTF-8 into positioned glyph runs and delivers them to a handler. Each code
 * point gets a bidi level, a script and a face; neighbours that agree in all three form a run, and
 * the runs are put in visual order and shaped. Shaping is complete before the first handler call,
 * so a handler hears nothing when an error status is returned. Fallback faces sit in a
 * process-wide cache under one mutex, while each face's own mutex guards its HarfBuzz font.
 */
#include "platform/gfx/text/Shaper.h"

#include "platform/gfx/text/TypefaceImpl.h"
#include "platform/gfx/text/Utf8.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qzv::gfx {

namespace {

// The faces are kept at this pixel size (Typeface.cpp); HarfBuzz works in 26.6 units of it.
constexpr float kReferenceSize = 64.0f;

// Fallback faces by (request, character), and loaded fallback files, for the whole process.
struct FallbackCache {
    std::mutex mutex;
    // Keyed by path and face index, as one font file can hold several faces. A null result is
    // stored too, so a file that failed to load is not tried again.
    std::map<std::pair<std::string, int>, TypefaceRef> files;
    std::unordered_map<std::string, TypefaceRef> byKey;  // request + code point -> face (null: none)
};

FallbackCache& fallbackCache() {
    static FallbackCache cache;
    return cache;
}

TypefaceRef findFallback(char32_t cp, const FallbackRequest& request) {
    FallbackCache& cache = fallbackCache();
    // The separator keeps the numbers apart: without it weight 100 with character 1234 and weight
    // 1001 with character 234 would share a key.
    const std::string key = request.family + '\x1f' + std::to_string(request.weight) + '\x1f' + std::to_string(uint32_t(cp));
    // Held through the search and the file loading, so two threads never look up the same
    // character twice; others wait meanwhile. The mutex is not recursive, so nothing called below
    // may come back here.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.byKey.find(key); it != cache.byKey.end())
        return it->second;

    TypefaceRef found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    // Fontconfig has its own weight scale, on which an OpenType weight of 700 is 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(cp));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // Both substitutions must come before the sort: they apply the configured aliases and fill in
    // the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // Sorted by closeness to the pattern. Trimming drops fonts that add no characters beyond those
    // already covered by earlier ones.
    if (FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcCharSet* cs = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            // Checking the listed character set first avoids opening files that cannot help.
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, FcChar32(cp)))
                continue;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // The file string belongs to the font set, so it is copied before the set is
            // destroyed. The index stays 0 when the pattern names none.
            auto fileKey = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
            auto it = cache.files.find(fileKey);
            if (it == cache.files.end())
                it = cache.files.emplace(fileKey, Typeface::makeFromFile(fileKey.first, index)).first;
            // The loaded face has the last word; if loading failed or the glyph is absent, the
            // next font is tried.
            if (it->second && it->second->hasGlyph(cp))
                found = it->second;
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    // Misses are stored as null, so a character no font covers costs one search until
    // purgeCaches().
    cache.byKey.emplace(key, found);
    return found;
}

struct CodePoint {
    char32_t cp;
    size_t byte;  // offset of its first byte
};

// One stretch for a single HarfBuzz call, which accepts only one direction, script and font.
struct Run {
    size_t first, last;  // code point range [first, last)
    uint8_t level;
    hb_script_t script;
    TypefaceRef face;
};

// True for characters that must share the face of the one before them, or HarfBuzz could not
// combine the two. The zero width joiner and the emoji skin tone modifiers are not marks by
// category, so they are listed by code point.
bool continuesCluster(char32_t cp) {
    const hb_unicode_general_category_t gc = hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
    return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0x1F3FB && cp <= 0x1F3FF);
}

// Created on first use and kept in the Impl. The mutex must stay locked while the returned font is
// used, not just during this call.
hb_font_t* hbFontOf(const Typeface& face) {
    Typeface::Impl& impl = face.impl();  // caller holds impl.mutex
    if (!impl.hbFont) {
        impl.hbFont = hb_ft_font_create_referenced(impl.face);
        hb_ft_font_set_load_flags(impl.hbFont, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    }
    return impl.hbFont;
}

}  // namespace

void Shaper::purgeCaches() {
    FallbackCache& cache = fallbackCache();
    std::lock_guard lock(cache.mutex);
    // Remembered misses go as well, so characters that had no face are searched for again.
    cache.byKey.clear();
}

Shaper::Status Shaper::shape(std::string_view utf8In, const Font& font, const std::vector<FontFeature>& features,
                             float /*width*/, RunHandler& handler, uint8_t bidiLevel, const FallbackRequest& fallback) {
    // RunInfo::text views this local string, so a handler that needs the text after shape()
    // returns must copy it.
    const std::string text = sanitizeUtf8(utf8In);
    const TypefaceRef primary = font.typefaceOrDefault();
    if (!primary)
        return Status::NoFont;

    std::vector<CodePoint> cps;
    for (size_t pos = 0; pos < text.size();) {
        const size_t at = pos;
        cps.push_back({nextCodePoint(text, pos), at});
    }
    const size_t n = cps.size();

    // Bidirectional levels.
    std::vector<FriBidiLevel> levels(n, 0);
    // Empty text skips FriBidi but still reaches the handler as a line without runs, with status
    // Ok.
    if (n > 0) {
        std::vector<FriBidiChar> chars(n);
        for (size_t i = 0; i < n; ++i)
            chars[i] = FriBidiChar(cps[i].cp);
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        fribidi_get_bidi_types(chars.data(), FriBidiStrIndex(n), types.data());
        fribidi_get_bracket_types(chars.data(), FriBidiStrIndex(n), types.data(), brackets.data());
        // kAutoLevel is even, so it has to be tested before the parity. Other levels count only as
        // odd or even: 3 acts like 1.
        FriBidiParType dir = bidiLevel == kAutoLevel ? FRIBIDI_PAR_ON : (bidiLevel & 1) ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
        // The result is the highest level plus one, so 0 means failure and not a line at level 0.
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), FriBidiStrIndex(n), &dir, levels.data()) == 0)
            return Status::NoBidi;
    }

    // Scripts: common and inherited characters join the script around them.
    hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(n, HB_SCRIPT_COMMON);
    hb_script_t current = HB_SCRIPT_COMMON;
    // Each character without a script of its own takes the last real script seen, so a space after
    // Hebrew counts as Hebrew.
    for (size_t i = 0; i < n; ++i) {
        const hb_script_t s = hb_unicode_script(ufuncs, cps[i].cp);
        if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN)
            current = s;
        scripts[i] = current;
    }
    // Once a real script is seen, `current` never returns to common, so only a leading stretch can
    // be left. It takes the script that follows: in "(a" the bracket becomes Latin. Text with no
    // real script stays common.
    for (size_t i = 0; i < n && scripts[i] == HB_SCRIPT_COMMON; ++i) {
        size_t j = i;
        while (j < n && scripts[j] == HB_SCRIPT_COMMON)
            ++j;
        const hb_script_t next = j < n ? scripts[j] : HB_SCRIPT_COMMON;
        for (size_t k = i; k < j; ++k)
            scripts[k] = next;
        break;
    }

    // Faces: the font's own, or a fallback for a character it lacks; marks and joiners stay
    // with the character before them.
    std::vector<TypefaceRef> faces(n);
    for (size_t i = 0; i < n; ++i) {
        // A mark at the very start has nothing to join and picks a face like any other character.
        if (i > 0 && continuesCluster(cps[i].cp)) {
            faces[i] = faces[i - 1];
            continue;
        }
        faces[i] = primary;
        // Control characters below 0x20 never trigger a search. When no fallback is found the
        // primary face stays.
        if (!primary->hasGlyph(cps[i].cp) && cps[i].cp >= 0x20) {
            if (TypefaceRef fb = findFallback(cps[i].cp, fallback))
                faces[i] = fb;
        }
    }

    // Runs of one level, script and face, in logical order...
    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        if (runs.empty() || runs.back().level != levels[i] || runs.back().script != scripts[i] || runs.back().face != faces[i])
            runs.push_back({i, i + 1, uint8_t(levels[i]), scripts[i], faces[i]});
        else
            runs.back().last = i + 1;
    }
    // ...then in visual order: from the highest level down to the lowest odd one, every sequence
    // of runs at that level or above is reversed.
    if (!runs.empty()) {
        // 255 stands for "no odd level": the reversing loop then ends at once and logical order is
        // kept.
        uint8_t highest = 0, lowestOdd = 255;
        for (const Run& r : runs) {
            highest = std::max(highest, r.level);
            if (r.level & 1)
                lowestOdd = std::min(lowestOdd, r.level);
        }
        // With levels 0 1 2 1 0 for runs A B C D E, level 2 reverses C alone and level 1 reverses
        // B C D, giving A D C B E. Only whole runs move here; HarfBuzz already returns the glyphs
        // of a right-to-left run in visual order.
        for (int level = highest; level >= int(lowestOdd) && level > 0; --level) {
            for (size_t i = 0; i < runs.size();) {
                if (runs[i].level < level) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < runs.size() && runs[j].level >= level)
                    ++j;
                std::reverse(runs.begin() + long(i), runs.begin() + long(j));
                i = j;
            }
        }
    }

    // Shape each run.
    struct Shaped {
        RunInfo info;
        std::vector<uint32_t> glyphs, clusters;
        std::vector<Point> offsets;
    };
    std::vector<Shaped> shaped(runs.size());
    hb_buffer_t* buffer = hb_buffer_create();
    // Converts 26.6 units at the reference size to the font's size: at size 16 the scale is 16 /
    // 4096, so an advance of 2048 becomes 8.
    const float scale = font.size() / (kReferenceSize * 64.0f);
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const size_t begin = cps[run.first].byte;
        const size_t end = run.last < n ? cps[run.last].byte : text.size();
        // Clearing also drops direction, script and language, so they are set anew for each run.
        hb_buffer_clear_contents(buffer);
        // Passes the whole text with the run's range, so HarfBuzz sees the neighbouring
        // characters, which matters for joining scripts. Clusters come out as byte offsets into
        // the full text.
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(begin), int(end - begin));
        hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, run.script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        // Marks keep cluster values of their own instead of being merged into their base
        // character's.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        std::vector<hb_feature_t> hbFeatures;
        for (const FontFeature& f : features)
            if (f.start < end && f.end > begin)
                hbFeatures.push_back({f.tag, f.value, unsigned(f.start), unsigned(f.end)});
        const float widthScale = run.face->syntheticWidth();
        Shaped& out = shaped[r];
        {
            // Covers both creating and using the shared HarfBuzz font. The results are in the
            // local buffer, so they are read after unlocking.
            std::lock_guard lock(run.face->impl().mutex);
            hb_shape(hbFontOf(*run.face), buffer, hbFeatures.data(), unsigned(hbFeatures.size()));
        }
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        float penX = 0.0f, penY = 0.0f;
        for (unsigned g = 0; g < count; ++g) {
            out.glyphs.push_back(infos[g].codepoint);
            out.clusters.push_back(infos[g].cluster);
            // HarfBuzz's y axis points up and the output's down, hence the subtraction. An offset
            // moves this glyph only, while the advance moves the pen for all that follow.
            out.offsets.push_back({penX + float(pos[g].x_offset) * scale * widthScale, penY - float(pos[g].y_offset) * scale});
            penX += float(pos[g].x_advance) * scale * widthScale;
            penY -= float(pos[g].y_advance) * scale;
        }
        Font runFont = font;
        // When the font named no typeface and the default served the run, the run's font also
        // names none.
        runFont.setTypeface(run.face == primary && !font.typeface() ? nullptr : run.face);
        out.info = RunInfo{runFont, run.level, hb_script_to_iso15924_tag(run.script), {penX, penY}, count, begin, end, text};
    }
    hb_buffer_destroy(buffer);

    handler.beginLine();
    // All runs are announced before any buffer is requested, so a handler can add up advances and
    // glyph counts first.
    for (const Shaped& s : shaped)
        handler.runInfo(s.info);
    handler.commitRunInfo();
    for (const Shaped& s : shaped) {
        // The handler may leave out arrays it does not want; the others must hold glyphCount
        // entries. Offsets restart at zero in each run, so the handler must move `point` along by
        // the advances.
        Buffer b = handler.runBuffer(s.info);
        for (size_t g = 0; g < s.glyphs.size(); ++g) {
            if (b.glyphs)
                b.glyphs[g] = s.glyphs[g];
            if (b.positions)
                b.positions[g] = b.point + s.offsets[g];
            if (b.clusters)
                b.clusters[g] = s.clusters[g];
        }
        handler.commitRunBuffer(s.info);
    }
    handler.commitLine();
    return Status::Ok;
}

}  // namespace qzv::gfx
