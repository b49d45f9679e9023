/*
 * Checks which parameters a modifier press links and what copying a value to them does. A table of
 * cases runs the yes/no rule on pairs of made-up records, with no processor involved. The fixture
 * tests then hand such records, paired with real parameters, to the copy and look at the returned
 * count, the resulting values and the events a listener received. The link data has to be made up
 * because, as the last test shows, no entry of the real parameter table takes part in linking.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "editor/WYNLinkedValues.h"
#include "editor/tests/EditorTestSupport.h"

namespace
{
using Numbers = std::array<int32_t, 3>;
using Keys = juce::ModifierKeys;

constexpr int kShift = Keys::shiftModifier;
constexpr int kCommand = Keys::commandModifier;
constexpr int kAlt = Keys::altModifier;

// Takes a real table entry and replaces only its link data. The entry's mIndex stays, and the copy
// tests use it to find the matching parameter. An index outside the table throws from at().
WYParameterSpec record(int index, Numbers numbers, int momentary = 0)
{
    WYParameterSpec r = parameterSpecs.at(std::size_t(index));
    r.mLinkNumbers = numbers;
    r.mIsMomentary = momentary;
    return r;
}

// The momentary flags come last and default to 0, so a row names them only when they matter.
struct LinkCase
{
    const char* name;
    Numbers pressed;
    Numbers other;
    int modifiers;
    bool linked;
    int pressedMomentary = 0;
    int otherMomentary = 0;
};

// Shift compares the first and second numbers, Command the first and third, and both together only
// the first. So {1, 2, 3} against {1, 9, 3} links under Command but not under Shift. Three zeros
// mean no link at all, even when both sides match. A momentary flag of 1 on either side rules the
// pair out.
const LinkCase kLinkCases[] = {
    {"ShiftAllEqual", {1, 2, 3}, {1, 2, 3}, kShift, true},
    {"ShiftSecondDiffers", {1, 2, 3}, {1, 9, 3}, kShift, false},
    {"ShiftIgnoresThird", {1, 2, 3}, {1, 2, 9}, kShift, true},
    {"CommandIgnoresSecond", {1, 2, 3}, {1, 9, 3}, kCommand, true},
    {"CommandThirdDiffers", {1, 2, 3}, {1, 2, 9}, kCommand, false},
    {"ShiftCommandOnlyFirst", {1, 2, 3}, {1, 9, 9}, kShift | kCommand, true},
    {"ShiftCommandFirstDiffers", {1, 2, 3}, {2, 2, 3}, kShift | kCommand, false},
    {"ShiftFirstDiffers", {1, 2, 3}, {4, 2, 3}, kShift, false},
    {"NoModifier", {1, 2, 3}, {1, 2, 3}, 0, false},
    {"AltOnly", {1, 2, 3}, {1, 2, 3}, kAlt, false},
    {"ShiftAltStillLinks", {1, 2, 3}, {1, 2, 3}, kShift | kAlt, true},
    {"PressedWithoutLink", {0, 0, 0}, {0, 0, 0}, kShift | kCommand, false},
    {"OtherWithoutLink", {0, 0, 3}, {0, 0, 0}, kCommand, false},
    // A link is any number set: two records that share only a second number link under Shift.
    {"OnlySecondNumberSet", {0, 2, 0}, {0, 2, 0}, kShift, true},
    {"OnlyThirdNumberSetShift", {0, 0, 3}, {0, 0, 4}, kShift, true},
    {"OnlyThirdNumberSetCommand", {0, 0, 3}, {0, 0, 4}, kCommand, false},
    {"PressedMomentary", {1, 2, 3}, {1, 2, 3}, kShift, false, 1, 0},
    {"OtherMomentary", {1, 2, 3}, {1, 2, 3}, kCommand, false, 0, 1},
    {"MomentaryFlagTwoTakesPart", {1, 2, 3}, {1, 2, 3}, kShift, true, 2, 0},
};

class LinkRule : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(LinkRule, DecidesWhetherAPressCopies)
{
    const auto& c = GetParam();
    const auto pressed = record(16, c.pressed, c.pressedMomentary);
    const auto other = record(18, c.other, c.otherMomentary);
    EXPECT_EQ(WYNLinkedValues::links(pressed, other, Keys(c.modifiers)), c.linked);
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LinkRule, ::testing::ValuesIn(kLinkCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What the host hears of a parameter, in order: "begin", "end" and "value".
struct EventLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { events.push_back("value"); }
    void parameterGestureChanged(int, bool starting) override { events.push_back(starting ? "begin" : "end"); }
    std::vector<std::string> events;
};

using LinkedCopy = editor_window_test::EditorFixture;

TEST_F(LinkedCopy, CopiesToLinkedParametersWithAClosedGestureEach)
{
    auto& p = processor();
    constexpr int kPressed = 16;  // Feedback
    constexpr float kValue = 0.61f;
    // 18 and 25 linked with the press under Shift, 24 only under Command, 29 in another group,
    // 19 linked but a momentary switch, 30 linked but beyond the parameter count given.
    std::vector<WYParameterSpec> records{record(kPressed, {5, 1, 1}), record(18, {5, 1, 2}), record(25, {5, 1, 1}),
                                         record(24, {5, 2, 1}),      record(29, {6, 1, 1}), record(19, {5, 1, 1}, 1),
                                         record(30, {5, 1, 1})};
    // Each target points into records, so records must not grow or be reassigned while targets is
    // in use.
    std::vector<WYNLinkedValues::Target> targets;
    for (const auto& r : records)
        targets.push_back({&r, p.getParameterByIndex(r.mIndex)});

    // Set before the listeners are attached, so this change is not logged and the pressed
    // parameter's log must stay empty.
    p.getParameterByIndex(kPressed)->setValueNotifyingHost(kValue);
    std::map<int, float> before;
    std::map<int, EventLog> logs;
    for (const auto& r : records)
    {
        before[r.mIndex] = p.getParameterByIndex(r.mIndex)->getValue();
        if (r.mIndex != kPressed)
        {
            // A target already at 0.61 would pass the value check below without any copy.
            ASSERT_NE(before[r.mIndex], kValue) << r.mIndex;
        }
        // A std::map keeps its elements in place as others are added, so the listener addresses
        // stay valid.
        p.getParameterByIndex(r.mIndex)->addListener(&logs[r.mIndex]);
    }

    // The limit of 30 admits indices up to 29, which leaves out the otherwise linked 30.
    const int set = WYNLinkedValues::copy(records[0], kValue, targets, 30, Keys(kShift));

    // The logs are local while the parameters belong to the fixture, so the listeners must go
    // before the test returns.
    for (const auto& r : records)
        p.getParameterByIndex(r.mIndex)->removeListener(&logs[r.mIndex]);
    EXPECT_EQ(set, 2);
    // The whole sequence is compared, so a missing end, a repeated value or another order fails.
    const std::vector<std::string> copied{"begin", "end", "value"};
    for (const int index : {18, 25})
    {
        EXPECT_FLOAT_EQ(p.getParameterByIndex(index)->getValue(), kValue) << index;
        EXPECT_EQ(logs[index].events, copied) << index;
    }
    for (const int index : {kPressed, 24, 29, 19, 30})
    {
        EXPECT_FLOAT_EQ(p.getParameterByIndex(index)->getValue(), before[index]) << index;
        EXPECT_TRUE(logs[index].events.empty()) << index;
    }
}

TEST_F(LinkedCopy, CommandReachesTheThirdNumbersGroup)
{
    auto& p = processor();
    std::vector<WYParameterSpec> records{record(16, {5, 1, 1}), record(18, {5, 1, 2}), record(24, {5, 2, 1})};
    std::vector<WYNLinkedValues::Target> targets;
    for (const auto& r : records)
        targets.push_back({&r, p.getParameterByIndex(r.mIndex)});
    const float before18 = p.getParameterByIndex(18)->getValue();

    // Against {5, 1, 1}, record 24 differs only in its second number and is copied, while 18
    // differs in its third and keeps its value.
    EXPECT_EQ(WYNLinkedValues::copy(records[0], 0.75f, targets, int(parameterCount), Keys(kCommand)), 1);
    EXPECT_FLOAT_EQ(p.getParameterByIndex(24)->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(p.getParameterByIndex(18)->getValue(), before18);
}

TEST(LinkedValueRecords, NoParameterOfTheProductTakesPart)
{
    for (std::size_t i = 0; i < parameterCount; ++i)
        EXPECT_FALSE(WYNLinkedValues::takesPart(parameterSpecs.at(i))) << i;
}
}  // namespace
