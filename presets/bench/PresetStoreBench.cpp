// The preset store's cost on the message thread: reloading a user file of 1000 presets (with the
// built-in factory file) and one save into it, which reads, writes and reloads the whole file;
// and a whole new instance (a host loading one more) beside a user file of none or 10,000.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "presets/WYNPresetFiles.h"
#include "plugin/WYNAudioProcessor.h"

namespace
{

namespace fs = std::filesystem;

// A temporary home with a user file of count presets and a processor reading it.
class Store
{
public:
    explicit Store(int count)
    {
        char pattern[] = "/tmp/qzv_presets_bench_XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        mRoot = pattern;
        ::setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        ::unsetenv("QZV_RESOURCES_DIR");
        // The file as the store writes it, made at once rather than by count saves.
        nlohmann::json presets = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
        {
            nlohmann::json values = nlohmann::json::object();
            for (std::size_t p = 0; p < parameterCount; ++p)
                values[std::to_string(p)] = double(parameterSpecs[p].mDefaultValue);
            presets.push_back({{"name", "Preset " + std::to_string(i)},
                               {"note", "note"},
                               {"url", "https://tovarine.com/kl52"},
                               {"uuid", juce::Uuid().toDashedString().toStdString()},
                               {"values", std::move(values)}});
        }
        nlohmann::json document;
        document["KL3X"]["sections"] = nlohmann::json::array({{{"section", "User"}, {"presets", std::move(presets)}}});
        if (!WYNPresetFiles::replaceFile(mRoot / "Tovarine" / "QzvUserPresets.json", *WYNPresetFiles::serialise(document)))
            std::abort();
        mProcessor = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{});
    }
    ~Store()
    {
        mProcessor.reset();
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    WYNPresetController& presets() { return *mProcessor->presetController(); }
    // Another instance reading the same files, as a host loading one more.
    static std::unique_ptr<WYNAudioProcessor> newInstance()
    {
        return std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{});
    }

private:
    fs::path mRoot;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

void reloadThousand(benchmark::State& state)
{
    Store store(1000);
    for (auto _ : state)
    {
        store.presets().reloadPresets();
        benchmark::DoNotOptimize(store.presets().mPresets.data());
    }
    state.counters["presets"] = double(store.presets().mPresets.size());
}
BENCHMARK(reloadThousand)->Unit(benchmark::kMillisecond);

void saveIntoThousand(benchmark::State& state)
{
    Store store(1000);
    WYNPresetController::PlainValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterSpecs[i].mDefaultValue;
    for (auto _ : state)
        // The same name each time: the file keeps 1001 presets.
        benchmark::DoNotOptimize(store.presets().savePreset("Saved", "", "https://tovarine.com/kl52", values));
}
BENCHMARK(saveIntoThousand)->Unit(benchmark::kMillisecond);

void newInstanceBesideUserPresets(benchmark::State& state)
{
    Store store(int(state.range(0)));
    for (auto _ : state)
    {
        auto instance = Store::newInstance();
        benchmark::DoNotOptimize(instance->presetController()->mPresets.data());
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
    state.counters["user presets"] = double(state.range(0));
}
BENCHMARK(newInstanceBesideUserPresets)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
