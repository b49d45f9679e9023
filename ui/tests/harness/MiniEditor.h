#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "processor/QZVDataMover.h"
#include "ui/render/WYNComponentRenderer.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/render/WYNRenderTree.h"
#include "ui/tests/harness/GLTestWindow.h"

// The editor's render path reduced to what the component framework needs: a window with an
// OpenGL context, a tick on the message thread that builds and publishes the render tree, and a
// frame on the OpenGL thread that checks OpenGL once, clears, and draws the published tree. When
// OpenGL is unusable the frame says so and the next tick detaches the context, so JUCE paints the
// window alone (its background).
class MiniEditor
{
public:
    enum GLState
    {
        kUnknown = 0,
        kUnusable = 1,
        kUsable = 2
    };

    MiniEditor(int width, int height, juce::Colour background);
    ~MiniEditor();

    juce::Component& content() { return mWindow->component(); }
    GLTestWindow& window() { return *mWindow; }

    // Message thread: build and publish the tree; detaches the context once OpenGL is unusable.
    void tick();
    // One tick and one rendered frame; false when no frame came (context detached or timeout).
    bool tickAndRender();
    std::vector<std::uint32_t> tickAndCapture();

    int glState() const noexcept { return mGLState.load(); }
    bool detached() const noexcept { return mDetached; }
    int juceBackgroundPaints() const noexcept { return mBackgroundPaints.load(); }
    const WYNComponentRenderer::Stats& stats() const { return mRenderer->stats(); }

private:
    void render();

    juce::Colour mBackground;
    std::unique_ptr<GLTestWindow> mWindow;
    std::unique_ptr<WYNGPUContext> mGpu;
    std::unique_ptr<WYNComponentRenderer> mRenderer;
    WYNRenderTarget mRoot;
    QZVDataMover<WYNRenderTree> mTree;
    std::atomic<int> mGLState{kUnknown};
    std::atomic<int> mBackgroundPaints{0};
    bool mDetached = false;
};
