// The DSP host manager with a test engine: building, discarding and swapping instances with the
// fade around a swap, the "Master On/Off" crossfade, the gain ramps, flush-to-zero, the input
// rules, reset, and teardown while the worker builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "processor/QZVPublicDSP.h"
#include "processor/tests/TestEngine.h"
#include "vector/QZVKernel.h"

namespace {

using qzv_test::EngineProbe;
using qzv_test::TestEngine;

constexpr uint32_t kBlock = 480;
constexpr double kRate = 48000.0;
constexpr std::size_t kFade = 2400; // 50 ms at 48 kHz

float smoothstep(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// Ordinary instances scale by 0.5, high-quality ones by -1, so the trace shows which one runs.
struct Rig
{
    explicit Rig(bool hq = false, float ordinary = 0.5f, float high = -1.0f,
                 QZVAbstractDSP::HostConfig h = qzv_test::hostConfig(int32_t(kBlock), kRate))
        : dsp(std::make_unique<QZVPublicDSP>(h, hq, qzv_test::engineFactory(probe, ordinary, high))),
          in(uint32_t(h.numInputChannels), kBlock), out(uint32_t(h.numOutputChannels), kBlock)
    {
    }

    TestEngine& active() { return static_cast<TestEngine&>(*dsp->activeDSP()); }

    // Runs count blocks of a constant input; returns output channel 0 (channel 1 must match).
    std::vector<float> run(int count, float input = 1.0f)
    {
        std::vector<float> trace;
        for (int b = 0; b < count; ++b)
        {
            for (uint32_t c = 0; c < in.mNumChannels; ++c)
                std::fill(in.mChannels[c], in.mChannels[c] + kBlock, input);
            dsp->process(in, out, kBlock, false);
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                EXPECT_EQ(out.mChannels[out.mNumChannels - 1][i], out.mChannels[0][i]);
                trace.push_back(out.mChannels[0][i]);
            }
        }
        return trace;
    }

    std::shared_ptr<EngineProbe> probe = std::make_shared<EngineProbe>();
    std::unique_ptr<QZVPublicDSP> dsp;
    QZVAudioBuffer<float> in, out;
};

// Only the instance of the requested quality is built; nothing waits beside it.
TEST(PublicDSP, OnlyTheInstanceOfTheRequestedQualityIsBuilt)
{
    for (const bool hq : {false, true})
    {
        SCOPED_TRACE(hq ? "HQ on" : "HQ off");
        Rig r(hq);
        ASSERT_EQ(r.probe->builtCount(), 1);
        EXPECT_EQ(r.probe->instance(0).oversampling, hq ? 1u : 0u);
        EXPECT_EQ(r.probe->instance(0).builtOn, std::this_thread::get_id());
        EXPECT_EQ(r.probe->destroyedCount(), 0);
        EXPECT_EQ(r.dsp->activeIsHighQuality(), hq);
        EXPECT_FALSE(r.dsp->isUpcomingReady());
        EXPECT_FALSE(r.dsp->isSwapPending());
        EXPECT_EQ(r.run(1).front(), hq ? -1.0f : 0.5f);
    }
}

TEST(PublicDSP, AnHQValueEqualToTheRunningQualityBuildsNothing)
{
    Rig r(false);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 0.0f);
    r.dsp->waitForWorker();
    EXPECT_FALSE(r.dsp->isSwapPending());
    EXPECT_FALSE(r.dsp->isUpcomingReady());
    EXPECT_EQ(r.probe->builtCount(), 1);
    EXPECT_EQ(r.probe->destroyedCount(), 0);
    EXPECT_EQ(r.run(1).front(), 0.5f);
}

struct SwapCounter : WYNSignals::Trackable
{
    void latency() { log += "L"; }
    void swapped() { log += "S"; }
    std::string log;
};

// Before the first block (of a fresh manager, or after a reset) an "HQ Mode" change may come
// with the audio thread's first block. Offline the high-quality instance is built on the calling
// thread and swapped in at once, without a fade; in real time it is built on the worker while
// the instance built at preparing keeps playing, faded out and the new one faded in.
struct BeforeTheFirstBlockCase
{
    bool offline;
    bool afterReset;
};

class PublicDSPHQBeforeTheFirstBlock : public ::testing::TestWithParam<BeforeTheFirstBlockCase>
{
};

TEST_P(PublicDSPHQBeforeTheFirstBlock, BuildsOnTheCallingThreadOnlyOffline)
{
    const auto [offline, afterReset] = GetParam();
    Rig r(false);
    if (afterReset)
    {
        r.dsp->setPlaying(true);
        r.run(1);
        r.dsp->reset();
    }
    r.dsp->activeDSP()->setNonRealtime(offline);
    SwapCounter signals;
    r.dsp->latencyChanged.connect(&signals, &SwapCounter::latency);
    r.dsp->dspSwapped.connect(&signals, &SwapCounter::swapped);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    if (offline)
    {
        EXPECT_EQ(signals.log, "LS");
        ASSERT_EQ(r.probe->builtCount(), 2);
        EXPECT_EQ(r.probe->instance(1).builtOn, std::this_thread::get_id());
        EXPECT_TRUE(r.dsp->activeIsHighQuality());
        EXPECT_EQ(r.dsp->swapFadeValue(), 1.0f);
        for (float v : r.run(1))
            ASSERT_EQ(v, -1.0f);
    }
    else
    {
        r.dsp->waitForWorker();
        ASSERT_EQ(r.probe->builtCount(), 2);
        EXPECT_NE(r.probe->instance(1).builtOn, std::this_thread::get_id());
        EXPECT_FALSE(r.dsp->activeIsHighQuality());
        // The ordinary instance fades out over 50 ms, then the high-quality one fades in.
        const auto trace = r.run(int(3 * kFade / kBlock) + 1);
        EXPECT_NEAR(trace.front(), 0.5f, 1e-3f); // the fade-out has just begun
        EXPECT_EQ(signals.log, "LS");
        EXPECT_TRUE(r.dsp->activeIsHighQuality());
        EXPECT_EQ(trace.back(), -1.0f);
        for (std::size_t i = 0; i < trace.size(); ++i)
            ASSERT_TRUE(trace[i] >= -1.0f && trace[i] <= 0.5f) << i;
    }
    // The replaced instance is released on the worker, never on the calling thread.
    r.dsp->waitForWorker();
    EXPECT_TRUE(r.probe->instance(0).destroyed);
    EXPECT_NE(r.probe->instance(0).destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(r.dsp->isSwapPending());
}

INSTANTIATE_TEST_SUITE_P(PublicDSP, PublicDSPHQBeforeTheFirstBlock,
                         ::testing::Values(BeforeTheFirstBlockCase{true, false}, BeforeTheFirstBlockCase{false, false},
                                           BeforeTheFirstBlockCase{true, true}, BeforeTheFirstBlockCase{false, true}),
                         [](const auto& param) {
                             return std::string(param.param.offline ? "Offline" : "RealTime") +
                                    (param.param.afterReset ? "AfterReset" : "Fresh");
                         });

// Plays, so that an "HQ Mode" change builds on the worker.
Rig playingRig()
{
    Rig r(false);
    r.dsp->setPlaying(true);
    r.active().setTempoAndPosition(0.0, 120.0);
    r.run(1);
    return r;
}

TEST(PublicDSP, AnHQChangeDuringPlaybackFadesOutSwapsOnTheWorkerAndFadesIn)
{
    Rig r = playingRig();
    r.dsp->setParameter(2, false, 500.0f);
    {
        std::lock_guard lock(r.probe->mutex);
        r.probe->hqGateOpen = false; // the build waits until the test lets it go on
    }
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    EXPECT_TRUE(r.dsp->isSwapPending());

    // Input and output both pass the fade: the ordinary instance's 0.5 times fade squared, then
    // silence for as long as the worker builds.
    const auto out = r.run(10);
    for (std::size_t k = 0; k < kFade; ++k)
    {
        const float f = 1.0f - smoothstep(float(k + 1) / float(kFade));
        ASSERT_NEAR(out[k], 0.5f * f * f, 2e-5f) << k;
    }
    for (std::size_t k = kFade; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_FALSE(r.dsp->activeIsHighQuality());

    r.probe->openHQGate();
    r.dsp->waitForWorker();
    ASSERT_EQ(r.probe->builtCount(), 2);
    EXPECT_NE(r.probe->instance(1).builtOn, std::this_thread::get_id());
    EXPECT_EQ(r.probe->instance(1).oversampling, 1u);

    const auto in = r.run(6);
    EXPECT_TRUE(r.dsp->activeIsHighQuality());
    for (std::size_t k = 0; k < kFade; ++k)
    {
        const float f = smoothstep(float(k + 1) / float(kFade));
        ASSERT_NEAR(in[k], -1.0f * f * f, 2e-5f) << k;
    }
    for (std::size_t k = kFade; k < in.size(); ++k)
        ASSERT_EQ(in[k], -1.0f) << k;

    // The new instance started with every parameter changed, the old one's values and transport.
    TestEngine& hq = r.active();
    EXPECT_TRUE(hq.mFirstBlockAllChanged);
    EXPECT_TRUE(hq.mFirstBlockPlaying);
    EXPECT_EQ(hq.slot(2).value, 500.0f);
    EXPECT_EQ(hq.mTransport.bpm, 120.0);

    // The replaced instance goes on the worker.
    r.dsp->waitForWorker();
    EXPECT_TRUE(r.probe->instance(0).destroyed);
    EXPECT_NE(r.probe->instance(0).destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(r.dsp->isSwapPending());
}

TEST(PublicDSP, AChangeBackWhileASwapIsPendingIsTakenUpAfterThatSwap)
{
    Rig r = playingRig();
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 0.0f); // a swap is pending: deferred
    r.dsp->waitForWorker();
    r.run(6);
    ASSERT_TRUE(r.dsp->activeIsHighQuality());
    r.dsp->waitForWorker(); // the disposal
    EXPECT_EQ(r.probe->builtCount(), 2);

    // The host sends no further change: the next block requests the deferred value by itself,
    // so the parameter and the running instance cannot stay apart.
    r.run(1);
    EXPECT_TRUE(r.dsp->isSwapPending());
    r.dsp->waitForWorker();
    r.run(6);
    EXPECT_FALSE(r.dsp->activeIsHighQuality());
    EXPECT_EQ(r.probe->builtCount(), 3);
    r.dsp->waitForWorker();
    EXPECT_EQ(r.run(1).back(), 0.5f);
}

TEST(PublicDSP, AChangeAndBackWhileASwapIsPendingLeavesNothingDeferred)
{
    Rig r = playingRig();
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 0.0f);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f); // the pending swap's own value again
    r.dsp->waitForWorker();
    r.run(6);
    ASSERT_TRUE(r.dsp->activeIsHighQuality());
    r.dsp->waitForWorker();
    r.run(3);
    EXPECT_FALSE(r.dsp->isSwapPending());
    EXPECT_TRUE(r.dsp->activeIsHighQuality());
    EXPECT_EQ(r.probe->builtCount(), 2);
}

TEST(PublicDSP, MasterOffCrossfadesToTheDryInputIn50msAndOnAgainBack)
{
    Rig r(false);
    r.run(1);
    r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
    // The state flips at the block after the ramp has ended; the seventh block is that one.
    auto trace = r.run(7);
    for (std::size_t k = 0; k < kFade; ++k)
        ASSERT_NEAR(trace[k], 0.5f + 0.5f * smoothstep(float(k + 1) / float(kFade)), 2e-5f) << k;
    for (std::size_t k = kFade; k < trace.size(); ++k)
        ASSERT_EQ(trace[k], 1.0f) << k;

    r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 1.0f);
    trace = r.run(7);
    for (std::size_t k = 0; k < kFade; ++k)
        ASSERT_NEAR(trace[k], 1.0f - 0.5f * smoothstep(float(k + 1) / float(kFade)), 2e-5f) << k;
    EXPECT_EQ(trace.back(), 0.5f);
}

TEST(PublicDSP, MasterOffSendsBothGainsTo0dB)
{
    Rig r(false);
    r.run(1);
    r.dsp->setParameter(QZVPublicDSP::kPreprocessInputGain, false, 6.0f);
    r.dsp->setParameter(QZVPublicDSP::kPostprocessOutputGain, false, -12.0f);
    r.run(10);
    EXPECT_EQ(r.dsp->inputGainDb(), 6.0f);
    EXPECT_EQ(r.dsp->outputGainDb(), -12.0f);
    r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
    r.run(10);
    EXPECT_EQ(r.dsp->inputGainDb(), 0.0f);
    EXPECT_EQ(r.dsp->outputGainDb(), 0.0f);
    r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 1.0f);
    r.run(10);
    EXPECT_EQ(r.dsp->inputGainDb(), 6.0f);
    EXPECT_EQ(r.dsp->outputGainDb(), -12.0f);
}

// A gain change of d dB takes max(12.5 ms, d / 240 s).
struct GainCase
{
    uint32_t index;
    float dB;
    std::size_t samples;
};

void PrintTo(const GainCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " to " << c.dB << " dB";
}

class PublicDSPGainRamps : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(PublicDSPGainRamps, TakeTheirStatedTimes)
{
    const GainCase& c = GetParam();
    Rig r(false, 1.0f, 1.0f);
    r.run(1);
    r.dsp->setParameter(c.index, false, c.dB);
    const auto trace = r.run(int(c.samples / kBlock) + 2);
    for (std::size_t k = 0; k < trace.size(); ++k)
    {
        const float u = k < c.samples ? float(k + 1) / float(c.samples) : 1.0f;
        const float expected = std::pow(10.0f, c.dB * smoothstep(u) / 20.0f);
        ASSERT_NEAR(trace[k], expected, 2e-4f * expected) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PublicDSPGainRamps,
                         ::testing::Values(GainCase{69, 1.0f, 600}, GainCase{69, 6.0f, 1200},
                                           GainCase{69, -30.0f, 6000}, GainCase{70, 12.0f, 2400},
                                           GainCase{70, -24.0f, 4800}));

TEST(PublicDSP, AfterResetTheNextTargetsTakeEffectAtOnce)
{
    Rig r(false, 1.0f, 1.0f);
    r.run(1);
    r.dsp->reset();
    r.dsp->setParameter(QZVPublicDSP::kPreprocessInputGain, false, 6.0f);
    auto trace = r.run(1);
    for (float v : trace)
        ASSERT_NEAR(v, std::pow(10.0f, 6.0f / 20.0f), 1e-5f);

    r.dsp->reset();
    r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
    trace = r.run(1);
    for (float v : trace)
        ASSERT_EQ(v, 1.0f); // dry at once
}

TEST(PublicDSP, InputModesArePinnedForMonoInToStereoOut)
{
    for (int inputs : {1, 2})
    {
        Rig r(false, 1.0f, 1.0f, qzv_test::hostConfig(int32_t(kBlock), kRate, inputs, 2));
        r.dsp->setParameter(QZVPublicDSP::kAInputMode, false, 2.0f);
        r.dsp->setParameter(QZVPublicDSP::kBInputMode, false, 1.0f);
        const float expectA = inputs == 1 ? 0.0f : 2.0f, expectB = inputs == 1 ? 0.0f : 1.0f;
        EXPECT_EQ(r.active().slot(QZVPublicDSP::kAInputMode).value, expectA) << inputs;
        EXPECT_EQ(r.active().slot(QZVPublicDSP::kBInputMode).value, expectB) << inputs;
    }
}

TEST(PublicDSP, AMonoCallerInputFillsBothInputChannels)
{
    Rig r(false, 1.0f, 1.0f);
    QZVAudioBuffer<float> mono(1, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        mono.mChannels[0][i] = float(i) / float(kBlock);
    r.dsp->process(mono, r.out, kBlock, false);
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(r.out.mChannels[0][i], mono.mChannels[0][i]);
        ASSERT_EQ(r.out.mChannels[1][i], mono.mChannels[0][i]);
    }
}

// An engine that reads its input before writing its output may be handed the caller's channels
// instead of a copy. Whatever the gains and the swap fade do, with the caller's input and output
// apart or one buffer for both, what comes out is what an engine handed the copy gives, and a
// caller's separate input is left as it was.
TEST(PublicDSP, TheCallersInputIsReadInPlaceOnlyWhereNothingChangesIt)
{
    // Blocks: at rest, the input gain moving to 6 dB, at rest again, Master off (gains to 0 dB and
    // the crossfade to dry), HQ Mode on (the swap fade out and in).
    const auto play = [](bool readsFirst, bool inPlace) {
        Rig r(false, 0.5f, 0.5f);
        r.active().mReadsInputFirst = readsFirst;
        std::vector<float> heard;
        for (int b = 0; b < 24; ++b)
        {
            if (b == 2)
                r.dsp->setParameter(QZVPublicDSP::kPreprocessInputGain, false, 6.0f);
            if (b == 8)
                r.dsp->setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
            if (b == 14)
                r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
            if (b == 14 || b == 20)
                r.dsp->waitForWorker();
            r.active().mReadsInputFirst = readsFirst;
            QZVAudioBuffer<float>& output = inPlace ? r.in : r.out;
            for (uint32_t c = 0; c < r.in.mNumChannels; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                    r.in.mChannels[c][i] = std::sin(0.01f * float(b * int(kBlock) + int(i)) + float(c));
            const std::vector<float> given(r.in.mChannels[0], r.in.mChannels[0] + kBlock);
            r.dsp->process(r.in, output, kBlock, false);
            if (!inPlace)
            {
                EXPECT_EQ(std::vector<float>(r.in.mChannels[0], r.in.mChannels[0] + kBlock), given) << "block " << b;
            }
            for (uint32_t c = 0; c < output.mNumChannels; ++c)
                heard.insert(heard.end(), output.mChannels[c], output.mChannels[c] + kBlock);
        }
        return heard;
    };
    const std::vector<float> copied = play(false, false);
    float loudest = 0.0f;
    for (float v : copied)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.9f); // 6 dB over the engine's half, then the dry input
    for (const auto& [readsFirst, inPlace] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, true}})
        EXPECT_EQ(play(readsFirst, inPlace), copied) << "reads first " << readsFirst << ", in place " << inPlace;
}

TEST(PublicDSP, FlushToZeroHoldsForTheBlockAndTheCallersModeReturns)
{
    Rig r(false);
    const int64_t mask = vQZV_currentSIMD->getDAZFTZMask();
    const int64_t saved = vQZV_currentSIMD->getCSR();
    vQZV_currentSIMD->setCSR(saved & ~mask);
    r.run(1);
    const int64_t after = vQZV_currentSIMD->getCSR();
    vQZV_currentSIMD->setCSR(saved);
    EXPECT_EQ(r.active().mCSRInProcess & mask, mask);
    EXPECT_EQ(after & mask, 0);
}

TEST(PublicDSP, TheLatencyIsZeroInEveryState)
{
    Rig r(false);
    EXPECT_EQ(r.dsp->currentLatency(), 0);
    r.run(1);
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f); // built on the worker, then swapped
    EXPECT_TRUE(r.dsp->isSwapPending());
    EXPECT_EQ(r.dsp->currentLatency(), 0);
    r.dsp->waitForWorker();
    EXPECT_TRUE(r.dsp->isUpcomingReady());
    EXPECT_EQ(r.dsp->currentLatency(), 0);
    r.run(6);
    EXPECT_TRUE(r.dsp->activeIsHighQuality());
    EXPECT_EQ(r.dsp->currentLatency(), 0);
}

// The high-quality path runs through the converter pair: an impulse on each channel comes out
// on its own channel, unscaled, exactly the reported latency later and nowhere else.
TEST(PublicDSP, AnImpulseThroughTheHighQualityPathArrivesAtTheReportedLatency)
{
    Rig r(true, 1.0f, 1.0f);
    ASSERT_TRUE(r.dsp->activeIsHighQuality());
    const int32_t latency = r.dsp->currentLatency();
    ASSERT_GE(latency, 0);
    const uint32_t at[2] = {100, 301};
    std::vector<float> trace[2];
    for (int b = 0; b < 3; ++b)
    {
        for (uint32_t c = 0; c < 2; ++c)
        {
            std::fill(r.in.mChannels[c], r.in.mChannels[c] + kBlock, 0.0f);
            if (b == 1)
                r.in.mChannels[c][at[c]] = 1.0f;
        }
        r.dsp->process(r.in, r.out, kBlock, false);
        for (uint32_t c = 0; c < 2; ++c)
            trace[c].insert(trace[c].end(), r.out.mChannels[c], r.out.mChannels[c] + kBlock);
    }
    for (uint32_t c = 0; c < 2; ++c)
    {
        const std::size_t expected = kBlock + at[c] + std::size_t(latency);
        ASSERT_LT(expected, trace[c].size());
        for (std::size_t i = 0; i < trace[c].size(); ++i)
            ASSERT_EQ(trace[c][i], i == expected ? 1.0f : 0.0f) << "channel " << c << ", sample " << i;
    }
}

// With "Master On/Off" off the dry input plays, delayed by the running instance's latency. An
// instance built later that reports a longer latency than the first one (nothing held such a long
// delay before) still gets its dry input exactly that much later once its swap has faded in.
TEST(PublicDSP, TheDryInputFollowsALongerLatencyOfAnInstanceBuiltLater)
{
    constexpr int32_t kHQLatency = 96;
    auto probe = std::make_shared<EngineProbe>();
    auto factory = [probe](const QZVAbstractDSP::HostConfig& h, uint32_t oversampling) {
        auto engine = std::make_shared<TestEngine>(h, oversampling, oversampling != 0 ? -1.0f : 0.5f, probe);
        engine->mLatency = oversampling != 0 ? kHQLatency : 0;
        engine->mLatencySet = true;
        return engine;
    };
    const QZVAbstractDSP::HostConfig h = qzv_test::hostConfig(int32_t(kBlock), kRate);
    QZVPublicDSP dsp(h, false, factory);
    ASSERT_EQ(dsp.currentLatency(), 0);
    QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock);
    std::vector<float> input, output;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                const float x = float(input.size() % 1000 + 1); // a ramp: every delay reads apart
                input.push_back(x);
                in.mChannels[0][i] = in.mChannels[1][i] = x;
            }
            dsp.process(in, out, kBlock, false);
            output.insert(output.end(), out.mChannels[0], out.mChannels[0] + kBlock);
        }
    };
    dsp.setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
    dsp.setPlaying(true);
    run(2);
    EXPECT_EQ(output.back(), input.back()); // dry, at latency 0

    dsp.setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    run(6); // the fade-out
    dsp.waitForWorker();
    run(12); // the swap, its fade-in, the disposal posted
    dsp.waitForWorker();
    ASSERT_TRUE(dsp.activeIsHighQuality());
    EXPECT_EQ(dsp.currentLatency(), kHQLatency);
    const std::size_t from = output.size();
    run(2);
    uint32_t misaligned = 0;
    for (std::size_t k = from; k < output.size(); ++k)
        misaligned += output[k] == input[k - kHQLatency] ? 0u : 1u;
    EXPECT_EQ(misaligned, 0u);
}

TEST(PublicDSP, AHostRateBelow8kHzIsRefusedWhenTheManagerIsBuilt)
{
    auto probe = std::make_shared<EngineProbe>();
    try
    {
        QZVPublicDSP dsp(qzv_test::hostConfig(64, 4000.0), false, qzv_test::engineFactory(probe, 1.0f, 1.0f));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "QZVSRC: source Sr is out of bounds");
    }
    EXPECT_EQ(probe->destroyedCount(), probe->builtCount());
}

// The manager is destroyed while its worker is building an instance: the destructor waits for
// the job, which refers to the manager but never owns it, and everything is released.
TEST(PublicDSPThreads, DestroyingTheManagerWhileTheWorkerBuilds)
{
    Rig r = playingRig();
    {
        std::lock_guard lock(r.probe->mutex);
        r.probe->hqGateOpen = false;
    }
    r.dsp->setParameter(QZVPublicDSP::kHQMode, false, 1.0f);
    r.probe->waitForHeldBuild();
    std::thread destroyer([&] { r.dsp.reset(); });
    r.probe->openHQGate();
    destroyer.join();
    EXPECT_EQ(r.probe->builtCount(), 2);
    EXPECT_EQ(r.probe->destroyedCount(), 2);
}

// The audio thread toggles "HQ Mode" while it plays, never waiting for the worker; builds and
// disposals run there meanwhile. Afterwards the manager settles on the last request.
TEST(PublicDSPThreads, RepeatedSwapsDuringPlayback)
{
    Rig r = playingRig();
    bool hq = false;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 20 == 0)
            hq = !hq;
        r.dsp->setParameter(QZVPublicDSP::kHQMode, false, hq ? 1.0f : 0.0f);
        r.run(1);
    }
    hq = !hq;
    for (int block = 0; block < 100 && (r.dsp->isSwapPending() || r.dsp->activeIsHighQuality() != hq); ++block)
    {
        r.dsp->waitForWorker();
        r.dsp->setParameter(QZVPublicDSP::kHQMode, false, hq ? 1.0f : 0.0f);
        r.run(1);
    }
    r.dsp->waitForWorker();
    EXPECT_EQ(r.dsp->activeIsHighQuality(), hq);
    EXPECT_FALSE(r.dsp->isSwapPending());
    EXPECT_GE(r.probe->builtCount(), 2);
    EXPECT_EQ(r.probe->destroyedCount(), r.probe->builtCount() - 1);
    EXPECT_EQ(r.run(6).back(), hq ? -1.0f : 0.5f); // after the fade-in
}

} // namespace
