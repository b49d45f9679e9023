// The frame rendering in a real OpenGL window on the test's Xvfb: elements drawn into raster
// layers, uploaded to textures and composited over a background the test clears, read back from
// the framebuffer.

#include <atomic>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "ui/render/WYNGPUObjects.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "visualisers/WYNMeterBlock.h"
#include "visualisers/WYNSketchPublic.h"
#include "visualisers/tests/SketchTestSupport.h"

using namespace sketch_test;
using namespace juce::gl;
namespace gfx = qzv::gfx;

namespace
{
constexpr int kWidth = 902;
constexpr int kHeight = 360;
constexpr std::uint32_t kBackground = 0xFF333333u;  // glClearColor 0.2
constexpr gfx::Color kRed = gfx::argb(255, 220, 30, 30);
constexpr gfx::Color kGreen = gfx::argb(255, 30, 200, 60);
constexpr gfx::Color kHalfWhite = gfx::argb(128, 255, 255, 255);

// Timing B's rectangle (64, 166, 262, 76) showing the peak of meter 6's blocks as a bar from the
// left, over a dark frame.
class LevelBar : public QZVSketch
{
public:
    LevelBar() : QZVSketch(3, false)
    {
        mDrawOrder = 1;
        setLayerDrawFunction(0, [this](gfx::Canvas* c) {
            if (c == nullptr)
                return;
            gfx::Paint p;
            p.setColor(kGreen);
            c->drawRect(gfx::Rect::makeXYWH(0.0f, 0.0f, mLevel * spec().mBounds.mWidth, spec().mBounds.mHeight), p);
        });
    }
    void onBlock(const MeterData& data)
    {
        mLevel = WYNMeterBlock::peak(dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data));
        mLayers[0].mDirty = 2;
    }
    float mLevel = 0.0f;
};

bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int x = int((a >> shift) & 0xff), y = int((b >> shift) & 0xff);
        if (x - y > tolerance || y - x > tolerance)
            return false;
    }
    return true;
}

std::string pngPath(const std::string& name)
{
    std::filesystem::create_directories(QZV_VISUALISERS_PNG_DIR);
    return std::string(QZV_VISUALISERS_PNG_DIR) + "/" + name;
}

class SketchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel = std::make_shared<MeterMessaging>(8);
        host = std::make_unique<WYNSketchPublic>(
            processor, false,
            [this](const WYNSketchAbstract::Config& config, const WYSketchAudioParams& params,
                   const std::shared_ptr<MeterMessaging>& meters) {
                red = std::make_shared<TestElement>(1, std::vector<gfx::Color>{kRed});
                translucent = std::make_shared<TestElement>(0, std::vector<gfx::Color>{kHalfWhite});
                faulty = std::make_shared<TestElement>(4, std::vector<gfx::Color>{kRed}, false, -5);
                faulty->mThrowInDraw = true;
                meterA = std::make_shared<TestElement>(6, std::vector<gfx::Color>{kRed});
                bar = std::make_shared<LevelBar>();
                auto sketch = std::make_unique<TestSketch>(
                    std::vector<std::shared_ptr<QZVSketch>>{red, translucent, faulty, meterA, bar}, config.mUseGPU);
                if (meters)
                    meters->subscribeMember(6, &LevelBar::onBlock, bar, params.mDSPBlockSize);
                return sketch;
            });
        window = std::make_unique<GLTestWindow>(kWidth, kHeight, GLTestWindow::Callbacks{{}, [this] { frame(); }, {}, {}});
        ASSERT_TRUE(window->waitForContext());
        window->runOnGL([this] { host->setAudioParams(channel, usableParams(4)); });
        ready.store(true);
    }
    void TearDown() override
    {
        ready.store(false);
        window->runOnGL([this] { host->openGLContextClosing(); });
        window.reset();
        host.reset();
    }

    // What the editor's render callback does for the visualisers.
    void frame()
    {
        // Frames can come while the window is being made or taken down: only draw in between.
        if (!ready.load())
            return;
        WYNSketchGLContext context;
        context.mRenderingScale = window->context().getRenderingScale();
        context.mActive = juce::OpenGLContext::getCurrentContext() == &window->context();
        context.mInterfaceScale = interfaceScale.load();
        host->dispatchMeters();
        host->renderSketch(context);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        host->compositeSketch(context);
        ++frames;
    }

    // The next frame, with every element's draw-time average cleared first: a first draw on a
    // busy machine can be slow enough to make the throttle skip the frame this test looks at.
    std::vector<std::uint32_t> settledFrame()
    {
        window->runOnGL([this] {
            if (host->mSketch)
                for (auto& e : host->mSketch->mElements)
                    e->mDrawTimeMs = 0.0f;
        });
        return window->captureFrame();
    }

    void push(std::initializer_list<float> values)
    {
        std::vector<float> v(values);
        const float* data = v.data();
        const uint32_t n = uint32_t(v.size());
        channel->pushBlock(6, 0, data, n);
    }

    TestProcessor processor;
    std::shared_ptr<MeterMessaging> channel;
    std::unique_ptr<WYNSketchPublic> host;
    std::unique_ptr<GLTestWindow> window;
    std::shared_ptr<TestElement> red, translucent, faulty, meterA;
    std::shared_ptr<LevelBar> bar;
    std::atomic<float> interfaceScale{1.0f};
    std::atomic<int> frames{0};
    std::atomic<bool> ready{false};
};
}  // namespace

TEST_F(SketchWindow, ElementsCompositeOverTheBackgroundAndTheMeterFeedsTheBar)
{
    push({0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f, 0.1f});
    auto px = settledFrame();
    ASSERT_EQ(px.size(), size_t(kWidth * kHeight));
    ASSERT_TRUE(GLTestWindow::writePng(px, kWidth, kHeight, pngPath("sketch_frame.png")));
    auto at = [&](int x, int y) { return GLTestWindow::pixelAt(px, kWidth, x, y); };

    EXPECT_EQ(at(450, 10), kBackground);                 // no element
    EXPECT_TRUE(near(at(100, 50), kRed)) << std::hex << at(100, 50);  // Timing A, opaque
    EXPECT_TRUE(near(at(64, 22), kRed));                 // its corner pixel
    EXPECT_EQ(at(63, 50), kBackground);                  // just left of it
    // The readout's half-transparent white over the grey: premultiplied blending.
    EXPECT_TRUE(near(at(30, 150), 0xFF999999u)) << std::hex << at(30, 150);
    // The bar shows the block's peak 0.5 (the NaN skipped): half of 262 pixels from x 64.
    EXPECT_TRUE(near(at(64 + 120, 200), kGreen)) << std::hex << at(64 + 120, 200);
    EXPECT_EQ(at(64 + 140, 200), kBackground);
    // The meter lives in the advanced pane, which is closed.
    EXPECT_EQ(at(670, 150), kBackground);

    // The element whose draw threw left the rendering; the frame went on without it.
    std::string diagnostics;
    window->runOnGL([&] { diagnostics = host->getDiagnostics().toStdString(); });
    EXPECT_NE(diagnostics.find("Element 4 (Delay Viz B) hidden: redraw: draw failed"), std::string::npos)
        << diagnostics;

    // An infinite sample is full scale.
    push({-std::numeric_limits<float>::infinity()});
    px = settledFrame();
    EXPECT_TRUE(near(GLTestWindow::pixelAt(px, kWidth, 64 + 250, 200), kGreen));
}

TEST_F(SketchWindow, OpeningThePaneShowsItsElementsAndRedrawsThemFully)
{
    window->captureFrame();
    int updatesWhileClosed = 0;
    window->runOnGL([&] {
        updatesWhileClosed = meterA->mUpdates;
        EXPECT_FALSE(meterA->mVisible);
    });
    EXPECT_EQ(updatesWhileClosed, 0);
    host->mPaneOpen.set(true);
    auto px = settledFrame();
    ASSERT_TRUE(GLTestWindow::writePng(px, kWidth, kHeight, pngPath("sketch_pane_open.png")));
    EXPECT_TRUE(near(GLTestWindow::pixelAt(px, kWidth, 670, 150), kRed));
    window->runOnGL([&] {
        EXPECT_TRUE(meterA->mVisible);
        EXPECT_GT(meterA->mUpdates, 0);
        EXPECT_EQ(meterA->mVisibilityChanges, 1);
    });
}

TEST_F(SketchWindow, ASlowElementSkipsFramesUntilItsAverageDecays)
{
    window->captureFrame();
    // Two frames back to back on the OpenGL thread, so no other frame comes between.
    window->runOnGL([&] {
        const int before = red->mDraws[0];
        red->mDrawTimeMs = 5.0f;
        red->mLayers[0].mDirty = 2;
        frame();
        EXPECT_EQ(red->mDraws[0], before);  // skipped
        EXPECT_NEAR(red->mDrawTimeMs, 5.0f * 0.7356422f, 1e-5);
        EXPECT_EQ(red->mLayers[0].mDirty, 2);  // still wanted
        frame();
        EXPECT_EQ(red->mDraws[0], before + 1);  // 3.68 ms is below a quarter frame: drawn
        EXPECT_EQ(red->mLayers[0].mDirty, 0);
    });
}

TEST_F(SketchWindow, AScaleChangeRebuildsEveryOutputAtTheNewSize)
{
    window->captureFrame();
    int width = 0;
    window->runOnGL([&] { width = red->mTarget->mTexture->width; });
    EXPECT_EQ(width, 262);
    window->runOnGL([&] {
        interfaceScale.store(1.25f);
        host->mGLChanged.store(true);
        frame();
        ASSERT_TRUE(red->mTarget->isValid());
        EXPECT_EQ(red->mTarget->mTexture->width, int(std::ceil(262.0f * 1.25f)));
        EXPECT_EQ(red->mTarget->mOrigin[0], 80.0f);  // 64 x 1.25
        EXPECT_EQ(red->mTarget->mOrigin[1], 27.0f);  // floor(22 x 1.25 = 27.5)
        EXPECT_EQ(host->mSketch->mScale, 1.25f);
    });
}

TEST_F(SketchWindow, AnElementWhoseUpdateThrowsIsHiddenAndTheOthersGoOn)
{
    window->runOnGL([&] { red->mThrowInUpdate = true; });
    auto px = settledFrame();
    EXPECT_EQ(GLTestWindow::pixelAt(px, kWidth, 100, 50), kBackground);
    EXPECT_TRUE(near(GLTestWindow::pixelAt(px, kWidth, 30, 150), 0xFF999999u));
    window->runOnGL([&] { EXPECT_EQ(host->mSketch->hiddenReason(1), "update: update failed"); });
}
