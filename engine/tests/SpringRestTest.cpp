// The spring at rest: while its send and add-dry are 0 its convolvers do not run, and raising it
// brings them back to what they would have held had they run all along. What the user hears is
// compared bit for bit against a spring that never rests (the silence shortcuts off), through
// rests long and short, calls of every length and the rates whose responses are resampled; in real
// time the audio thread's own part of a catch-up stays within two blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/SpringReverb.h"
#include "engine/tests/SpringFirstRaise.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV_dazftzSentry.h"

namespace spring_rest {

// What happens before the call that starts at or after a frame: the send and add-dry targets.
struct Change
{
    double seconds;
    float send;
    float addDry;
};

struct Heard
{
    std::vector<float> lines[2], dry[2];
    uint32_t convolvingCalls = 0;
    uint32_t restBlocks = 0;
};

// Noise with silent stretches into the lines and a steady tone into the dry path, in calls of
// random length up to block (seeded, the same for every run); offline unless realTime.
// quiet: seconds from and to which the lines' input is zeros. ownerRests: calls of zeros into lines
// that the resting spring would only record go through restBlock, as the engine makes them at rest.
Heard play(double rate, uint32_t block, double seconds, const std::vector<Change>& changes, bool fullWork,
           bool realTime = false, std::pair<double, double> quiet = {0.0, 0.0}, bool ownerRests = false)
{
    struct Full
    {
        bool on;
        explicit Full(bool f) : on(f)
        {
            if (on)
                qzv::silence::gEnabled.store(false);
        }
        ~Full()
        {
            if (on)
                qzv::silence::gEnabled.store(true);
        }
    } full(fullWork);
    auto registry = std::make_shared<QZVResetter>();
    SpringReverb spring(QZVAudioConfig{int32_t(block), rate, registry, 0});
    spring.startLoader(rate);
    spring.waitForLoader();
    EXPECT_TRUE(spring.isLoaded());
    spring.setMayWait(!realTime);

    const auto frames = size_t(seconds * rate);
    Heard h;
    for (auto& c : h.lines)
        c.resize(frames);
    for (auto& c : h.dry)
        c.resize(frames);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::uniform_int_distribution<uint32_t> length(1, block);
    QZVAudioBuffer<float> lines(2, block), dry(2, block);
    size_t next = 0;
    vQZV_dazftzSentry guard;
    for (size_t t = 0; t < frames;)
    {
        const auto n = uint32_t(std::min<size_t>(frames - t, (t / block) % 3 == 0 ? block : length(rng)));
        for (; next < changes.size() && size_t(changes[next].seconds * rate) <= t; ++next)
        {
            spring.mSend.setRampTime(1.0f, 200.0f);
            spring.mSend.setTarget(changes[next].send, 0.25f);
            spring.mAddDry.setRampTime(1.0f, 200.0f);
            spring.mAddDry.setTarget(changes[next].addDry, 0.25f);
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            const size_t f = t + i;
            const bool loud = (f / size_t(rate * 0.7)) % 3 != 2 &&
                              !(double(f) >= quiet.first * rate && double(f) < quiet.second * rate);
            for (uint32_t c = 0; c < 2; ++c)
            {
                lines.getChannel(c)[i] = loud ? u(rng) : 0.0f;
                dry.getChannel(c)[i] = 0.1f * std::sin(0.01f * float(f) + float(c));
            }
        }
        const bool zeros = qzv::silence::isAllZero(lines.getChannel(0), n) && qzv::silence::isAllZero(lines.getChannel(1), n);
        if (ownerRests && zeros && spring.restsOnZeros())
        {
            spring.restBlock(n);
            ++h.restBlocks;
        }
        else
            spring.process(lines, dry, n);
        h.convolvingCalls += spring.convolving() ? 1 : 0;
        for (uint32_t c = 0; c < 2; ++c)
        {
            std::copy_n(lines.getChannel(c), n, h.lines[c].begin() + long(t));
            std::copy_n(dry.getChannel(c), n, h.dry[c].begin() + long(t));
        }
        t += n;
    }
    return h;
}

void expectSame(const Heard& a, const Heard& b, double rate)
{
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < a.lines[c].size(); ++t)
        {
            ASSERT_EQ(a.lines[c][t], b.lines[c][t]) << "line " << c << " at " << double(t) / rate << " s";
            ASSERT_EQ(a.dry[c][t], b.dry[c][t]) << "dry " << c << " at " << double(t) / rate << " s";
        }
}

struct RestCase
{
    double rate;
    uint32_t block;
};

void PrintTo(const RestCase& c, std::ostream* os)
{
    *os << "rate" << c.rate << "_block" << c.block;
}

class SpringRest : public ::testing::TestWithParam<RestCase>
{
};

// At rest from the start, raised after more than a long response's length (the tails' spectra
// come from the kept input), lowered and raised again a quarter of a second later (the convolvers
// continue from where they rested), lowered again and raised before a long response has passed;
// the add-dry alone raised once.
TEST_P(SpringRest, RaisingGivesTheBitsOfASpringThatNeverRested)
{
    const RestCase c = GetParam();
    const std::vector<Change> changes = {
        {7.3, 0.6f, 0.0f}, {8.1, 0.0f, 0.0f}, {8.35, 0.8f, 0.3f}, {9.0, 0.0f, 0.0f},
        {11.7, 0.5f, 0.0f}, {12.4, 0.0f, 0.0f}, {13.0, 0.0f, 0.4f},
    };
    const double seconds = 14.0;
    const Heard resting = play(c.rate, c.block, seconds, changes, false);
    const Heard never = play(c.rate, c.block, seconds, changes, true);
    expectSame(resting, never, c.rate);
    // The spring did rest, and it did sound.
    EXPECT_LT(resting.convolvingCalls, never.convolvingCalls / 2);
    double wet = 0.0;
    for (size_t t = size_t(7.5 * c.rate); t < size_t(8.0 * c.rate); ++t)
        wet += std::fabs(double(resting.lines[0][t]));
    EXPECT_GT(wet, 1.0);
}

// Seconds of noise while the spring rests, then silence that an owner at rest hands over as calls
// of zeros for longer than the recording holds (it then takes the zeros as a count), then noise
// again and the spring raised: it brings the same bits as a spring that never rested (nothing of
// the first noise, which the zeros replaced in the recording).
TEST(SpringRestOwner, ZerosHandedOverAtRestGiveTheBitsOfASpringThatNeverRested)
{
    const double rate = 48000.0;
    const std::vector<Change> changes = {{48.0, 0.6f, 0.3f}};
    const double seconds = 49.5;
    const Heard resting = play(rate, 256, seconds, changes, false, false, {16.0, 48.0}, true);
    const Heard never = play(rate, 256, seconds, changes, true, false, {16.0, 48.0}, true);
    expectSame(resting, never, rate);
    EXPECT_GT(resting.restBlocks, 0u);
    EXPECT_EQ(never.restBlocks, 0u);
    // The spring sounds once raised.
    EXPECT_GT(resting.convolvingCalls, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpringRest,
                         ::testing::Values(RestCase{48000.0, 256}, RestCase{44100.0, 128}, RestCase{32000.0, 512},
                                           RestCase{96000.0, 64}));

// In real time the catch-up runs beside the audio thread, which replays at most two blocks of it
// itself, in one call, and holds the send at 0 until then; afterwards the spring plays.
TEST(SpringRestRealTime, RaisingLeavesTheAudioThreadAtMostTwoBlocksOfTheCatchUp)
{
    const double rate = 48000.0;
    const uint32_t block = 128;
    auto registry = std::make_shared<QZVResetter>();
    SpringReverb spring(QZVAudioConfig{int32_t(block), rate, registry, 0});
    spring.startLoader(rate);
    spring.waitForLoader();
    spring.setMayWait(false);
    QZVAudioBuffer<float> lines(2, block), dry(2, block);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    auto call = [&] {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
            {
                lines.getChannel(c)[i] = u(rng);
                dry.getChannel(c)[i] = 0.0f;
            }
        spring.process(lines, dry, block);
    };
    // Eight seconds at rest: a catch-up reads the tails' spectra and replays half a second.
    for (uint32_t b = 0; b < uint32_t(8.0 * rate / block); ++b)
        call();
    ASSERT_FALSE(spring.convolving());
    const uint32_t before = spring.catchUpWork().catchUps;
    spring.mSend.setRampTime(1.0f, 200.0f);
    spring.mSend.setTarget(0.7f, 0.25f);
    uint32_t calls = 0;
    uint64_t most = 0;
    bool sounded = false;
    // Paced like a live host (a block's time between calls; the catch-up must outrun real time,
    // not a test loop), and bounded: 5000 calls, thirteen seconds.
    while (!spring.convolving() && calls < 5000)
    {
        call();
        ++calls;
        most = std::max(most, spring.catchUpWork().replayedHere);
        if (!spring.convolving())
        {
            EXPECT_EQ(spring.mSend.mValue, 0.0f) << "the send moved before the catch-up was done";
            for (uint32_t i = 0; i < block; ++i)
                ASSERT_EQ(spring.mBuffer.getChannel(0)[i], 0.0f);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(1e6 * block / rate)));
    }
    ASSERT_TRUE(spring.convolving()) << "the catch-up never finished";
    EXPECT_GT(calls, 1u) << "the whole catch-up ran in the raising call";
    EXPECT_LE(most, spring.inlineReplayLimit());
    EXPECT_GT(spring.catchUpWork().catchUps, before);
    EXPECT_GT(spring.catchUpWork().historyPeriods, 0u);
    for (int b = 0; b < 50; ++b)
    {
        call();
        for (uint32_t i = 0; i < block; ++i)
            sounded = sounded || spring.mBuffer.getChannel(0)[i] != 0.0f;
    }
    EXPECT_TRUE(sounded);
}

// The first raise builds the convolvers (on the lane in real time when the layout's spare set is
// gone) and brings the bits of a spring that never rested; here under the thread sanitizer too.
TEST(SpringRestRealTime, FirstRaiseAfterRestingFromTheStartPlaysTheBitsOfASpringThatNeverRested)
{
    spring_first_raise::checkFirstRaiseAfterRestingFromTheStart();
}

} // namespace spring_rest
