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
