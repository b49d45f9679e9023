#include "presets/WYNUserPrefs.h"

#include "productdef/WYProductConstants.h"

WYNLanguage::Language WYNUserPrefs::LanguagePref::fromText(const std::string& text)
{
    for (const int32_t value : languageParseOrder)
    {
        const auto language = static_cast<WYNLanguage::Language>(value);
        if (WYNLanguage::toName(language) == text)
            return language;
    }
    return WYNLanguage::None;
}

WYNUserPrefs::WYNUserPrefs()
{
    mLanguage.init(PrefScope::Shared, Prefs::Language, mPrefs);
}
