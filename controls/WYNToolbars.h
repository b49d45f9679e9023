#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNTextButton.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"

namespace WYNHelpers
{
// A one-shot delay on the message thread: start(ms) arms it, the callback stops it and calls the
// function once.
class AsyncFunction : public juce::Timer
{
public:
    explicit AsyncFunction(std::function<void()> f = {}) : mFunction(std::move(f)) {}
    ~AsyncFunction() override { stopTimer(); }
    void timerCallback() override
    {
        stopTimer();
        if (mFunction)
            mFunction();
    }
    std::function<void()> mFunction;
};
}  // namespace WYNHelpers

// The window sizes around the current one, among 80, 100, 120, 140 and 200 percent of the base
// width that fit the host's width limits: whether a larger and a smaller size exist, and the sizes
// before and after the one nearest to the current percent (both 100 when none fits). The editor's
// larger and smaller window actions and the toolbar's zoom readout share it, so the readout always
// names the size a click gives.
struct WindowScaleSteps
{
    bool canGrow = false;
    bool canShrink = false;
    float smaller = 100.0f;
    float larger = 100.0f;
};
WindowScaleSteps windowScaleSteps(int currentPercent, int minimumWidth, int maximumWidth, int baseWidth);

// A bar of glyph buttons placed from the item layout table: every item of the table whose bar is
// this toolbar's id, looked after by id.
class WYNToolbar : public WYNComponent, public WYNSignals::Trackable
{
public:
    explicit WYNToolbar(int toolbarId);
    ~WYNToolbar() override;

    // Builds the item's button when missing and gives it its look (again after a scheme change).
    void addItem(int itemId);
    virtual std::string itemName(int itemId) const;
    // The zoom items' states and tooltips for the window's current scale.
    void setScaleReadout(int percent, int minimumWidth, int maximumWidth, int defaultWidth);
    // Puts the menu items back to their rest state once their menu has closed.
    void updateItemStates();

    void lookAndFeelChanged() override;
    void resized() override;
    bool updatePainter(bool force) override;

    WYNTextButton& item(int itemId) { return *mItems.at(itemId); }
    const std::map<int, std::unique_ptr<WYNTextButton>>& items() const noexcept { return mItems; }

    int mToolbarId;
    std::map<int, std::unique_ptr<WYNTextButton>> mItems;

protected:
    // Changes the button's tooltip text; one on show changes with it.
    static void setItemTooltip(WYNTextButton& button, const juce::String& text);
    void configureGlyphItem(WYNTextButton& button, const std::string& glyph);
    std::uint32_t glyphColour() const;
};

// The banner along the bottom: settings, diagnostics, manual, settings URL, language, MIDI learn
// and the two zoom items.
class WYNBannerToolbar : public WYNToolbar
{
public:
    WYNBannerToolbar() : WYNToolbar(2) {}
    ~WYNBannerToolbar() override;
};

// The bar above the controls: undo and redo, previous and next preset, the preset name and the
// A/B items.
class WYNMainToolbar : public WYNToolbar, public std::enable_shared_from_this<WYNMainToolbar>
{
public:
    explicit WYNMainToolbar(bool bIsActive);
    ~WYNMainToolbar() override;

    void lookAndFeelChanged() override;
    // B active: the middle item shows "copy B to A"; A active: "copy A to B".
    void setItemGlyph(bool bIsActive);
    void presetNameChanged(const juce::String& name, bool animate);
    // Turning modified on shows after 300 ms; turning it off shows at once.
    void modifiedChanged(bool modified);
    void undoRedoChanged(bool canUndo, bool canRedo);
    void refreshPresetName(bool animate);

    QZVChecked<juce::String> mPresetName;
    QZVChecked<bool> mModified;
    juce::String mShownName;
    bool mShownModified = false;
    bool mNameShown = false;
    WYNHelpers::AsyncFunction mDelayedRefresh;
};

// The column of task buttons at the editor's right edge: the advanced pane, the plug-in options
// and the current settings as a web address.
class WYNTaskButtons : public WYNComponent, public WYNSignals::Trackable
{
public:
    WYNTaskButtons();
    ~WYNTaskButtons() override;

    void addButton(int id);
    void resized() override;
    bool updatePainter(bool force) override;

    std::map<int, std::unique_ptr<WYNTextButton>> mButtons;
};

// The tooltip label of a task button id; empty for ids without a button.
juce::String getTaskButtonLabel(int id);
