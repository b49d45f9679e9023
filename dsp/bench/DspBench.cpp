// Nanoseconds per sample of the DSP units on the audio path, at blocks of 32 to 2048 samples.
// The "per_sample" counter is seconds per sample frame: for the stereo units one frame is a sample
// of each channel.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/QZVBiquad.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVSanitize.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

void perSample(benchmark::State& state, int64_t samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter(double(samplesPerIteration),
                                                      benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
}

template <typename T>
void fill(T* x, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] = static_cast<T>(std::sin(0.01 * i));
}

// A stereo filter of three sections (Butterworth low-pass of order 4 and a peak), steady.
template <typename T>
void BM_BiquadStereo(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t n = uint32_t(state.range(0));
    QZVBiquadM<T> filter(QZVAudioConfig{int32_t(n), 48000, nullptr, 2}, 4, true);
    const QZVFilterSpec specs[] = {{2000, 0, 0.7, 4, kQZVButterworthLowPass, false}, {800, 4, 1.2, 0, kQZVPeaking, false}};
    std::vector<T> left(n), right(n);
    fill(left.data(), n);
    fill(right.data(), n);
    for (auto& channel : filter.mFilters)
        channel->setFilters(specs, 2);
    for (auto _ : state)
    {
        filter.mFilters[0]->process(left.data(), n);
        filter.mFilters[1]->process(right.data(), n);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    perSample(state, n);
}

// A stereo filter whose parameters never rest: every block asks for a new frequency (and order),
// so it always redesigns and filters sample by sample.
void BM_BiquadSGliding(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t n = uint32_t(state.range(0));
    const bool twoOrders = state.range(1) != 0;
    QZVBiquadS<double> filter(QZVAudioConfig{int32_t(n), 48000, nullptr, 2}, 4);
    QZVAudioBuffer<double> buffer(2, n);
    fill(buffer.getChannel(0), n);
    fill(buffer.getChannel(1), n);
    const uint32_t type = twoOrders ? kQZVButterworthLowPass : kQZVPeaking;
    filter.setParameters(type, 1000, 6, 1, 4);
    filter.process(buffer, n);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        filter.setParameters(type, step % 2 ? 4000 : 500, 6, 1, step % 2 ? 6.5 : 2.5);
        filter.process(buffer, n);
        benchmark::DoNotOptimize(buffer.getChannel(0));
    }
    state.SetLabel(twoOrders ? "two orders (Butterworth)" : "one design (peak)");
    perSample(state, n);
}

// One block read at per-sample (gliding, fractional) delays through each kernel.
void BM_InterpolatedRead(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t n = uint32_t(state.range(0));
    const uint32_t type = uint32_t(state.range(1));
    const uint32_t factor = uint32_t(state.range(2));
    QZVInterpolatedDelay<double> delay;
    delay.setup(type, n, 9600, factor, 48000.0 * factor);
    QZVAudioBuffer<double> in(1, n);
    fill(in.getChannel(0), n);
    for (int b = 0; b < 8; ++b)
        delay.write(in, n);
    std::vector<double> delays(n), out(n);
    for (uint32_t i = 0; i < n; ++i)
        delays[i] = 1000.3 + 0.37 * i;
    for (auto _ : state)
    {
        delay.readChannelAtDelays(delays.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    static const char* names[] = {"", "", "Hermite 6-point", "8-point /15472", "Lagrange 8-point"};
    state.SetLabel(type == 2 && factor == 2 ? "optimal 2x 6-point" : names[type]);
    perSample(state, n);
}

// The write of the same line, where the 2x line runs its prefilter.
void BM_InterpolatedWrite(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t n = uint32_t(state.range(0));
    const uint32_t type = uint32_t(state.range(1));
    const uint32_t factor = uint32_t(state.range(2));
    QZVInterpolatedDelay<double> delay;
    delay.setup(type, n, 9600, factor, 48000.0 * factor);
    QZVAudioBuffer<double> in(1, n);
    fill(in.getChannel(0), n);
    for (auto _ : state)
        benchmark::DoNotOptimize(delay.write(in, n));
    perSample(state, n);
}

// The output guard every unit runs over its blocks, alone.
template <typename T>
void BM_Sanitize(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    std::vector<T> x(n);
    fill(x.data(), n);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(qzv::dsp::sanitize(x.data(), n));
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

// The guard's forms side by side: the plain SSE2 one, the AVX2 one and the AVX-512 one (form 0,
// 1, 2); the dispatcher picks the widest the processor has.
template <typename T, int form>
void BM_SanitizeForm(benchmark::State& state)
{
    if ((form == 1 && !qzv::dsp::detail::hasAvx2()) || (form == 2 && !qzv::dsp::detail::hasAvx512()))
    {
        state.SkipWithError("instruction set missing on this processor");
        return;
    }
    const uint32_t n = uint32_t(state.range(0));
    std::vector<T> x(n);
    fill(x.data(), n);
    for (auto _ : state)
    {
        if constexpr (form == 0)
            benchmark::DoNotOptimize(qzv::dsp::detail::sanitizeSse2(x.data(), n));
        else if constexpr (form == 1)
            benchmark::DoNotOptimize(qzv::dsp::detail::sanitizeAvx2(x.data(), n));
        else
            benchmark::DoNotOptimize(qzv::dsp::detail::sanitizeAvx512(x.data(), n));
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

} // namespace

BENCHMARK(BM_SanitizeForm<float, 0>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_SanitizeForm<float, 1>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_SanitizeForm<float, 2>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_SanitizeForm<double, 0>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_SanitizeForm<double, 1>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_SanitizeForm<double, 2>)->Arg(32)->Arg(150)->Arg(2048);
BENCHMARK(BM_Sanitize<float>)->Arg(32)->Arg(2048);
BENCHMARK(BM_Sanitize<double>)->Arg(32)->Arg(2048);
BENCHMARK(BM_BiquadStereo<float>)->RangeMultiplier(4)->Range(32, 2048);
BENCHMARK(BM_BiquadStereo<double>)->RangeMultiplier(4)->Range(32, 2048);
BENCHMARK(BM_BiquadSGliding)->ArgsProduct({{32, 128, 512, 2048}, {1, 0}});
BENCHMARK(BM_InterpolatedRead)->ArgsProduct({{32, 128, 512, 2048}, {2}, {1, 2}});
BENCHMARK(BM_InterpolatedRead)->ArgsProduct({{32, 128, 512, 2048}, {3, 4}, {1}});
BENCHMARK(BM_InterpolatedWrite)->ArgsProduct({{32, 2048}, {2}, {1, 2}});

BENCHMARK_MAIN();
