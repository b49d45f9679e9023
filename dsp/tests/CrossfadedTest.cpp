// Crossfading switches: crossfade lengths, immediate switches, requests during a crossfade, reset
// and the blends.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/QZVCrossfaded.h"

namespace {

QZVAudioConfig config(int32_t block, double rate)
{
    QZVAudioConfig c;
    c.blockSize = block;
    c.sampleRate = rate;
    return c;
}

// Starts a crossfade and runs it sample by sample; returns the samples it took to reach fade 1.
// (Counting values below 1 would undercount in float, where the curve's last steps round to 1,
// so the ramp's own position is read.)
template <typename T, typename U>
uint32_t rampSamples(QZVCrossfaded<T, U>& x, U v)
{
    x.update(1); // a first block clears the fade's jump flag: later requests ramp
    x.setValue(v);
    uint32_t samples = 0;
    while (samples < 100000)
    {
        x.update(1);
        EXPECT_TRUE(x.isCrossfading());
        ++samples;
        if (x.fade.mRampPosition == x.fade.mRampLength)
            break;
    }
    EXPECT_EQ(x.getFadeValue(), T(1));
    x.update(1);
    EXPECT_TRUE(x.isCrossfading()); // the ramp's end counts as moving for one more block
    EXPECT_FALSE(x.fade.isEasing());
    return samples;
}

TEST(CrossfadedTest, CrossfadeLastsTheTimeInSamples)
{
    struct Case
    {
        double ms, rate;
        uint32_t samples;
    };
    // ceil(ms x rate / 1000); 100 ms is every crossfader's starting time.
    const Case cases[] = {{100, 48000, 4800}, {50, 48000, 2400}, {250, 44100, 11025}, {75, 44100, 3308},
                          {1, 96000, 96}};
    for (const Case& c : cases)
    {
        QZVCrossfaded<float, bool> f(config(64, c.rate), 0);
        QZVCrossfaded<double, double> d(config(64, c.rate), 1);
        QZVCrossfaded<double, unsigned int> u(config(64, c.rate), 0);
        if (c.ms != 100)
        {
            f.setCrossfadeTime(float(c.ms));
            d.setCrossfadeTime(c.ms);
            u.setCrossfadeTime(c.ms);
        }
        EXPECT_EQ(rampSamples(f, true), c.samples) << c.ms << " ms float";
        EXPECT_EQ(rampSamples(d, 1.5), c.samples) << c.ms << " ms double";
        EXPECT_EQ(rampSamples(u, 2u), c.samples) << c.ms << " ms unsigned";
    }
}

TEST(CrossfadedTest, ZeroTimeAndFirstRequestSwitchWithinTheBlock)
{
    // (crossfade time, whether a block ran before the request): both switch in the first block.
    for (const auto& [ms, warm] : {std::pair{0.0, true}, std::pair{0.0, false}, std::pair{100.0, false}})
    {
        QZVCrossfaded<double, double> x(config(32, 48000), 0);
        x.setCrossfadeTime(ms);
        if (warm)
            x.update(32);
        x.setValue(3.0);
        x.update(32);
        ASSERT_TRUE(x.isCrossfading());
        EXPECT_EQ(x.getNext(), 3.0);
        for (uint32_t i = 0; i < 32; ++i)
            ASSERT_EQ(x.getFadeBuffer()[i], 1.0) << ms << " " << i;
        x.update(32);
        EXPECT_FALSE(x.isCrossfading());
        EXPECT_EQ(x.getCurrent(), 3.0);
        EXPECT_EQ(x.getFadeValue(), 0.0);
    }
}

TEST(CrossfadedTest, ChangesDuringACrossfadeCollapseIntoOneFollowingCrossfade)
{
    QZVCrossfaded<double, unsigned int> x(config(100, 1000), 0); // 100 ms at 1 kHz: 100 samples
    x.reset(0u);
    x.update(100);
    x.setValue(1u);
    x.update(100); // starts: 100 samples
    ASSERT_TRUE(x.isCrossfading());
    EXPECT_EQ(x.getFadeValue(), 1.0);
    x.setValue(2u);
    x.setValue(3u);
    EXPECT_TRUE(x.pending);
    x.update(100); // still crossfading: the ramp counts as moving for one more block
    EXPECT_TRUE(x.isCrossfading());
    EXPECT_EQ(x.getNext(), 1u);
    x.update(100); // ends; the next crossfade waits a block
    EXPECT_FALSE(x.isCrossfading());
    EXPECT_EQ(x.getCurrent(), 1u);
    x.update(100);
    EXPECT_TRUE(x.isCrossfading());
    EXPECT_EQ(x.getCurrent(), 1u);
    EXPECT_EQ(x.getNext(), 3u);
    EXPECT_FALSE(x.pending);

    // A request equal to the setting in force changes nothing.
    QZVCrossfaded<float, bool> y(config(16, 48000), 0);
    y.reset(true);
    y.setValue(true);
    y.update(16);
    EXPECT_FALSE(y.isCrossfading());
    EXPECT_FALSE(y.pending);
}

TEST(CrossfadedTest, ResetEndsACrossfadeAtOnce)
{
    QZVCrossfaded<double, double> x(config(64, 48000), 1);
    x.update(64);
    x.setValue(2.0);
    x.update(64);
    x.setValue(4.0);
    ASSERT_TRUE(x.isCrossfading());
    ASSERT_GT(x.getFadeValue(), 0.0);
    x.reset(7.0);
    EXPECT_FALSE(x.isCrossfading());
    EXPECT_FALSE(x.pending);
    EXPECT_EQ(x.getCurrent(), 7.0);
    EXPECT_EQ(x.getNext(), 7.0);
    EXPECT_EQ(x.target, 7.0);
    EXPECT_EQ(x.getFadeValue(), 0.0);
    x.update(64);
    EXPECT_FALSE(x.isCrossfading());
}

template <typename T>
void checkBlends(int32_t curve)
{
    const uint32_t n = 48;
    QZVCrossfaded<T, bool> x(config(n, 1000), curve); // 100 samples per crossfade
    std::vector<T> from(n), to(n), out(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        from[i] = T(std::sin(0.1 * i + 0.3)) * T(0.77);
        to[i] = T(std::cos(0.37 * i)) * T(-1.3);
    }
    x.reset(false);
    x.update(n); // fade 0: from, bit for bit
    x.crossfade(from.data(), to.data(), out.data(), n);
    EXPECT_EQ(out, from);

    x.setValue(true);
    x.update(n); // ramping: each sample follows its curve
    x.crossfade(from.data(), to.data(), out.data(), n);
    const T* g = x.getFadeBuffer();
    for (uint32_t i = 0; i < n; ++i)
    {
        ASSERT_GT(g[i], T(0));
        ASSERT_LT(g[i], T(1));
        const double gd = g[i], a = from[i], b = to[i];
        const double expected = curve == 0 ? a + gd * (b - a) : a * std::cos(gd * M_PI / 2) + b * std::sin(gd * M_PI / 2);
        ASSERT_NEAR(out[i], expected, 1e-6) << i;
    }

    // In place into from.
    std::vector<T> inPlace = from;
    x.crossfade(inPlace.data(), to.data(), inPlace.data(), n);
    EXPECT_EQ(inPlace, out);

    for (int b = 0; b < 4 && x.isCrossfading(); ++b)
        x.update(n);
    x.update(n);
    EXPECT_FALSE(x.isCrossfading());
    EXPECT_TRUE(x.getCurrent());
}

TEST(CrossfadedTest, LinearAndEqualPowerBlends)
{
    checkBlends<float>(0);
    checkBlends<double>(0);
    checkBlends<float>(1);
    checkBlends<double>(1);

    // The last block of a crossfade holds fade 1 and returns to, bit for bit.
    QZVCrossfaded<float, bool> x(config(8, 1000), 0);
    x.setCrossfadeTime(4.0f); // 4 samples
    x.update(8);
    x.setValue(true);
    x.update(8);
    x.update(8);
    ASSERT_TRUE(x.isCrossfading());
    ASSERT_FALSE(x.fade.isEasing());
    std::vector<float> from(8, 0.25f), to(8, -0.3f), out(8);
    x.crossfade(from.data(), to.data(), out.data(), 8);
    EXPECT_EQ(out, to);
    // A constant fade between the ends blends with one scalar.
    x.fade.jumpTo(0.25f);
    x.crossfade(from.data(), to.data(), out.data(), 8);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 0.25f + 0.25f * (-0.3f - 0.25f));
}

TEST(CrossfadedTest, EqualPowerScratchOnlyForEqualPower)
{
    QZVCrossfaded<double, double> linear(config(256, 48000), 0);
    QZVCrossfaded<double, double> power(config(256, 48000), 1);
    EXPECT_EQ(linear.equalPowerScratch.size(), 0u);
    EXPECT_EQ(power.equalPowerScratch.size(), 256u);
    EXPECT_EQ(power.crossfadeTimeMs, 100.0);
}

} // namespace
