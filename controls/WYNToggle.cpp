#include "controls/WYNToggle.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNKindSupport.h"
#include "processor/plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

WYNControl::Options WYNToggle::makeOptions(unsigned index)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Options o;
    o.valueKind = 2;
    o.gestureOnPress = true;
    o.ignoreKeyRepeats = true;
    o.tapTempo = spec.mTapTempoScale != 0.0f;
    o.tapOnClick = o.tapTempo && spec.mControlKind != WYControlSlider;
    return o;
}

WYNToggle::WYNToggle(WYNAudioParameter* parameter, unsigned index, const std::vector<WYRectangle>& optionRects)
    : WYNControl(parameter, index, makeOptions(index)), mSpecRef(mSpec)
{
    kinds::reportMissingParameter(parameter, mSpec, "toggle");
    mUsesValueDrawings = mSpec.mControlKind == WYControlToggle7 && mSpec.mStyle != 7;
    for (const auto& r : optionRects)
        mOptionRects.push_back({r.mX - mSpec.mBounds.mX, r.mY - mSpec.mBounds.mY, r.mWidth, r.mHeight});
    mToggleKeepAlive = std::make_shared<ControlPainter>(this, &parameterSpecs[index], mUsesValueDrawings,
                                                        mOptionRects, getValue());
    mPainter = mToggleKeepAlive;
    setPainter(mPainter);
    kinds::finishConstruction(*this);
}

WYNToggle::~WYNToggle() = default;

void WYNToggle::mouseMove(const juce::MouseEvent& e) { WYNControl::mouseMove(e); }
void WYNToggle::mouseDown(const juce::MouseEvent& e) { WYNControl::mouseDown(e); }
void WYNToggle::mouseDrag(const juce::MouseEvent& e) { WYNControl::mouseDrag(e); }
void WYNToggle::mouseUp(const juce::MouseEvent& e) { WYNControl::mouseUp(e); }
void WYNToggle::resized() { updatePainter(true); }
bool WYNToggle::handleKeyDown(const WYNKeyHandler::HeldKey& key) { return WYNControl::handleKeyDown(key); }
bool WYNToggle::handleKeyUp(const WYNKeyHandler::HeldKey& key) { return WYNControl::handleKeyUp(key); }
bool WYNToggle::keyDown(const WYNKeyHandler::HeldKey& key) { return WYNControl::keyDown(key); }
void WYNToggle::refreshPainterData() {}
void WYNToggle::selectNext() {}

int WYNToggle::currentIndex() const
{
    const auto i = static_cast<int32_t>(mIndex);
    return static_cast<int>(snapPlainValueAt(i, 0, normalisedToPlain(i, getValue())));
}

WYNToggle::ControlPainter::ControlPainter(WYNToggle* toggle, const WYParameterSpec* spec, bool usesValueDrawings,
                                          std::vector<OptionRect> optionRects, float value)
    : WYNControl::Painter(toggle, kAnimationCount, spec, value),
      mUsesValueDrawings(usesValueDrawings),
      mOptionRects(std::move(optionRects))
{
}

void WYNToggle::ControlPainter::paintControl(qzv::gfx::Canvas*, const Data&) {}
void WYNToggle::ControlPainter::loadValueDrawings(const Data&) {}
