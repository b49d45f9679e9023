/*
 * Checks how a language preference and the system's language tag together pick the language the
 * editor shows. A table pairs both inputs with the expected result, and one test walks it through
 * the static resolveLanguage(), so no editor, processor or window is created. Rows with the
 * automatic preference exercise the tag; the closing rows give an explicit preference, where the
 * tag has no say.
 */
#include <gtest/gtest.h>

#include "editor/WYNAudioProcessorEditor.h"

namespace
{
struct LanguageCase
{
    int preference;
    // What follows the language may be joined by a hyphen or an underscore, as in pt-BR and fr_FR,
    // or be absent, as in ja.
    const char* system;
    int expected;
};

// Automatic (12) reads the system's tag; an explicit choice without shipped texts reads English.
const LanguageCase languageCases[] = {
    {WYNLanguage::None, "en-US", WYNLanguage::English},
    {WYNLanguage::None, "ko-KR", WYNLanguage::Korean},
    {WYNLanguage::None, "ja", WYNLanguage::Japanese},
    {WYNLanguage::None, "pt-BR", WYNLanguage::Portuguese},
    {WYNLanguage::None, "fr_FR", WYNLanguage::French},
    {WYNLanguage::None, "it-IT", WYNLanguage::Italian},
    {WYNLanguage::None, "es-419", WYNLanguage::Spanish},
    {WYNLanguage::None, "ar-EG", WYNLanguage::English},
    {WYNLanguage::None, "he-IL", WYNLanguage::English},
    {WYNLanguage::None, "de-DE", WYNLanguage::English},
    {WYNLanguage::None, "", WYNLanguage::English},
    // Chinese: mainland and Singapore write simplified characters, Taiwan and Hong Kong
    // traditional; a script subtag decides before the region.
    {WYNLanguage::None, "zh-CN", WYNLanguage::ChineseSimplified},
    {WYNLanguage::None, "zh-SG", WYNLanguage::ChineseSimplified},
    {WYNLanguage::None, "zh-Hans", WYNLanguage::ChineseSimplified},
    {WYNLanguage::None, "zh-CHS", WYNLanguage::ChineseSimplified},
    {WYNLanguage::None, "zh", WYNLanguage::ChineseSimplified},
    {WYNLanguage::None, "zh-TW", WYNLanguage::ChineseTraditional},
    {WYNLanguage::None, "zh_HK", WYNLanguage::ChineseTraditional},
    {WYNLanguage::None, "zh-Hant", WYNLanguage::ChineseTraditional},
    {WYNLanguage::None, "zh-Hant-TW", WYNLanguage::ChineseTraditional},
    {WYNLanguage::None, "zh-Hans-HK", WYNLanguage::ChineseSimplified},
    {WYNLanguage::Japanese, "fr-FR", WYNLanguage::Japanese},
    {WYNLanguage::ChineseTraditional, "en", WYNLanguage::ChineseTraditional},
    {WYNLanguage::Arabic, "ar", WYNLanguage::English},
    {WYNLanguage::Hebrew, "he", WYNLanguage::English},
    {WYNLanguage::Asemic, "en", WYNLanguage::English},
};
}  // namespace

TEST(Language, PreferenceAndSystemTagResolveToAShippedLanguage)
{
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the message
    // names both inputs because every row fails on the same source line.
    for (const auto& c : languageCases)
        EXPECT_EQ(WYNAudioProcessorEditor::resolveLanguage(c.preference, c.system), c.expected)
            << "preference " << c.preference << ", system \"" << c.system << "\"";
}
