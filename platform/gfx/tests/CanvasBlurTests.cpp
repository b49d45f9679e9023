// The three-pass box blur behind mask filters and drop shadows, against the Gaussian it stands
// for; and the blur radius to sigma rule.

#include "platform/gfx/Blur.h"
#include "platform/gfx/Paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qzv::gfx {
namespace {

class BoxSizesTest : public ::testing::TestWithParam<float> {};

TEST_P(BoxSizesTest, ThreeOddBoxesMatchTheVariance) {
    const float sigma = GetParam();
    const BoxSizes b = boxSizesForSigma(sigma);
    double variance = 0;
    for (int s : b.size) {
        EXPECT_EQ(s % 2, 1);
        variance += (double(s) * s - 1) / 12.0;
    }
    // Whole boxes can only get within one box step of the target.
    EXPECT_NEAR(std::sqrt(variance), double(sigma), 0.35 + 0.03 * double(sigma));
}

INSTANTIATE_TEST_SUITE_P(Sigmas, BoxSizesTest, ::testing::Values(0.8f, 1.07735f, 2.0f, 3.38675f, 6.27f, 20.0f, 100.0f));

TEST(Blur, ImpulseSpreadsLikeAGaussian) {
    constexpr int n = 61, c = 30;
    std::vector<uint8_t> img(size_t(n) * n, 0);
    // A 9x9 block (enough mass to survive 8-bit rounding).
    for (int y = c - 4; y <= c + 4; ++y)
        for (int x = c - 4; x <= c + 4; ++x)
            img[size_t(y) * n + size_t(x)] = 255;
    const float sigma = 4.0f;
    gaussianBlurA8(img.data(), n, n, n, sigma, sigma);
    // Expected: the block convolved with a Gaussian, evaluated along the centre row.
    auto gaussCdf = [sigma](double x) { return 0.5 * std::erfc(-x / (double(sigma) * std::sqrt(2.0))); };
    for (int x = c - 14; x <= c + 14; x += 2) {
        const double ex = gaussCdf(x - c + 4.5) - gaussCdf(x - c - 4.5);
        const double ey = gaussCdf(4.5) - gaussCdf(-4.5);
        EXPECT_NEAR(img[size_t(c) * n + size_t(x)], 255.0 * ex * ey, 6.0) << "x " << x;
    }
    // Symmetric.
    EXPECT_EQ(img[size_t(c) * n + c - 7], img[size_t(c) * n + c + 7]);
    EXPECT_EQ(img[size_t(c - 7) * n + c], img[size_t(c + 7) * n + c]);
}

TEST(Blur, AxesAreIndependentAndEdgesFadeToTransparent) {
    constexpr int n = 21;
    std::vector<uint8_t> img(size_t(n) * n, 0);
    for (int x = 0; x < n; ++x)
        img[10 * n + size_t(x)] = 255;  // a horizontal line across the image
    gaussianBlurA8(img.data(), n, n, n, 3.0f, 0.0f);  // blur along x only
    EXPECT_EQ(img[9 * n + 10], 0);
    EXPECT_EQ(img[10 * n + 10], 255);
    EXPECT_LT(img[10 * n + 0], 200);  // beyond the edge counts as transparent
    gaussianBlurA8(img.data(), n, n, n, 0.0f, 2.0f);  // now along y
    EXPECT_GT(img[8 * n + 10], 0);
    EXPECT_EQ(img[8 * n + 10], img[12 * n + 10]);
}

TEST(Blur, RadiusToSigmaRule) {
    EXPECT_FLOAT_EQ(blurRadiusToSigma(10), 6.2735f);
    EXPECT_FLOAT_EQ(blurRadiusToSigma(1), 1.07735f);
    EXPECT_FLOAT_EQ(blurRadiusToSigma(0), 0.0f);
    EXPECT_FLOAT_EQ(blurRadiusToSigma(-2), 0.0f);
    EXPECT_EQ(MaskFilter::makeBlur(blurRadiusToSigma(0)), nullptr);
    EXPECT_EQ(MaskFilter::makeBlur(std::nanf("")), nullptr);
    auto m = MaskFilter::makeBlur(10.0f / 3.0f);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->respectsTransform());
}

}  // namespace
}  // namespace qzv::gfx
