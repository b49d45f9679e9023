// The "Preferences" menu and what each preference change does to the open editor. Values the
// OpenGL thread reads (the pictures' settings, the look-and-feel, the controls' flags) are
// written as atomics; everything else runs on the message thread.

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/WYNHUDControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNControlFactory.h"

namespace
{
// The value's type is taken from the preference's own mValue, so one helper serves preferences
// that each have their own enum, and a value of another preference's enum does not compile.
template <typename Pref>
juce::String itemText(const Pref& pref, decltype(pref.mValue) value)
{
    return juce::String(pref.getItemText(value));
}
}  // namespace

// Both setMidiLearnActive and setDoubleClickKeyEntry ask this, so the two settings combine the
// same way whichever changed last. Key entry 1 refuses focus for every control; otherwise only the
// kHQMode control refuses it, and only while learning.
bool WYNAudioProcessorEditor::takesFocusOnClick(int keyEntry, bool learning, unsigned parameterIndex)
{
    return keyEntry != 1 && !(learning && parameterIndex == unsigned(WYNAudioProcessor::kHQMode));
}

// ---- the menu ---------------------------------------------------------------------------------

bool WYNAudioProcessorEditor::offersDarkModeChoices(int operatingSystemType)
{
    if ((operatingSystemType & juce::SystemStats::MacOSX) == 0)
        return false;
    // 10.14 on; versions before 10.7 and ones the system does not name count as later.
    const int version = operatingSystemType & 0xff;
    // The low byte of JUCE's macOS values is the minor version: 10.13 gives 13 and no choices,
    // 10.14 gives 14 and the choices, and a bare platform flag gives 0, which counts as later.
    return version >= 14 || version < 7;
}

// Asks the running system once and passes the answer on, so the overload can build either form of
// the menu on any platform.
juce::PopupMenu WYNAudioProcessorEditor::buildSettingsMenu()
{
    return buildSettingsMenu(offersDarkModeChoices(int(juce::SystemStats::getOperatingSystemType())));
}

// Only reads the preferences. Each selectable item carries an id made from its action and value,
// and nothing is applied while the menu is built.
juce::PopupMenu WYNAudioProcessorEditor::buildSettingsMenu(bool darkModeChoices)
{
    using P = WYNUserPrefs;
    juce::PopupMenu menu;
    // Generic because each preference has its own enum; the choices are the values 0 and 1. A
    // stored value outside these would leave both unticked.
    const auto twoChoices = [&](const auto& pref, int action) {
        juce::PopupMenu sub;
        const int value = int(pref.mValue);
        for (int v = 0; v < 2; ++v)
            sub.addItem(menuItemId(action, v), itemText(pref, static_cast<decltype(pref.mValue)>(v)), true, value == v);
        menu.addSubMenu(juce::String(pref.getTitle()), sub, true);
    };
    twoChoices(mPrefs.mAlwaysOpenAdvPane, kAdvancedPanePref);
    twoChoices(mPrefs.mGranularity, kGranularityPref);
    twoChoices(mPrefs.mDoubleClickKeyEntry, kKeyboardFocusPref);

    const int dark = int(mPrefs.mDarkMode.mValue);
    if (darkModeChoices)
    {
        juce::PopupMenu sub;
        // The position of a text is the value sent and compared with the preference, so this order
        // must stay that of the DarkMode values.
        const char* const texts[] = {"Off", "On", "Auto"};
        for (int v = 0; v < 3; ++v)
            sub.addItem(menuItemId(kDarkModePref, v), texts[v], true, dark == v);
        menu.addSubMenu(juce::String(mPrefs.mDarkMode.getTitle()), sub, true);
    }
    else
    {
        // One switch: on turns it off, anything else turns it on.
        menu.addItem(menuItemId(kDarkModePref, dark == 1 ? 0 : 1), "Enable " + juce::String(mPrefs.mDarkMode.getTitle()),
                     true, dark == 1);
    }

    // The four toggles send value 0 whatever their state: the action flips the stored preference
    // itself, and the tick shows the state before the click.
    menu.addItem(menuItemId(kToggleMetering, 0), juce::String(mPrefs.mMetering.getTitle()), true,
                 mPrefs.mMetering.mValue == P::Metering::Enabled);
    menu.addItem(menuItemId(kToggleScrolling, 0), juce::String(mPrefs.mScrolling.getTitle()), true,
                 mPrefs.mScrolling.mValue == P::Scrolling::Enabled);
    menu.addItem(menuItemId(kToggleTooltips, 0), juce::String(mPrefs.mTooltips.getTitle()), true,
                 mPrefs.mTooltips.mValue == P::Tooltips::Enabled);
    menu.addItem(menuItemId(kToggleHoverMarkers, 0), juce::String(mPrefs.mHoverMarkers.getTitle()), true,
                 mPrefs.mHoverMarkers.mValue == P::HoverMarkers::Enabled);

    {
        // The preference takes effect when an editor opens: a pending change says so.
        juce::PopupMenu sub;
        const int gpu = int(mPrefs.mGPUAcceleration.mValue);
        // Only the ticked choice gets the suffix. With mGpuAcceleration at 1 and the preference at
        // 0, the items read "Enabled" and "Reduced (Reopen to Update)".
        const juce::String pending = gpu != mGpuAcceleration ? " (Reopen to Update)" : "";
        sub.addItem(menuItemId(kGpuPref, 1), juce::String("Enabled") + (gpu == 1 ? pending : ""), true, gpu == 1);
        sub.addItem(menuItemId(kGpuPref, 0), juce::String("Reduced") + (gpu == 0 ? pending : ""), true, gpu == 0);
        menu.addSubMenu(juce::String(mPrefs.mGPUAcceleration.getTitle()), sub, true);
    }

    {
        juce::PopupMenu sub;
        const int scale = mPrefs.mUIScale.mValue;
        bool listed = false;
        // Item i uses the action kWindowSize80 + i, so this order is tied to the action numbers:
        // 80 is offset 0, 140 is offset 3. Reordering the list alone would make items choose the
        // wrong size.
        static constexpr int percents[] = {80, 100, 120, 140, 200};
        for (int i = 0; i < 5; ++i)
        {
            sub.addItem(menuItemId(kWindowSize80 + i, 0), juce::String(mPrefs.mUIScale.getItemText(percents[i])), true,
                        scale == percents[i]);
            listed = listed || scale == percents[i];
        }
        // setUIScale can store sizes outside the list. A scale of 110 adds a ticked but disabled
        // row, so the menu still shows the current size.
        if (!listed)
        {
            sub.addSeparator();
            sub.addItem(-1, juce::String(mPrefs.mUIScale.getItemText(scale)), false, true);
        }
        menu.addSubMenu(juce::String(mPrefs.mUIScale.getTitle()), sub, true);
    }

    // The top level in the order of its texts, whatever the order of building.
    std::vector<juce::PopupMenu::Item> items;
    // The iterator does not descend into submenus, so their choices keep the order they were added
    // in.
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
        items.push_back(it.getItem());
    // The comparison ignores case and reads digits as numbers; items with equal texts keep their
    // building order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.text.compareNatural(b.text, false) < 0;
    });
    juce::PopupMenu sorted;
    for (auto& item : items)
        sorted.addItem(std::move(item));
    return sorted;
}

// ---- preference actions -----------------------------------------------------------------------

void WYNAudioProcessorEditor::setLanguage(int languageIndex)
{
    // Checked before the cast, so an index outside the enum is never stored. None itself is
    // accepted.
    if (languageIndex < 0 || languageIndex > int(WYNLanguage::None))
        return;
    mPrefs.mLanguage.set(static_cast<WYNLanguage::Language>(languageIndex));
    // Resolved after the preference is stored; the layouts, the HUD and the pictures get this
    // result rather than the index passed in.
    const int language = resolveLanguage();
    mSketchHost.mLanguage.set(language);
    mLayout.setLanguage(language);
    mAdvancedLayout.setLanguage(language);
    if (mHud != nullptr)
        mHud->loadDrawings(language);
    refreshControlLooks();
    // The frame redraws its cached background.
    mBackgroundDirty.store(true);
}

void WYNAudioProcessorEditor::setDarkMode(int mode)
{
    if (mode < 0 || mode > int(WYNUserPrefs::DarkMode::Auto))
        return;
    mPrefs.mDarkMode.set(static_cast<WYNUserPrefs::DarkMode>(mode));
    // Auto is a preference, not a theme: everything below takes the resolved value.
    const int theme = resolveDarkMode();
    mSketchHost.mDarkMode.set(theme);
    mLayout.setTheme(theme);
    mAdvancedLayout.setTheme(theme);
    mLookAndFeel->setDarkMode(theme);
    // Must follow the look-and-feel's own update, since components reread their colours from it
    // during this call.
    sendLookAndFeelChange();
    refreshControlLooks();
    // The frame redraws its cached background.
    mBackgroundDirty.store(true);
}

void WYNAudioProcessorEditor::setGranularity(int granularity)
{
    if (granularity < 0 || granularity > 1)
        return;
    mPrefs.mGranularity.set(static_cast<WYNUserPrefs::Granularity>(granularity));
    for (auto& control : mControls)
        control->mGranularityPreference = granularity == 1 ? 1 : 0;
    mSketchHost.mGranularity.set(granularity);
}

void WYNAudioProcessorEditor::setDoubleClickKeyEntry(int mode)
{
    if (mode < 0 || mode > 1)
        return;
    mPrefs.mDoubleClickKeyEntry.set(static_cast<WYNUserPrefs::DoubleClickKeyEntry>(mode));
    setWantsKeyboardFocus(mode != 1);
    setMouseClickGrabsKeyboardFocus(mode != 1);
    // Refusing focus on later clicks does not release focus already held. It is given up only if
    // the editor or one of its descendants has it; another window's focus is left alone.
    if (mode == 1)
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && (focused == this || isParentOf(focused)))
            focused->giveAwayKeyboardFocus();
    for (auto& control : mControls)
    {
        control->mKeyboardFocusMode = mode;
        // The learning state goes in too, so changing this preference during MIDI learn keeps the
        // exception for kHQMode.
        control->setMouseClickGrabsKeyboardFocus(takesFocusOnClick(mode, mMidiLearnActive, control->getParameterIndex()));
    }
    mSketchHost.mDoubleClickEntry.set(mode);
    mSketchHost.setMouseClickGrabsKeyboardFocus(mode != 1);
}

void WYNAudioProcessorEditor::setUIScale(float percent)
{
    // NaN or infinity would survive the rounding, and converting either to int is undefined.
    if (!std::isfinite(percent))
        return;
    // Rounded before use so that window and preference agree: 119.6 becomes 120, a scale of 1.2
    // and a stored 120.
    const float rounded = std::round(percent);
    if (!setWindowScale(mAdvancedPaneOpen, rounded / 100.0f))
        return;  // the host kept another size; the preference keeps its value
    mPrefs.mUIScale.set(int(rounded));
    mLookAndFeel->mUIScale.store(int(rounded));
}

void WYNAudioProcessorEditor::toggleMetering()
{
    const bool on = mPrefs.mMetering.mValue != WYNUserPrefs::Metering::Enabled;
    mPrefs.mMetering.set(on ? WYNUserPrefs::Metering::Enabled : WYNUserPrefs::Metering::Disabled);
    mSketchHost.mMetering.set(on);
}

void WYNAudioProcessorEditor::toggleScrolling()
{
    const bool on = mPrefs.mScrolling.mValue != WYNUserPrefs::Scrolling::Enabled;
    mPrefs.mScrolling.set(on ? WYNUserPrefs::Scrolling::Enabled : WYNUserPrefs::Scrolling::Disabled);
    // Switching scrolling on does not enable the wheel everywhere: kinds that accept no scroll
    // input stay off.
    for (auto& control : mControls)
        control->mWheelEnabled = on && acceptsScrollInput(control->getSpec().mControlKind);
}

void WYNAudioProcessorEditor::toggleTooltips()
{
    const bool on = mPrefs.mTooltips.mValue != WYNUserPrefs::Tooltips::Enabled;
    mPrefs.mTooltips.set(on ? WYNUserPrefs::Tooltips::Enabled : WYNUserPrefs::Tooltips::Disabled);
    // Each component keeps its own flag, so every owner of components with tooltips is visited
    // here. Those that may not exist are tested first.
    for (auto& control : mControls)
        control->mTooltipsEnabled = on;
    if (mHud != nullptr)
        for (const auto& button : mHud->getButtons())
            button->mTooltipsEnabled = on;
    for (WYNToolbar* toolbar : {static_cast<WYNToolbar*>(mMainToolbar.get()), static_cast<WYNToolbar*>(mBannerToolbar.get())})
        if (toolbar != nullptr)
            for (auto& [id, item] : toolbar->items())
                item->mTooltipsEnabled = on;
    if (mTaskButtons != nullptr)
        for (auto& [id, button] : mTaskButtons->mButtons)
            button->mTooltipsEnabled = on;
    if (mModalViewer != nullptr && mModalViewer->mCloseButton != nullptr)
        mModalViewer->mCloseButton->mTooltipsEnabled = on;
}

void WYNAudioProcessorEditor::toggleHoverMarkers()
{
    const bool on = mPrefs.mHoverMarkers.mValue != WYNUserPrefs::HoverMarkers::Enabled;
    mPrefs.mHoverMarkers.set(on ? WYNUserPrefs::HoverMarkers::Enabled : WYNUserPrefs::HoverMarkers::Disabled);
    // No flag is written to the controls here; the change reaches them through the settings this
    // call hands out.
    refreshControlLooks();
}

// Call this after the preferences are set: the settings are gathered once and the same result goes
// to every control.
void WYNAudioProcessorEditor::refreshControlLooks()
{
    const auto look = languageSettings();
    for (auto& control : mControls)
        control->setLanguage(look);
}
