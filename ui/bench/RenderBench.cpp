// One editor frame with 70 control-sized components at interface scale 2: a frame that repaints
// and uploads every texture, beside a steady frame that only composites the cached textures. The
// steady frame must not allocate: a counting allocator reports the allocations per frame (and the
// benchmark fails if there are any).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNComponentRenderer.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "ui/tests/harness/XvfbDisplay.h"
#include "platform/gfx/Paint.h"

namespace
{
// Both are atomic because operator new can run on several threads; while the flag is up,
// allocations made by other threads count too.
std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

// Replacing the global allocation functions: malloc and free pair up here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    // Relaxed order is enough, since the counter guards no other data and the flag is raised and
    // lowered on the thread that draws the frame.
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for running out of memory, so a request for zero
    // bytes asks for one.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace
{
constexpr int kControls = 70;
constexpr int kColumns = 10;
constexpr int kControlSize = 40;  // design units: a knob with its label
constexpr float kScale = 2.0f;
constexpr int kWindowWidth = 920;
constexpr int kWindowHeight = 640;

// A control-like picture: a filled disc with a ring and a value arc.
struct KnobPainter : WYNSkiaComponent::PainterBase
{
    explicit KnobPainter(float v) : value(v) {}
    void paint(qzv::gfx::Canvas* canvas) override
    {
        qzv::gfx::Paint fill(0xff3a4a5a);
        fill.setAntiAlias(true);
        canvas->drawCircle(20.0f, 20.0f, 16.0f, fill);
        qzv::gfx::Paint ring(0xffe0e0e0);
        ring.setAntiAlias(true);
        ring.setStyle(qzv::gfx::PaintStyle::Stroke);
        ring.setStrokeWidth(2.0f);
        // The sweep starts at 135 degrees and grows with value towards 270: control 35 of 70 has
        // value 0.5 and sweeps 135 degrees, control 0 sweeps nothing.
        canvas->drawArc(qzv::gfx::Rect::makeXYWH(6, 6, 28, 28), 135.0f, 270.0f * value, false, ring);
    }
    float value;
};

struct Scene
{
    std::vector<std::shared_ptr<WYNSkiaComponent::Scaffold>> scaffolds;
    // Each node refers to the scaffold at the same index above, so markDirty() on a scaffold
    // reaches the node that is drawn.
    std::vector<WYNRenderNode> roots;

    Scene()
    {
        for (int i = 0; i < kControls; ++i)
        {
            auto s = std::make_shared<WYNSkiaComponent::Scaffold>();
            s->painter = std::make_shared<KnobPainter>(static_cast<float>(i) / kControls);
            WYNRenderNode n;
            n.scaffold = s;
            n.visible = true;
            // A pitch of 45 units leaves gaps of 5 between controls: i = 23 is column 3, row 2, so
            // x = 139 and y = 94. The last control ends at 449 by 314 units, which at scale 2 is
            // 898 by 628 pixels and inside the window.
            const int x = 4 + (i % kColumns) * 45, y = 4 + (i / kColumns) * 45;
            n.bounds = {x, y, kControlSize, kControlSize};
            // Position is in scaled pixels while bounds and clip stay in design units; control 23
            // lies at 278, 188.
            n.position = {static_cast<float>(x) * kScale, static_cast<float>(y) * kScale};
            n.clip = {0, 0, kControlSize, kControlSize};
            scaffolds.push_back(s);
            roots.push_back(n);
        }
    }
};

// The window, the GPU context and the scene, made once for both benchmarks.
struct Bench
{
    // Declared first, so it exists before JUCE starts and is destroyed after the other members.
    XvfbDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    std::unique_ptr<WYNGPUContext> gpu;
    std::unique_ptr<WYNComponentRenderer> renderer;
    WYNRenderTarget root;
    Scene scene;
    std::unique_ptr<GLTestWindow> window;

    Bench()
    {
        window = std::make_unique<GLTestWindow>(kWindowWidth, kWindowHeight, GLTestWindow::Callbacks{});
        // Without a context gpu stays null, which is what the benchmarks test before they skip.
        if (!window->waitForContext())
            return;
        window->runOnGL([this] {
            gpu = std::make_unique<WYNGPUContext>();
            gpu->interfaceScale = kScale;
            renderer = std::make_unique<WYNComponentRenderer>(*gpu);
            root.width = kWindowWidth;
            root.height = kWindowHeight;
        });
    }
    ~Bench()
    {
        if (window)
            window->runOnGL([this] {
                gpu->releaseResources();
                // The renderer was built on a reference to the context, so it goes first.
                renderer.reset();
                gpu.reset();
            });
        window.reset();
        gui.reset();
    }

    void frame()
    {
        using namespace juce::gl;
        gpu->pushRenderTarget(&root);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->drawRoots(scene.roots);
        gpu->popRenderTarget();
        // Waits for the GPU, so that a timing covers the drawing itself and not just the queueing
        // of commands.
        glFinish();
    }
};

Bench& bench()
{
    // Built on the first call, which both benchmarks make before their timed loops.
    static Bench b;
    return b;
}

void BM_FrameRepaintingAndUploadingAll(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.gpu)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    b.window->runOnGL([&] {
        b.frame();  // textures made
        for (auto _ : state)
        {
            for (auto& s : b.scene.scaffolds)
                s->markDirty();
            b.frame();
        }
    });
    state.counters["textures"] = kControls;
    state.counters["textureSide"] = WYNComponentRenderer::textureSide(kControlSize, kScale);
}
BENCHMARK(BM_FrameRepaintingAndUploadingAll)->Unit(benchmark::kMillisecond);

void BM_SteadyFrameCompositingOnly(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.gpu)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::uint64_t frames = 0, allocations = 0;
    b.window->runOnGL([&] {
        b.frame();
        b.frame();  // settled: nothing changed since
        for (auto _ : state)
        {
            gAllocations = 0;
            // The flag is up for frame() alone, so the benchmark's own bookkeeping is left out.
            gCounting = true;
            b.frame();
            gCounting = false;
            allocations += gAllocations.load();
            ++frames;
        }
    });
    // The mean can look like nothing: one allocation in 1000 frames shows 0.001, yet the test
    // below on the total still fails the run.
    state.counters["allocsPerFrame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    if (allocations != 0)
        state.SkipWithError("the steady frame allocated");
}
BENCHMARK(BM_SteadyFrameCompositingOnly)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
