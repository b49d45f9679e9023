// The spring at rest against the spring at work, and what raising it costs: the exact catch-up
// (the long tails' spectra from the kept input and the last periods replayed) against starting
// the convolvers afresh (what letting the reverb begin with the input of the moment would cost).
// 48 kHz, blocks of 256, noise into both lines; CPU per block, and per raise.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "engine/SpringReverb.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

struct Rig
{
    static constexpr uint32_t kBlock = 256;
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    SpringReverb spring{QZVAudioConfig{int32_t(kBlock), 48000.0, registry, 0}};
    QZVAudioBuffer<float> lines{2, kBlock}, dry{2, kBlock};
    std::mt19937 rng{1};

    Rig()
    {
        spring.startLoader(48000.0);
        spring.waitForLoader();
        spring.process(lines, dry, kBlock); // takes the first values
    }
    void fill()
    {
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                lines.getChannel(c)[i] = u(rng);
                dry.getChannel(c)[i] = 0.0f;
            }
    }
    void send(float s)
    {
        spring.mSend.setRampTime(1.0f, 200.0f);
        spring.mSend.setTarget(s, 0.25f);
    }
};

void BM_SpringBlock(benchmark::State& state)
{
    vQZV_dazftzSentry guard;
    Rig rig;
    rig.send(state.range(0) == 0 ? 0.0f : 0.5f);
    for (int b = 0; b < 400; ++b)
    {
        rig.fill();
        rig.spring.process(rig.lines, rig.dry, Rig::kBlock);
    }
    for (auto _ : state)
    {
        rig.fill();
        rig.spring.process(rig.lines, rig.dry, Rig::kBlock);
    }
    state.SetLabel(state.range(0) == 0 ? "at rest (send 0)" : "at work (send 0.5)");
}
BENCHMARK(BM_SpringBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The raising block offline after eight seconds at rest (everything the catch-up does, in the block).
void BM_SpringRaiseExact(benchmark::State& state)
{
    vQZV_dazftzSentry guard;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        for (int b = 0; b < 8 * 48000 / 256; ++b)
        {
            rig->fill();
            rig->spring.process(rig->lines, rig->dry, Rig::kBlock);
        }
        rig->fill();
        rig->send(0.5f);
        state.ResumeTiming();
        rig->spring.process(rig->lines, rig->dry, Rig::kBlock);
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    state.SetLabel("exact catch-up");
}
BENCHMARK(BM_SpringRaiseExact)->Unit(benchmark::kMillisecond)->Iterations(5);

// Starting afresh instead: the four convolvers cleared.
void BM_SpringRaiseFresh(benchmark::State& state)
{
    vQZV_dazftzSentry guard;
    Rig rig;
    for (auto _ : state)
        for (auto& slot : rig.spring.mArea->slots)
            slot->clear();
    state.SetLabel("cleared convolvers");
}
BENCHMARK(BM_SpringRaiseFresh)->Unit(benchmark::kMillisecond);

} // namespace
