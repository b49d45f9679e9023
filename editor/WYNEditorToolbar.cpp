/*
 * Turns item ids into editor actions. A plain click first asks toolbarMenuFor whether the id opens
 * a menu, and only other ids reach the switch; option and command clicks have handlers of their
 * own, and A/B actions are sent back through the plain click. Sizing from the toolbar ends in
 * applyWindowScale, which stores the percentage in the preferences and the look-and-feel only once
 * setWindowScale has succeeded. Steps and readout are worked out from that stored percentage and
 * from a base width that depends on the advanced pane.
 */
#include <cmath>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "presets/WYNParameterManager.h"
#include "presets/WYNPresetController.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYProductConstants.h"

// What the toolbars' and task buttons' clicks do: undo and redo, preset stepping, the preset
// browser, A/B compare, the menus, the web pages and the window size. Message thread only.

namespace
{
// Hosts of this wrapper type allow only a narrower range of window widths.
constexpr int kNarrowWidthWrapper = 5;

// The preset before or after the current one, wrapping at both ends; invalid without presets or a
// current one.
QZVChecked<unsigned int> steppedPreset(const WYNPresetController& presets, bool forward)
{
    const auto count = unsigned(presets.mPresets.size());
    if (count == 0 || !presets.mCurrent.isValid())
        return {};
    // Brings an index beyond the end of the list back into range; the empty check above keeps this
    // from dividing by zero.
    const unsigned current = presets.mCurrent.get() % count;
    // With five presets, stepping back from 0 gives (0 + 5 - 1) % 5 = 4, and forward from 4 gives
    // 0. Adding count before taking 1 away matters, since unsigned 0 - 1 would wrap to a huge
    // number.
    return QZVChecked<unsigned int>(forward ? (current + 1) % count : (current + count - 1) % count, true);
}
}  // namespace

juce::Point<int> WYNAudioProcessorEditor::toolbarMenuAnchor(int itemId)
{
    // An item without a layout still gets its menu, anchored at the origin.
    const auto it = controlLayouts.find(itemId);
    if (it == controlLayouts.end())
        return {};
    return {juce::roundToInt(it->second.mBounds.mX), juce::roundToInt(it->second.mBounds.mY)};
}

std::optional<WYNAudioProcessorEditor::ToolbarMenuRequest> WYNAudioProcessorEditor::toolbarMenuFor(int itemId)
{
    ToolbarMenu menu;
    switch (itemId)
    {
        case kItemSettingsMenu: menu = ToolbarMenu::Settings; break;
        case kItemDiagnosticsMenu: menu = ToolbarMenu::Diagnostics; break;
        case kItemLanguageMenu: menu = ToolbarMenu::Language; break;
        case kItemMidiLearnMenu: menu = ToolbarMenu::MidiLearn; break;
        default: return std::nullopt;
    }
    return ToolbarMenuRequest{menu, toolbarMenuAnchor(itemId)};
}

juce::PopupMenu WYNAudioProcessorEditor::buildToolbarMenu(ToolbarMenu menu)
{
    switch (menu)
    {
        case ToolbarMenu::Settings: return buildSettingsMenu();
        case ToolbarMenu::Diagnostics: return getDiagnosticsMenu();
        case ToolbarMenu::Language: return buildLanguageMenu();
        case ToolbarMenu::MidiLearn: return buildMidiLearnMenu();
    }
    return {};
}

juce::Point<int> WYNAudioProcessorEditor::pluginMenuAnchor()
{
    // Unlike toolbarMenuAnchor this needs the entry to exist, as at() throws otherwise. Adding the
    // height puts the anchor at the button's bottom left corner.
    const auto& bounds = controlLayouts.at(kTaskPluginOptions).mBounds;
    return {juce::roundToInt(bounds.mX), juce::roundToInt(bounds.mY + bounds.mHeight)};
}

juce::URL WYNAudioProcessorEditor::prereleaseAddress()
{
    // The first two characters of the product code are left out: a code of AB12 would end the
    // address in /prerelease/12.
    return juce::URL(juce::String(productWebPage) + "/prerelease/" + juce::String(productCode).substring(2));
}

WYNAudioProcessorEditor::WindowScaleLimits WYNAudioProcessorEditor::windowScaleLimits() const
{
    WindowScaleLimits limits;
    if (int(mProcessor.wrapperType) == kNarrowWidthWrapper)
        limits = {453, 1511, 0};
    // Replaces the 0 given above, so the base width follows the pane for every wrapper type.
    limits.baseWidth = mAdvancedPaneOpen ? kOpenWidth : kClosedWidth;
    return limits;
}

bool WYNAudioProcessorEditor::applyWindowScale(float factor, int percent)
{
    // A refused size leaves the stored percentage, and so the next step, unchanged. The two
    // arguments must describe the same scale, such as 1.25 and 125, because nothing here checks
    // one against the other.
    if (!setWindowScale(mAdvancedPaneOpen, factor))
        return false;
    mPrefs.mUIScale.set(percent);
    mLookAndFeel->mUIScale.store(percent);
    // Comes after the preference is set, since the readout is computed from it.
    updateScaleReadout();
    return true;
}

void WYNAudioProcessorEditor::stepWindowScale(bool larger)
{
    const auto limits = windowScaleLimits();
    const WindowScaleSteps steps =
        windowScaleSteps(mPrefs.mUIScale.mValue, limits.minimumWidth, limits.maximumWidth, limits.baseWidth);
    // Halves away from zero.
    const int percent = int(std::round(larger ? steps.larger : steps.smaller));
    // The factor is made from the rounded percentage, so both arguments agree: 125 becomes 1.25.
    applyWindowScale(0.01f * float(percent), percent);
}

void WYNAudioProcessorEditor::updateScaleReadout()
{
    if (mBannerToolbar == nullptr || mBannerToolbar->items().count(kItemLargerWindow) == 0
        || mBannerToolbar->items().count(kItemSmallerWindow) == 0)
        return;
    const auto limits = windowScaleLimits();
    mBannerToolbar->setScaleReadout(mPrefs.mUIScale.mValue, limits.minimumWidth, limits.maximumWidth,
                                    limits.baseWidth);
}

void WYNAudioProcessorEditor::toolbarItemClicked(int itemId, int state)
{
    if (const auto request = toolbarMenuFor(itemId))
    {
        showMenuAt(buildToolbarMenu(request->menu), request->anchor);
        return;
    }
    switch (itemId)
    {
        case kItemUndo: mProcessor.undoManager().undo(); break;
        case kItemRedo: mProcessor.undoManager().redo(); break;
        case kItemPreviousPreset:
        case kItemNextPreset:
            // An invalid index, from an empty list or no current preset, loads nothing.
            if (const auto index = steppedPreset(*mPresetController, itemId == kItemNextPreset); index.isValid())
                mPresetController->loadPreset(index.get(), 1, true);
            break;
        case kItemPresetName:
            // The button has already toggled: on opens the browser, off returns to where it was.
            if (state == 1)
                setModalState(PresetBrowser, true, {});
            else
                popModalState();
            break;
        case kItemABSwitch:
        case kItemABSecondMode:
        case kItemABSwitchRight:
        {
            // Both switch items pass false and act alike; only kItemABSecondMode passes true. The
            // state returned, not the item clicked, decides the glyph.
            const int ab = mProcessor.parameterManager().switchABState(mPresetController->getLastPresetRecorded(),
                                                                        itemId == kItemABSecondMode);
            mMainToolbar->setItemGlyph(ab != 0);
            break;
        }
        case kItemManual: openWebAddress(juce::URL(juce::String(productManualPage))); break;
        case kItemSettingsURL: openWebAddress(juce::URL(currentSettingsURL(mProcessor))); break;
        case kItemLargerWindow: stepWindowScale(true); break;
        case kItemSmallerWindow: stepWindowScale(false); break;
        default: break;
    }
}

void WYNAudioProcessorEditor::toolbarItemOptionClicked(int itemId)
{
    switch (itemId)
    {
        case kItemLargerWindow:
        case kItemSmallerWindow: applyWindowScale(1.0f, 100); break;
        case kItemPresetName: reloadRecordedPreset(); break;
        default: break;
    }
}

void WYNAudioProcessorEditor::toolbarItemCommandClicked(int itemId)
{
    switch (itemId)
    {
        // The extremes bypass the steps; the window-scale function keeps them inside its range.
        case kItemSmallerWindow: applyWindowScale(0.79999995f, 80); break;
        case kItemLargerWindow: applyWindowScale(2.0f, 200); break;
        case kItemSettingsURL: copySettingsURLToClipboard(); break;
        default: break;
    }
}

void WYNAudioProcessorEditor::taskButtonClicked(int buttonId, int state)
{
    switch (buttonId)
    {
        case kTaskAdvancedPane:
            // The pane has to change before the readout does, because windowScaleLimits reads
            // mAdvancedPaneOpen to choose between kOpenWidth and kClosedWidth.
            setAdvancedPaneOpen(state != 0, false);
            // The base width of the zoom steps follows the pane.
            updateScaleReadout();
            break;
        case kTaskPluginOptions: showPopupMenu(pluginMenuAnchor(), nullptr); break;
        case kTaskCurrentSettings: openWebAddress(juce::URL(currentSettingsURL(mProcessor))); break;
        case kTaskPrerelease: openWebAddress(prereleaseAddress()); break;
        default: break;
    }
}

void WYNAudioProcessorEditor::abActionTriggered(WYNControl::ABAction action)
{
    switch (action)
    {
        // Going through the toolbar handler keeps the main toolbar's glyph in step; the 0 has no
        // effect, as the A/B cases do not read state.
        case WYNControl::ABAction::kSwitch: toolbarItemClicked(kItemABSwitch, 0); break;
        case WYNControl::ABAction::kCopy: toolbarItemClicked(kItemABSecondMode, 0); break;
        default: break;
    }
}
