// Numbers as text read as strtod and print as printf do in the "C" locale, whatever locale the
// process is in (the comma locale is set by the locale tests; here the reading rules).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/NumberText.h"

// The leading number of a text, against strtod in the "C" locale this program runs in.
TEST(NumberText, LeadingNumbersReadAsStrtodReadsThemWithAPoint)
{
    const char* const texts[] = {"97.3",  "-12.3", "+5",   "4T",    "1/8T", ".5",     "5.",    "-.25", "2.5k",
                                 "1e3x",  "1e",    "1e-",  "1e999", "-1e999", "1e-400", "12,5", "0",    "-0"};
    for (const char* text : texts)
    {
        char* end = nullptr;
        const double expected = std::strtod(text, &end);
        std::size_t used = 0;
        const auto read = qzv::numbers::leadingNumber(text, &used);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(used, std::size_t(end - text)) << text;
        if (std::isinf(expected))
            EXPECT_EQ(*read, expected) << text;
        else
            EXPECT_DOUBLE_EQ(*read, expected) << text;
        EXPECT_EQ(std::signbit(*read), std::signbit(expected)) << text;
    }
    for (const char* text : {"", "-", "+", "x1", ".", "+-1", " 1"})
        EXPECT_FALSE(qzv::numbers::leadingNumber(text).has_value()) << '"' << text << '"';

    EXPECT_EQ(qzv::numbers::wholeNumber("97.3"), 97.3);
    EXPECT_FALSE(qzv::numbers::wholeNumber("97.3 ").has_value());
    EXPECT_FALSE(qzv::numbers::wholeNumber("4T").has_value());
}

TEST(NumberText, FormattingIsPrintfsWithAPoint)
{
    EXPECT_EQ(qzv::numbers::formatted("%0.1f ms", 900.0), "900.0 ms");
    EXPECT_EQ(qzv::numbers::formatted("%1.3f s", 1.0), "1.000 s");
    EXPECT_EQ(qzv::numbers::formatted("%.2f x", 1.0), "1.00 x");
    EXPECT_EQ(qzv::numbers::formatted("%.300f", 1.0).size(), 302u); // longer than the first buffer
    EXPECT_EQ(qzv::numbers::fixed(1.234567, 2), "1.23");
    EXPECT_EQ(qzv::numbers::fixed(-0.5, 0), "-0");
}
