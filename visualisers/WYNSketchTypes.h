#pragma once
// Small records the sketch elements, the container and the host pass between them.

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// One parameter change made by mouse input or a file drop; the host applies the list to the
// parameters after the input is routed.
struct WYNSketchParameterChange
{
    int mParameter = 0;
    float mValue = 0.0f;          // normalised 0..1
    int mModifiers = 0;           // juce::ModifierKeys bits
    bool mHasModifiers = false;   // whether mModifiers means anything
    bool operator==(const WYNSketchParameterChange&) const = default;
};

// An element's focus ring, in element coordinates. A colour of 0 shows no ring.
struct QZVSketchFocusRing
{
    uint32_t mColour = 0;  // ARGB
    float mX = 0.0f;
    float mY = 0.0f;
    float mW = 0.0f;
    float mH = 0.0f;
    float mRadius = 0.0f;
};

// A held key as the key-handling mix-in records it: the key, when it was first pressed, when this
// event happened, whether it repeats, and the component it came from.
struct WYNSketchKeyEvent
{
    juce::KeyPress mKey;
    int64_t mFirstPressMs = 0;
    int64_t mEventMs = 0;
    bool mIsRepeat = false;
    juce::Component* mOrigin = nullptr;
};
