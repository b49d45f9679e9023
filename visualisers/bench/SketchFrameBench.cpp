// One visualiser frame with the eight elements of the layout (every row, the advanced pane open):
// all elements dirty (every layer repainted, composited, uploaded and drawn) beside all clean
// (only the eight quads). A real OpenGL context on a private Xvfb.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/tests/harness/GLTestWindow.h"
#include "ui/tests/harness/XvfbDisplay.h"
#include "visualisers/WYNSketchPublic.h"
#include "visualisers/tests/SketchTestSupport.h"

using namespace juce::gl;
namespace gfx = qzv::gfx;

namespace
{
// Two layers like a live picture's: a frame with an anti-aliased outline, and a curve.
class BenchElement : public QZVSketch
{
public:
    explicit BenchElement(int id) : QZVSketch(id, false)
    {
        const float w = spec().mBounds.mWidth, h = spec().mBounds.mHeight;
        // The function is stored in the layer and called after the constructor has returned, so w
        // and h are captured by value; references to these locals would dangle.
        setLayerDrawFunction(0, [w, h](gfx::Canvas* c) {
            if (c == nullptr)
                return;
            gfx::Paint fill(0xff2a3440);
            fill.setAntiAlias(true);
            c->drawRRect(gfx::RRect::makeRectXY(gfx::Rect::makeXYWH(0, 0, w, h), 4.0f, 4.0f), fill);
        });
        setLayerDrawFunction(1, [w, h](gfx::Canvas* c) {
            if (c == nullptr)
                return;
            gfx::Path path;
            path.moveTo(0.0f, h * 0.5f);
            // With 64 steps the last point lands exactly on x = w, and the 0.4 amplitude around
            // the middle keeps the curve between 0.1 h and 0.9 h. At i = 16, x is a quarter of w.
            for (int i = 1; i <= 64; ++i)
                path.lineTo(w * float(i) / 64.0f, h * (0.5f + 0.4f * std::sin(float(i) * 0.3f)));
            gfx::Paint stroke(0xffe0a040);
            stroke.setAntiAlias(true);
            stroke.setStyle(gfx::PaintStyle::Stroke);
            stroke.setStrokeWidth(1.5f);
            c->drawPath(path, stroke);
        });
    }
};

// Member order matters: the display exists before JUCE starts, and JUCE before the processor, host
// and window. Destruction runs in reverse, so JUCE outlives the components and the display goes
// last.
struct Bench
{
    XvfbDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    sketch_test::TestProcessor processor;
    std::unique_ptr<WYNSketchPublic> host;
    std::unique_ptr<GLTestWindow> window;
    bool ready = false;

    Bench()
    {
        host = std::make_unique<WYNSketchPublic>(
            processor, false, [](const WYNSketchAbstract::Config& config, const WYSketchAudioParams&,
                                 const std::shared_ptr<MeterMessaging>&) {
                std::vector<std::shared_ptr<QZVSketch>> elements;
                for (int id = 0; id < 8; ++id)
                    elements.push_back(std::make_shared<BenchElement>(id));
                return std::make_unique<sketch_test::TestSketch>(elements, config.mUseGPU);
            });
        host->mPaneOpen.set(true);
        window = std::make_unique<GLTestWindow>(902, 360, GLTestWindow::Callbacks{});
        // Returning here leaves ready false, which benchWithContext turns into a skipped
        // benchmark.
        if (!window->waitForContext())
            return;
        // setAudioParams belongs to the render thread, hence the hop. The channel is empty, so no
        // meter data feeds the pictures.
        window->runOnGL([this] { host->setAudioParams({}, sketch_test::usableParams()); });
        ready = true;
    }
    // The host gives up its GL side while the window's context still exists; only then does the
    // window go, and the host after it.
    ~Bench()
    {
        if (window)
            window->runOnGL([this] { host->openGLContextClosing(); });
        window.reset();
        host.reset();
    }

    // Needs the GL context current, so callers run it through runOnGL. The clear sits between
    // render and composite because the quads are drawn over the fresh background. glFinish blocks
    // until the GPU is done, so its work falls inside the measured time.
    void frame()
    {
        WYNSketchGLContext context;
        context.mRenderingScale = window->context().getRenderingScale();
        context.mActive = true;
        host->renderSketch(context);
        glViewport(0, 0, 902, 360);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        host->compositeSketch(context);
        glFinish();
    }

    // Dereferences mSketch, so a sketch must already have been built; the benchmark runs one frame
    // first.
    void markAllDirty()
    {
        for (auto& e : host->mSketch->mElements)
        {
            for (auto& layer : e->mLayers)
                layer.mDirty = 2;
            // Measure the redraw itself, not the throttle skipping it.
            e->mDrawTimeMs = 0.0f;
        }
    }
};

Bench& bench()
{
    // Built on the first call and kept until exit, so both benchmarks, and the library's repeated
    // runs of each, share one window and sketch.
    static Bench b;
    return b;
}

// The shared window, or null (and the benchmark marked skipped) without an OpenGL context.
Bench* benchWithContext(benchmark::State& state)
{
    Bench& b = bench();
    if (b.ready)
        return &b;
    state.SkipWithError("no OpenGL context");
    return nullptr;
}

void BM_FrameEightElementsAllDirty(benchmark::State& state)
{
    Bench* found = benchWithContext(state);
    if (found == nullptr)
        return;
    Bench& b = *found;
    // The whole loop runs inside one runOnGL call, so the thread handover is not counted per
    // iteration. The frame before the loop is untimed.
    b.window->runOnGL([&] {
        b.frame();
        for (auto _ : state)
        {
            // Repeated in each iteration, since a drawn frame would otherwise leave the next one
            // with less to repaint. Its small cost is part of the timing.
            b.markAllDirty();
            b.frame();
        }
    });
}
BENCHMARK(BM_FrameEightElementsAllDirty)->Unit(benchmark::kMillisecond);

void BM_FrameEightElementsAllClean(benchmark::State& state)
{
    Bench* found = benchWithContext(state);
    if (found == nullptr)
        return;
    Bench& b = *found;
    b.window->runOnGL([&] {
        // Two untimed frames let redraws left from setup or from the dirty benchmark run before
        // timing starts.
        b.frame();
        b.frame();
        for (auto _ : state)
            b.frame();
    });
}
BENCHMARK(BM_FrameEightElementsAllClean)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
