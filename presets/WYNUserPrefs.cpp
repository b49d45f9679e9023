/*
 * Turns stored texts and numbers into preference values and menu texts, and loads all preferences
 * at construction. The constructor calls init on each one, which reads its value, writes back a
 * default or corrected value where needed and enters the object in mPrefs. The two text
 * conversions work on their argument alone and do not touch the store.
 */
#include "presets/WYNUserPrefs.h"

#include "platform/Preferences.h"
#include "productdef/WYProductConstants.h"

// A text that matches no name gives None; load then compares None's name with the stored text and
// writes it back if they differ.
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

std::string WYNUserPrefs::UIScalePref::getItemText(int value) const
{
    const char* name = "Custom";
    switch (value)
    {
    case 80: name = "Small"; break;
    case 100: name = "Standard"; break;
    case 120: name = "Large"; break;
    case 140: name = "Extra Large"; break;
    case 200: name = "XXL"; break;
    default: break;
    }
    // Tenths, halves away from zero, in whole numbers so no binary fraction tips a half.
    const long tenths = value >= 0 ? (long(value) + 5) / 10 : -((-long(value) + 5) / 10);
    // 125 gives 13 tenths and so "Custom (1.3x)". -5 gives -1 tenth, whose whole part is 0 and
    // cannot carry the sign, so the sign is added separately.
    const long whole = tenths / 10;
    const long fraction = tenths % 10 < 0 ? -(tenths % 10) : tenths % 10;
    std::string sign = tenths < 0 && whole == 0 ? "-" : "";
    return std::string(name) + " (" + sign + std::to_string(whole) + "." + std::to_string(fraction) + "x)";
}

WYNUserPrefs::WYNUserPrefs()
{
    // mPrefs receives the address of each member, so the entries are valid only as long as this
    // object.
    mAlwaysOpenAdvPane.init(PrefScope::Product, Prefs::AlwaysOpenAdvPane, mPrefs);
    mDarkMode.init(PrefScope::Shared, Prefs::DarkMode, mPrefs);
    mDoubleClickKeyEntry.init(PrefScope::Shared, Prefs::DoubleClickKeyEntry, mPrefs);
    mGPUAcceleration.init(PrefScope::Shared, Prefs::GPUAcceleration, mPrefs);
    mLanguage.init(PrefScope::Shared, Prefs::Language, mPrefs);
    mMetering.init(PrefScope::Shared, Prefs::Metering, mPrefs);
    mScrolling.init(PrefScope::Shared, Prefs::Scrolling, mPrefs);
    mTooltips.init(PrefScope::Shared, Prefs::Tooltips, mPrefs);
    mUIScale.init(PrefScope::Product, Prefs::UIScale, mPrefs);
    mHoverMarkers.init(PrefScope::Shared, Prefs::HoverMarkers, mPrefs);
    mGranularity.init(PrefScope::Shared, Prefs::Granularity, mPrefs);
    // These are the two suffixes domainOf uses, so both domains the preferences live in are
    // checked.
    for (const char* suffix : {"", "0052"})
        if (std::string problem = qzv::prefs::domainProblem(preferencesApplicationId(suffix)); !problem.empty())
            mStoreProblems.push_back(std::move(problem));
}
