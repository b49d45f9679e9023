/*
 * Flattens a JUCE component hierarchy into nested render nodes. buildRenderTree and makeRenderNode
 * call each other: the first walks children and narrows the clip, the second makes a node for a
 * drawn child and walks below it for the node's own children. The walk reads live component state,
 * while sameNodes and anyNodeDirty work on finished nodes, comparing two results or looking for
 * pending repaints.
 */
#include "ui/render/WYNRenderTree.h"

#include <algorithm>

#include <juce_audio_processors/juce_audio_processors.h>

void buildRenderTree(std::vector<WYNRenderNode>& out, const juce::Component& component,
                     QZVChecked<juce::Rectangle<float>> clip)
{
    if (!clip.isValid())
        clip.set(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(component.getWidth()),
                                        static_cast<float>(component.getHeight())));
    for (auto* child : component.getChildren())
    {
        // The clip moves into the child's space before being cut to its size. With a clip of (0,
        // 0, 100, 50) and a 40 x 20 child at (80, 10), local is (-80, -10, 100, 50), so the
        // visible part is (0, 0, 20, 20).
        const auto local = child->getLocalArea(&component, clip.get());
        const float left = std::max(local.getX(), 0.0f);
        const float top = std::max(local.getY(), 0.0f);
        const float width = std::min(static_cast<float>(child->getWidth()), local.getRight()) - left;
        const float height = std::min(static_cast<float>(child->getHeight()), local.getBottom()) - top;
        // Written as !(width > 0) so that a NaN size is skipped along with zero and negative ones.
        if (!child->isVisible() || !(width > 0.0f) || !(height > 0.0f))
            continue;
        const juce::Rectangle<float> visible(left, top, width, height);
        // A drawn child takes its descendants into its own node; a plain one passes the same out
        // on, so the order of children is kept.
        if (auto* drawn = dynamic_cast<WYNSkiaComponent*>(child))
            out.push_back(makeRenderNode(*drawn, visible));
        else
            buildRenderTree(out, *child, QZVChecked<juce::Rectangle<float>>(visible, true));
    }
}

WYNRenderNode makeRenderNode(WYNSkiaComponent& component, juce::Rectangle<float> clip)
{
    WYNRenderNode node;
    buildRenderTree(node.children, component, QZVChecked<juce::Rectangle<float>>(clip, true));

    // Positions are in the editor's space: the nearest editor above, else the top-level component.
    const juce::Component* space = component.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (space == nullptr)
        space = component.getTopLevelComponent();
    const auto origin = space->getLocalPoint(&component, juce::Point<float>());
    node.position = {origin.x, origin.y};

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // 1 means the component itself has the focus, 2 that a descendant has it, 0 neither.
    node.focusState = focused == &component ? 1 : (focused != nullptr && component.isParentOf(focused) ? 2 : 0);
    // JUCE keeps the alpha as a transparency byte: this is (255 - transparency) / 255.
    node.opacity = component.getAlpha();
    node.visible = component.isVisible();
    node.bounds = {component.getX(), component.getY(), component.getWidth(), component.getHeight()};
    node.clip = {clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight()};
    node.scaffold = component.getScaffold();
    return node;
}

bool sameNodes(const std::vector<WYNRenderNode>& a, const std::vector<WYNRenderNode>& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const WYNRenderNode& x = a[i];
        const WYNRenderNode& y = b[i];
        // Floats are compared exactly, so the slightest move or fade counts as a change. The
        // recursion comes last and is skipped once a cheaper field differs.
        if (x.scaffold != y.scaffold || x.opacity != y.opacity || x.visible != y.visible ||
            x.focusState != y.focusState || !(x.bounds == y.bounds) || !(x.position == y.position) ||
            !(x.clip == y.clip) || !sameNodes(x.children, y.children))
            return false;
    }
    return true;
}

bool anyNodeDirty(const std::vector<WYNRenderNode>& nodes) noexcept
{
    // The flag is read but not reset here, so asking twice gives the same answer until someone
    // else changes it. A node without a Scaffold counts as not dirty, but its children are still
    // searched.
    for (const WYNRenderNode& node : nodes)
        if ((node.scaffold && node.scaffold->dirty.load()) || anyNodeDirty(node.children))
            return true;
    return false;
}
