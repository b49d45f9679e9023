// Painting the painters of all 71 controls: the steady state (nothing changed since the last
// paint) and a frame in which every control published a new value.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNControl.h"
#include "ui/tests/TestFonts.h"
#include "platform/gfx/Surface.h"

// Times painting with one painter per parameter spec, all drawing on a single raster surface. Each
// benchmark builds its own set before its timed loop starts. New data is staged and published per
// painter, then paintAll() draws the whole set. The fonts are installed by this initialiser, so
// they are in place before main runs.
static const bool testFontsInstalled = qzv::editor::test::installTestFonts();

namespace
{
struct Painters
{
    Painters()
    {
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            auto p = std::make_shared<WYNControl::Painter>(nullptr, WYNControl::kAnimationCount, &parameterSpecs[i], 0.5f);
            // Mixes the states over the set: painter 15 is hovered and locked, painter 1 neither.
            p->staged().hover = i % 3 == 0;
            p->staged().locked = i % 5 == 0;
            p->staged().lockAllowed = true;
            p->publish();
            painters.push_back(std::move(p));
        }
        surface = qzv::gfx::Surface::makeRaster(902, 360);
        // These frames run outside the timed loop, which keeps first-paint work out of the
        // figures.
        for (int frame = 0; frame < 60; ++frame)
            paintAll();
    }
    void paintAll()
    {
        for (const auto& p : painters)
            p->paint(&surface->canvas());
        // Keeps the optimiser from dropping the pixel writes.
        benchmark::ClobberMemory();
    }
    std::vector<std::shared_ptr<WYNControl::Painter>> painters;
    std::unique_ptr<qzv::gfx::Surface> surface;
};

void BM_PaintAll71Unchanged(benchmark::State& state)
{
    Painters all;
    for (auto _ : state)
        all.paintAll();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(parameterCount));
}
BENCHMARK(BM_PaintAll71Unchanged);

void BM_PaintAll71NewValues(benchmark::State& state)
{
    Painters all;
    float v = 0.0f;
    for (auto _ : state)
    {
        // Steps by 0.01 and wraps to 0 once past 0.9, so each frame's value differs from the last.
        v = v > 0.9f ? 0.0f : v + 0.01f;
        for (const auto& p : all.painters)
        {
            p->staged().value = v;
            p->publish();
        }
        all.paintAll();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(parameterCount));
}
BENCHMARK(BM_PaintAll71NewValues);
}  // namespace

BENCHMARK_MAIN();
