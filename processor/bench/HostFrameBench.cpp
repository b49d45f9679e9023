// The DSP host frame's own cost per block: QZVPublicDSP::process around a pass-through engine
// (stereo, 48 kHz), at blocks of 32 to 1024 frames. The engine's copy alone is measured too, so
// the frame's share is the difference.
//
//   steady:    no parameter changes (gains at 0 dB, processing on)
//   gains:     new pre- and post-processing gain targets every block, so both ramps always move
//   bypassed:  "Master On/Off" off after the crossfade: the dry input is copied to the output

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "processor/QZVPublicDSP.h"
#include "productdef/WYValueCurves.h"

namespace {

class PassThroughEngine final : public QZVAbstractDSP
{
public:
    PassThroughEngine(const HostConfig& h, uint32_t oversampling)
        : QZVAbstractDSP(h, oversampling, dspParameterSpecs.data(), uint32_t(dspParameterSpecs.size()), 0, 8,
                         [](uint32_t i, float v) { return snapPlainValue(int32_t(i), v); },
                         [](uint32_t i, float v) { return plainToNormalised(int32_t(i), v); })
    {
    }

    using QZVAbstractDSP::process;
    void process(QZVAudioBuffer<float>& in, QZVAudioBuffer<float>& out, QZVAudioBuffer<float>&, uint32_t n,
                 bool) override
    {
        for (uint32_t c = 0; c < out.mNumChannels; ++c)
            std::copy_n(in.mChannels[std::min(c, in.mNumChannels - 1)], n, out.mChannels[c]);
    }
};

QZVAbstractDSP::HostConfig stereo(int32_t block)
{
    QZVAbstractDSP::HostConfig h;
    h.blockSize = block;
    h.sampleRate = 48000.0;
    h.numInputChannels = 2;
    h.numOutputChannels = 2;
    h.inputLayoutIndex = 1;
    h.outputLayoutIndex = 1;
    h.inputChannelTypes = {1, 2};
    h.wrapperType = 1;
    return h;
}

enum Scenario
{
    kSteady,
    kGains,
    kBypassed,
};

void BM_HostFrame(benchmark::State& state, Scenario scenario)
{
    const auto block = uint32_t(state.range(0));
    QZVPublicDSP dsp(stereo(int32_t(block)), false, [](const QZVAbstractDSP::HostConfig& h, uint32_t os) {
        return std::make_shared<PassThroughEngine>(h, os);
    });
    dsp.setParameter(QZVPublicDSP::kHQMode, false, 0.0f); // discard the waiting instance
    dsp.waitForWorker();
    QZVAudioBuffer<float> in(2, block), out(2, block);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block; ++i)
            in.mChannels[c][i] = float(i % 17) * 0.05f - 0.4f;
    if (scenario == kBypassed)
    {
        dsp.setParameter(QZVPublicDSP::kMasterOnOff, false, 0.0f);
        for (int i = 0; i < 200; ++i)
            dsp.process(in, out, block, false);
    }
    else
        dsp.process(in, out, block, false);

    float gain = 1.0f;
    for (auto _ : state)
    {
        if (scenario == kGains)
        {
            gain = gain > 5.0f ? -5.0f : gain + 0.5f;
            dsp.setParameter(QZVPublicDSP::kPreprocessInputGain, false, gain);
            dsp.setParameter(QZVPublicDSP::kPostprocessOutputGain, false, -gain);
        }
        dsp.process(in, out, block, false);
        benchmark::DoNotOptimize(out.mChannels[0][block - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.counters["ns_per_block"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine's own work: the copy that every scenario above contains.
void BM_EngineCopyOnly(benchmark::State& state)
{
    const auto block = uint32_t(state.range(0));
    PassThroughEngine engine(stereo(int32_t(block)), 0);
    QZVAudioBuffer<float> in(2, block), out(2, block), sidechain(0, block);
    for (auto _ : state)
    {
        engine.process(in, out, sidechain, block, false);
        benchmark::DoNotOptimize(out.mChannels[0][block - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.counters["ns_per_block"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(BM_HostFrame, steady, kSteady)->RangeMultiplier(2)->Range(32, 1024);
BENCHMARK_CAPTURE(BM_HostFrame, gains, kGains)->RangeMultiplier(2)->Range(32, 1024);
BENCHMARK_CAPTURE(BM_HostFrame, bypassed, kBypassed)->RangeMultiplier(2)->Range(32, 1024);
BENCHMARK(BM_EngineCopyOnly)->RangeMultiplier(2)->Range(32, 1024);

BENCHMARK_MAIN();
