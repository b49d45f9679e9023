/*
 * Draws and measures custom popup menu rows. A header row borrows the look-and-feel's item size
 * and drawing for its title, while a content row stretches its component over its whole area,
 * paints the highlight behind it and takes its size from mIdealSize. addHeader puts a header row
 * into a menu.
 */
#include "controls/WYNPopupMenu.h"

#include "controls/WYNLookAndFeel.h"

namespace WYNPopupMenu
{
Header::Header(const juce::String& title) : juce::PopupMenu::CustomComponent(false)
{
    setName(title);
}

void Header::paint(juce::Graphics& g)
{
    auto* lf = dynamic_cast<WYNLookAndFeel*>(&getLookAndFeel());
    // Under any other look-and-feel the title is not drawn, and getIdealSize leaves the caller's
    // values as they were.
    if (lf == nullptr)
        return;
    juce::PopupMenu::Item row(getName());
    row.itemID = -1;
    const juce::Rectangle<int> area(0, 0, getWidth(), getHeight());
    paintSkiaIntoGraphics(
        g, [&](qzv::gfx::Canvas* canvas) { lf->drawPopupItem(canvas, area, false, row, juce::PopupMenu::Options(), true); },
        area.toFloat());
}

void Header::getIdealSize(int& idealWidth, int& idealHeight)
{
    auto* lf = dynamic_cast<WYNLookAndFeel*>(&getLookAndFeel());
    if (lf == nullptr)
        return;
    const auto [w, h] = lf->getPopupItemSize(getName(), false, juce::PopupMenu::Options(), true);
    idealWidth = w;
    idealHeight = h;
}

CustomComponent::CustomComponent(std::unique_ptr<juce::Component> content)
    : juce::PopupMenu::CustomComponent(false), mContent(std::move(content))
{
    if (mContent != nullptr)
        addAndMakeVisible(*mContent);
}

CustomComponent::~CustomComponent()
{
    // Ends the ticks before mContent and the bases go, as timerCallback repaints this component.
    stopTimer();
}

void CustomComponent::resized()
{
    if (mContent != nullptr)
        mContent->setBounds(getLocalBounds());
}

void CustomComponent::mouseDown(const juce::MouseEvent&)
{
    // The dismissal only calls a static function: it may run after this row is gone.
    if (mDismissDelayMs != 0)
        juce::Timer::callAfterDelay(mDismissDelayMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void CustomComponent::paint(juce::Graphics& g)
{
    if (!isItemHighlighted())
        return;
    // Leaves one pixel free on each side: a 100 by 20 row is filled 98 by 18, and a side under 2
    // pixels gives 0, not a negative size.
    const float w = static_cast<float>(std::max(getWidth() - 2, 0));
    const float h = static_cast<float>(std::max(getHeight() - 2, 0));
    g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId, false));
    g.fillRect(1.0f, 1.0f, w, h);
}

void CustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = mIdealSize[0];
    idealHeight = mIdealSize[1];
}

void CustomComponent::timerCallback()
{
    ++mRepaints;
    repaint();
}

void addHeader(juce::PopupMenu& menu, const juce::String& title)
{
    juce::PopupMenu::Item item(title);
    item.itemID = -1;
    // The item's reference-counted pointer takes ownership of the header.
    item.customComponent = new Header(title);
    item.isEnabled = false;
    menu.addItem(std::move(item));
}
}  // namespace WYNPopupMenu
