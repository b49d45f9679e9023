#pragma once

#include <array>
#include <cstdint>

// One second-order section as the designer writes it: b0, b1, b2, a0, a1, a2 of
// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), not normalised.
using QZVFilterSection = std::array<double, 6>;

// Filter type codes of designFilterSections.
enum QZVFilterType : uint32_t
{
    kQZVButterworthLowPass = 0,   // order N: floor(N/2) second-order sections, one first-order for odd N
    kQZVButterworthHighPass = 1,
    kQZVLinkwitzRileyLowPass = 2, // a Butterworth low-pass of order N/2, squared
    kQZVLinkwitzRileyHighPass = 3,
    kQZVLowShelf = 4,             // cookbook, Q is the shelf slope S
    kQZVHighShelf = 5,
    kQZVPeaking = 6,
    kQZVBandPass = 7,             // 0 dB peak, scaled by the linear gain
    kQZVPhase = 8,                // first-order all-pass, negated
    kQZVGain = 9,
    kQZVLowPass = 10,             // cookbook
    kQZVHighPass = 11,
    kQZVNotch = 12,
    kQZVNoFilter = 13,            // and above: no section
};

// Designs the sections of one filter description into sections[0 ..], in double precision, and
// returns how many it wrote. Its result depends on its arguments alone; it allocates nothing.
//
// capacity is the number of records the caller's array holds, and nothing is written beyond it: a
// design that needs more sections keeps only its first `capacity` ones (a squared Butterworth of
// odd section count is the case a caller sized by the unsquared order runs into).
//
// gain is in dB (peak, shelf or resonance gain by type); Q is the shelf slope for the shelves;
// order counts by its integer part. invert negates the polarity of the whole cascade. Nothing else
// is checked: a zero frequency or Q gives the infinite or undefined coefficients the formulas give.
uint32_t designFilterSections(QZVFilterSection* sections, uint32_t capacity, uint32_t type, bool invert,
                              double sampleRate, double frequency, double gain, double q, double order);

// The number of sections a description of this type and order produces, for sizing.
uint32_t filterSectionCount(uint32_t type, double order);
