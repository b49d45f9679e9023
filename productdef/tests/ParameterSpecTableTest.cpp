/*
 * Checks the 71-entry parameter table as data, first by rules that span the whole table and then
 * by literal values of chosen records. The first test walks the table beside the DSP table,
 * pairing records by position, and compares each record with its twin, with the order table and
 * with its own lists. The link test follows switch, source and follower entries in both
 * directions. Later tests pin ranges, texts and value-dependent relations, the exception for a bad
 * index, and the independence of a copied record. No test writes to the shared tables, so they can
 * run in any order.
 */
#include "productdef/WYParameterSpec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "productdef/WYDSPParameterSpec.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace {

// Rebuilds the expected identifier from the display name. Other characters stay, so "A: On/Off"
// would become "AOnOff".
std::string withoutSpacesColonsSlashes(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (c != ' ' && c != ':' && c != '/')
            out += c;
    return out;
}

// The six step fractions are three numerator and denominator pairs laid end to end, so pair 1
// reads elements 2 and 3. Callers must pass 0, 1 or 2, as nothing here checks the range.
double stepValue(const WYParameterSpec& s, int pair) // 0 normal, 1 fine, 2 coarse
{
    return double(s.mStepFractions[std::size_t(2 * pair)]) / double(s.mStepFractions[std::size_t(2 * pair + 1)]);
}

// Takes a signed index so that a negative one is caught before a cast to std::size_t turns it into
// a huge number.
bool isIndex(int32_t i)
{
    return i >= 0 && i < 71;
}

TEST(ParameterSpecs, EveryRecordKeepsTheRecordRules)
{
    // Must stop the test on failure, because the loop uses the same position to index both this
    // table and the DSP table without a bounds check.
    ASSERT_EQ(parameterSpecs.size(), 71u);
    std::set<std::string> identifiers;
    std::set<std::string> shortIds;
    for (std::size_t place = 0; place < parameterSpecs.size(); ++place)
    {
        const WYParameterSpec& s = parameterSpecs[place];
        const WYDSPParameterSpec& dsp = dspParameterSpecs[place];
        // Adds the record's name to failures raised inside this iteration, which would otherwise
        // show the same source line for any record.
        SCOPED_TRACE(s.mName);
        // A record's index equals its position, which is what lets other code use a parameter
        // number directly as a subscript.
        EXPECT_EQ(s.mIndex, int32_t(place));

        // Names: the identifier is the name without spaces, colons and slashes; unique ids.
        EXPECT_EQ(std::string(s.mIdentifier), withoutSpacesColonsSlashes(s.mName));
        EXPECT_TRUE(identifiers.insert(s.mIdentifier).second) << "duplicate identifier";
        // An ASSERT here leaves the whole test, not just this record, so later records go
        // unchecked. It is needed because the next lines read element 0.
        ASSERT_EQ(s.mShortIds.size(), 1u);
        EXPECT_STREQ(s.mShortIds[0], dsp.shortId);
        EXPECT_TRUE(shortIds.insert(s.mShortIds[0]).second) << "duplicate short id";

        // Range, default and steps, shared with the DSP record.
        EXPECT_LE(s.mMinimum, s.mDefaultValue);
        EXPECT_LE(s.mDefaultValue, s.mMaximum);
        EXPECT_EQ(s.mMinimum, dsp.minimum);
        EXPECT_EQ(s.mMaximum, dsp.maximum);
        EXPECT_EQ(s.mDefaultValue, dsp.defaultValue);
        // Snapping the default must return exactly the same float. A default between two grid
        // points would shift the first time it was snapped.
        EXPECT_EQ(snapPlainValue(s.mIndex, s.mDefaultValue), s.mDefaultValue) << "default off the grid";
        // Together with the next line this orders the steps as fine, normal, coarse. Equal steps
        // are allowed, so a parameter may use one step for two granularities.
        EXPECT_LE(stepValue(s, 1), stepValue(s, 0));
        EXPECT_LE(stepValue(s, 0), stepValue(s, 2));
        EXPECT_EQ((WYStepPair{s.mStepFractions[0], s.mStepFractions[1]}), dsp.standardStep);
        EXPECT_EQ((WYStepPair{s.mStepFractions[2], s.mStepFractions[3]}), dsp.fineStep);
        EXPECT_EQ((WYStepPair{s.mStepFractions[4], s.mStepFractions[5]}), dsp.coarseStep);
        // Counts the fine grid points with both ends included, hence the added 1. A range of 0 to
        // 1 with a step of 1 gives 2. The tolerance absorbs the rounding of fractions such as
        // 1/10.
        EXPECT_NEAR(double(s.mStepCount),
                    (double(s.mMaximum) - double(s.mMinimum)) / stepValue(s, 1) + 1.0, 1e-6);

        // Order: the record's position points back at it.
        ASSERT_TRUE(isIndex(s.mOrderPosition));
        EXPECT_EQ(parameterOrder[std::size_t(s.mOrderPosition)], s.mIndex);

        // Value texts: one per integer value, labelled by name, one value area each.
        if (!s.mValueTexts.empty())
        {
            // Both ends of the range have a text, so a range of 0 to 2 needs three of them.
            EXPECT_EQ(double(s.mValueTexts.size()), double(s.mMaximum) - double(s.mMinimum) + 1.0);
            EXPECT_EQ(s.mValueKind, WYValueDiscrete);
            // A momentary control carries its bare name as its single label, even though it still
            // has one text per value.
            if (s.mIsMomentary == 1)
            {
                ASSERT_EQ(s.mLabelledTexts.size(), 1u);
                EXPECT_STREQ(s.mLabelledTexts[0], s.mName);
            }
            else
            {
                ASSERT_EQ(s.mLabelledTexts.size(), s.mValueTexts.size());
                for (std::size_t i = 0; i < s.mValueTexts.size(); ++i)
                    EXPECT_EQ(std::string(s.mLabelledTexts[i]), std::string(s.mName) + ": " + s.mValueTexts[i]);
            }
            // The value area is stored relative to the control's bounds, so its origin is added to
            // theirs to get canvas coordinates. Width and height carry over unchanged.
            const WYRectangle canvasArea{s.mBounds.mX + s.mValueArea.mX, s.mBounds.mY + s.mValueArea.mY,
                                         s.mValueArea.mWidth, s.mValueArea.mHeight};
            // The same rectangle is repeated once per value, so the list can be indexed by value
            // just like the texts.
            ASSERT_EQ(s.mValueAreas.size(), s.mValueTexts.size());
            for (const WYRectangle& area : s.mValueAreas)
                EXPECT_EQ(area, canvasArea);
        }
        else
        {
            EXPECT_TRUE(s.mLabelledTexts.empty());
            EXPECT_TRUE(s.mValueAreas.empty());
        }
        // Exclusion bits are optional and belong to choice parameters. When present they run
        // parallel to the value texts, and none of them is set in this table.
        if (!s.mExcludedValueBits.empty())
        {
            EXPECT_EQ(s.mUnitKind, WYUnitChoice);
            EXPECT_EQ(s.mExcludedValueBits.size(), s.mValueTexts.size());
            EXPECT_EQ(std::count(s.mExcludedValueBits.begin(), s.mExcludedValueBits.end(), true), 0);
        }
        for (const WYValueLabel& label : s.mValueLabels)
        {
            EXPECT_GE(label.mValue, s.mMinimum);
            EXPECT_LE(label.mValue, s.mMaximum);
        }

        // Shown and hidden lists run over the same values.
        EXPECT_EQ(s.mShownByValue.size(), s.mHiddenByValue.size());
        // Both lists may be empty, meaning that the value changes no visibility. Otherwise there
        // is one entry per value, including those that show or hide nothing.
        if (!s.mShownByValue.empty())
        {
            EXPECT_EQ(s.mShownByValue.size(), s.mValueTexts.size());
        }

        // Dim and sketch targets name each member of their map exactly once.
        std::set<int32_t> dimmed;
        for (const auto& [value, targets] : s.mDimmedByValue)
        {
            // The map is keyed by a plain float and looked up by exact equality, so a key off the
            // grid could not match a snapped value.
            EXPECT_EQ(snapPlainValue(s.mIndex, value), value);
            for (int32_t t : targets)
            {
                // A record may not dim itself, as a control that disabled itself could not be used
                // to undo the state.
                EXPECT_TRUE(isIndex(t) && t != s.mIndex) << t;
                dimmed.insert(t);
            }
        }
        // The flat list must be the union of the targets over the map's values. Comparing as sets
        // finds missing or extra members whatever their order.
        EXPECT_EQ(std::set<int32_t>(s.mDimTargets.begin(), s.mDimTargets.end()), dimmed);
        // Sets hide repeats, so the sizes are compared too: a list of 34, 36, 36 has the set size
        // 2 but the length 3.
        EXPECT_EQ(s.mDimTargets.size(), dimmed.size());
        std::set<int32_t> sketches;
        for (const auto& [value, targets] : s.mSketchStatesByValue)
            sketches.insert(targets.begin(), targets.end());
        EXPECT_EQ(std::set<int32_t>(s.mSketchTargets.begin(), s.mSketchTargets.end()), sketches);
        EXPECT_EQ(s.mSketchTargets.size(), sketches.size());

        // Allowed values and scale marks lie inside the range; marks span 16 pixels.
        EXPECT_TRUE(std::is_sorted(s.mAllowedValues.begin(), s.mAllowedValues.end()));
        for (float v : s.mAllowedValues)
            EXPECT_TRUE(v >= s.mMinimum && v <= s.mMaximum) << v;
        for (const WYScaleMark& mark : s.mScaleMarks)
        {
            EXPECT_TRUE(mark.mValue >= s.mMinimum && mark.mValue <= s.mMaximum) << mark.mValue;
            EXPECT_NEAR(mark.mEnd - mark.mStart, 16.0f, 1e-4f);
        }
        // The value forced by a layout must itself be a grid value, or snapping would move the
        // parameter away from it.
        for (const auto& [key, override] : s.mLayoutOverrides)
            EXPECT_EQ(snapPlainValue(s.mIndex, override.mValue), override.mValue);

        // Exactly one font per record, on the empty axis tag.
        ASSERT_EQ(s.mTextFonts.size(), 1u);
        EXPECT_EQ(s.mTextFonts[0].mAxes, (std::map<std::string, float>{{"", 0.0f}}));

        // Texts are never null.
        EXPECT_NE(s.mUnit, nullptr);
        EXPECT_NE(s.mFormat, nullptr);
    }
}

TEST(ParameterSpecs, LinksAreConsistentFromEverySide)
{
    int sources = 0;
    for (const WYParameterSpec& s : parameterSpecs)
    {
        SCOPED_TRACE(s.mName);
        // Walks from the switch outwards: the map key is a source, and its entry lists that
        // source's followers. Pan Link A/B, record 32, maps source 33 to follower 34.
        for (const auto& [source, followers] : s.mLinkMap)
        {
            // at() turns a bad index into an exception, which fails the test instead of reading
            // stray memory. A negative index becomes huge in the cast and is rejected too.
            const WYParameterSpec& src = parameterSpecs.at(std::size_t(source));
            EXPECT_TRUE(src.mIsLinkSource);
            EXPECT_EQ(src.mLinkSwitch, s.mIndex);
            EXPECT_EQ(src.mLinkFollowers, followers);
            for (int32_t f : followers)
            {
                const WYParameterSpec& follower = parameterSpecs.at(std::size_t(f));
                EXPECT_TRUE(follower.mIsLinkFollower);
                EXPECT_EQ(follower.mLinkSource, source);
                EXPECT_EQ(follower.mFollowerSwitch, s.mIndex);
                // A follower takes its source's normalised value, so the two share their range.
                EXPECT_EQ(follower.mMinimum, src.mMinimum);
                EXPECT_EQ(follower.mMaximum, src.mMaximum);
            }
        }
        if (s.mIsLinkSource)
        {
            ++sources;
            // The way back from the source. Without it, a record flagged as a source but absent
            // from its switch's map would pass, because the loop above visits only mapped sources.
            EXPECT_TRUE(parameterSpecs.at(std::size_t(s.mLinkSwitch)).mLinkMap.count(s.mIndex));
        }
        else
        {
            // Zero stands for unset here, yet it is also the index of Master On/Off. Code must
            // therefore test the flag before it uses the index.
            EXPECT_EQ(s.mLinkSwitch, 0);
            EXPECT_TRUE(s.mLinkFollowers.empty());
        }
        if (!s.mIsLinkFollower)
        {
            EXPECT_EQ(s.mLinkSource, 0);
            EXPECT_EQ(s.mFollowerSwitch, 0);
            EXPECT_EQ(s.mFollowsInverted, 0);
        }
    }
    EXPECT_EQ(sources, 3);
    // Only the pan follows inverted, so B mirrors A: A at 100 puts B at -100.
    const WYParameterSpec& bPanner = parameterSpecs[36];
    EXPECT_EQ(bPanner.mFollowsInverted, 1);
    // A at 100 normalises to 1, the inversion makes that 0, and 0 is the bottom of B's range,
    // -100.
    EXPECT_EQ(normalisedToPlain(36, 1.0f - plainToNormalised(35, 100.0f)), -100.0f);
    EXPECT_EQ(parameterSpecs[34].mFollowsInverted, 0);
    EXPECT_EQ(parameterSpecs[38].mFollowsInverted, 0);
}

TEST(ParameterSpecs, IndexOutsideTheTableThrowsArrayAt)
{
    // 71 is the first index past the end. The cast of -1 gives the largest std::size_t, which is
    // what a negative parameter number turns into.
    for (std::size_t index : {std::size_t(71), std::size_t(-1), std::size_t(1000)})
    {
        try
        {
            (void)parameterSpecs.at(index);
            ADD_FAILURE() << index << " was accepted";
        }
        catch (const std::out_of_range& e)
        {
            // The whole message is compared, so a container whose at() words its error differently
            // fails here even though the exception type is right.
            EXPECT_EQ(std::string(e.what()), "array::at");
        }
    }
    EXPECT_EQ(parameterSpecs.at(70).mIndex, 70);
}

TEST(ParameterSpecs, StatedRecords)
{
    const WYParameterSpec& multiplier = parameterSpecs[13];
    EXPECT_STREQ(multiplier.mName, "Tempo Multiplier Continuous");
    EXPECT_EQ(multiplier.mMinimum, 0.25f);
    EXPECT_EQ(multiplier.mMaximum, 4.0f);
    EXPECT_EQ(multiplier.mDefaultValue, 1.0f);
    // The range of 3.75 divided by the fine step of 0.01 is 375 intervals, and one more for the
    // end point gives 376.
    EXPECT_EQ(multiplier.mStepCount, 376.0f);
    // A range of 125 to 1000 in tenths gives 8750 intervals and so 8751 points.
    EXPECT_EQ(parameterSpecs[2].mStepCount, 8751.0f);

    EXPECT_EQ(parameterSpecs[69].mVersionHint, 0x030C00);
    EXPECT_EQ(parameterSpecs[70].mVersionHint, 0x030C00);
    EXPECT_EQ(parameterSpecs[68].mVersionHint, 0x030B00);

    // The hold-and-kill switches: two value texts, one labelled text.
    for (std::size_t i : {19u, 20u, 21u, 22u})
    {
        EXPECT_EQ(parameterSpecs[i].mIsMomentary, 1);
        EXPECT_EQ(parameterSpecs[i].mValueTexts.size(), 2u);
        EXPECT_EQ(parameterSpecs[i].mLabelledTexts.size(), 1u);
    }
    EXPECT_STREQ(parameterSpecs[4].mLabelledTexts[2], "Ping Pong: A+B");
    EXPECT_STREQ(parameterSpecs[12].mLabelledTexts[0], "Tempo Multiplier Discrete: 1/4");
    EXPECT_STREQ(parameterSpecs[34].mLabelledTexts[0], "B: Input Mode: Right");
    EXPECT_STREQ(parameterSpecs[50].mIdentifier, "AQuantizeTrip16th");

    // The switch has two values, hence two equal rectangles. The parentheses matter, as they
    // select the constructor that takes a count and a value.
    EXPECT_EQ(parameterSpecs[0].mValueAreas, (std::vector<WYRectangle>(2, WYRectangle{508, 178, 46, 46})));

    // With a mono input and a stereo output both input modes are pinned to their first value.
    for (std::size_t i : {33u, 34u})
    {
        const auto& overrides = parameterSpecs[i].mLayoutOverrides;
        // Guards the begin() calls below, since dereferencing begin() of an empty map is
        // undefined.
        ASSERT_EQ(overrides.size(), 1u);
        EXPECT_EQ(overrides.begin()->first, (WYLayoutKey{0, 1}));
        EXPECT_EQ(overrides.begin()->second, (WYLayoutOverride{0, 0.0f, true}));
    }
    EXPECT_STREQ(parameterSpecs[33].mValueTexts[0], "Left");
    EXPECT_STREQ(parameterSpecs[34].mValueTexts[0], "Right");

    EXPECT_EQ(parameterSpecs[30].mAllowedValues.size(), 31u);
    EXPECT_EQ(parameterSpecs[30].mAllowedValues[2], 31.0f);
}

TEST(ParameterSpecs, RelationsByValue)
{
    // Tempo Mode "MS" hides Tempo BPM and shows Tempo MS; "BPM Free" the reverse.
    const WYParameterSpec& tempoMode = parameterSpecs[9];
    EXPECT_EQ(tempoMode.mHiddenByValue.at(2), std::vector<int32_t>{10});
    EXPECT_EQ(tempoMode.mShownByValue.at(2), std::vector<int32_t>{11});
    EXPECT_EQ(tempoMode.mHiddenByValue.at(1), std::vector<int32_t>{11});
    EXPECT_EQ(tempoMode.mShownByValue.at(1), std::vector<int32_t>{10});

    // Master On/Off at 0 dims all 70 others and sets sketches 1, 3 and 5; at 1 nothing.
    const WYParameterSpec& master = parameterSpecs[0];
    EXPECT_EQ(master.mDimmedByValue.at(0.0f).size(), 70u);
    // A value without effect has no entry at all, so count() is used. Calling at() for it would
    // throw, and readers of the map must allow for that.
    EXPECT_EQ(master.mDimmedByValue.count(1.0f), 0u);
    EXPECT_EQ(master.mSketchStatesByValue.at(0.0f), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(master.mSketchStatesByValue.count(1.0f), 0u);

    // Ping Pong at "A" dims B: On/Off; at "A+B" it does not.
    const WYParameterSpec& pingPong = parameterSpecs[4];
    EXPECT_EQ(pingPong.mDimmedByValue.at(1.0f), std::vector<int32_t>{6});
    EXPECT_EQ(pingPong.mDimmedByValue.count(2.0f), 0u);

    // Value labels replace the number near their value.
    EXPECT_STREQ(parameterSpecs[29].mValueLabels.at(0).mLabel, "Off");
    EXPECT_EQ(parameterSpecs[37].mValueLabels.at(0).mValue, -96.0f);
    EXPECT_STREQ(parameterSpecs[37].mValueLabels.at(0).mLabel, "-Inf");
}

// A copy shares its texts and owns its containers.
TEST(ParameterSpecs, CopiesAreDeepAndEqual)
{
    const WYParameterSpec& source = parameterSpecs[32]; // Pan Link A/B: a link map and lists
    WYParameterSpec copy = source;

    EXPECT_EQ(copy.mIndex, source.mIndex);
    EXPECT_EQ(copy.mName, source.mName); // the same pointer
    EXPECT_EQ(copy.mIdentifier, source.mIdentifier);
    EXPECT_EQ(copy.mStepFractions, source.mStepFractions);
    EXPECT_EQ(copy.mBounds, source.mBounds);
    // The elements are character pointers, so equality here means that both vectors point at the
    // same texts, not merely at equal ones.
    EXPECT_EQ(copy.mValueTexts, source.mValueTexts);
    EXPECT_EQ(copy.mLabelledTexts, source.mLabelledTexts);
    EXPECT_EQ(copy.mValueAreas, source.mValueAreas);
    EXPECT_EQ(copy.mTextFonts, source.mTextFonts);
    EXPECT_EQ(copy.mDimmedByValue, source.mDimmedByValue);
    EXPECT_EQ(copy.mDimTargets, source.mDimTargets);
    EXPECT_EQ(copy.mLinkMap, source.mLinkMap);
    EXPECT_EQ(copy.mExcludedValueBits, source.mExcludedValueBits);
    EXPECT_EQ(copy.mLayoutOverrides, source.mLayoutOverrides);

    // Two empty vectors may both return a null data() pointer, so the comparison of buffers below
    // would prove nothing without elements.
    ASSERT_FALSE(copy.mValueTexts.empty());
    EXPECT_NE(copy.mValueTexts.data(), source.mValueTexts.data());
    EXPECT_NE(copy.mDimTargets.data(), source.mDimTargets.data());

    // Changes one nested and one flat container in the copy. The 99 is just a marker that appears
    // in no real link, so it would stand out if the source shared storage.
    copy.mLinkMap[33].push_back(99);
    copy.mDimTargets.clear();
    EXPECT_EQ(source.mLinkMap.at(33), std::vector<int32_t>{34});
    EXPECT_EQ(source.mDimTargets, (std::vector<int32_t>{34, 36, 38}));
}

} // namespace
