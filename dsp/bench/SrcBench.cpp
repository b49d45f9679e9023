// CPU time of the converters per channel-second of base-rate audio: a 2x round trip (48 to 96 to
// 48 kHz, quality 1, as the HQ mode runs it) and 44.1 to 48 kHz (quality 0, as the DSP host runs
// it). Items processed are base-rate frames x channels, so items/s divided by the base rate gives
// real-time factor per channel.

#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/QZVOversampler.h"
#include "dsp/QZVSRC.h"
#include "dsp/QZVSpringLoader.h"

namespace {

void fillTone(QZVAudioBuffer<float>& b, uint32_t n, double rate)
{
    for (uint32_t c = 0; c < b.mNumChannels; ++c)
        for (uint32_t i = 0; i < n; ++i)
            b.getChannel(c)[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate + c));
}

void BM_RoundTrip2x(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0)), channels = 2;
    QZVOversampler os;
    os.setup(block, channels, 2, 1, 48000);
    QZVAudioBuffer<float> in(channels, block), high(channels, os.mUp.mDestCapacity),
        out(channels, os.mDown.mDestCapacity);
    fillTone(in, block, 48000);
    for (auto _ : state)
    {
        uint32_t nHigh = 0, nOut = 0;
        os.mUp.processSrc(in, block, high, nHigh);
        os.mDown.processSrc(high, nHigh, out, nOut);
        benchmark::DoNotOptimize(out.getChannel(0)[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block * channels);
}
BENCHMARK(BM_RoundTrip2x)->Arg(64)->Arg(512)->Arg(2048);

template <typename T>
void BM_44k1To48k(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0)), channels = 2;
    QZVSRC<T> src;
    src.setup(&block, nullptr, channels, 0, 0, 44100, 48000);
    QZVAudioBuffer<float> in(channels, block), out(channels, src.mDestCapacity);
    fillTone(in, block, 44100);
    for (auto _ : state)
    {
        uint32_t n = 0;
        src.processSrc(in, block, out, n);
        benchmark::DoNotOptimize(out.getChannel(0)[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block * channels);
}
BENCHMARK_TEMPLATE(BM_44k1To48k, double)->Arg(147)->Arg(512);
BENCHMARK_TEMPLATE(BM_44k1To48k, float)->Arg(147)->Arg(512);

// The design of the spring loader's converter (quality 4, minimum phase, from the response file's
// rate to the working rate) at every rate a host may use. From 44.1 kHz to 8, 16, 32 or 64 kHz its
// prototype has over 10^5 taps and the minimum-phase grid 2^21 points; the whole-number and same
// rates are short.
void BM_SpringConverterDesign(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const double fileRate = springUses48k(rate) ? 48000.0 : 44100.0;
    const uint32_t chunk = 16384;
    uint32_t taps = 0;
    for (auto _ : state)
    {
        QZVSRC<double> src;
        src.setup(&chunk, nullptr, 1, 4, 1, fileRate, rate);
        taps = src.mFilterLength;
        benchmark::DoNotOptimize(src.mCoefficients.data());
    }
    state.counters["taps"] = double(taps);
}
BENCHMARK(BM_SpringConverterDesign)
    ->Arg(8000)->Arg(11025)->Arg(12000)->Arg(16000)->Arg(22050)->Arg(24000)->Arg(32000)->Arg(44100)
    ->Arg(48000)->Arg(64000)->Arg(88200)->Arg(96000)->Arg(176400)->Arg(192000)->Arg(352800)->Arg(384000)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
