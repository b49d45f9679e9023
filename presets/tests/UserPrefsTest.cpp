/*
 * Checks preferences that are stored in two domains, one shared and one for this product. Building
 * a WYNUserPrefs reads the stored values, puts a default or a clamped value in place of unusable
 * ones and writes the result back; set stores a new choice. The tests therefore plant a value
 * first, build the object next and then look into the store directly, past the object. The last
 * test needs no store and checks the texts shown for each choice.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Preferences.h"
#include "platform/tests/PreferencesFolder.h"
#include "presets/WYNPrefType.h"
#include "presets/WYNUserPrefs.h"

namespace fs = std::filesystem;
using qzv::test::PreferencesFolder;

namespace
{

// The two domains, equal to what preferencesApplicationId gives for an empty product number and
// for "0052".
const std::string shared = "com.tovarine";
const std::string product = "com.tovarine.0052";

} // namespace

TEST(PrefType, ApplicationIdentifiers)
{
    EXPECT_EQ(preferencesApplicationId(""), "com.tovarine");
    EXPECT_EQ(preferencesApplicationId("0052"), "com.tovarine.0052");
}

TEST_F(PreferencesFolder, IntegerWrittenDoesNotReadAsText)
{
    PrefType record(product, "UIScale");
    // A missing key reads as 0, the same as a stored 0; only found() tells the two apart.
    EXPECT_EQ(record.getInt(), 0);
    EXPECT_FALSE(record.found());
    record.setInt(125);
    EXPECT_TRUE(record.found());
    synchronizePreferences(product);

    PrefType again(product, "UIScale");
    // A read of the wrong type gives an empty text and clears found(), and the integer read after
    // it sets it again. So found() speaks of the latest access, not of the key as such.
    EXPECT_EQ(again.getString(), "");
    EXPECT_FALSE(again.found());
    EXPECT_EQ(again.getInt(), 125);
    EXPECT_TRUE(again.found());
}

TEST_F(PreferencesFolder, EmptyStoreGetsTheDefaultLanguageWritten)
{
    WYNUserPrefs prefs;
    EXPECT_EQ(prefs.mLanguage.mValue, WYNLanguage::None);
    EXPECT_EQ(prefs.mLanguage.mScope, WYNUserPrefs::PrefScope::Shared);
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(shared, "Language"), qzv::prefs::PreferenceValue(std::string("None")));
    // The default goes to the shared domain alone; a copy in the product's domain would be a
    // second place for the same choice.
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue(product, "Language").has_value());
    ASSERT_EQ(prefs.mPrefs.count(WYNUserPrefs::Prefs::Language), 1u);
    // The map points at the member itself, so the preference reached through it is the same object
    // and not a copy.
    EXPECT_EQ(prefs.mPrefs.at(WYNUserPrefs::Prefs::Language), &prefs.mLanguage);
    EXPECT_EQ(prefs.mLanguage.getCurrentItemText(), "None");
    EXPECT_EQ(prefs.mLanguage.getTitle(), "Language");
}

TEST_F(PreferencesFolder, StoredLanguageIsReadAndInvalidOnesReplaced)
{
    struct Case
    {
        qzv::prefs::PreferenceValue stored;
        WYNLanguage::Language expected;
        std::string storedAfter;
    };
    // Names must match exactly, including case: "english" and the short form "ko" both become
    // None. The stored text is corrected too, so the next reader finds a valid name.
    const Case cases[] = {
        {std::string("Korean"), WYNLanguage::Korean, "Korean"},
        {std::string("ChineseTraditional"), WYNLanguage::ChineseTraditional, "ChineseTraditional"},
        {std::string("english"), WYNLanguage::None, "None"},
        {std::string(""), WYNLanguage::None, "None"},
        {std::string("ko"), WYNLanguage::None, "None"},
        {int32_t(1), WYNLanguage::None, "None"}, // a number is no stored language
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(qzv::prefs::setPreferenceValue(shared, "Language", c.stored));
        // Built inside the loop, after the value is planted, because the stored value is read on
        // construction.
        WYNUserPrefs prefs;
        EXPECT_EQ(prefs.mLanguage.mValue, c.expected);
        EXPECT_EQ(qzv::prefs::copyPreferenceValue(shared, "Language"), qzv::prefs::PreferenceValue(c.storedAfter));
    }
}

TEST_F(PreferencesFolder, SetWritesTheNameAndANewReaderSeesIt)
{
    {
        // This object is gone before the next one is built, so the second can know the choice only
        // from the store.
        WYNUserPrefs prefs;
        prefs.mLanguage.set(WYNLanguage::Japanese);
        EXPECT_EQ(prefs.mLanguage.mValue, WYNLanguage::Japanese);
    }
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(shared, "Language"), qzv::prefs::PreferenceValue(std::string("Japanese")));
    WYNUserPrefs later;
    EXPECT_EQ(later.mLanguage.mValue, WYNLanguage::Japanese);
}

TEST(LanguagePref, FromTextMatchesEveryStoredNameExactly)
{
    for (const WYNLanguage::Language language : WYNLanguage::allLanguages)
    {
        EXPECT_EQ(WYNUserPrefs::LanguagePref::fromText(WYNLanguage::toName(language)), language);
        // One trailing space is enough to miss the name; the text is not trimmed.
        EXPECT_EQ(WYNUserPrefs::LanguagePref::fromText(WYNLanguage::toName(language) + " "), WYNLanguage::None);
    }
    EXPECT_EQ(WYNLanguage::toName(WYNLanguage::ChineseSimplified), "ChineseSimplified");
    // A value without a name gives an empty text, which the cases above show being read as None.
    EXPECT_EQ(WYNLanguage::toName(WYNLanguage::Language(13)), "");
}

// ---------------------------------------------------------------------------------------------
// The eleven preferences

TEST_F(PreferencesFolder, EmptyStoreGetsEveryDefaultWrittenInItsDomain)
{
    WYNUserPrefs prefs;
    using V = qzv::prefs::PreferenceValue;
    // Two preferences belong to the product and nine are shared, which makes the eleven counted
    // below. Each must appear in its own domain and be absent from the other.
    const std::pair<const char*, V> productDefaults[] = {{"AlwaysOpenAdvPane", int32_t(0)}, {"UIScale", int32_t(100)}};
    const std::pair<const char*, V> sharedDefaults[] = {
        {"DarkMode", int32_t(2)},   {"Metering", int32_t(1)},     {"DoubleClickKeyEntry", int32_t(0)},
        {"Scrolling", int32_t(1)},  {"Tooltips", int32_t(1)},     {"Language", std::string("None")},
        {"HoverMarkers", int32_t(1)}, {"Granularity", int32_t(0)}, {"GPUAcceleration", int32_t(1)}};
    for (const auto& [key, value] : productDefaults)
    {
        EXPECT_EQ(qzv::prefs::copyPreferenceValue(product, key), value) << key;
        EXPECT_FALSE(qzv::prefs::copyPreferenceValue(shared, key).has_value()) << key;
    }
    for (const auto& [key, value] : sharedDefaults)
    {
        EXPECT_EQ(qzv::prefs::copyPreferenceValue(shared, key), value) << key;
        EXPECT_FALSE(qzv::prefs::copyPreferenceValue(product, key).has_value()) << key;
    }
    EXPECT_EQ(prefs.mPrefs.size(), 11u);
    EXPECT_EQ(prefs.mPrefs.at(WYNUserPrefs::Prefs::UIScale), &prefs.mUIScale);
    EXPECT_EQ(prefs.mPrefs.at(WYNUserPrefs::Prefs::DarkMode), &prefs.mDarkMode);
    // The members must agree with the numbers in the store: Auto is the stored 2.
    EXPECT_EQ(prefs.mDarkMode.mValue, WYNUserPrefs::DarkMode::Auto);
    EXPECT_EQ(prefs.mUIScale.mValue, 100);
    EXPECT_EQ(prefs.mGPUAcceleration.mValue, WYNUserPrefs::GPUAcceleration::Enabled);
}

TEST_F(PreferencesFolder, BadStoredValuesReadAsDefaultsAndAreWrittenBack)
{
    using V = qzv::prefs::PreferenceValue;
    struct Case
    {
        std::string domain;
        const char* key;
        V stored;
        V after;
    };
    // Choices outside their range fall back to the default, such as 3 for DarkMode, which becomes
    // 2. The scale is clamped instead: 5000 becomes 200 and -3 becomes 80, while 125 lies within
    // the range and stays.
    const Case cases[] = {
        {shared, "DarkMode", int32_t(3), int32_t(2)},
        {shared, "DarkMode", int32_t(-1), int32_t(2)},
        {shared, "DarkMode", int32_t(0), int32_t(0)},
        {shared, "Metering", int32_t(7), int32_t(1)},
        {shared, "Granularity", int32_t(-5), int32_t(0)},
        {shared, "Tooltips", std::string("1"), int32_t(1)}, // a text is no number: the default
        {product, "UIScale", int32_t(125), int32_t(125)},
        {product, "UIScale", int32_t(5000), int32_t(200)}, // clamped to the zoom range
        {product, "UIScale", int32_t(-3), int32_t(80)},
        {product, "AlwaysOpenAdvPane", int32_t(2), int32_t(0)},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(qzv::prefs::setPreferenceValue(c.domain, c.key, c.stored));
        WYNUserPrefs prefs;
        // Looks at the store and not at the object, so a value corrected only in memory would
        // fail.
        EXPECT_EQ(qzv::prefs::copyPreferenceValue(c.domain, c.key), c.after) << c.key;
    }
}

TEST_F(PreferencesFolder, AdvancedPaneFallsBackToTheSharedDomainWithoutCopyingIt)
{
    ASSERT_TRUE(qzv::prefs::setPreferenceValue(shared, "AlwaysOpenAdvPane", int32_t(1)));
    WYNUserPrefs prefs;
    EXPECT_EQ(prefs.mAlwaysOpenAdvPane.mValue, WYNUserPrefs::AlwaysOpenAdvPane::Open);
    // A value found in the shared domain is used but not written to the product's, unlike a
    // default. The product's domain gets its own entry only when set is called.
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue(product, "AlwaysOpenAdvPane").has_value());

    prefs.mAlwaysOpenAdvPane.set(WYNUserPrefs::AlwaysOpenAdvPane::Closed);
    EXPECT_EQ(qzv::prefs::copyPreferenceValue(product, "AlwaysOpenAdvPane"), qzv::prefs::PreferenceValue(int32_t(0)));
    WYNUserPrefs later;
    // The product's own 0 now wins over the 1 planted in the shared domain.
    EXPECT_EQ(later.mAlwaysOpenAdvPane.mValue, WYNUserPrefs::AlwaysOpenAdvPane::Closed);
}

TEST(UserPrefTexts, ItemTextsAndTitles)
{
    const WYNUserPrefs::DarkModePref darkMode;
    // An unknown number still gives a text, and not always that of the default: 7 shows "On",
    // although an invalid stored value reads as Auto.
    EXPECT_EQ(darkMode.getItemText(WYNUserPrefs::DarkMode(7)), "On");
    EXPECT_EQ(darkMode.getItemText(WYNUserPrefs::DarkMode::Auto), "Auto");
    EXPECT_EQ(darkMode.getItemText(WYNUserPrefs::DarkMode::Off), "Off");
    const WYNUserPrefs::GranularityPref granularity;
    EXPECT_EQ(granularity.getItemText(WYNUserPrefs::Granularity(5)), "Standard");
    EXPECT_EQ(granularity.getItemText(WYNUserPrefs::Granularity::Coarse), "Coarse");
    const WYNUserPrefs::MeteringPref metering;
    EXPECT_EQ(metering.getItemText(WYNUserPrefs::Metering(4)), "Enabled");
    EXPECT_EQ(metering.getTitle(), "Enable Metering");
    const WYNUserPrefs::DoubleClickKeyEntryPref keyEntry;
    EXPECT_EQ(keyEntry.getItemText(WYNUserPrefs::DoubleClickKeyEntry(3)), "Single-Click");
    EXPECT_EQ(keyEntry.getTitle(), "Keyboard Focus");
    const WYNUserPrefs::AlwaysOpenAdvPanePref pane;
    EXPECT_EQ(pane.getItemText(WYNUserPrefs::AlwaysOpenAdvPane::Open), "Open in New Instances");

    const WYNUserPrefs::UIScalePref scale;
    // Five sizes have names; other values show as Custom with one decimal, halves rounded up. 125
    // is 1.25 and shows 1.3, and 115 shows 1.2. Printing the quotient with "%.1f" would give 1.2
    // and 1.1, since 1.25 is a tie that goes to the even digit and 1.15 is stored slightly too
    // low.
    const std::pair<int, const char*> sizes[] = {{80, "Small (0.8x)"},       {100, "Standard (1.0x)"},
                                                 {120, "Large (1.2x)"},      {140, "Extra Large (1.4x)"},
                                                 {200, "XXL (2.0x)"},        {125, "Custom (1.3x)"},
                                                 {115, "Custom (1.2x)"},     {104, "Custom (1.0x)"}};
    for (const auto& [value, text] : sizes)
        EXPECT_EQ(scale.getItemText(value), text) << value;
    EXPECT_EQ(scale.getTitle(), "Window Size");
}
