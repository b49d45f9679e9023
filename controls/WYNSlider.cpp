/*
 * Turns a parameter value into a movable thumb and turns presses, drags and arrow keys on it back
 * into parameter values. Mouse handlers keep an anchor (a value and a pointer position) and
 * measure travel from it. On an update, the value becomes a target rectangle, the current
 * rectangle glides towards it, and the result goes to the painter and the focus ring. That
 * rectangle is kept in the thumb's own coordinates; one shared transform places it on the track
 * for drawing, hit testing and the ring, so these agree. A range is two such controls, one for
 * each end, told apart by role.
 */
#include "controls/WYNSlider.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNInputMap.h"
#include "controls/WYNKindSupport.h"
#include "controls/WYNLookAndFeel.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
// Pill, plain and underlined are the styles with special handling here; another value takes the
// final else branches, which give a solid body with the text clipped to it.
constexpr std::int32_t kPillStyle = 10;
constexpr std::int32_t kPlainStyle = 1;
constexpr std::int32_t kUnderlinedStyle = 11;
// The look-and-feel colour behind a style-1 thumb.
constexpr int kPlainThumbColourId = 0x300000B;

// The thumb shape: its rectangle rounded with the record's corner radius.
qzv::gfx::RRect thumbShape(const WYNSlider::ThumbRect& t, float radius)
{
    return qzv::gfx::RRect::makeRectXY(qzv::gfx::Rect::makeXYWH(t.x, t.y, t.width, t.height), radius, radius);
}

using WYNArgb::withAlpha;
}  // namespace

// ---- construction ----------------------------------------------------------------------------

WYNControl::Options WYNSlider::makeOptions(unsigned index)
{
    // An index past the table throws std::out_of_range here, while the base class is still being
    // given its arguments, so no half-built slider is left.
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Options o = kinds::typedEntryOptions(spec);
    if (spec.mUnitKind == 10)  // fractions are typed as fractions
        o.valueKind = 4;
    return o;
}

// Collects the fixed measurements that the control and its painter both need. A pill rests as a
// square of thumbSize; other styles are 20 high whatever the size. Range ends get a gap of 11
// between their hit areas, and a single slider gets none.
WYNSlider::Geometry WYNSlider::makeGeometry(unsigned index, std::int32_t role, std::int32_t thumbSize)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    Geometry g;
    g.spec = &spec;
    g.role = role;
    g.restingWidth = static_cast<float>(thumbSize);
    g.restingHeight = spec.mStyle == kPillStyle ? static_cast<float>(thumbSize) : 20.0f;
    g.trackX = spec.mValueArea.mX;
    g.trackY = spec.mValueArea.mY;
    g.trackWidth = spec.mValueArea.mWidth;
    g.trackHeight = spec.mValueArea.mHeight;
    g.rangeGap = role == kRangeFirst || role == kRangeSecond ? 11.0f : 0.0f;
    g.controlHeight = spec.mBounds.mHeight;
    return g;
}

WYNSlider::WYNSlider(WYNAudioParameter* parameter, unsigned index, std::int32_t role, std::int32_t thumbSize)
    : WYNControl(parameter, index, makeOptions(index)), mGeometry(makeGeometry(index, role, thumbSize))
{
    kinds::reportMissingParameter(parameter, mSpec, "slider");
    // The rectangle starts at the origin with the resting size; refreshPainterData later moves it
    // to the place of the value.
    mThumbRect = {0.0f, 0.0f, mGeometry.restingWidth, mGeometry.restingHeight};

    auto& ring = *mFocusRingData;
    // The outset is more than decoration: targetThumb and pillTextScale subtract it from the free
    // room, so changing it also moves and shrinks an open pill.
    if (role == kRangeFirst || role == kRangeSecond)
        ring.outset = 2.5f;
    else if (mSpec.mStyle == kUnderlinedStyle)
        ring.outset = 1.0f;
    else if (mSpec.mStyle == kPillStyle)
        ring.outset = 2.0f;

    // The painter copies the geometry, so mGeometry has to be complete by now. A later height
    // change reaches it through setControlHeight.
    mSliderPainter = std::make_shared<ControlPainter>(this, mGeometry, getValue());
    mPainter = mSliderPainter;
    mPainter->animation(6).setDuration(90.0f);
    setPainter(mPainter);
    mSliderPainter->setThumbRect(mThumbRect);
    kinds::finishConstruction(*this);
}

WYNSlider::~WYNSlider() = default;

// ---- geometry --------------------------------------------------------------------------------

qzv::gfx::Matrix WYNSlider::thumbTransform(const Geometry& g, bool withRangeOffset, float thumbX, float thumbWidth,
                                           float thumbHeight)
{
    const std::int32_t style = g.spec->mStyle;
    const float centreX = thumbX + thumbWidth / 2.0f;
    // A range end ignores the track's own y position. With a gap of 11 and a 20 high thumb that is
    // no pill, the second end's line lies at 5.5 + 5 + 20 / 4 = 15.5 from the top, the first end's
    // 15.5 above the bottom.
    if (g.role == kRangeFirst || g.role == kRangeSecond)
    {
        // The two thumbs of a range lean a little towards the track's middle.
        const float half = g.trackWidth / 2.0f;
        // The lean factor k runs from 1 at the left end of the track through 0 in the middle to -1
        // at the right end. A 40 wide thumb thus shifts by 40 * 0.5 * 0.33 = 6.6 pixels inwards at
        // either end. A track of zero width gets no lean, which avoids a division by zero.
        const float k = withRangeOffset && half != 0.0f ? (half + g.trackX - centreX) / half : 0.0f;
        const float tx = thumbWidth * k * 0.5f * 0.33f;
        const float m = style == kPillStyle ? 12.0f : 4.0f;
        const float ty = g.role == kRangeSecond ? g.rangeGap / 2.0f + 5.0f + thumbHeight / m
                                                : g.controlHeight - g.rangeGap / 2.0f - 5.0f - thumbHeight / m;
        return qzv::gfx::Matrix::translate(tx, ty);
    }
    if (g.role != kSingle)
        return qzv::gfx::Matrix::identity();
    // For a vertical slider targetThumb centres the rectangle on x = 0, so half the resting width
    // brings its left edge to 0. The y position is already final.
    if (style == kUnderlinedStyle)
        return qzv::gfx::Matrix::translate(g.restingWidth / 2.0f, 0.0f);
    if (g.spec->mIsHorizontal)
    {
        // The angle is -44 degrees in radians, which makes the thumb and its text rise to the
        // right. Pills stay level.
        const float a = style == kPillStyle ? 0.0f : -0.767944872f;
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float midY = g.trackY + g.trackHeight / 2.0f;
        // Rotates about the thumb's centre and then lowers it to the track: the point (centreX, 0)
        // maps to (centreX, midY) for any angle. This relies on the rectangle being centred on y =
        // 0, as targetThumb leaves it.
        return qzv::gfx::Matrix::makeAll(c, -s, centreX - centreX * c, s, c, midY - centreX * s);
    }
    return qzv::gfx::Matrix::translate(g.trackX + g.trackWidth / 2.0f, 0.0f);
}

qzv::gfx::Matrix WYNSlider::thumbTransform(bool withRangeOffset) const
{
    return thumbTransform(mGeometry, withRangeOffset, mThumbRect.x, mThumbRect.width, mThumbRect.height);
}

// Leaves out the range lean, so the point follows the value along the track and not the drawn
// thumb. Taking the middle of the mapped bounding box is enough, since a turned rectangle and its
// box share their centre.
juce::Point<float> WYNSlider::thumbCentreInParent() const
{
    const auto box = thumbTransform(false).mapRect(
        qzv::gfx::Rect::makeXYWH(mThumbRect.x, mThumbRect.y, mThumbRect.width, mThumbRect.height));
    return {box.left + box.width() / 2.0f + static_cast<float>(getX()),
            box.top + box.height() / 2.0f + static_cast<float>(getY())};
}

bool WYNSlider::isInValueArea(float x, float y)
{
    // The point is taken back into the thumb's coordinates, so a slanted thumb is tested by its
    // real outline and not by the larger box around it. A transform without an inverse counts as a
    // miss.
    qzv::gfx::Matrix inverse;
    if (!thumbTransform(true).invert(&inverse))
        return false;
    const auto p = inverse.mapPoint({x, y});
    return kinds::insideRounded(p.x, p.y, mThumbRect.x, mThumbRect.y, mThumbRect.width, mThumbRect.height,
                         mSpec.mCornerRadius, 1.0f);
}

bool WYNSlider::hitTest(int x, int y)
{
    if (!WYNControl::hitTest(x, y))
        return false;
    const auto& g = mGeometry;
    const float fy = static_cast<float>(y);
    const bool inWidth = x >= 0 && x < getWidth();
    const float middle = g.trackY + g.trackHeight / 2.0f;
    // The gap around the middle belongs to neither end. With the middle at 30 and a gap of 11, the
    // first end takes y below 24.5, and a second end placed at y = 30 takes its local y from 30 +
    // 5.5 - 30 = 5.5 on.
    if (g.role == kRangeFirst)
        return inWidth && y >= 0 && fy < middle - g.rangeGap / 2.0f;
    if (g.role == kRangeSecond)
        return inWidth && fy >= middle + g.rangeGap / 2.0f - static_cast<float>(getY()) && y < getHeight();
    return true;
}

void WYNSlider::resized()
{
    // A range control gives each end a part of its height; the first end's thumb sits by the
    // lower edge of its part.
    mGeometry.controlHeight = static_cast<float>(getHeight());
    // A resize before the painter exists changes just the geometry, and the painter's constructor
    // then picks the height up from there.
    if (mSliderPainter != nullptr)
        mSliderPainter->setControlHeight(mGeometry.controlHeight);
    mPainterUpdateNeeded.store(true);
}

// ---- the value pill --------------------------------------------------------------------------

void WYNSlider::publishShowText()
{
    // Typing and pressing are separate reasons to show the value. Either one is enough, so ending
    // a press does not hide a number that is still being typed.
    mSliderPainter->setShowText(mEntryShowsValue || mPressShowsValue);
    mPainterUpdateNeeded.store(true);
}

void WYNSlider::openValuePill()
{
    mPressShowsValue = true;
    publishShowText();
    auto& a = mPainter->animation(0);
    a.restart();
    // refreshPainterData blends sizes while this animation runs; with it stopped, the pill would
    // jump to its open width.
    a.running.store(true);
}

void WYNSlider::closeValuePill()
{
    mPressShowsValue = false;
    publishShowText();
    mPainter->animation(0).restart();
}

void WYNSlider::entryTextChanged(const juce::String& text)
{
    // Other styles draw their text all the time and have no pill to open.
    if (mSpec.mStyle != kPillStyle)
        return;
    mEntryShowsValue = text.isNotEmpty();
    publishShowText();
}

// ---- mouse, keys and focus -------------------------------------------------------------------

float WYNSlider::setSnappedPlain(float plain)
{
    const auto index = static_cast<std::int32_t>(mIndex);
    // The clamp comes before the snap, so callers may pass values beyond the ends, as a long fine
    // drag does.
    const float clamped = std::clamp(plain, parameterMinimum(index), parameterMaximum(index));
    const float normalised = plainToNormalised(index, snapPlainValueAt(index, 0, clamped));
    setAndNotify(normalised);
    // Callers store this as the new anchor value, so the next movement starts from the snapped
    // value and not from the one asked for.
    return normalised;
}

void WYNSlider::mouseDown(const juce::MouseEvent& e)
{
    if (handleMouseDown(e))
        return;
    // The anchor value is taken before the Alt-click check and before anything below can change
    // the parameter, so it is the value at the moment of the press.
    mAnchorValue.set(getValue());
    const int mods = WYNInputMap::keyModifiers(e.mods);
    if (handleAltClick(mods))
        return;
    const bool horizontal = mSpec.mIsHorizontal;
    const bool fineOnly = mods == WYNInputMap::kFine;
    if (mSpec.mStyle == kPillStyle && (mods & (WYNInputMap::kFine | WYNInputMap::kCoarse)) != 0)
        openValuePill();

    const float along = horizontal ? e.position.x : e.position.y;
    // The anchor position is kept in whole pixels: a press at 57.8 is remembered as 57, and drags
    // are measured from there.
    const auto pressAt = static_cast<std::int64_t>(along);
    // An event that arrived through another component counts as a grab of a range end even when
    // the pointer is not over its thumb.
    const bool forwarded = e.eventComponent != this && mGeometry.role != kSingle;
    if (isInValueArea(e.position.x, e.position.y) || forwarded)
    {
        // Grabbing the thumb: it does not jump under the pointer.
        mAnchorPosition.set(pressAt);
        return;
    }
    if (!fineOnly && mParameter != nullptr)
    {
        // The ends of a track are hard to hit exactly: a press in an end's zone takes that end.
        for (const auto& zone : mSpec.mScaleMarks)
        {
            // The bounds are exclusive and the first matching zone wins. The anchor takes the
            // zone's snapped value, so a drag that follows starts from the end of the track. A
            // fine press skips the zones and keeps its precision.
            if (along > zone.mStart && along < zone.mEnd)
            {
                mAnchorValue.set(setSnappedPlain(zone.mValue));
                mAnchorPosition.set(pressAt);
                return;
            }
        }
    }
    // A press beside the thumb is treated as a drag from the thumb's centre to the pointer: with
    // the centre at 50 and a press at 80, the travel is 30.
    const float centre = horizontal ? mThumbRect.x + mThumbRect.width / 2.0f : mThumbRect.y + mThumbRect.height / 2.0f;
    if (along != centre)
    {
        const float moved = along - centre;
        const auto delta = horizontal ? juce::Point<float>(moved, 0.0f) : juce::Point<float>(0.0f, moved);
        dragBy(granularityFor(mods), mAnchorValue.get(), delta);
    }
    mAnchorPosition.set(pressAt);
}

void WYNSlider::mouseDrag(const juce::MouseEvent& e)
{
    const int mods = WYNInputMap::keyModifiers(e.mods);
    if (trackDragModifiers(mods, e.mouseWasDraggedSinceMouseDown(), e.position))
        return;
    // Without an anchor position there is nothing to measure from, so the movement is ignored.
    if (!mAnchorPosition.isValid())
        return;
    if (mSpec.mStyle == kPillStyle && !mPressShowsValue && (mods & (WYNInputMap::kFine | WYNInputMap::kCoarse)) != 0)
        openValuePill();

    const bool horizontal = mSpec.mIsHorizontal;
    const float along = horizontal ? e.position.x : e.position.y;
    const float reference = static_cast<float>(mAnchorPosition.get());
    const float start = mAnchorValue.get();
    const std::int32_t g = granularityFor(mods);
    if (g != 0)
    {
        // The distance is the whole travel from the reference, paired with the value that belongs
        // to it, and not the travel since the last event.
        const float moved = along - reference;
        dragBy(g, start, horizontal ? juce::Point<float>(moved, 0.0f) : juce::Point<float>(0.0f, moved));
        return;
    }

    // Fine: one grid step per two step lengths of travel, at least one pixel per step. Smaller
    // movements leave the reference where it is, so slow drags add up to a step.
    const float d = horizontal ? along - reference : reference - along;
    if (d == 0.0f)
        return;
    const auto index = static_cast<std::int32_t>(mIndex);
    const float trackLength = horizontal ? mGeometry.trackWidth : mGeometry.trackHeight;
    // Rightward or upward travel counts as positive, and that direction goes into the grid lookup.
    const auto grid = kinds::fineGridAt(index, start, d > 0.0f, trackLength);
    // Rounds to the nearest step, halves away from zero; the constant just under one half keeps
    // values slightly below a half from rounding up. With 3 pixels per grid step the divisor is 6:
    // travel of 2.9 gives 0 steps, 4 gives 1 and 9.5 gives 2.
    const float steps = std::trunc(d / std::max(2.0f * grid.pixels, 1.0f) + (d > 0.0f ? 0.49999997f : -0.49999997f));
    if (steps == 0.0f)
        return;
    const float plain = grid.plain + steps * grid.step;
    if (plain == grid.plain)
        return;
    // Value and position move on together after a step. Moving just one of them would count the
    // same travel twice or lose it.
    mAnchorValue.set(setSnappedPlain(plain));
    mAnchorPosition.set(static_cast<std::int64_t>(along));
}

void WYNSlider::mouseUp(const juce::MouseEvent& e)
{
    // Without keyboard focus no focusLost will come to close the pill, so the release does it. A
    // focused slider keeps its pill open until the focus goes.
    if (mSpec.mStyle == kPillStyle && mKeyboardFocusMode == 1 && !hasKeyboardFocus(false))
        closeValuePill();
    WYNControl::mouseUp(e);
}

void WYNSlider::focusLost(FocusChangeType cause)
{
    if (mSpec.mStyle == kPillStyle)
        closeValuePill();
    WYNControl::focusLost(cause);
}

bool WYNSlider::keyDown(const WYNKeyHandler::HeldKey& key)
{
    // The pill opens before the base class handles the key, so the value is on show when the arrow
    // changes it.
    if (mSpec.mStyle == kPillStyle && hasKeyboardFocus(false) && WYNInputMap::isArrowKey(key.key.getKeyCode()))
        openValuePill();
    return WYNControl::keyDown(key);
}

// ---- per-tick update -------------------------------------------------------------------------

WYNSlider::ThumbRect WYNSlider::targetThumb(float value, bool open, float textWidth, float textHeight) const
{
    const bool pill = mSpec.mStyle == kPillStyle;
    ThumbRect target{0.0f, 0.0f, mGeometry.restingWidth, mGeometry.restingHeight};
    if (pill && open)
    {
        // The open pill is the scaled text plus padding. With a corner radius of 10 and text of 40
        // by 14 at scale 1, it is 12 + 40 = 52 wide and 14 + 6 = 20 high.
        const float k = pillTextScale(textWidth);
        target.height = std::max(textHeight * k + 6.0f, 19.0f);
        target.width = std::max(mSpec.mCornerRadius + 2.0f, 6.0f) + textWidth * k;
    }
    const float v = mSpec.mIsInverted ? 1.0f - value : value;
    const auto& g = mGeometry;
    if (mSpec.mIsHorizontal)
    {
        // The thumb's centre, not its edge, follows the value. With the track at 10, 100 long, and
        // a value of 0.25, the centre is at 35, so a 20 wide thumb starts at x = 25.
        target.x = v * g.trackWidth + g.trackX - target.width / 2.0f;
        target.y = -target.height / 2.0f;
        if (pill)
        {
            // Near the control's edges the thumb and its ring would stick out: pull it in.
            const float margin = std::min(g.trackX, mSpec.mBounds.mWidth - (g.trackX + g.trackWidth));
            const float need = mFocusRingData->outset + target.width / 2.0f;
            // The pull is full at both ends and zero in the middle. A 52 wide pill with a ring
            // outset of 2 needs 28; with a margin of 10 it moves by +18 at value 0, +9 at 0.25 and
            // -18 at 1.
            if (margin < need)
                target.x += (v - 0.5f) * -2.0f * (need - margin);
        }
    }
    else
    {
        target.x = -target.width / 2.0f;
        // Screen y grows downwards, so the value is turned over to put the maximum at the top.
        target.y = (1.0f - v) * g.trackHeight + g.trackY - target.height / 2.0f;
    }
    return target;
}

float WYNSlider::pillTextScale(float textWidth) const
{
    // Text without width must leave here, because the width is the divisor below.
    if (mSpec.mStyle != kPillStyle || mGeometry.role != kSingle || textWidth <= 0.0f)
        return 1.0f;
    // The pill and its ring stay inside the slider: a narrow vertical slider's pill is no wider
    // than twice the room beside its track's centre, a horizontal one no wider than the slider.
    const float width = mSpec.mBounds.mWidth;
    const float centre = mGeometry.trackX + mGeometry.trackWidth / 2.0f;
    const float room = mSpec.mIsHorizontal ? width : 2.0f * std::min(centre, width - centre);
    // Takes off the ring on both sides and the pill's padding. A vertical slider 60 wide with its
    // track centre at 20 has 40 of room; an outset of 2 and a radius of 10 leave 24, so text 48
    // wide is scaled by 0.5. Negative room ends as scale 0.
    const float available = room - 2.0f * mFocusRingData->outset - std::max(mSpec.mCornerRadius + 2.0f, 6.0f);
    return std::clamp(available / textWidth, 0.0f, 1.0f);
}

std::vector<juce::Rectangle<float>> WYNSlider::getValueTextBoxes()
{
    std::vector<juce::Rectangle<float>> boxes;
    if (mSpec.mStyle != kPillStyle)
        return boxes;
    // The open pill with each of the widest texts the slider can show, where that value puts it.
    for (const float value : widestTextValues())
    {
        const auto text = measureValueText(value);
        // Uses the same size and placement code as the live pill, so a change to either also
        // changes these boxes.
        const ThumbRect t = targetThumb(value, true, text.getWidth(), text.getHeight());
        const auto box = thumbTransform(mGeometry, true, t.x, t.width, t.height)
                             .mapRect(qzv::gfx::Rect::makeXYWH(t.x, t.y, t.width, t.height));
        if (!box.isEmpty())
            boxes.emplace_back(box.left, box.top, box.width(), box.height());
    }
    return boxes;
}

void WYNSlider::refreshPainterData()
{
    const bool pill = mSpec.mStyle == kPillStyle;
    // Kept in a variable because it is needed again below, after buildValueText has run.
    const bool changed = mTextDirty.load() || getEntryText().isNotEmpty();
    const auto index = static_cast<std::int32_t>(mIndex);
    if (changed)
    {
        if (pill && mParameter != nullptr)
        {
            const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, getValue()));
            const juce::String tip = kinds::displayName(mSpec) + ": " + mParameter->getText(plainToNormalised(index, plain), 1024);
            if (tip != getTooltipText())
                setTooltipText(tip);
        }
        const auto size = buildValueText();
        mValueTextBounds = {0.0f, 0.0f, size.x, size.y};
        // The scale is worked out from the same text size that targetThumb uses below, so the
        // drawn text fits the pill's final width.
        mSliderPainter->setTextScale(pillTextScale(size.x));
    }

    auto& animation = mPainter->animation(0);
    {
        const ThumbRect target = targetThumb(getValue(), pill && (mEntryShowsValue || mPressShowsValue),
                                             mValueTextBounds.getWidth(), mValueTextBounds.getHeight());
        // The glide ends exactly on the target: once the animation has stopped, a thumb that is
        // still short of it jumps there instead of resting beside its value.
        const bool running = animation.isRunning();
        // Exact comparison works because a finished glide copies the target itself instead of a
        // computed value near it.
        const bool away = target.x != mThumbRect.x || target.y != mThumbRect.y || target.width != mThumbRect.width
                          || target.height != mThumbRect.height;
        // A pill whose text changed goes on even when its rectangle is already right. On the early
        // way out the ring is still refreshed, since its colour depends on the theme.
        if (!running && !away && !(pill && changed))
        {
            updateFocusRing();
            return;
        }
        // The thumb follows more closely during a drag than after other changes.
        animation.setDuration(mPressed && mDragBegun ? 50.0f : 100.0f);
        ThumbRect next = target;
        if (running && animation.getProgress() < 1.0f)
        {
            const float f = animation.getFactor();
            // The factor is the share of the old distance that remains: from 100 to 200 with f =
            // 0.25 gives 175. The result becomes the start of the next update, so the steps work
            // on what is left and not on the original distance.
            const auto approach = [f](float old, float to) { return to + f * (old - to); };
            next.width = approach(mThumbRect.width, target.width);
            next.height = approach(mThumbRect.height, target.height);
            if (mSpec.mIsHorizontal)
            {
                // Centre and size glide separately, so a pill that widens while it moves does not
                // drift sideways. The other axis stays centred on 0, as thumbTransform expects.
                const float cx = approach(mThumbRect.x + mThumbRect.width / 2.0f, target.x + target.width / 2.0f);
                next.x = cx - next.width / 2.0f;
                next.y = -next.height / 2.0f;
            }
            else
            {
                const float cy = approach(mThumbRect.y + mThumbRect.height / 2.0f, target.y + target.height / 2.0f);
                next.y = cy - next.height / 2.0f;
                next.x = -next.width / 2.0f;
            }
        }
        // The rectangle is stored before the signal, so a listener that asks for the thumb's
        // centre gets the new place.
        mThumbRect = next;
        mSliderPainter->setThumbRect(mThumbRect);
        mThumbMoved.emit();
    }
    updateFocusRing();
}

void WYNSlider::updateFocusRing()
{
    auto& ring = *mFocusRingData;
    const auto m = thumbTransform(true);
    ring.transform = juce::AffineTransform(m.sx, m.kx, m.tx, m.ky, m.sy, m.ty);
    // The kind has to be set before the vertical shift below is chosen from it.
    if (mSpec.mStyle == kUnderlinedStyle)
        ring.kind = WYNFocusRing::Data::kLinesAboveBelow;
    const std::uint32_t colour = Painter::controlColour(mSpec, mPainter->staged().theme);
    // Splits the packed colour into channels from 0 to 1, so 0x80 becomes 128 / 255, about 0.5.
    // Its alpha is dropped and the ring is opaque.
    ring.colour[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    ring.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    ring.colour[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    ring.colour[3] = 1.0f;
    const bool shifted = ring.kind != WYNFocusRing::Data::kRoundedRect && ring.kind != WYNFocusRing::Data::kRightBracket;
    // These are thumb coordinates; the transform set above carries the ring to the track, slant
    // included.
    ring.x = mThumbRect.x;
    ring.y = shifted ? mThumbRect.y - 1.0f : mThumbRect.y;
    ring.width = mThumbRect.width;
    ring.height = mThumbRect.height;
    ring.cornerRadius = mSpec.mCornerRadius;
    ring.visible = true;
}

// ---- painter ---------------------------------------------------------------------------------

WYNSlider::ControlPainter::ControlPainter(WYNSlider* slider, const Geometry& geometry, float value)
    : WYNControl::Painter(slider, kAnimationCount, geometry.spec, value),
      mGeometry(geometry),
      mLastThumb{0.0f, 0.0f, geometry.restingWidth, geometry.restingHeight},
      mControlHeight(geometry.controlHeight),
      mSmallBlur(qzv::gfx::MaskFilter::makeBlur(qzv::gfx::blurRadiusToSigma(2.0f))),
      mWideBlur(qzv::gfx::MaskFilter::makeBlur(qzv::gfx::blurRadiusToSigma(6.0f)))
{
    // Only the plain style fills with a scheme colour; holding the look-and-feel makes it JUCE's
    // default, which other styles have no reason to do.
    if (geometry.spec->mStyle == kPlainStyle)
        mLookAndFeel = WYNLookAndFeelWrapper::getInstance();
}

void WYNSlider::ControlPainter::paintControl(qzv::gfx::Canvas* canvas, const Data& data)
{
    // Null means that no new rectangle has been published since the last paint, so the previous
    // one is drawn again.
    if (const ThumbRect* fresh = mThumb.take())
        mLastThumb = *fresh;
    const ThumbRect t = mLastThumb;
    const std::int32_t style = mSpec->mStyle;
    const std::uint32_t colour = controlColour(*mSpec, data.theme);
    const auto shape = thumbShape(t, mSpec->mCornerRadius);

    const int saved = canvas->save();
    // Works on a copy with the current height, because the stored geometry still holds the height
    // from construction.
    Geometry g = mGeometry;
    g.controlHeight = mControlHeight.load();
    // From here on everything is drawn in the thumb's coordinates, slanted or shifted along with
    // it.
    canvas->concat(thumbTransform(g, true, t.x, t.width, t.height));

    // Shadow.
    if (style != kUnderlinedStyle)
    {
        qzv::gfx::Paint shadow;
        shadow.setAntiAlias(true);
        if (style == kPlainStyle)
        {
            shadow.setColor(withAlpha(colour, 0x1A));
        }
        else if (style == kPillStyle)
        {
            shadow.setColor(data.theme == 1 ? 0xB2000000u : 0x47000000u);
            shadow.setMaskFilter(mSmallBlur);
        }
        else
        {
            shadow.setColor(0x26000000u);
            shadow.setMaskFilter(mWideBlur);
        }
        canvas->drawRRect(shape, shadow);
    }

    // Body.
    if (style == kPlainStyle)
    {
        // Erases what lies under the thumb, including the tint just drawn, so the translucent body
        // does not mix with it.
        qzv::gfx::Paint clear;
        clear.setBlendMode(qzv::gfx::BlendMode::Clear);
        canvas->drawRRect(shape, clear);
        qzv::gfx::Paint stroke(withAlpha(colour, 0xBF));
        stroke.setAntiAlias(true);
        stroke.setStyle(qzv::gfx::PaintStyle::Stroke);
        stroke.setStrokeWidth(1.0f);
        canvas->drawRRect(shape, stroke);
        // The body is filled after the outline, so it partly covers the inner half of the stroke.
        const std::uint32_t fill = findNodeColour(mScaffold, mLookAndFeel.get(), kPlainThumbColourId);
        qzv::gfx::Paint body(withAlpha(fill, 0xBF));
        body.setAntiAlias(true);
        canvas->drawRRect(shape, body);
    }
    else if (style != kUnderlinedStyle)
    {
        qzv::gfx::Paint body(colour);
        body.setAntiAlias(true);
        canvas->drawRRect(shape, body);
    }

    // Value text.
    if (data.text)
    {
        const auto& list = data.text->lists[0];
        const float textWidth = list.bounds().width();
        const auto area = qzv::gfx::Rect::makeXYWH(t.x, t.y, t.width, t.height);
        if (style == kPillStyle)
        {
            const float k = mTextScale.load();
            // While the pill glides open, the text waits until it fits: text 48 wide at scale 0.5
            // appears once the thumb is 24 wide.
            if (mShowText.load() && t.width >= textWidth * k)
                list.draw(*canvas, area, k);
        }
        else if (style == kUnderlinedStyle)
        {
            list.draw(*canvas, area, 1.0f);
            // Finds the right edge of text centred in the thumb. A 40 wide thumb at x = 0 with
            // text 20 wide gives 30, so the line runs from 8.25 to 26.
            const float textRight = t.x + t.width / 2.0f + textWidth / 2.0f;
            const float lineY = t.y + t.height / 2.0f - 0.5f;
            qzv::gfx::Paint line(colour);
            line.setStrokeWidth(3.0f);
            line.setStyle(qzv::gfx::PaintStyle::Stroke);
            canvas->drawLine(t.x + 8.25f, lineY, textRight - 4.0f, lineY, line);
        }
        else
        {
            // Centred: a text wider than the thumb overhangs both sides equally, clipped to it.
            canvas->clipRRect(shape, true);
            list.draw(*canvas, area, 1.0f);
        }
    }
    // Undoes the transform and any clip, so neither reaches what is drawn next on this canvas.
    canvas->restoreToCount(saved);
}
