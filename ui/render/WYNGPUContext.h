#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "ui/render/GLStateGuard.h"
#include "ui/render/SingleQuadRender.h"
#include "ui/render/WYNGPUObjects.h"

// Render state of one GL context for one owner (the editor, or a visualiser host): the quad
// renderer, the render-target stack (the top is bound) and every texture and render target made
// for the context. OpenGL thread only.
class WYNGPUContext
{
public:
    WYNGPUContext();
    ~WYNGPUContext();

    WYNGPUContext(const WYNGPUContext&) = delete;
    WYNGPUContext& operator=(const WYNGPUContext&) = delete;

    // Binds the target (null pushes an entry that binds nothing). The first push of a frame saves
    // the vertex-array and 2D-texture bindings that the last pop puts back.
    void pushRenderTarget(WYNRenderTarget* target);
    // Binds the new top; the pop that empties the stack restores the saved bindings and releases
    // every resource whose release was requested (the end of the frame).
    void popRenderTarget();
    // Releases every resource and the quad renderer's GL objects: the context is closing.
    void releaseResources();

    // Takes ownership of a texture or render target made for this context.
    void addResource(std::shared_ptr<WYNGPUReleasable> resource);

    std::shared_ptr<SingleQuadRender> quad;
    std::deque<WYNRenderTarget*> targets;
    std::vector<std::shared_ptr<WYNGPUReleasable>> resources;
    GLStateGuard savedBindings;
    float renderScale = 1.0f;
    float interfaceScale = 1.0f;

private:
    void bind(const WYNRenderTarget& target);
};
