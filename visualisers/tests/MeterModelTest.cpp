// The level meter's numbers: range from the output-gain parameter, block peak in dB, ballistics,
// clip indicator, fade, the displayed fraction and the bar's place in the 56 x 113 element.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "productdef/WYLayoutSpecs.h"
#include "visualisers/LevelMeterModel.h"
#include "visualisers/QZVLevelMeter.h"
#include "visualisers/VisColour.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

QZVLevelMeterModel outputMeter() { return QZVLevelMeterModel(sketchSpecs.at(6), QZVLevelMeterModel::kPresetGrey); }

void feed(QZVLevelMeterModel& m, float peak, uint32_t n = 256)
{
    std::vector<float> block(n, 0.0f);
    block[n / 3] = -peak; // a negative peak: the magnitude counts
    m.onBlock(block.data(), n);
}

} // namespace

TEST(MeterModel, RangeComesFromTheOutputGainAndTheMeterRests)
{
    for (int id : {6, 7})
    {
        QZVLevelMeterModel m(sketchSpecs.at(id), 0);
        EXPECT_EQ(m.mMinLevel, -96.0f);
        EXPECT_EQ(m.mMaxLevel, 12.0f);
        EXPECT_EQ(m.mCurrentLevel, -96.0f);
        EXPECT_EQ(m.mTargetLevel, -96.0f);
        EXPECT_EQ(m.linkedParameter(), id == 6 ? 37 : 38);
    }
    // A row without a linked parameter keeps the unit range.
    QZVLevelMeterModel plain(sketchSpecs.at(5), 0);
    EXPECT_EQ(plain.mMinLevel, 0.0f);
    EXPECT_EQ(plain.mMaxLevel, 1.0f);
}

TEST(MeterModel, BlockPeakBecomesTheClampedTargetInDecibels)
{
    const struct
    {
        float peak;
        float expectDb;
    } cases[] = {{1.0f, 0.0f}, {0.5f, -6.0206f}, {0.1f, -20.0f}, {10.0f, 12.0f}, {0.0f, -96.0f}, {1e-6f, -96.0f}};
    for (const auto& c : cases)
    {
        auto m = outputMeter();
        feed(m, c.peak);
        EXPECT_NEAR(m.mTargetLevel, c.expectDb, 1e-3) << "peak " << c.peak;
    }
    auto m = outputMeter();
    std::vector<float> block = {0.25f, std::numeric_limits<float>::quiet_NaN(), -0.5f};
    m.onBlock(block.data(), 3);
    EXPECT_NEAR(m.mTargetLevel, -6.0206f, 1e-3) << "NaN samples are passed over";
    block = {0.25f, -std::numeric_limits<float>::infinity()};
    m.onBlock(block.data(), 2);
    EXPECT_EQ(m.mTargetLevel, 0.0f) << "infinity is full scale";
    block = {2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    m.onBlock(block.data(), 3);
    EXPECT_NEAR(m.mTargetLevel, 6.0206f, 1e-3) << "a louder finite sample still counts";
}

TEST(MeterModel, AttackAndReleaseFollowTheirTimeConstants)
{
    // Rising uses the 10 ms attack, falling the 250 ms release: one frame covers 1 - exp(-1000/T dt).
    const struct
    {
        float from, to, timeMs;
    } cases[] = {{-96.0f, 0.0f, 10.0f}, {0.0f, -96.0f, 250.0f}, {-24.0f, -12.0f, 10.0f}, {-12.0f, -40.0f, 250.0f}};
    for (const auto& c : cases)
    {
        auto m = outputMeter();
        m.mCurrentLevel = c.from;
        m.mTargetLevel = c.to;
        m.update(kFrame);
        const float moved = (m.mCurrentLevel - c.from) / (c.to - c.from);
        EXPECT_NEAR(moved, 1.0f - std::exp(-1000.0f / c.timeMs * kFrame), 1e-5) << c.from << " -> " << c.to;
    }
    // A silent block after a loud one: the level falls by 1 - exp(-1/15) of the distance per frame.
    auto m = outputMeter();
    m.mCurrentLevel = 0.0f;
    feed(m, 0.0f);
    m.update(kFrame);
    EXPECT_NEAR(m.mCurrentLevel, -96.0f * (1.0f - std::exp(-1.0f / 15.0f)), 1e-3);
}

TEST(MeterModel, ClipIndicatorRisesAtFullScaleAndDecaysBelow)
{
    auto m = outputMeter();
    feed(m, 1.0f); // 0 dBFS
    m.update(kFrame);
    EXPECT_NEAR(m.mClipAmount, 1.0f - std::exp(-100.0f * kFrame), 1e-5);
    for (int i = 0; i < 30; ++i)
        m.update(kFrame);
    EXPECT_GT(m.mClipAmount, 0.999f);
    const float before = m.mClipAmount;
    feed(m, 0.5f);
    m.update(kFrame);
    EXPECT_NEAR(m.mClipAmount, before * std::exp(-kFrame), 1e-5) << "1 s time constant below 0 dBFS";
    // Colour moves from the grey towards red with the clip amount.
    const QZVColourF c = m.barColour(false);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_LT(c.g, 0.1f);
    m.mClipAmount = 0.0f;
    const QZVColourF grey = m.barColour(false);
    EXPECT_NEAR(grey.r, 0.0f, 1e-6);
    EXPECT_NEAR(grey.a, 0.5f, 1e-6);
}

TEST(MeterModel, DisplayedValueFollowsTheGainCurveAndTheBarItsTrack)
{
    // 0 dB fills 69.33 % of the 82-pixel track; 12 dB fills it; -24 dB 32.33 %; -96 dB nothing.
    const struct
    {
        float level, display;
    } cases[] = {{0.0f, 0.6933f}, {-24.0f, 0.3233f}, {12.0f, 1.0f}, {-96.0f, 0.0f}};
    for (const auto& c : cases)
    {
        auto m = outputMeter();
        m.mBallistics = false;
        m.mTargetLevel = c.level;
        m.update(kFrame);
        EXPECT_NEAR(m.mDisplayValue, c.display, 1e-4) << c.level;
        const auto bar = m.barRect();
        if (c.display == 0.0f)
        {
            EXPECT_TRUE(bar.empty());
            continue;
        }
        EXPECT_FLOAT_EQ(bar.left, 24.0f);
        EXPECT_FLOAT_EQ(bar.right, 32.0f);
        EXPECT_FLOAT_EQ(bar.bottom, 99.0f);
        EXPECT_NEAR(bar.bottom - bar.top, 82.0f * c.display, 1e-2);
    }
    auto m = outputMeter();
    m.mBallistics = false;
    m.mTargetLevel = 0.0f;
    m.update(kFrame);
    EXPECT_NEAR(m.barRect().bottom - m.barRect().top, 56.85f, 0.05f);
}

TEST(MeterModel, ValueMapAndRawValueReplaceTheCurve)
{
    auto m = outputMeter();
    m.mBallistics = false;
    m.mTargetLevel = -48.0f;
    m.mValueMap = [](const float& v) { return (v + 96.0f) / 108.0f; };
    m.update(kFrame);
    EXPECT_NEAR(m.mDisplayValue, 48.0f / 108.0f, 1e-6);
    m.mValueMap = nullptr;
    m.mRawValue = true;
    m.mClampToUnit = false;
    m.update(kFrame);
    EXPECT_EQ(m.mDisplayValue, -48.0f);
}

TEST(MeterModel, FadeStepsTowardsItsTargetAndSnaps)
{
    auto m = outputMeter();
    m.mTargetAlpha = 0.0f;
    m.update(kFrame);
    EXPECT_NEAR(m.mAlpha, std::exp(-4.0f * kFrame), 1e-6);
    int frames = 1;
    while (m.mAlpha != 0.0f && frames < 1000)
    {
        m.update(kFrame);
        ++frames;
    }
    EXPECT_EQ(m.mAlpha, 0.0f);
    // Snaps once within 0.01: exp(-4 n / 60) < 0.01 first at n = 70.
    EXPECT_EQ(frames, 70);
}

TEST(MeterModel, ResetReturnsToTheRestingEndButKeepsClipAndFade)
{
    auto m = outputMeter();
    feed(m, 1.0f);
    m.update(kFrame);
    m.mAlpha = 0.5f;
    const float clip = m.mClipAmount;
    m.resetVisualisation();
    EXPECT_EQ(m.mCurrentLevel, -96.0f);
    EXPECT_EQ(m.mTargetLevel, -96.0f);
    EXPECT_EQ(m.mClipAmount, clip);
    EXPECT_EQ(m.mAlpha, 0.5f);
    m.mInverted = 1;
    m.resetVisualisation();
    EXPECT_EQ(m.mCurrentLevel, 12.0f);
}

TEST(MeterModel, ColourPresets)
{
    const auto& row = sketchSpecs.at(6);
    QZVLevelMeterModel p2(row, QZVLevelMeterModel::kPresetRowColour);
    EXPECT_FALSE(p2.mClipIndicator);
    EXPECT_NEAR(p2.mLightColours.low.r, 105.0f / 255.0f, 1e-6);
    EXPECT_EQ(p2.mLightColours.low.a, 0.25f);
    EXPECT_NEAR(p2.mDarkColours.high.r, 76.0f / 255.0f, 1e-6);
    EXPECT_EQ(p2.mDarkColours.high.a, 0.75f);
    QZVLevelMeterModel other(row, 9);
    EXPECT_EQ(other.mLightColours.low, QZVColourF{});
    EXPECT_EQ(other.mDarkColours.clip, QZVColourF{});
    // Preset 1: the light colour's lightness is at most 0.3.
    QZVLevelMeterModel p1(row, QZVLevelMeterModel::kPresetParameterColour);
    const QZVColourF l = p1.mLightColours.low;
    EXPECT_LE((std::max({l.r, l.g, l.b}) + std::min({l.r, l.g, l.b})) / 2.0f, 0.3f + 1e-5f);
}

TEST(MeterModel, HslBlendTakesTheShortWayAndKeepsGreysOnTheOtherHue)
{
    const QZVColourF red{1, 0, 0, 1}, blue{0, 0, 1, 1}, magentaish{1, 0, 0.5f, 1}, grey{0.5f, 0.5f, 0.5f, 0};
    // Red (0) to magenta-ish (330) passes through 345, not through green.
    const QZVColourF mid = blendColoursHsl(red, magentaish, 0.5f);
    EXPECT_NEAR(mid.r, 1.0f, 1e-5);
    EXPECT_NEAR(mid.g, 0.0f, 1e-5);
    EXPECT_NEAR(mid.b, 0.25f, 1e-5);
    // A grey keeps the other colour's hue: grey to blue stays blue-ish, with alpha mixed linearly.
    const QZVColourF gb = blendColoursHsl(grey, blue, 0.5f);
    EXPECT_LT(gb.r, gb.b);
    EXPECT_NEAR(gb.r, gb.g, 1e-5);
    EXPECT_NEAR(gb.a, 0.5f, 1e-6);
    EXPECT_EQ(blendColoursHsl(red, blue, 0.0f), red);
    EXPECT_EQ(toArgb({1, 0.5f, 0, 1}), 0xFFFF8000u);
    EXPECT_EQ(toArgb({2, -1, std::nanf(""), 0.5f}), 0x80FF0000u);
}

// The element redraws only in frames in which the meter moved, and says it is settled (no frame
// needed) once an update left everything where it was; a new level moves it again.
TEST(LevelMeterElement, RedrawsOnlyWhileItMovesAndSettlesOnceItStops)
{
    QZVLevelMeter meter(6, 0);
    const auto feed = [&](float peak) {
        SharedMeterTypes::DataArray<float> record(4);
        for (uint32_t i = 0; i < 4; ++i)
            record.mData[i] = peak;
        record.mSize = 4;
        meter.onMeterData(record);
    };
    const auto frame = [&] {
        meter.mLayers[0].mDirty = 0;
        meter.update(1.0f / 60.0f);
        return meter.mLayers[0].mDirty != 0;
    };
    feed(0.5f);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(meter.isSettled());
    feed(0.0f);
    int frames = 0;
    while (frames < 100000)
    {
        const bool redrew = frame();
        // The frame that finds nothing moved is the first that asks for no redraw.
        EXPECT_EQ(redrew, !meter.isSettled()) << frames;
        if (meter.isSettled())
            break;
        ++frames;
    }
    ASSERT_TRUE(meter.isSettled()) << "the bar never came to rest";
    EXPECT_GT(frames, 10);
    // At rest: more frames of silence change nothing and ask for no redraw.
    for (int i = 0; i < 5; ++i)
    {
        feed(0.0f);
        EXPECT_FALSE(frame());
        EXPECT_TRUE(meter.isSettled());
    }
    feed(1.0f);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(meter.isSettled());
}
