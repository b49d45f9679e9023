#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "engine/FilterStage.h"
#include "engine/tests/LoopTestSupport.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 136;

// The stage's parts as the loop holds them.
struct Stage
{
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    QZVAudioConfig config{kBlock, kRate, registry, 2};
    QZVBiquadS<double> highPass{config, 2};
    QZVBiquadS<double> lowPass{config, 2};
    QZVEasingFloat<double> highPassOn{config};
    QZVEasingFloat<double> lowPassOn{config};
    QZVAudioBuffer<double> scratch{2, kBlock};
    LevelMatch match{config};
    QZVAudioBuffer<double> x{2, kBlock};

    void setCorners(const FilterCorners& c)
    {
        highPass.setParameters(kQZVHighPass, double(c.highPass), 0.0, 0.7071067811865476, 2.0);
        lowPass.setParameters(kQZVLowPass, double(c.lowPass), 0.0, 0.7071067811865476, 2.0);
        highPassOn.jumpTo(c.highPass != 20.0f ? 1.0 : 0.0);
        lowPassOn.jumpTo(c.lowPass != 20000.0f ? 1.0 : 0.0);
    }

    // Runs the signal (same on both lines) through the stage; returns line A.
    std::vector<double> run(const std::vector<double>& in)
    {
        std::vector<double> out(in.size());
        for (size_t s = 0; s < in.size(); s += kBlock)
        {
            const uint32_t n = uint32_t(std::min<size_t>(kBlock, in.size() - s));
            for (uint32_t c = 0; c < 2; ++c)
                std::copy(in.begin() + long(s), in.begin() + long(s + n), x.getChannel(c));
            highPassOn.process(n);
            lowPassOn.process(n);
            filterStage(x, n, highPass, lowPass, highPassOn, lowPassOn, scratch, match);
            std::copy(x.getChannel(0), x.getChannel(0) + n, out.begin() + long(s));
        }
        return out;
    }
};

std::vector<double> whiteNoise(size_t n, uint32_t seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = u(rng);
    return x;
}

double rmsDb(const std::vector<double>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += x[i] * x[i];
    return 10.0 * std::log10(s / double(to - from));
}

} // namespace

// "Filter Freq" 1 kHz: amount 0 (or the filter off) leaves 20 Hz to 20 kHz, amount 100 a band of half
// an octave around 2^c (977 Hz), amount 50 the halfway point in octaves.
TEST(FilterStage, CornersAtOneKilohertz)
{
    const double centre = std::exp2(9.465784 * ((std::log(1000.0) - 2.9957323) * 0.14476483) + 4.5719275);
    struct Case
    {
        float onOff, amount;
        double lowPass, highPass;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 20000.0, 20.0},
        {0.0f, 100.0f, 20000.0, 20.0},
        {1.0f, 100.0f, centre * std::exp2(0.25), centre * std::exp2(-0.25)},
        {1.0f, 50.0f, std::sqrt(20000.0 * centre * std::exp2(0.25)), std::sqrt(20.0 * centre * std::exp2(-0.25))},
    };
    for (const Case& c : cases)
    {
        const FilterCorners corners = filterCorners(c.onOff, c.amount, 1000.0f);
        EXPECT_NEAR(corners.lowPass, c.lowPass, 0.06 + c.lowPass * 2e-5) << c.onOff << " " << c.amount;
        EXPECT_NEAR(corners.highPass, c.highPass, 0.06 + c.highPass * 2e-5) << c.onOff << " " << c.amount;
        // Rounded to 0.1 Hz.
        EXPECT_NEAR(corners.lowPass * 10.0f, std::round(corners.lowPass * 10.0f), 0.02f);
    }
    EXPECT_EQ(filterCorners(1.0f, 0.0f, 1000.0f).lowPass, 20000.0f);
    EXPECT_EQ(filterCorners(1.0f, 0.0f, 1000.0f).highPass, 20.0f);
    const FilterCorners narrow = filterCorners(1.0f, 100.0f, 1000.0f);
    EXPECT_NEAR(std::log2(double(narrow.lowPass) / double(narrow.highPass)), 0.5, 0.001);
}

// The filters as the stage sets them are 3 dB down at the corners and fall 12 dB per octave beyond
// (the low-pass faster still as it nears Nyquist).
TEST(FilterStage, FrequencyResponseHasTheCorners)
{
    for (float amount : {50.0f, 100.0f})
    {
        const FilterCorners corners = filterCorners(1.0f, amount, 1000.0f);
        Stage stage;
        stage.setCorners(corners);
        const double hp = double(corners.highPass), lp = double(corners.lowPass);
        const auto highPassResponse = qzv::test::measureResponse(stage.highPass, kRate, kBlock);
        const auto lowPassResponse = qzv::test::measureResponse(stage.lowPass, kRate, kBlock);
        EXPECT_NEAR(highPassResponse(hp), -3.01, 0.1) << amount;
        EXPECT_NEAR(lowPassResponse(lp), -3.01, 0.1) << amount;
        EXPECT_NEAR(highPassResponse(hp * 4.0), 0.0, 0.2) << amount;
        EXPECT_NEAR(lowPassResponse(lp / 4.0), 0.0, 0.2) << amount;
        EXPECT_NEAR(highPassResponse(hp / 2.0), -12.3, 0.2) << amount;
        EXPECT_NEAR(highPassResponse(hp / 4.0), -24.1, 0.3) << amount;
        EXPECT_LT(lowPassResponse(lp * 2.0), -12.3) << amount;
    }
}

// A low-pass that costs about 7 dB of loudness is made up for: after the windows have filled, the
// filtered noise is as loud (above 500 Hz) as what came in.
TEST(FilterStage, LevelMatchingMakesUpTheLoss)
{
    Stage stage;
    stage.setCorners(FilterCorners{5000.0f, 20.0f});
    const auto in = whiteNoise(size_t(kRate) * 12);
    const auto out = stage.run(in);
    const double loss = stage.match.mMatchDb;
    EXPECT_GT(loss, 5.0);
    EXPECT_LT(loss, 10.0);
    // The weighted levels before and after the make-up agree.
    EXPECT_NEAR(20.0 * std::log10(stage.match.mDetectIn.mLevel[0] / stage.match.mDetectOut.mLevel[0]), loss, 0.3);
    // And the broadband output is louder than the filter alone would leave it.
    Stage plain;
    plain.setCorners(FilterCorners{5000.0f, 20.0f});
    plain.match.mMatchSpeedMap[5] = 1e300; // never adapts
    plain.match.mMatchSpeedMap[4] = 0.0;
    const auto filtered = plain.run(in);
    const size_t from = size_t(kRate) * 10, to = in.size();
    EXPECT_NEAR(rmsDb(out, from, to) - rmsDb(filtered, from, to), loss, 0.3);
}

// The make-up stops at +12 dB however much the filters take, and silence gives 0 dB.
TEST(FilterStage, MakeUpIsBoundedAndSilenceIsNeutral)
{
    Stage narrow;
    narrow.setCorners(filterCorners(1.0f, 100.0f, 1000.0f));
    narrow.run(whiteNoise(size_t(kRate) * 20));
    EXPECT_LE(narrow.match.mMatchDb, 12.0);
    EXPECT_GT(narrow.match.mMatchDb, 11.9);

    Stage quiet;
    quiet.setCorners(filterCorners(1.0f, 100.0f, 1000.0f));
    const auto out = quiet.run(std::vector<double>(size_t(kRate) * 2, 0.0));
    EXPECT_EQ(quiet.match.mMatchDb, 0.0);
    for (double v : out)
        ASSERT_EQ(v, 0.0);
}

// How fast the make-up follows: a 12 dB difference closes by 6 dB in about 15 ms (50 ms to a tenth
// at that size), a 1 dB difference shrinks to a tenth in about 9.7 s.
TEST(FilterStage, MakeUpSpeedFollowsTheSizeOfTheDifference)
{
    struct Case
    {
        double differenceDb;
        double seconds;
        double reached; // of the difference
    };
    for (const Case& c : {Case{12.0, 0.0151, 0.5}, Case{1.0, 9.72, 0.9}})
    {
        Stage stage;
        QZVAudioBuffer<double> x(2, kBlock);
        const size_t total = size_t(std::round(c.seconds * kRate));
        for (size_t done = 0; done < total; done += kBlock)
        {
            const uint32_t n = uint32_t(std::min<size_t>(kBlock, total - done));
            for (uint32_t i = 0; i < n; ++i)
            {
                stage.match.mDetectIn.mLevel[i] = std::pow(10.0, c.differenceDb / 20.0) * 0.1;
                stage.match.mDetectOut.mLevel[i] = 0.1;
            }
            stage.match.applyMakeUp(x, n);
        }
        EXPECT_NEAR(stage.match.mMatchDb / c.differenceDb, c.reached, 0.01) << c.differenceDb;
    }
}

// The make-up takes its logarithms and gains a block at a time with a vector library; per sample
// with the C library's functions, the gains agree to what 1-ulp functions explain.
TEST(FilterStage, BlockwiseMakeUpMatchesThePerSampleForm)
{
    Stage stage;
    QZVAudioBuffer<double> x(2, kBlock);
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> level(-5.0, 20.0);
    double matched = 0.0, worst = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        std::vector<double> expected(kBlock);
        for (uint32_t i = 0; i < uint32_t(kBlock); ++i)
        {
            stage.match.mDetectIn.mLevel[i] = std::pow(10.0, level(rng) / 20.0) * 0.1;
            stage.match.mDetectOut.mLevel[i] = block % 50 == 7 ? 0.0 : 0.1; // now and then silence
            x.getChannel(0)[i] = x.getChannel(1)[i] = 1.0;
            const double floor = 0.0002511886431509583; // -72 dB
            const double ratio = std::max(stage.match.mDetectIn.mLevel[i], floor)
                                 / std::max(stage.match.mDetectOut.mLevel[i], floor);
            const double d = std::clamp(std::log(ratio) * 8.685889638065037, -12.0, 12.0);
            const double e = d - matched;
            const double steps = std::min(e * e, 36.0) * stage.match.mMatchSpeedMap[4] + stage.match.mMatchSpeedMap[5];
            matched = (matched - d) * std::exp(-2.302585092994046 / steps) + d;
            expected[i] = std::exp(0.11512925464970228 * matched);
        }
        stage.match.applyMakeUp(x, kBlock);
        for (uint32_t i = 0; i < uint32_t(kBlock); ++i)
            worst = std::max(worst, std::abs(x.getChannel(1)[i] / expected[i] - 1.0));
    }
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(std::abs(matched), 1.0); // the make-up moved
}

// Only signal above about 500 Hz counts, summed over both lines.
TEST(FilterStage, DetectorWeightsAbove500Hertz)
{
    auto registry = std::make_shared<QZVResetter>();
    const QZVAudioConfig config{kBlock, kRate, registry, 2};
    QZVAudioBuffer<double> scratch(2, kBlock), x(2, kBlock);
    auto levelOf = [&](double f) {
        LevelDetector detector(config, int32_t(kRate / 2));
        for (size_t s = 0; s < size_t(kRate); s += kBlock)
        {
            for (uint32_t i = 0; i < uint32_t(kBlock); ++i)
                x.getChannel(0)[i] = x.getChannel(1)[i] = std::sin(2.0 * M_PI * f * double(s + i) / kRate);
            detector.measureLevel(x, scratch, kBlock);
        }
        return 20.0 * std::log10(detector.mLevel[kBlock - 1] / std::sqrt(0.5));
    };
    EXPECT_NEAR(levelOf(8000.0), 0.0, 0.1);
    EXPECT_NEAR(levelOf(500.0), -3.0, 0.15);
    EXPECT_NEAR(levelOf(50.0), -20.0, 0.3);
}

// Noise, then silence: once the window holds zeros only, its sum is exactly 0 (not the residue the
// running sum's rounding leaves) and so is every level, and from when the whole ring is silent the
// detector leaves its work out.
TEST(FilterStage, DetectorReturnsExactlyToZeroAfterSilence)
{
    vQZV_dazftzSentry guard; // as on the audio thread: the weighting filter's tail ends in zeros
    auto registry = std::make_shared<QZVResetter>();
    const QZVAudioConfig config{kBlock, kRate, registry, 2};
    QZVAudioBuffer<double> scratch(2, kBlock), x(2, kBlock);
    // Several bursts at different levels: each sums and subtracts its squares in its own rounding.
    for (uint32_t seed = 1; seed <= 8; ++seed)
    {
        LevelDetector detector(config, int32_t(kRate / 2));
        const std::vector<double> noise = whiteNoise(size_t(kRate / 2), seed);
        const double gain = std::pow(10.0, -double(seed) / 2.0);
        size_t s = 0;
        for (; s < noise.size(); s += kBlock)
        {
            const uint32_t n = uint32_t(std::min<size_t>(kBlock, noise.size() - s));
            for (uint32_t i = 0; i < n; ++i)
            {
                x.getChannel(0)[i] = gain * noise[s + i];
                x.getChannel(1)[i] = -0.5 * gain * noise[s + i];
            }
            detector.measureLevel(x, scratch, n);
        }
        EXPECT_GT(detector.mRunningSum, 0.0) << "seed " << seed;
        for (uint32_t c = 0; c < 2; ++c)
            std::fill_n(x.getChannel(c), kBlock, 0.0);
        // The weighting filter's tail, a window and a ring of silence after it, and a second more.
        const uint64_t before = detector.mSilentBlocks;
        for (size_t t = 0; t < size_t(2.5 * kRate); t += kBlock)
            detector.measureLevel(x, scratch, kBlock);
        EXPECT_EQ(detector.mRunningSum, 0.0) << "seed " << seed;
        EXPECT_EQ(std::count(detector.mLevel.data(), detector.mLevel.data() + kBlock, 0.0), kBlock)
            << "seed " << seed;
        EXPECT_GT(detector.mSilentBlocks, before) << "seed " << seed;
    }
}

// Both filters on and at rest, the stage runs its four filters in one loop; what the lines hear is
// what the stage's steps in turn give them (the level before, high-pass, low-pass, the level after,
// the make-up), sample for sample, with a different signal on each line, settings that sit on both
// sides of the shortest path (filters fading in, a corner gliding), a non-finite input and silence.
TEST(FilterStage, OneLoopOfFiltersGivesTheStepsInTurn)
{
    for (const FilterCorners& corners : {filterCorners(1.0f, 25.0f, 500.0f), filterCorners(1.0f, 100.0f, 2000.0f)})
    {
        Stage chained, steps;
        for (Stage* s : {&chained, &steps})
        {
            s->setCorners(corners);
            s->highPassOn.jumpTo(0.0);
            s->highPassOn.setTarget(1.0, 0.05); // fades in over the first blocks
        }
        const auto a = whiteNoise(size_t(kRate) * 3, 21), b = whiteNoise(size_t(kRate) * 3, 22);
        for (size_t start = 0, block = 0; start < a.size(); start += kBlock, ++block)
        {
            const uint32_t n = uint32_t(std::min<size_t>(kBlock, a.size() - start));
            if (block == 200)
                for (Stage* s : {&chained, &steps}) // the low-pass glides to a new corner
                    s->lowPass.setParameters(kQZVLowPass, double(corners.lowPass) * 0.5, 0.0, 0.7071067811865476, 2.0);
            for (Stage* s : {&chained, &steps})
                for (uint32_t i = 0; i < n; ++i)
                {
                    const bool quiet = block >= 600;
                    s->x.getChannel(0)[i] = quiet ? 0.0 : 0.5 * a[start + i];
                    s->x.getChannel(1)[i] = quiet ? 0.0 : 0.25 * b[start + i] * (block % 7 == 3 ? 3.0 : 1.0);
                    if (block == 300 && i == 5)
                        s->x.getChannel(1)[i] = std::numeric_limits<double>::infinity();
                }
            for (Stage* s : {&chained, &steps})
            {
                s->highPassOn.process(n);
                s->lowPassOn.process(n);
            }
            filterStage(chained.x, n, chained.highPass, chained.lowPass, chained.highPassOn, chained.lowPassOn,
                        chained.scratch, chained.match);
            // The steps one after the other, the enables at 1 once the fade is over.
            const bool enablesAtOne = !steps.highPassOn.isEasing() && steps.highPassOn.mValue == 1.0;
            if (!enablesAtOne)
                filterStage(steps.x, n, steps.highPass, steps.lowPass, steps.highPassOn, steps.lowPassOn,
                            steps.scratch, steps.match);
            else
            {
                steps.match.mDetectIn.measureLevel(steps.x, steps.match.mMatchScratch, n);
                steps.highPass.process(steps.x, n);
                steps.lowPass.process(steps.x, n);
                steps.match.mDetectOut.measureLevel(steps.x, steps.match.mMatchScratch, n);
                steps.match.applyMakeUp(steps.x, n);
                for (uint32_t c = 0; c < 2; ++c)
                    qzv::dsp::sanitize(steps.x.getChannel(c), n);
            }
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(0, std::memcmp(chained.x.getChannel(c), steps.x.getChannel(c), n * sizeof(double)))
                    << "block " << block << " line " << c;
        }
        EXPECT_EQ(chained.match.mMatchDb, steps.match.mMatchDb);
        EXPECT_NE(chained.match.mMatchDb, 0.0);
    }
}
