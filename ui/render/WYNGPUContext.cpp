#include "ui/render/WYNGPUContext.h"


using namespace juce::gl;

WYNGPUContext::WYNGPUContext() : quad(std::make_shared<SingleQuadRender>())
{
    // Room for a deep tree of groups, so pushes during a frame never grow the resource list.
    resources.reserve(256);
}

WYNGPUContext::~WYNGPUContext()
{
    if (savedBindings.isActive())
        savedBindings.restore();
    savedBindings.clear();
}

void WYNGPUContext::bind(const WYNRenderTarget& target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const int w = static_cast<int>(target.width);
    const int h = static_cast<int>(target.height);
    glViewport(0, 0, w, h);
    quad->targetPosition = target.position;
    quad->viewportWidth = w;
    quad->viewportHeight = h;
}

void WYNGPUContext::pushRenderTarget(WYNRenderTarget* target)
{
    if (targets.empty())
        savedBindings = GLStateGuard{GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D};
    if (target != nullptr)
        bind(*target);
    targets.push_back(target);
}

void WYNGPUContext::popRenderTarget()
{
    if (targets.empty())
        return;
    targets.pop_back();
    if (!targets.empty())
    {
        if (targets.back() != nullptr)
            bind(*targets.back());
        return;
    }
    savedBindings.restore();
    savedBindings.clear();
    // End of the frame: drop what owners gave up, keeping the others in order (in place, no
    // temporary buffer).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < resources.size(); ++i)
    {
        if (resources[i]->isReleaseRequested())
            resources[i]->release();
        else if (kept++ != i)
            resources[kept - 1] = std::move(resources[i]);
    }
    resources.resize(kept);
}

void WYNGPUContext::releaseResources()
{
    for (auto& r : resources)
        r->release();
    resources.clear();
    if (quad)
        quad->release();
}

void WYNGPUContext::addResource(std::shared_ptr<WYNGPUReleasable> resource)
{
    resources.push_back(std::move(resource));
}
