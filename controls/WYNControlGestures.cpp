// Mouse presses, the wheel, arrow keys and stepping on the parameter's value grid.
#include <algorithm>
#include <cmath>

#include "controls/WYNControl.h"
#include "controls/WYNFineStep.h"
#include "controls/WYNInputMap.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
float roundHalfAway(float x)
{
    return std::round(x);
}

// Rounds x to the nearest multiple of numerator/denominator, with halves going away from zero:
// step 5/1 takes 12.5 to 2.5, 3, then 15, and -12.5 to -15. A zero numerator ends in NaN, which
// the two OnGrid methods test for.
float onGrid(WYStepPair step, float x)
{
    const float n = static_cast<float>(step.numerator);
    const float d = static_cast<float>(step.denominator);
    return roundHalfAway(x * d / n) * n / d;
}

juce::AudioProcessorEditor* findEditor(juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
}
}  // namespace

// The result steers more than the step size: 0 also slows the wheel to a quarter, and 2 makes
// stepping use mAllowedValues when that list has entries.
std::int32_t WYNControl::granularityFor(int modifiers) const
{
    return WYNInputMap::granularityFromModifiers(modifiers, mGranularityPreference);
}

void WYNControl::handFocusBack()
{
    // The editor is preferred so that its own key handling resumes. If it is absent, disabled or
    // does not want focus, whichever component holds the focus just gives it up.
    if (auto* editor = findEditor(this); editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

// Opens no gesture itself, so handleMouseDown and handleAltClick arrange one around the call.
void WYNControl::resetDefault()
{
    setAndNotify(plainToNormalised(static_cast<int32_t>(mIndex), defaultPlainValue(static_cast<int32_t>(mIndex))));
}

void WYNControl::beginWheelGesture()
{
    // Hosts draw one automation ramp per gesture: a whole burst of wheel events makes one.
    if (!mWheelGestureOpen && mParameter != nullptr)
    {
        mParameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
        mWheelGestureOpen = true;
    }
    // Restarted on every wheel event, not only the first, so the rest period counts from the
    // latest one.
    mWheelGestureTimer.startTimer(kWheelGestureRestMs);
}

// May be called when no wheel gesture is open. The flag pairs each end with a begin made by
// beginWheelGesture.
void WYNControl::endWheelGesture()
{
    mWheelGestureTimer.stopTimer();
    if (!mWheelGestureOpen)
        return;
    mWheelGestureOpen = false;
    if (mParameter != nullptr)
        mParameter->endSourceGesture(WYNAudioParameter::GesturePointer);
}

// Returns true when the press is used up here (menu, MIDI learn, focus or reset) and false when it
// has armed a drag. Only the false path sets mPressed, on which trackDragModifiers and mouseUp
// depend.
bool WYNControl::handleMouseDown(const juce::MouseEvent& e)
{
    // The wheel and the press share the GesturePointer source, so the wheel's gesture has to end
    // before this press can begin its own.
    endWheelGesture();
    mMouseDownTime = nowMonotonicMs();
    mMouseInside = false;
    hideTooltip();
    // With tapOnClick, quick successive clicks are tempo taps, so a double-click must not reset
    // the value.
    const bool resetOnDoubleClick = mSpec.mValueKind != WYValueDiscrete && !mOptions.tapOnClick;

    if (WYNInputMap::opensMenu(e.mods))
    {
        // Only a press that landed on this control itself is passed up, with its position
        // converted to the parent's coordinates. The press counts as used even when nothing is
        // forwarded.
        if (e.eventComponent == this && getParentComponent() != nullptr)
            getParentComponent()->mouseDown(e.getEventRelativeTo(getParentComponent()));
        return true;
    }
    if (mMidiLearnMode)
        learnTargetChosen.emit(mIndex);
    if (e.getNumberOfClicks() == 2)
    {
        // In focus mode 1 a double-click takes the keyboard focus and so never reaches the reset
        // below. During MIDI learn the control at index 48 is excepted.
        if (mKeyboardFocusMode == 1 && (!mMidiLearnMode || mIndex != 48))
        {
            grabKeyboardFocus();
            return true;
        }
        if (resetOnDoubleClick && !mMidiLearnMode)
        {
            if (mParameter != nullptr)
            {
                // This path returns without setting mPressed, so mouseUp will not end a gesture
                // for it. The gesture therefore has to be complete within this block.
                mParameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
                WYNAudioParameter::ScopedGesture gesture(*mParameter, WYNAudioParameter::GesturePointer);
                resetDefault();
            }
            return true;
        }
    }
    if (mMidiLearnMode)
        return true;
    if (mKeyboardFocusMode == 1 && !hasKeyboardFocus(false))
        handFocusBack();
    // Balanced by the end in mouseUp, which tests the same option.
    if (mOptions.gestureOnPress && mParameter != nullptr)
        mParameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
    mPressed = true;
    mDragBegun = false;
    mPressModifiers.set(WYNInputMap::keyModifiers(e.mods));
    mWheelAccumulator = {};
    return false;
}

void WYNControl::mouseDown(const juce::MouseEvent& e)
{
    // Kinds add Alt-click and dragging in their own mouseDown.
    handleMouseDown(e);
}

// Returns true once the modifiers select an action, even if there is no parameter to change, so
// the caller can tell an Alt-click from an ordinary press.
bool WYNControl::handleAltClick(int modifiers)
{
    const int32_t index = static_cast<int32_t>(mIndex);
    bool reset = false;
    bool negate = false;
    if (mBipolar)
    {
        // A bipolar control has two actions, so the modifiers must match one exactly. A unipolar
        // one only resets, and accepts extra modifiers alongside kReset.
        negate = modifiers == WYNInputMap::kNegate;
        reset = modifiers == WYNInputMap::kReset;
    }
    else
    {
        reset = (modifiers & WYNInputMap::kReset) != 0;
    }
    if (!reset && !negate)
        return false;
    if (mParameter == nullptr)
        return true;

    const auto apply = [&] {
        if (negate)
        {
            // The sign is flipped on the plain value, not the normalised one, so 12 becomes -12.
            // Snapping before and after keeps both the source and the mirrored value on the finest
            // grid.
            const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, mValue));
            setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, -plain)));
        }
        else
        {
            resetDefault();
        }
    };
    // With gestureOnPress, handleMouseDown has already begun the gesture and mouseUp will end it.
    // Otherwise the change needs one of its own.
    if (mOptions.gestureOnPress)
    {
        apply();
    }
    else
    {
        mParameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
        WYNAudioParameter::ScopedGesture gesture(*mParameter, WYNAudioParameter::GesturePointer);
        apply();
    }
    return true;
}

// Returns true when the caller should leave the value alone for this event, and false when the
// movement may be applied.
bool WYNControl::trackDragModifiers(int modifiers, bool moved, juce::Point<float> position)
{
    if (!mPressed)
        return true;
    if (modifiers == WYNInputMap::kReset || !moved)
        return true;
    // A modifier change in mid-drag moves the anchor to the current position and value. Movement
    // is then measured afresh at the new granularity, rather than rescaling the distance already
    // travelled and making the value jump.
    if (modifiers != mPressModifiers.get())
    {
        mDragBegun = true;
        mPressModifiers.set(modifiers);
        mAnchorPosition.set(static_cast<std::int64_t>(mSpec.mIsHorizontal ? position.x : position.y));
        mAnchorValue.set(mValue);
        return true;
    }
    if (!mDragBegun)
    {
        mDragBegun = true;
        mPressModifiers.set(modifiers);
    }
    return false;
}

void WYNControl::mouseUp(const juce::MouseEvent& e)
{
    // Presses used up by handleMouseDown never set mPressed, so their release must not tap or end
    // a gesture.
    if (!mPressed)
        return;
    // Passes the time of the press, not of the release, so how long the button is held does not
    // disturb the tempo.
    if (mOptions.tapTempo && mOptions.tapOnClick && !mDragBegun && !e.mods.isAltDown())
        tapTempo(2, mMouseDownTime);
    mPressed = false;
    mDragBegun = false;
    mAnchorPosition.invalidate();
    mAnchorValue.invalidate();
    mPressModifiers.invalidate();
    mWheelAccumulator = {};
    if (mOptions.gestureOnPress && mParameter != nullptr)
        mParameter->endSourceGesture(WYNAudioParameter::GesturePointer);
}

// Turns a pixel offset into a share of the value area: on a horizontal area 200 wide, 20 pixels
// take 0.5 to 0.6 before snapping. Upward movement raises a vertical control because y grows
// downwards. An inverted control is flipped before and after, so the clamp acts on the drawn
// position. The snapped result is returned so that the wheel code can see whether the value moved
// at all.
float WYNControl::dragBy(std::int32_t granularity, float v, juce::Point<float> delta)
{
    const auto& r = mSpec.mValueArea;
    if (mSpec.mIsInverted)
        v = 1.0f - v;
    float n = mSpec.mIsHorizontal ? v + delta.x / r.mWidth : v - delta.y / r.mHeight;
    n = std::clamp(n, 0.0f, 1.0f);
    if (mSpec.mIsInverted)
        n = 1.0f - n;
    n = snapNormalisedValue(static_cast<int32_t>(mIndex), granularity, n);
    setAndNotify(n);
    return n;
}

void WYNControl::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int kind = mSpec.mControlKind;
    const bool wheelKind = kind == WYControlSlider || kind == WYControlNumber || kind == WYControlIndexed13;
    if (!mWheelEnabled || !wheelKind || mMidiLearnMode || mParameter == nullptr)
        return;
    if (!hasKeyboardFocus(false) && getMouseClickGrabsKeyboardFocus())
        grabKeyboardFocus();

    // Event times come from our monotonic clock, read as the event arrives.
    const double now = nowMonotonicMs();
    const double dt = now - mLastWheelEventTime;
    // An event with the same clock reading as the previous one is dropped, and the wheel is
    // ignored while a press is held so that it cannot compete with the drag.
    if (dt == 0.0 || mPressed)
        return;
    // After a pause, leftover travel from the earlier scroll must not count towards the new one.
    if (dt > 150.0)
        mWheelAccumulator = {};
    mLastWheelEventTime = now;

    float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (mOptions.invertWheel)
        dy = -dy;
    float dx = wheel.deltaX;
    if (wheel.isInertial)
    {
        dx *= 0.5f;
        dy *= 0.5f;
    }
    const int32_t g = granularityFor(WYNInputMap::keyModifiers(e.mods));
    const float scale = g == 0 ? 0.25f : 1.0f;
    const bool stepKind = kind == WYControlIndexed13;

    const auto step = [&](bool up) {
        if (up)
            stepUp(WYNInputMap::keyModifiers(e.mods));
        else
            stepDown(WYNInputMap::keyModifiers(e.mods));
    };

    if (!wheel.isSmooth)
    {
        // A notched wheel becomes a pixel distance along its stronger axis: deltaY 0.5 gives 12.8
        // pixels, or 3.2 at granularity 0.
        const float r = 25.6f * scale * (std::fabs(dx) > std::fabs(dy) ? -dx : dy);
        if (r == 0.0f)
        {
            mWheelAccumulator = {};
            return;
        }
        beginWheelGesture();
        const float c = mValue;
        if (stepKind)
        {
            // At most one step per 150 ms, so a quick burst of notches does not race through an
            // indexed control's few positions.
            if (!std::isnan(c) && now - mLastWheelStepTime > 150.0)
            {
                step(r > 0.0f);
                mLastWheelStepTime = now;
            }
        }
        else
        {
            // dragBy adds x but subtracts y, so {r, -r} acts the same way on horizontal and
            // vertical controls.
            const float n = dragBy(g, c, {r, -r});
            // The drag was too short to leave the current grid value, so one whole step is taken
            // instead. Without it, a notch would do nothing on a coarse grid.
            if (n == c)
            {
                step(r > 0.0f);
                mLastWheelStepTime = now;
            }
        }
        mWheelAccumulator = {};
        return;
    }

    // Smooth wheels send many tiny deltas, so travel is summed across events: 0.01 adds 1.28
    // pixels, or 0.32 at granularity 0, where two such events are needed to pass the 0.5
    // threshold.
    mWheelAccumulator += juce::Point<float>(dx, dy) * (scale * 512.0f * 0.25f);
    const float r = std::fabs(mWheelAccumulator.x) > std::fabs(mWheelAccumulator.y) ? mWheelAccumulator.x
                                                                                   : mWheelAccumulator.y;
    const float threshold = stepKind ? 3.0f : 0.5f;
    // Returning without clearing the accumulator is what lets small deltas add up.
    if (std::fabs(r) < threshold)
        return;
    beginWheelGesture();
    const float c = mValue;
    // Takes one step in the direction of r. When timed, a step within 150 ms of the last is held
    // back and the travel is kept for a later event.
    const auto stepAtBound = [&](bool timed) {
        if (!timed || now - mLastWheelStepTime > 150.0)
        {
            if (r >= threshold)
                step(true);
            else if (r <= -threshold)
                step(false);
            mWheelAccumulator = {};
            mLastWheelStepTime = now;
        }
        // Travel pushing past an end of the range is discarded, so that scrolling back responds at
        // once instead of first working off the excess.
        if ((r > 0.0f && c >= 1.0f) || (r < 0.0f && c <= 0.0f))
            mWheelAccumulator = {};
    };
    if (stepKind)
    {
        if (std::isnan(c))
            mWheelAccumulator = {};
        else
            stepAtBound(true);
        return;
    }
    const float n = dragBy(g, c, {r, -r});
    if (n != c)
        mWheelAccumulator = {};
    else
        stepAtBound(false);
}

bool WYNControl::keyDown(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    if (!WYNInputMap::isArrowKey(code))
        return false;
    // Auto-repeat sends many presses but one release, so only the first press opens a gesture;
    // handleKeyUp closes one.
    if (!key.isRepeat)
        beginKeyboardGesture();
    const int modifiers = key.key.getModifiers().withoutMouseButtons().getRawFlags();
    if (WYNInputMap::isStepUpKey(code))
        stepUp(modifiers);
    else
        stepDown(modifiers);
    return true;
}

bool WYNControl::handleKeyUp(const WYNKeyHandler::HeldKey& key)
{
    if (!WYNInputMap::isArrowKey(key.key.getKeyCode()))
        return false;
    // A release can arrive without a press having been handled here, so the count is checked
    // first.
    if (mOpenKeyboardGestures > 0)
        endKeyboardGesture();
    return true;
}

bool WYNControl::isStepAllowed(std::int32_t granularity, float from, float to)
{
    // Only a twelve-tone style record (unit kind 10) on a toggle at index 12 restricts its coarse
    // steps to values with the same remainder modulo 3; no record of this product is one.
    if (mSpec.mUnitKind == 10 && mSpec.mControlKind == WYControlToggle8 && mIndex == 12 && granularity == 2
        && from >= 0.0f && from <= 4.0f)
        return to >= 0.0f && to <= 4.0f
               && static_cast<int>(std::lround(from)) % 3 == static_cast<int>(std::lround(to)) % 3;
    return true;
}

void WYNControl::stepUp(int modifiers)
{
    stepBy(true, modifiers);
}

void WYNControl::stepDown(int modifiers)
{
    stepBy(false, modifiers);
}

// Wheel steps and arrow keys both end here. The value is converted to plain units, snapped to the
// finest grid, moved to the next grid value, then snapped again and sent normalised.
void WYNControl::stepBy(bool up, int modifiers)
{
    cancelEntry();
    const int32_t index = static_cast<int32_t>(mIndex);
    const int32_t g = granularityFor(modifiers);
    const float x = snapPlainValueAt(index, 0, normalisedToPlain(index, mValue));
    const auto next = [&](float v) { return up ? nextValueUp(g, v) : nextValueDown(g, v); };
    float h = next(x);
    if (mSpec.mValueKind == WYValueDiscrete)
    {
        const float bound = up ? parameterMaximum(index) : parameterMinimum(index);
        // Skips values the parameter refuses: stepping up from 1 with 2 refused tries 2, then
        // settles on 3. With wrapAround the search could circle forever, hence the limit.
        for (int guard = 0; guard < 10000; ++guard)
        {
            const bool allowed = mParameter == nullptr || mParameter->isValueAllowed(h);
            if (allowed && isStepAllowed(g, x, h))
                break;
            // Nothing acceptable lies between here and the end of the range, so the value stays as
            // it was.
            if (!mOptions.wrapAround && (up ? h >= bound : h <= bound))
                return;
            h = next(h);
        }
    }
    setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, h)));
}

float WYNControl::nextValueUp(std::int32_t g, float x)
{
    // A step up never lowers the value (a coarse list's last entry below x would).
    const float next = nextValueUpOnGrid(g, x);
    // The one permitted drop is the wrap from maximum to minimum.
    return next < x && !(mOptions.wrapAround && x == parameterMaximum(static_cast<int32_t>(mIndex))) ? x : next;
}

float WYNControl::nextValueDown(std::int32_t g, float x)
{
    const float next = nextValueDownOnGrid(g, x);
    // Mirrors nextValueUp: with coarse values {5, 10} and x = 2, the grid method answers 5, so x
    // is kept.
    return next > x && !(mOptions.wrapAround && x == parameterMinimum(static_cast<int32_t>(mIndex))) ? x : next;
}

float WYNControl::nextValueUpOnGrid(std::int32_t g, float x)
{
    const int32_t index = static_cast<int32_t>(mIndex);
    const float minimum = parameterMinimum(index);
    const float maximum = parameterMaximum(index);
    if (mOptions.wrapAround && x == maximum)
        return minimum;
    const auto& coarse = mSpec.mAllowedValues;
    if (g == 2 && !coarse.empty())
    {
        // The binary search needs mAllowedValues in ascending order. With {1, 5, 10}, 3 goes to 5,
        // 5 goes to 10, and 10 stays.
        const auto it = std::lower_bound(coarse.begin(), coarse.end(), x);
        if (it != coarse.end() && *it > x)
            return *it;
        if (it != coarse.end())
            return it + 1 != coarse.end() ? *(it + 1) : x;
        // Above every entry: stay (a coarse step up never lowers the value).
        return x;
    }
    // If the nearest grid point already lies above x, it is the answer: on a step of 5, 13 goes
    // straight to 15.
    const float f = onGrid(stepPairForGranularity(index, g, x), x);
    if (x < f)
        return f;
    const float top = snapPlainValueAt(index, g, maximum);
    if (std::isnan(f) || f == top)
        return f;
    float m = f;
    float r = f;
    // Otherwise f is at or below x, and the next point is found by walking in fine steps, since
    // the step can depend on the position. From 12 on a step of 5, f is 10; fine steps of 1 try 11
    // and 12, which snap back to 10, then 13, which snaps to 15. The limit stops a walk that makes
    // no progress.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const WYStepPair s = fineStepFrom(index, true, m);
        m = snapPlainValueAt(index, 0, m + static_cast<float>(s.value()));
        r = snapPlainValueAt(index, g, m);
        if (r > f || r >= top)
            break;
    }
    return r;
}

float WYNControl::nextValueDownOnGrid(std::int32_t g, float x)
{
    const int32_t index = static_cast<int32_t>(mIndex);
    const float minimum = parameterMinimum(index);
    const float maximum = parameterMaximum(index);
    if (mOptions.wrapAround && x == minimum)
        return maximum;
    const auto& coarse = mSpec.mAllowedValues;
    if (g == 2 && !coarse.empty())
    {
        // Written as a negation so that NaN also lands here. Past this point x exceeds the first
        // entry, which guarantees that it - 1 below is a valid element.
        if (!(x > coarse.front()))
            return coarse.front();
        // Finds the first entry not below x, so the one before it is the largest strictly below:
        // with {1, 5, 10}, 5 goes to 1 and 12 goes to 10.
        const auto it = std::lower_bound(coarse.begin(), coarse.end(), x);
        return *(it - 1);
    }
    const float f = onGrid(stepPairForGranularity(index, g, x), x);
    if (x > f)
        return f;
    const float bottom = snapPlainValueAt(index, g, minimum);
    if (std::isnan(f) || f == bottom)
        return f;
    float m = f;
    float r = f;
    // The downward walk: from 13 on a step of 5, f is 15; fine steps of 1 pass 14 and 13, which
    // snap to 15, and stop at 12, which snaps to 10.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const WYStepPair s = fineStepFrom(index, false, m);
        m = snapPlainValueAt(index, 0, m - static_cast<float>(s.value()));
        r = snapPlainValueAt(index, g, m);
        if (r < f || r <= bottom)
            break;
    }
    return r;
}
