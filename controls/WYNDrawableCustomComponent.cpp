#include "controls/WYNDrawableCustomComponent.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNLookAndFeel.h"

WYNDrawableCustomComponent::WYNDrawableCustomComponent(const juce::PopupMenu::Item& menuItem, const WYDrawingData& drawing)
    : juce::PopupMenu::CustomComponent(true), mDrawings{drawing, drawing}
{
    // The row keeps what it shows of the item, not its text (the drawing shows that).
    mItem.itemID = menuItem.itemID;
    mItem.isEnabled = menuItem.isEnabled;
    mItem.isTicked = menuItem.isTicked;
}

void WYNDrawableCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    bool any = false;
    float right = 0.0f, bottom = 0.0f;
    for (const auto& e : mDrawings[0].elements)
    {
        qzv::gfx::Rect box = e.bounds[2] > 0.0f && e.bounds[3] > 0.0f
                                 ? qzv::gfx::Rect::makeXYWH(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3])
                                 : e.path.bounds();
        if (box.isEmpty())
            continue;
        right = any ? std::max(right, box.right) : box.right;
        bottom = any ? std::max(bottom, box.bottom) : box.bottom;
        any = true;
    }
    idealWidth = static_cast<int>(std::ceil(right)) + 16;
    idealHeight = static_cast<int>(std::ceil(bottom));
}

void WYNDrawableCustomComponent::paint(juce::Graphics& g)
{
    auto* lf = dynamic_cast<WYNLookAndFeel*>(&getLookAndFeel());
    if (lf == nullptr)
        return;
    const bool highlighted = isItemHighlighted();
    const juce::Rectangle<int> area(0, 0, getWidth(), getHeight());
    paintSkiaIntoGraphics(
        g,
        [&](qzv::gfx::Canvas* canvas) {
            lf->drawPopupItem(canvas, area, highlighted, mItem, juce::PopupMenu::Options(), false);
            const int saved = canvas->save();
            canvas->translate(16.0f, 0.0f);
            mDrawings[highlighted ? 1 : 0].draw(*canvas);
            canvas->restoreToCount(saved);
        },
        area.toFloat());
}
