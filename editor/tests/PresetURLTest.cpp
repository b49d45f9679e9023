/*
 * Checks the text side of preset URLs without a processor: values to URL, number formatting, and
 * URL back to values. Writing starts from a full set of plain values and names those that differ
 * from the record defaults. Reading gives a result with two levels: the outer optional is empty
 * when the text is refused as a whole, and an inner one is empty when that parameter was not named
 * or its value was unusable. The last test joins both directions with random settings.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"
#include "productdef/WYProductConstants.h"

using namespace url_test;

namespace
{
// Follows the product constants, while the first test spells the address out in full, so a change
// of version needs an edit there.
const juce::String kBase = juce::String(productWebPage) + "/" + juce::String(productVersion);

// Starts from the record defaults, so the listed changes are the only candidates for the URL. If
// an index is listed twice, the later value stays.
WYNPresetURL::PlainValues defaultsWith(std::initializer_list<std::pair<int, float>> changes)
{
    auto values = WYNPresetURL::recordDefaults();
    for (const auto& [index, value] : changes)
        values[std::size_t(index)] = value;
    return values;
}
} // namespace

TEST(PresetURLText, AllDefaultsGiveTheBareAddressWithTheVersion)
{
    EXPECT_EQ(WYNPresetURL::settingsToURL(WYNPresetURL::recordDefaults()), "https://tovarine.com/kl52/3.15.0");
    EXPECT_EQ(WYNPresetURL::baseAddress(), kBase);
}

TEST(PresetURLText, ChangedParametersAreWrittenInIndexOrderWithoutATrailingSeparator)
{
    // Feedback is listed first here, but A: Time has the lower index, 2 against 16, and so comes
    // first in the URL.
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kFeedback, 75.0f}, {kATime, 500.0f}})),
              kBase + "?at=500&fb=75");
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kFeedback, 75.0f}})), kBase + "?fb=75");
    // The tempo at its default is left out; away from it, written with its decimals.
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kTempoBPM, 120.0f}})), kBase);
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kTempoBPM, 120.5f}})), kBase + "?t-bpm=120.5");
}

TEST(PresetURLText, MasterSwitchIsNeverWrittenAndNaNCountsAsChanged)
{
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kMasterOnOff, 0.0f}})), kBase);
    // NaN compares unequal to every number, its default included, so it is written; the reader
    // then skips "nan", and the parameter falls back to its default.
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kFeedback, std::nanf("")}})), kBase + "?fb=nan");
}

TEST(PresetURLText, FollowerIsLeftOutWhileItsLinkSwitchIsOn)
{
    // B's panner at 20 is dropped while the link is on, since it follows the other side. Turning
    // the link off adds two entries: the switch, now away from its default of 1, and the panner's
    // own value.
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kPanLink, 1.0f}, {kBPanner, 20.0f}})), kBase);
    EXPECT_EQ(WYNPresetURL::settingsToURL(defaultsWith({{kPanLink, 0.0f}, {kBPanner, 20.0f}})),
              kBase + "?panl=0&bpan=20");
}

TEST(PresetURLText, NumbersHaveSixSignificantDigitsAndNoTrailingZeros)
{
    // The rows sit on the edges of the format. 999999 still fits in six digits, while 1234567
    // needs an exponent and rounds to 1.23457e+06. On the small side 0.0001 is written out and
    // 0.00001 becomes 1e-05, with at least two exponent digits.
    const std::vector<std::pair<double, const char*>> cases{
        {500.0, "500"},         {0.5, "0.5"},       {12.345678, "12.3457"}, {-36.0, "-36"},
        {1234567.0, "1.23457e+06"}, {1e-05, "1e-05"}, {120.5, "120.5"},     {1000.0, "1000"},
        {0.0, "0"},             {-0.25, "-0.25"},   {0.0001, "0.0001"},    {999999.0, "999999"},
        {100.0, "100"},         {0.1, "0.1"},       {2.5e-7, "2.5e-07"},   {1e+20, "1e+20"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(WYNPresetURL::formatValue(value), text) << value;
}

TEST(PresetURLRead, BothSeparatorFormsNameTheSameValues)
{
    const auto ampersand = WYNPresetURL::parse(kBase + "?at=500&fb=75");
    const auto slash = WYNPresetURL::parse(kBase + "?at:500/fb:75");
    ASSERT_TRUE(ampersand && slash);
    EXPECT_EQ(*ampersand, *slash);
    EXPECT_EQ((*ampersand)[kATime], 500.0f);
    EXPECT_EQ((*ampersand)[kFeedback], 75.0f);
    // Counts the parameters that were named, not those that are nonzero, so a stray third entry
    // would show even with the value 0.
    int named = 0;
    for (const auto& value : *ampersand)
        named += value ? 1 : 0;
    EXPECT_EQ(named, 2);
}

TEST(PresetURLRead, TableOfQueries)
{
    struct Case
    {
        const char* query;
        // Empty means that the query gave no usable value for this parameter; the parse itself
        // still succeeds.
        std::optional<float> feedback;
        std::optional<float> time;
    };
    // The mixed rows fit a query that is split both ways. For "fb=100/fb:20" the "&" form sees the
    // value "100/fb:20" and drops it, while the "/" form finds "fb:20" and gives 20. For
    // "fb=100&fb:20" the "/" form sees one piece with an unknown id, so 100 stays.
    const std::vector<Case> cases{
        {"?fb=75&fb=100", 100.0f, std::nullopt},        // the later pair wins
        {"?fb=100&fb:20", 100.0f, std::nullopt},        // the form after "&" reads ":" pieces as junk
        {"?fb=100/fb:20", 20.0f, std::nullopt},         // "100/fb:20" is no number; "fb:20" is
        {"?fb:20/at:300&x=1", 20.0f, std::nullopt},     // "at:300&x=1" is not a number
        {"?xyz=1", std::nullopt, std::nullopt},
        {"?fb=75?at=300", 75.0f, std::nullopt},         // text after a second "?" is not read
        {"?at=300&fb=75?junk", 75.0f, 300.0f},
        {"?\"fb\"=\"75\"", 75.0f, std::nullopt},        // quoted id and value
        {"?fb=\"7&5\"&at=200", std::nullopt, 200.0f},   // quotes keep the "&" in the value
        {"? fb = 75 ", 75.0f, std::nullopt},            // blanks around ids and values
        {"?fb=+75", 75.0f, std::nullopt},
        {"?fb=7.5e1", 75.0f, std::nullopt},
        {"?fb", std::nullopt, std::nullopt},
        {"?=75", std::nullopt, std::nullopt},
        {"?&&&//==::", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"?", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const auto named = WYNPresetURL::parse(kBase + c.query);
        // A query of pure junk, or none at all, is still accepted: the address decides whether the
        // text is taken, the pairs only what it names.
        ASSERT_TRUE(named) << c.query;
        EXPECT_EQ((*named)[kFeedback], c.feedback) << c.query;
        EXPECT_EQ((*named)[kATime], c.time) << c.query;
    }
}

TEST(PresetURLRead, ValuesThatAreNotFiniteNumbersAreSkippedAndOthersClamped)
{
    // Several of these would pass a lenient number reader: "75abc" has a valid start, "0x10" is
    // hexadecimal to strtod, and "1e999" overflows a double to infinity. The whole value has to be
    // a finite decimal number.
    for (const char* value : {"abc", "nan", "NaN", "inf", "-inf", "infinity", "1e999", "", "75abc", "0x10", "--5"})
    {
        const auto named = WYNPresetURL::parse(kBase + "?fb=" + value);
        ASSERT_TRUE(named) << value;
        EXPECT_FALSE((*named)[kFeedback]) << value;
    }
    // 1e300 is finite as a double but too large for a float, so it has to be clamped before it is
    // narrowed; otherwise it would turn into infinity and not give 200.
    const std::vector<std::pair<const char*, float>> clamped{
        {"1000", 200.0f}, {"-5", 0.0f}, {"1e300", 200.0f}, {"-1e300", 0.0f}, {"200", 200.0f}, {"0", 0.0f}};
    for (const auto& [value, expected] : clamped)
    {
        const auto named = WYNPresetURL::parse(kBase + "?fb=" + value);
        ASSERT_TRUE(named && (*named)[kFeedback]) << value;
        EXPECT_EQ(*(*named)[kFeedback], expected) << value;
    }
    const auto time = WYNPresetURL::parse(kBase + "?at=10");
    ASSERT_TRUE(time && (*time)[kATime]);
    EXPECT_EQ(*(*time)[kATime], 125.0f);
}

TEST(PresetURLRead, OnlyTextsWithTheProductsAddressAreTaken)
{
    // After the address the text may end or go on with "?" or "/", which is why "kl52x" is refused
    // although it starts with the same characters. The version is not compared, and blanks around
    // the text are ignored, but words before the address are not.
    const std::vector<std::pair<juce::String, bool>> cases{
        {kBase + "?fb=75", true},
        {"https://tovarine.com/kl52?fb=75", true},
        {"https://tovarine.com/kl52", true},
        {"https://tovarine.com/kl52/3.0.0?fb=75", true},
        {"  " + kBase + "?fb=75\n", true},
        {"?fb=75", false},
        {"fb=75", false},
        {"", false},
        {"   ", false},
        {"https://tovarine.com/kl52x?fb=75", false},
        {"https://tovarine.com/kl5?fb=75", false},
        {"http://tovarine.com/kl52?fb=75", false},
        {"file:///etc/passwd?fb=75", false},
        {"https://elsewhere.example/kl52?fb=75", false},
        {"see https://tovarine.com/kl52?fb=75", false},
        {kBase + "?fb=75" + juce::String::repeatedString("&x=1", 2000), false},
    };
    for (const auto& [text, taken] : cases)
    {
        // Both functions must give the same answer for each text, the overlong one included, so a
        // caller may use the prefix check to predict whether parse will accept it.
        EXPECT_EQ(WYNPresetURL::hasProductPrefix(text), taken) << text.substring(0, 80);
        EXPECT_EQ(WYNPresetURL::parse(text).has_value(), taken) << text.substring(0, 80);
    }
    // Right at the cap is still taken.
    juce::String atCap = kBase + "?fb=75&";
    // The padding is one long piece without a value, which the reader ignores, so only the length
    // can decide the outcome.
    atCap += juce::String::repeatedString("x", WYNPresetURL::kMaxTextLength - atCap.length());
    ASSERT_EQ(atCap.length(), WYNPresetURL::kMaxTextLength);
    EXPECT_TRUE(WYNPresetURL::parse(atCap).has_value());
    EXPECT_FALSE(WYNPresetURL::parse(atCap + "x").has_value());
}

TEST(PresetURLRead, EveryWrittenURLReadsBackToItsValues)
{
    // The fixed seed repeats the same settings on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(52);
    for (int round = 0; round < 200; ++round)
    {
        WYNPresetURL::PlainValues values = WYNPresetURL::recordDefaults();
        // Starts at 1 because the master switch is never written; about one parameter in three is
        // moved.
        for (int i = 1; i < int(parameterCount); ++i)
            if (random() % 3 == 0)
            {
                const float t = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                values[std::size_t(i)] = normalisedToSnappedPlain(i, t);
            }
        const juce::String url = WYNPresetURL::settingsToURL(values);
        const auto named = WYNPresetURL::parse(url);
        ASSERT_TRUE(named) << url;
        for (int i = 1; i < int(parameterCount); ++i)
        {
            const WYParameterSpec& spec = parameterSpecs[std::size_t(i)];
            // A follower whose switch is on is left out of the URL, so its random value cannot
            // come back and is not compared.
            if (spec.mIsLinkFollower && values[std::size_t(spec.mFollowerSwitch)] > 0.0f)
                continue;
            const float expected = values[std::size_t(i)];
            // An unnamed parameter stands for its record default. The tolerance below covers the
            // rounding to six digits: 12.345678 reads back as 12.3457, off by about 0.00002 where
            // 0.00012 is allowed.
            const float read = (*named)[std::size_t(i)].value_or(WYNPresetURL::recordDefaults()[std::size_t(i)]);
            // Six significant digits: the snapped value comes back to within its grid's rounding.
            EXPECT_NEAR(read, expected, std::max(1e-5f, std::fabs(expected) * 1e-5f)) << url << " index " << i;
        }
    }
}
