// Time per sample of the engine's units at the loop's sub-block (3.125 ms at the working rate) and
// the usual working rates. The "per_sample" counter is seconds per sample frame (printed as e.g.
// "35.3n" for 35.3 ns): for the tape stage one frame is a sample of each of its two lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/DelayAB.h"
#include "engine/TapeStage.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

void perSample(benchmark::State& state, double samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter(samplesPerIteration,
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

uint32_t subBlock(double rate)
{
    return static_cast<uint32_t>(std::round(rate * 0.003125));
}

enum DelayState
{
    kSteady = 0,   // the delay rests
    kGliding = 1,  // the read position glides to a new delay every block
    kCrossfading = 2, // every block asks for a new delay, so the equal-power crossfade never ends
};

void BM_DelayAB(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const double rate = kRates[state.range(0)];
    const auto mode = static_cast<DelayState>(state.range(1));
    const uint32_t n = subBlock(rate);
    auto registry = std::make_shared<QZVResetter>();
    const float r = static_cast<float>(rate) / 1000.0f;
    DelayAB line(QZVAudioConfig{int32_t(n), rate, registry, 1}, int32_t(n), 1, 0, std::floor(r * 3.125f),
                 std::ceil(r * 8000.0f));
    std::vector<double> io(n), modulation(n, 0.0);
    QZVAudioBuffer<double> standby(1, n);
    for (uint32_t i = 0; i < n; ++i)
        standby.getChannel(0)[i] = std::sin(0.01 * i);
    line.mDelayTarget.set(float(rate * 0.5));
    if (mode == kGliding)
    {
        line.mGlideTimeMs = 2000.0f;
        line.mGlideMix.jumpTo(1.0);
    }
    // Settle.
    for (int b = 0; b < 200; ++b)
    {
        line.mBuffers[1 - line.mActiveBuffer].write(standby, n);
        std::copy_n(standby.getChannel(0), n, io.begin());
        line.process(io.data(), modulation.data(), n);
    }
    uint64_t block = 0;
    for (auto _ : state)
    {
        if (mode != kSteady)
            line.mDelayTarget.set(float(rate * (block % 2 ? 0.5 : 0.75)));
        ++block;
        line.mBuffers[1 - line.mActiveBuffer].write(standby, n);
        std::copy_n(standby.getChannel(0), n, io.begin());
        line.process(io.data(), modulation.data(), n);
        benchmark::DoNotOptimize(io.data());
    }
    perSample(state, double(n));
}

// The tape stage: active (tape amount 1.5, lofi 0.5: compander, equaliser, saturation and limiter
// all running) or transparent (tape amount 0). Argument 2 adds the high-quality oversampled path.
void BM_TapeStage(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const double rate = kRates[state.range(0)];
    const bool active = state.range(1) != 0;
    const bool hq = state.range(2) != 0;
    const uint32_t n = subBlock(rate);
    auto registry = std::make_shared<QZVResetter>();
    TapeStage tape(QZVAudioConfig{int32_t(n), rate, registry, 2}, hq ? 1 : 0);
    tape.setModuleValue(TapeStage::kTapeAmount, active ? 1.5f : 0.0f);
    tape.setModuleValue(TapeStage::kLofiAmount, active ? 0.5f : 0.0f);
    QZVAudioBuffer<double> io(2, n);
    std::vector<double> source(n);
    for (uint32_t i = 0; i < n; ++i)
        source[i] = 0.7 * std::sin(0.03 * i);
    // Past every ramp.
    for (int b = 0; b < int(rate / n); ++b)
    {
        std::copy_n(source.begin(), n, io.getChannel(0));
        std::copy_n(source.begin(), n, io.getChannel(1));
        tape.process(io, n);
        tape.clearModuleMarks();
    }
    for (auto _ : state)
    {
        std::copy_n(source.begin(), n, io.getChannel(0));
        std::copy_n(source.begin(), n, io.getChannel(1));
        tape.process(io, n);
        benchmark::DoNotOptimize(io.getChannel(0));
    }
    perSample(state, double(n));
}

// Lofi automated: a new value every sub-block, so the equaliser redesigns its curve (on the audio
// thread) whenever its previous crossfade has ended, and the high-pass and compander follow.
void BM_TapeStageLofiSweep(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const double rate = kRates[state.range(0)];
    const uint32_t n = subBlock(rate);
    auto registry = std::make_shared<QZVResetter>();
    TapeStage tape(QZVAudioConfig{int32_t(n), rate, registry, 2}, 0);
    QZVAudioBuffer<double> io(2, n);
    std::vector<double> source(n);
    for (uint32_t i = 0; i < n; ++i)
        source[i] = 0.7 * std::sin(0.03 * i);
    uint64_t block = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        tape.setModuleValue(TapeStage::kLofiAmount, float(block++ % 1000) / 1000.0f);
        std::copy_n(source.begin(), n, io.getChannel(0));
        std::copy_n(source.begin(), n, io.getChannel(1));
        const auto start = std::chrono::steady_clock::now();
        tape.process(io, n);
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        tape.clearModuleMarks();
        benchmark::DoNotOptimize(io.getChannel(0));
    }
    perSample(state, double(n));
    // The longest sub-block: one with a redesign of the equaliser (seconds, e.g. "1.2m").
    state.counters["worst_block"] = worst;
}

} // namespace

BENCHMARK(BM_TapeStageLofiSweep)->ArgName("rate")->DenseRange(0, 2);
BENCHMARK(BM_DelayAB)
    ->ArgNames({"rate", "state"})
    ->ArgsProduct({{0, 1, 2}, {kSteady, kGliding, kCrossfading}});
BENCHMARK(BM_TapeStage)
    ->ArgNames({"rate", "active", "hq"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->Args({2, 0, 1})
    ->Args({2, 1, 1});

