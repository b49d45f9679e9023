/*
 * Brings the texts of further languages into the shared drawing document and picks the drawing of
 * a text for a language. The once-only merge locates the file, checks its size, inflates and
 * parses it, then merges it into a private copy that is published only on full success.
 * textDrawing works on whatever document it is given, so for a language other than English the
 * merge has to run before that document is loaded.
 */
#include "ui/drawing/WYTranslations.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>

#include <juce_core/juce_core.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "platform/ResourceFolder.h"
#include "productdef/WYNLanguage.h"
#include "productdef/WYProductConstants.h"

namespace
{

// The keys that hold texts per language, and how many index levels lie between the key and the
// language codes ("param-string-translations" -> parameter -> value -> language).
struct TextKey
{
    std::string_view key;
    int indexLevels;
};
constexpr std::array<TextKey, 5> kTextKeys{{{"clump-labels", 0},
                                            {"clump-labels-adv", 0},
                                            {"param-labels", 1},
                                            {"param-string-translations", 2},
                                            {"hud-controls", 2}}};

// A language the file may add: any code of the interface languages except English, which is
// built in.
bool isAddableLanguage(const std::string& code)
{
    // A language can be added only while its enum value lies in this range; the merge would ignore
    // one placed outside it.
    for (int language = WYNLanguage::Korean; language <= WYNLanguage::None; ++language)
        if (code == WYNLanguage::toLanguageCode(static_cast<WYNLanguage::Language>(language)))
            return true;
    return false;
}

// Walks both trees together, one index level per call. For "param-labels" with one level, {"16":
// {"ko": [...]}} first descends into "16", then takes "ko" at level 0. It stops at the first wrong
// shape, leaving earlier additions in place.
bool mergeLevel(const nlohmann::json& from, nlohmann::json& into, int indexLevels)
{
    if (!from.is_object())
        return false;
    // A missing member arrives as null, because operator[] in the callers has just inserted it.
    if (into.is_null())
        into = nlohmann::json::object();
    if (!into.is_object())
        return false;
    for (const auto& [key, value] : from.items())
    {
        if (indexLevels > 0)
        {
            if (!mergeLevel(value, into[key], indexLevels - 1))
                return false;
            continue;
        }
        if (!isAddableLanguage(key))
            continue; // English and unknown codes are never taken from the file
        // Tested after the language check, so a wrong shape under "en" or an unknown code is
        // skipped, while one under "ko" fails the whole merge.
        if (!value.is_array())
            return false;
        // Existing texts win, so merging the same file twice changes nothing more.
        if (!into.contains(key))
            into[key] = value;
    }
    return true;
}

} // namespace

std::string translationsFilePath()
{
    // When set, even to nothing, it is the only place looked at.
    if (const char* overridden = std::getenv("QZV_TRANSLATIONS_FILE"))
        return overridden;
    const std::filesystem::path folder = qzv::files::resourceFolder();
    if (folder.empty())
        return {};
    return (folder / std::filesystem::path(translationsPath).filename()).string();
}

WYTranslationsResult mergeTranslations(const nlohmann::json& file, nlohmann::json& document)
{
    if (!file.is_object() || !document.is_object())
        return WYTranslationsResult::NotJson;
    // The table drives the lookup, not the file, so other top-level members such as "bg" are never
    // read. A file with none of these keys still counts as merged.
    for (const TextKey& textKey : kTextKeys)
    {
        const auto found = file.find(textKey.key);
        if (found == file.end())
            continue;
        if (!mergeLevel(*found, document[std::string(textKey.key)], textKey.indexLevels))
            return WYTranslationsResult::Conflict;
    }
    return WYTranslationsResult::Merged;
}

WYTranslationsResult mergeTranslationsFile(WYDrawingJSON& instance, const std::string& path)
{
    if (path.empty() || !juce::File::isAbsolutePath(path))
        return WYTranslationsResult::NoFile;
    const juce::File file(path);
    if (!file.existsAsFile())
        return WYTranslationsResult::NoFile;
    if (file.getSize() > kMaxTranslationsFileBytes)
        return WYTranslationsResult::TooLarge;
    juce::MemoryBlock bytes;
    // The size is tested again because the file may have grown since getSize().
    if (!file.loadFileAsData(bytes) || bytes.getSize() > static_cast<size_t>(kMaxTranslationsFileBytes))
        return WYTranslationsResult::Unreadable;
    const nlohmann::json parsed = parseGzipJSON(bytes.getData(), bytes.getSize());
    bytes.reset();
    if (!parsed.is_object())
        return WYTranslationsResult::NotJson;
    try
    {
        // Readers may hold the current document, so the merge works on a deep copy. On a conflict
        // the copy is simply dropped.
        auto copy = std::make_shared<nlohmann::json>(*instance.load());
        const WYTranslationsResult result = mergeTranslations(parsed, *copy);
        if (result == WYTranslationsResult::Merged)
            instance.store(std::move(copy));
        return result;
    }
    catch (...)
    {
        return WYTranslationsResult::Unreadable; // out of memory: the document stays as it was
    }
}

WYTranslationsResult mergeTranslationsFile(WYDrawingJSON& instance)
{
    return mergeTranslationsFile(instance, translationsFilePath());
}

void ensureTranslationsMerged(WYDrawingJSON& instance)
{
    // The result is not kept: a missing or conflicting file also uses up the flag, and only a new
    // instance tries again.
    std::call_once(instance.mergeOnce, [&instance] { mergeTranslationsFile(instance); });
}

WYDrawingData textDrawing(const nlohmann::json& document, std::initializer_list<std::string_view> keys,
                          const std::string& code, const std::string& themeKey, const std::set<int>& hidden)
{
    const nlohmann::json* texts = findDrawingValue(document, keys);
    if (texts == nullptr || !texts->is_object())
        return {};
    // Whether a language has the text is judged as if every parameter were hidden: a text hidden
    // with its parameters is not missing.
    const auto drawingOf = [&](const std::string& language, WYDrawingData& out) {
        const auto found = texts->find(language);
        if (found == texts->end() || !found->is_array())
            return false;
        std::set<int> tied;
        for (const nlohmann::json& element : *found)
            if (const auto* list = findDrawingValue(element, {"hideIfParametersVisible"});
                list != nullptr && list->is_array())
                for (const nlohmann::json& index : *list)
                    if (index.is_number_integer() && index.get<std::int64_t>() >= 0
                        && index.get<std::int64_t>() <= std::numeric_limits<int>::max())
                        tied.insert(static_cast<int>(index.get<std::int64_t>()));
        out = WYDrawingData::fromJSON(*found, themeKey, tied);
        if (std::none_of(out.elements.begin(), out.elements.end(), [](const auto& e) { return !e.path.isEmpty(); }))
            return false; // nothing, or only damaged elements
        // Example: an element tied to parameter 16 with nothing hidden. The parse with {16} finds
        // its path, so the language has the text; this second parse with {} drops the element, and
        // the empty drawing is returned without falling back to English.
        if (hidden != tied)
            out = WYDrawingData::fromJSON(*found, themeKey, hidden);
        return true;
    };
    WYDrawingData drawing;
    if (code != "en" && drawingOf(code, drawing))
        return drawing;
    drawingOf("en", drawing);
    return drawing;
}
