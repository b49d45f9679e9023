// The feedback path as a listener hears it: the level and place of every repeat of both lines,
// Infinite Hold and Spring Hold, Kill All and Kill Feedback, decay matching between lines of
// different times, ping-pong, the length of the feedback ramp and the limiter at the largest
// feedback. Everything is measured from the engine's output samples (peaks at the times the
// repeats are due, ratios between them); the expected figures follow from the documented rules,
// written out beside each row.
//
// Set-up shared by every row: 48 kHz, blocks of 256, "BPM Free" at 120 with multiplier 1 (a beat
// is 24000 frames, a line time of 250 thousandths 6000 frames), wet only, no tape, filter, spring
// or quantisation; line A hard left (output channel 0), line B hard right (channel 1), A hears the
// left input and B the right one. Normal quality: there every delay is a whole number of frames and
// a click stays a click, so each repeat's level is its largest sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"

namespace feedback_path_test {

using namespace engine_parameter;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr double kBeat = 24000.0; // frames of one beat at 120 BPM
// Small enough that the limiter leaves a single repeat alone (its gain for 0.1 is 0.9996 of
// unity after the attack that one sample allows), large enough to stand far above rounding.
constexpr float kClick = 0.1f;

size_t framesOf(float thousandths)
{
    return size_t(std::lround(double(thousandths) / 1000.0 * kBeat));
}

// The smoothed values start from rest and end at rest: progress u of a ramp gives 3u^2 - 2u^3 of
// the way.
double smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

struct Engine
{
    std::unique_ptr<QZV0052DSP> dsp;
    QZVAudioBuffer<float> in{2, kBlock};
    QZVAudioBuffer<float> out{2, kBlock};
    QZVAudioBuffer<float> sidechain{0, 0};

    Engine() : dsp(std::make_unique<QZV0052DSP>(qzv::test::hostConfig(kRate, kBlock), 0))
    {
        dsp->reset();
        // Rendered as a host's offline bounce is: a spring woken from its rest (Spring Hold here)
        // catches up within the block that wakes it, where in real time it would catch up in the
        // background and join a few milliseconds later, so every run hears the same.
        dsp->setNonRealtime(true);
        const std::map<uint32_t, float> clean = {
            {kTempoMode, 1.0f},      {kTempoBpm, 120.0f},    {kMultiplierDiscrete, 2.0f}, {kMultiplierMode, 0.0f},
            {kAQuantization, 0.0f},  {kBQuantization, 0.0f}, {kFeedback, 0.0f},           {kMix, 100.0f},
            {kTapeOnOff, 0.0f},      {28, 0.0f} /* Filter On/Off */,                       {kSpringAmount, 0.0f},
            {kSpringOnOff, 0.0f},    {kAPanner, -100.0f},    {kBPanner, 100.0f},          {kPanBinaural, 0.0f},
            {kPanSpread, 0.0f},      {kPingPong, 0.0f},      {kAOnOff, 1.0f},             {kBOnOff, 1.0f},
            {kAInputMode, 0.0f},     {kBInputMode, 0.0f},
        };
        for (auto [i, v] : clean)
            set(i, v);
    }

    void set(uint32_t index, float value) { dsp->setParameter(index, true, value); }

    void block(uint32_t n) { qzv::test::runBlock(*dsp, in, out, sidechain, n); }
};

// A parameter change at the start of the block that begins at frame.
struct Event
{
    size_t frame;
    uint32_t index;
    float value;
};

// An input of kClick at frame on one line's input channel (0: line A's, 1: line B's).
struct Click
{
    size_t frame;
    uint32_t line;
};

struct Settings
{
    float timeA = 250.0f;
    float timeB = 500.0f;
    float sync = 100.0f;
    float feedback = 50.0f;
    float pingPong = 0.0f;
};

// Runs frames of input through a fresh engine; returns both output channels.
std::vector<std::vector<float>> render(const Settings& s, const std::vector<Click>& clicks,
                                       const std::vector<Event>& events, size_t frames,
                                       const std::vector<std::vector<float>>* input = nullptr)
{
    Engine e;
    e.set(kATime, s.timeA);
    e.set(kBTime, s.timeB);
    e.set(kABTimeSync, s.sync);
    e.set(kFeedback, s.feedback);
    e.set(kPingPong, s.pingPong);
    // The responses in before the first block, as an offline render has them.
    e.dsp->mSpring.waitForLoader();
    std::vector<std::vector<float>> output(2, std::vector<float>(frames, 0.0f));
    for (size_t s0 = 0; s0 < frames; s0 += kBlock)
    {
        const auto n = uint32_t(std::min<size_t>(kBlock, frames - s0));
        for (const Event& ev : events)
            if (ev.frame >= s0 && ev.frame < s0 + n)
                e.set(ev.index, ev.value);
        for (uint32_t c = 0; c < 2; ++c)
        {
            float* x = e.in.getChannel(c);
            std::fill(x, x + kBlock, 0.0f);
            if (input != nullptr)
                std::copy_n((*input)[c].begin() + long(s0), n, x);
        }
        for (const Click& k : clicks)
            if (k.frame >= s0 && k.frame < s0 + n)
                e.in.getChannel(k.line)[k.frame - s0] += kClick;
        e.block(n);
        for (uint32_t c = 0; c < 2; ++c)
            std::copy_n(e.out.getChannel(c), n, output[c].begin() + long(s0));
    }
    return output;
}

// What one click of each line sounds like at its first echo, without feedback: the unit every
// level below is measured in (the pan law's gain at the hard pans times kClick).
struct Unit
{
    double line[2];
};

const Unit& unit()
{
    static const Unit u = [] {
        Unit made{};
        const auto out = render(Settings{250.0f, 250.0f, 100.0f, 0.0f, 0.0f}, {{0, 0}, {0, 1}}, {}, 6400);
        for (uint32_t c = 0; c < 2; ++c)
            made.line[c] = double(qzv::test::peak(out[c], 5990, 6010));
        return made;
    }();
    return u;
}

// What a listener hears around a frame on one line, in units of a clean first echo. A level of 0
// asks for silence within kQuiet frames either side; a negative level -r asks for r times the
// level of the line's previous probe in the row (a ratio between repeats). A spread probe asks
// for a sound that is no click: its largest sample near the frame at most `level`, and at least
// `tolerance` of a click's energy within the kSpread frames that follow.
struct Probe
{
    uint32_t line;
    size_t frame;
    double level;
    double tolerance;
    const char* what;
    bool spread = false;
};
constexpr size_t kSpread = 4800;

// A repeat is looked for this close to the frame it is due at; silence is checked this far around.
constexpr size_t kNear = 3;
constexpr size_t kQuiet = 200;

struct Row
{
    const char* behaviour;
    Settings settings;
    std::vector<Click> clicks;
    std::vector<Event> events;
    std::vector<Probe> probes;
    size_t frames;
};

// Repeats k = 1..last of a line's click at frame `from`, each delay frames after the one before,
// the line losing `gain` a pass: level gain^(k-1). slack widens the tolerance for gains that the
// rule gives only about (decay matching).
void addRepeats(std::vector<Probe>& probes, uint32_t line, size_t from, size_t delay, double gain, int last,
                double slack)
{
    for (int k = 1; k <= last; ++k)
    {
        const double level = std::pow(gain, k - 1);
        probes.push_back({line, from + size_t(k) * delay, level, 0.004 + slack * level, "repeat"});
    }
}

std::string describe(const Row& row, const Probe& p)
{
    char text[240];
    std::snprintf(text, sizeof text, "%s: line %c at frame %zu (%s)", row.behaviour, p.line == 0 ? 'A' : 'B',
                  p.frame, p.what);
    return text;
}

// The level of the repeat due at frame, in units of a clean first echo, and where its largest
// sample is.
struct Heard
{
    double level;
    size_t at;
};

Heard heardAt(const std::vector<float>& x, size_t frame, double unit)
{
    const size_t at = qzv::test::peakIndex(x, frame - kNear, frame + kNear + 1);
    return {double(std::fabs(x[at])) / unit, at};
}

void check(const Row& row)
{
    const auto out = render(row.settings, row.clicks, row.events, row.frames);
    double previous[2] = {0.0, 0.0};
    for (const Probe& p : row.probes)
    {
        const std::vector<float>& x = out[p.line];
        ASSERT_LT(p.frame + kQuiet, x.size()) << describe(row, p);
        ASSERT_GT(p.frame, kQuiet) << describe(row, p);
        if (p.spread)
        {
            const double largest = double(qzv::test::peak(x, p.frame - kNear, p.frame + kNear + 1)) / unit().line[p.line];
            double energy = 0.0;
            for (size_t i = p.frame; i < p.frame + kSpread && i < x.size(); ++i)
                energy += double(x[i]) * double(x[i]);
            energy /= unit().line[p.line] * unit().line[p.line];
            EXPECT_LT(largest, p.level) << describe(row, p);
            EXPECT_GT(energy, p.tolerance) << describe(row, p);
            continue;
        }
        if (p.level == 0.0)
        {
            const double heard = double(qzv::test::peak(x, p.frame - kQuiet, p.frame + kQuiet)) / unit().line[p.line];
            EXPECT_LT(heard, p.tolerance) << describe(row, p);
            previous[p.line] = heard;
            continue;
        }
        const Heard h = heardAt(x, p.frame, unit().line[p.line]);
        if (p.level < 0.0)
            EXPECT_NEAR(h.level / previous[p.line], -p.level, p.tolerance == 0.0 ? 0.01 : p.tolerance)
                << describe(row, p) << ": " << h.level << " after " << previous[p.line];
        else
            EXPECT_NEAR(h.level, p.level, p.tolerance) << describe(row, p);
        // Whole frames at 48 kHz put every repeat exactly on its frame.
        EXPECT_EQ(h.at, p.frame) << describe(row, p);
        previous[p.line] = h.level;
    }
}

// ---------------------------------------------------------------------------------------------
// The rows

// Steady feedback: each line's repeats fall by its feedback gain a pass. Below 100 % the longer
// line's gain is the feedback raised to (longer / shorter), so that both fall at the same rate
// per frame; the rule counts each delay from the line's shortest delay, which raises that power
// by up to 5 % here: the matched gains are checked to that.
Row steadyRepeats(const char* behaviour, float timeA, float timeB, float sync, float feedback, double gainA,
                  double gainB, size_t frames, size_t from = 0)
{
    Row row{behaviour, Settings{timeA, timeB, sync, feedback, 0.0f}, {{from, 0}, {from, 1}}, {}, {}, frames};
    const size_t dA = framesOf(timeA);
    const size_t dB = sync == 0.0f ? dA : framesOf(timeB);
    const double fb = double(feedback) / 100.0;
    addRepeats(row.probes, 0, from, dA, gainA, int((frames - from - kQuiet - 1) / dA), gainA == fb ? 0.002 : 0.05);
    addRepeats(row.probes, 1, from, dB, gainB, int((frames - from - kQuiet - 1) / dB), gainB == fb ? 0.002 : 0.05);
    return row;
}

Row killAllReleasedAfterTheFade()
{
    // Kill All from 10752 to 17408 at 80 %. Both lines fade out over 75 ms (3600 frames, from rest
    // to rest), so A's second repeat and B's first echo at 12000, 1248 frames into the fade, come
    // at 1 - smoothstep(1248 / 3600) of their level. Once silent both lines are cleared: what they
    // held (A's third repeat due at 18000, B's second at 24000) never sounds, though both are open
    // again by then. New input after the release repeats as before.
    Row row{"Kill All, released soon after: both lines faded, cleared, and back",
            Settings{250, 500, 100, 80, 0},
            {{0, 0}, {0, 1}, {40000, 0}, {40000, 1}},
            {{10752, kKillAll, 1.0f}, {17408, kKillAll, 0.0f}},
            {},
            65000};
    const double fade = 1.0 - smoothstep(1248.0 / 3600.0);
    row.probes = {
        {0, 6000, 1.0, 0.004, "first echo"},
        {0, 12000, 0.8 * fade, 0.02, "second repeat, in the fade"},
        {1, 12000, fade, 0.02, "first echo, in the fade"},
        {0, 18000, 0.0, 1e-4, "cleared"},
        {0, 24000, 0.0, 1e-4, "cleared"},
        {1, 24000, 0.0, 1e-4, "cleared"},
        {0, 46000, 1.0, 0.004, "new input after the release"},
        {0, 52000, 0.8, 0.006, "its repeat: the feedback is back"},
        {1, 52000, 1.0, 0.004, "new input after the release"},
        {1, 64000 - kQuiet - 1, 0.0, 1e-4, "nothing between"},
    };
    return row;
}

Row killAllHeld()
{
    // Kill All held from 13056 to 40192: silence throughout, for what was in the lines and for a
    // click at 20000 (its echoes at 26000 and 32000 are killed, and with the loop shut it is never
    // repeated). After the release the gate re-opens over 0.5 s; a click at 70000 repeats as before.
    Row row{"Kill All, held: silence, nothing fed back, new input repeats after the release",
            Settings{250, 500, 100, 80, 0},
            {{0, 0}, {0, 1}, {20000, 0}, {20000, 1}, {70000, 0}, {70000, 1}},
            {{13056, kKillAll, 1.0f}, {40192, kKillAll, 0.0f}},
            {},
            96000};
    row.probes = {
        {0, 12000, 0.8, 0.006, "second repeat, before the kill"},
        {1, 12000, 1.0, 0.004, "first echo, before the kill"},
        {0, 18000, 0.0, 1e-4, "killed"},
        {1, 24000, 0.0, 1e-4, "killed"},
        {0, 26000, 0.0, 1e-4, "input while held: killed"},
        {1, 32000, 0.0, 1e-4, "input while held: killed"},
        {0, 44000, 0.0, 1e-4, "the held input was never repeated"},
        {1, 44000, 0.0, 1e-4, "the held input was never repeated"},
        {0, 76000, 1.0, 0.004, "new input"},
        {0, 82000, 0.8, 0.006, "its repeat"},
        {1, 82000, 1.0, 0.004, "new input"},
        {1, 94000, std::pow(0.8, 2.0), 0.035, "its repeat, matched to A"},
    };
    return row;
}

Row killFeedback()
{
    // Kill Feedback from 11520 to 59904 at 80 %. Each line crossfades over 75 ms to its history
    // without repeats: A's second repeat at 12000, 480 frames in, comes at 1 - smoothstep(480 /
    // 3600); B's first echo is in both histories and stays whole. Then the repeats are gone (A's
    // at 18000 and 24000, B's at 24000), and while held new input is heard once and not repeated.
    // After the release the loop re-opens from rest over 0.5 s (24000 frames): a click at 61952
    // repeats at the gate's value when its echo is fed back (8048 frames in for A, 14048 for B);
    // one at 90000 repeats as before.
    Row row{"Kill Feedback: repeats stop on both lines, input still heard, the loop re-opens over 0.5 s",
            Settings{250, 500, 100, 80, 0},
            {{0, 0}, {0, 1}, {30000, 0}, {30000, 1}, {61952, 0}, {61952, 1}, {90000, 0}, {90000, 1}},
            {{11520, kKillFeedback, 1.0f}, {59904, kKillFeedback, 0.0f}},
            {},
            115000};
    const double gB = std::pow(0.8, 2.0);
    row.probes = {
        {0, 6000, 1.0, 0.004, "first echo"},
        {0, 12000, 0.8 * (1.0 - smoothstep(480.0 / 3600.0)), 0.02, "second repeat, in the crossfade"},
        {1, 12000, 1.0, 0.004, "first echo, in both histories"},
        {0, 18000, 0.0, 1e-4, "repeats gone"},
        {0, 24000, 0.0, 1e-4, "repeats gone"},
        {1, 24000, 0.0, 1e-4, "repeats gone"},
        {0, 36000, 1.0, 0.004, "input while held is heard"},
        {0, 42000, 0.0, 1e-4, "and not repeated"},
        {1, 42000, 1.0, 0.004, "input while held is heard"},
        {1, 54000, 0.0, 1e-4, "and not repeated"},
        {0, 67952, 1.0, 0.004, "input after the release"},
        {0, 73952, 0.8 * smoothstep(8048.0 / 24000.0), 0.02, "repeat while the loop re-opens"},
        {1, 73952, 1.0, 0.004, "input after the release"},
        {1, 85952, gB * smoothstep(14048.0 / 24000.0), 0.03, "repeat while the loop re-opens"},
        {0, 96000, 1.0, 0.004, "input once the loop is open"},
        {0, 102000, 0.8, 0.006, "repeats as before"},
        {1, 102000, 1.0, 0.004, "input once the loop is open"},
        {1, 114000, gB, 0.035, "repeats as before"},
    };
    return row;
}

Row infiniteHold()
{
    // Infinite Hold at 50 %, pressed at 13056 (after A's second and B's first echo), released at
    // 61184. Both lines' feedback ramps to 1 within 125 ms: a repeat fed back after that keeps its
    // level (A from its fifth, which was fed back at 24000; B from its third). The input closes
    // over 0.5 s, so a click at 40000 is not heard. After the release the feedback ramps back to
    // 0.5 (A) and about 0.25 (B) and the repeats decay again; a click at 91000 is heard.
    Row row{"Infinite Hold: repeats keep their level, input shut out, released they decay again",
            Settings{250, 500, 100, 50, 0},
            {{0, 0}, {0, 1}, {40000, 0}, {40000, 1}, {91000, 0}, {91000, 1}},
            {{13056, kInfiniteHold, 1.0f}, {61184, kInfiniteHold, 0.0f}},
            {},
            116000};
    row.probes.push_back({0, 12000, 0.5, 0.004, "second repeat, before the hold"});
    row.probes.push_back({0, 18000, 0.25, 0.004, "third, fed back before the hold"});
    row.probes.push_back({0, 24000, 0.25, 0.25, "fourth, fed back late in the ramp"});
    for (size_t k = 5; k <= 10; ++k)
        row.probes.push_back({0, 6000 * k, -1.0, 0.002, "held: as loud as the one before"});
    row.probes.push_back({0, 46000, 0.0, 1e-4, "the click at 40000 is shut out"});
    row.probes.push_back({1, 12000, 1.0, 0.004, "first echo, before the hold"});
    row.probes.push_back({1, 24000, 0.25, 0.015, "second, fed back before the hold"});
    for (size_t k = 3; k <= 5; ++k)
        row.probes.push_back({1, 12000 * k, -1.0, 0.002, "held: as loud as the one before"});
    row.probes.push_back({1, 52000, 0.0, 1e-4, "the click at 40000 is shut out"});
    row.probes.push_back({0, 72000, 0.1, 0.1, "released"});
    row.probes.push_back({0, 78000, -0.5, 0.005, "released: half the one before"});
    row.probes.push_back({0, 84000, -0.5, 0.005, "released: half the one before"});
    row.probes.push_back({1, 84000, 0.1, 0.1, "released"});
    row.probes.push_back({1, 96000, -0.25, 0.015, "released: about a quarter of the one before"});
    row.probes.push_back({0, 97000, 1.0, 0.004, "input open again: the click at 91000"});
    row.probes.push_back({1, 103000, 1.0, 0.004, "input open again: the click at 91000"});
    return row;
}

Row springHold()
{
    // Spring Hold at 80 %, pressed at 13056 and released at 50176. Within 12.5 ms everything
    // entering the lines goes through the spring: a click at 31000 comes back not as a click but
    // as the spring's response, spread over its length. The loop is untouched: the repeats of the
    // clicks at 0 go on falling by the feedback. After the release the lines hear the input itself
    // again: a click at 70000 echoes clean.
    Row row{"Spring Hold: input through the spring, repeats untouched, clean again after the release",
            Settings{250, 500, 100, 80, 0},
            {{0, 0}, {0, 1}, {31000, 0}, {31000, 1}, {70000, 0}, {70000, 1}},
            {{13056, kSpringHold, 1.0f}, {50176, kSpringHold, 0.0f}},
            {},
            83000};
    const double gB = std::pow(0.8, 2.0);
    row.probes = {
        {0, 12000, 0.8, 0.006, "second repeat, before the hold"},
        {0, 18000, -0.8, 0.003, "repeats fall by the feedback while held"},
        {0, 24000, -0.8, 0.003, "repeats fall by the feedback while held"},
        {0, 30000, -0.8, 0.003, "repeats fall by the feedback while held"},
        {1, 12000, 1.0, 0.004, "first echo, before the hold"},
        {1, 24000, -gB, 0.03, "repeats fall by the feedback while held"},
        {1, 36000, -gB, 0.03, "repeats fall by the feedback while held"},
        {0, 37000, 0.3, 0.02, "a click while held: through the spring", true},
        {1, 43000, 0.3, 0.02, "a click while held: through the spring", true},
        {0, 76000, 1.0, 0.004, "clean echo after the release"},
        {1, 82000, 1.0, 0.004, "clean echo after the release"},
    };
    return row;
}

Row pingPong(float mode)
{
    // Ping-pong at 80 %, A 6000 frames, B 12000: a click into A at 0 and into B at 1000. Each
    // line's output is fed into the other line, with the receiving line's gain (A 0.8, B about
    // 0.64): A's echo (6000) comes back on B at 18000, then on A at 24000; B's echo (13000) on A at
    // 19000, then on B at 31000. Neither line repeats itself. At "A" line B does not hear its own
    // input: only what A feeds it.
    const bool both = mode == 2.0f;
    Row row{both ? "Ping-pong A+B: each line repeats the other's echoes, not its own"
                 : "Ping-pong A: B hears only what A feeds it",
            Settings{250, 500, 100, 80, mode},
            {{0, 0}, {1000, 1}},
            {},
            {},
            32000};
    const double gB = std::pow(0.8, 2.0);
    row.probes = {
        {0, 6000, 1.0, 0.004, "A's echo"},
        {0, 12000, 0.0, 1e-4, "A does not repeat itself"},
        {1, 18000, gB, 0.035, "A's echo through B"},
        {0, 24000, gB * 0.8, 0.03, "and back through A"},
    };
    if (both)
    {
        row.probes.push_back({1, 13000, 1.0, 0.004, "B's echo"});
        row.probes.push_back({0, 19000, 0.8, 0.006, "B's echo through A"});
        row.probes.push_back({1, 25000, 0.0, 1e-4, "B does not repeat itself"});
        row.probes.push_back({1, 31000, 0.8 * gB, 0.03, "and back through B"});
    }
    else
    {
        row.probes.push_back({1, 13000, 0.0, 1e-4, "B's own input is not heard"});
        row.probes.push_back({0, 19000, 0.0, 1e-4, "nor fed to A"});
    }
    return row;
}

std::vector<Row> rows()
{
    std::vector<Row> r;
    r.push_back(steadyRepeats("equal times, feedback 50 %", 250, 250, 100, 50, 0.5, 0.5, 30500));
    r.push_back(steadyRepeats("B twice A, feedback 80 %", 250, 500, 100, 80, 0.8, std::pow(0.8, 2.0), 50000));
    r.push_back(steadyRepeats("A 1.5 times B, feedback 30 %", 750, 500, 100, 30, std::pow(0.3, 1.5), 0.3, 55000));
    // The click comes after the first 62.5 ms, the shortest echo of a fresh engine included.
    r.push_back(steadyRepeats("B four times A, feedback 90 %", 125, 500, 100, 90, 0.9, std::pow(0.9, 4.0), 38000,
                              3000));
    r.push_back(steadyRepeats("feedback 100 %: no decay on either line", 250, 500, 100, 100, 1.0, 1.0, 49000));
    r.push_back(steadyRepeats("time sync 0: B repeats on A's time", 250, 1000, 0, 60, 0.6, 0.6, 25000));
    {
        // Over the same 24000 frames A (4 passes of 0.5) and B (2 of about 0.25) both fall to
        // about a sixteenth.
        Row row{"decay matching: both lines fall alike per frame", Settings{250, 500, 100, 50, 0}, {{0, 0}, {0, 1}},
                {}, {}, 37000};
        row.probes = {
            {0, 12000, 0.5, 0.004, "after 12000 frames"},
            {0, 36000, -1.0 / 16.0, 0.002, "24000 frames later: a sixteenth"},
            {1, 12000, 1.0, 0.004, "after 12000 frames"},
            {1, 36000, -1.0 / 16.0, 0.004, "24000 frames later: a sixteenth"},
        };
        r.push_back(row);
    }
    r.push_back(infiniteHold());
    r.push_back(springHold());
    r.push_back(killAllReleasedAfterTheFade());
    r.push_back(killAllHeld());
    r.push_back(killFeedback());
    r.push_back(pingPong(2.0f));
    r.push_back(pingPong(1.0f));
    return r;
}

struct RowName
{
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        std::string name;
        // The behaviour up to its colon, in letters and digits.
        bool upper = true;
        for (const char* c = rows()[info.param].behaviour; *c != 0 && *c != ':'; ++c)
        {
            const auto u = static_cast<unsigned char>(*c);
            if (std::isalnum(u) == 0)
            {
                upper = true;
                continue;
            }
            name += upper ? char(std::toupper(u)) : *c;
            upper = false;
        }
        return name;
    }
};

class FeedbackPath : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FeedbackPath, BothLinesSoundAsTheRuleSays)
{
    check(rows()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Rows, FeedbackPath, ::testing::Range(size_t(0), rows().size()), RowName());

// The feedback ramp, heard on line A: a steady input of c into A at 1000 thousandths (24000
// frames) comes out as c for the first 24000 frames; every later frame is c plus the output of
// 24000 frames before times the feedback gain at the moment it was fed back, so the gain can be
// read off the output at every frame, 24000 frames after it applied: (y(t) - c) / y(t - 24000). The gain ramps from rest to rest
// (smoothstep) over the longer of 62.5 ms (a quarter of 250 ms) and 250 ms per unit of change:
// 0 -> 50 % takes 125 ms, 0 -> 100 % 250 ms, 20 -> 30 % the 62.5 ms floor, 50 -> 150 % 250 ms. A
// smoothstep passes 10 % and 90 % of the way 0.6084 of its length apart, and is half-way at half
// its length.
TEST(FeedbackPath, TheFeedbackRampTakesItsStatedTime)
{
    struct Case
    {
        float from, to;
        double frames;
    };
    const Case cases[] = {{0, 50, 6000}, {0, 100, 12000}, {20, 30, 3000}, {50, 150, 12000}};
    constexpr size_t kChange = 48128; // a block start; heard from 72128 on
    constexpr float kLevel = 0.01f;
    for (const Case& c : cases)
    {
        std::vector<std::vector<float>> input(2, std::vector<float>(kChange + 48000, 0.0f));
        std::fill(input[0].begin(), input[0].end(), kLevel);
        const auto out = render(Settings{1000, 1000, 100, c.from, 0}, {}, {{kChange, kFeedback, c.to}},
                                input[0].size(), &input);
        const std::vector<float>& a = out[0];
        const double first = double(a[24100]);
        auto gainAt = [&](size_t i) { return (double(a[i]) - first) / double(a[i - 24000]); };
        const double from = double(c.from) / 100.0, to = double(c.to) / 100.0;
        auto crossing = [&](double share) {
            const double level = from + share * (to - from);
            for (size_t i = kChange + 22000; i < a.size(); ++i)
                if ((to > from) == (gainAt(i) >= level))
                    return double(i);
            return -1.0;
        };
        const double t10 = crossing(0.1), t50 = crossing(0.5), t90 = crossing(0.9);
        const std::string what = std::to_string(int(c.from)) + " -> " + std::to_string(int(c.to)) + " %";
        // Found, and the frames read below inside the output.
        ASSERT_GT(t10, 0.0) << what;
        ASSERT_GT(t90, t10) << what;
        ASSERT_GT(t50 - 0.5 * c.frames - 200.0, 24000.0) << what;
        ASSERT_LT(t50 + 0.5 * c.frames + 200.0, double(a.size())) << what;
        EXPECT_NEAR(t90 - t10, 0.6084 * c.frames, 0.01 * c.frames + 3.0) << what;
        EXPECT_NEAR(gainAt(size_t(t50 + 0.5 * c.frames) + 200), to, 0.002) << what << ": the ramp has ended";
        EXPECT_NEAR(gainAt(size_t(t50 - 0.5 * c.frames) - 200), from, 0.002) << what << ": before the ramp";
    }
}

// The limiter at the largest feedback, 200 %, on both lines: a 200 ms burst of a steady 0.25 comes
// back every 12000 frames, each pass read back at twice its level and limited to
// atan(2.218808650970459 x level) / 2.218808650970459 once the limiter's gain has settled. The
// passes therefore converge on the level y = atan(2 k y) / k (0.525), below the ceiling of
// pi / (2 k), about 0.708, that no steady level exceeds. A gain that has to fall follows within
// 1.75 ms (a tenth of the way left in that time), a rising one within 37 ms: the burst's onset
// overshoots for a few milliseconds, and the dip that follows has recovered within 150 ms.
TEST(FeedbackPath, TheLimiterHoldsTheLargestFeedbackAtItsLevel)
{
    constexpr double k = 2.218808650970459;
    constexpr size_t kBurst = 9600;
    constexpr size_t kDelay = 12000;
    constexpr float kLevel = 0.25f;
    constexpr int kPasses = 8;
    std::vector<std::vector<float>> input(2, std::vector<float>(kDelay * (kPasses + 1), 0.0f));
    for (auto& c : input)
        std::fill(c.begin(), c.begin() + long(kBurst), kLevel);
    const auto out = render(Settings{500, 500, 100, 200, 0}, {}, {}, input[0].size(), &input);
    for (uint32_t line = 0; line < 2; ++line)
    {
        const double scale = unit().line[line] / double(kClick);
        double expected = double(kLevel);
        for (int pass = 1; pass <= kPasses; ++pass)
        {
            const size_t start = kDelay * size_t(pass);
            const std::vector<float>& x = out[line];
            // The plateau: the burst's last quarter.
            double sum = 0.0;
            for (size_t i = start + 3 * kBurst / 4; i < start + kBurst - 100; ++i)
                sum += double(x[i]);
            const double plateau = sum / double(kBurst / 4 - 100) / scale;
            EXPECT_NEAR(plateau, expected, 0.002 * expected) << "line " << line << " pass " << pass;
            EXPECT_LT(plateau, M_PI / (2.0 * k)) << "line " << line << " pass " << pass;
            // Once the passes have settled at their level, the onset's overshoot is...
            if (pass >= 4)
            {
                // ...gone within 2.5 ms (its peak is the safety stage's, below 2)...
                EXPECT_LT(double(qzv::test::peak(x, start, start + kBurst)) / scale, 2.0) << "pass " << pass;
                EXPECT_LT(double(qzv::test::peak(x, start + 120, start + kBurst)) / scale, 1.01 * plateau)
                    << "line " << line << " pass " << pass << ": the onset is held within 2.5 ms";
                // ...and the gain back up within 50 ms.
                EXPECT_NEAR(double(x[start + 2400]) / scale, plateau, 0.005 * plateau)
                    << "line " << line << " pass " << pass << ": recovered from the onset within 50 ms";
            }
            expected = std::atan(2.0 * k * expected) / k;
        }
        EXPECT_NEAR(expected, 0.525, 0.001);
    }
}

} // namespace feedback_path_test
