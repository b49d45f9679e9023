// Opening the editor on a private Xvfb with a user preset file of 0 and of 20,000 presets (about
// 10 MB, every preset with a note, an address and a few values): from the editor's construction
// until its window has shown its first frame, wall-clock time. Beside it the processor's
// construction, which reads the preset files as a host loads the plug-in.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/tests/harness/GLTestWindow.h"
#include "ui/tests/harness/XvfbDisplay.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "plugin/WYNAudioProcessor.h"

namespace
{

namespace fs = std::filesystem;

fs::path gRoot;

// Points the user data folder at one holding a user file of count presets (none for 0).
void useUserFileOf(int count)
{
    const fs::path data = gRoot / ("data" + std::to_string(count));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path file = data / "Tovarine" / "QzvUserPresets.json";
    if (count == 0 || fs::exists(file))
        return;
    nlohmann::json presets = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
    {
        nlohmann::json values = nlohmann::json::object();
        for (int v = 0; v < 8; ++v)
            values[std::to_string(v)] = 0.5;
        presets.push_back({{"name", "Preset " + std::to_string(i)},
                           {"note", "a note " + std::to_string(i)},
                           {"url", "https://tovarine.com/kl52?x=" + std::to_string(i)},
                           {"uuid", juce::Uuid().toDashedString().toStdString()},
                           {"values", std::move(values)}});
    }
    nlohmann::json document;
    document["KL3X"]["sections"] = nlohmann::json::array({{{"section", "User"}, {"presets", std::move(presets)}}});
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << document.dump(4);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds from the editor's construction to its first frame; -1 when none came in 60 s.
double openAndClose(WYNAudioProcessor& processor)
{
    const auto start = std::chrono::steady_clock::now();
    auto editor = std::make_unique<WYNAudioProcessorEditor>(processor);
    editor->addToDesktop(0);
    editor->setVisible(true);
    while (editor->mFramesRendered.load() < 1 && seconds(start) < 60.0)
        GLTestWindow::pump(1);
    const double taken = editor->mFramesRendered.load() >= 1 ? seconds(start) : -1.0;
    editor.reset();
    GLTestWindow::pump(20);
    return taken;
}

// range(0): presets in the user file.
void BM_OpenEditor(benchmark::State& state)
{
    useUserFileOf(int(state.range(0)));
    WYNAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    // Once untimed: the first editor of a process also loads the fonts and the drawing.
    if (openAndClose(processor) < 0.0)
        state.SkipWithError("no frame in 60 s");
    for (auto _ : state)
    {
        const double taken = openAndClose(processor);
        if (taken < 0.0)
        {
            state.SkipWithError("no frame in 60 s");
            break;
        }
        state.SetIterationTime(taken);
    }
}

void BM_CreateProcessor(benchmark::State& state)
{
    useUserFileOf(int(state.range(0)));
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        WYNAudioProcessor processor(QZVPublicDSP::EngineFactory{});
        state.SetIterationTime(seconds(start));
    }
}

BENCHMARK(BM_OpenEditor)->Arg(0)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateProcessor)->Arg(0)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The editor's default preferences, not the user's, and user files of our own.
    char folder[] = "/tmp/qzv_open_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    gRoot = folder;
    setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
    XvfbDisplay display;
    if (!display.isRunning())
        return 1;
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code error;
    fs::remove_all(gRoot, error);
    return status;
}
