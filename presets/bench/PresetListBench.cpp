// Building the browser's list on the message thread: every section and row for a user file of
// 1000 presets, with each row's text laid out at the browser's width.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/tests/TestFonts.h"
#include "presets/WYNPresetComponent.h"
#include "presets/WYNPresetFiles.h"
#include "plugin/WYNAudioProcessor.h"

namespace
{
namespace fs = std::filesystem;

// Runs during static initialisation, so the fonts are installed before a benchmark body lays out
// text; the value itself is not read.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// A temporary home with a user file of count presets (every one with a note) in one section.
class ListHome
{
public:
    explicit ListHome(int count)
    {
        // A writable array, since mkdtemp fills in the X characters in place.
        char pattern[] = "/tmp/qzv_list_bench_XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        mRoot = pattern;
        ::setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        ::unsetenv("QZV_RESOURCES_DIR");
        nlohmann::json presets = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            presets.push_back({{"name", "Preset " + std::to_string(i)},
                               {"note", "a note long enough to wrap now and then " + std::to_string(i)},
                               {"url", "https://tovarine.com/kl52"},
                               {"uuid", juce::Uuid().toDashedString().toStdString()},
                               {"values", nlohmann::json::object()}});
        nlohmann::json document;
        // One "User" section holds the whole list; the presets are moved in, so they are not
        // copied a second time.
        document["KL3X"]["sections"] = nlohmann::json::array({{{"section", "User"}, {"presets", std::move(presets)}}});
        if (!WYNPresetFiles::replaceFile(mRoot / "Tovarine" / "QzvUserPresets.json", *WYNPresetFiles::serialise(document)))
            std::abort();
        // Made only after the variables are set and the file is written, so that it finds the user
        // file in this home.
        mProcessor = std::make_unique<WYNAudioProcessor>(QZVPublicDSP::EngineFactory{});
        // The flags are set on the controller's own sections, so one pass here serves each list
        // built from it.
        for (auto& section : controller()->mSections)
            section.expanded = true;
    }
    ~ListHome()
    {
        // The processor goes before its folder does. The error code keeps a failed removal from
        // throwing out of the destructor.
        mProcessor.reset();
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    std::shared_ptr<WYNPresetController> controller() { return mProcessor->presetController(); }

private:
    fs::path mRoot;
    std::unique_ptr<WYNAudioProcessor> mProcessor;
};

void buildListOfThousand(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the home and its processor.
    juce::ScopedJuceInitialiser_GUI gui;
    ListHome home(1000);
    const auto controller = home.controller();
    std::size_t rows = 0;
    for (auto _ : state)
    {
        auto list = std::make_shared<WYNPresetComponent>(controller);
        // The width must be set before layoutSections, because the text wraps at it.
        list->setSize(500, 0);
        list->layoutSections();
        // Starts again in each pass, so the counter shows the rows of one list and not a sum over
        // the iterations.
        rows = 0;
        for (const auto& header : list->headers)
            rows += header->rows().size();
        benchmark::DoNotOptimize(list->getHeight());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(buildListOfThousand)->Unit(benchmark::kMillisecond);
}  // namespace
