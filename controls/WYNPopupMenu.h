#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// Custom rows of JUCE popup menus, drawn by the look-and-feel with the drawing layer.
namespace WYNPopupMenu
{
// A section title row (its text is the component's name); never highlighted, never chosen.
class Header : public juce::PopupMenu::CustomComponent
{
public:
    explicit Header(const juce::String& title);
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
};

// A row that hosts a content component of its own (a live readout): it repaints on every timer
// tick while the menu is open, and a click closes all menus after a delay, not at once, so the
// user sees what the click did.
class CustomComponent : public juce::PopupMenu::CustomComponent, public juce::Timer
{
public:
    explicit CustomComponent(std::unique_ptr<juce::Component> content);
    ~CustomComponent() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void timerCallback() override;
    void resized() override;

    std::unique_ptr<juce::Component> mContent;
    int mIdealSize[2] = {0, 0};
    int mDismissDelayMs = 0;
    int repaintCount() const noexcept { return mRepaints; }

private:
    int mRepaints = 0;
};

// Adds a header row with item id -1.
void addHeader(juce::PopupMenu& menu, const juce::String& title);
}  // namespace WYNPopupMenu
