/*
 * Exercises a plugin parameter that keeps the host's normalised value from 0 to 1 and gives the
 * DSP a plain value snapped to a grid. Most tests build a fresh ParameterSet, write with setValue
 * and compare what the host, the DSP and the change readers then see. Both change readers,
 * fetchChangedValue and takeBlockPreviousValue, use up what they report, so the order of calls
 * within a test matters. Later tests cover gestures, which are counted per source and merged for
 * the host, and links, which are wired after construction and let one parameter drive another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "plugin/tests/ParameterSetFixture.h"

namespace
{

// Passes only if f throws std::out_of_range with exactly this message, so the same exception type
// with other wording still fails. An exception of another type is not caught here and goes on to
// the test framework.
void expectArrayAtError(const std::function<void()>& f)
{
    try
    {
        f();
        // Reached only when f returns normally. ADD_FAILURE records the failure without throwing,
        // so the handler below does not run.
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "array::at");
    }
}

} // namespace

TEST(AudioParameter, IdentifiersAreTheIndicesInDecimalWithRecordNamesAndVersionHints)
{
    ParameterSet set;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(set[i].getParameterID(), juce::String(int(i)));
        // The hint steps up at index 69: 68 still expects 0x030B00 and 69 expects 0x030C00. JUCE
        // uses hints to order Audio Unit parameters, so a parameter keeps the hint it was given.
        EXPECT_EQ(set[i].getVersionHint(), i >= 69 ? 0x030C00 : 0x030B00);
        EXPECT_EQ(set[i].getName(100), juce::String(parameterSpecs[i].mName));
        EXPECT_EQ(set[i].getIndex(), i);
    }
    EXPECT_EQ(set[0].getParameterID(), "0");
    EXPECT_EQ(set[70].getParameterID(), "70");
    // Index 70 was accepted above and 71 is refused, so the valid range ends at 70. As an unsigned
    // array index, -1 becomes a huge number, which the same bounds check refuses.
    expectArrayAtError([] { WYNAudioParameter p(71, 0.0f); });
    expectArrayAtError([] { WYNAudioParameter p(-1, 0.0f); });
}

TEST(AudioParameter, SetValueSnapsForTheDSPAndReadsBackAsSet)
{
    ParameterSet set;
    const int32_t mix = indexOf("Mix");
    set[std::size_t(mix)].setValue(0.257f);
    EXPECT_FLOAT_EQ(set[std::size_t(mix)].getSnappedValue(), snapPlainValue(mix, 25.7f));
    // Compared exactly because the host's number is stored as given. Working it back from the
    // snapped plain value would return a slightly different number.
    EXPECT_EQ(set[std::size_t(mix)].getValue(), 0.257f);

    // Out-of-range and non-finite inputs end on a bound, never outside.
    for (const float n : {-3.0f, 7.0f, std::nanf(""), INFINITY, -INFINITY})
    {
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            set[i].setValue(n);
            const float plain = set[i].getSnappedValue();
            // The two ends are sorted so that the check also holds for a range declared with its
            // minimum above its maximum.
            const float low = std::min(parameterMinimum(int32_t(i)), parameterMaximum(int32_t(i)));
            const float high = std::max(parameterMinimum(int32_t(i)), parameterMaximum(int32_t(i)));
            // NaN compares false with both bounds, so a NaN that reached the DSP value would fail
            // here too.
            EXPECT_TRUE(plain >= low && plain <= high) << i << " " << n << " " << plain;
        }
    }
}

// Switches, choices and stepped values: what a host set is what it reads back, while the DSP
// reads the value on the grid.
TEST(AudioParameter, OffGridValuesReadBackAsSetWhileTheDSPSeesTheGrid)
{
    struct Case
    {
        const char* name;
        float normalised;
        float snappedPlain;
    };
    // Mix at 0.3333 is plain 33.33, which the grid makes 33, yet the host must still read 0.3333.
    // The two Master On/Off rows sit on either side of one half, so 0.506 gives 1 and 0.49 gives
    // 0.
    const Case cases[] = {
        {"Master On/Off", 0.506f, 1.0f}, {"Master On/Off", 0.49f, 0.0f},  {"Ping Pong", 0.3f, 1.0f},
        {"Tempo Mode", 0.8f, 2.0f},      {"Mix", 0.3333f, 33.0f},          {"Tempo Multiplier Discrete", 0.6f, 2.0f},
        {"Tempo BPM", 0.50013f, 120.0f},
    };
    for (const Case& c : cases)
    {
        ParameterSet set;
        const auto i = std::size_t(indexOf(c.name));
        set[i].setValue(c.normalised);
        EXPECT_EQ(set[i].getValue(), c.normalised) << c.name;
        EXPECT_EQ(set[i].getSnappedValue(), c.snappedPlain) << c.name;
        // -1 lies outside the normalised range, so a fetch that left the outputs unwritten could
        // not match an expected value.
        float current = -1.0f;
        float previous = -1.0f;
        ASSERT_TRUE(set[i].fetchChangedValue(current, previous));
        // The editor's reader gets the value as set, like getValue, and not the grid value that
        // the DSP sees.
        EXPECT_EQ(current, c.normalised) << c.name;
    }
}

// The shaped curves have poles just past 1: values beyond the range are clamped before the
// curve, so above the maximum is the maximum and the host never sees -0.
TEST(AudioParameter, OutOfRangeValuesClampBeforeTheCurve)
{
    ParameterSet set;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const auto index = int32_t(i);
        const float low = std::min(parameterMinimum(index), parameterMaximum(index));
        const float high = std::max(parameterMinimum(index), parameterMaximum(index));
        // A curve evaluated beyond a pole can return a number that looks plausible, so several
        // points past 1 are tried as well as infinity.
        for (const float above : {1.0001f, 1.12f, 1.2f, 1.5f, 3.0f, INFINITY})
        {
            set[i].setValue(above);
            EXPECT_EQ(set[i].getSnappedValue(), high) << i << " at " << above;
            // Clamping changes the stored value, unlike snapping: a host that sets 1.5 reads back
            // 1.
            EXPECT_EQ(set[i].getValue(), 1.0f) << i << " at " << above;
        }
        for (const float below : {-0.0f, -0.2f, -INFINITY, std::nanf("")})
        {
            set[i].setValue(below);
            // Normalised 0 belongs to the smaller bound, even where the declared ends are swapped.
            // NaN is expected there as well, so the clamp has to treat it as a low value.
            EXPECT_EQ(set[i].getSnappedValue(), low) << i << " at " << below;
            // -0 compares equal to 0, so the equality check below cannot tell them apart and the
            // sign bit is tested separately.
            EXPECT_FALSE(std::signbit(set[i].getValue())) << i << " at " << below;
            EXPECT_EQ(set[i].getValue(), 0.0f) << i << " at " << below;
        }
        // getText formats its argument and not the stored value, so it needs a clamp of its own:
        // 1.3 must read like 1.
        EXPECT_EQ(set[i].getText(1.3f, 100), set[i].getText(1.0f, 100)) << i;
        EXPECT_EQ(set[i].getText(-0.3f, 100), set[i].getText(0.0f, 100)) << i;
    }
}

// Formats that show plain values (LV2) read the range: its ends are the parameter's bounds and
// it converts through the value curves, on the grid.
TEST(AudioParameter, PlainRangeConvertsThroughTheValueCurves)
{
    ParameterSet set;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const auto index = int32_t(i);
        const auto& range = set[i].getNormalisableRange();
        EXPECT_EQ(range.start, std::min(parameterMinimum(index), parameterMaximum(index))) << i;
        EXPECT_EQ(range.end, std::max(parameterMinimum(index), parameterMaximum(index))) << i;
        // The default is expected on the grid with no tolerance test, so a default placed off the
        // grid would fail here. Adding 0.0f turns -0 into 0 and leaves other values alone.
        EXPECT_EQ(set[i].convertFrom0to1(set[i].getDefaultValue()),
                  snapPlainValue(index, normalisedToPlain(index, set[i].getDefaultValue())) + 0.0f)
            << i;
        // A value within rounding of the grid reads as the grid value; one off the grid as set.
        for (const float n : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        {
            const float plain = normalisedToPlain(index, n);
            const float snapped = snapPlainValue(index, plain);
            // The tolerance is relative for values above 1 in size and fixed below that: 0.0012 at
            // 120, but 0.00001 at 0.5.
            const bool onGrid = std::fabs(plain - snapped) <= 1e-5f * std::max(1.0f, std::fabs(snapped));
            EXPECT_EQ(set[i].convertFrom0to1(n), (onGrid ? snapped : plain) + 0.0f) << i << " at " << n;
        }
        // Off the range is the nearer end (whose curve value may be a rounding error off 0 or 1).
        EXPECT_EQ(set[i].convertTo0to1(range.end + 1000.0f), set[i].convertTo0to1(range.end)) << i;
        EXPECT_EQ(set[i].convertTo0to1(range.start - 1000.0f), set[i].convertTo0to1(range.start)) << i;
        EXPECT_NEAR(set[i].convertTo0to1(range.end), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(set[i].convertTo0to1(range.start), 0.0f, 1e-6f) << i;
    }
    const auto bpm = std::size_t(indexOf("Tempo BPM"));
    EXPECT_EQ(set[bpm].convertFrom0to1(0.5f), 120.0f);
    EXPECT_FLOAT_EQ(set[bpm].convertTo0to1(120.0f), 0.5f);
    const auto master = std::size_t(indexOf("Master On/Off"));
    // The range conversion does not round a value that is clearly off the grid. The same 0.506
    // gives the DSP 1 through getSnappedValue.
    EXPECT_EQ(set[master].convertFrom0to1(0.506f), 0.506f);
    // The trip through the inverse curve and back must return exactly 97.3, which leaves no room
    // for rounding error from the two conversions.
    EXPECT_EQ(set[bpm].convertFrom0to1(set[bpm].convertTo0to1(97.3f)), 97.3f);
}

TEST(AudioParameter, FetchChangedValueReportsEverySetAndTheValueBefore)
{
    ParameterSet set;
    const auto mix = std::size_t(indexOf("Mix"));
    float current = -1.0f;
    float previous = -1.0f;
    // Construction does not count as a change. When nothing is pending, the fetch returns false
    // and leaves current as the caller had it.
    EXPECT_FALSE(set[mix].fetchChangedValue(current, previous));
    EXPECT_EQ(current, -1.0f);

    const float before = set[mix].getValue();
    set[mix].setValue(0.8f);
    ASSERT_TRUE(set[mix].fetchChangedValue(current, previous));
    EXPECT_FLOAT_EQ(current, 0.8f);
    EXPECT_FLOAT_EQ(previous, before);
    // A successful fetch clears the pending change, so a second one finds nothing until the next
    // setValue.
    EXPECT_FALSE(set[mix].fetchChangedValue(current, previous));

    // The same value again is still a change for the editor.
    set[mix].setValue(0.8f);
    ASSERT_TRUE(set[mix].fetchChangedValue(current, previous));
    EXPECT_FLOAT_EQ(current, 0.8f);
    // The repeated set does not move the previous value. It is 0.8 because the fetch above
    // advanced it to the value just reported.
    EXPECT_FLOAT_EQ(previous, 0.8f);
}

TEST(AudioParameter, RepeatingAValueKeepsThePreviousValueOfTheRealChange)
{
    // The previous value is replaced only when the plain value changes. Comparing the old plain
    // value with the normalised argument instead would make the second set of 0.8 (plain 80)
    // overwrite the previous value 50 with 80 and lose the change.
    ParameterSet set;
    const auto mix = std::size_t(indexOf("Mix"));
    set[mix].setValue(0.5f);
    float current = 0.0f;
    float previous = 0.0f;
    // Draining both readers first makes 0.5, plain 50, the starting point for each, so the default
    // value cannot show up as the previous one below.
    ASSERT_TRUE(set[mix].fetchChangedValue(current, previous));
    (void)set[mix].takeBlockPreviousValue();

    set[mix].setValue(0.8f);
    set[mix].setValue(0.8f);
    ASSERT_TRUE(set[mix].fetchChangedValue(current, previous));
    EXPECT_FLOAT_EQ(current, 0.8f);
    EXPECT_FLOAT_EQ(previous, 0.5f);
    // This reader works in plain units and keeps its own previous value, so the fetch above did
    // not use it up. The first call returns 50 and moves on to the current 80, which the second
    // call returns.
    EXPECT_FLOAT_EQ(set[mix].takeBlockPreviousValue(), 50.0f);
    EXPECT_FLOAT_EQ(set[mix].takeBlockPreviousValue(), 80.0f);
}

TEST(AudioParameter, FirstFetchOfAnUnchangedSwitchReportsPlainZeroAsPrevious)
{
    ParameterSet set;
    const auto kill = std::size_t(indexOf("Kill All"));
    ASSERT_EQ(set[kill].getSnappedValue(), 0.0f);
    set[kill].setValue(1.0f);
    set[kill].setValue(0.0f);
    float current = -1.0f;
    float previous = -1.0f;
    ASSERT_TRUE(set[kill].fetchChangedValue(current, previous));
    EXPECT_EQ(current, 0.0f);
    // The value is back where it started, but the 1 in between survives as the previous value, so
    // a short press is not lost.
    EXPECT_EQ(previous, 1.0f);

    // A fresh switch set to the value it has: previous is plain 0 (the starting previous value).
    ParameterSet fresh;
    const auto masterOn = std::size_t(indexOf("Master On/Off"));
    fresh[masterOn].setValue(fresh[masterOn].getValue());
    ASSERT_TRUE(fresh[masterOn].fetchChangedValue(current, previous));
    EXPECT_EQ(previous, plainToNormalised(int32_t(masterOn), 0.0f));
}

TEST(AudioParameter, MomentarySwitchedOnAndOffBetweenBlocksShowsOnAsPrevious)
{
    ParameterSet set;
    const auto kill = std::size_t(indexOf("Kill All"));
    EXPECT_EQ(set[kill].takeBlockPreviousValue(), 0.0f);
    set[kill].setValue(1.0f);
    set[kill].setValue(0.0f);
    // Code that looks once per block finds the current value 0 and learns only from this previous
    // 1 that the switch was on. Reading it settles the state, so the next call returns 0.
    EXPECT_EQ(set[kill].takeBlockPreviousValue(), 1.0f);
    EXPECT_EQ(set[kill].getSnappedValue(), 0.0f);
    EXPECT_EQ(set[kill].takeBlockPreviousValue(), 0.0f);
}

TEST(AudioParameter, DefaultValueIsTheNormalisedDefaultWithinZeroAndOne)
{
    const int32_t gain = indexOf("A: Output Gain");
    WYNAudioParameter p(gain, -200.0f);
    // Compared exactly, because the result is clamped after conversion: plain -200 ends on 0 and
    // plain 100 on 1.
    EXPECT_EQ(p.getDefaultValue(), 0.0f); // maps below 0
    p.setDefaultPlain(100.0f);
    EXPECT_EQ(p.getDefaultValue(), 1.0f);
    p.setDefaultPlain(0.0f);
    EXPECT_FLOAT_EQ(p.getDefaultValue(), plainToNormalised(gain, 0.0f));
}

TEST(AudioParameter, RefusesValuesWhileNotAcceptingThem)
{
    ParameterSet set;
    const auto mix = std::size_t(indexOf("Mix"));
    const float before = set[mix].getValue();
    set[mix].setAcceptsValues(false);
    set[mix].setValue(0.9f);
    EXPECT_EQ(set[mix].getValue(), before);
    float c = 0.0f;
    float p = 0.0f;
    // A refused write leaves no pending change either, so the editor is not told of a value that
    // was never taken.
    EXPECT_FALSE(set[mix].fetchChangedValue(c, p));
    set[mix].setAcceptsValues(true);
    set[mix].setValue(0.9f);
    EXPECT_FLOAT_EQ(set[mix].getValue(), 0.9f);
}

TEST(AudioParameter, GesturesFromSeveralSourcesMakeOneHostGesture)
{
    ParameterSet set;
    auto& p = set[std::size_t(indexOf("Mix"))];
    ParameterEvents events;
    // events is declared after set and is destroyed first, so it has to be removed before the test
    // ends or the parameter would keep a dangling pointer.
    p.addListener(&events);

    p.beginSourceGesture(WYNAudioParameter::GesturePointer);
    p.beginSourceGesture(WYNAudioParameter::GestureProgram);
    // Only the first open gesture reaches the host as a begin, and only the end that closes the
    // last one reaches it as an end. Here the pointer's end leaves the program's gesture open.
    EXPECT_EQ(events.begins, 1);
    p.endSourceGesture(WYNAudioParameter::GesturePointer);
    EXPECT_EQ(events.ends, 0);
    p.endSourceGesture(WYNAudioParameter::GestureKeyboard); // none open from the keyboard
    EXPECT_EQ(events.ends, 0);
    p.endSourceGesture(WYNAudioParameter::GestureProgram);
    EXPECT_EQ(events.ends, 1);

    // An unmatched end must leave the counts at zero. If one went negative, the next begin would
    // not be seen as the first.
    p.endSourceGesture(WYNAudioParameter::GestureKeyboard); // nothing open at all
    EXPECT_EQ(events.ends, 1);

    // Nested gestures of one source need as many ends.
    p.beginSourceGesture(WYNAudioParameter::GestureKeyboard);
    p.beginSourceGesture(WYNAudioParameter::GestureKeyboard);
    p.endSourceGesture(WYNAudioParameter::GestureKeyboard);
    EXPECT_EQ(events.ends, 1);
    p.endSourceGesture(WYNAudioParameter::GestureKeyboard);
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
    p.removeListener(&events);
}

TEST(AudioParameter, SetValueWithGestureWrapsTheChangeInOneGesture)
{
    ParameterSet set;
    auto& p = set[std::size_t(indexOf("Mix"))];
    ParameterEvents events;
    p.addListener(&events);
    p.setValueWithGesture(true, 0.3f);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_FLOAT_EQ(events.values[0], 0.3f);
    EXPECT_FLOAT_EQ(p.getValue(), 0.3f);

    // An open pointer gesture stays open across a programmatic change.
    p.beginSourceGesture(WYNAudioParameter::GesturePointer);
    // Passing false sends no value to the listener, so values still holds only the 0.3 from
    // before. begins is 2 from the pointer gesture alone, because this call adds none.
    p.setValueWithGesture(false, 0.4f);
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 1);
    p.endSourceGesture(WYNAudioParameter::GesturePointer);
    EXPECT_EQ(events.ends, 2);
    EXPECT_EQ(events.values.size(), 1u);
    p.removeListener(&events);
}

TEST(AudioParameter, IsValueAllowedChecksRangeAndExcludedValues)
{
    ParameterSet set;
    const int32_t mix = indexOf("Mix");
    auto& p = set[std::size_t(mix)];
    // Both bounds are themselves allowed, and half a unit beyond either is refused.
    EXPECT_TRUE(p.isValueAllowed(parameterMinimum(mix)));
    EXPECT_TRUE(p.isValueAllowed(parameterMaximum(mix)));
    EXPECT_FALSE(p.isValueAllowed(parameterMaximum(mix) + 0.5f));
    EXPECT_FALSE(p.isValueAllowed(parameterMinimum(mix) - 0.5f));
    EXPECT_FALSE(p.isValueAllowed(std::nanf("")));
    p.setExcludedValues({40.0f});
    EXPECT_FALSE(p.isValueAllowed(40.0f));
    // An exclusion covers the given plain value only: with 40 excluded, 40.5 is still allowed.
    EXPECT_TRUE(p.isValueAllowed(40.5f));
}

TEST(AudioParameter, LinkTablesFollowTheProductDefinition)
{
    ParameterSet set;
    // Maps a driving parameter to its followers. The map below holds the same relations in
    // reverse, so a change to one needs the matching change in the other: 33 drives 34, and 34
    // lists 32 and 33.
    const std::map<uint32_t, std::vector<uint32_t>> dependents{{32, {34, 36, 38}}, {33, {34}}, {35, {36}}, {37, {38}}};
    const std::map<uint32_t, std::vector<uint32_t>> links{{34, {32, 33}}, {36, {32, 35}}, {38, {32, 37}}};
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE(i);
        std::vector<uint32_t> d;
        for (const auto& entry : set[i].getDependents())
            d.push_back(entry.first);
        std::vector<uint32_t> l;
        for (const auto& entry : set[i].getLinks())
            l.push_back(entry.first);
        // Indices absent from the table must have empty lists. The count check comes first because
        // at would throw for them.
        EXPECT_EQ(d, dependents.count(uint32_t(i)) ? dependents.at(uint32_t(i)) : std::vector<uint32_t>{});
        EXPECT_EQ(l, links.count(uint32_t(i)) ? links.at(uint32_t(i)) : std::vector<uint32_t>{});
        // The switch and the sources are meta parameters because they change others. Followers
        // such as 34 are not.
        EXPECT_EQ(set[i].isMetaParameter(), !d.empty());
    }
    EXPECT_EQ(set[32].getLinkKind(), WYNMetaParameter::LinkSwitch);
    for (const std::size_t source : {33u, 35u, 37u})
        EXPECT_EQ(set[source].getLinkKind(), WYNMetaParameter::LinkSource);
}

TEST(AudioParameter, PanLinkMakesTheBLineFollowTheALine)
{
    ParameterSet set;
    const auto link = std::size_t(indexOf("Pan Link A/B"));
    const auto aPan = std::size_t(indexOf("A: Panner"));
    const auto bPan = std::size_t(indexOf("B: Panner"));
    const auto aGain = std::size_t(indexOf("A: Output Gain"));
    const auto bGain = std::size_t(indexOf("B: Output Gain"));
    // The switch starts on: the followers start following.
    ASSERT_EQ(set[link].getValue(), 1.0f);
    // A follower is inactive while the link is on, and turning the link off hands control back.
    EXPECT_FALSE(set[bPan].isActive());
    set[link].setValue(0.0f);
    EXPECT_TRUE(set[bPan].isActive());

    set[aPan].setValue(0.1f);
    set[aGain].setValue(0.6f);
    set[bPan].setValue(0.3f);
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 0.3f); // unlinked: B is its own

    set[link].setValue(1.0f);
    EXPECT_FALSE(set[bPan].isActive());
    // Switching on applies the link at once, without waiting for A to move: pan is mirrored, 1 -
    // 0.1 = 0.9, while gain is copied unchanged.
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 0.9f); // inverted copy of A's last value
    EXPECT_FLOAT_EQ(set[bGain].getValue(), set[aGain].getValue());

    set[bPan].setValue(0.5f);
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 0.9f); // ignored while following
    set[aPan].setValue(0.25f);
    // While linked, each move of A's pan carries over in mirrored form: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 0.75f);

    ParameterEvents events;
    // The listener is added only now, so it records just what unlinking sends and not the earlier
    // changes.
    set[bPan].addListener(&events);
    set[link].setValue(0.0f);
    EXPECT_TRUE(set[bPan].isActive());
    ASSERT_EQ(events.values.size(), 1u); // the host learns the followed value
    EXPECT_FLOAT_EQ(events.values[0], 0.75f);
    set[bPan].removeListener(&events);

    set[bPan].setValue(0.4f);
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 0.4f);
}

TEST(AudioParameter, LinkStartsInTheStateTheStartingValuesImply)
{
    // Built with the switch on: the followers start inactive with the sources' values.
    std::vector<std::unique_ptr<WYNAudioParameter>> owned;
    // These pointers do not own anything. The vector above keeps the parameters alive, and each
    // slot must hold the parameter of the same index because the links refer to parameters by
    // index.
    std::array<WYNAudioParameter*, parameterCount> pointers{};
    const int32_t link = indexOf("Pan Link A/B");
    const int32_t aPan = indexOf("A: Panner");
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        float plain = parameterSpecs[i].mDefaultValue;
        if (int32_t(i) == link)
            plain = 1.0f;
        if (int32_t(i) == aPan)
            plain = -50.0f;
        owned.push_back(std::make_unique<WYNAudioParameter>(int32_t(i), plain));
        pointers[i] = owned.back().get();
    }
    // Wiring comes after the loop because it needs the whole array filled and the starting values
    // in place. It has to settle the followers itself, since no setValue follows.
    wireParameterLinks(pointers);
    const auto bPan = std::size_t(indexOf("B: Panner"));
    EXPECT_FALSE(pointers[bPan]->isActive());
    // B mirrors A's starting value and not its own default, by the same 1 - source rule that
    // applies when the switch is turned on later.
    EXPECT_FLOAT_EQ(pointers[bPan]->getValue(), 1.0f - plainToNormalised(aPan, -50.0f));
}
