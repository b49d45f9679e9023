#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNComponentRenderer.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/tests/harness/GLFixture.h"

// Painters for render tests: a solid colour over the whole clip, counting its paints; optionally
// throwing instead.
struct SolidPainter : WYNSkiaComponent::PainterBase
{
    enum class Fail
    {
        never,
        runtimeError,
        badAlloc
    };
    explicit SolidPainter(std::uint32_t argbIn, Fail failIn = Fail::never) : argb(argbIn), fail(failIn) {}
    void paint(qzv::gfx::Canvas* canvas) override
    {
        ++paints;
        if (fail == Fail::runtimeError)
            throw std::runtime_error("painter failed");
        if (fail == Fail::badAlloc)
            throw std::bad_alloc();
        canvas->drawColor(argb);
    }
    std::uint32_t argb;
    Fail fail;
    int paints = 0;
};

// One node of a hand-made render tree: a Scaffold with a painter, bounds and position.
struct TestNode
{
    std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold = std::make_shared<WYNSkiaComponent::Scaffold>();
    std::shared_ptr<SolidPainter> painter;

    TestNode(std::uint32_t argb, SolidPainter::Fail fail = SolidPainter::Fail::never)
        : painter(std::make_shared<SolidPainter>(argb, fail))
    {
        scaffold->painter = painter;
    }
    // A node at (x, y) in editor coordinates, w x h, fully visible.
    WYNRenderNode node(float x, float y, int w, int h, float opacity = 1.0f) const
    {
        WYNRenderNode n;
        n.scaffold = scaffold;
        n.opacity = opacity;
        n.visible = true;
        n.bounds = {static_cast<int>(x), static_cast<int>(y), w, h};
        n.position = {x, y};
        n.clip = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
        return n;
    }
};

// The component render pass over an offscreen root of the given size, on the fixture's context.
class RenderFixture : public GLFixture
{
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        GLFixture::SetUp();
        gl([this] {
            mGpu = std::make_unique<WYNGPUContext>();
            mRenderer = std::make_unique<WYNComponentRenderer>(*mGpu);
            mRoot = WYNRenderTarget::makeOwned();
            mRoot->width = mRoot->height = kSize;
            mRoot->resize();
        });
    }
    void TearDown() override
    {
        if (mWindow)
            gl([this] {
                mRoot->release();
                mGpu->releaseResources();
                mRenderer.reset();
                mGpu.reset();
            });
        GLFixture::TearDown();
    }

    // One frame: push the root, clear, draw the roots, read back (top row first), pop.
    std::vector<std::uint32_t> frame(const std::vector<WYNRenderNode>& roots)
    {
        std::vector<std::uint32_t> px;
        gl([&] {
            using namespace juce::gl;
            mGpu->pushRenderTarget(mRoot.get());
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            mRenderer->drawRoots(roots);
            const auto bottomUp = readBound(kSize, kSize);
            px.resize(bottomUp.size());
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    px[static_cast<std::size_t>(y * kSize + x)] = bottomUp[static_cast<std::size_t>((kSize - 1 - y) * kSize + x)];
            mGpu->popRenderTarget();
        });
        return px;
    }
    static std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y)
    {
        return px.at(static_cast<std::size_t>(y * kSize + x));
    }

    std::unique_ptr<WYNGPUContext> mGpu;
    std::unique_ptr<WYNComponentRenderer> mRenderer;
    std::shared_ptr<WYNRenderTarget> mRoot;
};
