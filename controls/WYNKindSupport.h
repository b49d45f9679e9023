#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

#include "controls/WYNControl.h"
#include "productdef/WYParameterSpec.h"

class WYNAudioParameter;

// What the value-dragging control kinds (slider, number control) share.
namespace kinds
{
// Options of a kind that takes typed numbers: frequencies with note names where the record shows
// kHz, else numbers or times; the press opens the mouse gesture; records with a tap scale take tap
// tempo, and tap on click unless they are sliders (a click on a slider moves it).
WYNControl::Options typedEntryOptions(const WYParameterSpec& spec);

// A control whose parameter the processor does not have stays empty and disabled; the editor's
// log says so once, when it is built, rather than throwing into the message loop.
void reportMissingParameter(const WYNAudioParameter* parameter, const WYParameterSpec& spec, const char* kind);

// The last steps of building a kind, once its painter is installed: records that show their value
// at once (the delay times) switch the value animation off, then the control takes its size and
// runs its first updates.
void finishConstruction(WYNControl& control);

// The record's display name (Latin-1 bytes).
juce::String displayName(const WYParameterSpec& spec);

// The fine grid around a drag's start: the start's plain value on the fine grid, one fine step
// from it in the drag's direction (positive) and that step's length in pixels when span pixels
// cover the whole normalised range.
struct FineGrid
{
    float plain = 0.0f;
    float step = 0.0f;
    float pixels = 0.0f;
};
FineGrid fineGridAt(std::int32_t index, float startNormalised, bool upwards, float span);

// Point (x, y) inside the rectangle (rx, ry, w, h) with corner radius r, all grown by tolerance.
bool insideRounded(float x, float y, float rx, float ry, float w, float h, float r, float tolerance);
}  // namespace kinds
