/*
 * Runs a filter design into a list of second-order sections, multiplies their transfer functions
 * at one frequency and turns a magnitude into decibels, so a test can judge a design without
 * filtering audio.
 */
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/QZVFilterDesign.h"

namespace qzv::test {

// The response of designed (unnormalised) sections at frequency f, evaluated on the unit circle.
inline std::complex<double> response(const std::vector<QZVFilterSection>& sections, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs); // z^-1
    std::complex<double> h = 1.0;
    for (const QZVFilterSection& s : sections)
        h *= (s[0] + s[1] * z1 + s[2] * z1 * z1) / (s[3] + s[4] * z1 + s[5] * z1 * z1);
    return h;
}

inline std::vector<QZVFilterSection> design(uint32_t type, double fs, double f, double gain, double q, double order,
                                            bool invert = false, uint32_t capacity = 16)
{
    std::vector<QZVFilterSection> sections(capacity);
    // The designer writes into the full-capacity vector first; its return value then cuts the
    // vector down to that many sections.
    sections.resize(designFilterSections(sections.data(), capacity, type, invert, fs, f, gain, q, order));
    return sections;
}

inline double db(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

} // namespace qzv::test
