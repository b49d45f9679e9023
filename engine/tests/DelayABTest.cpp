#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/DelayAB.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

using qzv::test::peakIndex;

struct Line
{
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    std::unique_ptr<DelayAB> line;
    uint32_t block;
    double rate;

    Line(double workingRate, uint32_t subBlock, int32_t factor, uint32_t latency = 0)
        : block(subBlock), rate(workingRate)
    {
        const float r = static_cast<float>(workingRate) / 1000.0f;
        line = std::make_unique<DelayAB>(QZVAudioConfig{int32_t(subBlock), workingRate, registry, 1},
                                         int32_t(subBlock * 2), factor, latency, std::floor(r * 3.125f),
                                         std::ceil(r * 8000.0f));
    }

    // Runs the signal through in sub-blocks; standby gets the same input, as the engine's gate
    // would give it with the gate open.
    std::vector<double> run(const std::vector<double>& in, double modulationValue = 0.0, uint32_t chunk = 0)
    {
        const uint32_t step = chunk == 0 ? block : chunk;
        std::vector<double> out(in);
        std::vector<double> modulation(block, modulationValue);
        QZVAudioBuffer<double> standby(1, block);
        for (size_t s = 0; s < in.size(); s += step)
        {
            const uint32_t n = uint32_t(std::min<size_t>(step, in.size() - s));
            std::copy(in.begin() + long(s), in.begin() + long(s + n), standby.getChannel(0));
            line->mBuffers[1 - line->mActiveBuffer].write(standby, n);
            line->process(out.data() + s, modulation.data(), n);
        }
        return out;
    }
};

std::vector<double> impulse(size_t length, size_t at)
{
    std::vector<double> x(length, 0.0);
    x[at] = 1.0;
    return x;
}

} // namespace

// An impulse comes out after the requested delay plus the kernel's latency; the smallest delay
// counts the engine's latency, the kernel and one sub-block.
TEST(DelayAB, ImpulseArrivesAfterTheTargetPlusTheKernelLatency)
{
    struct Case
    {
        double rate;
        uint32_t block;
        int32_t factor;
        uint32_t latency;
        float target;
        uint32_t kernelLatency;
        uint32_t chunk; // samples per call; a short call delays exactly as much as a whole sub-block
    };
    const Case cases[] = {
        {44100.0, 32, 1, 0, 100.0f, 4, 32},    {48000.0, 64, 1, 17, 1000.0f, 4, 64},
        {96000.0, 128, 1, 5, 2047.0f, 4, 128}, {88200.0, 64, 2, 0, 300.0f, 3, 64},
        {96000.0, 32, 2, 40, 4000.0f, 3, 32},  {48000.0, 64, 1, 0, 500.0f, 4, 40},
        {44100.0, 128, 1, 0, 333.0f, 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.target);
        Line l(c.rate, c.block, c.factor, c.latency);
        EXPECT_FLOAT_EQ(l.line->mMinDelay, float(c.latency + c.kernelLatency + c.block));
        l.line->mDelayTarget.set(c.target);
        const size_t at = 3 * c.block + 5;
        const std::vector<double> y = l.run(impulse(size_t(c.target) + 20 * c.block, at), 0.0, c.chunk);
        const size_t expected = at + size_t(c.target) + c.kernelLatency;
        EXPECT_EQ(peakIndex(y), expected);
        if (c.factor == 1)
        {
            // The 8-point kernel at an integer delay is exact.
            EXPECT_NEAR(y[expected], 1.0, 1e-12);
            for (size_t i = 0; i < y.size(); ++i)
            {
                if (i != expected)
                {
                    ASSERT_NEAR(y[i], 0.0, 1e-12) << i;
                }
            }
        }
    }
}

// Without glide a new delay is reached by a 250 ms crossfade between reads at exactly the old and
// the new delay; nothing in between is ever read.
TEST(DelayAB, CrossfadeBehaviourFadesBetweenTheOldAndTheNewReadIn250ms)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        Line l(rate, 64, 1);
        l.line->mDelayTarget.set(500.0f);
        l.line->mGlideTimeMs = 1000.0f;
        std::vector<double> x(size_t(rate * 0.1));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.01 * double(i));
        l.run(x);
        l.line->mDelayTarget.set(3000.0f);
        std::vector<double> out(64), mod(64, 0.0);
        size_t crossfading = 0;
        for (int b = 0; b < int(rate * 0.4 / 64); ++b)
        {
            for (double& v : out)
                v = 0.3;
            l.line->process(out.data(), mod.data(), 64);
            if (l.line->mDelaySwitch.fade.isEasing())
                crossfading += 64;
            if (l.line->mDelaySwitch.isCrossfading())
            {
                for (uint32_t i = 0; i < 64; ++i)
                {
                    ASSERT_EQ(l.line->mReadDelays.getChannel(0)[i], 500.0);
                    ASSERT_EQ(l.line->mReadDelays.getChannel(1)[i], 3000.0);
                }
            }
            else
            {
                for (uint32_t i = 0; i < 64; ++i)
                {
                    const double d = l.line->mReadDelays.getChannel(0)[i];
                    ASSERT_TRUE(d == 500.0 || d == 3000.0) << d;
                }
            }
        }
        EXPECT_NEAR(double(crossfading), rate * 0.25, 64.0 + 2.0);
        EXPECT_EQ(l.line->mDelaySwitch.getCurrent(), 3000.0);
        EXPECT_FALSE(l.line->mDelay.isEasing());
    }
}

// Glide durations: at least 50 ms; Absolute takes the glide time for any change, Relative takes it
// for the full range and proportionally less for smaller changes.
TEST(DelayAB, GlideTakesTheStatedTime)
{
    struct Case
    {
        uint8_t relative;
        float glideMs;
        double fractionOfRange; // of the change
        double expectedMs;
    };
    const Case cases[] = {
        {0, 10.0f, 0.5, 50.0},  {1, 10.0f, 0.5, 50.0},   {0, 400.0f, 0.05, 400.0}, {0, 400.0f, 0.9, 400.0},
        {1, 400.0f, 1.0, 400.0}, {1, 400.0f, 0.5, 200.0}, {1, 400.0f, 0.05, 50.0},
    };
    const double rate = 48000.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.relative) << " " << c.glideMs << " " << c.fractionOfRange);
        Line l(rate, 32, 1);
        l.line->mGlideMix.jumpTo(1.0);
        l.line->mRelativeGlide = c.relative;
        l.line->mGlideTimeMs = c.glideMs;
        const float range = 20000.0f;
        l.line->mGlideRange = range;
        l.line->mDelayTarget.set(100.0f);
        l.run(std::vector<double>(32 * 4, 0.0));
        ASSERT_FALSE(l.line->mDelay.isEasing());
        l.line->mDelayTarget.set(100.0f + float(c.fractionOfRange) * range);
        std::vector<double> io(32), mod(32, 0.0);
        double samples = 0;
        double previous = l.line->mReadDelays.getChannel(0)[31];
        for (int b = 0; b < 2000 && (b == 0 || l.line->mDelay.isEasing()); ++b)
        {
            l.line->process(io.data(), mod.data(), 32);
            samples += 32;
            // The read position moves monotonically towards the new delay.
            for (uint32_t i = 0; i < 32; ++i)
            {
                const double d = l.line->mReadDelays.getChannel(0)[i];
                ASSERT_GE(d, previous - 1e-9);
                previous = d;
            }
        }
        EXPECT_NEAR(samples / rate * 1000.0, c.expectedMs, 32.0 / rate * 1000.0 + 1.0);
        EXPECT_DOUBLE_EQ(l.line->mReadDelays.getChannel(0)[31], 100.0 + c.fractionOfRange * double(range));
    }
}

// Switching glide on or off mid-change mixes the glide read delay and the crossfade read delays
// linearly by the glide mix, for 250 ms.
TEST(DelayAB, GlideMixTransitionBlendsTheTwoReadDelays)
{
    for (double target : {0.0, 1.0})
    {
        SCOPED_TRACE(target);
        const double rate = 48000.0;
        Line l(rate, 64, 1);
        l.line->mGlideTimeMs = 1000.0f;
        l.line->mGlideMix.jumpTo(1.0 - target);
        l.line->mDelayTarget.set(1000.0f);
        l.run(std::vector<double>(640, 0.0));
        l.line->mGlideMix.setTarget(target, 0.25);
        l.line->mDelayTarget.set(5000.0f);
        std::vector<double> io(64), mod(64, 0.0);
        double easing = 0;
        while (true)
        {
            l.line->process(io.data(), mod.data(), 64);
            if (!l.line->mGlideMix.isEasing())
                break;
            easing += 64;
            const double* mix = l.line->mGlideMix.mBuffer.data();
            const double* glide = l.line->mDelay.mBuffer.data();
            const double current = l.line->mDelaySwitch.getCurrent();
            for (uint32_t i = 0; i < 64; ++i)
                ASSERT_NEAR(l.line->mReadDelays.getChannel(0)[i], current * (1 - mix[i]) + glide[i] * mix[i], 1e-9);
            ASSERT_LT(easing, rate);
        }
        EXPECT_NEAR(easing, rate * 0.25, 64 + 2);
    }
}

// Modulation may never take the read delay below the minimum, nor make it non-finite.
TEST(DelayAB, ReadDelayIsClampedAtTheMinimum)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double modulation : {-50.0, -1e9, -inf, nan, inf, 1e300})
    {
        SCOPED_TRACE(modulation);
        Line l(48000.0, 64, 1);
        l.line->mDelayTarget.set(20.0f);
        std::vector<double> x(64 * 20);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.05 * double(i));
        const std::vector<double> y = l.run(x, modulation);
        for (uint32_t i = 0; i < 64; ++i)
        {
            const double d = l.line->mReadDelays.getChannel(0)[i];
            ASSERT_TRUE(std::isfinite(d));
            ASSERT_GE(d, 0.0);
            ASSERT_LE(d, double(l.line->mCapacity));
        }
        for (double v : y)
            ASSERT_TRUE(std::isfinite(v));
        if (modulation == -50.0)
        {
            // Clamped to delay 0: the input comes back after the kernel's latency only.
            EXPECT_NEAR(y[x.size() - 1], x[x.size() - 1 - 4], 1e-9);
        }
    }
}

// Hostile input never leaves the line as NaN, infinity or a denormal, and does not poison the history.
TEST(DelayAB, HostileInputLeavesNoNonFiniteOrDenormalOutput)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                             1e-310, std::numeric_limits<double>::max()};
    for (double v : values)
    {
        SCOPED_TRACE(v);
        Line l(48000.0, 64, 1);
        l.line->mDelayTarget.set(10.0f);
        std::vector<double> x(64 * 40, v);
        const std::vector<double> y = l.run(x);
        for (double s : y)
        {
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_TRUE(s == 0.0 || std::fabs(s) >= std::numeric_limits<double>::min()) << s;
        }
        // After the hostile stretch, ordinary input comes through again.
        std::vector<double> z(64 * 4, 0.25);
        const std::vector<double> w = l.run(z);
        EXPECT_NEAR(w.back(), 0.25, 1e-12);
    }
}

// Kill Feedback: a 75 ms linear crossfade to the standby buffer; afterwards both hold the same history.
TEST(DelayAB, KillFeedbackCrossfadesToTheStandbyHistoryIn75ms)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const uint32_t block = 32;
        Line l(rate, block, 1);
        l.line->mDelayTarget.set(200.0f);
        std::vector<double> io(block), mod(block, 0.0);
        QZVAudioBuffer<double> standby(1, block);
        // Active history 1.0, standby history -1.0.
        auto step = [&](double active, double dry) {
            for (uint32_t i = 0; i < block; ++i)
            {
                io[i] = active;
                standby.getChannel(0)[i] = dry;
            }
            l.line->mBuffers[1 - l.line->mActiveBuffer].write(standby, block);
            l.line->process(io.data(), mod.data(), block);
        };
        for (int b = 0; b < 40; ++b)
            step(1.0, -1.0);
        ASSERT_NEAR(io[block - 1], 1.0, 1e-12);
        l.line->requestBufferSwitch();
        double samples = 0;
        bool jumped = false;
        double previous = io[block - 1];
        for (int b = 0; b < 2000 && !jumped; ++b)
        {
            step(1.0, -1.0);
            jumped = l.line->mContentJumped != 0;
            if (!jumped)
                samples += block;
            for (uint32_t i = 0; i < block; ++i)
            {
                ASSERT_LE(io[i], previous + 1e-12);
                previous = io[i];
            }
        }
        ASSERT_TRUE(jumped);
        EXPECT_EQ(l.line->mActiveBuffer, 1u);
        EXPECT_NEAR(io[block - 1], -1.0, 1e-12);
        EXPECT_NEAR(samples, rate * 0.075, 2.0 * block);
        // Resynchronised: both rings are the same history (read here from the rings themselves,
        // once the line has finished bringing them up to date).
        l.line->finishHistoryWork();
        const auto& a = *l.line->mBuffers[0].ring;
        const auto& b = *l.line->mBuffers[1].ring;
        EXPECT_EQ(a.getWritePosition(), b.getWritePosition());
        std::vector<double> delays(block), ra(block), rb(block);
        for (uint32_t start = 0; start + block < l.line->mCapacity; start += block)
        {
            for (uint32_t i = 0; i < block; ++i)
                delays[i] = double(start + i);
            l.line->mBuffers[0].readChannelAtDelays(delays.data(), ra.data(), block);
            l.line->mBuffers[1].readChannelAtDelays(delays.data(), rb.data(), block);
            ASSERT_EQ(ra, rb) << start;
        }
        // A second request while nothing differs starts nothing new until asked.
        step(1.0, -1.0);
        EXPECT_FALSE(l.line->mBufferSwitch.isCrossfading());
        EXPECT_EQ(l.line->mContentJumped, 0);
    }
}

// Kill All: out within 75 ms; cleared only when the gain is exactly 0; silent until the engine
// raises the kill gain again; the input gate reopens from 0.
TEST(DelayAB, KillAllFadesOutClearsAndReopensTheGate)
{
    for (double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        const uint32_t block = 64;
        Line l(rate, block, 1);
        l.line->mDelayTarget.set(100.0f);
        l.run(std::vector<double>(block * 20, 0.5));
        l.line->mKillPending = 1;
        l.line->mKillGain.setTarget(0.0, 0.25);
        std::vector<double> io(block), mod(block, 0.0);
        double samples = 0;
        bool cleared = false;
        for (int b = 0; !cleared && b < 10000; ++b)
        {
            std::fill(io.begin(), io.end(), 0.5);
            l.line->process(io.data(), mod.data(), block);
            if (l.line->mKillGain.isEasing())
                samples += block;
            if (l.line->mKillPending == 0)
            {
                cleared = true;
                EXPECT_EQ(l.line->mContentJumped, 1);
                EXPECT_EQ(io[block - 1], 0.0);
            }
            else
                EXPECT_GT(l.line->mKillGain.mBuffer.data()[0], 0.0);
        }
        ASSERT_TRUE(cleared);
        // The fade itself lasts 75 ms (to the block); the clear follows in the block after it ends.
        EXPECT_NEAR(samples, rate * 0.075, block);
        // The gate restarts from 0 towards on.
        EXPECT_TRUE(l.line->mInputGain.isEasing());
        EXPECT_DOUBLE_EQ(l.line->mInputGain.mTarget, 1.0);
        // Buffers empty; the output stays silent with input present while the kill gain is 0.
        for (int b = 0; b < 10; ++b)
        {
            std::fill(io.begin(), io.end(), 0.5);
            l.line->process(io.data(), mod.data(), block);
            for (double v : io)
                ASSERT_EQ(v, 0.0);
        }
        l.line->mKillGain.setTarget(1.0, 0.25);
        l.run(std::vector<double>(size_t(rate * 0.2), 0.5));
        std::fill(io.begin(), io.end(), 0.5);
        l.line->process(io.data(), mod.data(), block);
        EXPECT_NEAR(io[0], 0.5, 1e-12);
    }
}

// Reset silences the history; without it the same line still sounds.
TEST(DelayAB, ResetReturnsToSilence)
{
    for (bool doReset : {false, true})
    {
        SCOPED_TRACE(doReset);
        Line l(48000.0, 64, 1);
        l.line->mDelayTarget.set(200.0f);
        l.run(std::vector<double>(64 * 10, 0.7));
        if (doReset)
            resetRegisteredUnits(*l.registry);
        std::vector<double> io(64, 0.0), mod(64, 0.0);
        l.line->process(io.data(), mod.data(), 64);
        EXPECT_EQ(io[63], doReset ? 0.0 : 0.7);
    }
}

// The copy a finished buffer switch makes and the clear of Kill All are spread over the blocks that
// follow: the output is the same, bit for bit, as with all of it done at once, also when Kill
// Feedback is pressed again, Kill All completes or the delay jumps while the work is under way.
TEST(DelayAB, HistoryWorkSpreadOverBlocksSoundsTheSameAsAllAtOnce)
{
    for (const int32_t factor : {1, 2})
    {
        SCOPED_TRACE(factor);
        const double rate = 48000.0 * factor;
        const uint32_t block = 64;
        Line spread(rate, block, factor), atOnce(rate, block, factor);
        std::vector<double> a(block), b(block), mod(block, 0.0);
        QZVAudioBuffer<double> standby(1, block);
        uint32_t noise = 7;
        uint32_t mostPending = 0;
        std::size_t differing = 0;
        const auto blocks = int(rate * 4.0 / block);
        for (int k = 0; k < blocks; ++k)
        {
            const double t = double(k) * block / rate;
            for (Line* l : {&spread, &atOnce})
            {
                DelayAB& line = *l->line;
                // Presses: Kill Feedback at 0.5 s, again while the copy runs, then Kill All.
                if (k == int(0.5 * rate / block) || k == int(0.7 * rate / block) || k == int(2.6 * rate / block))
                    line.requestBufferSwitch();
                if (k == int(1.2 * rate / block))
                {
                    line.mKillPending = 1;
                    line.mKillGain.setTarget(0.0, 0.25);
                }
                if (k == int(1.6 * rate / block))
                    line.mKillGain.setTarget(1.0, 0.25);
                // Delay jumps while work is pending: a crossfade between far-apart reads.
                if (k == 0 || k == int(0.75 * rate / block) || k == int(2.65 * rate / block))
                    line.mDelayTarget.set(float(rate * (k == 0 ? 0.3 : t < 1.0 ? 2.5 : 0.05)));
            }
            for (uint32_t i = 0; i < block; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const double x = double(int32_t(noise >> 8) - (1 << 23)) / double(1 << 23);
                a[i] = b[i] = std::fmod(t, 0.25) < 0.05 ? x : 0.0;
                standby.getChannel(0)[i] = 0.5 * a[i];
            }
            spread.line->mBuffers[1 - spread.line->mActiveBuffer].write(standby, block);
            atOnce.line->mBuffers[1 - atOnce.line->mActiveBuffer].write(standby, block);
            spread.line->process(a.data(), mod.data(), block);
            atOnce.line->process(b.data(), mod.data(), block);
            atOnce.line->finishHistoryWork();
            mostPending = std::max(mostPending, spread.line->pendingChunks());
            for (uint32_t i = 0; i < block; ++i)
                differing += std::memcmp(&a[i], &b[i], sizeof(double)) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        // The work was spread: chunks were pending, and none are left at the end.
        EXPECT_GT(mostPending, 100u);
        EXPECT_EQ(spread.line->pendingChunks(), 0u);
    }
}
