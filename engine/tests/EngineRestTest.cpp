// The feedback loop's rest (DelayLoop::kRestSeconds): after a signal the loop falls exactly silent
// and the units' silence shortcuts come back within seconds, and a signal that follows the silence
// sounds as it would have without the rest, to far below -120 dBFS.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV_dazftzSentry.h"

// Named, so that the unity build's other test files keep their own helpers' names.
namespace engine_rest {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

size_t at(double seconds)
{
    return size_t(seconds * kRate);
}

struct Rendered
{
    std::vector<std::vector<float>> out;
    // The engine's silence counts at the start of the second before the signal comes back.
    QZV0052DSP::SilenceCounts before;
    QZV0052DSP::SilenceCounts after;
    // The same for the tape's saturation path.
    uint64_t saturationBefore = 0;
    uint64_t saturationAfter = 0;
    // The last frame of the first signal's tail that was not exactly zero.
    size_t lastSound = 0;
};

// Noise for a second, `silence` seconds of silence, then noise with a click for a second. With
// rest false the loop never rests (what it did before it could).
Rendered render(uint32_t hq, const std::map<uint32_t, float>& settings, double silence, bool rest)
{
    auto dsp = std::make_unique<QZV0052DSP>(qzv::test::hostConfig(kRate, int32_t(kBlock)), hq);
    dsp->reset();
    dsp->setNonRealtime(true);
    for (auto [i, v] : settings)
        dsp->setParameter(i, true, v);
    dsp->mSpring.waitForLoader();
    if (!rest)
        dsp->mLoop.mRestFrames = UINT64_MAX;

    const size_t comeback = at(1.0 + silence);
    const size_t frames = comeback + at(1.0);
    std::vector<std::vector<float>> x(2, std::vector<float>(frames, 0.0f));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (size_t t = 0; t < frames; ++t)
        if (t < at(1.0) || t >= comeback)
            for (auto& c : x)
                c[t] = u(rng);
    x[0][comeback + 100] = 0.9f;

    Rendered r;
    r.out.assign(2, std::vector<float>(frames));
    QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock), sidechain(0, 0);
    for (size_t s = 0; s < frames; s += kBlock)
    {
        const auto n = uint32_t(std::min<size_t>(kBlock, frames - s));
        if (s <= comeback - at(1.0) && comeback - at(1.0) < s + kBlock)
        {
            r.before = dsp->silenceCounts();
            r.saturationBefore = dsp->mLoop.mTape.mSilentSaturationBlocks;
        }
        if (s <= comeback && comeback < s + kBlock)
        {
            r.after = dsp->silenceCounts();
            r.saturationAfter = dsp->mLoop.mTape.mSilentSaturationBlocks;
        }
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(x[c].begin() + long(s), n, in.getChannel(c));
        {
            vQZV_dazftzSentry guard;
            dsp->updateActiveState();
            dsp->process(in, out, sidechain, n, false);
            dsp->postProcess(out, n);
            dsp->clearBlockFlags();
        }
        for (uint32_t c = 0; c < 2; ++c)
        {
            std::copy_n(out.getChannel(c), n, r.out[c].begin() + long(s));
            if (s + n <= comeback && !qzv::silence::isAllZero(out.getChannel(c), n))
                r.lastSound = s + n;
        }
    }
    return r;
}

struct RestCase
{
    const char* name;
    uint32_t hq;
    std::map<uint32_t, float> settings;
    // Long enough for the tail to fall exactly silent and the loop to rest 10 s and more.
    double silence;
};

void PrintTo(const RestCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineRest : public ::testing::TestWithParam<RestCase>
{
};

TEST_P(EngineRest, ShortcutsComeBackAndWhatFollowsDiffersOnlyAtRoundingLevel)
{
    const RestCase& c = GetParam();
    const Rendered rested = render(c.hq, c.settings, c.silence, true);
    const Rendered unrested = render(c.hq, c.settings, c.silence, false);

    // The tail fell exactly silent early enough that the loop rested for the last 10 s of the
    // silence; the signal came back.
    const size_t comeback = at(1.0 + c.silence);
    ASSERT_LT(rested.lastSound + at(DelayLoop::kRestSeconds + 10.0), comeback - at(1.0)) << rested.lastSound;
    EXPECT_GT(qzv::test::peak(rested.out[0], comeback), 0.1f);

    // In the last second of silence the loop's units left their work out while resting; without
    // the rest the filter's make-up gain never does (its state needs most of an hour to return to
    // exactly 0 dB).
    const auto grown = [](const Rendered& r, uint64_t QZV0052DSP::SilenceCounts::*m) {
        return r.after.*m - r.before.*m;
    };
    const uint64_t blocks = at(1.0) / kBlock;
    EXPECT_GT(grown(rested, &QZV0052DSP::SilenceCounts::limiterBlocks), blocks) << c.name;
    EXPECT_GT(grown(rested, &QZV0052DSP::SilenceCounts::lineReads), blocks) << c.name;
    // Both panners rest in every piece, where without the loop's rest their filters may not.
    EXPECT_GE(grown(rested, &QZV0052DSP::SilenceCounts::pannerPieces), 2 * blocks) << c.name;
    // The tape's saturation path too, where it has no oversampler (normal quality).
    if (c.hq == 0)
    {
        EXPECT_GT(rested.saturationAfter - rested.saturationBefore, blocks) << c.name;
    }
    const bool filterOn = c.settings.count(28) == 0 || c.settings.at(28) != 0.0f;
    if (filterOn)
    {
        EXPECT_GT(grown(rested, &QZV0052DSP::SilenceCounts::levelDetectorBlocks), blocks) << c.name;
        EXPECT_GT(grown(rested, &QZV0052DSP::SilenceCounts::makeUpBlocks), blocks) << c.name;
        EXPECT_EQ(grown(unrested, &QZV0052DSP::SilenceCounts::makeUpBlocks), 0u) << c.name;
    }

    // Up to the signal's return both are the same sample for sample (zeros after the tail); from
    // there they differ by rounding only.
    float largest = 0.0f;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (size_t t = 0; t < rested.out[ch].size(); ++t)
        {
            const float d = std::fabs(rested.out[ch][t] - unrested.out[ch][t]);
            if (t < comeback)
            {
                ASSERT_EQ(d, 0.0f) << c.name << " channel " << ch << " frame " << t;
            }
            largest = std::max(largest, d);
        }
    const double dbfs = largest > 0.0f ? 20.0 * std::log10(double(largest)) : -1000.0;
    RecordProperty("largest_difference_dbfs", std::to_string(dbfs));
    std::cout << c.name << ": largest difference after the rest " << double(largest) << " (" << dbfs << " dBFS)\n";
    EXPECT_LT(dbfs, -120.0) << c.name;
}

// The defaults (feedback 50 %, filter and tape on); the filter at its narrowest, whose make-up
// gain is far from 0 dB when the signal stops and takes over a minute to come back within
// LevelMatch::kRestDb; feedback 60 % with wobble and ping-pong between short lines; high
// quality with the filter off; lines placed binaurally, whose panners' all-pass chains rest too.
INSTANTIATE_TEST_SUITE_P(
    Settings, EngineRest,
    ::testing::Values(RestCase{"defaults", 0, {}, 85.0},
                      RestCase{"narrow_filter_no_feedback", 0, {{16, 0.0f}, {29, 100.0f}, {30, 3000.0f}}, 110.0},
                      RestCase{"feedback60_wobble_pingpong", 0,
                               {{16, 60.0f}, {26, 100.0f}, {4, 1.0f}, {2, 100.0f}, {7, 60.0f}}, 100.0},
                      RestCase{"hq_filter_off", 1, {{28, 0.0f}, {2, 200.0f}}, 40.0},
                      RestCase{"binaural_pans", 0,
                               {{16, 30.0f}, {2, 150.0f}, {7, 90.0f}, {32, 0.0f}, {35, -40.0f}, {36, 25.0f},
                                {39, 60.0f}, {40, 60.0f}},
                               85.0}));

} // namespace engine_rest

namespace engine_unheard {

using engine_rest::at;
using engine_rest::kBlock;

// Leaves the work out only where it cannot be heard, or does it all (the comparison).
struct FullWork
{
    FullWork() { qzv::silence::gEnabled.store(false); }
    ~FullWork() { qzv::silence::gEnabled.store(true); }
};

// Noise and clicks through changes that move each stage in and out of what it leaves out: the
// binaural amount and the pans from 0 % and back, the wobble on and off, whole-sample and
// fractional delay times, glide, in normal and high quality.
std::vector<std::vector<float>> render(uint32_t hq)
{
    auto dsp = std::make_unique<QZV0052DSP>(qzv::test::hostConfig(engine_rest::kRate, int32_t(kBlock)), hq);
    dsp->reset();
    dsp->setNonRealtime(true);
    dsp->mSpring.waitForLoader();
    const std::multimap<size_t, std::pair<uint32_t, float>> events = {
        {at(0.5), {39, 60.0f}},  {at(0.5), {40, 40.0f}},  {at(1.2), {35, -30.0f}}, {at(1.5), {39, 0.0f}},
        {at(1.9), {26, 70.0f}},  {at(2.4), {26, 0.0f}},   {at(2.6), {2, 333.0f}},  {at(2.6), {10, 97.0f}},
        {at(3.0), {39, 100.0f}}, {at(3.3), {32, 0.0f}},   {at(3.3), {36, 20.0f}},  {at(3.6), {39, 0.0f}},
        {at(3.6), {40, 0.0f}},   {at(3.9), {41, 0.0f}},   {at(3.9), {2, 500.0f}},  {at(4.2), {10, 120.0f}},
        {at(4.4), {26, 30.0f}},  {at(4.7), {26, 0.0f}},   {at(4.7), {39, 25.0f}},
    };
    const size_t frames = at(5.5);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.4f, 0.4f);
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    QZVAudioBuffer<float> in(2, kBlock), block(2, kBlock), sidechain(0, 0);
    auto next = events.begin();
    for (size_t s = 0; s < frames; s += kBlock)
    {
        const auto n = uint32_t(std::min<size_t>(kBlock, frames - s));
        for (; next != events.end() && next->first <= s; ++next)
            dsp->setParameter(next->second.first, true, next->second.second);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
            {
                const size_t t = s + i;
                in.getChannel(c)[i] = t % 24000 < 6000 ? u(rng) : (t % 24000 == 12000 ? 0.8f : 0.0f);
            }
        {
            vQZV_dazftzSentry guard;
            dsp->updateActiveState();
            dsp->process(in, block, sidechain, n, false);
            dsp->postProcess(block, n);
            dsp->clearBlockFlags();
        }
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(block.getChannel(c), n, out[c].begin() + long(s));
    }
    return out;
}

TEST(EngineUnheardWork, LeavingItOutGivesTheFullWorksOutput)
{
    for (uint32_t hq : {0u, 1u})
    {
        const auto with = render(hq);
        std::vector<std::vector<float>> without;
        {
            FullWork full;
            without = render(hq);
        }
        EXPECT_GT(qzv::test::peak(with[0]), 0.05f);
        for (uint32_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < with[c].size(); ++t)
                ASSERT_EQ(with[c][t], without[c][t]) << "hq " << hq << " channel " << c << " frame " << t;
    }
}

} // namespace engine_unheard
