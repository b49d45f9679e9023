#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNFocusRing.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "processor/QZVChecked.h"

// The snapshot of visible drawn components that the message thread hands to the OpenGL thread.
struct WYNRenderTree
{
    int status = 0;
    std::vector<WYNRenderNode> roots;
    std::shared_ptr<const WYNFocusRing::Data> focusData;
};

// Appends the nodes of the drawn components below `component` to `out`. A plain JUCE component
// is looked through: its drawn descendants join the level of its nearest drawn ancestor, clipped
// by it. Invisible components and those clipped away entirely get no node, nor their subtree.
// An absent clip is the component's whole area.
void buildRenderTree(std::vector<WYNRenderNode>& out, const juce::Component& component,
                     QZVChecked<juce::Rectangle<float>> clip);

// The node of one drawn component and its subtree; `clip` is its visible part in its own
// coordinates.
WYNRenderNode makeRenderNode(WYNSkiaComponent& component, juce::Rectangle<float> clip);

// Whether two lists of nodes draw the same: the same components (Scaffolds) at the same places
// of the tree with the same node data. What a node's texture shows is its Scaffold's business
// (see anyNodeDirty).
bool sameNodes(const std::vector<WYNRenderNode>& a, const std::vector<WYNRenderNode>& b) noexcept;

// Whether a node of the list or below waits for its texture to be repainted.
bool anyNodeDirty(const std::vector<WYNRenderNode>& nodes) noexcept;
