#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "plugin/tests/ParameterSetFixture.h"

namespace
{

struct TextCase
{
    const char* parameter;
    float plain;
    const char* valueText; // formatParameterValue as getText calls it
    const char* hostText;  // getText
    bool isLabel;
    bool readsBack; // the host text is a plain number in the parameter's own unit
};

const TextCase textCases[] = {
    {"A: Time", 900.0f, "900.0", "900.0", false, true},
    {"Tempo BPM", 120.0f, "120.0", "120.0", false, true},
    {"Feedback", 5.5f, "5.5", "5.5 %", false, true},
    {"Feedback", 50.0f, "50", "50 %", false, true},
    {"Feedback", 0.0f, "0", "0 %", false, true},
    {"Filter Freq", 500.0f, "500", "500 Hz", false, true},
    {"Filter Freq", 1500.0f, "1.50", "1.50 kHz", false, false},
    {"Filter Freq", 12500.0f, "12.5", "12.5 kHz", false, false},
    {"Tempo MS", 500.0f, "500", "500 ms", false, true},
    {"Tempo MS", 1500.0f, "1.500", "1.500 s", false, false},
    {"Preprocess Input Gain", 3.0f, "+3.0", "+3.0", false, true},
    {"Preprocess Input Gain", 0.0f, "0.0", "0.0", false, true},
    {"Preprocess Input Gain", -3.0f, "-3.0", "-3.0", false, true},
    {"Output Gain", -6.0f, "-6.0", "-6.0 dB", false, true},
    {"A: Output Gain", -96.0f, "-Inf", "-Inf", true, false},
    {"Glide Time", 10.0f, "Min", "Min", true, false},
    {"Tempo Multiplier Continuous", 1.0f, "1.00", "1.00 x", false, true},
    {"Ping Pong", 2.0f, "A+B", "A+B", false, false},
    {"B: Input Mode", 0.0f, "Right", "Right", false, false},
    {"Master On/Off", 1.0f, "On", "On", false, false},
    {"Tempo Mode", 2.0f, "MS", "MS", false, false},
    {"Tempo Multiplier Discrete", 0.0f, "1/4", "1/4", false, false},
};

class ValueTexts : public ::testing::TestWithParam<TextCase>
{
};

// Cases print and are named by parameter and value, not by their bytes (which hold addresses that
// differ from run to run, so ctest could not find a test it discovered).
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.parameter << " " << c.plain;
}

// "Filter Freq" at 1500 gives "FilterFreq_1500"; "-3.0" gives "m3", "5.5" gives "5p5".
std::string caseName(const ::testing::TestParamInfo<TextCase>& info)
{
    std::string name;
    for (const char* c = info.param.parameter; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    std::ostringstream value;
    value << info.param.plain;
    name += '_';
    for (char c : value.str())
        name += c == '-' ? 'm' : c == '.' ? 'p' : c;
    return name;
}

} // namespace

TEST_P(ValueTexts, FormatGetTextAndReadBack)
{
    const TextCase& c = GetParam();
    const int32_t index = indexOf(c.parameter);
    SCOPED_TRACE(c.parameter);
    SCOPED_TRACE(c.plain);

    const FormattedValue formatted = formatParameterValue(index, false, WYNLanguage::English, true, c.plain);
    EXPECT_EQ(formatted.text, c.valueText);
    EXPECT_EQ(formatted.isLabel, c.isLabel);

    WYNAudioParameter parameter(index, c.plain);
    const float normalised = plainToNormalised(index, c.plain);
    EXPECT_EQ(parameter.getText(normalised, 8), c.hostText);
    EXPECT_EQ(parameter.getCurrentValueAsText(), c.hostText);

    if (c.readsBack)
    {
        const float back = parameter.getValueForText(parameter.getText(normalised, 8));
        EXPECT_FLOAT_EQ(normalisedToSnappedPlain(index, back), c.plain);
    }
}

INSTANTIATE_TEST_SUITE_P(StatedValues, ValueTexts, ::testing::ValuesIn(textCases), caseName);

TEST(ValueText, ControlDisplayDropsTheUnitWhenTheValueFillsTheControl)
{
    const int32_t quantization = indexOf("A: Quantization");
    ASSERT_EQ(parameterSpecs[std::size_t(quantization)].mStyle, 10);
    EXPECT_EQ(parameterUnitText(quantization, false, 5.0f), "%");
    EXPECT_EQ(parameterUnitText(quantization, false, 50.0f), "");
    EXPECT_EQ(parameterUnitText(quantization, true, 50.0f), "%");
    // Below ten the feedback shows a decimal ("5.0"), which fills the control too.
    EXPECT_EQ(parameterUnitText(indexOf("Feedback"), false, 5.0f), "");

    // At 0 the display shows a bare 0 even when the format has decimals.
    const int32_t aTime = indexOf("A: Time");
    ASSERT_EQ(parameterSpecs[std::size_t(aTime)].mStyle, 10);
    EXPECT_EQ(formatParameterValue(aTime, true, WYNLanguage::English, false, 0.0f).text, "0");
    EXPECT_EQ(formatParameterValue(aTime, true, WYNLanguage::English, true, 0.0f).text, "0.0");
}

TEST(ValueText, LabelsCarryNoUnit)
{
    const int32_t gain = indexOf("A: Output Gain");
    EXPECT_EQ(parameterUnitText(gain, true, -96.0f), "");
    EXPECT_EQ(parameterUnitText(gain, true, -6.0f), "dB");
    EXPECT_EQ(formatParameterValue(gain, false, WYNLanguage::English, true, -95.995f).text, "-Inf");
}

TEST(ValueText, GetValueForTextReadsTheLeadingNumberOnly)
{
    ParameterSet set;
    const int32_t mix = indexOf("Mix");
    EXPECT_FLOAT_EQ(set[std::size_t(mix)].getValueForText("50 %"), plainToNormalised(mix, 50.0f));
    EXPECT_FLOAT_EQ(set[std::size_t(mix)].getValueForText("abc"), plainToNormalised(mix, 0.0f));
    EXPECT_FLOAT_EQ(set[std::size_t(mix)].getValueForText("  25.5"), plainToNormalised(mix, 25.5f));
    // A number beyond float's range does not wrap; like any value off the range it reads as the
    // nearer end, and a text below A Time's range (where the curve has no value) as the bottom.
    EXPECT_EQ(set[std::size_t(mix)].getValueForText("1e300"), 1.0f);
    EXPECT_EQ(set[std::size_t(mix)].getValueForText("-5"), 0.0f);
    EXPECT_EQ(set[std::size_t(indexOf("A: Time"))].getValueForText("abc"), 0.0f);
    EXPECT_EQ(set[std::size_t(indexOf("Feedback"))].getValueForText("300"), 1.0f);
}

// Texts and plain values a host hands over beyond the range read as the nearer end, in the text
// reading (VST3) and in the range conversion (LV2's plain values), never the other end.
TEST(ValueText, ValuesOffTheRangeReadAsTheNearerEnd)
{
    ParameterSet set;
    struct Case
    {
        const char* name;
        const char* text;
        bool toMaximum;
    };
    const Case cases[] = {
        {"Feedback", "-150", false},    {"Feedback", "-100", false},      {"Feedback", "-1e6", false},
        {"Feedback", "-1", false},      {"Feedback", "-150 %", false},    {"Feedback", "250", true},
        {"Tempo BPM", "-1e6", false},   {"Tempo BPM", "-240", false},     {"Tempo BPM", "1e6", true},
        {"Tempo MS", "-1e6", false},    {"Tempo MS", "-590.9091", false}, {"Tempo MS", "5000", true},
        {"Glide Time", "-1e6", false},  {"Glide Time", "1e6", true},      {"A: Time", "-5", false},
        {"A: Time", "0", false},        {"Filter Freq", "-10", false},    {"Filter Freq", "0", false},
        {"Tempo Multiplier Continuous", "-1", false},                     {"A: Output Gain", "-1e6", false},
        {"Mix", "-1e300", false},       {"Mix", "1e300", true},
    };
    for (const auto& c : cases)
    {
        const auto index = indexOf(c.name);
        auto& parameter = set[std::size_t(index)];
        const float end = c.toMaximum ? parameterMaximum(index) : parameterMinimum(index);
        const float expected = std::clamp(plainToNormalised(index, end), 0.0f, 1.0f);
        EXPECT_NEAR(parameter.getValueForText(c.text), expected, 1e-6f) << c.name << " \"" << c.text << "\"";
        const float plain = juce::String(c.text).getFloatValue();
        EXPECT_NEAR(parameter.convertTo0to1(plain), expected, 1e-6f) << c.name << " " << plain;
    }
}

TEST(ValueText, TextWithUnitAlwaysHasTheSpace)
{
    ParameterSet set;
    const auto pingPong = std::size_t(indexOf("Ping Pong"));
    EXPECT_EQ(set[pingPong].getTextWithUnit(1.0f, WYNLanguage::English), "A ");
    const auto feedback = std::size_t(indexOf("Feedback"));
    EXPECT_EQ(set[feedback].getTextWithUnit(50.0f, WYNLanguage::Korean), "50 %");
    EXPECT_EQ(set[feedback].getTextWithUnit(-0.0f, WYNLanguage::English), "0 %");
}

TEST(ValueText, EveryParameterHasATextOverItsWholeRange)
{
    ParameterSet set;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        for (int k = 0; k <= 20; ++k)
        {
            const float n = float(k) / 20.0f;
            const juce::String text = set[i].getText(n, 16);
            EXPECT_TRUE(text.isNotEmpty()) << i << " " << n;
            EXPECT_FALSE(text.containsIgnoreCase("nan")) << i << " " << text;
        }
    }
}

TEST(ValueText, IndexAboveTheTableOrChoiceOutsideItsListThrows)
{
    EXPECT_THROW(formatParameterValue(71, false, WYNLanguage::English, true, 0.0f), std::out_of_range);
    EXPECT_THROW(parameterUnitText(71, true, 0.0f), std::out_of_range);
    const int32_t pingPong = indexOf("Ping Pong");
    EXPECT_THROW(formatParameterValue(pingPong, false, WYNLanguage::English, true, 3.0f), std::out_of_range);
    EXPECT_THROW(formatParameterValue(pingPong, false, WYNLanguage::English, true, -1.0f), std::out_of_range);
    EXPECT_THROW(formatParameterValue(pingPong, false, WYNLanguage::English, true, std::nanf("")),
                 std::out_of_range);
    EXPECT_EQ(formatParameterValue(pingPong, false, WYNLanguage::English, true, 1.9f).text, "A");
}

TEST(ValueText, LanguageCodesOfTheFormatter)
{
    const char* const codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es", "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(WYNLanguage::toLanguageCode(WYNLanguage::Language(i)), codes[i]);
    EXPECT_EQ(WYNLanguage::toLanguageCode(WYNLanguage::Language(13)), "");
    EXPECT_EQ(WYNLanguage::toLanguageCode(WYNLanguage::Language(-1)), "");
}

namespace
{

// Every distinct text parameter index shows, with a normalised value that shows it: each value of
// a choice or switch, each label, and the texts of 2001 evenly spaced normalised values.
std::vector<std::pair<juce::String, float>> shownTexts(WYNAudioParameter& parameter, int32_t index)
{
    std::vector<std::pair<juce::String, float>> texts;
    const auto add = [&](float normalised) {
        const juce::String text = parameter.getText(normalised, 64);
        for (const auto& known : texts)
            if (known.first == text)
                return;
        texts.emplace_back(text, normalised);
    };
    const WYParameterSpec& spec = parameterSpecs[std::size_t(index)];
    const float low = std::min(parameterMinimum(index), parameterMaximum(index));
    const float high = std::max(parameterMinimum(index), parameterMaximum(index));
    if (!spec.mValueTexts.empty())
        for (float plain = std::ceil(low); plain <= high; plain += 1.0f)
            add(plainToNormalisedWithinRange(index, plain));
    for (const WYValueLabel& label : spec.mValueLabels)
        add(plainToNormalisedWithinRange(index, label.mValue));
    for (int k = 0; k <= 2000; ++k)
        add(float(k) / 2000.0f);
    return texts;
}

std::string plainNumberText(float plain)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, plain);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

// What a host that lets its user type a value does (VST3's getParamValueByString, JUCE's
// getValueForText): every text a parameter shows reads back as a value that shows the same text,
// "On" as On, "1.26 kHz" as 1260 Hz, "2.000 s" as 2000 ms, "BPM Free" as BPM Free.
TEST(ValueText, EveryShownTextReadsBackAsTheValueThatShowsIt)
{
    ParameterSet set;
    int cases = 0;
    int wrong = 0;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        WYNAudioParameter& parameter = set[i];
        for (const auto& [text, normalised] : shownTexts(parameter, int32_t(i)))
        {
            ++cases;
            const float back = parameter.getValueForText(text);
            const juce::String shown = parameter.getText(back, 64);
            if (shown != text)
            {
                ++wrong;
                ADD_FAILURE() << parameterSpecs[i].mName << ": \"" << text << "\" reads back as " << back << " (\""
                              << shown << "\")";
            }
        }
    }
    std::cout << cases << " texts over " << parameterCount << " parameters, " << wrong << " read back wrong\n";
}

// Plain numbers in the parameter's own unit read as that value, with or without the unit, and the
// larger units the texts use read in the parameter's unit: "1.5 kHz" is 1500 Hz, "2 s" 2000 ms.
TEST(ValueText, PlainNumbersReadAsTheValueInTheParametersUnit)
{
    ParameterSet set;
    int cases = 0;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const auto index = int32_t(i);
        WYNAudioParameter& parameter = set[i];
        const WYParameterSpec& spec = parameterSpecs[i];
        std::vector<juce::String> shown;
        for (const auto& entry : shownTexts(parameter, index))
            shown.push_back(entry.first);
        for (int k = 0; k <= 50; ++k)
        {
            const float plain = normalisedToSnappedPlain(index, float(k) / 50.0f);
            const std::string number = plainNumberText(plain);
            // A choice whose own texts are numbers ("1/4", "1", "2") reads its texts as shown.
            if (std::find(shown.begin(), shown.end(), juce::String(number)) != shown.end())
                continue;
            for (const std::string& typed : {number, number + " " + spec.mUnit, "  " + number + spec.mUnit + " "})
            {
                ++cases;
                const float back = normalisedToSnappedPlain(index, parameter.getValueForText(juce::String(typed)));
                EXPECT_EQ(back, plain) << spec.mName << ": \"" << typed << "\"";
            }
        }
    }
    const int32_t frequency = indexOf("Filter Freq");
    EXPECT_FLOAT_EQ(normalisedToSnappedPlain(frequency, set[std::size_t(frequency)].getValueForText("1.5 kHz")), 1500.0f);
    EXPECT_FLOAT_EQ(normalisedToSnappedPlain(frequency, set[std::size_t(frequency)].getValueForText("1.5khz")), 1500.0f);
    const int32_t tempoMs = indexOf("Tempo MS");
    EXPECT_FLOAT_EQ(normalisedToSnappedPlain(tempoMs, set[std::size_t(tempoMs)].getValueForText("2 s")), 2000.0f);
    EXPECT_FLOAT_EQ(normalisedToSnappedPlain(tempoMs, set[std::size_t(tempoMs)].getValueForText("2000 ms")), 2000.0f);
    std::cout << cases << " plain numbers\n";
}
