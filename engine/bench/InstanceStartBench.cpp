// What starting one more instance costs while another is alive: the engine as the host frame
// builds it (constructed, reset and warmed up, ordinary and high quality), and the whole host
// frame (both engines, the converters, the bypass). The first instance is built before timing
// and stays alive, so whatever is shared per process is already made, as in a session that adds
// a track; each iteration builds and destroys one more (the destruction is left out of the time).
// Args: rate in Hz, block size; for the engine also the oversampling (0 ordinary, 1 high quality).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/ProductEngine.h"
#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

std::shared_ptr<QZVAbstractDSP> startEngine(const QZVAbstractDSP::HostConfig& config, uint32_t oversampling)
{
    std::shared_ptr<QZVAbstractDSP> dsp = makeProductEngine(config, oversampling);
    dsp->reset();
    if (dsp->mWarmsUp)
        dsp->warmUp();
    return dsp;
}

// Times building one engine per iteration, with another of the same kind alive beside it or not.
void timeEngineStarts(benchmark::State& state, bool withAnother)
{
    vQZV_dazftzSentry guard;
    const auto config = qzv::test::hostConfig(double(state.range(0)), int32_t(state.range(1)));
    const auto oversampling = uint32_t(state.range(2));
    const std::shared_ptr<QZVAbstractDSP> first = withAnother ? startEngine(config, oversampling) : nullptr;
    for (auto _ : state)
    {
        std::shared_ptr<QZVAbstractDSP> another = startEngine(config, oversampling);
        benchmark::DoNotOptimize(another.get());
        state.PauseTiming();
        another.reset();
        state.ResumeTiming();
    }
}

void BM_SecondEngine(benchmark::State& state)
{
    timeEngineStarts(state, true);
}

// The same with nothing alive beside it: what an instance costs when nothing it builds is shared
// yet (the first instance of a session, or the high-quality engine the host frame builds and then
// drops in its first block, whose tables no other engine holds).
void BM_LoneEngine(benchmark::State& state)
{
    timeEngineStarts(state, false);
}

void BM_SecondHostFrame(benchmark::State& state)
{
    vQZV_dazftzSentry guard;
    const auto config = qzv::test::hostConfig(double(state.range(0)), int32_t(state.range(1)));
    const auto first = std::make_unique<QZVPublicDSP>(config, false, makeProductEngineFactory());
    for (auto _ : state)
    {
        auto second = std::make_unique<QZVPublicDSP>(config, false, makeProductEngineFactory());
        benchmark::DoNotOptimize(second.get());
        state.PauseTiming();
        second.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SecondEngine)
    ->ArgNames({"rate", "block", "hq"})
    ->Args({48000, 256, 0})
    ->Args({48000, 256, 1})
    ->Args({96000, 256, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_LoneEngine)
    ->ArgNames({"rate", "block", "hq"})
    ->Args({48000, 256, 0})
    ->Args({48000, 256, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_SecondHostFrame)
    ->ArgNames({"rate", "block"})
    ->Args({48000, 256})
    ->Args({96000, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
