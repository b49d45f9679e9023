#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DelayLoop.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/LoopRig.h"
#include "engine/tests/LoopTestSupport.h"

using qzv::test::LoopRig;

namespace {

using qzv::test::peak;
using qzv::test::peakIndex;

std::vector<float> noise(size_t n, float level, uint32_t seed = 3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-level, level);
    std::vector<float> x(n);
    for (float& v : x)
        v = u(rng);
    return x;
}

std::vector<float> sine(size_t n, double f, double rate, float level = 0.5f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = level * float(std::sin(2.0 * M_PI * f * double(i) / rate));
    return x;
}

// Finite and never subnormal.
::testing::AssertionResult clean(const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || (x[i] != 0.0f && std::fabs(x[i]) < FLT_MIN))
            return ::testing::AssertionFailure() << "sample " << i << " is " << x[i];
    return ::testing::AssertionSuccess();
}

} // namespace

// 3.125 ms at the working rate less the latency and 4 frames, down to a multiple of 8: 128 frames at
// 44.1 kHz and 136 at 48 kHz with the panners' 5 frames.
TEST(DelayLoop, SubBlockLengthFollowsTheRate)
{
    struct Case
    {
        double rate;
        uint32_t hq;
        int32_t factor, delayFrames, subBlock;
    };
    const Case cases[] = {{44100.0, 0, 1, 137, 128}, {48000.0, 0, 1, 150, 136}, {32000.0, 1, 1, 100, 88}};
    for (const Case& c : cases)
    {
        LoopRig rig(c.rate, 512, c.hq);
        EXPECT_EQ(rig.loop->mFactor, c.factor) << c.rate;
        EXPECT_EQ(rig.loop->mDelayFrames, c.delayFrames) << c.rate;
        EXPECT_EQ(rig.loop->mSubBlockLength, c.subBlock) << c.rate;
        EXPECT_EQ(rig.loop->mTotalLatency, 5) << c.rate;
        EXPECT_EQ(rig.loop->mSubBlockLength % 8, 0);
        EXPECT_EQ(rig.loop->mFeedbackRing.getLength(), uint32_t(5 + c.subBlock));
        EXPECT_FLOAT_EQ(rig.loop->mLineA.mMinDelay, float(5 + 4 + c.subBlock));
    }
    // High quality from 44.1 kHz up: twice the rate, the loop's own oversampler in its latency.
    LoopRig hq(44100.0, 512, 1);
    EXPECT_EQ(hq.loop->mFactor, 2);
    EXPECT_EQ(hq.loop->mWorkingRate, 88200.0);
    EXPECT_EQ(hq.loop->mDelayFrames, 275);
    ASSERT_NE(hq.loop->mOversampler, nullptr);
    EXPECT_EQ(hq.loop->mLoopLatency, (int32_t(hq.loop->mOversampler->mLatency) + 5) * 2);
    EXPECT_EQ(hq.loop->mTotalLatency, int32_t(hq.loop->mTape.getLatency()) + hq.loop->mLoopLatency);
    EXPECT_EQ(hq.loop->mSubBlockLength % 8, 0);
}

TEST(DelayLoop, TooMuchLatencyIsRefused)
{
    try
    {
        LoopRig rig(44100.0, 512, 0, 130);
        FAIL() << "built with " << rig.loop->mSubBlockLength;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Delay frames too small");
    }
}

// Whatever the length of the engine's record array, the map holds the five loop parameters.
TEST(DelayLoop, ParameterMapHoldsTheFiveLoopParameters)
{
    LoopRig rig(48000.0, 256);
    for (size_t length : {size_t(71), size_t(200)})
    {
        std::vector<QZVAbstractDSP::ParameterSlot> records(length);
        records[28].value = 1.0f;
        records[30].value = 440.0f;
        records[30].rising = true;
        rig.loop->copyLoopParameters(records);
        ASSERT_EQ(rig.loop->mLoopParameters.size(), 5u);
        for (int32_t i : {19, 20, 28, 29, 30})
            EXPECT_EQ(rig.loop->mLoopParameters.count(i), 1u) << i;
        EXPECT_EQ(rig.loop->mLoopParameters.at(28).value, 1.0f);
        EXPECT_EQ(rig.loop->mLoopParameters.at(30).value, 440.0f);
        EXPECT_TRUE(rig.loop->mLoopParameters.at(30).rising);
    }
}

// With the tape transparent, an impulse comes back after the line's delay less the panner latency
// the engine adds after the loop, and every repeat one full delay later, scaled by the feedback. The
// host blocks (300 frames) are no multiple of the slice, so every block ends with a short slice; in
// high quality the converters' latency is hidden in the same way.
TEST(DelayLoop, RepeatsComeOnePeriodApart)
{
    struct Case
    {
        double rate;
        uint32_t hq;
        float tolerance; // the band-limited converters round the impulse off in high quality
        size_t ringing;  // and let it ring for a while on either side
        float quiet;
    };
    for (const Case& c : {Case{44100.0, 0, 0.01f, 8, 1e-6f}, Case{48000.0, 0, 0.01f, 8, 1e-6f},
                          Case{44100.0, 1, 0.1f, 200, 1e-3f}, Case{48000.0, 1, 0.1f, 200, 1e-3f}})
    {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.hq);
        LoopRig rig(c.rate, 300, c.hq);
        rig.setTape(0.0f, 0.0f);
        const size_t period = 4000; // host frames
        const double factor = double(rig.loop->mFactor);
        rig.setDelayFrames(rig.loop->mLineA, double(period) * factor);
        rig.setDelayFrames(rig.loop->mLineB, double(period) * 1.5 * factor);
        rig.loop->mLineA.mFeedbackGain.jumpTo(0.5);
        rig.loop->mLineB.mFeedbackGain.jumpTo(0.5);
        rig.run(std::vector<float>(size_t(c.rate), 0.0f)); // let the tape's ramps settle

        std::vector<float> in(size_t(c.rate) * 2, 0.0f);
        in.at(1000) = 0.5f;
        const auto out = rig.run(in);
        const size_t first = 1000 + period - 5;
        EXPECT_EQ(peakIndex(out[0], 0, first + 2000), first);
        EXPECT_NEAR(out[0][first], 0.5f, c.tolerance);
        EXPECT_EQ(peakIndex(out[0], first + 2000, first + period + 2000), first + period);
        EXPECT_NEAR(out[0][first + period], 0.25f, c.tolerance);
        EXPECT_EQ(peakIndex(out[0], first + period + 2000, first + 2 * period + 2000), first + 2 * period);
        EXPECT_EQ(peakIndex(out[1], 0, 1000 + period * 2), 1000 + period * 3 / 2 - 5);
        // Nothing before the first echo, and only one echo per period.
        EXPECT_LT(peak(out[0], 0, first - c.ringing), c.quiet);
        EXPECT_LT(peak(out[0], first + c.ringing, first + period - c.ringing), c.quiet);
    }
}

// The high-quality converters are asked before they are used; a slice they cannot take comes out
// silent and is counted, instead of an exception leaving the audio path.
TEST(DelayLoop, ConverterMismatchSilencesTheSliceWithoutThrowing)
{
    LoopRig rig(48000.0, 256, 1);
    rig.setDelayFrames(rig.loop->mLineA, 4000.0);
    rig.setDelayFrames(rig.loop->mLineB, 4000.0);
    const auto tone = sine(48000, 440.0, 48000.0);
    rig.run(tone);
    EXPECT_EQ(rig.loop->mFrameMismatches, 0u);
    rig.loop->mOversampler->mDown.mSetupSuccess = false;
    std::vector<float> out;
    EXPECT_NO_THROW(out = rig.run(std::vector<float>(4800, 0.25f))[0]);
    EXPECT_GT(rig.loop->mFrameMismatches, 0u);
    EXPECT_EQ(peak(out), 0.0f);
    rig.loop->mOversampler->mDown.mSetupSuccess = true;
    rig.loop->mOversampler->mUp.mSetupSuccess = false;
    EXPECT_NO_THROW(rig.run(std::vector<float>(4800, 0.25f)));
    rig.loop->mOversampler->mUp.mSetupSuccess = true;
    const auto back = rig.run(tone)[0];
    EXPECT_TRUE(clean(back));
    EXPECT_GT(peak(back, 24000), 0.2f);
}

// Ping pong feeds each line's repeats into the other line.
TEST(DelayLoop, PingPongCrossesTheFeedback)
{
    LoopRig rig(48000.0, 256);
    rig.setTape(0.0f, 0.0f);
    rig.setDelayFrames(rig.loop->mLineA, 3000.0);
    rig.setDelayFrames(rig.loop->mLineB, 5000.0);
    rig.loop->mLineA.mFeedbackGain.jumpTo(0.5);
    rig.loop->mLineB.mFeedbackGain.jumpTo(0.5);
    rig.loop->mPingPong.jumpTo(1.0);
    rig.run(std::vector<float>(48000, 0.0f));
    std::vector<float> a(48000, 0.0f), b(48000, 0.0f);
    a[100] = 1.0f;
    const auto out = rig.run(a, b);
    // A's echo, then B repeats it 5000 frames later; A does not repeat itself.
    const size_t echo = 100 + 3000 - 5;
    EXPECT_NEAR(out[0][echo], 1.0f, 0.01f);
    EXPECT_NEAR(out[1][echo + 5000], 0.5f, 0.01f);
    EXPECT_LT(std::fabs(out[0][echo + 3000]), 1e-4f);
}

// No NaN, infinity or subnormal leaves the loop, whatever comes in, with everything switched on:
// silence, full-scale noise, and a NaN burst after which the loop plays on.
TEST(DelayLoop, OutputStaysCleanForHostileInput)
{
    for (uint32_t hq : {0u, 1u})
    {
        const double rate = 48000.0;
        LoopRig rig(rate, 512, hq);
        rig.setTape(2.0f, 1.0f);
        rig.setWobble(1.0f, 1.0f, false);
        rig.setFilter(1.0f, 60.0f, 1000.0f);
        rig.setDelayFrames(rig.loop->mLineA, 0.25 * rig.loop->mWorkingRate);
        rig.setDelayFrames(rig.loop->mLineB, 0.4 * rig.loop->mWorkingRate);
        rig.loop->mLineA.mFeedbackGain.jumpTo(0.9);
        rig.loop->mLineB.mFeedbackGain.jumpTo(0.9);

        const auto silent = rig.run(std::vector<float>(size_t(rate) * 2, 0.0f));
        EXPECT_TRUE(clean(silent[0]) && clean(silent[1])) << hq;
        EXPECT_EQ(peak(silent[0]), 0.0f) << hq;

        const auto loud = rig.run(noise(size_t(rate) * 3, 1.0f));
        EXPECT_TRUE(clean(loud[0]) && clean(loud[1])) << hq;

        auto burst = sine(size_t(rate) * 4, 440.0, rate);
        for (size_t i = 1000; i < 1600; ++i)
            burst[i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                    : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 1e-40f);
        const auto after = rig.run(burst);
        EXPECT_TRUE(clean(after[0]) && clean(after[1])) << hq;
        // The loop recovers: its sine keeps coming out.
        EXPECT_GT(peak(after[0], size_t(rate) * 3), 0.05f) << hq;
        EXPECT_GT(peak(after[1], size_t(rate) * 3), 0.05f) << hq;
        EXPECT_EQ(rig.loop->mFrameMismatches, 0u) << hq;
    }
}

// Repeats that fade below the smallest normal float leave the loop as 0, not as subnormals.
TEST(DelayLoop, FadingRepeatsNeverComeOutSubnormal)
{
    LoopRig rig(48000.0, 256);
    rig.setTape(0.0f, 0.0f);
    rig.setDelayFrames(rig.loop->mLineA, 1000.0);
    rig.setDelayFrames(rig.loop->mLineB, 1500.0);
    rig.loop->mLineA.mFeedbackGain.jumpTo(0.5);
    rig.loop->mLineB.mFeedbackGain.jumpTo(0.5);
    rig.run(std::vector<float>(48000, 0.0f));
    std::vector<float> in(48000, 0.0f);
    in.at(100) = 1e-36f;
    const auto out = rig.run(in);
    EXPECT_TRUE(clean(out[0]));
    EXPECT_TRUE(clean(out[1]));
    EXPECT_GT(peak(out[0]), 0.0f);
}

// Feedback at its maximum (200 %) with the tape and the filter off, so that nothing else in the
// loop limits it: a click or a burst of noise repeats for minutes, and no host block ever peaks
// above what the safety stage lets round the loop plus the input itself. Each repeat of a click
// used to be almost twice the one before, so the loop reached the largest float within a minute.
// Under the sanitizers ten seconds still see a click grow past any bound many times over.
constexpr int kLongestRunSeconds = qzv::test::kSanitizedBuild ? 10 : 120;

TEST(DelayLoop, MaximumFeedbackStaysBoundedForEveryInput)
{
    struct Case
    {
        const char* name;
        uint32_t hq;
        bool filter;
        bool burst;    // a quarter second of full-scale noise, else a one-sample click
        int seconds;   // audio after the input
        float bound;   // largest peak allowed in any host block
    };
    // Tape and filter off: the line output is the delayed feedback plus the delayed input. With the
    // filter on, its level matching may add up to 12 dB on top.
    const float plain = float(DelayLoop::kFeedbackCeiling) + 1.0f;
    const Case cases[] = {
        {"click", 0, false, false, 120, plain},     {"burst", 0, false, true, 60, plain},
        {"click HQ", 1, false, false, 60, plain * 1.1f}, {"burst HQ", 1, false, true, 30, plain * 1.1f},
        {"click, filter", 0, true, false, 30, plain * 4.0f}, {"burst, filter", 0, true, true, 30, plain * 4.0f},
    };
    for (const Case& c : cases)
    {
        const double rate = 44100.0;
        const uint32_t block = 512;
        LoopRig rig(rate, block, c.hq);
        rig.setTape(0.0f, 0.0f);
        if (c.filter)
            rig.setFilter(1.0f, 60.0f, 1000.0f);
        const double factor = double(rig.loop->mFactor);
        rig.setDelayFrames(rig.loop->mLineA, 0.1 * rate * factor);
        rig.setDelayFrames(rig.loop->mLineB, 0.17 * rate * factor);
        rig.loop->mLineA.mFeedbackGain.jumpTo(2.0);
        rig.loop->mLineB.mFeedbackGain.jumpTo(2.0);

        std::vector<float> input = c.burst ? noise(size_t(rate) / 4, 1.0f, 11) : std::vector<float>{1.0f};
        const size_t total = input.size() + size_t(rate) * size_t(std::min(c.seconds, kLongestRunSeconds));
        input.resize(total, 0.0f);
        std::vector<float> a(block), b(block);
        float worst = 0.0f, last = 0.0f;
        size_t worstAt = 0;
        bool finite = true;
        for (size_t s = 0; s < total; s += block)
        {
            const uint32_t n = uint32_t(std::min<size_t>(block, total - s));
            std::copy_n(input.begin() + std::ptrdiff_t(s), n, a.begin());
            std::copy_n(input.begin() + std::ptrdiff_t(s), n, b.begin());
            rig.process(a.data(), b.data(), n);
            float blockPeak = 0.0f;
            for (uint32_t i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite(a[i]) && std::isfinite(b[i]);
                blockPeak = std::max({blockPeak, std::fabs(a[i]), std::fabs(b[i])});
            }
            if (blockPeak > worst || !finite)
            {
                worst = blockPeak;
                worstAt = s;
            }
            if (s + size_t(rate) >= total)
                last = std::max(last, blockPeak); // the last second
            if (!finite)
                break;
        }
        EXPECT_TRUE(finite) << c.name << " at frame " << worstAt;
        EXPECT_LE(worst, c.bound) << c.name << " at frame " << worstAt;
        EXPECT_GT(worst, 0.5f) << c.name;
        // Feedback above 100 % keeps it going: still repeating at the end.
        EXPECT_GT(last, 0.01f) << c.name;
        for (double g : rig.loop->mLimiterGain)
            EXPECT_TRUE(std::isfinite(g) && g > 0.0 && g <= 1.0) << c.name;
    }
}

// The safety stage leaves every sample up to full scale exactly as it is, bends smoothly above it
// and never passes the ceiling, whatever comes in.
TEST(DelayLoop, FeedbackSafetyStageIsTransparentUpToFullScale)
{
    for (double x : {0.0, 1e-300, 0.25, -0.5, 0.70795, -0.999999, 1.0, -1.0})
        EXPECT_EQ(DelayLoop::feedbackSafety(x), x) << x;
    const double huge[] = {1.001, 1.5, -3.0, 100.0, -1e30, std::numeric_limits<double>::max()};
    double previous = 1.0;
    for (double x : huge)
    {
        const double y = DelayLoop::feedbackSafety(x);
        EXPECT_LE(std::fabs(y), DelayLoop::kFeedbackCeiling) << x;
        EXPECT_GT(std::fabs(y), DelayLoop::kFeedbackKnee) << x;
        EXPECT_LT(std::fabs(y), std::fabs(x)) << x;
        EXPECT_EQ(std::signbit(y), std::signbit(x)) << x;
        EXPECT_GE(std::fabs(y), previous) << x; // rising with the input
        previous = std::fabs(y);
    }
    // No kink at the knee: the slope just above it is still 1.
    const double d = 1e-6;
    EXPECT_NEAR((DelayLoop::feedbackSafety(1.0 + d) - 1.0) / d, 1.0, 1e-5);
}

// Reset silences the rings and lines and puts the limiter back to 1; the active buffers and the
// parameter map are kept.
TEST(DelayLoop, ResetClearsTheLoopButKeepsItsSettings)
{
    LoopRig rig(48000.0, 256);
    rig.setDelayFrames(rig.loop->mLineA, 6000.0);
    rig.setDelayFrames(rig.loop->mLineB, 9000.0);
    rig.loop->mLineA.mFeedbackGain.jumpTo(1.5);
    rig.loop->mLineB.mFeedbackGain.jumpTo(1.5);
    rig.setParam(DelayLoop::kFilterAmount, 40.0f);
    rig.run(noise(48000, 1.0f));
    rig.loop->mLineB.requestBufferSwitch();
    rig.run(std::vector<float>(9600, 0.0f)); // the switch completes
    const uint32_t activeB = rig.loop->mLineB.mActiveBuffer;
    ASSERT_EQ(activeB, 1u);
    ASSERT_NE(rig.loop->mLimiterGain[0], 1.0);

    rig.loop->reset();
    for (uint32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(peak(std::vector<float>(rig.loop->mPreDelay.getReadPointer(c),
                                          rig.loop->mPreDelay.getReadPointer(c) + rig.loop->mPreDelay.getLength())),
                  0.0f);
        const double* ring = rig.loop->mFeedbackRing.getReadPointer(c);
        for (uint32_t i = 0; i < rig.loop->mFeedbackRing.getLength(); ++i)
            ASSERT_EQ(ring[i], 0.0);
        EXPECT_EQ(rig.loop->mLimiterGain[c], 1.0);
    }
    EXPECT_EQ(rig.loop->mFilterTailMs, 0.0);
    EXPECT_EQ(rig.loop->mLevelMatch.mMatchDb, 0.0);
    EXPECT_EQ(rig.loop->mLineB.mActiveBuffer, activeB);
    EXPECT_EQ(rig.loop->mLoopParameters.size(), 5u);
    EXPECT_EQ(rig.loop->mLoopParameters.at(DelayLoop::kFilterAmount).value, 40.0f);
    const auto out = rig.run(std::vector<float>(48000, 0.0f));
    EXPECT_EQ(peak(out[0]), 0.0f);
    EXPECT_EQ(peak(out[1]), 0.0f);
}

// A line whose history was replaced closes the loop gate and empties the feedback ring; the gate
// stays shut while a kill switch is held and reopens once both are off.
TEST(DelayLoop, KillFeedbackClosesTheGateUntilReleased)
{
    LoopRig rig(48000.0, 256);
    rig.setTape(0.0f, 0.0f);
    rig.setDelayFrames(rig.loop->mLineA, 2400.0);
    rig.setDelayFrames(rig.loop->mLineB, 2400.0);
    rig.loop->mLineA.mFeedbackGain.jumpTo(0.9);
    rig.loop->mLineB.mFeedbackGain.jumpTo(0.9);
    rig.run(sine(48000, 300.0, 48000.0));

    rig.setParam(DelayLoop::kKillFeedback, 1.0f);
    rig.loop->mLineA.requestBufferSwitch();
    rig.loop->mLineB.requestBufferSwitch();
    rig.run(std::vector<float>(9600, 0.0f));
    EXPECT_EQ(rig.loop->mLoopGate.mOutput, 0.0);
    // Only the standby history (input without repeats) is left: one second later all is quiet.
    const auto held = rig.run(std::vector<float>(48000, 0.0f));
    EXPECT_LT(peak(held[0], 24000), 1e-6f);

    rig.setParam(DelayLoop::kKillFeedback, 0.0f);
    rig.run(std::vector<float>(256, 0.0f));
    EXPECT_EQ(rig.loop->mLoopGate.mTarget, 1.0);
    rig.run(std::vector<float>(48000, 0.0f));
    EXPECT_EQ(rig.loop->mLoopGate.mOutput, 1.0);
}

// Switching the filter on runs the split path while it fades in and for 100 ms after; on, it
// filters in place; switched off, it fades out and then resets its filters once.
TEST(DelayLoop, FilterSwitchesThroughItsFade)
{
    LoopRig rig(48000.0, 256);
    rig.setTape(0.0f, 0.0f);
    rig.setDelayFrames(rig.loop->mLineA, 2000.0);
    rig.setDelayFrames(rig.loop->mLineB, 2000.0);
    rig.run(std::vector<float>(48000, 0.0f));
    EXPECT_EQ(rig.loop->mFilterRunning, 0);

    rig.setFilter(1.0f, 100.0f, 1000.0f);
    rig.run(std::vector<float>(256, 0.0f));
    EXPECT_EQ(rig.loop->mFilterOn.mTarget, 1.0);
    EXPECT_EQ(rig.loop->mFilterRunning, 1);
    EXPECT_LT(rig.loop->mFilterTailMs, 100.0);
    rig.run(std::vector<float>(24000, 0.0f));
    EXPECT_GE(rig.loop->mFilterTailMs, 100.0);
    EXPECT_EQ(rig.loop->mFilterRunning, 1);

    // The loop's filters now have the stage's corners.
    const FilterCorners corners = filterCorners(1.0f, 100.0f, 1000.0f);
    const auto lowPass = qzv::test::measureResponse(*rig.loop->mLowPass, 48000.0, 136);
    const auto highPass = qzv::test::measureResponse(*rig.loop->mHighPass, 48000.0, 136);
    EXPECT_NEAR(lowPass(double(corners.lowPass)), -3.01, 0.1);
    EXPECT_NEAR(highPass(double(corners.highPass)), -3.01, 0.1);

    rig.setFilter(0.0f, 100.0f, 1000.0f);
    rig.run(std::vector<float>(256, 0.0f));
    EXPECT_EQ(rig.loop->mFilterOn.mTarget, 0.0);
    EXPECT_EQ(rig.loop->mFilterRunning, 1);
    rig.run(std::vector<float>(24000, 0.0f));
    EXPECT_EQ(rig.loop->mFilterRunning, 0);
    EXPECT_EQ(rig.loop->mLevelMatch.mDetectIn.mRunningSum, 0.0);
}

struct FadeCase
{
    double rate;
    uint32_t highQuality;
};

// Printed as "rate48000_hq0", which ctest's discovered names take, rather than as the struct's raw
// bytes, whose padding differs from build to build.
void PrintTo(const FadeCase& c, std::ostream* os)
{
    *os << "rate" << std::lround(c.rate) << "_hq" << c.highQuality;
}

class FilterFade : public ::testing::TestWithParam<FadeCase>
{
};

// The enables ramp at the easing's default rate: a whole switch on or off takes a tenth of a second
// of working-rate samples. The split path runs for that fade or for 100 ms since the change,
// whichever ends later (the same here), plus at most the sub-block in which both have ended.
TEST_P(FilterFade, SwitchingFadesForATenthOfASecond)
{
    const FadeCase c = GetParam();
    LoopRig rig(c.rate, 512, c.highQuality);
    rig.setTape(0.0f, 0.0f);
    const uint32_t slice = uint32_t(rig.loop->mSubBlockLength / rig.loop->mFactor);
    ASSERT_LE(slice, rig.hostBlock);
    const uint32_t w = uint32_t(rig.loop->mSubBlockLength);
    const double rate = rig.loop->mWorkingRate;
    std::vector<float> a(slice, 0.0f), b(slice, 0.0f);
    for (float onOff : {1.0f, 0.0f})
    {
        rig.setFilter(onOff, 100.0f, 1000.0f);
        // One sub-block per call: every value the enable takes passes through its buffer.
        size_t between = 0;
        for (int k = 0; k * double(w) < 0.5 * rate; ++k)
        {
            rig.process(a.data(), b.data(), slice);
            for (uint32_t i = 0; i < w; ++i)
            {
                const double g = rig.loop->mFilterOn.mBuffer[i];
                between += g > 0.0 && g < 1.0 ? 1 : 0;
            }
        }
        EXPECT_EQ(rig.loop->mFilterOn.mValue, double(onOff));
        EXPECT_NEAR(double(between), 0.1 * rate, 2.0) << "switched " << onOff;
        EXPECT_GE(rig.loop->mFilterTailMs, 100.0);
        EXPECT_LT(rig.loop->mFilterTailMs, 100.0 + 1000.0 * double(w) / rate + 1e-9);
        EXPECT_EQ(rig.loop->mFilterRunning, onOff == 1.0f ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterFade,
                         ::testing::Values(FadeCase{48000.0, 0}, FadeCase{44100.0, 1}, FadeCase{96000.0, 0}));

// The reseed makes the wobble repeat itself: the same hash after the same audio gives the same
// output.
TEST(DelayLoop, ReseedReproducesTheWobble)
{
    std::vector<std::vector<float>> results;
    for (int run = 0; run < 2; ++run)
    {
        LoopRig rig(44100.0, 512);
        rig.setWobble(0.7f, 1.0f, false);
        rig.setDelayFrames(rig.loop->mLineA, 8000.0);
        rig.setDelayFrames(rig.loop->mLineB, 8000.0);
        rig.run(noise(20000, 0.5f, 1 + run)); // different audio before
        rig.loop->reset();
        rig.loop->reseedModulation(99u);
        results.push_back(rig.run(sine(44100, 500.0, 44100.0))[0]);
    }
    EXPECT_EQ(results[0], results[1]);
}
