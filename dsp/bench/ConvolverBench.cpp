// CPU per channel-second of the convolvers, worker threads included (process CPU time), at 48 kHz.
//
// The background convolver runs stereo on the long spring response (48 kHz, 6 s, the embedded
// resource) in 128-sample blocks; where Debian's zita-convolver is installed, the same response and
// block size run through it beside ours, with its partitions from 128 up to its largest and its
// workers synchronised every block so that their work is counted like ours.
//
// "cpu_per_channel_second" is CPU seconds per second of one channel's audio: the ratio of the two
// benchmarks' values is the figure to compare.
//
// BM_VBConvShortCalls races the two ways the first partition convolves a call of a few samples.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dsp/QZVPartitionedConvolver.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "dsp/QZVStaticData.h"
#include "dsp/QZVVBConv.h"
#include "vector/vQZV_dazftzSentry.h"

#if QZV_HAVE_ZITA
#include <sched.h>
#include <zita-convolver.h>
#endif

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 128;
constexpr uint32_t kLongResponse = 6 * 48000;

std::vector<float> decayingNoise(uint32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> h(n);
    for (uint32_t i = 0; i < n; ++i)
        h[i] = u(rng) * float(std::exp(-6.9 * double(i) / double(n)));
    return h;
}

// One channel of the embedded long spring response, or a decaying-noise stand-in of the same length
// if the resource cannot be read.
std::vector<float> longSpring(uint32_t channel)
{
    QZVAudioBuffer<float> r(0, 0);
    if (QZVStaticData::GetPackedAudio("s06_long_48", r, nullptr) == QZVStaticData::kPackedAudioLoaded
        && channel < r.mNumChannels && r.mNumFrames >= kLongResponse)
        return std::vector<float>(r.mChannels[channel], r.mChannels[channel] + kLongResponse);
    return decayingNoise(kLongResponse, channel + 1);
}

void perChannelSecond(benchmark::State& state, uint32_t channels, uint32_t samplesPerIteration)
{
    state.counters["cpu_per_channel_second"] =
        benchmark::Counter(double(channels) * double(samplesPerIteration) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<float> signal(uint32_t n)
{
    std::vector<float> x(n);
    for (uint32_t i = 0; i < n; ++i)
        x[i] = float(std::sin(0.013 * i) * 0.5);
    return x;
}

void BM_VBConvStereoLong(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const std::vector<float> h0 = longSpring(0), h1 = longSpring(1);
    QZVVBConv<float> left(kBlock, kLongResponse), right(kBlock, kLongResponse);
    left.loadImpulse(h0.data(), kLongResponse, float(kRate));
    right.loadImpulse(h1.data(), kLongResponse, float(kRate));
    const std::vector<float> x = signal(kBlock);
    std::vector<float> a(kBlock), b(kBlock);
    for (auto _ : state)
    {
        left.process(x.data(), a.data(), kBlock);
        right.process(x.data(), b.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    perChannelSecond(state, 2, kBlock);
}
BENCHMARK(BM_VBConvStereoLong)->MeasureProcessCPUTime()->UseRealTime();

// One line of the engine's spring: the short and the long response on the same input, 256-sample
// blocks of noise. Argument 1 lets the long convolver borrow the short one's input spectra (as the
// engine does), 0 makes it transform its own: the difference is what the borrowing saves.
void BM_VBConvSpringLine(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    constexpr uint32_t block = 256;
    const std::vector<float> hl = longSpring(0);
    const std::vector<float> hs(hl.begin(), hl.begin() + 24000);
    QZVVBConv<float> shortConv(block, uint32_t(hs.size())), longConv(block, kLongResponse);
    shortConv.loadImpulse(hs.data(), uint32_t(hs.size()), float(kRate));
    longConv.loadImpulse(hl.data(), kLongResponse, float(kRate));
    const QZVVBConv<float>* twin = state.range(0) != 0 ? &shortConv : nullptr;
    std::vector<float> x = decayingNoise(48000, 9);
    std::vector<float> a(block), b(block);
    size_t t = 0;
    for (auto _ : state)
    {
        const float* in = x.data() + t;
        t = t + 2 * block <= x.size() ? t + block : 0;
        shortConv.process(in, a.data(), block);
        longConv.process(in, b.data(), block, twin);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    perChannelSecond(state, 1, block);
}
BENCHMARK(BM_VBConvSpringLine)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime();

// The dearest call of a spring line in 1-sample calls: the one on which levels 1 to 3 complete
// their partitions together (every 2e = 4096 samples) and transform them at once, with the long
// response borrowing the short one's spectra as in the engine. The other calls of each period run
// untimed, and the workers are let finish their background stage first, as a period of real time
// would let them.
void BM_VBConvSpringLinePeriodEnd(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const std::vector<float> hl = longSpring(0);
    const std::vector<float> hs(hl.begin(), hl.begin() + 24000);
    QZVVBConv<float> shortConv(1, uint32_t(hs.size())), longConv(1, kLongResponse);
    shortConv.loadImpulse(hs.data(), uint32_t(hs.size()), float(kRate));
    longConv.loadImpulse(hl.data(), kLongResponse, float(kRate));
    const uint32_t period = shortConv.partitionLengths[2];
    const std::vector<float> x = decayingNoise(48000, 9);
    float a = 0.0f, b = 0.0f;
    size_t t = 0;
    const auto step = [&] {
        shortConv.process(x.data() + t, &a, 1);
        longConv.process(x.data() + t, &b, 1, &shortConv);
        t = t + 1 < x.size() ? t + 1 : 0;
    };
    const auto upToPeriodEnd = [&] {
        for (uint32_t i = 0; i + 1 < period; ++i)
            step();
        shortConv.worker.waitUntilIdle();
        longConv.worker.waitUntilIdle();
    };
    upToPeriodEnd();
    for (auto _ : state)
    {
        step();
        state.PauseTiming();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        upToPeriodEnd();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VBConvSpringLinePeriodEnd)->Unit(benchmark::kMicrosecond);

// Short calls through level 0, directly or by transforms: arguments are the partition length
// (half the transform size), the call's length and 1 for the direct path, 0 for the transforms.
// The response is two partitions long, so the rest of the convolver adds only level 1's transforms
// once a partition. Where the two paths cross is what QZVVBConv::directLimitFor follows.
void BM_VBConvShortCalls(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t half = uint32_t(state.range(0));
    const uint32_t n = uint32_t(state.range(1));
    const std::vector<float> h = decayingNoise(2 * half, 5);
    QZVVBConv<float> conv(half, 2 * half);
    conv.loadImpulse(h.data(), 2 * half, float(kRate));
    if (conv.partitionLengths[0] != half)
    {
        state.SkipWithError("unexpected partition length");
        return;
    }
    conv.directLimit = state.range(2) != 0 ? half : 0;
    const std::vector<float> x = decayingNoise(48000, 11);
    std::vector<float> y(n);
    size_t t = 0;
    for (auto _ : state)
    {
        conv.process(x.data() + t, y.data(), n);
        t = t + 2 * n <= x.size() ? t + n : 0;
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["per_sample"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VBConvShortCalls)
    ->ArgsProduct({{64, 1024, 2048, 4096}, {1, 2, 4, 8, 16, 32, 48, 64}, {1, 0}})
    ->ArgNames({"half", "n", "direct"});

#if QZV_HAVE_ZITA
// One zita-convolver for the whole program, started on first use and never cleaned up. Stopping it
// is not safe to follow with cleanup: a level's worker marks itself idle and then still posts a
// semaphore inside the object, so cleanup (and the destructor) can free memory a worker is about
// to touch, and a worker whose thread was not yet up when the stop came never stops at all (the
// hang this benchmark used to end in). Process exit ends the workers instead.
Convproc* zitaConvolver()
{
    static Convproc* conv = [] {
        const std::vector<float> h0 = longSpring(0), h1 = longSpring(1);
        auto* c = new Convproc;
        if (c->configure(2, 2, kLongResponse, kBlock, kBlock, Convproc::MAXPART, 0.5f) != 0
            || c->impdata_create(0, 0, 1, const_cast<float*>(h0.data()), 0, int32_t(kLongResponse)) != 0
            || c->impdata_create(1, 1, 1, const_cast<float*>(h1.data()), 0, int32_t(kLongResponse)) != 0
            || c->start_process(0, SCHED_OTHER) != 0)
            return static_cast<Convproc*>(nullptr); // not started: nothing runs, nothing to stop
        return c;
    }();
    return conv;
}

void BM_ZitaStereoLong(benchmark::State& state)
{
    Convproc* conv = zitaConvolver();
    if (conv == nullptr)
    {
        state.SkipWithError("zita-convolver did not start");
        return;
    }
    const std::vector<float> x = signal(kBlock);
    const auto block = [&] {
        std::copy(x.begin(), x.end(), conv->inpdata(0));
        std::copy(x.begin(), x.end(), conv->inpdata(1));
        conv->process(true);
    };
    // A few periods of the largest partition first, so the timing sees the steady state.
    for (uint32_t i = 0; i < 2 * (uint32_t(Convproc::MAXPART) / kBlock + 1); ++i)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(conv->outdata(0));
        benchmark::DoNotOptimize(conv->outdata(1));
    }
    perChannelSecond(state, 2, kBlock);
}
BENCHMARK(BM_ZitaStereoLong)->MeasureProcessCPUTime()->UseRealTime();
#endif

// The zero-latency uniform convolver: 4096 taps, stereo, full blocks and odd-sized calls.
void BM_PartitionedConvolverStereo(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t n = uint32_t(state.range(0));
    const std::vector<float> h = decayingNoise(4096, 3);
    QZVPartitionedConvolver conv(2, 4096);
    conv.loadImpulse(h.data(), 4096, -60.0f);
    QZVAudioBuffer<float> io(2, 128);
    const std::vector<float> x = signal(n);
    for (auto _ : state)
    {
        std::copy(x.begin(), x.end(), io.getChannel(0));
        std::copy(x.begin(), x.end(), io.getChannel(1));
        conv.process(io, io, n, 0);
        benchmark::DoNotOptimize(io.getChannel(0));
    }
    perChannelSecond(state, 2, n);
}
BENCHMARK(BM_PartitionedConvolverStereo)->Arg(128)->Arg(37);

// Many instances' equalisers on one thread: N stereo convolvers of the tape equaliser's shape
// (8192 taps at 48 kHz, its partition threshold), each given one 128-sample block in turn, as a
// host's thread runs its instances. With a one in the second argument they take their spectra
// from the process's table (every instance at one curve); with a zero each holds its own. The
// third argument writes 8 MB between rounds, as the rest of each instance's block would push the
// equaliser's data out of the nearer caches. The fourth is the blocks summed in one pass (1: a
// pass of its own for every block's tail; see setBlocksPerPass). With a zero in the fifth every
// convolver takes phase 0, as if none spread its heavy passes: they all fall in the same round.
// Time per instance block, and the longest round (all N blocks) and its 99th percentile in
// microseconds.
void BM_PartitionedConvolverInstances(benchmark::State& state)
{
    vQZV_dazftzSentry sentry;
    const uint32_t instances = uint32_t(state.range(0));
    const bool shared = state.range(1) != 0;
    const bool evict = state.range(2) != 0;
    const uint32_t blocks = uint32_t(state.range(3));
    const bool spread = state.range(4) != 0;
    constexpr uint32_t kTaps = 8192;
    constexpr float kThresholdDb = -144.4944f;
    const std::vector<float> h = decayingNoise(kTaps, 5);
    std::vector<std::unique_ptr<QZVPartitionedConvolver>> convolvers;
    for (uint32_t i = 0; i < instances; ++i)
    {
        convolvers.push_back(std::make_unique<QZVPartitionedConvolver>(2, kTaps));
        if (shared)
            convolvers.back()->loadSharedImpulse(h.data(), kTaps, kThresholdDb);
        else
            convolvers.back()->loadImpulse(h.data(), kTaps, kThresholdDb);
        convolvers.back()->setBlocksPerPass(blocks);
        if (!spread)
            convolvers.back()->passPhase = 0;
    }
    QZVAudioBuffer<float> io(2, kBlock);
    const std::vector<float> x = signal(kBlock);
    std::vector<char> other(size_t(8) << 20, 1);
    char sum = 0;
    // Each round's time; the first rounds (the rings filling, the first passes) are left out.
    constexpr uint32_t kSettleRounds = 16;
    std::vector<float> rounds;
    rounds.reserve(size_t(state.max_iterations));
    uint64_t round = 0;
    for (auto _ : state)
    {
        if (evict)
        {
            state.PauseTiming();
            for (size_t i = 0; i < other.size(); i += 64)
                other[i] = char(other[i] + 1);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto& conv : convolvers)
        {
            std::copy(x.begin(), x.end(), io.getChannel(0));
            std::copy(x.begin(), x.end(), io.getChannel(1));
            conv->process(io, io, kBlock, 0);
            benchmark::DoNotOptimize(io.getChannel(0));
        }
        if (++round > kSettleRounds && rounds.size() < rounds.capacity())
            rounds.push_back(std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    sum = other[64];
    benchmark::DoNotOptimize(sum);
    state.counters["us_per_instance_block"] =
        benchmark::Counter(double(instances) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The longest round, and the 99th percentile: on a shared machine the longest is often
    // another process's doing, while a heavy pass every K rounds shows in the percentile.
    if (!rounds.empty())
    {
        std::sort(rounds.begin(), rounds.end());
        state.counters["longest_round_us"] = rounds.back();
        state.counters["p99_round_us"] = rounds[rounds.size() * 99 / 100];
    }
}
BENCHMARK(BM_PartitionedConvolverInstances)
    ->ArgsProduct({{1, 16, 32}, {0, 1}, {0, 1}, {1, 2, 4, 8}, {1}})
    ->ArgsProduct({{16, 32}, {1}, {1}, {4, 8}, {0}})
    ->ArgNames({"instances", "shared", "evict", "blocks", "spread"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

// The hand-off of a background stage to a sleeping worker: one post of an empty job and the wait
// until the worker is idle again, as process CPU time (both threads, the kernel's wake included).
// The worker sleeps for the given microseconds between hand-offs, as it does between the
// convolver's periods (85 ms at 48 kHz, e = 2048; 4 convolvers make about 47 hand-offs a second).
// The job is empty, so the figure is what each hand-off costs beyond its work. The posting thread's
// own sleep costs CPU too (a timer and a wake of its own): the second argument 0 runs the loop
// without the hand-off, whose difference from 1 is the hand-off's cost.
void BM_WorkerHandOff(benchmark::State& state)
{
    QZVSingleFunctionWorkThread worker;
    const auto pause = std::chrono::microseconds(state.range(0));
    const bool handOff = state.range(1) != 0;
    int runs = 0;
    for (auto _ : state)
    {
        if (handOff)
        {
            worker.post([&runs] { ++runs; });
            worker.waitUntilIdle();
        }
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_WorkerHandOff)
    ->Args({0, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->MeasureProcessCPUTime()
    ->Iterations(2000);

BENCHMARK_MAIN();
