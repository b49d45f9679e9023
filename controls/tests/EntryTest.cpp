#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/tests/ControlTestSupport.h"

using namespace controls_test;

namespace
{
class Entry : public PluginSuite
{
protected:
    static std::unique_ptr<TestControl> make(const char* name, int valueKind, bool tapTempo = false)
    {
        WYNControl::Options o;
        o.valueKind = valueKind;
        o.tapTempo = tapTempo;
        return PluginSuite::make(name, o);
    }
    // Types the text character by character and commits it; the plain value afterwards.
    static float typeAndCommit(TestControl& c, const std::string& text)
    {
        for (char ch : text)
            c.insertEntryCharacter(static_cast<juce::juce_wchar>(ch));
        c.commitEntry();
        return plainOf(static_cast<int32_t>(c.getParameterIndex()), c.getParameter()->getValue());
    }
    static void setPlain(TestControl& c, float plain)
    {
        const auto i = static_cast<int32_t>(c.getParameterIndex());
        c.getParameter()->setValue(plainToNormalised(i, plain));
    }
};

struct TypedRow
{
    const char* parameter;
    int valueKind;
    const char* typed;
    float expected;
};
}  // namespace

TEST_F(Entry, TypedValuesTable)
{
    const std::vector<TypedRow> rows = {
        // Note names, with octaves and accidentals, into a frequency (fine grid: whole hertz).
        {"Filter Freq", 3, "A4", 440.0f},
        {"Filter Freq", 3, "A#4", 466.0f},
        {"Filter Freq", 3, "c", 262.0f},
        {"Filter Freq", 3, "C-1", 20.0f},  // 8.18 Hz, below the range
        {"Filter Freq", 3, "Bb3", 233.0f},
        {"Filter Freq", 3, "a5", 880.0f},
        {"Filter Freq", 3, "2k", 2000.0f},
        {"Filter Freq", 3, "2.5K", 2500.0f},
        {"Filter Freq", 3, "1234", 1230.0f},  // ten-hertz steps from 1 kHz
        // Note lengths at 120 beats per minute into milliseconds.
        {"Tempo MS", 1, "1/4", 500.0f},
        {"Tempo MS", 1, "1/8T", 167.0f},
        {"Tempo MS", 1, "1/8D", 375.0f},
        {"Tempo MS", 1, "1/2", 1000.0f},
        {"Tempo MS", 1, "750", 750.0f},
        {"Glide Time", 1, "1/16", 125.0f},
        // Note lengths into the line times, thousandths of the line's beat (a quarter note is
        // 1000): straight, dotted and triplet, whatever the tempo; beyond the range its end.
        {"A: Time", 1, "1/4", 1000.0f},
        {"A: Time", 1, "1/8", 500.0f},
        {"A: Time", 1, "1/8T", 333.3f},
        {"A: Time", 1, "1/8t", 333.3f},
        {"A: Time", 1, "1/8D", 750.0f},
        {"A: Time", 1, "1/16", 250.0f},
        {"A: Time", 1, "1/16T", 166.7f},
        {"A: Time", 1, "1/16D", 375.0f},
        {"A: Time", 1, "1/32", 125.0f},
        {"A: Time", 1, "1/32D", 187.5f},
        {"A: Time", 1, "1/4T", 666.7f},
        {"A: Time", 1, "3/16", 750.0f},
        {"A: Time", 1, "1/2", 1000.0f},
        {"A: Time", 1, "1/64", 125.0f},
        {"A: Time", 1, "450", 450.0f},
        {"B: Time", 1, "1/8T", 333.3f},
        {"B: Time", 1, "1/16D", 375.0f},
        {"Mix", 1, "33.3", 33.0f},
        {"Output Gain", 1, "-12.3", -12.3f},
        {"Output Gain", 1, "4T", 4.0f},
    };
    for (const auto& r : rows)
    {
        auto c = make(r.parameter, r.valueKind);
        c->mTempo.set(120.0);
        setPlain(*c, parameterMinimum(indexOf(r.parameter)) + 1.0f);
        EXPECT_NEAR(typeAndCommit(*c, r.typed), r.expected, 0.051f) << r.parameter << " <- " << r.typed;
        EXPECT_TRUE(c->getEntryText().isEmpty());
    }
}

TEST_F(Entry, RefusedTextLeavesTheValueUnchanged)
{
    const std::string longText(200, '9');
    const std::vector<TypedRow> rows = {
        {"Tempo MS", 1, "D", 0},       // a note name is no time
        {"Tempo MS", 1, "-", 0},      {"Tempo MS", 1, ".", 0},     {"Tempo MS", 1, "k", 0},
        {"Tempo MS", 1, "/", 0},      {"Tempo MS", 1, "1/0", 0},
        {"Mix", 1, "nan", 0},         {"Mix", 1, "inf", 0},        {"Mix", 1, "abc", 0},
        {"Mix", 1, "", 0},            {"Mix", 1, "  ", 0},
        {"Mix", 1, longText.c_str(), 0},  // absurdly long: only the first digits are taken
    };
    for (const auto& r : rows)
    {
        auto c = make(r.parameter, r.valueKind);
        c->mTempo.set(120.0);
        const float before = c->getParameter()->getValue();
        typeAndCommit(*c, r.typed);
        if (std::string(r.typed).size() > 100)
        {
            // The text stopped growing at its limit and read as a number within range.
            EXPECT_EQ(plainOf(indexOf(r.parameter), c->getParameter()->getValue()), 100.0f);
            continue;
        }
        EXPECT_EQ(c->getParameter()->getValue(), before) << r.parameter << " <- " << r.typed;
    }
}

TEST_F(Entry, EntryTextFollowsThePatternAndLengthLimit)
{
    auto c = make("Mix", 1);
    EXPECT_FALSE(c->insertEntryCharacter(' '));
    EXPECT_FALSE(c->insertEntryCharacter('x'));
    EXPECT_TRUE(c->insertEntryCharacter('1'));
    EXPECT_TRUE(c->insertEntryCharacter('x'));  // swallowed while typing
    EXPECT_EQ(c->getEntryText(), "1");
    EXPECT_TRUE(c->insertEntryCharacter('.'));
    EXPECT_TRUE(c->insertEntryCharacter('.'));
    EXPECT_EQ(c->getEntryText(), "1.");
    for (int i = 0; i < 100; ++i)
        c->insertEntryCharacter('5');
    EXPECT_LE(c->getEntryText().length(), 24);
    EXPECT_TRUE(c->deleteEntryCharacter());
    c->cancelEntry();
    EXPECT_FALSE(c->deleteEntryCharacter());
    EXPECT_TRUE(c->insertEntryCharacter('7'));
    EXPECT_TRUE(c->deleteEntryCharacter());
    EXPECT_TRUE(c->getEntryText().isEmpty());
}

TEST_F(Entry, LoneNoteLetterIsANoteOnlyForFrequencies)
{
    auto freq = make("Filter Freq", 3);
    EXPECT_NEAR(typeAndCommit(*freq, "D"), 294.0f, 0.5f);
    auto time = make("Tempo MS", 1);
    time->mTempo.set(120.0);
    const float before = time->getParameter()->getValue();
    typeAndCommit(*time, "D");
    EXPECT_EQ(time->getParameter()->getValue(), before);
}

TEST_F(Entry, FractionsWithoutTempoAreQuotients)
{
    auto c = make("Tempo MS", 1);  // no tempo supplied
    EXPECT_NEAR(typeAndCommit(*c, "1000/4"), 250.0f, 1e-3f);
}

TEST_F(Entry, ChoiceDigits)
{
    auto c = make("Tempo Multiplier Discrete", 2);  // five choices: one digit commits at once
    c->insertEntryCharacter('3');
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 2.0f);
    EXPECT_TRUE(c->getEntryText().isEmpty());
    c->insertEntryCharacter('9');  // beyond the last choice: the nearest allowed, the last
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 4.0f);
    c->insertEntryCharacter('0');  // "0" counts as the first
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 0.0f);
}

TEST_F(Entry, KeyboardCommitIsOneGesture)
{
    auto c = make("Mix", 1);
    ParameterEvents events;
    c->getParameter()->addListener(&events);
    typeAndCommit(*c, "42");
    c->getParameter()->removeListener(&events);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(plainOf(c->getParameterIndex(), events.values[0]), 42.0f);
}

TEST_F(Entry, TapTempoRunsAndTheirReset)
{
    auto c = make("Tempo BPM", 1, true);
    ASSERT_NE(c->getTapRecord(), nullptr);
    // 60 / 30 BPM = 2 s, times 1.2 = 2.4 s.
    EXPECT_NEAR(c->getTapRecord()->maximumInterval, 2.4, 1e-9);
    const float before = c->getParameter()->getValue();
    c->tapTempo(1, 10000.0);
    EXPECT_EQ(c->getParameter()->getValue(), before);  // the first tap only starts the run
    c->tapTempo(1, 10500.0);
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 120.0f);
    c->tapTempo(1, 11000.0);
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 120.0f);

    // A later, shorter interval is blended with the smoothed one, not taken unchanged.
    c->tapTempo(1, 11400.0);
    const float blended = plainOf(c->getParameterIndex(), c->getParameter()->getValue());
    EXPECT_GT(blended, 120.0f);
    EXPECT_LT(blended, 150.0f);

    // A pause beyond 2.4 s starts a new run without setting a value.
    c->tapTempo(1, 14000.0);
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), blended);
    EXPECT_FALSE(c->getTapRecord()->hasInterval);
    c->tapTempo(1, 14400.0);  // first interval of the new run: taken unchanged, 150 BPM
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 150.0f);

    // A tap from the other input starts a new run.
    c->tapTempo(2, 14900.0);
    EXPECT_FALSE(c->getTapRecord()->hasInterval);
    EXPECT_EQ(c->getTapRecord()->source, 2);
}

TEST_F(Entry, TapTempoInMilliseconds)
{
    auto c = make("Tempo MS", 1, true);
    // 2000 ms / 1000 x 1.2 = 2.4 s.
    EXPECT_NEAR(c->getTapRecord()->maximumInterval, 2.4, 1e-9);
    c->tapTempo(1, 0.0);
    c->tapTempo(1, 750.0);
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 750.0f);
}

TEST_F(Entry, TapKeyTapsOnAnEmptyEntryWithTheMonotonicClock)
{
    auto c = make("Tempo BPM", 1, true);
    c->clockMs = 5000.0;
    EXPECT_TRUE(c->insertEntryCharacter('t'));
    c->clockMs = 5400.0;
    EXPECT_TRUE(c->insertEntryCharacter('T'));
    EXPECT_EQ(plainOf(c->getParameterIndex(), c->getParameter()->getValue()), 150.0f);
    EXPECT_TRUE(c->getEntryText().isEmpty());
}
