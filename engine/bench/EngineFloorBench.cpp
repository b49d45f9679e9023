// What silence costs the product engine: from the start (a host with its transport stopped), and
// after a signal, once the output has been exactly zero for 10 s (the feedback loop rests by then,
// see DelayLoop::kRestSeconds). Stereo, blocks of 256, at the defaults with the feedback given.
// One iteration processes one second of silence; the counters give the seconds of audio it took
// after the signal until the output was exactly zero, and the share of real time.
//
//   build/release/engine/qzv_engine_bench --benchmark_filter=EngineFloor

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

constexpr uint32_t kBlock = 256;
// The longest the silence after the signal may take to become exact: the engine is measured
// anyway, and the counter says it never did.
constexpr double kLongestWaitSeconds = 1200.0;
constexpr double kZeroSeconds = 10.0;

// Args: rate in Hz, feedback in percent, seconds of noise first (0: silence from the start).
void BM_EngineFloor(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto feedback = float(state.range(1));
    const double signalSeconds = double(state.range(2));

    QZV0052DSP dsp(qzv::test::hostConfig(rate, int32_t(kBlock)), 0);
    dsp.reset();
    dsp.mSpring.waitForLoader();
    dsp.setParameter(16, true, feedback);

    QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock), sidechain(0, 0);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    vQZV_dazftzSentry guard;
    // One block; whether its output was exactly zero.
    auto block = [&](bool signal) {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kBlock; ++i)
                in.getChannel(c)[i] = signal ? noise(rng) : 0.0f;
        dsp.updateActiveState();
        dsp.process(in, out, sidechain, kBlock, false);
        dsp.postProcess(out, kBlock);
        dsp.clearBlockFlags();
        return qzv::silence::isAllZero(out.getChannel(0), kBlock) && qzv::silence::isAllZero(out.getChannel(1), kBlock);
    };
    const auto blocksOf = [&](double seconds) { return uint64_t(std::ceil(seconds * rate / kBlock)); };
    for (uint64_t b = 0; b < blocksOf(signalSeconds); ++b)
        block(true);
    // Silence until the output has been exactly zero for 10 s.
    uint64_t zeroBlocks = 0, lastNonZero = 0, b = 0;
    for (; b < blocksOf(kLongestWaitSeconds) && zeroBlocks < blocksOf(kZeroSeconds); ++b)
    {
        const bool zero = block(false);
        zeroBlocks = zero ? zeroBlocks + 1 : 0;
        if (!zero)
            lastNonZero = b + 1;
    }
    const uint64_t perSecond = blocksOf(1.0);
    for (auto _ : state)
        for (uint64_t k = 0; k < perSecond; ++k)
            benchmark::DoNotOptimize(block(false));

    state.counters["rt_share_cpu"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["zero_after_s"] = double(lastNonZero * kBlock) / rate;
    state.counters["became_zero"] = zeroBlocks >= blocksOf(kZeroSeconds) ? 1.0 : 0.0;
}

BENCHMARK(BM_EngineFloor)
    ->ArgNames({"rate", "feedback", "signal_s"})
    ->Args({48000, 50, 0})
    ->Args({48000, 50, 5})
    ->Args({48000, 90, 5})
    ->Args({96000, 50, 5})
    ->Args({192000, 50, 5})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

} // namespace
