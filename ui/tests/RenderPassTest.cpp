#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/render/WYNComponentRenderer.h"
#include "ui/tests/harness/RenderFixture.h"

namespace
{
using RenderPass = RenderFixture;

constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kGreen = 0xff00ff00;
constexpr std::uint32_t kBlue = 0xff0000ff;

bool near(std::uint32_t a, std::uint32_t b, unsigned tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int x = static_cast<int>((a >> shift) & 0xff), y = static_cast<int>((b >> shift) & 0xff);
        if (x - y > static_cast<int>(tolerance) || y - x > static_cast<int>(tolerance))
            return false;
    }
    return true;
}
}  // namespace

TEST(RenderTextureSize, IsOnePixelMoreThanTheScaledSideRoundedUp)
{
    struct Case
    {
        int side;
        float scale;
        int want;
    };
    const Case cases[] = {{10, 1.0f, 11}, {10, 2.0f, 21}, {7, 1.5f, 12}, {33, 1.25f, 43}, {1, 0.5f, 2}, {0, 2.0f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(WYNComponentRenderer::textureSide(c.side, c.scale), c.want) << c.side << " x " << c.scale;
}

TEST_F(RenderPass, TexturesFollowTheSizeRuleAtTheContextScale)
{
    TestNode a(kRed);
    gl([&] { mGpu->renderScale = 1.0f, mGpu->interfaceScale = 1.5f; });
    frame({a.node(0, 0, 10, 7)});
    int w = 0, h = 0, pixelBytes = 0;
    gl([&] {
        auto t = a.scaffold->texture.lock();
        w = t ? t->width : -1;
        h = t ? t->height : -1;
        pixelBytes = static_cast<int>(a.scaffold->pixels.size());
    });
    EXPECT_EQ(w, 16);   // ceil(10 x 1.5 + 1)
    EXPECT_EQ(h, 12);   // ceil(7 x 1.5 + 1) = ceil(11.5)
    EXPECT_EQ(pixelBytes, 16 * 12 * 4);

    // A new scale makes a new texture and repaints.
    gl([&] { mGpu->interfaceScale = 2.0f; });
    frame({a.node(0, 0, 10, 7)});
    gl([&] {
        auto t = a.scaffold->texture.lock();
        w = t ? t->width : -1;
        h = t ? t->height : -1;
    });
    EXPECT_EQ(w, 21);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(a.painter->paints, 2);
}

TEST_F(RenderPass, NodesAreDrawnWhereTheTreePutsThem)
{
    TestNode a(kRed), b(kBlue);
    const auto px = frame({a.node(4, 4, 10, 10), b.node(30, 20, 8, 6)});
    EXPECT_EQ(at(px, 8, 8), kRed);
    EXPECT_EQ(at(px, 33, 22), kBlue);
    EXPECT_EQ(at(px, 20, 8), 0u);
    EXPECT_EQ(at(px, 3, 8), 0u);    // left of a
    EXPECT_EQ(at(px, 14, 8), 0u);   // right of a's 10 pixels
    EXPECT_EQ(at(px, 38, 22), 0u);  // right of b
}

TEST_F(RenderPass, UnchangedNodesAreNotRepainted)
{
    TestNode a(kRed);
    const std::vector<WYNRenderNode> tree{a.node(4, 4, 10, 10)};
    for (int i = 0; i < 5; ++i)
        frame(tree);
    EXPECT_EQ(a.painter->paints, 1);
    a.scaffold->markDirty();
    frame(tree);
    EXPECT_EQ(a.painter->paints, 2);
}

TEST_F(RenderPass, AMovedNodeShiftsItsTextureAndIsRepaintedOnTheThirdFrameAfter)
{
    TestNode a(kGreen);
    frame({a.node(4, 4, 10, 10)});
    ASSERT_EQ(a.painter->paints, 1);

    const auto moved = a.node(20.5f, 4, 10, 10);
    std::vector<int> paintsAfterFrame;
    std::vector<std::uint32_t> px;
    for (int f = 1; f <= 4; ++f)
    {
        px = frame({moved});
        paintsAfterFrame.push_back(a.painter->paints);
        if (f == 1)
        {
            // Shifted whole: the old texture now starts at x = 20.5 - 0 (offset 0), drawn at 20.5.
            EXPECT_EQ(at(px, 25, 8), kGreen);
            EXPECT_EQ(at(px, 8, 8), 0u);
        }
    }
    // The move frame and the two after it show the shifted texture; the third after it repaints.
    const std::vector<int> want{1, 1, 1, 2};
    EXPECT_EQ(paintsAfterFrame, want);
    // Repainted at the fractional offset 0.5: the texture is placed at x = 20.
    gl([&] {
        auto t = a.scaffold->texture.lock();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->position.x, 20.0f);
    });
    EXPECT_EQ(at(px, 25, 8), kGreen);
}

TEST_F(RenderPass, TranslucentNodeDrawsItsSubtreeThroughATargetThatGoesAtFullOpacity)
{
    TestNode parent(kRed), child(kBlue);
    auto tree = [&](float opacity) {
        WYNRenderNode p = parent.node(0, 0, 40, 40, opacity);
        p.children.push_back(child.node(10, 10, 10, 10));
        return std::vector<WYNRenderNode>{p};
    };
    auto px = frame(tree(0.5f));
    bool hasTarget = false;
    gl([&] { hasTarget = !parent.scaffold->renderTarget.expired(); });
    EXPECT_TRUE(hasTarget);
    // The subtree is composited first, then faded as one: the child covers the parent fully.
    EXPECT_TRUE(near(at(px, 5, 5), 0x80800000)) << std::hex << at(px, 5, 5);
    EXPECT_TRUE(near(at(px, 15, 15), 0x80000080)) << std::hex << at(px, 15, 15);

    px = frame(tree(1.0f));
    gl([&] { hasTarget = !parent.scaffold->renderTarget.expired(); });
    EXPECT_FALSE(hasTarget);  // released at the end of that frame
    EXPECT_EQ(at(px, 5, 5), kRed);
    EXPECT_EQ(at(px, 15, 15), kBlue);
}

TEST_F(RenderPass, AnUnchangedGroupIsDrawnFromItsCachedTarget)
{
    TestNode group(kRed), child(kGreen);
    group.scaffold->group = true;
    WYNRenderNode g = group.node(0, 0, 40, 40);
    g.children.push_back(child.node(5, 5, 10, 10));
    const std::vector<WYNRenderNode> tree{g};
    frame(tree);
    bool changedAfter = true;
    gl([&] { changedAfter = WYNComponentRenderer::subtreeChanged(*group.scaffold); });
    EXPECT_FALSE(changedAfter);
    const auto px = frame(tree);
    EXPECT_EQ(at(px, 8, 8), kGreen);
    EXPECT_EQ(at(px, 30, 30), kRed);
    EXPECT_EQ(group.painter->paints + child.painter->paints, 2);
}

TEST_F(RenderPass, ZeroSizeNodeGivesItsTextureBackAndDrawsNothing)
{
    TestNode a(kRed);
    frame({a.node(4, 4, 10, 10)});
    std::size_t resourcesBefore = 0, resourcesAfter = 0;
    gl([&] { resourcesBefore = mGpu->resources.size(); });
    const auto px = frame({a.node(4, 4, 0, 10)});
    gl([&] { resourcesAfter = mGpu->resources.size(); });
    EXPECT_EQ(at(px, 8, 8), 0u);
    EXPECT_EQ(resourcesAfter + 1, resourcesBefore);
    EXPECT_TRUE(a.scaffold->texture.expired());
}

TEST_F(RenderPass, ADroppedScaffoldsTexturesGoAtTheEndOfTheNextFrame)
{
    std::size_t before = 0, after = 0;
    {
        TestNode a(kRed);
        a.scaffold->group = true;
        frame({a.node(4, 4, 10, 10)});
        gl([&] { before = mGpu->resources.size(); });
    }  // the component and its node are gone
    frame({});
    gl([&] { after = mGpu->resources.size(); });
    EXPECT_EQ(before, 2u);  // texture and group target
    EXPECT_EQ(after, 0u);
}

TEST_F(RenderPass, AThrowingPainterSkipsOnlyItsNodeForTheFrame)
{
    struct Case
    {
        SolidPainter::Fail fail;
        const char* name;
    };
    const Case cases[] = {{SolidPainter::Fail::runtimeError, "runtime_error"},
                          {SolidPainter::Fail::badAlloc, "bad_alloc"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNode bad(kRed, c.fail), good(kBlue);
        std::vector<std::uint32_t> px;
        EXPECT_NO_THROW(px = frame({bad.node(0, 0, 10, 10), good.node(20, 0, 10, 10)}));
        EXPECT_EQ(at(px, 5, 5), 0u);
        EXPECT_EQ(at(px, 25, 5), kBlue);
        // Tried again on the next frame; once it paints, it shows.
        bad.painter->fail = SolidPainter::Fail::never;
        px = frame({bad.node(0, 0, 10, 10), good.node(20, 0, 10, 10)});
        EXPECT_EQ(at(px, 5, 5), kRed);
        EXPECT_EQ(good.painter->paints, 1);
    }
}

// The mark that lets a frame end before JUCE's detach, which waits for it: once set (here by the
// group's own painter) the passes skip every node left, paint or composite, and the frame leaves
// the target stack as it found it. Cleared, the next frame paints the skipped nodes once each and
// shows the whole picture, the group's content included.
TEST_F(RenderPass, AStopMarkSkipsTheNodesLeftAndTheNextFrameDrawsThem)
{
    struct StoppingPainter : SolidPainter
    {
        StoppingPainter(std::uint32_t argbIn, std::atomic<bool>& stopIn) : SolidPainter(argbIn), stop(stopIn) {}
        void paint(qzv::gfx::Canvas* canvas) override
        {
            SolidPainter::paint(canvas);
            stop.store(true);
        }
        std::atomic<bool>& stop;
    };
    std::atomic<bool> stop{false};
    gl([&] { mRenderer = std::make_unique<WYNComponentRenderer>(*mGpu, &stop); });
    TestNode group(kRed), child(kGreen), after(kBlue);
    auto stopping = std::make_shared<StoppingPainter>(kRed, stop);
    group.scaffold->painter = stopping;
    group.painter = stopping;
    group.scaffold->group = true;
    WYNRenderNode g = group.node(0, 0, 30, 30);
    g.children.push_back(child.node(5, 5, 10, 10));
    const std::vector<WYNRenderNode> tree{g, after.node(40, 0, 10, 10)};

    auto px = frame(tree);
    std::size_t targetsLeft = 99;
    gl([&] { targetsLeft = mGpu->targets.size(); });
    EXPECT_EQ(targetsLeft, 0u);
    EXPECT_EQ(group.painter->paints, 1);
    EXPECT_EQ(child.painter->paints, 0);
    EXPECT_EQ(after.painter->paints, 0);
    EXPECT_EQ(at(px, 2, 2), 0u);
    EXPECT_EQ(at(px, 45, 5), 0u);

    stop.store(false);
    px = frame(tree);
    EXPECT_EQ(group.painter->paints, 1);  // its picture was made before the mark
    EXPECT_EQ(child.painter->paints, 1);
    EXPECT_EQ(after.painter->paints, 1);
    EXPECT_EQ(at(px, 2, 2), kRed);
    EXPECT_EQ(at(px, 8, 8), kGreen);
    EXPECT_EQ(at(px, 45, 5), kBlue);
}
