#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "controls/WYNLookAndFeel.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "processor/WYNSignals.h"

// The preset browser's scroll bar: a thin drawn bar with a rounded thumb. The visible part of a
// scrollable range [start, end] is the thumb; pressing beside the thumb pages, dragging the thumb
// scrolls, the wheel steps. Every change of the visible range is reported through mMoved.
class WYNScrollBar : public WYNComponent
{
public:
    // Thumb geometry along the bar's axis, in pixels, as the painter reads it.
    struct ThumbData
    {
        std::int32_t trackLength = 0;
        std::int32_t thumbStart = 0;
        std::int32_t thumbLength = 0;
        std::int32_t twiceThickness = 0;
    };

    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold, bool vertical)
            : mLookAndFeel(WYNLookAndFeelWrapper::getInstance()), mScaffold(std::move(scaffold)), mVertical(vertical)
        {
        }
        void paint(qzv::gfx::Canvas* canvas) override;

        // The four values cross as one record (a triple buffer rather than a 16-byte atomic,
        // which x86-64 only offers through a locking library call).
        QZVDataMover<ThumbData> mThumb;
        std::atomic<bool> mHovered{false};
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
        bool mVertical;
    };

    explicit WYNScrollBar(bool vertical);
    ~WYNScrollBar() override;

    // (this bar, new visible start) whenever the visible range changes.
    WYNSignals::Signal<void(WYNScrollBar*, double)> mMoved;

    // The range becomes [0, m]; the visible range keeps its length where it can.
    void setRangeMaximum(double m);
    // Limits the range to the scrollable one, keeping its length; reports a change.
    void setVisibleRange(double start, double end);
    void updateThumb();

    // Remembers whether the owner wants the bar; it shows only while there is something to scroll.
    void setVisible(bool shouldBeVisible) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    double getRangeStart() const noexcept { return mRangeStart; }
    double getRangeEnd() const noexcept { return mRangeEnd; }
    double getVisibleStart() const noexcept { return mVisibleStart; }
    double getVisibleEnd() const noexcept { return mVisibleEnd; }
    int getTrackStart() const noexcept { return mTrackStart; }
    int getTrackLength() const noexcept { return mTrackLength; }
    int getThumbStart() const noexcept { return mThumbStart; }
    int getThumbLength() const noexcept { return mThumbLength; }
    bool isVertical() const noexcept { return mVertical; }
    bool isDragging() const noexcept { return mDragging; }
    bool isShown() const noexcept { return mShown; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

    double mSingleStep = 0.1;

private:
    int thickness() const noexcept { return std::min(getWidth(), getHeight()); }
    int axisPosition(const juce::MouseEvent& e) const noexcept { return mVertical ? e.y : e.x; }
    void applyVisibility();
    void publishThumb();
    void setHovered(bool hovered);

    std::shared_ptr<Painter> mPainter;
    double mRangeStart = 0.0, mRangeEnd = 1.0;
    double mVisibleStart = 0.0, mVisibleEnd = 1.0;
    double mDragStartVisible = 0.0;
    int mDragStartPos = 0;
    int mLastDragPos = 0;
    int mTrackStart = 0;
    int mTrackLength = 0;
    int mThumbStart = 0;
    int mThumbLength = 0;
    bool mVertical;
    bool mDragging = false;
    bool mShown = false;
};
