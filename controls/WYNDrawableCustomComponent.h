#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/drawing/WYDrawingData.h"

// A popup row that shows a drawing instead of a text (the drawn choices of a choice menu): the
// look-and-feel draws the row (highlight, tick), the drawing starts 16 px from the left edge and
// is centred in the row's height, its second form while highlighted. A choice drawing is placed
// where it sits in its control, so the row goes by the drawing's own box, not by its origin.
class WYNDrawableCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    WYNDrawableCustomComponent(const juce::PopupMenu::Item& menuItem, const WYDrawingData& drawing);

    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;

    // The drawing's box (the union of its elements' boxes; empty for an empty drawing).
    qzv::gfx::Rect drawingBox() const;

    // Left of the drawing: the tick column. Right of it: room so it never meets the border.
    static constexpr int kLeftInset = 16;
    static constexpr int kRightInset = 12;
    // As high as the menu's text rows at least.
    static constexpr int kMinimumHeight = 22;

    juce::PopupMenu::Item mItem;
    WYDrawingData mDrawings[2];
};
