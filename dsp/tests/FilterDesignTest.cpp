// Biquad design: the worked examples, section counts, clamping, capacity, and the magnitude
// responses of designed filters against their analytic responses.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "FilterResponse.h"
#include "dsp/QZVFilterDesign.h"

namespace {

using qzv::test::db;
using qzv::test::design;
using qzv::test::response;

// b0, b1, b2, a1, a2 normalised by a0.
std::array<double, 5> normalised(const QZVFilterSection& s)
{
    return {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[4] / s[3], s[5] / s[3]};
}

TEST(FilterDesign, WorkedExamples)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        double fs, f, gain, q, order;
        std::vector<std::array<double, 5>> expected;
    };
    const double fs = 48000.0;
    const std::vector<Case> cases = {
        {"Butterworth 2 at fs/4", 0, fs, fs / 4, 0, 0.7, 2, {{0.29289, 0.58579, 0.29289, 0.0, 0.17157}}},
        {"Butterworth 1 at fs/4", 0, fs, fs / 4, 0, 0.7, 1, {{0.5, 0.5, 0.0, 0.0, 0.0}}},
        // 3 dB of resonance: r = 2^0.5, D = 1, a section with Q = 1: (1, 2, 1) / 3, a2 = 1/3.
        {"Butterworth 2 at fs/4, 3 dB", 0, fs, fs / 4, 3, 0.7, 2, {{1.0 / 3, 2.0 / 3, 1.0 / 3, 0.0, 1.0 / 3}}},
        {"high-pass 1 at fs/4", 1, fs, fs / 4, 0, 0.7, 1, {{0.5, -0.5, 0.0, 0.0, 0.0}}},
        {"phase at 1 kHz", 8, fs, 1000, 0, 0.7, 0, {{0.877141, -1.0, 0.0, -0.877141, 0.0}}},
        {"gain -6 dB", 9, fs, 1000, -6, 0.7, 0, {{0.501187, 0.0, 0.0, 0.0, 0.0}}},
        {"low shelf at 0 dB", 4, fs, 1000, 0, 3.0, 0, {{1.0, 0.0, 0.0, 0.0, 0.0}}},
        {"high shelf at 0 dB", 5, fs, 1000, 0, 0.1, 0, {{1.0, 0.0, 0.0, 0.0, 0.0}}},
        // Linkwitz-Riley order 2: the cookbook low-pass with Q 0.5 at fs/4: cos w = 0, alpha = 1.
        {"Linkwitz-Riley 2 at fs/4", 2, fs, fs / 4, 0, 0.7, 2, {{0.25, 0.5, 0.25, 0.0, 0.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto sections = design(c.type, c.fs, c.f, c.gain, c.q, c.order);
        ASSERT_EQ(sections.size(), c.expected.size());
        for (size_t k = 0; k < sections.size(); ++k)
        {
            const auto n = normalised(sections[k]);
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(n[i], c.expected[k][i], 1e-5) << "section " << k << " coefficient " << i;
        }
    }
}

TEST(FilterDesign, SectionCountsAndLinkwitzRileyCopies)
{
    struct Case
    {
        uint32_t type;
        double order;
        uint32_t count;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{0, 2, 1}, Case{0, 3, 2}, Case{0, 8, 4}, Case{1, 7.9, 4},
                          Case{2, 2, 1}, Case{2, 4, 2}, Case{2, 5, 2}, Case{2, 2.5, 2}, Case{3, 6, 4}, Case{3, 8, 4},
                          Case{4, 9, 1}, Case{6, 0, 1}, Case{12, 3, 1}, Case{13, 2, 0}, Case{14, 2, 0},
                          Case{1000, 2, 0}, Case{0, -3, 0}, Case{0, NAN, 0}})
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " order " << c.order);
        EXPECT_EQ(design(c.type, 48000, 1000, 0, 0.7, c.order).size(), c.count);
        EXPECT_EQ(filterSectionCount(c.type, c.order), c.count);
    }
    // Order 6: the order-3 Butterworth (second- then first-order section) twice.
    const auto lr6 = design(2, 48000, 1000, 0, 0.7, 6);
    const auto bw3 = design(0, 48000, 1000, 0, 0.7, 3);
    ASSERT_EQ(lr6.size(), 4u);
    EXPECT_EQ(lr6[0], bw3[0]);
    EXPECT_EQ(lr6[1], bw3[1]);
    EXPECT_EQ(lr6[2], bw3[0]);
    EXPECT_EQ(lr6[3], bw3[1]);
    EXPECT_EQ(lr6[1][2], 0.0); // first order
    // Order 2.5: two equal first-order sections.
    const auto lr25 = design(3, 48000, 1000, 0, 0.7, 2.5);
    ASSERT_EQ(lr25.size(), 2u);
    EXPECT_EQ(lr25[0], lr25[1]);
    EXPECT_EQ(lr25[0][5], 0.0);
}

TEST(FilterDesign, FrequenciesAboveTheLimitAreClampedOnlyWhereTheTypeSaysSo)
{
    const double fs = 48000;
    for (uint32_t type : {0u, 1u, 4u, 5u, 6u})
        EXPECT_EQ(design(type, fs, 30000, 6, 0.7, 3), design(type, fs, 23760, 6, 0.7, 3)) << type;
    for (uint32_t type : {7u, 8u, 10u, 11u, 12u})
        EXPECT_NE(design(type, fs, 30000, 6, 0.7, 3), design(type, fs, 23760, 6, 0.7, 3)) << type;
    // The unclamped cookbook low-pass at 30 kHz: w' = 2 pi 30000 / 48000.
    const double w = 2 * M_PI * 30000 / fs, alpha = std::sin(w) / (2 * 0.7), cw = std::cos(w);
    const auto lp = design(10, fs, 30000, 0, 0.7, 0);
    EXPECT_NEAR(lp[0][0], (1 - cw) / 2, 1e-15);
    EXPECT_NEAR(lp[0][3], 1 + alpha, 1e-15);
}

TEST(FilterDesign, ZeroGainShelvesAndPeaksPassEverything)
{
    for (double q : {0.1, 1.0, 40.0})
    {
        EXPECT_EQ(design(4, 48000, 500, 0, q, 0)[0], (QZVFilterSection{1, 0, 0, 1, 0, 0}));
        EXPECT_EQ(design(5, 48000, 500, 0, q, 0)[0], (QZVFilterSection{1, 0, 0, 1, 0, 0}));
        const auto peak = design(6, 48000, 500, 0, q, 0)[0];
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(peak[size_t(i)], peak[size_t(i + 3)]);
    }
}

TEST(FilterDesign, InvertNegatesTheWholeCascadeOnce)
{
    for (uint32_t type : {0u, 3u, 6u})
    {
        const auto plain = design(type, 48000, 1000, 3, 0.7, 6);
        const auto inverted = design(type, 48000, 1000, 3, 0.7, 6, true);
        ASSERT_EQ(plain.size(), inverted.size());
        for (double f : {100.0, 1000.0, 5000.0})
        {
            const auto a = response(plain, f, 48000), b = response(inverted, f, 48000);
            EXPECT_NEAR(std::abs(a + b), 0.0, 1e-12) << type << " at " << f;
        }
        for (size_t k = 1; k < plain.size(); ++k)
            EXPECT_EQ(plain[k], inverted[k]);
    }
}

// The designer is told the room it has and never writes past it: a squared Butterworth whose
// section count exceeds an odd capacity keeps only what fits.
TEST(FilterDesign, NothingIsWrittenBeyondTheCapacity)
{
    struct Case
    {
        uint32_t type;
        double order;
        uint32_t capacity, written;
    };
    for (const Case& c : {Case{2, 6, 3, 3}, Case{3, 6, 3, 3}, Case{2, 10, 5, 5}, Case{0, 5, 2, 2}, Case{1, 16, 3, 3},
                          Case{6, 0, 0, 0}, Case{2, 2, 0, 0}, Case{2, 8, 4, 4}, Case{2, 4, 1, 1}})
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " order " << c.order << " capacity " << c.capacity);
        const QZVFilterSection sentinel = {7, 7, 7, 7, 7, 7};
        std::vector<QZVFilterSection> room(c.capacity + 2, sentinel);
        EXPECT_EQ(designFilterSections(room.data(), c.capacity, c.type, true, 48000, 1000, 0, 0.7, c.order), c.written);
        EXPECT_EQ(room[c.capacity], sentinel);
        EXPECT_EQ(room[c.capacity + 1], sentinel);
        // What was written is the beginning of the full design.
        const auto full = design(c.type, 48000, 1000, 0, 0.7, c.order, true);
        for (uint32_t k = 0; k < c.written; ++k)
            EXPECT_EQ(room[k], full[k]);
    }
}

// ---------------------------------------------------------------------------------------------
// Magnitude responses against the analytic ones. The bilinear designs are prewarped at their
// corner frequency, so the analog prototype is evaluated at W = tan(pi f / fs) / tan(pi f0 / fs).

double warped(double f, double f0, double fs)
{
    return std::tan(M_PI * f / fs) / std::tan(M_PI * f0 / fs);
}

const double kFs = 48000.0;
const std::vector<double> kProbe = {20, 100, 500, 900, 1000, 1100, 2000, 5000, 10000, 20000};

TEST(FilterResponse, ButterworthLowAndHighPassOfEveryOrder)
{
    const double fc = 1000;
    for (uint32_t n = 1; n <= 9; ++n)
        for (double f : kProbe)
        {
            SCOPED_TRACE(testing::Message() << "order " << n << " at " << f << " Hz");
            const double w = warped(f, fc, kFs);
            const double lp = 1.0 / std::sqrt(1.0 + std::pow(w, 2.0 * n));
            const double hp = 1.0 / std::sqrt(1.0 + std::pow(1.0 / w, 2.0 * n));
            EXPECT_NEAR(std::abs(response(design(0, kFs, fc, 0, 0.7, n), f, kFs)), lp, 1e-9);
            EXPECT_NEAR(std::abs(response(design(1, kFs, fc, 0, 0.7, n), f, kFs)), hp, 1e-9);
        }
}

TEST(FilterResponse, ButterworthResonanceRaisesTheCutoffByTheGain)
{
    // Every damping divided by r = 2^(gain / 3 / E): at the cutoff the even orders gain
    // r^(N/2) = 2^(gain / 6), about the gain in dB, over the Butterworth -3.01 dB.
    for (uint32_t n : {2u, 4u, 6u, 8u})
        for (double gain : {1.5, 3.0, 6.0, 12.0})
        {
            const double expected = db(1.0 / std::sqrt(2.0)) + db(std::pow(2.0, gain / 6.0));
            EXPECT_NEAR(db(std::abs(response(design(0, kFs, 2000, gain, 0.7, n), 2000, kFs))), expected, 1e-9)
                << "order " << n << ", " << gain << " dB";
            EXPECT_NEAR(db(std::abs(response(design(1, kFs, 2000, gain, 0.7, n), 2000, kFs))), expected, 1e-9);
        }
}

TEST(FilterResponse, LinkwitzRileyIsTheSquaredButterworth)
{
    for (double order : {2.0, 4.0, 8.0})
        for (double f : kProbe)
        {
            const double w = warped(f, 1000, kFs);
            const double lp = 1.0 / (1.0 + std::pow(w, order));
            const double hp = 1.0 / (1.0 + std::pow(1.0 / w, order));
            // Order 2 is the cookbook low-pass with Q 0.5, the same squared first order.
            EXPECT_NEAR(std::abs(response(design(2, kFs, 1000, 0, 0.7, order), f, kFs)), lp, 1e-9) << order << " " << f;
            EXPECT_NEAR(std::abs(response(design(3, kFs, 1000, 0, 0.7, order), f, kFs)), hp, 1e-9) << order << " " << f;
        }
    // -6 dB at the crossover, and the two sum flat in magnitude for order 4 (in phase).
    const auto lp = design(2, kFs, 1000, 0, 0.7, 4), hp = design(3, kFs, 1000, 0, 0.7, 4);
    EXPECT_NEAR(db(std::abs(response(lp, 1000, kFs))), db(0.5), 1e-9);
    for (double f : kProbe)
        EXPECT_NEAR(std::abs(response(lp, f, kFs) + response(hp, f, kFs)), 1.0, 1e-9) << f;
}

TEST(FilterResponse, CookbookPeaksAndShelves)
{
    struct Case
    {
        uint32_t type;
        double f0, gain, q;
    };
    for (const Case& c : {Case{6, 1000, 6, 0.7}, Case{6, 3000, -12, 4}, Case{6, 200, 18, 0.3}, Case{4, 500, 6, 1},
                          Case{4, 2000, -9, 0.5}, Case{5, 5000, 4, 1}, Case{5, 800, -15, 2}, Case{4, 300, 12, 3}})
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.f0 << " Hz " << c.gain << " dB S/Q " << c.q);
        const double a = std::pow(10.0, c.gain / 40.0);
        const auto sections = design(c.type, kFs, c.f0, c.gain, c.q, 0);
        for (double f : kProbe)
        {
            const std::complex<double> s(0.0, warped(f, c.f0, kFs));
            std::complex<double> h;
            if (c.type == 6)
                h = (s * s + s * (a / c.q) + 1.0) / (s * s + s / (a * c.q) + 1.0);
            else
            {
                const double slope = std::min(c.q, (a * a + 1) / ((a - 1) * (a - 1)));
                const double k = std::sqrt(a) * std::sqrt((a + 1 / a) * (1 / slope - 1) + 2);
                if (c.type == 4)
                    h = a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
                else
                    h = a * (a * s * s + k * s + 1.0) / (s * s + k * s + a);
            }
            EXPECT_NEAR(db(std::abs(response(sections, f, kFs))), db(std::abs(h)), 1e-9) << f << " Hz";
        }
        // The full gain at the centre of a peak, at 0 Hz for a low shelf, at fs/2 for a high one.
        const double where = c.type == 6 ? c.f0 : (c.type == 4 ? 0.0 : kFs / 2);
        EXPECT_NEAR(db(std::abs(response(sections, where, kFs))), c.gain, 1e-9);
    }
}

TEST(FilterResponse, CookbookPassesBandsAndNotches)
{
    for (double q : {0.5, 0.7071, 2.0})
        for (double f : kProbe)
        {
            SCOPED_TRACE(testing::Message() << "Q " << q << " at " << f);
            const double w = warped(f, 2000, kFs);
            const double d = std::hypot(1 - w * w, w / q);
            EXPECT_NEAR(std::abs(response(design(10, kFs, 2000, 0, q, 0), f, kFs)), 1 / d, 1e-9);
            EXPECT_NEAR(std::abs(response(design(11, kFs, 2000, 0, q, 0), f, kFs)), w * w / d, 1e-9);
            EXPECT_NEAR(std::abs(response(design(12, kFs, 2000, 0, q, 0), f, kFs)), std::fabs(1 - w * w) / d, 1e-9);
            // Band-pass with a 0 dB peak, scaled by the gain (here +6 dB).
            EXPECT_NEAR(std::abs(response(design(7, kFs, 2000, 6, q, 0), f, kFs)), std::pow(10.0, 0.3) * (w / q) / d,
                        1e-9);
        }
}

TEST(FilterResponse, PhaseSectionPassesEverythingAndTurnsHalfACircle)
{
    const auto sections = design(8, kFs, 1000, 0, 0.7, 0);
    for (double f : kProbe)
        EXPECT_NEAR(std::abs(response(sections, f, kFs)), 1.0, 1e-12) << f;
    EXPECT_NEAR(std::arg(response(sections, 0, kFs)), M_PI, 1e-12);
    EXPECT_NEAR(std::arg(response(sections, kFs / 2, kFs)), 0.0, 1e-9);
}

} // namespace
