/*
 * Drives one window with a tick on the message thread that publishes a render tree and a frame on
 * the OpenGL thread that draws it. The two threads meet in mTree and in the atomic mGLState, which
 * frames write and ticks read.
 */
#include "ui/tests/harness/MiniEditor.h"

#include "ui/render/WYNGLCheck.h"

using namespace juce::gl;

MiniEditor::MiniEditor(int width, int height, juce::Colour background) : mBackground(background)
{
    GLTestWindow::Callbacks callbacks;
    callbacks.created = [this] {
        mGpu = std::make_unique<WYNGPUContext>();
        mRenderer = std::make_unique<WYNComponentRenderer>(*mGpu);
    };
    callbacks.render = [this] { render(); };
    callbacks.closing = [this] {
        if (mGpu)
            mGpu->releaseResources();
    };
    callbacks.paint = [this](juce::Graphics& g) {
        ++mBackgroundPaints;
        g.fillAll(mBackground);
    };
    mWindow = std::make_unique<GLTestWindow>(width, height, std::move(callbacks));
}

MiniEditor::~MiniEditor()
{
    // The window's callbacks use mGpu, mRenderer and mTree, so the window goes first. Left to the
    // member order it would go after them, as it is declared before them.
    mWindow.reset();
}

void MiniEditor::tick()
{
    if (mGLState.load() == kUnusable)
    {
        if (!mDetached)
        {
            mWindow->detach();
            mDetached = true;
        }
        return;
    }
    WYNRenderTree* slot = mTree.writeSlot();
    slot->status = 0;
    slot->roots.clear();
    buildRenderTree(slot->roots, content(), {});
    slot->focusData = nullptr;
    mTree.send();
}

bool MiniEditor::tickAndRender()
{
    tick();
    // This tick may just have detached the context, so no frame is asked for.
    if (mDetached)
        return false;
    return mWindow->renderFrame();
}

std::vector<std::uint32_t> MiniEditor::tickAndCapture()
{
    tick();
    if (mDetached)
        return {};
    return mWindow->captureFrame();
}

void MiniEditor::render()
{
    // The window may still be under construction when its first frame comes: use the context
    // current on this thread, which is the window's.
    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return;
    // The state becomes kUsable only at the end of a full frame, so the check repeats until then
    // and is skipped afterwards.
    if (mGLState.load() != kUsable && !isOpenGLUsable(*context))
    {
        mGLState = kUnusable;
        return;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    mGpu->renderScale = static_cast<float>(context->getRenderingScale());
    mGpu->interfaceScale = 1.0f;
    mRoot.width = static_cast<float>(viewport[2]);
    mRoot.height = static_cast<float>(viewport[3]);
    mGpu->pushRenderTarget(&mRoot);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a tree to take, the frame shows just the clear colour.
    if (const WYNRenderTree* tree = mTree.take())
        mRenderer->drawRoots(tree->roots);
    mGpu->popRenderTarget();
    mGLState = kUsable;
}
