/*
 * Keeps a scrollable range and the visible part of it, and turns them into a thumb in pixels.
 * Paging, dragging and the wheel all go through setVisibleRange, which limits the request, calls
 * updateThumb and then emits mMoved. updateThumb also decides whether the bar shows, and passes
 * changed geometry to the painter through publishThumb. The painter reads only that published
 * record and an atomic hover flag, not the bar's own fields.
 */
#include "presets/WYNScrollBar.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Paint.h"

namespace
{
// Rounds halves away from zero.
int roundAway(double v)
{
    return static_cast<int>(std::round(v));
}
}  // namespace

WYNScrollBar::WYNScrollBar(bool vertical)
    : mPainter(std::make_shared<Painter>(getScaffold(), vertical)), mVertical(vertical)
{
    setPainter(mPainter);
    publishThumb();
    // The base method is called directly because this class's setVisible(false) would return
    // early: mShown is already false.
    juce::Component::setVisible(false);
}

WYNScrollBar::~WYNScrollBar() = default;

// A visible part of 60 to 100 under a new maximum of 80 keeps its length of 40 and moves to 40 to
// 80. With a maximum of 30 it no longer fits and becomes the whole range.
void WYNScrollBar::setRangeMaximum(double m)
{
    if (mRangeStart == 0.0 && mRangeEnd == m)
        return;
    mRangeStart = 0.0;
    mRangeEnd = m;
    const double l = mVisibleEnd - mVisibleStart;
    double start = 0.0, end = m;
    if (m > l)
    {
        start = std::clamp(mVisibleStart, 0.0, m - l);
        end = start + l;
    }
    if (start != mVisibleStart || end != mVisibleEnd)
    {
        mVisibleStart = start;
        mVisibleEnd = end;
        updateThumb();
        mMoved.emit(this, mVisibleStart);
    }
    // Needed even if the visible range stayed put, because the thumb's size depends on the total
    // as well.
    updateThumb();
}

// On a range of 0 to 100, a request for 90 to 130 becomes 60 to 100. An end before the start
// counts as length 0.
void WYNScrollBar::setVisibleRange(double start, double end)
{
    double l = std::max(0.0, end - start);
    const double total = mRangeEnd - mRangeStart;
    if (l >= total)
    {
        start = mRangeStart;
        l = total;
    }
    else if (start < mRangeStart)
        start = mRangeStart;
    else if (start + l > mRangeEnd)
        start = mRangeEnd - l;
    end = start + l;
    // No signal without a change, so a listener that answers mMoved by setting the same range does
    // not start a loop.
    if (start == mVisibleStart && end == mVisibleEnd)
        return;
    mVisibleStart = start;
    mVisibleEnd = end;
    updateThumb();
    mMoved.emit(this, mVisibleStart);
}

// With a track of 300 and 100 of 400 visible, the thumb is 75 long. At a visible start of 150 it
// has covered half of its 225 pixels of travel and sits at 113, rounded from 112.5.
void WYNScrollBar::updateThumb()
{
    const double total = mRangeEnd - mRangeStart;
    const double visible = mVisibleEnd - mVisibleStart;
    int length = total > 0.0 ? roundAway(mTrackLength * visible / total) : mTrackLength;
    const int minimum = 2 * thickness();
    if (length < minimum)
        length = std::min(minimum, mTrackLength - 1);
    if (length > mTrackLength)
        length = mTrackLength;
    int start = mTrackStart;
    if (total > visible)
        start += roundAway((mTrackLength - length) * (mVisibleStart - mRangeStart) / (total - visible));

    // Done before the comparison, since the bar may have to appear or hide while the pixel values
    // stay the same.
    applyVisibility();
    if (start != mThumbStart || length != mThumbLength)
    {
        mThumbStart = start;
        mThumbLength = length;
        publishThumb();
        getScaffold()->markDirty();
    }
}

void WYNScrollBar::applyVisibility()
{
    const double total = mRangeEnd - mRangeStart;
    const double visible = mVisibleEnd - mVisibleStart;
    juce::Component::setVisible(total > visible && mShown && visible > 0.0);
}

void WYNScrollBar::publishThumb()
{
    mPainter->mThumb.staged = {mTrackLength, mThumbStart, mThumbLength, 2 * thickness()};
    mPainter->mThumb.publish();
}

void WYNScrollBar::setVisible(bool shouldBeVisible)
{
    // Compared with the owner's last wish, not with isVisible(), which is also false when there is
    // nothing to scroll.
    if (shouldBeVisible == mShown)
        return;
    mShown = shouldBeVisible;
    applyVisibility();
}

void WYNScrollBar::resized()
{
    const int a = mVertical ? getHeight() : getWidth();
    const int t = thickness();
    // At a thickness of 10 the bar needs 52 pixels. Below that the track length is 0 and paint
    // draws nothing.
    if (a < 2 * t + 32)
    {
        mTrackLength = 0;
        mTrackStart = a / 2;
    }
    else
    {
        mTrackStart = 0;
        mTrackLength = a;
    }
    // updateThumb publishes only when the thumb's start or length changes, so a new track length
    // or thickness is sent from here.
    publishThumb();
    updateThumb();
}

// A press beside the thumb moves by one visible length and starts no drag. A press on it starts
// one only if the thumb has room to move.
void WYNScrollBar::mouseDown(const juce::MouseEvent& e)
{
    mDragging = false;
    const int p = axisPosition(e);
    mDragStartPos = mLastDragPos = p;
    mDragStartVisible = mVisibleStart;
    const double l = mVisibleEnd - mVisibleStart;
    if (p < mThumbStart)
        setVisibleRange(mVisibleStart - l, mVisibleEnd - l);
    else if (p < mThumbStart + mThumbLength)
        mDragging = mThumbLength < mTrackLength && 2 * thickness() < mTrackLength;
    else
        setVisibleRange(mVisibleStart + l, mVisibleEnd + l);
}

void WYNScrollBar::mouseDrag(const juce::MouseEvent& e)
{
    const int p = axisPosition(e);
    if (mDragging && p != mLastDragPos && mThumbLength < mTrackLength)
    {
        const double total = mRangeEnd - mRangeStart;
        const double visible = mVisibleEnd - mVisibleStart;
        // Measured from where the press began, so rounding does not add up. With the track and
        // range of 300 and 400, a visible 100 and a thumb of 75, moving 45 pixels scrolls by 300 *
        // 45 / 225 = 60.
        const double start = mDragStartVisible + (total - visible) * (p - mDragStartPos) / (mTrackLength - mThumbLength);
        setVisibleRange(start, start + visible);
    }
    mLastDragPos = p;
}

void WYNScrollBar::mouseUp(const juce::MouseEvent&)
{
    mDragging = false;
    getScaffold()->markDirty();
}

void WYNScrollBar::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    double d = static_cast<double>(mVertical ? wheel.deltaY : wheel.deltaX) * 10.0;
    // Small movements count as one full step, so slow scrolling still moves: a delta of 0.05 gives
    // 0.5, raised to 1. A positive delta scrolls towards the start.
    if (d != 0.0 && std::abs(d) < 1.0)
        d = d < 0.0 ? -1.0 : 1.0;
    const double move = -d * mSingleStep;
    setVisibleRange(mVisibleStart + move, mVisibleEnd + move);
}

void WYNScrollBar::setHovered(bool hovered)
{
    mPainter->mHovered.store(hovered);
}

void WYNScrollBar::mouseMove(const juce::MouseEvent&)
{
    setHovered(isMouseOver(false));
}

void WYNScrollBar::mouseEnter(const juce::MouseEvent&)
{
    setHovered(isMouseOver(false));
    getScaffold()->markDirty();
}

void WYNScrollBar::mouseExit(const juce::MouseEvent&)
{
    setHovered(isMouseOver(false));
    getScaffold()->markDirty();
}

void WYNScrollBar::Painter::paint(qzv::gfx::Canvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    const ThumbData* t = mThumb.take();
    if (scaffold == nullptr || t == nullptr || t->trackLength < 1)
        return;
    using namespace qzv::gfx;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const float h = static_cast<float>(scaffold->node.bounds.height);

    canvas->drawRect(Rect::makeLTRB(0.0f, 0.0f, 1.0f, h), Paint(findNodeColour(scaffold.get(), mLookAndFeel.get(), juce::ScrollBar::trackColourId)));

    // Without room for a thumb of minimum size its length is 0; mouseDown refuses to drag under
    // the same condition.
    const float g = t->twiceThickness < t->trackLength ? static_cast<float>(t->thumbLength) : 0.0f;
    const float start = static_cast<float>(t->thumbStart);
    const Rect thumb = mVertical ? Rect::makeXYWH(2.0f, start + 1.0f, std::max(w - 3.0f, 0.0f), std::max(g - 2.0f, 0.0f))
                                 : Rect::makeXYWH(start + 1.0f, 1.0f, std::max(g - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f));
    std::uint32_t c = findNodeColour(scaffold.get(), mLookAndFeel.get(), juce::ScrollBar::thumbColourId);
    if (mHovered.load())
    {
        // Lighter while hovered: each channel 255 - 0.8 (255 - value), alpha kept.
        std::uint32_t out = c & 0xFF000000u;
        // Stops before bit 24, where alpha begins. A channel of 0 becomes 51 and one of 255 stays
        // as it is.
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int v = static_cast<int>((c >> shift) & 0xFF);
            out |= static_cast<std::uint32_t>(static_cast<int>(255.0 - 0.8 * (255 - v))) << shift;
        }
        c = out;
    }
    Paint paint(c);
    paint.setAntiAlias(true);
    canvas->drawRRect(RRect::makeRectXY(thumb, 4.0f, 4.0f), paint);
}
