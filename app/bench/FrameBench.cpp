// The editor's cost per frame under Mesa's software renderer (llvmpipe) on a private Xvfb: one
// tick on the message thread plus the frame it triggers on the OpenGL thread, as process CPU
// time (the renderer's own threads included), with the window steady (a frame asked for although
// nothing changed, which the editor itself would not draw) and with every control moving (each
// parameter set to a new value before each tick); and a tick alone, with nothing changed and so
// no frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "ui/tests/harness/GLTestWindow.h"
#include "ui/tests/harness/XvfbDisplay.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "plugin/WYNAudioProcessor.h"

namespace
{

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Session
{
    Session()
    {
        processor.prepareToPlay(48000.0, 256);
        editor = std::make_unique<WYNAudioProcessorEditor>(processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->stopTimer(); // the benchmark ticks itself
        for (int i = 0; i < 400 && editor->mFramesRendered.load() < 5; ++i)
            frame();
    }
    ~Session()
    {
        editor.reset();
        GLTestWindow::pump(20);
    }

    // One tick and the frame it asks for; false when no frame came.
    bool frame()
    {
        const auto before = editor->mFramesRendered.load();
        editor->mLastFrameStart.store(0); // a frame is always due
        editor->requestFrame();           // drawn even when nothing changed: its cost is measured
        editor->timerCallback();
        for (int i = 0; i < 2000 && editor->mFramesRendered.load() == before; ++i)
            GLTestWindow::pump(0);
        return editor->mFramesRendered.load() != before;
    }

    WYNAudioProcessor processor;
    std::unique_ptr<WYNAudioProcessorEditor> editor;
};

void run(benchmark::State& state, bool moving)
{
    Session session;
    int step = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            ++step;
            for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
                if (i != 48) // "HQ Mode" rebuilds the engine, which is not the editor's cost
                    session.processor.getParameterByIndex(i)->setValueNotifyingHost(float((step + i) % 16) / 15.0f);
        }
        const double cpu0 = processCpuSeconds();
        if (!session.frame())
        {
            state.SkipWithError("no frame rendered");
            break;
        }
        state.SetIterationTime(processCpuSeconds() - cpu0);
    }
    state.counters["frames"] = double(session.editor->mFramesRendered.load());
}

void BM_EditorTickWithNothingChanged(benchmark::State& state)
{
    Session session;
    // Until the pictures have settled, ticks still ask for frames.
    for (int i = 0; i < 2000 && session.editor->mFramesRequested.load() != session.editor->mFramesAnswered.load(); ++i)
    {
        session.editor->timerCallback();
        GLTestWindow::pump(5);
    }
    const auto frames = session.editor->mFramesRendered.load();
    for (auto _ : state)
    {
        const double cpu0 = processCpuSeconds();
        session.editor->timerCallback();
        state.SetIterationTime(processCpuSeconds() - cpu0);
    }
    state.counters["frames"] = double(session.editor->mFramesRendered.load() - frames);
}

void BM_EditorFrameSteady(benchmark::State& state)
{
    run(state, false);
}
void BM_EditorFrameAllControlsMoving(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_EditorTickWithNothingChanged)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_EditorFrameSteady)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EditorFrameAllControlsMoving)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // The editor's default preferences (100 %, advanced pane closed), not the user's.
    char folder[] = "/tmp/qzv_frame_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    XvfbDisplay display;
    if (!display.isRunning())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
