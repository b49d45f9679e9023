#include <gtest/gtest.h>

#include <array>

#include "controls/tests/window/XInputWaits.h"
#include "editor/tests/EditorTestSupport.h"

namespace
{
using editor_window_test::EditorFixture;
using EditorLinkedPress = EditorFixture;

constexpr unsigned long kShiftKey = 0xffe1;  // XK_Shift_L
constexpr int kFeedback = 16;

struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};

// Holds Shift, clicks the centre of a control and lets go, with real input through the server,
// each step taken in by JUCE before the next.
void shiftClick(XInputWaits& input, const juce::Component& control)
{
    ASSERT_TRUE(input.moveTo(control.getScreenBounds().getCentre()));
    ASSERT_TRUE(input.key(kShiftKey, true));
    ASSERT_TRUE(input.button(1, true));
    ASSERT_TRUE(input.button(1, false));
    ASSERT_TRUE(input.key(kShiftKey, false));
}

std::array<float, parameterCount> values(WYNAudioProcessor& p)
{
    std::array<float, parameterCount> v{};
    for (std::size_t i = 0; i < parameterCount; ++i)
        v[i] = p.getParameterByIndex(int(i))->getValue();
    return v;
}
}  // namespace

// The product's records carry no links: Shift on a control keeps its own meaning (a coarse drag)
// and reaches no other parameter.
TEST_F(EditorLinkedPress, ShiftPressWithTheProductsRecordsChangesNoOtherParameter)
{
    auto& editor = openEditor();
    XInputWaits input([&] { editor.timerCallback(); });
    ASSERT_TRUE(input.isOpen());
    const auto before = values(processor());

    shiftClick(input, *editor.mControls[kFeedback]);

    const auto after = values(processor());
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        if (i == kFeedback)
            continue;
        EXPECT_EQ(after[i], before[i]) << i;
    }
}

// With records that link Feedback to Mix (and Tape Amount in another Shift group), a Shift press
// on the Feedback control, which handles the press itself, still copies its value to Mix.
TEST_F(EditorLinkedPress, ShiftPressOnAControlReachesTheLinkedCopy)
{
    auto& editor = openEditor();
    XInputWaits input([&] { editor.timerCallback(); });
    ASSERT_TRUE(input.isOpen());

    WYParameterSpecTable records = buildParameterSpecs();
    records.at(kFeedback).mLinkNumbers = {5, 1, 1};
    records.at(18).mLinkNumbers = {5, 1, 2};  // Mix
    records.at(24).mLinkNumbers = {5, 2, 1};  // Tape Amount: Command only
    editor.mLinkRecords = &records;

    auto& p = processor();
    p.getParameterByIndex(kFeedback)->setValueNotifyingHost(0.3f);
    p.getParameterByIndex(18)->setValueNotifyingHost(0.9f);
    const float tapeBefore = p.getParameterByIndex(24)->getValue();
    // The controls show the new values before the press.
    ASSERT_TRUE(input.waitFor([&] {
        return editor.mControls[kFeedback]->getValue() == p.getParameterByIndex(kFeedback)->getValue()
               && editor.mControls[18]->getValue() == p.getParameterByIndex(18)->getValue();
    }));
    GestureCount mix;
    p.getParameterByIndex(18)->addListener(&mix);

    shiftClick(input, *editor.mControls[kFeedback]);
    input.waitFor([&] { return mix.ends > 0; });

    p.getParameterByIndex(18)->removeListener(&mix);
    editor.mLinkRecords = nullptr;
    EXPECT_FLOAT_EQ(p.getParameterByIndex(18)->getValue(), p.getParameterByIndex(kFeedback)->getValue());
    EXPECT_NE(p.getParameterByIndex(18)->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(p.getParameterByIndex(24)->getValue(), tapeBefore);
    EXPECT_EQ(mix.begins, 1);
    EXPECT_EQ(mix.ends, 1);
}
