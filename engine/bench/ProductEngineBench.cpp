// The whole product engine, stereo, at 44.1, 48 and 96 kHz, in blocks of 32 to 1024 frames, with
// high quality and the tape stage each off and on. One iteration processes one second of audio
// in blocks of the given size, so the time per iteration is the time per second of audio; the
// counters give the same as a share of real time (CPU and wall clock; the spring convolvers' and
// other worker threads count in the process CPU time).
//
// Settings: the defaults (feedback 50 %, mix 50 %, filter on, spring on at amount 0, line A at
// 900 and line B at 500 thousandths of a beat at 120 BPM), with "Tape On/Off" as given. The
// spring responses are loaded before timing starts. Input: steady noise at -10 dBFS.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// Args: rate in Hz, block size, high quality (0/1), tape (0/1).
void BM_ProductEngine(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto block = uint32_t(state.range(1));
    const auto hq = uint32_t(state.range(2));
    const float tape = float(state.range(3));

    QZV0052DSP dsp(qzv::test::hostConfig(rate, int32_t(block)), hq);
    dsp.reset();
    dsp.mSpring.waitForLoader();
    dsp.setParameter(23, true, tape);

    QZVAudioBuffer<float> in(2, block), out(2, block), sidechain(0, 0);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block; ++i)
            in.getChannel(c)[i] = noise(rng);

    const auto framesPerSecond = uint32_t(rate);
    auto oneSecond = [&] {
        vQZV_dazftzSentry guard;
        for (uint32_t done = 0; done < framesPerSecond; done += block)
        {
            dsp.updateActiveState();
            dsp.process(in, out, sidechain, block, false);
            dsp.postProcess(out, block);
            dsp.clearBlockFlags();
            benchmark::DoNotOptimize(out.getChannel(0)[0]);
        }
    };
    // Past the parameter ramps of the first blocks.
    oneSecond();

    for (auto _ : state)
        oneSecond();

    // Seconds of processing per second of audio: iterations inverted per measured second.
    state.counters["rt_share_cpu"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_s"] = double(state.iterations());
}

void engineArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t rate : {44100, 48000, 96000})
        for (int64_t hq : {0, 1})
            for (int64_t tape : {0, 1})
                for (int64_t block : {32, 64, 128, 256, 512, 1024})
                    b->Args({rate, block, hq, tape});
}

BENCHMARK(BM_ProductEngine)
    ->ArgNames({"rate", "block", "hq", "tape"})
    ->Apply(engineArguments)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->MeasureProcessCPUTime();


// Many engines on one thread, as a host runs many instances: each cycle, every engine processes one
// block of 256 frames at 48 kHz at the defaults, each with its own noise. The counter gives
// microseconds per engine block: against one engine alone it shows what the engines' memory costs
// once the caches no longer hold them all.
class EnginesOnOneThread
{
public:
    static constexpr uint32_t kBlock = 256;

    explicit EnginesOnOneThread(size_t count)
    {
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (size_t k = 0; k < count; ++k)
        {
            engines.push_back(std::make_unique<QZV0052DSP>(qzv::test::hostConfig(48000.0, int32_t(kBlock)), 0));
            engines.back()->reset();
            engines.back()->mSpring.waitForLoader();
            inputs.emplace_back(2, kBlock);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                    inputs.back().getChannel(c)[i] = noise(rng);
        }
        // Past the parameter ramps of the first blocks.
        for (int i = 0; i < 200; ++i)
            cycle();
    }

    void cycle()
    {
        vQZV_dazftzSentry guard;
        for (size_t k = 0; k < engines.size(); ++k)
        {
            QZV0052DSP& dsp = *engines[k];
            dsp.updateActiveState();
            dsp.process(inputs[k], out, sidechain, kBlock, false);
            dsp.postProcess(out, kBlock);
            dsp.clearBlockFlags();
            benchmark::DoNotOptimize(out.getChannel(0)[0]);
        }
    }

    size_t count() const { return engines.size(); }
    const QZV0052DSP& engine(size_t k) const { return *engines[k]; }

private:
    std::vector<std::unique_ptr<QZV0052DSP>> engines;
    std::vector<QZVAudioBuffer<float>> inputs;
    QZVAudioBuffer<float> out{2, kBlock};
    QZVAudioBuffer<float> sidechain{0, 0};
};

void BM_EnginesOnOneThread(benchmark::State& state)
{
    EnginesOnOneThread run(size_t(state.range(0)));
    for (auto _ : state)
        run.cycle();
    state.counters["us_per_engine_block"] = benchmark::Counter(
        double(state.iterations() * run.count()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EnginesOnOneThread)->ArgName("engines")->Arg(1)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same cycle from cold caches, as in a host whose other work between two blocks (other
// plug-ins, the host itself, other programs) leaves none of an engine in the caches: before each
// timed cycle, untimed, 64 MB are written (more than every cache level of the machine holds
// together). Each iteration is one cycle after one eviction, 300 of them (a few seconds with the
// evictions). On a shared machine the other programs' memory traffic makes single cycles vary by
// tens of percent, so besides the mean (the time column, through manual timing) the counters give
// the median and the lowest cycle, per engine block, in microseconds.
void BM_EnginesOnOneThreadCold(benchmark::State& state)
{
    EnginesOnOneThread run(size_t(state.range(0)));
    std::vector<uint8_t> evict(size_t(64) << 20, 1);
    std::vector<double> cycleUs;
    cycleUs.reserve(size_t(state.max_iterations));
    uint8_t pass = 0;
    for (auto _ : state)
    {
        ++pass;
        for (size_t k = 0; k < evict.size(); k += 64)
            evict[k] = uint8_t(evict[k] + pass);
        benchmark::ClobberMemory();
        const auto t0 = std::chrono::steady_clock::now();
        run.cycle();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        cycleUs.push_back(seconds * 1e6 / double(run.count()));
    }
    std::sort(cycleUs.begin(), cycleUs.end());
    state.counters["median_us_per_engine_block"] = cycleUs[cycleUs.size() / 2];
    state.counters["min_us_per_engine_block"] = cycleUs.front();
    // The lines each engine asks for at its block's start.
    state.counters["prefetched_lines"] = double(run.engine(0).mHotState.lines());
}

BENCHMARK(BM_EnginesOnOneThreadCold)
    ->ArgName("engines")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

} // namespace

// The program's main is the folder's one BENCHMARK_MAIN (all engine benchmarks link into one).
