#pragma once

#include <cstdint>
#include <memory>

#include "controls/WYNControl.h"

// A continuous parameter shown as a number in a box, with a level fill behind it that marks where
// the value sits in its range. Dragging along the box's axis covers the whole range in a fixed
// distance (at least 124 pixels, so small boxes stay controllable); Command-drag moves one grid
// step for every three step lengths of travel.
class WYNNumberControl : public WYNControl
{
public:
    class ControlPainter;

    // index 0..70 (above throws std::out_of_range). A null parameter (one missing from the
    // processor) gives an empty, disabled control; that is logged once.
    WYNNumberControl(WYNAudioParameter* parameter, unsigned index);
    ~WYNNumberControl() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void updateMouseCursor() override;
    void refreshPainterData() override;
    std::vector<juce::Rectangle<float>> getValueTextBoxes() override;
    float dragBy(std::int32_t granularity, float startValue, juce::Point<float> delta) override;

    float getDragSpan() const noexcept { return mDragSpan; }
    const WYRectangle& getValueRect() const noexcept { return mValueRect; }

private:
    WYRectangle mValueRect;
    float mDragSpan = 124.0f;
};

// Draws the level fill, the level mark (a line and a dot that is largest at the ends of the
// range) with the number's box cut out of it, and the number.
class WYNNumberControl::ControlPainter : public WYNControl::Painter
{
public:
    ControlPainter(WYNNumberControl* control, const WYParameterSpec* spec, const WYRectangle& valueRect, float value);

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    // Render thread only.
    float shownLevel() const noexcept { return mShownLevel; }

private:
    const WYRectangle mValueRect;
    const bool mVertical;
    float mShownLevel;
};
