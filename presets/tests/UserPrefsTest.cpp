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
    EXPECT_EQ(record.getInt(), 0);
    EXPECT_FALSE(record.found());
    record.setInt(125);
    EXPECT_TRUE(record.found());
    synchronizePreferences(product);

    PrefType again(product, "UIScale");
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
    EXPECT_FALSE(qzv::prefs::copyPreferenceValue(product, "Language").has_value());
    ASSERT_EQ(prefs.mPrefs.count(WYNUserPrefs::Prefs::Language), 1u);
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
        WYNUserPrefs prefs;
        EXPECT_EQ(prefs.mLanguage.mValue, c.expected);
        EXPECT_EQ(qzv::prefs::copyPreferenceValue(shared, "Language"), qzv::prefs::PreferenceValue(c.storedAfter));
    }
}

TEST_F(PreferencesFolder, SetWritesTheNameAndANewReaderSeesIt)
{
    {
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
        EXPECT_EQ(WYNUserPrefs::LanguagePref::fromText(WYNLanguage::toName(language) + " "), WYNLanguage::None);
    }
    EXPECT_EQ(WYNLanguage::toName(WYNLanguage::ChineseSimplified), "ChineseSimplified");
    EXPECT_EQ(WYNLanguage::toName(WYNLanguage::Language(13)), "");
}
