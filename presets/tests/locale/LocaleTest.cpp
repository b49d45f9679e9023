// The product under a decimal-comma locale that the process sets itself (de_DE.UTF-8, as a Qt host
// sets it from the user's environment): typed values, host texts, the state, the preset files, the
// delay readout and the OpenGL version all read and write numbers as in the "C" locale. Before,
// typing 97.3 stored 97, ten parameters showed the host "900,0" or "1,000 s", and the editor read
// "3.3 (Core Profile)" as 3 and gave up OpenGL.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "controls/tests/ControlTestSupport.h"
#include "platform/tests/CommaLocale.h"
#include "presets/tests/plugin/PresetTestSupport.h"
#include "ui/render/WYNGLCheck.h"
#include "visualisers/DelayReadoutText.h"

namespace
{

class CommaLocaleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(qzv::test::setCommaLocale()) << "localedef could not make " << qzv::test::kCommaLocale; }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
[[maybe_unused]] ::testing::Environment* const gCommaLocale = ::testing::AddGlobalTestEnvironment(new CommaLocaleEnvironment);

// The reference: what the product gives in the "C" locale, every number with a point.
TEST(CommaLocale, IsSetForTheWholeProcess)
{
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(std::to_string(0.5), "0,500000"); // what the C library's own formatting now gives
}

TEST(CommaLocale, TheOpenGLVersionReadsWithItsPoint)
{
    struct Case
    {
        const char* text;
        double number;
        bool usable;
    };
    const Case cases[] = {{"3.3 (Core Profile) Mesa 22.3.6", 3.3, true}, {"3.2", 3.2, true},
                          {"4.6.0 NVIDIA 535.1", 4.6, true},          {"3.1 Mesa 22.3.6", 3.1, false},
                          {"3.0", 3.0, false},                          {"", 0.0, false}};
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(glVersionNumber(c.text), c.number) << c.text;
        EXPECT_EQ(glVersionIsUsable(c.text), c.usable) << c.text;
    }
}

TEST(CommaLocale, TheDelayReadoutKeepsItsPoint)
{
    EXPECT_EQ(delayTimeText(1234.5), "1.23s");
    EXPECT_EQ(delayTimeText(350.2), "350ms");
}

class CommaLocaleHome : public preset_test::PresetHome
{
protected:
    WYNAudioParameter& parameter(const char* name) { return *mProcessor->getParameterByIndex(indexOf(name)); }
    void setPlain(const char* name, float plain)
    {
        parameter(name).setValueNotifyingHost(plainToNormalised(indexOf(name), plain));
    }
};

// Each value typed into its control, with the plain value it stores.
TEST_F(CommaLocaleHome, TypedValuesReadWithAPoint)
{
    struct Case
    {
        const char* parameter;
        int valueKind;
        const char* typed;
        float stored;
    };
    const Case cases[] = {{"Tempo BPM", 1, "97.3", 97.3f}, {"Output Gain", 1, "-12.3", -12.3f},
                          {"Filter Freq", 3, "2.5k", 2500.0f}, {"Tempo MS", 1, "412.5", 413.0f}};
    makeProcessor();
    run([&] {
        setPlain("Tempo Mode", 1.0f); // BPM Free: the tempo takes typed values
        for (const Case& c : cases)
        {
            WYNControl::Options options;
            options.valueKind = c.valueKind;
            controls_test::TestControl control(&parameter(c.parameter), unsigned(indexOf(c.parameter)), options);
            for (const char ch : std::string(c.typed))
                control.insertEntryCharacter(juce::juce_wchar(ch));
            control.commitEntry();
            EXPECT_NEAR(normalisedToSnappedPlain(indexOf(c.parameter), parameter(c.parameter).getValue()), c.stored, 0.051f)
                << c.parameter << " <- " << c.typed;
        }
    });
}

// Every parameter's text at eleven values across its range, and the value the host gets back
// from that text, are those of the "C" locale.
TEST_F(CommaLocaleHome, HostTextsAreThoseOfTheCLocale)
{
    makeProcessor();
    run([&] {
        int differing = 0;
        for (int32_t i = 0; i < int32_t(parameterCount); ++i)
        {
            WYNAudioParameter& p = *mProcessor->getParameterByIndex(i);
            for (int step = 0; step <= 10; ++step)
            {
                const float value = float(step) / 10.0f;
                const juce::String text = p.getText(value, 1024);
                const juce::String reference = qzv::test::inClassicLocale([&] { return p.getText(value, 1024); });
                if (text != reference)
                {
                    ++differing;
                    ADD_FAILURE() << p.getName(64) << " at " << value << ": \"" << text << "\", not \"" << reference << "\"";
                }
                EXPECT_EQ(p.getValueForText(reference),
                          qzv::test::inClassicLocale([&] { return p.getValueForText(reference); }))
                    << p.getName(64) << " reading \"" << reference << "\"";
            }
        }
        EXPECT_EQ(differing, 0);
    });
}

// The state saved here is the one saved in the "C" locale, byte for byte, and restores the same
// values in either.
TEST_F(CommaLocaleHome, TheStateRoundTripsAsInTheCLocale)
{
    makeProcessor();
    juce::MemoryBlock here;
    juce::MemoryBlock reference;
    std::vector<float> values;
    run([&] {
        setPlain("Tempo Mode", 1.0f);
        setPlain("Tempo BPM", 97.3f);
        setPlain("Mix", 33.3f);
        setPlain("Output Gain", -12.3f);
        mProcessor->getStateInformation(here);
        qzv::test::inClassicLocale([&] {
            mProcessor->getStateInformation(reference);
            return 0;
        });
        for (int32_t i = 0; i < int32_t(parameterCount); ++i)
            values.push_back(mProcessor->getParameterByIndex(i)->getValue());
    });
    EXPECT_EQ(here.toString().toStdString(), reference.toString().toStdString());
    for (const bool classic : {false, true})
    {
        SCOPED_TRACE(classic ? "restored in the C locale" : "restored here");
        run([this] { mProcessor.reset(); });
        makeProcessor();
        run([&] {
            const auto restore = [&] {
                mProcessor->setStateInformation(here.getData(), int(here.getSize()));
                return 0;
            };
            if (classic)
                qzv::test::inClassicLocale(restore);
            else
                restore();
            for (int32_t i = 0; i < int32_t(parameterCount); ++i)
                EXPECT_EQ(mProcessor->getParameterByIndex(i)->getValue(), values[std::size_t(i)]) << i;
            EXPECT_NEAR(normalisedToSnappedPlain(indexOf("Tempo BPM"), parameter("Tempo BPM").getValue()), 97.3f, 0.001f);
        });
    }
}

// A preset saved here holds its numbers as JSON numbers and reads back with them.
TEST_F(CommaLocaleHome, PresetFilesKeepTheirNumbers)
{
    makeProcessor();
    WYNPresetController::PlainValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterSpecs[i].mDefaultValue;
    values[std::size_t(indexOf("Tempo Mode"))] = 1.0f;
    values[std::size_t(indexOf("Tempo BPM"))] = 97.3f;
    run([&] { ASSERT_FALSE(presets().savePreset("Comma", "a note", "", values).isEmpty()); });
    const std::string text = readText(userFile());
    EXPECT_NE(text.find("\"10\": 97.30000305175781"), std::string::npos) << text;

    run([this] { mProcessor.reset(); });
    makeProcessor();
    run([&] {
        const auto found = std::find_if(presets().mPresets.begin(), presets().mPresets.end(),
                                        [](const auto& p) { return p.name == "Comma"; });
        ASSERT_NE(found, presets().mPresets.end());
        const auto& stored = found->values[std::size_t(indexOf("Tempo BPM"))];
        ASSERT_TRUE(stored.isValid());
        EXPECT_NEAR(normalisedToSnappedPlain(indexOf("Tempo BPM"), stored.raw()), 97.3f, 0.001f);
    });
}

} // namespace
