// The three threads that meet in the visualisers, at once: the audio thread writes meter blocks,
// the render thread delivers them, renders, draws the elements and now and then rebuilds the
// sketch or loses its GL context, and the message thread routes mouse and keys and writes
// settings, values and control states. Built into its own program for the ThreadSanitizer build.

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "productdef/WYControlGrid.h"
#include "visualisers/WYNMeterBlock.h"
#include "visualisers/WYNSketchPublic.h"
#include "visualisers/tests/SketchTestSupport.h"

using namespace sketch_test;
namespace gfx = qzv::gfx;

namespace
{
// Timing B's rectangle, fed by meter 6.
class MeteredElement : public TestElement
{
public:
    MeteredElement() : TestElement(3, {gfx::argb(255, 0, 200, 0)}) {}
    void onBlock(const MeterData& data)
    {
        mLevel = WYNMeterBlock::peak(dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data));
        mLayers[0].mDirty = 2;
        ++mBlocks;
    }
    float mLevel = 0.0f;
    int mBlocks = 0;
};
}  // namespace

TEST(ThreadSketch, AudioRenderAndMessageThreadsMeetWithoutARace)
{
    TestProcessor processor;
    std::atomic<int> builds{0};
    std::atomic<int> blocksSeen{0};
    WYNSketchPublic host(processor, false,
                         [&](const WYNSketchAbstract::Config& config, const WYSketchAudioParams& params,
                             const std::shared_ptr<MeterMessaging>& channel) {
                             ++builds;
                             auto a = std::make_shared<TestElement>(1, std::vector<gfx::Color>{0xFFFF0000u});
                             a->mChangeParameter = 3;
                             a->mChangeValue = 0.4f;
                             a->mArrowParameters = {3};
                             auto metered = std::make_shared<MeteredElement>();
                             if (channel)
                                 channel->subscribe(
                                     6, 0,
                                     [metered, &blocksSeen](const MeterData& d) {
                                         metered->onBlock(d);
                                         ++blocksSeen;
                                     },
                                     params.mDSPBlockSize);
                             return std::make_unique<TestSketch>(std::vector<std::shared_ptr<QZVSketch>>{a, metered},
                                                                 config.mUseGPU);
                         });
    host.setBounds(0, 0, 902, 360);
    auto control = std::make_shared<FakeControl>(&processor.parameter(3), 3);
    host.mControlsByParameter[3] = control;

    auto channel = std::make_shared<MeterMessaging>(8);
    host.setAudioParams(channel, usableParams(64));
    ASSERT_EQ(builds.load(), 1);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float block[64];
        uint32_t round = 0;
        while (!stop.load())
        {
            for (int i = 0; i < 64; ++i)
                block[i] = std::sin(float(round + uint32_t(i)) * 0.1f);
            block[round % 64] = (round % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                                 : std::numeric_limits<float>::infinity();
            const float* data = block;
            const uint32_t n = (round % 5 == 0) ? 1000u : 64u;  // sometimes more than a record holds
            channel->pushBlock(6, 0, data, n);
            ++round;
            std::this_thread::yield();
        }
    });
    std::thread render([&] {
        auto surface = gfx::Surface::makeRaster(262, 76);
        int frame = 0;
        while (!stop.load())
        {
            host.dispatchMeters();
            host.renderSketch(WYNSketchGLContext{});
            // What the composite pass does to the elements, without a GL context.
            host.withSketch([&](WYNSketchAbstract* sketch) {
                if (sketch == nullptr)
                    return 0;
                for (auto& element : sketch->mElements)
                {
                    element->update(WYNSketchAbstract::kFrameSeconds);
                    element->draw(surface.get(), frame % 60 == 0);
                }
                return 0;
            });
            host.compositeSketch(WYNSketchGLContext{});
            if (++frame % 200 == 0)
                host.setAudioParams(channel, usableParams(frame % 400 == 0 ? 64u : 32u));  // a rebuild
            if (frame % 333 == 0)
                host.openGLContextClosing();  // the next frame subscribes again
        }
    });

    // The message thread: mouse, keys, settings, values, control states.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int i = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        host.mouseDown(mouseAt(host, {100.0f, 50.0f}, {100.0f, 50.0f}));
        host.mouseDrag(mouseAt(host, {110.0f + float(i % 50), 50.0f}, {100.0f, 50.0f}));
        host.mouseUp(mouseAt(host, {110.0f, 50.0f}, {100.0f, 50.0f}));
        host.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
        host.keyStateChanged(false);
        host.setParameterValue(i % 71, float(i % 10) / 10.0f, float(i % 7) / 7.0f);
        host.setControlState(3, 12, i % 2 == 0);
        host.mLanguage.set(i % 4);
        host.mMetering.set(i % 5 != 0);
        host.mFocusedParameter.set(i % 71);
        host.mPaneOpen.set(i % 2 == 0);
        host.withSketch([](WYNSketchAbstract* sketch) {
            if (sketch != nullptr)
                sketch->mPaneX.exchange(562.0f);
            return 0;
        });
        if (i % 50 == 0)
            host.focusLost(juce::Component::focusChangedDirectly);
        ++i;
    }
    stop.store(true);
    audio.join();
    render.join();

    // Everything really happened: blocks reached the elements, the sketch was rebuilt, the drags
    // and the arrow keys (through the focused element to the control) moved the parameter.
    EXPECT_GT(blocksSeen.load(), 0);
    EXPECT_GT(builds.load(), 1);
    EXPECT_GT(i, 10);
    EXPECT_FALSE(control->mDowns.empty());
    EXPECT_NE(processor.parameter(3).getValue(), 0.0f);
}
