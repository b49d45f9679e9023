#include "controls/WYNSketchControl.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNKindSupport.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

// ---- construction ----------------------------------------------------------------------------

WYNControl::Options WYNSketchControl::makeOptions(unsigned index)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Options o;
    // Choices are typed as digits (wrapping), frequencies with note names, the rest as numbers.
    if (spec.mUnitKind == WYUnitChoice)
    {
        o.valueKind = 2;
        o.wrapAround = true;
    }
    else
    {
        o.valueKind = spec.mUnitKind == WYUnitHertz ? 3 : 1;
    }
    o.gestureOnPress = true;
    o.tapTempo = spec.mTapTempoScale != 0.0f;
    o.ignoreKeyRepeats = o.tapTempo;
    o.tapOnClick = o.tapTempo;
    return o;
}

WYNSketchControl::WYNSketchControl(WYNAudioParameter* parameter, unsigned index, juce::Component* host)
    : WYNControl(parameter, index, makeOptions(index)), mHost(host)
{
    kinds::reportMissingParameter(parameter, mSpec, "sketch control");
    // Hits are this control's own rule (hitTest below), not JUCE's flag.
    setInterceptsMouseClicks(false, false);
    setMouseClickGrabsKeyboardFocus(true);
    mFocusRingData->outset = 2.0f;

    mSketchPainter = std::make_shared<ControlPainter>(this, &parameterSpecs[index], getValue());
    mPainter = mSketchPainter;
    mPainter->animation(6).setDuration(90.0f);
    setPainter(mPainter);
    kinds::finishConstruction(*this);
}

WYNSketchControl::~WYNSketchControl() = default;

// ---- mouse -----------------------------------------------------------------------------------

bool WYNSketchControl::hitTest(int x, int y)
{
    if (mSketchPainter->isHidden() && mHiddenBlocksHits)
        return false;
    // Until the picture has given a hit box, the control takes no hits.
    const auto box = mSketchPainter->getHitBox();
    if (!(box.width > 0.0f && box.height > 0.0f))
        return false;
    return kinds::insideRounded(static_cast<float>(x), static_cast<float>(y), box.x, box.y, box.width, box.height,
                                mSketchPainter->getCornerRadius(), 1.0f);
}

namespace
{
// Hands an event to the host in the host's coordinates; the control's own gestures never run.
template <typename Handler>
void forward(juce::Component* host, const juce::MouseEvent& e, Handler handler)
{
    if (host != nullptr)
        (host->*handler)(e.getEventRelativeTo(host));
}
}  // namespace

void WYNSketchControl::mouseEnter(const juce::MouseEvent& e)
{
    // No hover marks: the picture shows its own.
    mMouseInside = true;
    if (mTooltipsEnabled && !mTooltipShown)
        showTooltip();
    forward(mHost, e, &juce::Component::mouseEnter);
}

void WYNSketchControl::mouseExit(const juce::MouseEvent& e)
{
    hideTooltip();
    mMouseInside = false;
    forward(mHost, e, &juce::Component::mouseExit);
}

void WYNSketchControl::mouseDown(const juce::MouseEvent& e)
{
    hideTooltip();
    if (getWantsKeyboardFocus() && isEnabled() && (mKeyboardFocusMode == 0 || e.getNumberOfClicks() > 1))
        grabKeyboardFocus();
    if (!hasKeyboardFocus(false))
        handFocusBack();
    forward(mHost, e, &juce::Component::mouseDown);
}

void WYNSketchControl::mouseMove(const juce::MouseEvent& e)
{
    forward(mHost, e, &juce::Component::mouseMove);
}

void WYNSketchControl::mouseDrag(const juce::MouseEvent& e)
{
    forward(mHost, e, &juce::Component::mouseDrag);
}

void WYNSketchControl::mouseUp(const juce::MouseEvent& e)
{
    forward(mHost, e, &juce::Component::mouseUp);
}

void WYNSketchControl::focusGained(FocusChangeType cause)
{
    // In front of the picture's other controls, so its focus ring is not covered.
    toFront(false);
    WYNControl::focusGained(cause);
}

// ---- per-tick update -------------------------------------------------------------------------

void WYNSketchControl::refreshPainterData()
{
    if (mTextDirty.load() || getEntryText().isNotEmpty())
        buildValueText();

    juce::String tip = kinds::displayName(mSpec);
    if (mTooltipShowsValue && mParameter != nullptr)
    {
        const auto index = static_cast<std::int32_t>(mIndex);
        const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, getValue()));
        tip += ": " + mParameter->getText(plainToNormalised(index, plain), 1024);
    }
    if (tip != getTooltipText())
        setTooltipText(tip);
}

// ---- painter ---------------------------------------------------------------------------------

// A sequence lock without fences (which the thread checker cannot follow): each value is stored
// with release after the odd count, and read with acquire before the count is read again, so a
// reader that sees any new value also sees the count move. On x86 all of these are plain moves.
void WYNSketchControl::ControlPainter::SharedBox::store(const Box& b) noexcept
{
    const std::uint32_t s = mSequence.load(std::memory_order_relaxed);
    mSequence.store(s + 1, std::memory_order_relaxed);
    mValues[0].store(b.x, std::memory_order_release);
    mValues[1].store(b.y, std::memory_order_release);
    mValues[2].store(b.width, std::memory_order_release);
    mValues[3].store(b.height, std::memory_order_release);
    mSequence.store(s + 2, std::memory_order_release);
}

WYNSketchControl::ControlPainter::Box WYNSketchControl::ControlPainter::SharedBox::load() const noexcept
{
    for (;;)
    {
        const std::uint32_t before = mSequence.load(std::memory_order_acquire);
        const Box b{mValues[0].load(std::memory_order_acquire), mValues[1].load(std::memory_order_acquire),
                    mValues[2].load(std::memory_order_acquire), mValues[3].load(std::memory_order_acquire)};
        if ((before & 1u) == 0 && mSequence.load(std::memory_order_relaxed) == before)
            return b;
    }
}

WYNSketchControl::ControlPainter::ControlPainter(WYNSketchControl* control, const WYParameterSpec* spec, float value)
    : WYNControl::Painter(control, kAnimationCount, spec, value)
{
}

WYNSketchControl::ControlPainter::~ControlPainter() = default;

void WYNSketchControl::ControlPainter::paintControl(qzv::gfx::Canvas* canvas, const Data& data)
{
    const bool hidden = mHidden.load();
    if (!hidden && mDrawCallback)
        mDrawCallback(canvas, *this);
    const Box b = mBox.load();
    if (hidden || !(b.width > 0.0f) || !(b.height > 0.0f))
        return;

    const int saved = canvas->save();
    const float angle = mRotation.load();
    if (angle != 0.0f)
        canvas->rotate(angle * 180.0f / 3.14159265358979f, b.x + b.width / 2.0f, b.y + b.height / 2.0f);
    const float radius = mCornerRadius.load();
    canvas->clipRRect(qzv::gfx::RRect::makeRectXY(qzv::gfx::Rect::makeXYWH(b.x, b.y, b.width, b.height), radius, radius),
                      true);
    if (data.text)
    {
        const auto first = qzv::gfx::Rect::makeXYWH(b.x + 4.0f, b.y - 3.0f, std::max(b.width - 8.0f, 0.0f),
                                                    std::max(b.height - 2.0f, 0.0f));
        data.text->lists[0].draw(*canvas, first, 1.0f);
        data.text->lists[1].draw(*canvas, qzv::gfx::Rect::makeXYWH(first.left, first.top + 11.5f, first.width(),
                                                                     first.height()),
                                 1.0f);
    }
    canvas->restoreToCount(saved);
}
