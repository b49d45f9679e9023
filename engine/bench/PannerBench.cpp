// Time per sample of the panner engine at the dual-delay engine's sub-block (3.125 ms less its
// latency, rounded down to 8) and the usual rates, with every placement stage on. "Static": the
// pan rests, so every stage runs its static form. "Moving": the pan gets a new target every block,
// so the level, delay, spectral and phase stages run their per-sample forms throughout. The
// "per_sample" counter is seconds per stereo output frame (printed as e.g. "35.3n" for 35.3 ns).
// The program's main is in EngineBench.cpp.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "engine/QZV0031DSP.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

constexpr double kPannerRates[] = {44100.0, 48000.0, 96000.0};

uint32_t panBlock(double rate)
{
    const uint32_t frames = uint32_t(std::floor(rate / 1000.0 * 3.125)) - 5 - 4;
    return frames - frames % 8;
}

void BM_Panner(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const double rate = kPannerRates[state.range(0)];
    const bool moving = state.range(1) != 0;
    const uint32_t n = panBlock(rate);
    QZVAbstractDSP::HostConfig config;
    config.blockSize = int32_t(n);
    config.sampleRate = rate;
    config.numInputChannels = 1;
    config.numOutputChannels = 2;
    QZV0031DSP panner(config, 0);
    QZVAudioBuffer<float> input(1, n), output(2, n), side(0, 0);
    for (uint32_t i = 0; i < n; ++i)
        input.getChannel(0)[i] = float(0.5 * std::sin(0.05 * double(i)));
    // As the dual-delay engine sets it up, with its binaural amounts and spread in the middle.
    panner.setParameter(QZV0031DSP::kGlideTime, true, 500.0f);
    panner.setParameter(QZV0031DSP::kLawCompensation, true, 0.0f);
    panner.setParameter(QZV0031DSP::kPan, true, 40.0f);
    panner.setParameter(QZV0031DSP::kDelayAmount, true, 50.0f);
    panner.setParameter(QZV0031DSP::kSpectralAmount, true, 50.0f);
    panner.setParameter(QZV0031DSP::kPhaseAmount, true, 50.0f);
    panner.reset();
    for (int b = 0; b < 200; ++b)
    {
        panner.process(input, output, side, n, false);
        panner.clearBlockFlags();
    }
    uint64_t block = 0;
    for (auto _ : state)
    {
        if (moving)
            panner.setParameter(QZV0031DSP::kPan, true, float(std::round(90.0 * std::sin(0.05 * double(block)))));
        panner.process(input, output, side, n, false);
        panner.clearBlockFlags();
        benchmark::DoNotOptimize(output.getChannel(1)[n - 1]);
        ++block;
    }
    state.counters["per_sample"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Panner)
    ->ArgNames({"rate", "moving"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}});

} // namespace
