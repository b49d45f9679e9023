// The delay-time readout's texts, boxes and text placement.

#include <gtest/gtest.h>

#include "visualisers/DelayReadoutText.h"

TEST(ReadoutText, MillisecondsBelowASecondThenSeconds)
{
    const struct
    {
        double ms;
        const char* text;
    } cases[] = {{0.0, "0ms"},       {350.0, "350ms"},  {0.4, "0ms"},      {0.5, "1ms"},     {999.4, "999ms"},
                 {999.5, "1000ms"},  {1000.0, "1.00s"}, {1250.0, "1.25s"}, {2000.0, "2.00s"}, {1004.9, "1.00s"},
                 {1005.1, "1.01s"},  {125.5, "126ms"},  {4000.0, "4.00s"}};
    for (const auto& c : cases)
        EXPECT_EQ(delayTimeText(c.ms), c.text) << c.ms;
}

TEST(ReadoutText, BoxesOfTheProductElement)
{
    const QZVReadoutBox a = readoutBox(false, 64.0f, 173.0f);
    EXPECT_EQ(a.left, 4.0f);
    EXPECT_EQ(a.top, 8.0f);
    EXPECT_EQ(a.right, 60.0f);
    EXPECT_EQ(a.bottom, 21.0f);
    const QZVReadoutBox b = readoutBox(true, 64.0f, 173.0f);
    EXPECT_EQ(b.left, 4.0f);
    EXPECT_EQ(b.top, 152.0f);
    EXPECT_EQ(b.right, 60.0f);
    EXPECT_EQ(b.bottom, 165.0f);
}

TEST(ReadoutText, GlyphBoundsAreCentredInTheBox)
{
    // Glyphs from x 1 to 31 and from 9.5 above the baseline to the baseline.
    const QZVReadoutBox a = readoutBox(false, 64.0f, 173.0f);
    const QZVReadoutOrigin o = readoutOrigin(a, 1.0f, -9.5f, 30.0f, 9.5f);
    // Ink then spans x o.x + 1 .. o.x + 31, centred on 32; y o.y - 9.5 .. o.y, centred on 14.5.
    EXPECT_FLOAT_EQ(o.x + 1.0f + 15.0f, 32.0f);
    EXPECT_FLOAT_EQ(o.y - 9.5f + 4.75f, 14.5f);
}
