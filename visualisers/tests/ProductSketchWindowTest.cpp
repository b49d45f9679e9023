// The product sketch in a real OpenGL window on the test program's own X server, hosted as the editor
// hosts it: the real processor runs a tone, its meter records are drained on the render thread,
// and the host renders and composites the pictures over a plain background. The frame is saved
// as a PNG in light and dark, and the meter bars are probed for the tone's level.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <juce_opengl/juce_opengl.h>

#include "ui/tests/harness/GLTestWindow.h"
#include "visualisers/WYNSketchPublic.h"
#include "visualisers/tests/ProductSketchSupport.h"

namespace pst = product_sketch_test;
using namespace juce::gl;

namespace {

constexpr int kWidth = 902;
constexpr int kHeight = 360;

struct Background
{
    float r, g, b;
    uint32_t argb;
};

std::vector<uint32_t> renderWithTone(bool dark, int frames)
{
    pst::EngineProcessor engine;
    WYNSketchPublic host(engine.processor, false,
                         [](const WYNSketchAbstract::Config& config, const WYSketchAudioParams& settings,
                            const std::shared_ptr<MeterMessaging>& channel) -> std::unique_ptr<WYNSketchAbstract> {
                             return std::make_unique<QZV0052WYNSketch>(config, settings, channel);
                         });
    host.setBounds(0, 0, kWidth, kHeight);
    for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
    {
        const float v = engine.processor.getParameterByIndex(i)->getValue();
        host.setParameterValue(i, v, v);
    }
    host.mPaneOpen.set(true); // the meters and the filter band live in the advanced pane
    host.mDarkMode.set(dark ? 1 : 0);
    const Background bg = dark ? Background{0.15f, 0.14f, 0.17f, 0xFF262429u} : Background{0.95f, 0.93f, 0.91f, 0xFFF2EDE8u};

    std::atomic<bool> started{false};
    GLTestWindow::Callbacks callbacks;
    callbacks.render = [&] {
        const WYNSketchGLContext context{1.0, true, 1.0f};
        if (!started.exchange(true))
        {
            host.setAudioParams(engine.channel, engine.settings);
            host.mGLChanged.store(true);
        }
        // About a frame of audio (768 samples) per rendered frame, drained as the editor drains it.
        for (int b = 0; b < 3; ++b)
            engine.process(pst::tone);
        engine.channel->dispatch();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND); // as the editor's frame leaves it for the pictures' composite
        host.renderSketch(context);
        host.compositeSketch(context);
    };
    callbacks.closing = [&] { host.openGLContextClosing(); };
    GLTestWindow window(kWidth, kHeight, callbacks);
    EXPECT_TRUE(window.waitForContext()) << "no OpenGL context";
    for (int f = 0; f < frames; ++f)
        EXPECT_TRUE(window.renderFrame());
    auto pixels = window.captureFrame();
    EXPECT_EQ(pixels.size(), size_t(kWidth * kHeight));
    host.withSketch([](WYNSketchAbstract* sketch) {
        EXPECT_NE(sketch, nullptr);
        if (sketch != nullptr)
        {
            EXPECT_TRUE(sketch->mHiddenElementIds.empty()) << "an element failed: " << sketch->mLastUpdateError;
        }
        return 0;
    });
    return pixels;
}

} // namespace

TEST(ProductSketchWindow, MovingMetersInLightAndDark)
{
    for (bool dark : {false, true})
    {
        // Two seconds of the tone: the lines have been sounding for 1.5 s.
        const auto pixels = renderWithTone(dark, 125);
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        ASSERT_TRUE(GLTestWindow::writePng(pixels, kWidth, kHeight,
                                           pst::pngPath(dark ? "product_sketch_window_dark.png"
                                                             : "product_sketch_window_light.png")));
        const uint32_t bar = dark ? 0xFF4C4C4Cu : 0xFFCCCCCCu;
        const auto at = [&](int x, int y) { return GLTestWindow::pixelAt(pixels, kWidth, x, y); };
        // A tone at -6.02 dBFS fills plainToNormalised(37, -6.02) of the 85-pixel track: the bar
        // rises from canvas y 230 by that many pixels (within a dB of level: about 2 pixels).
        const float height = 85.0f * plainToNormalised(37, 20.0f * std::log10(0.5f));
        for (int meterX : {650, 846})
        {
            const int x = meterX + 28;
            EXPECT_EQ(at(x, 228), bar) << meterX;
            EXPECT_EQ(at(x, 230 - int(height) + 2), bar) << meterX << " below the top";
            EXPECT_NE(at(x, 230 - int(height) - 3), bar) << meterX << " above the top";
            EXPECT_NE(at(meterX + 20, 220), bar) << meterX << " beside the bar";
        }
    }
}
