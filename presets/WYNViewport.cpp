/*
 * Scrolls one component by moving it to negative positions inside a clipping holder. Wheel and
 * scroll bar input becomes a view position, which moveViewTo limits and applies to the component.
 * That move returns through componentMovedOrResized to updateVisibleArea, which recomputes the
 * bars, the holder size and mLastVisibleArea. The cycle ends once the component already sits at
 * the position wanted, because setting an unchanged position notifies nobody.
 */
#include "presets/WYNViewport.h"

#include <algorithm>
#include <cmath>

namespace
{
int roundAway(double v)
{
    // std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::round(v));
}
}  // namespace

WYNViewport::WYNViewport()
    : mVerticalBar(std::make_unique<WYNScrollBar>(true)), mHorizontalBar(std::make_unique<WYNScrollBar>(false))
{
    // The holder itself takes no clicks but its children do, so the mouse reaches the viewed
    // component. The viewport is set up the same way below.
    mContentHolder.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(mContentHolder);
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    // The bars are added hidden; updateVisibleArea shows them when the content needs them.
    addChildComponent(*mVerticalBar);
    addChildComponent(*mHorizontalBar);
    mVerticalBar->mMoved.connect(this, &WYNViewport::scrollBarMoved);
    mHorizontalBar->mMoved.connect(this, &WYNViewport::scrollBarMoved);
    updateVisibleArea();
}

WYNViewport::~WYNViewport()
{
    // The component is shared and may outlive the viewport, so the listener must be taken off here
    // or it would be left pointing at a destroyed object.
    if (mViewed != nullptr)
    {
        mViewed->removeComponentListener(this);
        mContentHolder.removeChildComponent(mViewed.get());
        mViewed.reset();
    }
}

void WYNViewport::setViewedComponent(std::shared_ptr<juce::Component> component)
{
    if (component == mViewed)
        return;
    if (mViewed != nullptr)
    {
        // Other owners may keep the old component alive, and its later moves must no longer reach
        // this viewport.
        mViewed->removeComponentListener(this);
        mContentHolder.removeChildComponent(mViewed.get());
        mViewed.reset();
    }
    mViewed = std::move(component);
    if (mViewed != nullptr)
    {
        mViewed->setVisible(true);
        mContentHolder.addAndMakeVisible(*mViewed);
        // Placed before the listener is attached, so this move does not start an update; the call
        // at the end does that once for everything.
        mViewed->setTopLeftPosition(viewportPosToCompPos({0, 0}));
        mViewed->removeComponentListener(this);  // once
        mViewed->addComponentListener(this);
    }
    updateVisibleArea();
}

juce::Point<int> WYNViewport::viewportPosToCompPos(juce::Point<int> viewPos) const
{
    if (mViewed == nullptr)
        return {};
    const int cw = mViewed->getWidth(), ch = mViewed->getHeight();
    const int hw = mContentHolder.getWidth(), hh = mContentHolder.getHeight();
    // The position is limited so that no gap opens after the content. Content 500 wide in a holder
    // 300 wide with view x 250 gives max(-200, -250) = -200, the far end. A negative view position
    // gives 0, and so does content smaller than the holder.
    juce::Point<int> p(cw >= hw ? std::max(std::min(0, hw - cw), std::min(0, -viewPos.x)) : 0,
                       ch >= hh ? std::max(std::min(0, hh - ch), std::min(0, -viewPos.y)) : 0);
    // JUCE applies a component's transform on top of its position, so the position wanted in the
    // holder is first taken back through the inverse.
    const auto t = mViewed->getTransform();
    // A transform that cannot be inverted (zero determinant) is ignored.
    if (!t.isIdentity() && !t.isSingularity())
        p = p.toFloat().transformedBy(t.inverted()).roundToInt();
    return p;
}

juce::Point<int> WYNViewport::getViewPosition() const
{
    // Reads the area stored by the last full updateVisibleArea, not the component's current
    // position.
    return {mLastVisibleArea[0], mLastVisibleArea[1]};
}

void WYNViewport::moveViewTo(juce::Point<int> viewPos)
{
    if (mViewed != nullptr)
        mViewed->setTopLeftPosition(viewportPosToCompPos(viewPos));
}

void WYNViewport::scrollBarMoved(WYNScrollBar* bar, double newStart)
{
    if (mViewed == nullptr)
        return;
    const int s = roundAway(newStart);
    // The view position is the negated component position; the axis whose bar did not move keeps
    // its value.
    const auto current = -mViewed->getPosition();
    if (bar == mHorizontalBar.get())
        moveViewTo({s, current.y});
    else if (bar == mVerticalBar.get())
        moveViewTo({current.x, s});
}

void WYNViewport::updateVisibleArea()
{
    const int w = getWidth(), h = getHeight();
    // Below 9 pixels in either direction a bar would leave no room for content, so neither is
    // shown.
    const bool canShow = w >= kBarThickness + 1 && h >= kBarThickness + 1;
    const bool canShowH = canShow && mShowHorizontal;
    const bool canShowV = canShow && mShowVertical;

    juce::Rectangle<int> area(0, 0, w, h);
    bool needH = false, needV = false;
    if (mViewed != nullptr)
    {
        const auto b = mViewed->getBounds();
        // A negative position also asks for a bar, even if the content would now fit. With content
        // 100 wide at x -20 in a view grown to 120, the first pass wants a bar, but the position
        // is then corrected to 0 and the pass that follows hides it.
        if (b.getX() < 0 || b.getY() < 0 || b.getRight() > area.getWidth() || b.getBottom() > area.getHeight())
        {
            needH = canShowH && (b.getX() < 0 || b.getRight() > area.getWidth());
            needV = canShowV && (b.getY() < 0 || b.getBottom() > area.getHeight());
            // In a 100 x 100 view with content 100 x 150, only the vertical bar is needed at
            // first. It narrows the area to 92, the content no longer fits across, and the second
            // look adds the horizontal bar, leaving 92 x 92.
            if (needV)
                area.setWidth(area.getWidth() - kBarThickness);
            if (needH)
                area.setHeight(area.getHeight() - kBarThickness);
            // One more look against the smaller area: a bar may now be needed on the other axis.
            if (!area.contains(b))
            {
                needH = needH || (canShowH && (b.getX() < 0 || b.getRight() > area.getWidth()));
                needV = needV || (canShowV && (b.getY() < 0 || b.getBottom() > area.getHeight()));
                area.setSize(w - (needV ? kBarThickness : 0), h - (needH ? kBarThickness : 0));
            }
        }
    }

    // Must come before viewportPosToCompPos is called below, which limits positions by the
    // holder's size.
    mContentHolder.setBounds(0, 0, area.getWidth(), area.getHeight());
    const auto content = mViewed != nullptr ? mViewed->getBounds() : juce::Rectangle<int>();
    juce::Point<int> origin(-content.getX(), -content.getY());

    mHorizontalBar->setBounds(0, area.getHeight(), area.getWidth(), kBarThickness);
    mHorizontalBar->setRangeMaximum(std::max(content.getWidth(), 0));
    mHorizontalBar->setVisibleRange(origin.x, origin.x + area.getWidth());
    mHorizontalBar->mSingleStep = kStep;
    // An axis that could show a bar but needs none starts at 0. Where bars are switched off or do
    // not fit, the offset is kept, so the view can still be moved from code.
    if (canShowH && !needH)
        origin.x = 0;

    mVerticalBar->setBounds(area.getWidth(), 0, kBarThickness, area.getHeight());
    mVerticalBar->setRangeMaximum(std::max(content.getHeight(), 0));
    mVerticalBar->setVisibleRange(origin.y, origin.y + area.getHeight());
    mVerticalBar->mSingleStep = kStep;
    if (canShowV && !needV)
        origin.y = 0;

    mHorizontalBar->setVisible(needH);
    mVerticalBar->setVisible(needV);

    if (mViewed != nullptr)
    {
        const auto wanted = viewportPosToCompPos(origin);
        if (mViewed->getPosition() != wanted)
        {
            // The move comes back here through the component listener.
            mViewed->setTopLeftPosition(wanted);
            // That nested call has already stored the visible area and settled the bars; going on
            // here would work with the outdated origin.
            return;
        }
    }

    // The size is what the content really fills: content 60 wide in an area of 92 counts as 60.
    // With nothing viewed, all four values are 0.
    const std::array<std::int32_t, 4> visible{origin.x, origin.y,
                                              std::min(content.getWidth() - origin.x, area.getWidth()),
                                              std::min(content.getHeight() - origin.y, area.getHeight())};
    if (visible != mLastVisibleArea)
        mLastVisibleArea = visible;

    if (mViewed != nullptr)
    {
        // Brings the content in line with the start each bar reports. The first move can run this
        // method again, so the second takes x from mLastVisibleArea, which that run has refreshed,
        // and not from origin.
        moveViewTo({roundAway(mHorizontalBar->getVisibleStart()), origin.y});
        moveViewTo({mLastVisibleArea[0], roundAway(mVerticalBar->getVisibleStart())});
    }
}

void WYNViewport::resized()
{
    updateVisibleArea();
}

void WYNViewport::componentMovedOrResized(juce::Component& component, bool, bool)
{
    // Only the viewed component's own changes matter; its resizing can alter which bars are
    // needed.
    if (&component == mViewed.get())
        updateVisibleArea();
}

void WYNViewport::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods;
    // With Ctrl, Alt or Command held the event is left to the base class, which passes it on to
    // the parent.
    if (!(mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()) && mViewed != nullptr)
    {
        const bool canV = mVerticalBar->isVisible();
        const bool canH = mHorizontalBar->isVisible();
        // A trackpad's tiny delta still moves a pixel.
        const auto scaled = [](float d) {
            if (d == 0.0f)
                return 0;
            // The factor is 14 x 16 = 224, so a delta of 0.1 moves 22 pixels, while 0.001 gives
            // 0.224 and is raised to 1.
            const double v = static_cast<double>(d) * kWheelFactor;
            return roundAway(std::abs(v) < 1.0 ? (v < 0.0 ? -1.0 : 1.0) : v);
        };
        const int dx = scaled(wheel.deltaX), dy = scaled(wheel.deltaY);
        auto pos = -mViewed->getPosition();
        bool moved = false;
        // Both axes move together only if both have a delta and a visible bar. Otherwise one axis
        // is chosen, and a positive delta lowers the view position.
        if (dx != 0 && dy != 0 && canH && canV)
        {
            pos += juce::Point<int>(-dx, -dy);
            moved = true;
        }
        else if (canH && (dx != 0 || mods.isShiftDown() || !canV))
        {
            // Shift, or the lack of a vertical bar, lets an ordinary vertical wheel scroll
            // sideways: dy stands in when dx is 0.
            const int d = dx != 0 ? dx : dy;
            if (d != 0)
            {
                pos.x -= d;
                moved = true;
            }
        }
        else if (canV && dy != 0)
        {
            pos.y -= dy;
            moved = true;
        }
        // The event counts as used even when the view is already at its end and the limit leaves
        // it in place. Without a delta for a visible bar, it goes to the base class.
        if (moved)
        {
            moveViewTo(pos);
            return;
        }
    }
    juce::Component::mouseWheelMove(e, wheel);
}
