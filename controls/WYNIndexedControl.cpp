#include "controls/WYNIndexedControl.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNKindSupport.h"
#include "processor/plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

WYNControl::Options WYNIndexedControl::makeOptions(unsigned index)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Options o;
    o.valueKind = spec.mIsMomentary != 0 ? 0 : 2;
    o.wrapAround = true;
    o.gestureOnPress = false;
    o.invertWheel = true;
    o.ignoreKeyRepeats = true;
    o.tapTempo = spec.mTapTempoScale != 0.0f;
    o.tapOnClick = o.tapTempo;
    return o;
}

WYNIndexedControl::WYNIndexedControl(WYNAudioParameter* parameter, unsigned index)
    : WYNControl(parameter, index, makeOptions(index)), mValueRect(parameterSpecs.at(index).mValueArea)
{
    kinds::reportMissingParameter(parameter, mSpec, "indexed control");
    mIndexedPainter = std::make_shared<ControlPainter>(this, &parameterSpecs[index], mValueRect, getValue());
    mPainter = mIndexedPainter;
    setPainter(mPainter);
    kinds::finishConstruction(*this);
}

WYNIndexedControl::~WYNIndexedControl() = default;

void WYNIndexedControl::mouseMove(const juce::MouseEvent& e) { WYNControl::mouseMove(e); }
void WYNIndexedControl::mouseExit(const juce::MouseEvent& e) { WYNControl::mouseExit(e); }
void WYNIndexedControl::mouseDown(const juce::MouseEvent& e) { WYNControl::mouseDown(e); }
void WYNIndexedControl::mouseUp(const juce::MouseEvent& e) { WYNControl::mouseUp(e); }
bool WYNIndexedControl::handleKeyDown(const WYNKeyHandler::HeldKey& key) { return WYNControl::handleKeyDown(key); }
bool WYNIndexedControl::handleKeyUp(const WYNKeyHandler::HeldKey& key) { return WYNControl::handleKeyUp(key); }
void WYNIndexedControl::stepUp(int modifiers) { WYNControl::stepUp(modifiers); }
void WYNIndexedControl::stepDown(int modifiers) { WYNControl::stepDown(modifiers); }
void WYNIndexedControl::valueChanged() {}
bool WYNIndexedControl::keyDown(const WYNKeyHandler::HeldKey& key) { return WYNControl::keyDown(key); }

int WYNIndexedControl::currentChoice() const
{
    const auto i = static_cast<int32_t>(mIndex);
    return static_cast<int>(snapPlainValueAt(i, 0, normalisedToPlain(i, getValue())));
}

void WYNIndexedControl::showChoiceMenu() {}
void WYNIndexedControl::choiceMenuFinished(int, WYNIndexedControl*) {}
juce::PopupMenu WYNIndexedControl::buildChoiceMenu() { return {}; }
WYDrawingData WYNIndexedControl::loadChoiceDrawing(unsigned, int, int, int) { return {}; }

WYNIndexedControl::ControlPainter::ControlPainter(WYNIndexedControl* control, const WYParameterSpec* spec,
                                                  const WYRectangle& valueRect, float value)
    : WYNControl::Painter(control, kAnimationCount, spec, value),
      mIndex(static_cast<unsigned>(spec->mIndex)),
      mValueRect(valueRect)
{
}

void WYNIndexedControl::ControlPainter::paintControl(qzv::gfx::Canvas*, const Data&) {}
