// The editor's context menu and the one result handler every editor menu reports to.
//
// Item ids pair an action number with a choice index, so a menu needs no table of its own: the
// handler decodes any id and carries the action out. Menus are built anew each time they are
// shown and answered asynchronously through a weak reference to the editor.

#include <cmath>

#include "controls/WYNIndexedControl.h"
#include "controls/WYNKindSupport.h"
#include "controls/WYNPopupMenu.h"
#include "controls/WYNSketchControl.h"
#include "controls/WYNToolbars.h"
#include "ui/text/WYNTextHelpers.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "presets/WYNPresetController.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace
{
// The interface languages by index, each in its own name (UTF-8).
const char* const kLanguageNames[13] = {
    "English",
    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",  // Korean
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",  // Japanese
    "Portugu\xc3\xaas",
    "Fran\xc3\xa7\x61is",
    "Italiano",
    "Espa\xc3\xb1ol",
    "\xd8\xa7\xd9\x84\xd8\xb9\xd9\x8e\xd8\xb1\xd9\x8e\xd8\xa8\xd9\x90\xd9\x8a\xd9\x8e\xd9\x91\xd8\xa9",  // Arabic
    "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87",  // simplified Chinese
    "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87",  // traditional Chinese
    "Asemic",
    "\xd7\xa2\xd6\xb4\xd7\x91\xd6\xb0\xd7\xa8\xd6\xb4\xd7\x99\xd7\xaa",  // Hebrew
    "None",
};

// A linear search of the product's own list. runMenuAction needs it because maximumChoice only
// bounds a language index from above, and an index within that bound may still be missing from
// productLanguages.
bool isOfferedLanguage(int language)
{
    for (const int offered : productLanguages)
        if (offered == language)
            return true;
    return false;
}

// The highest choice index each action takes; a decoded id with a larger one does nothing.
int maximumChoice(int action)
{
    using E = WYNAudioProcessorEditor;
    // Actions that take no choice fall to the default of 0, so runMenuAction accepts them only
    // with choice 0. A new action with choices needs a case here, or its choices above 0 are
    // silently ignored.
    switch (action)
    {
        case E::kAdvancedPanePref:
        case E::kKeyboardFocusPref:
        case E::kGranularityPref:
        case E::kGpuPref:
            return 1;
        case E::kDarkModePref:
            return 2;
        case E::kLanguagePref:
            return WYNLanguage::None;
        default:
            return 0;
    }
}

// The parameters a visual element lists; empty for an unknown element.
std::vector<int> elementParameters(int element)
{
    // The spec's order is kept, and entries at or above parameterCount are dropped. The list can
    // therefore be empty even for a known element, so callers check for that before they take
    // front(). The first entry also decides which parameter a click on the element's area stands
    // for.
    std::vector<int> out;
    if (const auto it = sketchSpecs.find(element); it != sketchSpecs.end())
        for (const auto p : it->second.mControlParameters)
            if (p < parameterCount)
                out.push_back(int(p));
    return out;
}

// Shows an editor menu at a point of the content; the handler gets `info` back with the result.
void presentMenu(WYNAudioProcessorEditor& editor, juce::PopupMenu menu, juce::Point<int> position,
                 WYNAudioProcessorEditor::PopupInfo info, int minimumWidth)
{
    // One editor menu at a time.
    juce::PopupMenu::dismissAllActiveMenus();
    // The flag and the count go up before the menu is shown, and popupMenuFinished takes them down
    // again. The count is needed besides the flag because a dismissed menu reports late: with one
    // menu open and a second replacing it, the count goes 1, 2, then 1 when the first answers and
    // 0 when the second closes.
    editor.setPopupMenuShowing(true);
    ++editor.mOpenEditorMenus;
    // The content is scaled by its transform; localPointToGlobal applies every transform above.
    const auto screen = editor.mContent.localPointToGlobal(position);
    // The target area has no width or height, so the menu opens at the clicked point and not
    // beside a rectangle.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent(&editor.mContent)
                       .withTargetScreenArea({screen.x, screen.y, 0, 0})
                       .withItemThatMustBeVisible(0)
                       .withMaximumNumColumns(1)
                       .withStandardItemHeight(22);
    if (minimumWidth > 0)
        options = options.withMinimumWidth(minimumWidth);
    // If the editor is deleted while the menu is open, forComponent calls the handler with a null
    // editor. `info` travels inside the callback, so the action applies to what was clicked even
    // if another menu has been built since.
    menu.showMenuAsync(options, juce::ModalCallbackFunction::forComponent(
                                    &WYNAudioProcessorEditor::popupMenuFinished, &editor, std::move(info)));
}
}  // namespace

// ---- item ids ---------------------------------------------------------------------------------

int WYNAudioProcessorEditor::menuItemId(int action, int choice) noexcept
{
    // Cantor's pairing: all pairs with the same sum d share one diagonal, which starts at
    // d(d+1)/2, and the choice is the offset along it. Action 3 with choice 2 gives d = 5 and id
    // 15 + 2 = 17. Neither number may be negative, and an action of at least 1 keeps the id above
    // 0, which JUCE reports for a menu closed without a choice.
    const int d = action + choice;
    return d * (d + 1) / 2 + choice;
}

// The inverse of menuItemId. It checks the action's range but not the choice's upper limit, which
// depends on the action and is left to runMenuAction.
std::optional<WYNAudioProcessorEditor::MenuChoice> WYNAudioProcessorEditor::decodeMenuItemId(int id) noexcept
{
    if (id <= 0)
        return std::nullopt;
    // Single precision as the ids were always decoded; exact far beyond the ids the menus use.
    const float root = std::sqrt(8.0f * float(id) + 1.0f);
    // Solves d(d+1)/2 <= id for the largest whole d. For id 17 the root is about 11.7, so d =
    // floor(5.35) = 5, the choice is 17 - 15 = 2 and the action is 5 - 2 = 3.
    const long d = long(std::floor((root - 1.0f) * 0.5f));
    const long choice = long(id) - d * (d + 1) / 2;
    const long action = d - choice;
    // An id whose choice fills its diagonal has action 0 and is refused: id 2 gives d = 1, choice
    // 1, action 0. The test also catches a d rounded wrongly for a huge id: one too high makes the
    // choice negative, one too low makes the action negative.
    if (choice < 0 || action < 1 || action > kToggleMidiLearn)
        return std::nullopt;
    return MenuChoice{int(action), int(choice)};
}

// ---- the context menu -------------------------------------------------------------------------

void WYNAudioProcessorEditor::showPopupMenu(juce::Point<int> position, juce::Component* source)
{
    PopupInfo info;
    // buildPopupMenu fills `info` through the reference, so it must run before `info` is moved
    // into the callback.
    juce::PopupMenu menu = buildPopupMenu(position, source, info);
    presentMenu(*this, std::move(menu), position, std::move(info), 30);
}

void WYNAudioProcessorEditor::showMenuAt(const juce::PopupMenu& menu, juce::Point<int> position)
{
    // The empty PopupInfo names no parameter or element, so reset, lock and manual items in such a
    // menu would find no target. The result still goes through popupMenuFinished like that of the
    // context menu.
    presentMenu(*this, menu, position, PopupInfo{}, 0);
}

// Finds what lies under the position, first among the controls and then among the HUD entries, and
// records it in `info` for the handler. The same finding shapes the menu: a hit adds the
// parameter's own items at the top, a miss adds the general section at the end.
juce::PopupMenu WYNAudioProcessorEditor::buildPopupMenu(juce::Point<int> position, juce::Component* source,
                                                        PopupInfo& info)
{
    info = PopupInfo{};
    // A source that is null or of another type gives null here, and popupMenuFinished then has no
    // component to tell that the menu closed.
    info.component = dynamic_cast<WYNComponent*>(source);
    juce::String header;
    // For a sketch control hit on its handle the lock item speaks for the element's parameters.
    bool lockForElement = false;

    // The source only switches this search on; the position alone decides which control is hit.
    // With a null source just the HUD entries below can match.
    if (source != nullptr)
    {
        // Last first: what is drawn later lies on top.
        for (int position0 = int(parameterOrder.size()) - 1; position0 >= 0; --position0)
        {
            // parameterOrder holds indices into mControls, in drawing order. Indices out of range
            // and empty slots are skipped.
            const int index = parameterOrder.at(std::size_t(position0));
            if (index < 0 || std::size_t(index) >= mControls.size() || mControls[std::size_t(index)] == nullptr)
                continue;
            WYNControl& control = *mControls[std::size_t(index)];
            const auto p = control.getLocalPoint(&mContent, position);
            if (!control.isShowing())
                continue;
            // The right and bottom edges are excluded, so a control 40 wide takes x from 0 to 39
            // and two controls side by side never both claim a point on their shared edge.
            const bool inside = p.x >= 0 && p.y >= 0 && p.x < control.getWidth() && p.y < control.getHeight();
            if (auto* sketchControl = dynamic_cast<WYNSketchControl*>(&control))
            {
                const int element = control.getSpec().mSketchIndex;
                // A hit on the handle is final. The parameter is the control's own, but with the
                // element recorded too, reset and lock act on every parameter the element lists.
                if (sketchControl->hitTest(p.x, p.y))
                {
                    info.parameter = QZVChecked<int>(index, true);
                    info.sketch = QZVChecked<int>(element, true);
                    header = kinds::displayName(control.getSpec());
                    lockForElement = true;
                    break;
                }
                // A hit on the area beside the handle is only provisional: it is noted and the
                // walk goes on, so a handle, an ordinary control or another element's area further
                // down can replace it. Elements that list no parameters are passed over, which
                // also keeps front() valid.
                const auto listed = elementParameters(element);
                if (inside && !listed.empty())
                {
                    // A later control of the walk may still take the click.
                    info.parameter = QZVChecked<int>(listed.front(), true);
                    info.sketch = QZVChecked<int>(element, true);
                    header = WYNIndexedControl::recordText(sketchSpecs.at(element).mName);
                    lockForElement = false;
                }
                continue;
            }
            if (inside)
            {
                info.parameter = QZVChecked<int>(index, true);
                // Clears an element noted earlier in the walk. Left in place, it would make reset
                // and lock act on that element's parameters instead of this one.
                info.sketch = QZVChecked<int>();
                header = kinds::displayName(control.getSpec());
                lockForElement = false;
                break;
            }
        }
    }
    if (!info.parameter.isValid())
    {
        const float x = float(position.x), y = float(position.y);
        // HUD entries are compared in the content's design coordinates, the same as the position,
        // so no conversion is needed. No element is recorded, and a later action applies to the
        // single parameter.
        for (const auto& entry : hudSpec.mEntries)
        {
            const auto& r = entry.rect;
            if (x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight
                && entry.parameterIndex < parameterCount)
            {
                info.parameter = QZVChecked<int>(int(entry.parameterIndex), true);
                header = kinds::displayName(parameterSpecs.at(entry.parameterIndex));
                break;
            }
        }
    }

    juce::PopupMenu menu;
    if (info.parameter.isValid())
    {
        const int index = info.parameter.get();
        const WYNControl& control = *mControls.at(std::size_t(index));
        // Without an element the list stays empty, and the items below speak for the one
        // parameter.
        const std::vector<int> listed = info.sketch.isValid() ? elementParameters(info.sketch.get()) : std::vector<int>{};
        WYNPopupMenu::addHeader(menu, header);
        menu.addItem(menuItemId(kShowInManual, 0), "Show in Plugin Manual", true, false);
        juce::String resetText = "Reset to Factory Default Value";
        if (info.sketch.isValid() && listed.size() >= 2)
            resetText << "s";
        menu.addItem(menuItemId(kResetToDefault, 0), resetText, control.isEnabled(), false);

        const WYNAudioParameter* parameter = control.getParameter();
        // The same conditions as in toggleParameterLock, so the item is not offered for a
        // parameter whose lock that method would refuse. Keep the two in step.
        const bool lockable = control.getParameterIndex() != 0 && control.getSpec().mIsMomentary != 1
                              && !(parameter != nullptr && parameter->isHidden());
        // The second test guards front() below: a handle can be hit on an element that lists no
        // parameters.
        if (lockable && !(lockForElement && listed.empty()))
        {
            const int shownFor = lockForElement ? listed.front() : index;
            ParameterLockStates locks{};
            {
                // The flags are copied under the state lock, which is released before the menu is
                // built further.
                auto lock = mProcessor.lockState();
                locks = mProcessor.pluginState().getParameterLockStates();
            }
            menu.addItem(menuItemId(kToggleLock, 0), "Lock When Switching Presets", true,
                         locks.at(std::size_t(shownFor)));
        }
    }

    menu.addSeparator();
    WYNPopupMenu::addHeader(menu, "Plugin Settings");
    menu.addItem(menuItemId(kCopyURL, 0), "Copy as URL to Clipboard", true, false);
    // Stays false when no clipboard reader is set; otherwise one matching marker anywhere in the
    // text is enough to enable the paste item.
    bool pasteable = false;
    if (mReadClipboard)
    {
        const juce::String clipboard = mReadClipboard();
        for (const auto& marker : presetUrlMarkers)
            pasteable = pasteable || clipboard.contains(juce::String(marker));
    }
    menu.addItem(menuItemId(kPasteURL, 0), "Paste From Clipboard", pasteable, false);
    menu.addItem(menuItemId(kResetAll, 0), "Reset All to Defaults", true, false);

    menu.addSeparator();
    WYNPopupMenu::addHeader(menu, "Presets");
    const juce::String name = curlyQuoted(mPresetController->getLastRecordedPresetName());
    const bool modified = mPresetController->mModified;
    const auto& current = mPresetController->mCurrent;
    // The range check comes before the lookup because the current index may no longer fit the
    // preset list. An invalid or outdated index counts as no user preset.
    const bool userPreset = current.isValid() && current.raw() < mPresetController->mPresets.size()
                            && mPresetController->mPresets[current.raw()].sourceKind != WYNPresetController::kFactory;
    menu.addItem(menuItemId(kReloadPreset, 0), "Reset to " + name + " Preset", modified, false);
    // Updating needs both changes and a preset that is not a factory one. With a modified factory
    // preset, the reset item is enabled and this one is greyed out.
    menu.addItem(menuItemId(kUpdatePreset, 0), "Update " + name + " Preset", modified && userPreset, false);
    menu.addItem(menuItemId(kCreatePreset, 0), "Create New Preset", true, false);

    // These items concern the whole plugin, so they appear only when the click met no parameter,
    // as on empty background.
    if (!info.parameter.isValid())
    {
        menu.addSeparator();
        WYNPopupMenu::addHeader(menu, "General");
        if (productLanguages.size() > 1)
            menu.addSubMenu(juce::String(mPrefs.mLanguage.getTitle()), buildLanguageMenu(), true);
        menu.addSubMenu("Preferences", buildSettingsMenu(), true);
        menu.addSubMenu("Diagnostics", getDiagnosticsMenu(), true);
        menu.addSubMenu("MIDI Learn", buildMidiLearnMenu(), true);
        menu.addSeparator();
        menu.addItem(menuItemId(kReadManual, 0), "Read " + juce::String(productName) + " Manual", true, false);
    }
    return menu;
}

juce::PopupMenu WYNAudioProcessorEditor::buildLanguageMenu()
{
    juce::PopupMenu menu;
    const int resolved = resolveLanguage();
    // The id carries the language's own index, not its place in productLanguages, because the
    // handler passes it straight to setLanguage. The same index picks the name, so each entry of
    // productLanguages must lie within the 13 names.
    for (const int language : productLanguages)
        menu.addItem(menuItemId(kLanguagePref, language),
                     juce::String(juce::CharPointer_UTF8(kLanguageNames[language])), true, language == resolved);
    return menu;
}

// ---- the result handler -----------------------------------------------------------------------

void WYNAudioProcessorEditor::popupMenuFinished(int result, WYNAudioProcessorEditor* editor, PopupInfo info)
{
    // The editor was deleted while its menu was open, so nothing is left to update.
    if (editor == nullptr)
        return;
    auto& e = *editor;
    if (e.mOpenEditorMenus > 0)
        --e.mOpenEditorMenus;
    // A menu replaced by another answers after the new one opened: the new one's measurements,
    // flag and buttons stay as they are until it closes too.
    if (e.mOpenEditorMenus == 0)
    {
        // The clean-up comes before the chosen action, so an action that opens a dialog starts
        // with the menu flag already cleared.
        e.stopDiagnosticsMeasurements();
        e.setPopupMenuShowing(false);
        if (e.mBannerToolbar != nullptr)
            e.mBannerToolbar->updateItemStates();
    }
    // Not tied to the count: a component whose menu was replaced by another still learns that its
    // own has closed.
    if (info.component != nullptr)
        info.component->menuClosed();
    // JUCE reports 0 when a menu is dismissed without a choice.
    if (result <= 0)
        return;
    if (const auto choice = decodeMenuItemId(result))
        e.runMenuAction(*choice, info);
}

void WYNAudioProcessorEditor::runMenuAction(MenuChoice choice, const PopupInfo& info)
{
    // Checks the choice against its action's own limit, which the decoder cannot do. Choice 2
    // passes for the dark mode but is dropped for the GPU preference, whose limit is 1.
    if (choice.action < 1 || choice.action > kToggleMidiLearn || choice.choice < 0
        || choice.choice > maximumChoice(choice.action))
        return;
    const int c = choice.choice;
    // The parameters an action for the clicked element or parameter applies to.
    const auto targets = [&info] {
        // The element takes precedence over the parameter, since `info` holds both after a hit on
        // a sketch control. An element without parameters gives an empty list, and the loops below
        // then do nothing.
        if (info.sketch.isValid())
            return elementParameters(info.sketch.get());
        if (info.parameter.isValid())
            return std::vector<int>{info.parameter.get()};
        return std::vector<int>{};
    };

    switch (choice.action)
    {
        case kCopyURL: copySettingsURLToClipboard(); break;
        case kPasteURL: pasteSettingsURLFromClipboard(); break;
        case kResetAll: resetAllToDefaults(); break;
        case kReloadPreset:
            // An unknown recorded uuid loads nothing and leaves the parameters as they are.
            mPresetController->loadPresetByUuid(mPresetController->getLastPresetRecorded().toStdString());
            break;
        case kCreatePreset: setModalState(PresetDialog, true, WYNModalViewer::ModalSettings(0)); break;
        case kUpdatePreset:
        {
            // The same dialog as for a new preset, but opened with 1 instead of 0 and given the
            // uuid of the recorded preset.
            WYNModalViewer::ModalSettings settings(1);
            settings.values[3] = mPresetController->getLastPresetRecorded();
            setModalState(PresetDialog, true, settings);
            break;
        }
        case kResetToDefault:
            // No gesture: the parameter manager records no undo step for a reset.
            for (const int index : targets())
            {
                // JUCE parameters take normalised values, so the plain default is converted first.
                // setValue does not tell the listeners by itself; the message after it does.
                auto* parameter = mProcessor.getParameterByIndex(index);
                const float value = plainToNormalised(index, defaultPlainValue(index));
                parameter->setValue(value);
                parameter->sendValueChangedMessageToListeners(value);
            }
            break;
        case kShowInManual:
            // An element has its own manual anchor, while a lone parameter uses its identifier as
            // the anchor. The element is looked up with contains first because at() throws for an
            // unknown key.
            if (info.sketch.isValid() && sketchSpecs.contains(info.sketch.get()))
                openWebAddress(juce::URL(juce::String(productManualPage) + "#"
                                         + sketchSpecs.at(info.sketch.get()).mManualAnchor));
            else if (info.parameter.isValid())
                openWebAddress(juce::URL(juce::String(productManualPage) + "#"
                                         + parameterSpecs.at(std::size_t(info.parameter.get())).mIdentifier));
            break;
        case kOpenWebPage: openWebAddress(juce::URL(juce::String(productWebPage))); break;
        case kAdvancedPanePref:
            mPrefs.mAlwaysOpenAdvPane.set(c != 0 ? WYNUserPrefs::AlwaysOpenAdvPane::Open
                                                 : WYNUserPrefs::AlwaysOpenAdvPane::Closed);
            break;
        case kKeyboardFocusPref: setDoubleClickKeyEntry(c); break;
        case kToggleMetering: toggleMetering(); break;
        case kToggleScrolling: toggleScrolling(); break;
        case kToggleTooltips: toggleTooltips(); break;
        case kGranularityPref: setGranularity(c); break;
        case kToggleHoverMarkers: toggleHoverMarkers(); break;
        case kLanguagePref:
            // An index the product does not offer leaves the language as it is.
            if (isOfferedLanguage(c))
                setLanguage(c);
            break;
        case kToggleLock:
            // Each parameter is flipped on its own, and toggleParameterLock passes over those that
            // cannot be locked.
            for (const int index : targets())
                toggleParameterLock(index);
            break;
        case kDarkModePref: setDarkMode(c); break;
        case kReadManual: openWebAddress(juce::URL(juce::String(productManualPage))); break;
        case kGpuPref:
            mPrefs.mGPUAcceleration.set(c == 1 ? WYNUserPrefs::GPUAcceleration::Enabled
                                               : WYNUserPrefs::GPUAcceleration::Reduced);
            break;
        case kToggleMidiLearn: toggleMidiLearn(); break;
        default:
            // The window sizes are found by their distance from kWindowSize80, so their action
            // numbers must stay consecutive and in the order of the table. The third, two above
            // the first, gives 120.
            if (choice.action >= kWindowSize80 && choice.action <= kWindowSize200)
            {
                static constexpr float sizes[] = {80.0f, 100.0f, 120.0f, 140.0f, 200.0f};
                setUIScale(sizes[choice.action - kWindowSize80]);
            }
            // kNoAction, and the diagnostics row, which does its own work.
            break;
    }
}

// ---- locks and resets -------------------------------------------------------------------------

void WYNAudioProcessorEditor::toggleParameterLock(int parameterIndex)
{
    // An index without a control is ignored, as there is nothing whose lock could be shown.
    if (parameterIndex < 0 || std::size_t(parameterIndex) >= mControls.size())
        return;
    const WYNControl& control = *mControls[std::size_t(parameterIndex)];
    const WYNAudioParameter* parameter = control.getParameter();
    // Checked again although the menu has tested the clicked control, because an element's lock
    // action comes here for each parameter it lists.
    if (control.getParameterIndex() == 0 || control.getSpec().mIsMomentary == 1
        || (parameter != nullptr && parameter->isHidden()))
        return;
    {
        // Reading, flipping and writing back happen under one lock, so a change made elsewhere
        // under the same lock cannot be lost in between. The lock ends with this block, before the
        // controls are updated.
        auto lock = mProcessor.lockState();
        auto states = mProcessor.pluginState().getParameterLockStates();
        states.at(std::size_t(parameterIndex)) = !states.at(std::size_t(parameterIndex));
        mProcessor.pluginState().setParameterLockStates(states);
    }
    // The controls show the new flags; one that refuses its lock has it written back off.
    applyParameterLockStates();
}

// The order matters: the default preset is loaded while the locks still hold, and only then are
// the flags cleared. Clearing first would let the load overwrite the locked values too.
void WYNAudioProcessorEditor::resetAllToDefaults()
{
    // Locked parameters keep their values, as in every preset load.
    mPresetController->loadPreset(mPresetController->mDefaultIndex, 1, true);
    {
        auto lock = mProcessor.lockState();
        // A value-initialised set has every flag off, so afterwards no parameter is locked.
        mProcessor.pluginState().setParameterLockStates(ParameterLockStates{});
    }
    // The stored flags alone do not change the controls; this call brings them in line.
    applyParameterLockStates();
}

void WYNAudioProcessorEditor::openWebAddress(const juce::URL& address)
{
    // The address is handed to a replaceable callback, and with none set the request does nothing.
    if (mOpenURL)
        mOpenURL(address);
}
