#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

class WYDrawingJSON;
struct WYDrawingData;

// The optional translations file adds the drawn texts of further languages to the drawing
// description. It can only add: under the keys that hold texts per language, new language codes
// other than English. It can never replace the backgrounds, English or any other existing art, so
// a stray or hostile file cannot change what the editor shows beyond the texts of its language.

// Files larger than this are refused before they are read (the real file is a few hundred KB).
inline constexpr std::int64_t kMaxTranslationsFileBytes = 8 << 20;

enum class WYTranslationsResult
{
    Merged,
    NoFile,     // empty path, nothing there, or a folder
    TooLarge,   // refused before reading
    Unreadable, // could not be read
    NotJson,    // not gzip, not JSON, or its top level not an object
    Conflict,   // a member of the wrong shape where texts are merged; nothing merged
};

// Where the file is looked for: QZV_TRANSLATIONS_FILE in the environment, else "0052_i18n.gz" in
// the plug-in's resource folder (qzv::files::resourceFolder).
std::string translationsFilePath();

// Merges `file` (a parsed translations object) into `document` by the rules above; on a conflict
// `document` may be partly changed, so callers merge into a copy they can drop.
WYTranslationsResult mergeTranslations(const nlohmann::json& file, nlohmann::json& document);

// Reads, checks and merges the file at `path` into the instance's document and publishes the
// result; the document stays as it was in every other case.
WYTranslationsResult mergeTranslationsFile(WYDrawingJSON& instance, const std::string& path);
WYTranslationsResult mergeTranslationsFile(WYDrawingJSON& instance);

// Runs the merge at most once per instance (every later caller waits for it and then reads the
// merged document). Readers for a language other than English call it before their lookup.
void ensureTranslationsMerged(WYDrawingJSON& instance);

// The drawn text at `keys` / `code` (for example {"param-labels", "16"} and "ko") as a drawing:
// the language's own when it has one with an outline, else English's. A language, a label
// or a value word that a partial or damaged translations file lacks therefore shows in English,
// never as an empty place. Empty only when English has nothing there either.
WYDrawingData textDrawing(const nlohmann::json& document, std::initializer_list<std::string_view> keys,
                          const std::string& code, const std::string& themeKey, const std::set<int>& hidden);
