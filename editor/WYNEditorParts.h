#pragma once

#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

// Small pieces the editor window is made of besides the controls.

// Remembers whether a control or the preset browser shows a popup menu: while one is open the
// editor takes no clicks, so a click that dismisses the menu never reaches a control below it.
class WYNPopupMenuHandler
{
public:
    virtual ~WYNPopupMenuHandler() = default;
    void setPopupMenuShowing(bool showing) noexcept { mPopupMenuShowing.store(showing); }
    bool isPopupMenuShowing() const noexcept { return mPopupMenuShowing.load(); }

private:
    std::atomic<bool> mPopupMenuShowing{false};
};

// The editor's tooltip window: a desktop window of its own (no parent), drawn by the
// look-and-feel, never opaque so its rounded corners show what lies below.
class WYNTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int kDelayMs = 700;
    WYNTooltipWindow() : juce::TooltipWindow(nullptr, kDelayMs) { setOpaque(false); }
    // The 12-pixel rim around the tip's body never takes the mouse, so a tip that appears under
    // the pointer does not swallow the click meant for the control beside it.
    bool hitTest(int x, int y) override;
    static constexpr int kRim = 12;
};
