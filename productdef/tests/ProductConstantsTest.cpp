/*
 * Pins the product's fixed texts, paths and lookup tables to literal values, so that an accidental
 * edit shows up as a failure. Two small matchers check the form of the host name and of the preset
 * UUID. For the tables, the tests look at structure as well as sample entries: orders are sorted
 * and compared with 0, 1, 2 and so on, and lists are put into sets to expose repeats.
 */
#include "productdef/WYProductConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Hand-written matchers: std::regex trips a false uninitialised warning of g++ 12 under the
// sanitizers.
bool isHostName(const std::string& s)
{
    // The empty check is needed because all_of returns true for an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

bool isCanonicalUuid(const std::string& s)
{
    // Fixing the length first means the loop below need only look at positions.
    if (s.size() != 36)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        // The four dash positions must hold a dash and the rest a digit or a to f. Upper-case
        // digits are rejected, so texts can be compared without folding case.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

TEST(ProductConstants, IdentityTexts)
{
    EXPECT_EQ(productName, "KL52");
    EXPECT_EQ(productCode, "KL3X");
    EXPECT_EQ(productSlug, "kl52");
    EXPECT_EQ(productVersion, "3.15.0");
    EXPECT_EQ(catalogueNumber, "0052");
    EXPECT_EQ(nameAliases, (std::vector<std::string>{"Qzv KL52 3", "KL52 3", "KL 3", "KL3", "KL", "K"}));
    EXPECT_EQ(presetUrlMarkers, std::vector<std::string>{"kl52"});
}

TEST(ProductConstants, WebAddressesShareOneSecureHostWithTheStatedPaths)
{
    // These are ASSERTs because the substr() calls below cut off fixed lengths and would give
    // nonsense on another form.
    ASSERT_TRUE(productWebPage.starts_with("https://"));
    ASSERT_TRUE(productWebPage.ends_with("/kl52"));
    // Removes the 5 characters of "/kl52" but keeps the scheme, so the manual's address can be
    // built from the same start.
    const std::string webHost = productWebPage.substr(0, productWebPage.size() - 5);
    EXPECT_TRUE(isHostName(webHost.substr(8))) << webHost;
    EXPECT_EQ(productManualPage, webHost + "/kl52/manual/3.15");
}

TEST(ProductConstants, FilePaths)
{
    EXPECT_EQ(assetFontPaths[0], "/Library/Application Support/Tovarine/.assets/.textv.1");
    EXPECT_EQ(assetFontPaths[1], "/Library/Application Support/Tovarine/.assets/.text2v.1");
    EXPECT_EQ(translationsPath, "/Library/Application Support/Tovarine/v3.15.0/0052_i18n.gz");
}

TEST(ProductConstants, ChannelCountsByLayoutIndex)
{
    struct Case
    {
        int32_t layout;
        int32_t channels;
    };
    // The count does not follow from the index: 7 gives 8 channels, but 16 gives 8 again. Index -1
    // maps to -1 instead of throwing.
    const Case cases[] = {{-1, -1}, {0, 1}, {1, 2}, {7, 8}, {13, 9}, {16, 8}, {22, 15}, {24, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(layoutChannelCounts.at(c.layout), c.channels) << c.layout;

    EXPECT_EQ(layoutChannelCounts.size(), 26u);
    EXPECT_EQ(layoutChannelCounts.begin()->first, -1);
    // The neighbours just outside the range -1 to 24, whose 26 keys match the size checked above.
    for (int32_t missing : {25, -2})
    {
        try
        {
            (void)layoutChannelCounts.at(missing);
            ADD_FAILURE() << missing << " was found";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), "map::at:  key not found");
        }
    }
}

TEST(ProductConstants, ParameterOrderIsAPermutationThatFocusWalksAround)
{
    // Sorting a copy leaves the table as it is. If the sorted values are 0 to 70, no parameter is
    // missing or repeated.
    std::vector<int32_t> sorted(parameterOrder.begin(), parameterOrder.end());
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 71; ++i)
        EXPECT_EQ(sorted[std::size_t(i)], i);

    // Tab from the last position wraps to parameter 1; from Master On/Off (position 42) it goes
    // to parameter 23.
    EXPECT_EQ(parameterOrder[(70 + 1) % 71], 1);
    EXPECT_EQ(parameterOrder[42], 0);
    EXPECT_EQ(parameterOrder[42 + 1], 23);
    EXPECT_THROW((void)parameterOrder.at(71), std::out_of_range);
}

TEST(ProductConstants, LanguageLists)
{
    std::vector<int32_t> all(languageParseOrder.begin(), languageParseOrder.end());
    std::sort(all.begin(), all.end());
    for (int32_t i = 0; i <= 12; ++i)
        EXPECT_EQ(all[std::size_t(i)], i);

    const std::set<int32_t> offered(productLanguages.begin(), productLanguages.end());
    // The set drops repeats, so equal sizes prove that no language is listed twice.
    EXPECT_EQ(offered.size(), productLanguages.size());
    EXPECT_EQ(productLanguages[0], 0); // English first
    // Arabic, Hebrew, the asemic script and automatic are not offered.
    for (int32_t absent : {7, 10, 11, 12})
        EXPECT_EQ(offered.count(absent), 0u) << absent;
}

TEST(ProductConstants, FontFamilyNames)
{
    ASSERT_EQ(fontFamilyNames.size(), 14u);
    EXPECT_STREQ(fontFamilyNames[0], "WYNTextRegular");
    EXPECT_STREQ(fontFamilyNames[4], "WYNNumbers");
    EXPECT_STREQ(fontFamilyNames[5], "WYNNumbersNarrow");
    EXPECT_STREQ(fontFamilyNames[13], "WYNTextVariable");
    std::set<std::string> unique(fontFamilyNames.begin(), fontFamilyNames.end());
    EXPECT_EQ(unique.size(), 14u);
}

TEST(ProductConstants, DefaultPresetUuidIsCanonicalLowerCase)
{
    EXPECT_TRUE(isCanonicalUuid(defaultPresetUuid)) << defaultPresetUuid;
    // Differs from a valid text only by the capital F in the first group.
    EXPECT_FALSE(isCanonicalUuid("8583F061-d9bf-4791-8c99-e2765c43590f"));
    // Still 36 characters long, so it passes the length check and fails at position 23, where a
    // digit stands in place of the dash.
    EXPECT_FALSE(isCanonicalUuid("8583f061-d9bf-4791-8c99e2765c43590f0"));
}

} // namespace
