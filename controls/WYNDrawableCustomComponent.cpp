/*
 * Sizes and paints a popup menu row from the united box of its drawing's elements. The same box
 * serves both steps, so the space asked for matches where the drawing lands, however far it lies
 * from its own origin.
 */
#include "controls/WYNDrawableCustomComponent.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNLookAndFeel.h"

// The true lets a click trigger the item without further code here. Both forms start as copies of
// one drawing.
WYNDrawableCustomComponent::WYNDrawableCustomComponent(const juce::PopupMenu::Item& menuItem, const WYDrawingData& drawing)
    : juce::PopupMenu::CustomComponent(true), mDrawings{drawing, drawing}
{
    // The row keeps what it shows of the item, not its text (the drawing shows that).
    mItem.itemID = menuItem.itemID;
    mItem.isEnabled = menuItem.isEnabled;
    mItem.isTicked = menuItem.isTicked;
}

qzv::gfx::Rect WYNDrawableCustomComponent::drawingBox() const
{
    bool any = false;
    qzv::gfx::Rect u;
    for (const auto& e : mDrawings[0].elements)
    {
        // An element without a positive width and height falls back to its path's bounds.
        const qzv::gfx::Rect box = e.bounds[2] > 0.0f && e.bounds[3] > 0.0f
                                       ? qzv::gfx::Rect::makeXYWH(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3])
                                       : e.path.bounds();
        if (box.isEmpty())
            continue;
        // The first box is taken as it is; uniting it with the default rectangle could pull in the
        // origin.
        u = any ? qzv::gfx::Rect::makeLTRB(std::min(u.left, box.left), std::min(u.top, box.top),
                                           std::max(u.right, box.right), std::max(u.bottom, box.bottom))
                : box;
        any = true;
    }
    return u;
}

void WYNDrawableCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    const qzv::gfx::Rect box = drawingBox();
    if (box.isEmpty())
    {
        idealWidth = kLeftInset;
        idealHeight = 0;
        return;
    }
    idealWidth = kLeftInset + static_cast<int>(std::ceil(box.width())) + kRightInset;
    // A drawing 10 high asks for 18 and gets 22; one 20 high gets 28.
    idealHeight = std::max(static_cast<int>(std::ceil(box.height())) + 8, kMinimumHeight);
}

void WYNDrawableCustomComponent::paint(juce::Graphics& g)
{
    auto* lf = dynamic_cast<WYNLookAndFeel*>(&getLookAndFeel());
    if (lf == nullptr)
        return;
    const bool highlighted = isItemHighlighted();
    const juce::Rectangle<int> area(0, 0, getWidth(), getHeight());
    const qzv::gfx::Rect box = drawingBox();
    paintSkiaIntoGraphics(
        g,
        [&](qzv::gfx::Canvas* canvas) {
            lf->drawPopupItem(canvas, area, highlighted, mItem, juce::PopupMenu::Options(), false);
            const int saved = canvas->save();
            // Subtracting the box's left and top cancels the drawing's own offset. The vertical
            // shift is rounded to whole pixels.
            canvas->translate(static_cast<float>(kLeftInset) - box.left,
                              std::round((static_cast<float>(getHeight()) - box.height()) / 2.0f - box.top));
            mDrawings[highlighted ? 1 : 0].draw(*canvas);
            canvas->restoreToCount(saved);
        },
        area.toFloat());
}
