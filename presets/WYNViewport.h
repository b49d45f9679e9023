#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNSkiaComponent.h"
#include "presets/WYNScrollBar.h"
#include "processor/WYNSignals.h"

// Shows one component through a plain content holder and scrolls it with a vertical and a
// horizontal WYNScrollBar. It follows juce::Viewport's rules (when bars are needed, how the
// visible area is limited, how the wheel scrolls) with bars 8 pixels thick and a step of 16.
class WYNViewport : public WYNSkiaComponent, public WYNSignals::Trackable, public juce::ComponentListener
{
public:
    static constexpr int kBarThickness = 8;
    static constexpr int kStep = 16;
    // A wheel delta moves the view by delta x 14 steps.
    static constexpr double kWheelFactor = 14.0 * kStep;

    WYNViewport();
    ~WYNViewport() override;

    void setViewedComponent(std::shared_ptr<juce::Component> component);
    // Decides which bars are needed, sizes the holder and the bars and keeps the view in range.
    void updateVisibleArea();
    // The holder position of the viewed component for a view position.
    juce::Point<int> viewportPosToCompPos(juce::Point<int> viewPos) const;
    void scrollBarMoved(WYNScrollBar* bar, double newStart);
    // The view position: where the visible area starts in the viewed component.
    juce::Point<int> getViewPosition() const;

    void resized() override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    WYNScrollBar& getVerticalBar() noexcept { return *mVerticalBar; }
    WYNScrollBar& getHorizontalBar() noexcept { return *mHorizontalBar; }
    juce::Component& getContentHolder() noexcept { return mContentHolder; }
    const std::shared_ptr<juce::Component>& getViewedComponent() const noexcept { return mViewed; }

    std::unique_ptr<WYNScrollBar> mVerticalBar;
    std::unique_ptr<WYNScrollBar> mHorizontalBar;
    juce::Component mContentHolder;
    std::shared_ptr<juce::Component> mViewed;
    std::array<std::int32_t, 4> mLastVisibleArea{0, 0, 0, 0};  // x, y, width, height
    bool mShowHorizontal = true;
    bool mShowVertical = true;

private:
    // Moves the viewed component to show the view position, keeping its size.
    void moveViewTo(juce::Point<int> viewPos);
};
