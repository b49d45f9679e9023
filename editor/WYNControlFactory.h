#pragma once

#include <memory>

class WYNAudioParameter;
class WYNControl;
namespace juce
{
class Component;
}

// The control for one parameter record of the given kind, before it is placed. `placed` tells
// whether the kind has a place in the window; a kind this editor does not build gives a blank
// control (no place, no bounds), so that every parameter still has its control.
// `sketchHost` receives what a sketch control forwards.
std::shared_ptr<WYNControl> makeControlForKind(int kind, WYNAudioParameter* parameter, unsigned index,
                                               juce::Component* sketchHost, bool& placed);

// Whether controls of a kind take scroll input while the Scrolling preference is on: sliders,
// number boxes and the indexed controls of kind 13.
bool acceptsScrollInput(int kind);
