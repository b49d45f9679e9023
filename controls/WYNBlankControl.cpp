#include "controls/WYNBlankControl.h"

#include "controls/WYNKindSupport.h"

WYNControl::Options WYNBlankControl::makeOptions(unsigned index)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Options o;
    o.valueKind = 0;
    o.gestureOnPress = true;
    // A blank control over a drawn area is a tap pad: a click on it is a tap.
    o.tapTempo = spec.mTapTempoScale != 0.0f;
    o.ignoreKeyRepeats = o.tapTempo;
    o.tapOnClick = o.tapTempo;
    return o;
}

WYNBlankControl::WYNBlankControl(WYNAudioParameter* parameter, unsigned index)
    : WYNControl(parameter, index, makeOptions(index))
{
    kinds::reportMissingParameter(parameter, mSpec, "blank control");
    kinds::finishConstruction(*this);
}

WYNBlankControl::~WYNBlankControl() = default;
