/*
 * Turns a parameter record into what a value-dragging control needs: its options, its start-up
 * steps, its readable name and the pixel length of one fine step. Value arithmetic goes through
 * the product's grid and curve functions, so a drag follows the same mapping as the parameter
 * index it names. The functions keep no state between calls; finishConstruction changes the
 * control passed to it.
 */
#include "controls/WYNKindSupport.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNFineStep.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace kinds
{
WYNControl::Options typedEntryOptions(const WYParameterSpec& spec)
{
    WYNControl::Options o;
    o.valueKind = spec.mUnitKind == WYUnitHertz && spec.mDisplayMode == 1 ? 3 : 1;
    o.wrapAround = false;
    o.gestureOnPress = true;
    o.invertWheel = false;
    o.tapTempo = spec.mTapTempoScale != 0.0f;
    o.ignoreKeyRepeats = o.tapTempo;
    o.tapOnClick = o.tapTempo && spec.mControlKind != WYControlSlider;
    return o;
}

void reportMissingParameter(const WYNAudioParameter* parameter, const WYParameterSpec& spec, const char* kind)
{
    if (parameter != nullptr)
        return;
    juce::Logger::writeToLog(juce::String("Control: no parameter \"") + displayName(spec) + "\" in the processor; its "
                             + kind + " stays empty");
}

void finishConstruction(WYNControl& control)
{
    const WYParameterSpec& spec = control.getSpec();
    // A gliding delay-time display would misstate the time heard.
    if (spec.mIsDelayTime)
        control.getPainter()->animation(0).animate = false;
    // The casts drop any fraction, so a record width of 40.8 gives a 40 pixel wide control.
    control.setSize(static_cast<int>(spec.mBounds.mWidth), static_cast<int>(spec.mBounds.mHeight));
    control.updateMouseCursor();
    control.updateEnablement(false, true);
    control.valueChanged();
    control.updatePainter(true);
}

juce::String displayName(const WYParameterSpec& spec)
{
    juce::String out;
    // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes U+00E9 even where
    // char is signed. A null name gives an empty string.
    for (const char* c = spec.mName; c != nullptr && *c != 0; ++c)
        out += static_cast<juce::juce_wchar>(static_cast<unsigned char>(*c));
    return out;
}

FineGrid fineGridAt(std::int32_t index, float startNormalised, bool upwards, float span)
{
    FineGrid g;
    g.plain = snapPlainValueAt(index, 0, normalisedToPlain(index, startNormalised));
    const WYStepPair pair = fineStepFrom(index, upwards, g.plain);
    g.step = static_cast<float>(pair.numerator) / static_cast<float>(pair.denominator);
    const float next = upwards ? g.plain + g.step : g.plain - g.step;
    // The distance runs from the unsnapped start, so a start lying off the grid gives a little
    // more or less than a full step. With the next value 0.01 away and a span of 200, the result
    // is 2 pixels.
    g.pixels = std::fabs(plainToNormalised(index, next) - startNormalised) * span;
    return g;
}

bool insideRounded(float x, float y, float rx, float ry, float w, float h, float r, float tolerance)
{
    const float left = rx - tolerance;
    const float top = ry - tolerance;
    const float right = rx + w + tolerance;
    const float bottom = ry + h + tolerance;
    if (x < left || x > right || y < top || y > bottom)
        return false;
    // Capping the radius at half of each grown side keeps the lower limits of the clamps below
    // from passing the upper ones, which std::clamp does not allow. A 20 by 10 box with r 8 and
    // tolerance 1 grows to 22 by 12 and gets radius 6.
    const float radius = std::min({r + tolerance, (right - left) / 2.0f, (bottom - top) / 2.0f});
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}
}  // namespace kinds
