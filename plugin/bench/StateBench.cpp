// Restoring a state on the host's thread: setStateInformation with the plug-in's own state, and
// with a state whose lock list ("ParameterLockStates") holds far more keys than there are
// parameters (a damaged or hostile state of about 4 MB at 200,000 keys). The processor runs
// without its engine: what is timed is the state, the parameters and the preset store.

#include <benchmark/benchmark.h>

#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/WYNAudioProcessor.h"

namespace {

// The processor's own state with its lock list replaced by one of keys entries, "0" to
// "keys - 1", every one locked.
juce::MemoryBlock stateWithLockList(WYNAudioProcessor& processor, int keys)
{
    juce::MemoryBlock own;
    processor.getStateInformation(own);
    std::unique_ptr<juce::XmlElement> root = juce::AudioProcessor::getXmlFromBinary(own.getData(), int(own.getSize()));
    std::string list = "{";
    for (int i = 0; i < keys; ++i)
        list += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":true";
    list += "}";
    root->getChildByName("PluginState")->setAttribute("ParameterLockStates", juce::String::fromUTF8(list.c_str()));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*root, blob);
    return blob;
}

// range(0): keys in the lock list.
void BM_RestoreStateWithLockList(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    WYNAudioProcessor processor(QZVPublicDSP::EngineFactory{});
    const juce::MemoryBlock blob = stateWithLockList(processor, int(state.range(0)));
    for (auto _ : state)
        processor.setStateInformation(blob.getData(), int(blob.getSize()));
    state.counters["state_MB"] = double(blob.getSize()) / 1e6;
}

} // namespace

BENCHMARK(BM_RestoreStateWithLockList)->Arg(71)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
