// The filter band's edges as fractions of the bar at several amounts and frequencies.

#include <gtest/gtest.h>

#include "visualisers/FilterBand.h"

TEST(FilterVisBand, EdgesAtAmountsAndFrequencies)
{
    const struct
    {
        float amount, freq, low, high;
    } cases[] = {
        {0.0f, 1000.0f, 0.0f, 1.0f},   {0.0f, 20.0f, 0.0f, 1.0f},       {0.0f, 20000.0f, 0.0f, 1.0f},
        {100.0f, 1000.0f, 0.5379f, 0.5881f}, {50.0f, 1000.0f, 0.2690f, 0.7940f},
        {100.0f, 20.0f, 0.0f, 0.0502f}, {100.0f, 20000.0f, 0.9498f, 1.0f},
        // 25 % at 200 Hz: centre 7.7272 octaves, k 0.75, edges at 5.1108 and 12.7101 octaves.
        {25.0f, 200.0f, 0.0792f, 0.8417f},
    };
    for (const auto& c : cases)
    {
        const QZVFilterBand b = filterBandEdges(c.amount, c.freq);
        EXPECT_NEAR(b.low, c.low, 1e-3) << c.amount << " % " << c.freq << " Hz";
        EXPECT_NEAR(b.high, c.high, 1e-3) << c.amount << " % " << c.freq << " Hz";
        EXPECT_LE(b.low, b.high);
    }
}

TEST(FilterVisBand, HalfAnOctaveWideAtFullAmount)
{
    // Away from the ends the band is half an octave: 0.5 * ln 2 / ln 1000 of the height.
    for (float f : {100.0f, 440.0f, 2500.0f, 8000.0f})
    {
        const QZVFilterBand b = filterBandEdges(100.0f, f);
        EXPECT_NEAR(b.high - b.low, 0.5f * 0.6931472f / 6.907755f, 1e-4) << f;
    }
}
