// Silence shortcuts in the product engine (vector/QZVSilence.h): with them, a run of signal, long
// silence and parameter changes gives exactly the output it gives with every unit doing its full
// work; during long silence the units do leave their work out; and where the loop makes signal of
// its own from silence (Tape Lofi in high quality) the loop's units never do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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
namespace engine_silence {

using qzv::test::hostConfig;

constexpr double kRate = 48000.0;

// Turns the shortcuts off for its lifetime: the full work to compare against.
struct FullWork
{
    FullWork() { qzv::silence::gEnabled.store(false); }
    ~FullWork() { qzv::silence::gEnabled.store(true); }
};

// What happens at a frame: parameter values set before the block that starts there.
using Events = std::multimap<size_t, std::pair<uint32_t, float>>;

struct Rendered
{
    std::vector<std::vector<float>> out;
    // The engine's counts at every block start, and the frame each block starts at.
    std::vector<QZV0052DSP::SilenceCounts> counts;
    std::vector<size_t> starts;
};

// input: the two input channels. Blocks of `block` frames, events applied at the first block
// starting at or after their frame.
Rendered render(uint32_t hq, bool offline, uint32_t block, const std::vector<std::vector<float>>& input,
           const std::map<uint32_t, float>& settings, const Events& events)
{
    auto dsp = std::make_unique<QZV0052DSP>(hostConfig(kRate, int32_t(block)), hq);
    dsp->reset();
    dsp->setNonRealtime(offline);
    for (auto [i, v] : settings)
        dsp->setParameter(i, true, v);
    // In real time the spring stays silent until its responses are in: both runs start with them.
    dsp->mSpring.waitForLoader();

    QZVAudioBuffer<float> in(2, block), out(2, block), sidechain(0, 0);
    const size_t frames = input[0].size();
    Rendered r;
    r.out.assign(2, std::vector<float>(frames));
    auto next = events.begin();
    for (size_t s = 0; s < frames; s += block)
    {
        const auto n = uint32_t(std::min<size_t>(block, frames - s));
        for (; next != events.end() && next->first <= s; ++next)
            dsp->setParameter(next->second.first, true, next->second.second);
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(input[c].begin() + long(s), n, in.getChannel(c));
        r.counts.push_back(dsp->silenceCounts());
        r.starts.push_back(s);
        {
            vQZV_dazftzSentry guard;
            dsp->updateActiveState();
            dsp->process(in, out, sidechain, n, false);
            dsp->postProcess(out, n);
            dsp->clearBlockFlags();
        }
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(out.getChannel(c), n, r.out[c].begin() + long(s));
    }
    return r;
}

size_t at(double seconds)
{
    return size_t(seconds * kRate);
}

// Noise at a few levels in [from, to) of both channels.
void addNoise(std::vector<std::vector<float>>& x, size_t from, size_t to, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (size_t t = from; t < std::min(to, x[0].size()); ++t)
        for (auto& c : x)
            c[t] = u(rng) * (t % 4800 < 2400 ? 1.0f : 0.1f);
}

// The counts' growth over the blocks starting in [from, to).
QZV0052DSP::SilenceCounts growth(const Rendered& r, size_t from, size_t to)
{
    size_t a = 0, b = 0;
    for (size_t k = 0; k < r.starts.size(); ++k)
    {
        if (r.starts[k] <= from)
            a = k;
        if (r.starts[k] <= to)
            b = k;
    }
    const auto& x = r.counts[a];
    const auto& y = r.counts[b];
    return {y.springCalls - x.springCalls,
            y.equaliserCalls - x.equaliserCalls,
            y.lineWrites - x.lineWrites,
            y.lineReads - x.lineReads,
            y.limiterBlocks - x.limiterBlocks,
            y.companderBlocks - x.companderBlocks,
            y.levelDetectorBlocks - x.levelDetectorBlocks,
            y.makeUpBlocks - x.makeUpBlocks,
            y.pannerPieces - x.pannerPieces,
            y.loopStillBlocks - x.loopStillBlocks};
}

void expectSameOutput(const Rendered& a, const Rendered& b)
{
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < a.out[c].size(); ++t)
            ASSERT_EQ(a.out[c][t], b.out[c][t]) << "channel " << c << " frame " << t << " (" << double(t) / kRate
                                                << " s)";
}

struct SilenceCase
{
    uint32_t hq;
    bool offline;
    uint32_t block;
};

// Printed as "hq1_realtime_block256", which ctest's discovered names take, rather than as the
// struct's raw bytes, whose padding differs from build to build.
void PrintTo(const SilenceCase& c, std::ostream* os)
{
    *os << "hq" << c.hq << (c.offline ? "_offline" : "_realtime") << "_block" << c.block;
}

class EngineSilence : public ::testing::TestWithParam<SilenceCase>
{
};

// Half a second of noise, silence until every ring has been silent for longer than it is long,
// then changes of delay time, feedback, wobble, spring amount and mix inside the silence, a click,
// more silence, more changes and noise again: the output is the same with and without the
// shortcuts, and the shortcuts did engage in the silence.
TEST_P(EngineSilence, SignalSilenceAndChangesGiveTheSameOutputAsTheFullWork)
{
    const SilenceCase c = GetParam();
    // Exact silence takes as long as the repeats need to fall below the smallest float: without
    // feedback a few seconds (the echo, the spring's tail and the filter's), then the 8 s rings.
    const double seconds = 30.0;
    std::vector<std::vector<float>> x(2, std::vector<float>(at(seconds), 0.0f));
    addNoise(x, 0, at(0.5), 1);
    // Spring on with an amount, so its tail rings into the lines, no feedback yet, wobble.
    const std::map<uint32_t, float> settings = {{15, 40.0f}, {16, 0.0f}, {26, 60.0f}, {18, 60.0f}};
    Events events;
    const double changes = seconds - 12.0;
    events.insert({at(changes), {2, 400.0f}});      // A Time
    events.insert({at(changes), {16, 120.0f}});     // Feedback
    events.insert({at(changes + 0.2), {26, 150.0f}}); // Wobble
    events.insert({at(changes + 0.4), {15, 80.0f}});  // Spring Amount
    events.insert({at(changes + 0.6), {18, 30.0f}});  // Mix
    events.insert({at(changes + 0.8), {16, 40.0f}});  // Feedback back below 100 %
    x[0][at(changes + 1.0)] = 0.7f;                  // a click
    x[1][at(changes + 1.0) + 17] = -0.4f;
    events.insert({at(seconds - 1.0), {7, 300.0f}}); // B Time
    events.insert({at(seconds - 1.0), {26, 0.0f}});  // Wobble off
    addNoise(x, at(seconds - 0.7), at(seconds), 2);

    const Rendered with = render(c.hq, c.offline, c.block, x, settings, events);
    Rendered without;
    {
        FullWork full;
        without = render(c.hq, c.offline, c.block, x, settings, events);
    }
    expectSameOutput(with, without);

    // The noise and every echo of it are long gone by the last second before the changes: the
    // output there is silent, and each unit left its work out.
    const QZV0052DSP::SilenceCounts quiet = growth(with, at(changes - 1.0), at(changes));
    EXPECT_GT(quiet.springCalls, 0u);
    EXPECT_GT(quiet.equaliserCalls, 0u);
    EXPECT_GT(quiet.lineWrites, 0u);
    EXPECT_GT(quiet.lineReads, 0u);
    EXPECT_GT(quiet.limiterBlocks, 0u);
    EXPECT_GT(quiet.companderBlocks, 0u);
    EXPECT_GT(quiet.levelDetectorBlocks, 0u);
    EXPECT_GT(quiet.pannerPieces, 0u);
    // In normal quality the loop ran still, its rings of zeros left as they were.
    if (c.hq == 0)
    {
        EXPECT_GT(quiet.loopStillBlocks, 0u);
    }
    for (uint32_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ(qzv::test::peak(with.out[ch], at(changes - 1.0), at(changes)), 0.0f);
    // While the noise plays, the lines' rings take it and are read in full.
    const QZV0052DSP::SilenceCounts playing = growth(with, at(0.1), at(0.5));
    EXPECT_EQ(playing.lineReads, 0u);
    EXPECT_EQ(playing.springCalls, 0u);
    // The full work's counts never move.
    EXPECT_EQ(without.counts.back().lineReads, 0u);
    EXPECT_EQ(without.counts.back().springCalls, 0u);
    EXPECT_EQ(without.counts.back().limiterBlocks, 0u);
    EXPECT_EQ(without.counts.back().companderBlocks, 0u);
    EXPECT_EQ(without.counts.back().equaliserCalls, 0u);
    EXPECT_EQ(without.counts.back().lineWrites, 0u);
    EXPECT_EQ(without.counts.back().levelDetectorBlocks, 0u);
    EXPECT_EQ(without.counts.back().makeUpBlocks, 0u);
}

// A host that feeds silence from the start, as one with its transport stopped does: from the first
// blocks on every unit leaves its work out, the filter's make-up gain too (it never had a level
// difference to make up, where after a signal it takes minutes to return exactly to 0 dB), and the
// output is zeros, as with the full work.
TEST(EngineSilence, SilenceFromTheStartLeavesTheWorkOut)
{
    for (uint32_t hq : {0u, 1u})
    {
        const double seconds = 3.0;
        const std::vector<std::vector<float>> x(2, std::vector<float>(at(seconds), 0.0f));
        const Rendered with = render(hq, false, 256, x, {}, {});
        Rendered without;
        {
            FullWork full;
            without = render(hq, false, 256, x, {}, {});
        }
        expectSameOutput(with, without);
        const QZV0052DSP::SilenceCounts late = growth(with, at(1.0), at(seconds));
        const size_t blocks = size_t(at(seconds) - at(1.0)) / 256;
        // The spring's four convolvers in every call, everything else in (nearly) every sub-block.
        EXPECT_GE(late.springCalls, 4 * blocks) << "hq " << hq;
        EXPECT_GT(late.equaliserCalls, blocks) << "hq " << hq;
        EXPECT_GT(late.lineWrites, blocks) << "hq " << hq;
        EXPECT_GT(late.lineReads, blocks) << "hq " << hq;
        EXPECT_GT(late.limiterBlocks, blocks) << "hq " << hq;
        EXPECT_GT(late.companderBlocks, blocks) << "hq " << hq;
        EXPECT_GT(late.levelDetectorBlocks, blocks) << "hq " << hq;
        EXPECT_GT(late.makeUpBlocks, blocks) << "hq " << hq;
        for (uint32_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ(qzv::test::peak(with.out[ch]), 0.0f);
    }
}

// Real time and offline, normal and high quality, the host block of the performance figures and
// one that splits the loop's sub-blocks unevenly.
INSTANTIATE_TEST_SUITE_P(Cases, EngineSilence,
                         ::testing::Values(SilenceCase{0, false, 256}, SilenceCase{0, true, 256},
                                           SilenceCase{0, false, 100}, SilenceCase{1, false, 256},
                                           SilenceCase{1, true, 200}));

// Lines placed by the panners (positions, binaural amounts and spread, ping-pong and wobble, high
// quality): once the echoes are gone the panners rest too, and so does the whole engine; then,
// inside the silence, a pan moves, the binaural amount changes and the hold goes on and off, a
// click follows, noise, and (offline) the spring is raised: the output is the same as with the full
// work, and the panners and the loop did rest before the changes.
TEST(EngineSilence, PannedLinesRestAndWakeAsTheFullWork)
{
    struct PanCase
    {
        uint32_t hq;
        bool offline;
        uint32_t block;
        std::map<uint32_t, float> settings;
    };
    const std::map<uint32_t, float> binaural = {{16, 0.0f}, {32, 0.0f}, {35, -40.0f}, {36, 25.0f}, {39, 60.0f},
                                                {40, 60.0f}};
    // Short lines, so that the repeats fall exactly silent within seconds.
    const std::map<uint32_t, float> pingPong = {{16, 20.0f}, {4, 1.0f}, {26, 80.0f}, {2, 100.0f}, {7, 60.0f},
                                                {32, 0.0f},  {35, 70.0f}, {39, 100.0f}};
    for (const PanCase& c : {PanCase{0, false, 256, binaural}, PanCase{1, true, 200, binaural},
                             PanCase{0, true, 256, binaural}, PanCase{0, false, 100, pingPong},
                             PanCase{1, false, 256, pingPong}})
    {
        const double seconds = 20.0;
        std::vector<std::vector<float>> x(2, std::vector<float>(at(seconds), 0.0f));
        // Offline, seconds of noise: the spring's recording of it must be gone when it is raised.
        addNoise(x, 0, at(c.offline ? 3.0 : 0.5), 5);
        const double changes = seconds - 3.0;
        Events events;
        events.insert({at(changes), {35, -80.0f}});      // A Panner, gliding there
        events.insert({at(changes + 0.2), {39, 30.0f}}); // Pan Binaural Amount
        events.insert({at(changes + 0.4), {21, 1.0f}});  // Infinite Hold
        events.insert({at(changes + 0.8), {21, 0.0f}});
        x[0][at(changes + 1.0)] = 0.7f;
        addNoise(x, at(seconds - 0.8), at(seconds), 6);
        // Offline, the spring raised at last brings the tail of what it recorded while it rested
        // (in real time its catch-up takes its own time).
        if (c.offline)
            events.insert({at(seconds - 0.4), {15, 50.0f}});

        const Rendered with = render(c.hq, c.offline, c.block, x, c.settings, events);
        Rendered without;
        {
            FullWork full;
            without = render(c.hq, c.offline, c.block, x, c.settings, events);
        }
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " block " << c.block << " ping-pong "
                                        << c.settings.count(4));
        expectSameOutput(with, without);
        const QZV0052DSP::SilenceCounts quiet = growth(with, at(changes - 1.0), at(changes));
        EXPECT_GT(quiet.pannerPieces, 0u);
        if (c.hq == 0)
        {
            EXPECT_GT(quiet.loopStillBlocks, 0u);
        }
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(qzv::test::peak(with.out[ch], at(changes - 1.0), at(changes)), 0.0f);
            EXPECT_GT(qzv::test::peak(with.out[ch], at(changes + 1.0)), 0.0f);
        }
        EXPECT_EQ(without.counts.back().pannerPieces, 0u);
        EXPECT_EQ(without.counts.back().loopStillBlocks, 0u);
    }
}

// Loud repeats far above unity feedback, then the kills, the hold and silence: the feedback
// limiter and the compander are deep in their work when their input falls silent at once (a kill
// clears the rings), and the buffer switch copies a ring; each must take up again exactly where
// the full work would. Offline only: at a tape amount other than the default, real time designs
// the tape's curves off the audio thread in their own time, so no two real-time runs are alike.
TEST(EngineSilence, KillsAndHoldAtLoudFeedbackGiveTheSameOutputAsTheFullWork)
{
    const double seconds = 28.0;
    std::vector<std::vector<float>> x(2, std::vector<float>(at(seconds), 0.0f));
    addNoise(x, 0, at(1.0), 3);
    for (auto& c : x)
        for (float& v : c)
            v *= 2.0f;
    x[0][at(2.5)] = 0.9f;
    addNoise(x, at(4.0), at(4.2), 4);
    x[1][at(seconds - 3.0)] = 0.6f;
    const std::map<uint32_t, float> settings = {{16, 150.0f}, {24, 200.0f}, {18, 100.0f}, {15, 30.0f}};
    Events events;
    events.insert({at(1.0), {19, 1.0f}}); // Kill All
    events.insert({at(2.0), {19, 0.0f}});
    events.insert({at(3.0), {20, 1.0f}}); // Kill Feedback
    events.insert({at(3.5), {20, 0.0f}});
    events.insert({at(5.0), {21, 1.0f}}); // Infinite Hold
    events.insert({at(6.0), {21, 0.0f}});
    events.insert({at(6.5), {19, 1.0f}}); // Kill All, then silence
    events.insert({at(7.5), {19, 0.0f}});
    events.insert({at(7.5), {16, 0.0f}}); // without feedback, so that the spring's tail dies away
    for (bool offline : {true})
    {
        const Rendered with = render(0, offline, 256, x, settings, events);
        Rendered without;
        {
            FullWork full;
            without = render(0, offline, 256, x, settings, events);
        }
        expectSameOutput(with, without);
        const QZV0052DSP::SilenceCounts quiet = growth(with, at(seconds - 4.0), at(seconds - 3.0));
        EXPECT_GT(quiet.limiterBlocks, 0u);
        EXPECT_GT(quiet.companderBlocks, 0u);
        EXPECT_GT(quiet.lineReads, 0u);
    }
}

// Tape Lofi in high quality makes a faint signal of silence inside the loop. Once it has come
// round, the loop's rings never hold only zeros again: the lines read in full, and the limiter and
// the compander, which hear it, keep their full work; the output is not silent, and it is the same
// as with the shortcuts off. (What still hears exact zeros may leave its work out: the spring in
// front of the lines, and the standby ring that takes only the silent input.)
TEST(EngineSilence, LofiInHighQualityKeepsTheLoopWorking)
{
    const double seconds = 14.0;
    std::vector<std::vector<float>> x(2, std::vector<float>(at(seconds), 0.0f));
    const std::map<uint32_t, float> settings = {{25, 100.0f}, {26, 100.0f}};
    // Offline: in real time a lofi curve is designed beside the blocks, in its own time, so two
    // real-time runs need not match whatever the shortcuts do.
    const Rendered with = render(1, true, 64, x, settings, {});
    Rendered without;
    {
        FullWork full;
        without = render(1, true, 64, x, settings, {});
    }
    expectSameOutput(with, without);
    const QZV0052DSP::SilenceCounts late = growth(with, at(2.0), at(seconds));
    EXPECT_EQ(late.lineReads, 0u);
    EXPECT_EQ(late.limiterBlocks, 0u);
    EXPECT_EQ(late.companderBlocks, 0u);
    EXPECT_GT(late.springCalls, 0u);
    for (uint32_t ch = 0; ch < 2; ++ch)
        EXPECT_GT(qzv::test::peak(with.out[ch], at(seconds - 2.0)), 0.0f);
}

} // namespace engine_silence
