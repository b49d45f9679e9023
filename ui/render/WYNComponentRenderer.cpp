#include "ui/render/WYNComponentRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace juce::gl;

int WYNComponentRenderer::textureSide(int side, float s) noexcept
{
    return static_cast<int>(std::ceil(static_cast<float>(side) * s + 1.0f));
}

void WYNComponentRenderer::drawRoots(const std::vector<WYNRenderNode>& roots)
{
    prepareRoots(roots);
    compositeRoots(roots);
}

void WYNComponentRenderer::prepareRoots(const std::vector<WYNRenderNode>& roots)
{
    for (const auto& root : roots)
        updateScaffold(root);
    for (const auto& root : roots)
        renderComponentTextures(*root.scaffold);
}

void WYNComponentRenderer::Area::add(const WYNRenderNodeData::FloatRect& r) noexcept
{
    if (!(r.width > 0.0f) || !(r.height > 0.0f))
        return;
    if (!any)
    {
        *this = {r.x, r.y, r.x + r.width, r.y + r.height, true};
        return;
    }
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
}

namespace
{
// Where a node's picture goes when composited: its target's texture, or its own.
QZVChecked<WYNRenderNodeData::FloatRect> drawnArea(const WYNSkiaComponent::Scaffold& s)
{
    std::shared_ptr<WYNTexture> texture;
    if (auto target = s.renderTarget.lock())
        texture = target->texture;
    if (!texture)
        texture = s.texture.lock();
    if (!texture)
        return {};
    return QZVChecked<WYNRenderNodeData::FloatRect>(
        {texture->position.x, texture->position.y, texture->drawWidth, texture->drawHeight}, true);
}

void addChanged(const WYNSkiaComponent::Scaffold& s, WYNComponentRenderer::Area& area)
{
    if (s.changed)
    {
        // A change inside a node shows within it; a child may stand out of its parent, so the
        // children are looked at all the same.
        if (const auto now = drawnArea(s); now.isValid())
            area.add(now.raw());
        if (s.lastDrawnArea.isValid())
            area.add(s.lastDrawnArea.raw());
        // Without a picture to show where it was or is, a change may be anywhere.
        if (!s.lastDrawnArea.isValid() && !drawnArea(s).isValid())
            area.add({-1.0e9f, -1.0e9f, 2.0e9f, 2.0e9f});
    }
    for (const auto& child : s.children)
        addChanged(*child.scaffold, area);
}
} // namespace

void WYNComponentRenderer::changedArea(const std::vector<WYNRenderNode>& roots, Area& area)
{
    for (const auto& root : roots)
        addChanged(*root.scaffold, area);
}

void WYNComponentRenderer::compositeRoots(const std::vector<WYNRenderNode>& roots)
{
    glEnable(GL_BLEND);
    // Textures hold premultiplied colour.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const auto& root : roots)
        compositeComponentTextures(*root.scaffold);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void WYNComponentRenderer::updateScaffold(const WYNRenderNode& node)
{
    Scaffold& s = *node.scaffold;
    bool shapeChanged = node.children.size() != s.children.size();
    for (std::size_t i = 0; !shapeChanged && i < node.children.size(); ++i)
        shapeChanged = node.children[i].scaffold != s.children[i].scaffold;
    if (shapeChanged)
        s.changed = true;
    s.node = node;
    // Same shape: element-wise assignment reuses the storage, so an unchanged tree allocates
    // nothing here.
    s.children = node.children;
    for (const auto& child : node.children)
        updateScaffold(child);
}

void WYNComponentRenderer::renderComponentTextures(Scaffold& scaffold)
{
    if (stopped())
        return;
    try
    {
        renderScaffoldTexture(scaffold);
    }
    catch (...)
    {
        // No texture or raster for this node this frame (an allocation failed): forget the size
        // so the next frame makes them again. The frame goes on with the other nodes.
        ++mStats.failedPaints;
        scaffold.lastSize = {-1, -1};
        scaffold.surface.reset();
    }
    for (auto& child : scaffold.children)
        renderComponentTextures(*child.scaffold);
}

void WYNComponentRenderer::placeTargetAt(Scaffold& scaffold, float x, float y)
{
    if (auto target = scaffold.renderTarget.lock())
        target->place(x, y);
}

void WYNComponentRenderer::renderScaffoldTexture(Scaffold& s)
{
    const float scale = mContext.renderScale * mContext.interfaceScale;
    auto texture = s.texture.lock();
    auto target = s.renderTarget.lock();
    const Scaffold::Size size{s.node.bounds.width, s.node.bounds.height};
    bool recreated = false;

    if (!texture || !(size == s.lastSize) || scale != s.lastScale)
    {
        s.changed = true;
        s.lastSize = size;
        s.lastScale = scale;
        s.dirty.exchange(true);
        if (size.width == 0 || size.height == 0)
        {
            // Nothing to draw; give the GPU objects back (the target too, or it would stay in
            // the context's resources until the context closes).
            s.surface.reset();
            if (texture)
                texture->requestRelease();
            if (target)
                target->requestRelease();
            s.texture.reset();
            s.renderTarget.reset();
            return;
        }
        const int tw = textureSide(size.width, scale);
        const int th = textureSide(size.height, scale);
        auto fresh = std::make_shared<WYNTexture>(tw, th);
        mContext.addResource(fresh);
        ++mStats.texturesMade;
        if (texture)
            texture->requestRelease();
        texture = fresh;
        s.texture = fresh;
        if (target)
        {
            target->width = static_cast<float>(tw);
            target->height = static_cast<float>(th);
            target->resize();
        }
        s.surface.reset();
        s.pixels.allocateArray(static_cast<unsigned>(tw) * static_cast<unsigned>(th) * 4u);
        s.surface = qzv::gfx::Surface::makeRasterDirect(tw, th, qzv::gfx::PixelFormat::BGRA8888Premul,
                                                        s.pixels.data(), static_cast<size_t>(tw) * 4u);
        if (!s.surface)
            return;
        recreated = true;
    }

    if ((recreated && !target) || s.node.opacity != s.lastOpacity)
    {
        s.changed = true;
        s.lastOpacity = s.node.opacity;
        if (s.node.opacity < 1.0f || s.group)
        {
            if (!target)
            {
                target = WYNRenderTarget::makeOwned();
                target->width = static_cast<float>(texture->width);
                target->height = static_cast<float>(texture->height);
                target->place(texture->position.x, texture->position.y);
                target->resize();
                target->place(texture->position.x, texture->position.y);
                mContext.addResource(target);
                s.renderTarget = target;
            }
        }
        else if (target)
        {
            target->requestRelease();
            target.reset();
            s.renderTarget.reset();
        }
    }

    if (!s.surface)
        return;
    const bool wasDirty = s.dirty.exchange(false);
    const WYNRenderNodeData::FloatRect clip = s.node.clip;
    bool repaint = false;
    if (!s.lastClip.isValid() || !(s.lastClip.raw() == clip))
    {
        s.lastClip.set(clip);
        repaint = true;
    }
    repaint = repaint || wasDirty;
    const WYNRenderNodeData::FloatPoint p{mContext.renderScale * s.node.position.x,
                                          mContext.renderScale * s.node.position.y};
    if (!s.lastPosition.isValid() || !(s.lastPosition.raw() == p))
    {
        s.lastPosition.set(p);
        if (repaint)
            paintScaffold(s, recreated);
        else
        {
            // Moved, nothing else: shift the old texture now, repaint at the new fractional
            // offset on the third frame.
            s.changed = true;
            const auto& offset = s.paintOffset.get();
            texture->position = {p.x - offset.x, p.y - offset.y};
            placeTargetAt(s, p.x - offset.x, p.y - offset.y);
            s.framesSinceMove = 1;
        }
    }
    else if (repaint)
        paintScaffold(s, recreated);
    else if (s.framesSinceMove > 0)
    {
        if (s.framesSinceMove < 3)
            ++s.framesSinceMove;
        else
            paintScaffold(s, recreated);
    }
    if (auto t = s.renderTarget.lock(); t && t->texture)
        t->texture->alpha = s.lastOpacity;
    if (s.framesSinceMove > 0)
        ++mStats.repaintsAfterMove;
}

void WYNComponentRenderer::paintScaffold(Scaffold& s, bool textureRecreated)
{
    s.changed = true;
    const auto p = s.lastPosition.get();
    const WYNRenderNodeData::FloatPoint i{std::trunc(p.x), std::trunc(p.y)};
    const WYNRenderNodeData::FloatPoint f{p.x - i.x, p.y - i.y};
    qzv::gfx::Canvas& canvas = s.surface->canvas();
    if (!s.paintOffset.isValid() || !(s.paintOffset.raw() == f) || textureRecreated)
    {
        s.paintOffset.set(f);
        canvas.resetMatrix();
        canvas.translate(f.x, f.y);
        canvas.scale(s.lastScale, s.lastScale);
    }
    s.framesSinceMove = 0;
    auto texture = s.texture.lock();
    const int saveCount = canvas.save();
    bool painted = false;
    try
    {
        canvas.clear(qzv::gfx::kColorTransparent);
        const auto& clip = s.lastClip.get();
        canvas.clipRect(qzv::gfx::Rect::makeXYWH(clip.x, clip.y, clip.width, clip.height), true);
        if (auto painter = s.loadPainter())
            painter->paint(&canvas);
        painted = true;
    }
    catch (...)
    {
        // A failing painter (or an allocation inside it) costs this node this frame only: the
        // texture keeps its last picture and the node is tried again on the next frame. Nothing
        // leaves the OpenGL thread.
        ++mStats.failedPaints;
        s.dirty.exchange(true);
    }
    canvas.restoreToCount(saveCount);
    if (!painted || !texture)
        return;
    ++mStats.paints;
    s.surface->flush();
    texture->upload(s.pixels.data(), i.x, i.y);
    placeTargetAt(s, i.x, i.y);
}

bool WYNComponentRenderer::subtreeChanged(const Scaffold& s)
{
    if (s.changed)
        return true;
    for (const auto& child : s.children)
        if (subtreeChanged(*child.scaffold))
            return true;
    return false;
}

void WYNComponentRenderer::compositeComponentTextures(Scaffold& s)
{
    // Before anything of the node is drawn; a target pushed by its parent is popped there.
    if (stopped())
        return;
    auto quad = mContext.quad;
    s.lastDrawnArea = drawnArea(s);
    if (auto target = s.renderTarget.lock())
    {
        if (subtreeChanged(s))
        {
            // The target is composited whole: a frame's scissor box (in the frame's pixels)
            // means nothing inside it.
            const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
            glDisable(GL_SCISSOR_TEST);
            mContext.pushRenderTarget(target.get());
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (auto texture = s.texture.lock())
                quad->draw(*texture);
            s.changed = false;
            for (auto& child : s.children)
                compositeComponentTextures(*child.scaffold);
            mContext.popRenderTarget();
            if (scissored)
                glEnable(GL_SCISSOR_TEST);
        }
        // Stopped inside: the target holds part of the subtree, and the frame draws no more.
        if (target->texture && !stopped())
            quad->draw(*target->texture);
        return;
    }
    if (auto texture = s.texture.lock())
        quad->draw(*texture);
    s.changed = false;
    for (auto& child : s.children)
        compositeComponentTextures(*child.scaffold);
}
