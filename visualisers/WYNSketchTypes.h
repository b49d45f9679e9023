#pragma once
// Small records the sketch elements, the container and the host pass between them.

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNKeyHandler.h"

// The audio settings the processor publishes for the visualisers. The host compares every field
// exactly; a record is usable when the DSP block size and sample rate and both channel counts are
// set.
struct WYSketchAudioParams
{
    uint32_t mDSPBlockSize = 0;
    uint32_t mHostBlockSize = 0;
    double mDSPSampleRate = 0.0;
    double mHostSampleRate = 0.0;
    int32_t mInputChannels = 0;
    int32_t mOutputChannels = 0;
    int32_t mLatency = 0;
    int32_t mExtra1 = -1;
    int32_t mExtra2 = -1;

    bool operator==(const WYSketchAudioParams&) const = default;
    bool isUsable() const
    {
        return mDSPBlockSize != 0 && mDSPSampleRate > 0.0 && mInputChannels != 0 && mOutputChannels != 0;
    }
};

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

// A key event as the key-handling mix-in records it (key, first press, this event, repeat flag,
// originating component).
using WYNSketchKeyEvent = WYNKeyHandler::HeldKey;

