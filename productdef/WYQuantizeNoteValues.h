#pragma once

#include <cstdint>

#include "productdef/WYCheckedLookup.h"

// The note values each delay line's quantisation pulls its time towards, keyed by the parameter
// index of the switch that enables each one. Ascending keys give strictly ascending note values:
// the engine's nearest-value search walks the tables in key order and relies on it.

// A note's length in beats, a beat being a quarter note.
struct WYNoteValue
{
    int32_t numerator = 1;
    int32_t denominator = 1;

    friend constexpr bool operator==(const WYNoteValue&, const WYNoteValue&) = default;
};

// The note value in thousandths of a beat, the unit of the line times: computed in double
// precision, stored as float (1000/6 is 166.66667).
constexpr float noteValueThousandths(WYNoteValue note) noexcept
{
    return float(double(note.numerator) * 1000.0 / double(note.denominator));
}

using WYNoteValueTable = WYCheckedMap<int32_t, WYNoteValue>;

inline const WYNoteValueTable quantizeNoteValuesA{
    {49, {1, 8}},  // thirty-second
    {50, {1, 6}},  // sixteenth triplet
    {51, {3, 16}}, // dotted thirty-second
    {52, {1, 4}},  // sixteenth
    {53, {1, 3}},  // eighth triplet
    {54, {3, 8}},  // dotted sixteenth
    {55, {1, 2}},  // eighth
    {56, {2, 3}},  // quarter triplet
    {57, {3, 4}},  // dotted eighth
    {58, {1, 1}},  // quarter
};

inline const WYNoteValueTable quantizeNoteValuesB{
    {59, {1, 8}},
    {60, {1, 6}},
    {61, {3, 16}},
    {62, {1, 4}},
    {63, {1, 3}},
    {64, {3, 8}},
    {65, {1, 2}},
    {66, {2, 3}},
    {67, {3, 4}},
    {68, {1, 1}},
};
