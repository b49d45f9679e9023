// The whole block through the processor at 48 kHz stereo (MIDI scan, parameter reads, transport,
// the DSP host manager and the product engine) beside the product engine alone with the same
// settings and blocks: the difference is what the plug-in frame costs. Both wait for the spring
// responses before timing and run with process CPU time, so the engine's worker threads count.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/WYNAudioProcessor.h"
#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// range(0): block size; range(1): 1 with two mapped MIDI changes per block, 0 without MIDI.
void BM_ProcessorBlock(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    const bool withMidi = state.range(1) != 0;
    WYNAudioProcessor processor;
    BenchPlayHead head;
    head.info.setBpm(120.0);
    head.info.setIsPlaying(true);
    processor.setPlayHead(&head);
    {
        auto lock = processor.lockState();
        processor.pluginState().setMidiMap({{{MidiMessageType::Controller, 7}, 3}});
    }
    processor.midiMapUpdated();
    processor.prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(c, i, 0.5f * std::sin(0.05f * float(i) + float(c)));
    juce::MidiBuffer midi;
    if (withMidi)
    {
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 20), blockSize / 4);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 90), blockSize / 2);
    }

    // Warm up until the engine's spring responses have loaded in the background (well under a
    // second here), so both benchmarks time the same work.
    double ppq = 0.0;
    const auto warmUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < warmUntil)
    {
        processor.processBlock(buffer, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state)
    {
        head.info.setPpqPosition(ppq);
        ppq += double(blockSize) / 24000.0;
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blockSize);
}

// The product engine alone, driven as the host frame drives it, at the same blocks.
void BM_EngineAlone(benchmark::State& state)
{
    const auto block = uint32_t(state.range(0));
    QZV0052DSP dsp(qzv::test::hostConfig(48000.0, int32_t(block)), 0);
    dsp.reset();
    dsp.mSpring.waitForLoader();

    QZVAudioBuffer<float> in(2, block), out(2, block), sidechain(0, 0);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block; ++i)
            in.getChannel(c)[i] = 0.5f * std::sin(0.05f * float(i) + float(c));
    for (auto _ : state)
    {
        vQZV_dazftzSentry guard;
        dsp.updateActiveState();
        dsp.process(in, out, sidechain, block, false);
        dsp.postProcess(out, block);
        dsp.clearBlockFlags();
        benchmark::DoNotOptimize(out.getChannel(0)[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
}

// One more processor while another is alive, as a host adds a track: constructed, prepared at
// 48 kHz and its first block run (what a host waits for before the instance plays). The first one
// stays alive, so what is shared per process is made already; destruction is left out of the time.
void BM_SecondProcessor(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    auto start = [&] {
        auto processor = std::make_unique<WYNAudioProcessor>();
        processor->prepareToPlay(48000.0, blockSize);
        buffer.clear();
        processor->processBlock(buffer, midi);
        return processor;
    };
    const auto first = start();
    for (auto _ : state)
    {
        auto second = start();
        benchmark::DoNotOptimize(second.get());
        state.PauseTiming();
        second.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ProcessorBlock)
    ->ArgsProduct({{64, 256, 512, 1024}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SecondProcessor)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineAlone)->Arg(64)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
