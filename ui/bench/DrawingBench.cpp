// The drawing description: parsing the embedded document (once per editor instance in use), and
// drawing the normal background at UI scales 1 and 2 (every repaint of the cached background).
#include <benchmark/benchmark.h>

#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "platform/gfx/Surface.h"

static void parseEmbeddedDocument(benchmark::State& state)
{
    for (auto _ : state)
    {
        WYDrawingJSON instance;
        benchmark::DoNotOptimize(instance.load()->size());
    }
}
BENCHMARK(parseEmbeddedDocument)->Unit(benchmark::kMillisecond);

static void buildBackground(benchmark::State& state)
{
    const auto doc = WYDrawingJSON::getInstance()->load();
    for (auto _ : state)
        benchmark::DoNotOptimize(WYDrawingData::fromJSON(doc->at("bg"), "default", {}).elements.size());
}
BENCHMARK(buildBackground)->Unit(benchmark::kMicrosecond);

static void drawBackground(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0));
    const auto doc = WYDrawingJSON::getInstance()->load();
    const WYDrawingData bg = WYDrawingData::fromJSON(doc->at("bg"), "default", {});
    auto surface = qzv::gfx::Surface::makeRaster(static_cast<int>(902 * scale), static_cast<int>(360 * scale));
    surface->canvas().scale(scale, scale);
    for (auto _ : state)
    {
        surface->canvas().clear(0);
        bg.draw(surface->canvas());
        surface->flush();
    }
}
BENCHMARK(drawBackground)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
