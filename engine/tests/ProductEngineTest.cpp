// The product engine as the host frame drives it: echo positions in normal and high quality,
// tempo modes and multipliers, quantisation, the host tempo, meters, latency, reset, the spring
// loader, and a long run with every parameter automated.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ProductEngine.h"
#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "processor/QZVPublicDSP.h"
#include "productdef/WYProductDefinition.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

using qzv::test::hostConfig;
using qzv::test::peakIndex;

using Signal = std::vector<std::vector<float>>;

// One engine driven the way the host frame drives it: setters, then per block updateActiveState,
// process, postProcess and clearBlockFlags.
struct Rig
{
    QZVAbstractDSP::HostConfig config;
    std::unique_ptr<QZV0052DSP> dsp;
    QZVAudioBuffer<float> in;
    QZVAudioBuffer<float> out;
    QZVAudioBuffer<float> sidechain{0, 0};

    Rig(double rate, int32_t block, uint32_t hq, int32_t inputs = 2, int32_t outputs = 2)
        : config(hostConfig(rate, block, inputs, outputs)), dsp(std::make_unique<QZV0052DSP>(config, hq)),
          in(uint32_t(inputs), uint32_t(block)), out(uint32_t(outputs), uint32_t(block))
    {
        // As the host frame does with every instance it builds.
        dsp->reset();
    }

    void set(uint32_t index, float value) { dsp->setParameter(index, true, value); }

    void block(uint32_t n) { qzv::test::runBlock(*dsp, in, out, sidechain, n); }

    // Runs input through in blocks of the given size; returns the output.
    Signal run(const Signal& input, uint32_t blockFrames)
    {
        const size_t frames = input[0].size();
        Signal output(out.mNumChannels, std::vector<float>(frames));
        for (size_t s = 0; s < frames; s += blockFrames)
        {
            const auto n = uint32_t(std::min<size_t>(blockFrames, frames - s));
            for (uint32_t c = 0; c < in.mNumChannels; ++c)
                std::copy_n(input[c].begin() + long(s), n, in.getChannel(c));
            block(n);
            for (uint32_t c = 0; c < out.mNumChannels; ++c)
                std::copy_n(out.getChannel(c), n, output[c].begin() + long(s));
        }
        return output;
    }

    // Settings under which every echo is one clean copy of the input: wet only, no tape, filter,
    // spring or feedback, "BPM Free" at 120 with multiplier 1 and no quantisation. Line A is
    // panned hard left, line B hard right (their defaults).
    void cleanEchoes()
    {
        const std::map<uint32_t, float> values = {
            {9, 1.0f},   {10, 120.0f}, {12, 2.0f}, {14, 0.0f}, {3, 0.0f},  {8, 0.0f},  {16, 0.0f},
            {18, 100.0f}, {23, 0.0f},  {28, 0.0f}, {15, 0.0f}, {44, 0.0f}, {35, -100.0f}, {36, 100.0f},
            {39, 0.0f},  {40, 0.0f},   {4, 0.0f},  {1, 1.0f},  {6, 1.0f},  {33, 0.0f}, {34, 0.0f},
        };
        for (auto [i, v] : values)
            set(i, v);
    }
};

Signal impulse(uint32_t channels, size_t frames)
{
    Signal s(channels, std::vector<float>(frames, 0.0f));
    for (auto& c : s)
        c[0] = 1.0f;
    return s;
}

struct EchoCase
{
    float timeA;
    float timeB;
    float sync;
    size_t expectedA; // host frames at 48 kHz, 120 BPM: a beat is 24000 frames
    size_t expectedB;
};

class EngineEchoes : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(EngineEchoes, AnImpulseComesBackAtTheStatedDelays)
{
    const uint32_t hq = GetParam();
    const EchoCase cases[] = {
        {500.0f, 250.0f, 100.0f, 12000, 6000},
        {500.0f, 250.0f, 0.0f, 12000, 12000},
        {1000.0f, 125.0f, 50.0f, 24000, 13500},
        {125.0f, 1000.0f, 100.0f, 3000, 24000},
        {900.0f, 500.0f, 0.0f, 21600, 21600},
    };
    for (const EchoCase& c : cases)
    {
        Rig rig(48000.0, 512, hq);
        rig.cleanEchoes();
        rig.set(2, c.timeA);
        rig.set(7, c.timeB);
        rig.set(5, c.sync);
        const Signal out = rig.run(impulse(2, 26000), 512);
        const size_t a = peakIndex(out[0], 1, out[0].size());
        const size_t b = peakIndex(out[1], 1, out[1].size());
        EXPECT_NEAR(double(a), double(c.expectedA), 1.0) << "A " << c.timeA << " hq " << hq;
        EXPECT_NEAR(double(b), double(c.expectedB), 1.0) << "B " << c.timeB << " sync " << c.sync << " hq " << hq;
        // A clean copy: the echo carries nearly all of the impulse.
        EXPECT_GT(std::fabs(out[0][a]), 0.5f);
        EXPECT_GT(std::fabs(out[1][b]), 0.5f);
        // Nothing before the echo (the dry path is mixed out), short of the high-quality
        // converters' filter ringing just ahead of it.
        for (size_t i = 0; i + 64 < c.expectedA; ++i)
            ASSERT_LT(std::fabs(out[0][i]), 1e-3f) << i;
    }
}

TEST_P(EngineEchoes, RepeatsComeEveryDelayWithFeedback)
{
    const uint32_t hq = GetParam();
    Rig rig(48000.0, 256, hq);
    rig.cleanEchoes();
    rig.set(2, 250.0f); // 6000 frames
    rig.set(7, 250.0f);
    rig.set(16, 50.0f);
    const Signal out = rig.run(impulse(2, 25000), 256);
    for (size_t k = 1; k <= 3; ++k)
    {
        const size_t at = peakIndex(out[0], k * 6000 - 500, k * 6000 + 500);
        EXPECT_NEAR(double(at), double(k * 6000), 1.0) << "repeat " << k << " hq " << hq;
    }
    // Each repeat is quieter than the one before.
    EXPECT_GT(std::fabs(out[0][peakIndex(out[0], 5500, 6500)]), std::fabs(out[0][peakIndex(out[0], 11500, 12500)]));
}

INSTANTIATE_TEST_SUITE_P(NormalAndHighQuality, EngineEchoes, ::testing::Values(0u, 1u));

TEST(ProductEngine, DelayFramesAndSubBlocksAtTheHostRates)
{
    struct Expected
    {
        double rate;
        uint32_t hq;
        int32_t delayFrames;
        int32_t subBlock;
    };
    // Without high quality only the panner latency (5 frames) and the margin of 4 come off.
    for (const Expected& e : {Expected{44100.0, 0, 137, 128}, Expected{48000.0, 0, 150, 136}})
    {
        Rig rig(e.rate, 512, e.hq);
        EXPECT_EQ(rig.dsp->mPannerLatency, 5);
        EXPECT_EQ(rig.dsp->mLoop.mDelayFrames, e.delayFrames) << e.rate;
        EXPECT_EQ(rig.dsp->mLoop.mSubBlockLength, e.subBlock) << e.rate;
        EXPECT_EQ(rig.dsp->mLoop.mFactor, 1);
    }
    // 32 kHz with high quality asked for stays at the host rate.
    Rig low(32000.0, 256, 1);
    EXPECT_EQ(low.dsp->mLoop.mFactor, 1);
    EXPECT_EQ(low.dsp->mLoop.mHQ, 0);
    // 44.1 kHz with high quality runs at 88.2 kHz.
    Rig hq(44100.0, 256, 1);
    EXPECT_EQ(hq.dsp->mLoop.mFactor, 2);
    EXPECT_EQ(hq.dsp->mLoop.mWorkingRate, 88200.0);
    EXPECT_EQ(hq.dsp->mLoop.mDelayFrames, 275);
    EXPECT_NE(hq.dsp->mLoop.mOversampler, nullptr);
}

// "Delay frames too small" guards the constructor; no rate a host may use reaches it.
TEST(ProductEngine, EveryHostRateLeavesRoomForTheLoopLatency)
{
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0})
        for (uint32_t hq : {0u, 1u})
        {
            std::unique_ptr<QZV0052DSP> dsp;
            ASSERT_NO_THROW(dsp = std::make_unique<QZV0052DSP>(hostConfig(rate, 256), hq)) << rate << " hq " << hq;
            const DelayLoop& loop = dsp->mLoop;
            const int32_t room = loop.mDelayFrames - loop.mTotalLatency - 4;
            EXPECT_GE(room, 8) << rate << " hq " << hq;
            EXPECT_EQ(loop.mSubBlockLength % 8, 0);
            EXPECT_GE(loop.mSubBlockLength, 8);
            if (rate == 44100.0 && hq == 1)
            {
                // The tightest high-quality case: record its budget in the test output.
                std::printf("44.1 kHz HQ: delay frames %d, total latency %d (loop %d, tape %u, "
                            "oversampler %u, panner %d), sub-block %d\n",
                            loop.mDelayFrames, loop.mTotalLatency, loop.mLoopLatency, loop.mTape.getLatency(),
                            loop.mOversampler->mLatency, dsp->mPannerLatency, loop.mSubBlockLength);
            }
        }
}

TEST(ProductEngine, ReportsNoLatencyAloneAndInTheHostFrame)
{
    Rig rig(48000.0, 512, 0);
    EXPECT_EQ(rig.dsp->getLatency(), 0);
    EXPECT_EQ(rig.dsp->getLatencySum(), 0);
    Rig hq(44100.0, 512, 1);
    EXPECT_EQ(hq.dsp->getLatency(), 0);
    EXPECT_EQ(hq.dsp->getLatencySum(), 0);

    for (bool highQuality : {false, true})
    {
        QZVPublicDSP frame(hostConfig(44100.0, 256), highQuality, makeProductEngineFactory());
        ASSERT_NE(dynamic_cast<QZV0052DSP*>(frame.activeDSP()), nullptr);
        EXPECT_EQ(frame.activeIsHighQuality(), highQuality);
        EXPECT_EQ(frame.currentLatency(), 0) << highQuality;
        QZVAudioBuffer<float> in(2, 256), out(2, 256);
        frame.process(in, out, 256, false);
        EXPECT_EQ(frame.currentLatency(), 0) << highQuality;
    }
}

// The host frame warms the engines up before their first block; it renders with them what it
// renders with engines that were not, bit for bit: whatever the blocks of silence moved, the reset
// puts back. The settings reach every stage that keeps state (tape with lofi and wobble, filter,
// spring, feedback, binaural panning).
TEST(ProductEngine, AWarmedUpEngineRendersBitForBitAsAFreshOne)
{
    constexpr uint32_t kBlock = 128;
    constexpr size_t kFrames = 48000 * 3 / 2;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    Signal input(2, std::vector<float>(kFrames, 0.0f));
    for (size_t i = 0; i < 48000 / 4; ++i)
        for (auto& c : input)
            c[i] = 0.5f * noise(rng) * std::exp(-float(i) / 3000.0f);

    for (bool highQuality : {false, true})
    {
        Signal outputs[2];
        const QZVPublicDSP::EngineFactory unwarmed = [](const QZVAbstractDSP::HostConfig& config,
                                                        uint32_t oversampling) -> std::shared_ptr<QZVAbstractDSP> {
            auto engine = std::make_shared<QZV0052DSP>(config, oversampling);
            engine->mWarmsUp = false;
            return engine;
        };
        for (int warm = 0; warm < 2; ++warm)
        {
            QZVPublicDSP frame(hostConfig(48000.0, int32_t(kBlock)), highQuality,
                               warm == 1 ? makeProductEngineFactory() : unwarmed);
            // Offline, so that the first block waits for the spring and both runs hear it alike.
            frame.activeDSP()->setNonRealtime(true);
            const std::map<uint32_t, float> values = {{15, 100.0f}, {16, 70.0f}, {25, 60.0f}, {26, 50.0f},
                                                      {29, 60.0f},  {39, 80.0f}, {40, 50.0f},
                                                      {48, highQuality ? 1.0f : 0.0f}};
            for (auto [i, v] : values)
                frame.setParameter(i, true, v);
            QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock);
            outputs[warm] = Signal(2, std::vector<float>(kFrames));
            for (size_t s = 0; s < kFrames; s += kBlock)
            {
                const auto n = uint32_t(std::min<size_t>(kBlock, kFrames - s));
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n(input[c].begin() + long(s), n, in.getChannel(c));
                frame.process(in, out, n, false);
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n(out.getChannel(c), n, outputs[warm][c].begin() + long(s));
            }
        }
        float peak = 0.0f;
        for (float x : outputs[0][0])
            peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f) << "high quality " << highQuality;
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(0, std::memcmp(outputs[0][c].data(), outputs[1][c].data(), kFrames * sizeof(float)))
                << "high quality " << highQuality << ", channel " << c;
    }
}

TEST(ProductEngine, TheFactoryBuildsTheEngineForTheHostFrame)
{
    const auto normal = makeProductEngine(hostConfig(48000.0, 128), 0);
    const auto high = makeProductEngine(hostConfig(48000.0, 128), 1);
    auto* n = dynamic_cast<QZV0052DSP*>(normal.get());
    auto* h = dynamic_cast<QZV0052DSP*>(high.get());
    ASSERT_NE(n, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(n->mLoop.mFactor, 1);
    EXPECT_EQ(h->mLoop.mFactor, 2);
    // Both run at the host's rate and block size outside the loop.
    EXPECT_EQ(h->mSampleRate, 48000.0);
    EXPECT_EQ(h->mBlockSize, 128);
    EXPECT_EQ(n->mParameterCount, 71u);
    EXPECT_EQ(n->mChildren.size(), 2u);
}

// The beat of the last timing computation, in ms at the working rate.
float beatMs(const QZV0052DSP& dsp)
{
    return dsp.beatFrames() * 1000.0f / float(dsp.mLoop.mWorkingRate);
}

TEST(ProductEngine, TempoModesAndMultipliersGiveTheBeat)
{
    struct Case
    {
        float mode, bpm, ms, discrete, continuous, multiplierMode;
        float expectedMs;
    };
    const Case cases[] = {
        // "MS" with each discrete multiplier: a larger multiplier gives a shorter beat.
        {2, 120, 500, 0, 1, 0, 2000.0f},
        {2, 120, 500, 1, 1, 0, 1000.0f},
        {2, 120, 500, 2, 1, 0, 500.0f},
        {2, 120, 500, 3, 1, 0, 250.0f},
        {2, 120, 500, 4, 1, 0, 125.0f},
        // Continuous multiplier.
        {2, 120, 600, 2, 1.5f, 1, 400.0f},
        {1, 90, 500, 2, 0.25f, 1, 2666.6667f},
        // "BPM Free".
        {1, 120, 500, 2, 1, 0, 500.0f},
        {1, 300, 500, 3, 1, 0, 100.0f},
        {1, 30, 500, 2, 1, 0, 2000.0f},
        // "MS" is not clamped: 100 ms and multiplier 4 give 25 ms.
        {2, 120, 100, 4, 1, 0, 25.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(48000.0, 256, 0);
        rig.set(9, c.mode);
        rig.set(10, c.bpm);
        rig.set(11, c.ms);
        rig.set(12, c.discrete);
        rig.set(13, c.continuous);
        rig.set(14, c.multiplierMode);
        rig.block(64);
        EXPECT_NEAR(beatMs(*rig.dsp), c.expectedMs, c.expectedMs * 1e-5f)
            << "mode " << c.mode << " ms " << c.ms << " mult " << c.discrete << "/" << c.continuous;
    }
}

TEST(ProductEngine, TheShortestLineTimeAtTheShortestBeatIsThreePointOneTwoFiveMs)
{
    for (uint32_t hq : {0u, 1u})
    {
        Rig rig(48000.0, 256, hq);
        rig.set(9, 2.0f);
        rig.set(11, 100.0f);
        rig.set(12, 4.0f);
        rig.set(3, 0.0f);
        rig.set(2, 125.0f);
        rig.block(64);
        EXPECT_NEAR(rig.dsp->lineDelayMs(rig.dsp->mLoop.mLineA), 3.125f, 1e-4f) << hq;
        // The range the visualisers get: a thirty-second note to a beat.
        EXPECT_NEAR(rig.dsp->mLoop.mLineA.mDelayLimitsMs[0], 3.125f, 1e-4f);
        EXPECT_NEAR(rig.dsp->mLoop.mLineA.mDelayLimitsMs[1], 25.0f, 1e-4f);
    }
}

TEST(ProductEngine, QuantisedLineTimesFollowTheEnabledNoteValues)
{
    struct Case
    {
        float time;
        float amount;
        std::vector<uint32_t> switchesA; // indices 49..58
        float expectedThousandths;
    };
    const float trip16 = 1000.0f / 6.0f;
    const std::vector<Case> cases = {
        {700.0f, 100.0f, {58}, 1000.0f},
        {700.0f, 0.0f, {58}, 700.0f},
        {700.0f, 100.0f, {}, 700.0f},
        // "A: Time" is on a grid of whole thousandths: either side of the midpoint 208.33.
        {208.0f, 100.0f, {50, 52}, trip16},
        {209.0f, 100.0f, {50, 52}, 250.0f},
        {600.0f, 50.0f, {57}, 675.0f},
        {600.0f, 100.0f, {53, 56, 57}, 2000.0f / 3.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(48000.0, 256, 0);
        rig.cleanEchoes(); // 120 BPM: a beat is 500 ms
        for (uint32_t i = 49; i <= 68; ++i)
            rig.set(i, 0.0f);
        for (uint32_t i : c.switchesA)
            rig.set(i, 1.0f);
        rig.set(2, c.time);
        rig.set(3, c.amount);
        rig.set(5, 0.0f); // line B follows line A's quantised time
        rig.block(64);
        // Whole frames at 48 kHz: within half a frame of the exact time.
        const float expectedMs = c.expectedThousandths / 1000.0f * 500.0f;
        EXPECT_NEAR(rig.dsp->lineDelayMs(rig.dsp->mLoop.mLineA), expectedMs, 0.5f / 48.0f)
            << c.time << " " << c.amount;
        EXPECT_EQ(rig.dsp->lineDelayMs(rig.dsp->mLoop.mLineB), rig.dsp->lineDelayMs(rig.dsp->mLoop.mLineA));
    }
}

TEST(ProductEngine, BpmSyncFollowsTheHostTempoClampedAndIgnoresNonTempi)
{
    Rig rig(48000.0, 256, 0);
    rig.set(9, 0.0f); // "BPM Sync"
    rig.set(12, 2.0f);
    rig.set(14, 0.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Step
    {
        double hostBpm;
        float expectedBeatMs;
    };
    const Step steps[] = {
        {100.0, 600.0f}, {nan, 600.0f}, {inf, 600.0f}, {-inf, 600.0f}, {0.0, 600.0f},  {-120.0, 600.0f},
        {150.0, 400.0f}, {20.0, 2000.0f}, {400.0, 200.0f}, {nan, 200.0f}, {300.0, 200.0f}, {30.0, 2000.0f},
    };
    for (const Step& s : steps)
    {
        rig.dsp->setTempoAndPosition(0.0, s.hostBpm);
        rig.block(64);
        EXPECT_NEAR(beatMs(*rig.dsp), s.expectedBeatMs, 1e-2f) << s.hostBpm;
    }
    EXPECT_EQ(rig.dsp->hostTempo(), 30.0);
}

TEST(ProductEngine, MetersCarryTheStatedRecords)
{
    Rig rig(48000.0, 256, 0);
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> sizes;
    MeterMessaging& meters = *rig.dsp->mMeters;
    const std::pair<uint32_t, uint32_t> keys[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, 0},
                                                  {4, 1}, {5, 0}, {6, 0}, {7, 0}};
    for (auto key : keys)
    {
        const uint32_t capacity = 1024;
        meters.subscribe(
            key.first, key.second,
            [&sizes, key](const MeterData& d) {
                sizes[key].push_back(dynamic_cast<const MeterMessaging::Record&>(d).mSize);
            },
            capacity);
    }
    meters.open();
    rig.block(200);
    meters.dispatch();

    const std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> expected = {
        {{0, 0}, {2}}, {{2, 0}, {3}}, {{2, 1}, {200}}, {{4, 0}, {3}}, {{4, 1}, {200}}, {{6, 0}, {200}}, {{7, 0}, {200}},
    };
    EXPECT_EQ(sizes, expected);

    // The values: delay times in ms, ranges from a thirty-second note to a beat.
    const uint32_t two = 2;
    const uint32_t three = 3;
    std::vector<std::vector<float>> values;
    meters.subscribe(
        0, 0,
        [&values](const MeterData& d) {
            const auto& r = dynamic_cast<const MeterMessaging::Record&>(d);
            values.emplace_back(r.mData.get(), r.mData.get() + r.mSize);
        },
        two);
    std::vector<std::vector<float>> ranges;
    meters.subscribe(
        2, 0,
        [&ranges](const MeterData& d) {
            const auto& r = dynamic_cast<const MeterMessaging::Record&>(d);
            ranges.emplace_back(r.mData.get(), r.mData.get() + r.mSize);
        },
        three);
    rig.cleanEchoes();
    rig.set(2, 500.0f);
    rig.set(7, 250.0f);
    rig.set(5, 100.0f);
    rig.block(128);
    meters.dispatch();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0][0], 250.0f, 0.05f);
    EXPECT_NEAR(values[0][1], 125.0f, 0.05f);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NEAR(ranges[0][0], 62.5f, 1e-3f);
    EXPECT_NEAR(ranges[0][1], 500.0f, 1e-3f);
    // Glide is on: the current delay leaves the old 450 ms for the new 250 ms while meter 0
    // already shows 250 ms.
    EXPECT_LT(ranges[0][2], 450.0f);
    EXPECT_GT(ranges[0][2], 250.0f);

    // With glide off the current delay is the target.
    rig.set(41, 0.0f);
    for (int b = 0; b < 150; ++b)
    {
        rig.block(128);
        meters.dispatch();
    }
    ranges.clear();
    rig.block(128);
    meters.dispatch();
    ASSERT_FALSE(ranges.empty());
    EXPECT_NEAR(ranges.back()[2], 250.0f, 0.05f);

    // Without a subscriber nothing is written: a closed channel takes nothing.
    meters.close();
    sizes.clear();
    rig.block(64);
    meters.dispatch();
    EXPECT_TRUE(sizes.empty());
}

TEST(ProductEngine, ZeroFramesProcessNothingAndWriteEmptyMeterBlocks)
{
    Rig rig(48000.0, 256, 0);
    MeterMessaging& meters = *rig.dsp->mMeters;
    std::vector<uint32_t> sizes;
    const uint32_t capacity = 256;
    meters.subscribe(
        6, 0, [&sizes](const MeterData& d) { sizes.push_back(dynamic_cast<const MeterMessaging::Record&>(d).mSize); },
        capacity);
    meters.open();
    rig.block(0);
    meters.dispatch();
    EXPECT_EQ(sizes, std::vector<uint32_t>{0u});
}

TEST(ProductEngine, TheFirstBlockDoesNotWaitForTheSpringLoader)
{
    Rig rig(48000.0, 256, 0);
    rig.set(15, 100.0f);
    rig.set(44, 1.0f);
    rig.block(256);
    // The real-time path never joins the loader: it is still joinable after blocks, whether or not
    // it has finished.
    EXPECT_TRUE(rig.dsp->mSpring.mLoader.joinable());
}

TEST(ProductEngine, TheSpringIsSilentUntilItsResponsesAreLoaded)
{
    auto registry = std::make_shared<QZVResetter>();
    SpringReverb spring(QZVAudioConfig{256, 48000.0, registry, 0});
    spring.mSend.setTarget(1.0f, 0.25f); // the first target jumps
    QZVAudioBuffer<float> lines(2, 256), dry(2, 256);
    auto fill = [&] {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
            {
                lines.getChannel(c)[i] = std::sin(0.05f * float(i + c));
                dry.getChannel(c)[i] = 0.25f;
            }
    };
    // No loader: the send selects a wet signal of silence; the dry path is untouched.
    fill();
    spring.process(lines, dry, 256);
    for (uint32_t i = 0; i < 256; ++i)
    {
        ASSERT_EQ(lines.getChannel(0)[i], 0.0f);
        ASSERT_EQ(dry.getChannel(0)[i], 0.25f);
    }

    spring.startLoader(48000.0);
    spring.waitForLoader();
    ASSERT_TRUE(spring.isLoaded());
    float energy = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        fill();
        spring.process(lines, dry, 256);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
            {
                ASSERT_TRUE(std::isfinite(lines.getChannel(c)[i]));
                energy += lines.getChannel(c)[i] * lines.getChannel(c)[i];
            }
    }
    EXPECT_GT(energy, 1e-3f);
    // Raised, the spring has its convolvers (built in its first call, as it runs offline).
    for (const auto& slot : spring.mArea->slots)
        ASSERT_NE(slot, nullptr);
}

// Destroying the reverb while its loader is in the middle of a step returns without waiting for
// that step: the loader is told to stop, finishes on its own and takes no further step.
TEST(ProductEngine, DestroyingTheSpringStopsItsLoaderWithoutWaiting)
{
    auto registry = std::make_shared<QZVResetter>();
    auto spring = std::make_unique<SpringReverb>(QZVAudioConfig{256, 32000.0, registry, 0});
    std::weak_ptr<QZVSpringArea> area = spring->mArea;
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> steps{0};
    spring->mArea->onStep = [&entered, released, &steps] {
        if (steps.fetch_add(1) == 0)
        {
            entered.set_value();
            released.wait();
        }
    };
    spring->startLoader(32000.0);
    entered.get_future().wait(); // the loader is inside its first step

    auto destroyed = std::async(std::launch::async, [&spring] { spring.reset(); });
    const bool returned = destroyed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the destructor waited for the loader's step";
    EXPECT_FALSE(area.expired()); // the loader still holds the area while it finishes
    release.set_value();
    destroyed.wait();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!area.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(area.expired()) << "the stopped loader did not end";
    EXPECT_EQ(steps.load(), 1);
}

TEST(ProductEngine, DestroyingAnEngineThatNeverRanLetsGoOfItsLoader)
{
    for (int k = 0; k < 4; ++k)
    {
        auto dsp = std::make_unique<QZV0052DSP>(hostConfig(44100.0 + 3900.0 * k, 128), uint32_t(k % 2));
        EXPECT_TRUE(dsp->mSpring.mLoader.joinable());
        dsp.reset(); // must not end the process (a joinable std::thread would)
    }
    SUCCEED();
}

TEST(ProductEngine, AResetInTheMiddleLeavesNoStaleEcho)
{
    for (uint32_t hq : {0u, 1u})
    {
        Rig rig(48000.0, 256, hq);
        rig.cleanEchoes();
        rig.set(2, 250.0f);
        rig.set(7, 500.0f);
        rig.set(16, 90.0f);
        rig.set(18, 50.0f);
        Signal in = impulse(2, 9000);
        for (size_t i = 0; i < 256; ++i)
            in[0][i] = in[1][i] = std::sin(0.1f * float(i));
        const Signal before = rig.run(in, 256);
        // The first echo of line A has been heard; more are on their way.
        EXPECT_GT(std::fabs(before[0][peakIndex(before[0], 5900, 6400)]), 0.1f);

        rig.dsp->reset();
        const Signal after = rig.run(Signal(2, std::vector<float>(48000 * 3, 0.0f)), 256);
        float peak = 0.0f;
        for (const auto& c : after)
            for (float x : c)
                peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 1e-6f) << "hq " << hq;
    }
}

TEST(ProductEngine, AResetSilencesTheSpringTail)
{
    for (uint32_t hq : {0u, 1u})
    {
        Rig rig(48000.0, 256, hq);
        rig.cleanEchoes();
        rig.set(15, 100.0f); // Spring Amount
        rig.set(44, 1.0f);   // Spring On/Off
        rig.dsp->mSpring.waitForLoader();
        ASSERT_TRUE(rig.dsp->mSpring.isLoaded());

        // Half a second in, the spring is still ringing into the lines. After the reset neither
        // its tail nor the loop's converters may let any of it out (the converters hold the last
        // frames in high quality).
        const Signal before = rig.run(impulse(2, 24000), 256);
        double late = 0.0;
        for (const auto& c : before)
            for (size_t i = 18000; i < c.size(); ++i)
                late += double(c[i]) * double(c[i]);
        ASSERT_GT(late, 1e-8) << "hq " << hq;

        rig.dsp->reset();
        const Signal after = rig.run(Signal(2, std::vector<float>(48000 * 3, 0.0f)), 256);
        float peak = 0.0f;
        size_t where = 0;
        for (const auto& c : after)
            for (size_t i = 0; i < c.size(); ++i)
                if (std::fabs(c[i]) > peak)
                {
                    peak = std::fabs(c[i]);
                    where = i;
                }
        EXPECT_LT(peak, 1e-6f) << "hq " << hq << " at " << where;
    }
}

TEST(ProductEngine, InputModesChooseWhatEachLineHears)
{
    struct Case
    {
        float modeA, modeB;
        float levelA, levelB; // of an impulse on the left input only
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f}, // A "Left", B "Right"
        {1.0f, 1.0f, 0.0f, 1.0f}, // A "Right", B "Left"
        {2.0f, 2.0f, 0.5f, 0.5f}, // both "Sum"
    };
    for (const Case& c : cases)
    {
        Rig rig(48000.0, 256, 0);
        rig.cleanEchoes();
        rig.set(2, 250.0f);
        rig.set(7, 500.0f);
        rig.set(5, 100.0f);
        rig.set(33, c.modeA);
        rig.set(34, c.modeB);
        Signal in = impulse(2, 13000);
        in[1][0] = 0.0f;
        const Signal out = rig.run(in, 256);
        EXPECT_NEAR(std::fabs(out[0][6000]), c.levelA, 0.05f) << c.modeA;
        EXPECT_NEAR(std::fabs(out[1][12000]), c.levelB, 0.05f) << c.modeB;
    }
}

TEST(ProductEngine, PingPongAFeedsLineBOnlyFromLineA)
{
    Rig rig(48000.0, 256, 0);
    rig.cleanEchoes();
    rig.set(2, 250.0f); // A: 6000 frames
    rig.set(7, 500.0f); // B: 12000 frames
    rig.set(5, 100.0f);
    rig.set(16, 90.0f);
    rig.set(4, 1.0f); // "A"
    const Signal out = rig.run(impulse(2, 26000), 256);
    // Line B does not hear the input: nothing at its own delay...
    float aroundB = 0.0f;
    for (size_t i = 11900; i < 12100; ++i)
        aroundB = std::max(aroundB, std::fabs(out[1][i]));
    EXPECT_LT(aroundB, 1e-3f);
    // ...but repeats line A's echo one delay of B later, and A repeats B's.
    EXPECT_NEAR(double(peakIndex(out[0], 1, 7000)), 6000.0, 1.0);
    EXPECT_NEAR(double(peakIndex(out[1], 1, 20000)), 18000.0, 1.0);
    EXPECT_NEAR(double(peakIndex(out[0], 20000, 26000)), 24000.0, 1.0);
    EXPECT_GT(std::fabs(out[1][18000]), 0.1f);
}

TEST(ProductEngine, KillAllSilencesTheLinesAndTheyComeBackAfterwards)
{
    Rig rig(48000.0, 256, 0);
    rig.cleanEchoes();
    rig.set(2, 250.0f);
    rig.set(7, 250.0f);
    rig.set(16, 95.0f);
    rig.run(impulse(2, 9000), 256); // echoes in flight
    rig.set(19, 1.0f);
    const Signal killed = rig.run(Signal(2, std::vector<float>(24000, 0.0f)), 256);
    float tail = 0.0f;
    for (const auto& c : killed)
        for (size_t i = 12000; i < c.size(); ++i)
            tail = std::max(tail, std::fabs(c[i]));
    EXPECT_EQ(tail, 0.0f);

    rig.set(19, 0.0f);
    rig.run(Signal(2, std::vector<float>(24000, 0.0f)), 256); // the lines reopen
    const Signal again = rig.run(impulse(2, 7000), 256);
    EXPECT_NEAR(double(peakIndex(again[0], 1, 7000)), 6000.0, 1.0);
    EXPECT_GT(std::fabs(again[0][6000]), 0.5f);
}

TEST(ProductEngine, DryPanMovesOneDryChannelAcrossWithEqualPower)
{
    struct Case
    {
        float dryPan;
        bool leftInput;
        float left, right;
    };
    const float minus3dB = std::pow(10.0f, -3.0f / 20.0f);
    const Case cases[] = {
        {0.0f, true, 1.0f, 0.0f},   {0.0f, false, 0.0f, 1.0f},        {100.0f, true, 0.0f, 1.0f},
        {100.0f, false, 0.0f, 1.0f}, {50.0f, true, minus3dB, minus3dB}, {-100.0f, false, 1.0f, 0.0f},
        {-50.0f, false, minus3dB, minus3dB}, {-50.0f, true, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(48000.0, 256, 0);
        rig.cleanEchoes();
        rig.set(18, 0.0f); // dry only
        rig.set(31, c.dryPan);
        Signal in = impulse(2, 256);
        in[c.leftInput ? 1 : 0][0] = 0.0f;
        const Signal out = rig.run(in, 256);
        EXPECT_NEAR(out[0][0], c.left, 1e-4f) << c.dryPan << (c.leftInput ? " left" : " right");
        EXPECT_NEAR(out[1][0], c.right, 1e-4f) << c.dryPan << (c.leftInput ? " left" : " right");
    }
}

TEST(ProductEngine, MonoInAndOutUsesBothLines)
{
    Rig rig(48000.0, 256, 0, 1, 1);
    rig.cleanEchoes();
    rig.set(2, 250.0f);
    rig.set(7, 500.0f);
    rig.set(5, 100.0f);
    const Signal out = rig.run(impulse(1, 14000), 256);
    // Line A (left) and line B (right) both reach the mono output, each at half level.
    EXPECT_NEAR(double(peakIndex(out[0], 1, 9000)), 6000.0, 1.0);
    EXPECT_NEAR(double(peakIndex(out[0], 9000, 14000)), 12000.0, 1.0);
    EXPECT_NEAR(std::fabs(out[0][6000]), 0.5f, 0.1f);
}

// Every parameter automated at random every block, random block sizes up to the prepared size,
// random host tempi (some of them no tempo at all): nothing unusable and nothing out of bounds.
void automatedRun(double seconds, uint32_t seed)
{
    const double rate = 48000.0;
    const uint32_t prepared = 512;
    Rig rig(rate, int32_t(prepared), 0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> blockSize(1, prepared);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    const auto total = uint64_t(seconds * rate);
    float peak = 0.0f;
    uint64_t done = 0;
    uint64_t blocks = 0;
    while (done < total)
    {
        const uint32_t n = uint32_t(std::min<uint64_t>(blockSize(rng), total - done));
        for (uint32_t i = 0; i < QZV0052DSP::kParameterCount; ++i)
            if (i != 48)
                rig.set(i, normalisedToSnappedPlain(int32_t(i), unit(rng)));
        const float r = unit(rng);
        const double bpm = r < 0.02f ? std::numeric_limits<double>::quiet_NaN()
                         : r < 0.04f ? 0.0
                         : r < 0.06f ? std::numeric_limits<double>::infinity()
                                     : 20.0 + 400.0 * double(unit(rng));
        rig.dsp->setTempoAndPosition(double(done) / rate * 2.0, bpm);
        if (blocks % 4000 == 1000)
            rig.dsp->setPlaying((blocks / 4000) % 2 == 0);
        // Programme material with bursts, silence and the odd full-scale click.
        const bool silent = (blocks / 200) % 5 == 4;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                rig.in.getChannel(c)[i] = silent ? 0.0f : std::clamp(noise(rng), -1.0f, 1.0f);
        if (blocks % 997 == 0)
            rig.in.getChannel(0)[0] = 1.0f;
        rig.block(n);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
            {
                const float x = rig.out.getChannel(c)[i];
                ASSERT_TRUE(std::isfinite(x)) << "block " << blocks << " frame " << i;
                ASSERT_TRUE(x == 0.0f || std::fabs(x) >= std::numeric_limits<float>::min())
                    << "denormal at block " << blocks;
                peak = std::max(peak, std::fabs(x));
            }
        done += n;
        ++blocks;
    }
    // +24 dB output gain and +12 dB line gains over a loop whose level the limiter bounds.
    EXPECT_LT(peak, 200.0f);
    std::printf("automated run: %.0f s of audio in %llu blocks, peak %.3f\n", seconds,
                static_cast<unsigned long long>(blocks), double(peak));
}

// Ten minutes of audio in optimised builds (about 1.5 minutes of CPU); one minute under the
// sanitizers, which run the engine many times slower.
constexpr double kAutomatedSeconds = qzv::test::kSanitizedBuild ? 60.0 : 600.0;

TEST(ProductEngineLong, RandomAutomationRun)
{
    automatedRun(kAutomatedSeconds, 20261216u);
}

// An hour of audio, labelled apart: run with QZV_LONG_TESTS=1 (about 9 minutes of CPU in an
// optimised build).
TEST(ProductEngineLong, OneHourOfRandomAutomation)
{
    const char* flag = std::getenv("QZV_LONG_TESTS");
    if (flag == nullptr || std::string(flag) != "1")
        GTEST_SKIP() << "set QZV_LONG_TESTS=1 to run the hour";
    automatedRun(3600.0, 7u);
}

} // namespace
