#pragma once

#include <array>
#include <cstdint>
#include <string>

// The interface languages. The numbers are stored in preferences and passed between the editor
// and the value texts, so they never change. None (12) stands for "follow the system".
namespace WYNLanguage
{

enum Language : int32_t
{
    English = 0,
    Korean = 1,
    Japanese = 2,
    Portuguese = 3,
    French = 4,
    Italian = 5,
    Spanish = 6,
    Arabic = 7,
    ChineseSimplified = 8,
    ChineseTraditional = 9,
    Asemic = 10,
    Hebrew = 11,
    None = 12,
};

// The thirteen languages in the order a stored name is compared against.
inline constexpr std::array<Language, 13> allLanguages{English, Spanish, Portuguese, French, Italian,
                                                       Korean, Japanese, Arabic, Hebrew,
                                                       ChineseSimplified, ChineseTraditional, Asemic, None};

// The name stored in the preferences; empty for a value outside 0..12.
inline std::string toName(Language language)
{
    static constexpr std::array<const char*, 13> names{
        "English", "Korean",  "Japanese",          "Portuguese",         "French", "Italian", "Spanish",
        "Arabic",  "ChineseSimplified", "ChineseTraditional", "Asemic", "Hebrew",  "None"};
    const auto i = static_cast<uint32_t>(language);
    return i < names.size() ? names[i] : "";
}

// The code the drawing texts, translations and value texts use ("en", "zh-Hans", "none" ...);
// empty for a value outside 0..12.
inline std::string toLanguageCode(Language language)
{
    static constexpr std::array<const char*, 13> codes{"en", "ko",      "ja",      "pt",  "fr", "it",  "es",
                                                       "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    const auto i = static_cast<uint32_t>(language);
    return i < codes.size() ? codes[i] : "";
}

} // namespace WYNLanguage
