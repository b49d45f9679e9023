/*
 * Turns one filter description into a cascade of unnormalised second-order sections.
 * designFilterSections passes the request to design, which picks the formula by type and writes
 * the sections, then flips the polarity if asked. Butterworth and most Linkwitz-Riley designs
 * share designButterworth, the latter by duplicating its sections. filterSectionCount repeats the
 * counting rules without designing, so a change to how many sections a type writes has to be made
 * in both places.
 */
#include "dsp/QZVFilterDesign.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The integer part of an order as a section-count argument; nonsense (NaN, negative, huge) gives
// an order the loops below can run without overflowing.
uint32_t orderOf(double order)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as order 0.
    if (!(order >= 1.0))
        return 0;
    if (order >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(order);
}

uint32_t butterworthCount(uint32_t n)
{
    // Halving before adding the odd section keeps the largest order from overflowing, where n + 1
    // would wrap to 0.
    return n / 2 + (n % 2);
}

// Codes 0 and 1: the high-pass is the low-pass at fs/2 - fc with b1 and a1 negated (z -> -z).
uint32_t designButterworth(QZVFilterSection* out, uint32_t capacity, bool highPass, double fs, double fc,
                           double gain, uint32_t n)
{
    const double k = std::tan(kPi * (highPass ? fs / 2.0 - fc : fc) / fs);
    const double k2 = k * k;
    // A positive gain lowers every section's damping alike, so the response rises near the cutoff
    // by about the gain.
    const double e = 2.0 * double(n / 2);
    // Each of the n / 2 second-order sections gets an equal share of the gain. For n = 2 and 6 dB,
    // e is 2 and r is sqrt(4) = 2, doubling the level at the cutoff. Below order 2, e is 0, but
    // the loop using r does not run.
    const double r = gain == 0.0 ? 1.0 : std::pow(std::pow(2.0, gain / 3.0), 1.0 / e);
    const double sign = highPass ? -1.0 : 1.0;
    uint32_t written = 0;
    for (uint32_t i = 1; i <= n / 2 && written < capacity; ++i)
    {
        // The angles place the poles evenly on the Butterworth circle, least damped first: without
        // gain, order 4 gives d = 0.765, then 1.848.
        const double theta = (2.0 * i + n - 1.0) * kPi / (2.0 * n);
        const double d = -2.0 * std::cos(theta) / r;
        out[written++] = {k2, sign * 2.0 * k2, k2, k2 + d * k + 1.0, sign * (2.0 * k2 - 2.0), k2 - d * k + 1.0};
    }
    if (n % 2 == 1 && written < capacity)
    {
        const double c = (1.0 - k) / (1.0 + k);
        const double h = (1.0 - c) / 2.0;
        out[written++] = {h, sign * h, 0.0, 1.0, sign * -c, 0.0};
    }
    return written;
}

QZVFilterSection cookbook(uint32_t type, double fs, double f, double q)
{
    const double w = kTwoPi * f / fs;
    const double alpha = std::sin(w) / (2.0 * q);
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha, a1 = -2.0 * cw, a2 = 1.0 - alpha;
    switch (type)
    {
    case kQZVLowPass: return {(1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, a0, a1, a2};
    case kQZVHighPass: return {(1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, a0, a1, a2};
    default: return {1.0, -2.0 * cw, 1.0, a0, a1, a2}; // notch
    }
}

QZVFilterSection shelf(bool high, double fs, double fc, double gain, double q)
{
    // Besides being exact, the early return avoids dividing by (a - 1)^2, which is 0 at this gain.
    if (gain == 0.0)
        return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    const double a = std::pow(10.0, gain / 40.0);
    const double w = kTwoPi * fc / fs;
    // The largest slope for which the square root stays real.
    const double s = std::min(q, (a * a + 1.0) / ((a - 1.0) * (a - 1.0)));
    const double alpha = std::sin(w) / 2.0 * std::sqrt((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0);
    const double cw = std::cos(w);
    const double t = 2.0 * std::sqrt(a) * alpha;
    if (!high)
        return {a * ((a + 1.0) - (a - 1.0) * cw + t), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                a * ((a + 1.0) - (a - 1.0) * cw - t), (a + 1.0) + (a - 1.0) * cw + t,
                -2.0 * ((a - 1.0) + (a + 1.0) * cw), (a + 1.0) + (a - 1.0) * cw - t};
    // The low shelf with cw negated and both z^-1 coefficients negated, which mirrors the response
    // about fs/4.
    return {a * ((a + 1.0) + (a - 1.0) * cw + t), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
            a * ((a + 1.0) + (a - 1.0) * cw - t), (a + 1.0) - (a - 1.0) * cw + t,
            2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - t};
}

uint32_t design(QZVFilterSection* out, uint32_t capacity, uint32_t type, double fs, double f, double gain, double q,
                double order)
{
    if (capacity == 0 || type >= kQZVNoFilter)
        return 0;
    // At 48 kHz this caps fc at 23760 Hz, keeping the Butterworth tangent away from its pole and
    // the mirrored high-pass frequency above 0.
    const double fc = std::min(f, 0.99 * fs / 2.0);
    switch (type)
    {
    case kQZVButterworthLowPass:
    case kQZVButterworthHighPass:
        return designButterworth(out, capacity, type == kQZVButterworthHighPass, fs, fc, gain, orderOf(order));
    case kQZVLinkwitzRileyLowPass:
    case kQZVLinkwitzRileyHighPass:
    {
        const bool high = type == kQZVLinkwitzRileyHighPass;
        // A squared first-order Butterworth has two equal real poles, which a single section with
        // Q 0.5 holds exactly.
        if (order == 2.0)
        {
            out[0] = cookbook(high ? kQZVHighPass : kQZVLowPass, fs, f, 0.5);
            return 1;
        }
        const uint32_t m = designButterworth(out, capacity, high, fs, fc, gain, orderOf(order / 2.0));
        // Order 6 designs two sections and copies both; with capacity 3 only one copy fits. m
        // never exceeds capacity, so the subtraction cannot wrap.
        const uint32_t copies = std::min(m, capacity - m);
        std::copy(out, out + copies, out + m);
        return m + copies;
    }
    case kQZVLowShelf:
    case kQZVHighShelf:
        out[0] = shelf(type == kQZVHighShelf, fs, fc, gain, q);
        return 1;
    case kQZVPeaking:
    {
        const double a = std::pow(10.0, gain / 40.0);
        const double w = kTwoPi * fc / fs;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cw = std::cos(w);
        // The centre gain is a squared, hence the division by 40. Negating the gain swaps
        // numerator and denominator, so a cut exactly undoes the equal boost.
        out[0] = {1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a};
        return 1;
    }
    case kQZVBandPass:
    {
        const double g = std::exp(gain * 0.11512925464970228);
        const double w = kTwoPi * f / fs;
        const double alpha = std::sin(w) / (2.0 * q);
        out[0] = {g * alpha, 0.0, -g * alpha, 1.0 + alpha, -2.0 * std::cos(w), 1.0 - alpha};
        return 1;
    }
    case kQZVPhase:
    {
        // The bilinear all-pass without prewarping, negated: 180 degrees at 0 Hz, 0 at fs/2.
        const double k = fs / (kTwoPi * f);
        // The numerator is the denominator reversed and negated, which keeps the magnitude at 1
        // for every frequency.
        out[0] = {2.0 * k - 1.0, -2.0 * k - 1.0, 0.0, 2.0 * k + 1.0, 1.0 - 2.0 * k, 0.0};
        return 1;
    }
    case kQZVGain:
        out[0] = {std::exp(gain * 0.11512925464970228), 0.0, 0.0, 1.0, 0.0, 0.0};
        return 1;
    default:
        out[0] = cookbook(type, fs, f, q);
        return 1;
    }
}

} // namespace

uint32_t designFilterSections(QZVFilterSection* sections, uint32_t capacity, uint32_t type, bool invert,
                              double sampleRate, double frequency, double gain, double q, double order)
{
    const uint32_t n = design(sections, capacity, type, sampleRate, frequency, gain, q, order);
    // Sections multiply in a cascade, so negating one numerator flips the whole; negating every
    // section would cancel out for even counts.
    if (invert && n > 0)
        for (int i = 0; i < 3; ++i)
            sections[0][size_t(i)] = -sections[0][size_t(i)];
    return n;
}

uint32_t filterSectionCount(uint32_t type, double order)
{
    switch (type)
    {
    case kQZVButterworthLowPass:
    case kQZVButterworthHighPass: return butterworthCount(orderOf(order));
    case kQZVLinkwitzRileyLowPass:
    // Order 6 needs 2 * 2 = 4 sections here, against 3 for a plain Butterworth of order 6.
    case kQZVLinkwitzRileyHighPass: return order == 2.0 ? 1 : 2 * butterworthCount(orderOf(order / 2.0));
    default: return type >= kQZVNoFilter ? 0 : 1;
    }
}
