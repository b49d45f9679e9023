#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/drawing/WYDrawingData.h"

// A popup row that shows a drawing instead of a text (the drawn choices of a choice menu): the
// look-and-feel draws the row (highlight, tick), the drawing sits 16 px from the left edge, its
// second form while highlighted.
class WYNDrawableCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    WYNDrawableCustomComponent(const juce::PopupMenu::Item& menuItem, const WYDrawingData& drawing);

    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;

    juce::PopupMenu::Item mItem;
    WYDrawingData mDrawings[2];
};
