/*
 * Checks the two tables that map quantize switches to note lengths, one table per delay line. The
 * tests first compare the note values in key order, then the fixed offset of ten between the
 * lines' keys, and finally look up each key in the parameter table to confirm that the switch's
 * line, column and kind describe the same note. The last test covers a key that belongs to the
 * other line.
 */
#include "productdef/WYQuantizeNoteValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "productdef/WYParameterSpec.h"

namespace {

// Relies on the table iterating in ascending key order, so the result shows whether the notes rise
// along with their keys.
std::vector<float> thousandthsInKeyOrder(const WYNoteValueTable& table)
{
    std::vector<float> values;
    for (const auto& [key, note] : table)
        values.push_back(noteValueThousandths(note));
    return values;
}

TEST(QuantizeNoteValues, BothLinesHoldTheTenNotesInAscendingOrder)
{
    const std::vector<float> expected{125.0f, 1000.0f / 6.0f, 187.5f, 250.0f, 1000.0f / 3.0f,
                                      375.0f, 500.0f,          2000.0f / 3.0f, 750.0f, 1000.0f};
    EXPECT_EQ(thousandthsInKeyOrder(quantizeNoteValuesA), expected);
    EXPECT_EQ(thousandthsInKeyOrder(quantizeNoteValuesB), expected);
    // Thirds have no exact float, so these pin the rounded result. A calculation that rounded at
    // another point could differ in the last bit.
    EXPECT_EQ(noteValueThousandths({1, 6}), 166.66667f);
    EXPECT_EQ(noteValueThousandths({1, 3}), 333.33334f);
    EXPECT_EQ(noteValueThousandths({2, 3}), 666.6667f);

    EXPECT_EQ(quantizeNoteValuesA.begin()->second, (WYNoteValue{1, 8}));
    EXPECT_EQ(quantizeNoteValuesA.begin()->first, 49);
    EXPECT_EQ(std::prev(quantizeNoteValuesA.end())->first, 58);
    EXPECT_EQ(quantizeNoteValuesB.begin()->first, 59);
    EXPECT_EQ(std::prev(quantizeNoteValuesB.end())->first, 68);
}

TEST(QuantizeNoteValues, LineBKeysAreLineAKeysPlusTen)
{
    ASSERT_EQ(quantizeNoteValuesA.size(), 10u);
    ASSERT_EQ(quantizeNoteValuesB.size(), 10u);
    for (const auto& [key, note] : quantizeNoteValuesA)
    {
        // at() throws if the shifted key is absent. With both sizes fixed at ten, this proves that
        // line B has no further keys.
        EXPECT_EQ(quantizeNoteValuesB.at(key + 10), note) << key;
        EXPECT_FALSE(quantizeNoteValuesB.contains(key)) << key;
    }
}

// Each key is the switch of its note: a two-state parameter of its line whose note grid names the
// same note (straight notes double per column, a dotted note is its column's straight note times
// 3/2, a triplet the next column's straight note times 2/3).
TEST(QuantizeNoteValues, KeysAreTheSwitchesOfTheirNotes)
{
    // The number is the line index expected in the records, 0 for A and 1 for B.
    const std::pair<const WYNoteValueTable*, int32_t> lines[] = {{&quantizeNoteValuesA, 0},
                                                                 {&quantizeNoteValuesB, 1}};
    for (const auto& [table, line] : lines)
    {
        for (const auto& [key, note] : *table)
        {
            const WYParameterSpec& s = parameterSpecs.at(std::size_t(key));
            SCOPED_TRACE(s.mName);
            EXPECT_EQ(s.mUnitKind, WYUnitSwitch);
            EXPECT_EQ(s.mMinimum, 0.0f);
            EXPECT_EQ(s.mMaximum, 1.0f);
            EXPECT_EQ(s.mDefaultValue, 0.0f);
            EXPECT_EQ(s.mNoteLine, line);
            // Columns count from 1, giving 0.125, 0.25, 0.5 and 1 for columns 1 to 4. A column of
            // 0 would make the shift count negative, which is undefined.
            const double straight = 0.125 * double(1 << (s.mNoteColumn - 1));
            const double beats = double(note.numerator) / double(note.denominator);
            switch (s.mNoteKind)
            {
            case 1: EXPECT_DOUBLE_EQ(beats, straight); break;
            case 2: EXPECT_DOUBLE_EQ(beats, straight * 1.5); break;
            // In column 1 the next straight note is 0.25, and two thirds of it is 1/6.
            case 3: EXPECT_DOUBLE_EQ(beats, straight * 2.0 * 2.0 / 3.0); break;
            default: ADD_FAILURE() << "note kind " << s.mNoteKind;
            }
        }
    }
    int switches = 0;
    for (const WYParameterSpec& s : parameterSpecs)
        switches += s.mNoteKind != 0 ? 1 : 0;
    // Counts from the parameter side: two lines of ten switches. A record with a note kind but no
    // table entry would raise the number.
    EXPECT_EQ(switches, 20);
}

TEST(QuantizeNoteValues, MissingKeyThrowsMapAt)
{
    try
    {
        (void)quantizeNoteValuesA.at(59);
        ADD_FAILURE() << "59 found in line A";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "map::at:  key not found");
    }
}

} // namespace
