#include "visualisers/DelayReadoutText.h"

#include <cmath>

#include "platform/NumberText.h"

#include "engine/EngineMapping.h"
#include "engine/EngineParameters.h"
#include "engine/LoopMapping.h"
#include "productdef/WYLayoutSpecs.h"
#include "visualisers/VisColour.h"

QZVReadoutTimes timesFromSettings(float quantisedA, float quantisedB, const float* v, double hostBpm) noexcept
{
    using namespace engine_parameter;
    const float multiplier = tempoMultiplier(v[kMultiplierMode], v[kMultiplierDiscrete], v[kMultiplierContinuous]);
    // A beat in frames at 1000 frames per second is a beat in ms.
    const float beatMs = beatLengthFrames(v[kTempoMode], hostBpm, v[kTempoBpm], v[kTempoMs], multiplier, 1000.0);
    return {float(engine_mapping::lineDelayFramesA(quantisedA, beatMs)),
            float(engine_mapping::lineDelayFramesB(quantisedA, quantisedB, v[kABTimeSync], beatMs))};
}

std::uint32_t readoutColour(bool dark) noexcept
{
    const WYSketchSpec& row = sketchSpecs.at(0);
    return toArgb(colourFrom(dark ? row.mDarkColour : row.mColour, 1.0f));
}

std::string delayTimeText(double ms)
{
    if (!std::isfinite(ms))
        return "0ms"; // the readout keeps such pairs out; a caller that passes one gets the rest state
    if (ms < 1000.0)
        // std::round rounds half away from zero; "%.0f" of a whole number prints it exactly.
        return qzv::numbers::fixed(std::round(ms) + 0.0, 0) + "ms";
    return qzv::numbers::fixed(ms * 0.001, 2) + "s"; // a point in every locale
}

QZVReadoutBox readoutBox(bool lineB, float w, float h) noexcept
{
    if (lineB)
        return {4.0f, h - 21.0f, w - 4.0f, h - 8.0f};
    return {4.0f, 8.0f, w - 4.0f, 21.0f};
}

QZVReadoutOrigin readoutOrigin(const QZVReadoutBox& box, float boundsLeft, float boundsTop, float boundsWidth,
                               float boundsHeight) noexcept
{
    const float w = box.right - box.left;
    return {box.left - boundsLeft + w / 2.0f - boundsWidth / 2.0f,
            (box.top - boundsTop) + 13.0f / 2.0f - boundsHeight / 2.0f};
}
