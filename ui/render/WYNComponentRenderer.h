#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNGPUContext.h"

// The component half of the editor's OpenGL frame: copies a render tree into the Scaffolds,
// repaints the textures whose Scaffold changed and composites every texture (groups and
// translucent nodes through render targets of their own). OpenGL thread only.
class WYNComponentRenderer
{
public:
    using Scaffold = WYNSkiaComponent::Scaffold;

    // stop, when given, is read before each node: once it is set the passes skip the nodes left
    // (they keep their marks and are drawn by a later frame), so a frame that must end soon,
    // such as one JUCE's detach waits for, ends after the node being drawn.
    explicit WYNComponentRenderer(WYNGPUContext& context, const std::atomic<bool>* stop = nullptr)
        : mContext(context), mStop(stop)
    {
    }

    // Blending for premultiplied textures, then update, texture and composite passes over the
    // roots in order. The roots must stay unchanged during the call (the taken tree does).
    void drawRoots(const std::vector<WYNRenderNode>& roots);
    // The same in two halves, so that a frame can learn between them where nodes changed
    // (changedArea): update and texture passes...
    void prepareRoots(const std::vector<WYNRenderNode>& roots);
    // ...and the composite pass, with blending for premultiplied textures.
    void compositeRoots(const std::vector<WYNRenderNode>& roots);
    // Between the halves: the area (left, top, right, bottom in physical pixels from the frame's
    // top-left corner) that changed nodes cover now or covered when last composited; `any` is
    // false when no node changed.
    struct Area
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        bool any = false;
        void add(const WYNRenderNodeData::FloatRect& r) noexcept;
    };
    static void changedArea(const std::vector<WYNRenderNode>& roots, Area& area);

    // Copies a node into its Scaffold, marking it changed when its children changed.
    static void updateScaffold(const WYNRenderNode& node);
    void renderComponentTextures(Scaffold& scaffold);
    void renderScaffoldTexture(Scaffold& scaffold);
    void compositeComponentTextures(Scaffold& scaffold);
    static bool subtreeChanged(const Scaffold& scaffold);

    // The texture size for a component side at scale s: one pixel more than the scaled side.
    static int textureSide(int side, float s) noexcept;

    // Counts for tests and the diagnostics: paints run, painters that failed, textures made, and
    // nodes that moved without a repaint and wait for it in a later frame.
    struct Stats
    {
        std::uint64_t paints = 0;
        std::uint64_t failedPaints = 0;
        std::uint64_t texturesMade = 0;
        std::uint64_t repaintsAfterMove = 0;
    };
    const Stats& stats() const noexcept { return mStats; }

private:
    void paintScaffold(Scaffold& scaffold, bool textureRecreated);
    void placeTargetAt(Scaffold& scaffold, float x, float y);

    bool stopped() const noexcept { return mStop != nullptr && mStop->load(std::memory_order_relaxed); }

    WYNGPUContext& mContext;
    const std::atomic<bool>* mStop;
    Stats mStats;
};
