// The feedback loop per host sample frame (both lines), at 44.1, 48 and 96 kHz without high
// quality, with the tape, wobble and filter on: settled ("static") and with the engine changing
// delay times, feedback, tape, wobble and filter every block ("moving"). Host blocks of 512 frames.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/tests/LoopRig.h"

namespace {

constexpr uint32_t kBlock = 512;

void setUp(qzv::test::LoopRig& rig)
{
    rig.setTape(1.2f, 0.3f);
    rig.setWobble(0.4f, 1.0f, false);
    rig.setFilter(1.0f, 50.0f, 1200.0f);
    rig.setDelayFrames(rig.loop->mLineA, 0.3 * rig.loop->mWorkingRate);
    rig.setDelayFrames(rig.loop->mLineB, 0.45 * rig.loop->mWorkingRate);
    rig.loop->mLineA.mFeedbackGain.setTarget(0.7, 0.25);
    rig.loop->mLineB.mFeedbackGain.setTarget(0.7, 0.25);
}

void runLoop(benchmark::State& state, bool moving)
{
    const double rate = double(state.range(0));
    qzv::test::LoopRig rig(rate, kBlock);
    setUp(rig);
    std::vector<float> a(kBlock), b(kBlock);
    uint64_t k = 0;
    auto fill = [&] {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            a[i] = 0.3f * float(std::sin(0.02 * double(k * kBlock + i)));
            b[i] = 0.3f * float(std::sin(0.031 * double(k * kBlock + i)));
        }
    };
    // Past the start-up ramps and the filter's first 100 ms.
    for (int i = 0; i < int(rate) / int(kBlock) * 2; ++i, ++k)
    {
        fill();
        rig.process(a.data(), b.data(), kBlock);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fill();
        if (moving)
        {
            const float phase = float(k % 64) / 64.0f;
            rig.setDelayFrames(rig.loop->mLineA, (0.2 + 0.2 * double(phase)) * rig.loop->mWorkingRate);
            rig.loop->mLineA.mFeedbackGain.setTarget(0.5 + 0.4 * double(phase), 0.25);
            rig.setTape(0.5f + 1.5f * phase, phase);
            rig.setWobble(phase, 1.0f, (k & 1) != 0);
            rig.setFilter(1.0f, 30.0f + 60.0f * phase, 500.0f + 3000.0f * phase);
        }
        state.ResumeTiming();
        rig.process(a.data(), b.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
        ++k;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoopStatic(benchmark::State& state) { runLoop(state, false); }
void BM_LoopMoving(benchmark::State& state) { runLoop(state, true); }

} // namespace

BENCHMARK(BM_LoopStatic)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopMoving)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// The one main of the engine's bench program (every file in this folder is linked into it).
