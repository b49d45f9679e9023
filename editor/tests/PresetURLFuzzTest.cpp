/*
 * Feeds generated texts to the settings URL reader and checks that no parameter value ends up
 * non-finite or outside its range. One test examines the parser's results alone, and the other
 * applies the texts to a live processor and examines all its parameters after each one. Both count
 * the accepted texts, so a run in which nearly everything was refused fails too.
 */
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"

using namespace url_test;

namespace
{
// Texts near the format: valid URLs cut, spliced, repeated and sprinkled with separators,
// quotes, odd numbers and random bytes.
class TextMaker
{
public:
    // A fixed seed repeats the same series of texts, so a failing round can be run again.
    explicit TextMaker(uint32_t seed) : mRandom(seed) {}

    juce::String make()
    {
        std::string text = pick(kStarts);
        // Gives 0 to 11 pairs, so some texts are a bare start.
        const int pairs = int(mRandom() % 12);
        for (int i = 0; i < pairs; ++i)
        {
            text += pick(kSeparators);
            text += idText();
            text += pick(kAssignments);
            text += valueText();
        }
        juce::String result = juce::String::fromUTF8(text.data(), int(text.size()));
        mutate(result);
        return result;
    }

private:
    // The list must not be empty, as the remainder by its size would divide by zero.
    template <typename T>
    const T& pick(const std::vector<T>& from)
    {
        return from[mRandom() % from.size()];
    }

    std::string idText()
    {
        // About one id in eight is random; the others are a parameter's first short id, or empty
        // if it has none.
        if (mRandom() % 8 == 0)
            return randomBytes(1 + mRandom() % 6);
        const auto& ids = parameterSpecs[std::size_t(mRandom() % parameterCount)].mShortIds;
        return ids.empty() ? std::string() : std::string(ids.front());
    }

    std::string valueText()
    {
        // Results 4 and 5 both reach the default, so about a third of the values lie between -2
        // and 2.
        switch (mRandom() % 6)
        {
        case 0: return pick(kOddValues);
        case 1: return std::to_string(std::uniform_real_distribution<double>(-1e6, 1e6)(mRandom));
        case 2: return std::to_string(int(mRandom() % 2001) - 1000);
        case 3: return randomBytes(mRandom() % 8);
        default: return std::to_string(std::uniform_real_distribution<double>(-2.0, 2.0)(mRandom));
        }
    }

    // Any characters, ASCII controls and punctuation as well as code points from every plane
    // (a juce::String always holds valid UTF-8, whatever the clipboard gave).
    juce::juce_wchar randomCharacter()
    {
        if (mRandom() % 2 == 0)
            return juce::juce_wchar(1 + mRandom() % 127);
        juce::juce_wchar c = 0;
        // The draw covers 1 to 0x10FFFF, leaving out zero, which would end the string. Surrogates
        // are drawn again because they are not valid characters on their own.
        do
            c = juce::juce_wchar(1 + mRandom() % 0x10FFFF);
        while (c >= 0xD800 && c <= 0xDFFF);
        return c;
    }

    // n counts characters, not bytes: one character can take up to four bytes in UTF-8.
    std::string randomBytes(size_t n)
    {
        juce::String s;
        for (size_t i = 0; i < n; ++i)
            s += juce::String::charToString(randomCharacter());
        return s.toStdString();
    }

    // Edits by character, so the text stays valid UTF-8.
    void mutate(juce::String& text)
    {
        const int edits = int(mRandom() % 4);
        // A deletion can empty the text, and the position below is a remainder by its length, so
        // the loop must stop then.
        for (int e = 0; e < edits && text.isNotEmpty(); ++e)
        {
            const int at = int(mRandom() % uint32_t(text.length()));
            switch (mRandom() % 4)
            {
            case 0: text = text.replaceSection(at, 1 + int(mRandom() % 4), {}); break;
            case 1: text = text.replaceSection(at, 0, juce::String(pick(kSeparators))); break;
            case 2: text = text.replaceSection(at, 0, "\""); break;
            default: text = text.replaceSection(at, 1, juce::String::charToString(randomCharacter())); break;
            }
        }
        // About one text in fifty gets a very long tail.
        if (mRandom() % 50 == 0)
            text += juce::String::repeatedString("a", 5000);
    }

    std::mt19937 mRandom;
    const std::vector<std::string> kStarts{"https://tovarine.com/kl52/3.15.0?", "https://tovarine.com/kl52?",
                                           "https://tovarine.com/kl52/", "?", "", "https://tovarine.com/kl52/3.15.0"};
    const std::vector<std::string> kSeparators{"&", "/", "?", "&&", "\"", " ", ""};
    const std::vector<std::string> kAssignments{"=", ":", "==", "", "=\"", " = "};
    // Among these, 1e309 is too large for a double, 1e-320 is below its normal range, and 0x1p3 is
    // 8 in hexadecimal floating form.
    const std::vector<std::string> kOddValues{"nan", "-nan", "inf", "-inf", "1e309", "-1e309", "1e-320", "0x1p3",
                                              "", "+", "-", ".", "1e", "\"1\"", "99999999999999999999999", "-0"};
};

// A failed ASSERT leaves only this function, so the caller has to test HasFatalFailure() itself.
void expectAllInRange(WYNAudioProcessor& processor, const juce::String& text)
{
    for (int i = 0; i < int(parameterCount); ++i)
    {
        const WYNAudioParameter& p = *processor.getParameterByIndex(i);
        const float normalised = p.getValue();
        const float plain = p.getSnappedValue();
        ASSERT_TRUE(std::isfinite(normalised) && normalised >= 0.0f && normalised <= 1.0f) << i << " " << text;
        // Ordering the two ends lets the check hold for a parameter whose minimum is the larger
        // number.
        const float lo = std::min(parameterMinimum(i), parameterMaximum(i));
        const float hi = std::max(parameterMinimum(i), parameterMaximum(i));
        ASSERT_TRUE(std::isfinite(plain) && plain >= lo && plain <= hi) << i << " " << plain << " " << text;
    }
}
} // namespace

TEST(PresetURLFuzz, ParsedValuesAreAlwaysFiniteAndInRange)
{
    TextMaker maker(5200);
    int taken = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const juce::String text = maker.make();
        // An empty result means the text was refused. Otherwise there is one optional value per
        // parameter, empty where the text gave none.
        const auto named = WYNPresetURL::parse(text);
        if (!named)
            continue;
        ++taken;
        for (int i = 0; i < int(parameterCount); ++i)
            if (const auto& v = (*named)[std::size_t(i)])
            {
                ASSERT_TRUE(std::isfinite(*v)) << text;
                ASSERT_GE(*v, std::min(parameterMinimum(i), parameterMaximum(i))) << text;
                ASSERT_LE(*v, std::max(parameterMinimum(i), parameterMaximum(i))) << text;
            }
    }
    // The maker aims near the format: a good share of its texts must get past the prefix, or
    // the fuzzing would only exercise the refusal.
    EXPECT_GT(taken, 5000);
}

// Gives the paste test a suite name of its own on the shared processor fixture.
class PresetURLFuzzPaste : public ProcessorHome
{
};

TEST_F(PresetURLFuzzPaste, PastingAnyTextLeavesEveryParameterInRange)
{
    TextMaker maker(3150);
    int applied = 0;
    // The processor is kept between rounds, so each text is applied on top of what the earlier
    // ones left.
    for (int round = 0; round < 400; ++round)
    {
        const juce::String text = maker.make();
        applied += WYNPresetURL::applySettingsURL(*mProcessor, text) ? 1 : 0;
        // Runs after refused texts as well, since a refusal must not leave a bad value behind
        // either.
        expectAllInRange(*mProcessor, text);
        if (HasFatalFailure())
            return;
    }
    // More than a quarter of the 400 texts must be applied for the range checks to mean anything.
    EXPECT_GT(applied, 100);
}
