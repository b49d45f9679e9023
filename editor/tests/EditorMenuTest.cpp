// The editor's context menu, settings menu and MIDI-learn menu on a real editor: the built menus
// inspected item by item, and every action carried out through the result handler.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNToolbars.h"
#include "ui/text/WYNTextHelpers.h"
#include "editor/WYNMidiLearnOverlay.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/EditorMenuSupport.h"
#include "editor/tests/EditorTestSupport.h"
#include "presets/WYNPresetController.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace
{
using editor_window_test::EditorFixture;
using editor_window_test::MenuRow;
using editor_window_test::rowsOf;
using editor_window_test::texts;
using Editor = WYNAudioProcessorEditor;

// Parameter indices. The same number selects the processor's parameter, the control in mControls
// and the entry in the lock states.
constexpr int kFeedback = 16;
constexpr int kKillAll = 19;
constexpr int kMasterOnOff = 0;

// Opens a real editor whose clipboard and browser hooks end in this fixture, so a test can set and
// read both without touching the desktop. Menus are built with menuForControl() or the editor's
// build functions and inspected as rows; choices go in through choose(), without a menu ever being
// shown.
class EditorMenu : public EditorFixture
{
protected:
    Editor& open()
    {
        auto& e = openEditor();
        // The hooks belong to the editor object and capture this fixture, so each newly opened
        // editor needs them installed again.
        e.mReadClipboard = [this] { return clipboard; };
        e.mCopyToClipboard = [this](const juce::String& text) { clipboard = text; };
        // The argument true keeps the query part of the address in the recorded text.
        e.mOpenURL = [this](const juce::URL& url) { opened.push_back(url.toString(true)); };
        return e;
    }

    // The context menu for a click on the centre of a parameter's control.
    std::vector<MenuRow> menuForControl(int index, Editor::PopupInfo& info)
    {
        auto& control = *mEditor->mControls.at(std::size_t(index));
        // buildPopupMenu() gets the position in the coordinates of mContent, so the control's own
        // centre is converted first.
        const auto centre = mEditor->mContent.getLocalPoint(&control, control.getLocalBounds().getCentre());
        return rowsOf(mEditor->buildPopupMenu(centre, &control, info));
    }

    // Runs a menu result as if the user had chosen it.
    void choose(int action, int choice = 0, Editor::PopupInfo info = {})
    {
        // Encodes the pair and hands it to the static result callback, so decoding is part of what
        // is tested. choose(22), for example, arrives as 22 * 23 / 2 = 253, the id of the "XXL
        // (2.0x)" item.
        Editor::popupMenuFinished(Editor::menuItemId(action, choice), mEditor.get(), std::move(info));
    }

    Editor::PopupInfo infoFor(int parameter)
    {
        // A default PopupInfo names no parameter; the flag true marks this one as valid. Actions
        // on a parameter do nothing without it.
        Editor::PopupInfo info;
        info.parameter = QZVChecked<int>(parameter, true);
        return info;
    }

    bool locked(int index)
    {
        // The guard lives until the function returns, so the state is read under the lock and the
        // caller gets a plain copy of the flag.
        auto lock = processor().lockState();
        return processor().pluginState().getParameterLockStates().at(std::size_t(index));
    }

    // Converted to the normalised scale, because that is what getValue() of a parameter returns.
    float defaultOf(int index) { return plainToNormalised(index, defaultPlainValue(index)); }

    // Serves both directions: what a copy action writes here is what the next paste action, or the
    // next menu that is built, reads.
    juce::String clipboard;
    std::vector<juce::String> opened;
};

// A menu closed by dismissing it (result 0) calls this back.
struct ClosingProbe : WYNComponent
{
    void menuClosed() override { ++closed; }
    int closed = 0;
};
}  // namespace

// Compares the complete menu, so a row that is added, moved or enabled differently fails the test.
// The items have choice 0, which makes each id a triangular number: 300 is 24 * 25 / 2 and 45 is 9
// * 10 / 2.
TEST_F(EditorMenu, ParameterMenuItemByItem)
{
    auto& editor = open();
    Editor::PopupInfo info;
    const auto rows = menuForControl(kFeedback, info);
    ASSERT_TRUE(info.parameter.isValid());
    EXPECT_EQ(info.parameter.get(), kFeedback);
    EXPECT_FALSE(info.sketch.isValid());
    EXPECT_EQ(info.component.getComponent(), editor.mControls[kFeedback].get());

    // The preset name and the modified flag are read from the controller, so the expectation does
    // not depend on which preset the editor starts with. The reset row is enabled only when the
    // preset is modified.
    const juce::String preset = curlyQuoted(editor.mPresetController->getLastRecordedPresetName());
    const bool modified = editor.mPresetController->mModified;
    const std::vector<MenuRow> expected = {
        MenuRow::header("Feedback"),
        {45, "Show in Plugin Manual", true, false},
        {36, "Reset to Factory Default Value", true, false},
        {300, "Lock When Switching Presets", true, false},
        MenuRow::separator(),
        MenuRow::header("Plugin Settings"),
        {1, "Copy as URL to Clipboard", true, false},
        {3, "Paste From Clipboard", false, false},
        {6, "Reset All to Defaults", true, false},
        MenuRow::separator(),
        MenuRow::header("Presets"),
        {15, "Reset to " + preset + " Preset", modified, false},
        {28, "Update " + preset + " Preset", false, false},
        {21, "Create New Preset", true, false},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(EditorMenu, LockItemOnlyForLockableParametersAndTickedWhenLocked)
{
    open();
    // Neither the master switch nor a momentary switch can be locked, so their menus must lack the
    // item; the rest of the menu still belongs to the clicked parameter, whose name is the first
    // header.
    for (const int index : {kMasterOnOff, kKillAll})
    {
        Editor::PopupInfo info;
        const auto rows = menuForControl(index, info);
        SCOPED_TRACE(index);
        EXPECT_EQ(info.parameter.get(), index);
        EXPECT_EQ(texts(rows).indexOf("Lock When Switching Presets"), -1);
        EXPECT_EQ(texts(rows)[0], juce::String(parameterSpecs.at(std::size_t(index)).mName));
    }
    choose(Editor::kToggleLock, 0, infoFor(kFeedback));
    Editor::PopupInfo info;
    // The rows are a snapshot, so the menu has to be built again after the toggle for the tick to
    // show.
    const auto rows = menuForControl(kFeedback, info);
    const int lockRow = texts(rows).indexOf("Lock When Switching Presets");
    // indexOf() gives -1 for a missing text, and cast to size_t that would index far outside the
    // vector, so the test stops here first.
    ASSERT_GE(lockRow, 0);
    EXPECT_TRUE(rows[std::size_t(lockRow)].ticked);
}

TEST_F(EditorMenu, PasteIsOfferedOnlyForTheProductsText)
{
    auto& editor = open();
    // The product's own address is what enables the item, even in the middle of a sentence.
    // Another page of the same site and the bare product name are both refused.
    for (const auto& [text, enabled] : {std::pair<const char*, bool>{"", false},
                                        {"https://tovarine.com/other?16=20", false},
                                        {"see https://tovarine.com/kl52/3.15.0?16=20", true},
                                        {"KL52", false}})
    {
        // The clipboard is read while the menu is being built, so the text must be in place before
        // buildPopupMenu() runs.
        clipboard = text;
        Editor::PopupInfo info;
        const auto rows = rowsOf(editor.buildPopupMenu({0, 0}, nullptr, info));
        const int paste = texts(rows).indexOf("Paste From Clipboard");
        ASSERT_GE(paste, 0);
        EXPECT_EQ(rows[std::size_t(paste)].enabled, enabled) << text;
    }
}

TEST_F(EditorMenu, PluginMenuOnTheBackgroundHasTheGeneralSection)
{
    auto& editor = open();
    Editor::PopupInfo info;
    // A click with no component (the plug-in options button) and one on the bare editor.
    for (juce::Component* source : {static_cast<juce::Component*>(nullptr), static_cast<juce::Component*>(&editor)})
    {
        const auto rows = rowsOf(editor.buildPopupMenu({1, 1}, source, info));
        EXPECT_FALSE(info.parameter.isValid());
        const auto t = texts(rows);
        EXPECT_EQ(t[0], "Plugin Settings");  // a menu never starts with a separator
        const int general = t.indexOf("General");
        // indexOf() never returns less than -1, so being greater than another index also proves
        // that "General" was found. The iterator arithmetic below relies on that.
        ASSERT_GT(general, t.indexOf("Presets"));
        const std::vector<MenuRow> tail(rows.begin() + general, rows.end());
        const std::vector<MenuRow> expected = {
            MenuRow::header("General"),
            MenuRow::submenu("Language"),
            MenuRow::submenu("Preferences"),
            MenuRow::submenu("Diagnostics"),
            MenuRow::submenu("MIDI Learn"),
            MenuRow::separator(),
            {378, "Read KL52 Manual", true, false},
        };
        EXPECT_EQ(tail, expected);
    }
    // These menus are built but not shown, so no result reaches popupMenuFinished(), which
    // otherwise switches the usage measurements off.
    editor.stopDiagnosticsMeasurements();
}

TEST_F(EditorMenu, LanguageMenuListsTheNineLanguagesWithTheCurrentTicked)
{
    // The preference is written before the editor is opened, because a new editor starts from the
    // stored values. The tick must then follow setLanguage().
    setPreference(false, "Language", 0);
    auto& editor = open();
    editor.setLanguage(WYNLanguage::Spanish);
    const auto rows = rowsOf(editor.buildLanguageMenu());
    // The choice in each id is the language's number, not its row: Spanish is in the second row
    // but has choice 6. Reordering the rows therefore must not change the ids.
    const std::vector<MenuRow> expected = {
        {Editor::menuItemId(23, 0), "English", true, false},
        {Editor::menuItemId(23, 6), juce::String::fromUTF8("Español"), true, true},
        {Editor::menuItemId(23, 3), juce::String::fromUTF8("Português"), true, false},
        {Editor::menuItemId(23, 4), juce::String::fromUTF8("Français"), true, false},
        {Editor::menuItemId(23, 5), "Italiano", true, false},
        {Editor::menuItemId(23, 1), juce::String::fromUTF8("한국어"), true, false},
        {Editor::menuItemId(23, 2), juce::String::fromUTF8("日本語"), true, false},
        {Editor::menuItemId(23, 8), juce::String::fromUTF8("简体中文"), true, false},
        {Editor::menuItemId(23, 9), juce::String::fromUTF8("繁體中文"), true, false},
    };
    EXPECT_EQ(rows, expected);
    // A literal, so that the row is not checked against menuItemId() alone: (23 + 6) * 30 / 2 + 6
    // = 441.
    EXPECT_EQ(rows[1].id, 441);
}

// ---- actions ----------------------------------------------------------------------------------

TEST_F(EditorMenu, ResetToDefaultSetsTheValueWithoutAnUndoStep)
{
    auto& editor = open();
    auto* parameter = processor().getParameterByIndex(kFeedback);
    parameter->setValueNotifyingHost(0.9f);
    // If 0.9 happened to be the default, the reset below would prove nothing.
    ASSERT_NE(parameter->getValue(), defaultOf(kFeedback));
    // Undo may already be possible at this point, so the test compares before and after instead of
    // expecting false.
    const bool couldUndo = processor().undoManager().canUndo();
    choose(Editor::kResetToDefault, 0, infoFor(kFeedback));
    EXPECT_FLOAT_EQ(parameter->getValue(), defaultOf(kFeedback));
    EXPECT_EQ(processor().undoManager().canUndo(), couldUndo);
    // The parameter changes at once, but the control catches up through the message loop, so that
    // has to run before the control is read.
    GLTestWindow::pump(60);
    EXPECT_FLOAT_EQ(editor.mControls[kFeedback]->getValue(), defaultOf(kFeedback));
    // Without a parameter there is nothing to reset.
    parameter->setValueNotifyingHost(0.9f);
    // The info passed here is the default one, without a valid parameter.
    choose(Editor::kResetToDefault);
    EXPECT_FLOAT_EQ(parameter->getValue(), 0.9f);
}

TEST_F(EditorMenu, LockTogglesTheStoredStateAndTheControl)
{
    auto& editor = open();
    // The same action is chosen twice: the first run must set the lock, the second must clear it.
    // The stored state and the control are checked together because they are separate copies.
    for (const bool expected : {true, false})
    {
        choose(Editor::kToggleLock, 0, infoFor(kFeedback));
        EXPECT_EQ(locked(kFeedback), expected);
        EXPECT_EQ(editor.mControls[kFeedback]->isLocked(), expected);
    }
    // The master switch and momentary switches take no lock.
    for (const int index : {kMasterOnOff, kKillAll})
    {
        // Called directly, since the menus of these parameters have no lock item. The refusal
        // therefore has to come from toggleParameterLock() itself and not only from the menu.
        editor.toggleParameterLock(index);
        EXPECT_FALSE(locked(index)) << index;
        EXPECT_FALSE(editor.mControls[std::size_t(index)]->isLocked()) << index;
    }
}

TEST_F(EditorMenu, ResetAllKeepsLockedValuesThenClearsEveryLock)
{
    auto& editor = open();
    const auto& presets = *editor.mPresetController;
    // A reset to defaults goes by the default preset, whose entries can be invalid, meaning that
    // the preset stores no value for that parameter.
    const auto& defaults = presets.mPresets.at(presets.mDefaultIndex).values;
    // A parameter the default preset stores, other than the one locked.
    int other = -1;
    // Starts at 1 to pass over the master switch and also skips momentary switches. The first
    // remaining parameter serves as the unlocked counterpart to Feedback.
    for (int i = 1; i < int(parameterCount) && other < 0; ++i)
        if (i != kFeedback && defaults[std::size_t(i)].isValid() && parameterSpecs.at(std::size_t(i)).mIsMomentary == 0)
            other = i;
    ASSERT_GE(other, 0);
    ASSERT_TRUE(defaults[kFeedback].isValid());

    auto* lockedParameter = processor().getParameterByIndex(kFeedback);
    auto* freeParameter = processor().getParameterByIndex(other);
    // Both parameters are moved to the far side of their defaults, so a reset is unmistakable: a
    // default of 0.7 gives 0.05 here and 0.0 for the free one.
    lockedParameter->setValueNotifyingHost(defaults[kFeedback].get() > 0.5f ? 0.05f : 0.95f);
    freeParameter->setValueNotifyingHost(defaults[std::size_t(other)].get() > 0.5f ? 0.0f : 1.0f);
    GLTestWindow::pump(60);
    // Read back from the parameter, so the later comparison is with the value it really holds and
    // not with the one requested.
    const float kept = lockedParameter->getValue();
    choose(Editor::kToggleLock, 0, infoFor(kFeedback));
    ASSERT_TRUE(locked(kFeedback));

    choose(Editor::kResetAll);
    EXPECT_FLOAT_EQ(lockedParameter->getValue(), kept);
    EXPECT_NEAR(freeParameter->getValue(), defaults[std::size_t(other)].get(), 1e-6f) << other;
    // The lock shields its value for this one reset and is then gone, so even the parameter that
    // kept its value must end up unlocked, in the stored state and on its control.
    for (int i = 0; i < int(parameterCount); ++i)
    {
        EXPECT_FALSE(locked(i)) << i;
        EXPECT_FALSE(editor.mControls[std::size_t(i)]->isLocked()) << i;
    }
}

TEST_F(EditorMenu, CopyAndPasteTheSettingsURLThroughTheClipboard)
{
    open();
    auto* parameter = processor().getParameterByIndex(kFeedback);
    parameter->setValueNotifyingHost(0.75f);
    // The value is read back after being set, and this reading is what the paste has to restore.
    const float set = parameter->getValue();
    choose(Editor::kCopyURL);
    EXPECT_EQ(clipboard, Editor::currentSettingsURL(processor()));
    EXPECT_TRUE(clipboard.startsWith(juce::String(productWebPage)));

    // Moves the parameter away from the copied value, otherwise a paste that did nothing would
    // pass. The tolerance below allows for the value having gone through text.
    parameter->setValueNotifyingHost(0.1f);
    choose(Editor::kPasteURL);
    EXPECT_NEAR(parameter->getValue(), set, 1e-5f);
    // Text that is not this product's leaves everything alone.
    clipboard = "https://tovarine.com/other?16=1";
    parameter->setValueNotifyingHost(0.1f);
    // The menu greys out its paste item for such text, but here the action runs anyway, so the
    // handler has to check the clipboard itself.
    choose(Editor::kPasteURL);
    EXPECT_FLOAT_EQ(parameter->getValue(), 0.1f);
}

TEST_F(EditorMenu, WebAddressesGoToTheInjectedOpener)
{
    open();
    choose(Editor::kShowInManual, 0, infoFor(kMasterOnOff));
    choose(Editor::kReadManual);
    choose(Editor::kOpenWebPage);
    // The addresses are recorded in the order of the calls. Help for a parameter opens the manual
    // page with an anchor for that parameter, while the plain manual item opens the same page
    // without one.
    const std::vector<juce::String> expected = {juce::String(productManualPage) + "#MasterOnOff",
                                                juce::String(productManualPage), juce::String(productWebPage)};
    EXPECT_EQ(opened, expected);
}

TEST_F(EditorMenu, LanguageActionChangesTheInterfaceLanguage)
{
    setPreference(false, "Language", 0);
    auto& editor = open();
    // Cleared first, so that finding it set afterwards proves that this action asked for the
    // background to be drawn again.
    editor.mBackgroundDirty.store(false);
    choose(Editor::kLanguagePref, WYNLanguage::Spanish);
    EXPECT_EQ(editor.mPrefs.mLanguage.mValue, WYNLanguage::Spanish);
    // One choice has to reach the preference, the resolved language, the sketches' shared settings
    // and the values staged for each painter. Any of them left behind would show mixed languages.
    EXPECT_EQ(editor.resolveLanguage(), int(WYNLanguage::Spanish));
    EXPECT_EQ(editor.mSketchHost.mLanguage.get(), int(WYNLanguage::Spanish));
    EXPECT_TRUE(editor.mBackgroundDirty.load());
    EXPECT_EQ(editor.mControls[kFeedback]->getPainter()->staged().language, int(WYNLanguage::Spanish));
    // A language the product has no texts for is not taken.
    choose(Editor::kLanguagePref, WYNLanguage::Arabic);
    // Arabic has no shipped texts, so the action must leave the earlier choice standing and not
    // fall back to English.
    EXPECT_EQ(editor.mPrefs.mLanguage.mValue, WYNLanguage::Spanish);
    // The choice is stored: a new editor opens in it.
    closeEditor();
    // This open() creates a second editor, which can know the language only from what the first
    // one stored.
    EXPECT_EQ(open().resolveLanguage(), int(WYNLanguage::Spanish));
}

TEST_F(EditorMenu, ThemeActionSwitchesTheWholeEditor)
{
    auto& editor = open();
    struct Case
    {
        int choice;
        int theme;
    };
    // With "Auto" the theme depends on the desktop running the tests, so the expected value is
    // taken from what the editor detected.
    const int system = editor.mSystemDarkMode ? 1 : 0;
    // Whatever the desktop uses, one step of this sequence keeps the theme of the step before: 1,
    // 0, 0, 1 on a light system and 1, 0, 1, 1 on a dark one. The background must be marked dirty
    // even then. The sequence ends on an explicit "On", which the checks after the loop need.
    for (const auto& c : {Case{1, 1}, Case{0, 0}, Case{2, system}, Case{1, 1}})
    {
        SCOPED_TRACE(c.choice);
        editor.mBackgroundDirty.store(false);
        choose(Editor::kDarkModePref, c.choice);
        EXPECT_EQ(int(editor.mPrefs.mDarkMode.mValue), c.choice);
        EXPECT_EQ(editor.resolveDarkMode(), c.theme);
        EXPECT_EQ(editor.mSketchHost.mDarkMode.get(), c.theme);
        EXPECT_EQ(editor.mLookAndFeel->getDarkMode(), c.theme);
        EXPECT_EQ(editor.mControls[kFeedback]->getPainter()->staged().theme, c.theme);
        EXPECT_TRUE(editor.mBackgroundDirty.load());
    }
    // The desktop's appearance changing keeps an explicit choice.
    editor.darkModeSettingChanged();
    EXPECT_EQ(editor.resolveDarkMode(), 1);
    // A choice beyond the three does nothing.
    editor.runMenuAction({Editor::kDarkModePref, 3}, {});
    EXPECT_EQ(int(editor.mPrefs.mDarkMode.mValue), 1);
}

TEST_F(EditorMenu, WindowSizeStepsResizeTheWindowAndStoreTheScale)
{
    auto& editor = open();
    // The sizes in the table hold only for the closed pane, which is 562 wide at 100 percent.
    ASSERT_FALSE(editor.isAdvancedPaneOpen());
    struct Case
    {
        // For 80 percent, 562 * 0.8 = 449.6 becomes a width of 449, and the height is 360 * 449 /
        // 562 = 287.6, cut to 287. Scaling the height on its own would give 288.
        int action, percent, width, height;
    };
    // Closed pane: 562 x 360 times the scale, widths rounded down, heights from the width's scale.
    const Case cases[] = {{22, 200, 1124, 720}, {18, 80, 449, 287}, {20, 120, 674, 431},
                          {21, 140, 786, 503},  {19, 100, 562, 360}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        choose(c.action);
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getHeight(), c.height);
        EXPECT_EQ(editor.mPrefs.mUIScale.mValue, c.percent);
        EXPECT_EQ(editor.mLookAndFeel->mUIScale.load(), c.percent);
        // The content is scaled by the width the window really has, not by the percentage: at 80
        // percent this is 449 / 562, slightly below 0.8.
        EXPECT_FLOAT_EQ(editor.mContentScale, float(c.width) / 562.0f);
        EXPECT_EQ(editor.mContent.getTransform(), juce::AffineTransform::scale(editor.mContentScale));
    }
    // With the pane open, 200 percent asks for 1804 x 720.
    editor.setAdvancedPaneOpen(true, false);
    choose(22);
    // 1804 / 2 = 902 is the width at 100 percent with the pane open; the height is the same as
    // with it closed.
    EXPECT_EQ(editor.getWidth(), 1804);
    EXPECT_EQ(editor.getHeight(), 720);
}

TEST_F(EditorMenu, WindowScaleLimitsAndRefusedSizes)
{
    auto& editor = open();
    struct Case
    {
        // A factor, unlike setUIScale(), which takes a percentage. For 0.1 the width of 56 is
        // raised to 100, which gives a height of 360 * 100 / 562 = 64. For 5.0 the width of 2810
        // is cut to 2000, which gives 1281.
        float scale;
        int width, height;
    };
    // Widths stay within 100..2000; a negative scale counts as 0, NaN as the standard scale.
    const Case cases[] = {{-1.0f, 100, 64}, {0.1f, 100, 64}, {5.0f, 2000, 1281},
                          {std::numeric_limits<float>::quiet_NaN(), 562, 360}, {1.13f, 635, 406}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        // A scale outside the limits is adjusted and not refused, so the call still reports
        // success.
        EXPECT_TRUE(editor.setWindowScale(false, c.scale));
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getHeight(), c.height);
        EXPECT_EQ(editor.mRequestedSize, (Editor::Size{c.width, c.height}));
    }

    // A host that keeps its own size: the preference stays, the content follows the width.
    editor.setUIScale(100.0f);
    struct FixedHost : juce::ComponentListener
    {
        // Answers each resize with its own size, as such a host would. The setSize() call
        // re-enters this listener once; after that the size no longer changes, JUCE sends no
        // further callback and the recursion ends.
        void componentMovedOrResized(juce::Component& c, bool, bool resized) override
        {
            if (resized)
                c.setSize(700, 400);
        }
    } host;
    editor.addComponentListener(&host);
    const int before = editor.mPrefs.mUIScale.mValue;
    editor.setUIScale(200.0f);
    // The component keeps only a pointer to the listener, which is a local object here, while the
    // editor outlives this test body.
    editor.removeComponentListener(&host);
    EXPECT_EQ(editor.mPrefs.mUIScale.mValue, before);
    EXPECT_EQ(editor.getWidth(), 700);
    // The scale comes from the width alone, 700 / 562 or about 1.25. The height of 400 would
    // suggest 1.11 and is ignored.
    EXPECT_FLOAT_EQ(editor.mContentScale, 700.0f / 562.0f);
    EXPECT_EQ(editor.mContent.getTransform(), juce::AffineTransform::scale(700.0f / 562.0f));
    // The requested size is brought in line with what the host granted, so the refused 1124 x 720
    // is not kept.
    EXPECT_EQ(editor.mRequestedSize, (Editor::Size{700, 400}));
}

TEST_F(EditorMenu, PreferenceTogglesReachEveryControl)
{
    // Scrolling starts off and tooltips start on, so the first toggle of each has a known
    // direction.
    setPreference(false, "Scrolling", 0);
    setPreference(false, "Tooltips", 1);
    auto& editor = open();

    choose(Editor::kToggleScrolling);
    EXPECT_EQ(editor.mPrefs.mScrolling.mValue, WYNUserPrefs::Scrolling::Enabled);
    for (const auto& control : editor.mControls)
    {
        const int kind = control->getSpec().mControlKind;
        // Only controls of these three kinds react to the wheel, so switching the preference on
        // must not enable it for the others. Switching it off again clears it for all of them.
        EXPECT_EQ(control->mWheelEnabled, kind == 0 || kind == 6 || kind == 13) << control->getParameterIndex();
    }
    choose(Editor::kToggleScrolling);
    for (const auto& control : editor.mControls)
        EXPECT_FALSE(control->mWheelEnabled);

    choose(Editor::kToggleTooltips);
    EXPECT_EQ(editor.mPrefs.mTooltips.mValue, WYNUserPrefs::Tooltips::Disabled);
    for (const auto& control : editor.mControls)
        EXPECT_FALSE(control->mTooltipsEnabled);
    // Tooltip flags are held by each item, so both toolbars, the task buttons and the close button
    // of the modal viewer have to be reached one by one, not only the parameter controls.
    for (const auto& [id, item] : editor.mBannerToolbar->items())
        EXPECT_FALSE(item->mTooltipsEnabled) << id;
    for (const auto& [id, item] : editor.mMainToolbar->items())
        EXPECT_FALSE(item->mTooltipsEnabled) << id;
    for (const auto& [id, button] : editor.mTaskButtons->mButtons)
        EXPECT_FALSE(button->mTooltipsEnabled) << id;
    EXPECT_FALSE(editor.mModalViewer->mCloseButton->mTooltipsEnabled);

    // The starting value is not set by this test, so it is read first and the opposite is
    // expected. The hover markers below are handled in the same way.
    const bool metering = editor.mPrefs.mMetering.mValue == WYNUserPrefs::Metering::Enabled;
    choose(Editor::kToggleMetering);
    EXPECT_EQ(editor.mSketchHost.mMetering.get(), !metering);

    const bool markers = editor.mPrefs.mHoverMarkers.mValue == WYNUserPrefs::HoverMarkers::Enabled;
    choose(Editor::kToggleHoverMarkers);
    EXPECT_EQ(editor.mControls[kFeedback]->getPainter()->staged().hoverMarkers, !markers);

    choose(Editor::kGranularityPref, 1);
    EXPECT_EQ(editor.mControls[kFeedback]->mGranularityPreference, 1);
    EXPECT_EQ(editor.mSketchHost.mGranularity.get(), 1);

    choose(Editor::kKeyboardFocusPref, 1);
    // In mode 1 neither the editor nor the control takes the keyboard focus on its own, while the
    // sketches are told to open value entry on a double click. Going back to mode 0 must restore
    // both.
    EXPECT_FALSE(editor.getWantsKeyboardFocus());
    EXPECT_EQ(editor.mControls[kFeedback]->mKeyboardFocusMode, 1);
    EXPECT_FALSE(editor.mControls[kFeedback]->getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ(editor.mSketchHost.mDoubleClickEntry.get(), 1);
    choose(Editor::kKeyboardFocusPref, 0);
    EXPECT_TRUE(editor.getWantsKeyboardFocus());
    EXPECT_TRUE(editor.mControls[kFeedback]->getMouseClickGrabsKeyboardFocus());

    choose(Editor::kAdvancedPanePref, 1);
    EXPECT_EQ(editor.mPrefs.mAlwaysOpenAdvPane.mValue, WYNUserPrefs::AlwaysOpenAdvPane::Open);
    choose(Editor::kGpuPref, 0);
    EXPECT_EQ(editor.mPrefs.mGPUAcceleration.mValue, WYNUserPrefs::GPUAcceleration::Reduced);

    // Every change is stored: a new editor reads them back.
    closeEditor();
    // A fresh preferences object reads what is stored, so these checks do not depend on the values
    // the closed editor held in memory.
    WYNUserPrefs stored;
    EXPECT_EQ(stored.mTooltips.mValue, WYNUserPrefs::Tooltips::Disabled);
    EXPECT_EQ(stored.mGranularity.mValue, WYNUserPrefs::Granularity::Coarse);
    EXPECT_EQ(stored.mAlwaysOpenAdvPane.mValue, WYNUserPrefs::AlwaysOpenAdvPane::Open);
    EXPECT_EQ(stored.mGPUAcceleration.mValue, WYNUserPrefs::GPUAcceleration::Reduced);
}

TEST_F(EditorMenu, DismissingAMenuResetsTheMenuStateAndTellsTheComponent)
{
    auto& editor = open();
    ClosingProbe probe;
    // Puts the editor into the state it has while one menu is open: the flag, the count, running
    // measurements and pressed toolbar buttons. The dismissal has to undo all of it.
    editor.setPopupMenuShowing(true);
    editor.mOpenEditorMenus = 1;
    editor.mDspUsage->mEnabled.store(true);
    editor.mGpuUsage->mEnabled.store(true);
    for (const int id : {12, 13, 15, 19})
        editor.mBannerToolbar->item(id).setState(1, false);
    const float feedback = processor().getParameterByIndex(kFeedback)->getValue();

    Editor::PopupInfo info;
    // The component that opened the menu travels in the info, and this is how its menuClosed() is
    // reached.
    info.component = &probe;
    // Result 0 means that the menu was closed without a choice, so no parameter may change.
    Editor::popupMenuFinished(0, &editor, info);
    EXPECT_FALSE(editor.isPopupMenuShowing());
    EXPECT_EQ(editor.mOpenEditorMenus, 0);
    EXPECT_FALSE(editor.mDspUsage->mEnabled.load());
    EXPECT_FALSE(editor.mGpuUsage->mEnabled.load());
    // Once measuring has stopped the mean reads -1, so an old reading is not left on show.
    EXPECT_EQ(editor.mDspUsage->mMean.load(), -1.0f);
    for (const int id : {12, 13, 15, 19})
        EXPECT_EQ(editor.mBannerToolbar->item(id).getCurrentState(), 0u) << id;
    EXPECT_EQ(probe.closed, 1);
    EXPECT_EQ(processor().getParameterByIndex(kFeedback)->getValue(), feedback);

    // Ids that decode to no action change nothing either.
    for (const int id : {-1, Editor::menuItemId(30, 0), Editor::menuItemId(0, 3)})
    {
        // A valid parameter is passed on purpose: if one of these ids were taken for an action,
        // that action would have something to change. menuItemId(0, 3) is 6 + 3 = 9, for example.
        Editor::popupMenuFinished(id, &editor, infoFor(kFeedback));
        EXPECT_EQ(processor().getParameterByIndex(kFeedback)->getValue(), feedback);
        EXPECT_FALSE(locked(kFeedback));
    }
    // Nothing happens without an editor.
    Editor::popupMenuFinished(Editor::menuItemId(Editor::kToggleMidiLearn, 0), nullptr, {});
    // The null editor is passed while a real one is open, so this also shows that the callback
    // does not find its way to an editor by other means.
    EXPECT_FALSE(editor.mMidiLearnActive);
}

TEST_F(EditorMenu, AReplacedMenuLeavesItsSuccessorsStateAlone)
{
    auto& editor = open();
    // Two menus shown; the first answers after the second opened.
    editor.setPopupMenuShowing(true);
    // The first result only lowers the count to 1 and must leave the flag and the measurements to
    // the menu that is still open. The second brings it to 0, and only then is the shared state
    // reset.
    editor.mOpenEditorMenus = 2;
    editor.mDspUsage->mEnabled.store(true);
    Editor::popupMenuFinished(0, &editor, {});
    EXPECT_TRUE(editor.isPopupMenuShowing());
    EXPECT_TRUE(editor.mDspUsage->mEnabled.load());
    Editor::popupMenuFinished(0, &editor, {});
    EXPECT_FALSE(editor.isPopupMenuShowing());
    EXPECT_FALSE(editor.mDspUsage->mEnabled.load());
}

TEST_F(EditorMenu, PresetActionsOpenTheDialogsAndReloadThePreset)
{
    auto& editor = open();
    choose(Editor::kCreatePreset);
    EXPECT_EQ(editor.mModalState.load(), Editor::PresetDialog);
    EXPECT_EQ(editor.mModalSettings, WYNModalViewer::ModalSettings(0));
    // The dialog is taken down again so that the reload below runs without a modal state; the
    // assertion makes sure of it.
    editor.popModalState();
    ASSERT_EQ(editor.mModalState.load(), Editor::None);

    auto& presets = *editor.mPresetController;
    const juce::String uuid = presets.getLastPresetRecorded();
    const auto index = presets.findPresetIndex(uuid);
    ASSERT_TRUE(index.isValid());
    auto* parameter = processor().getParameterByIndex(kFeedback);
    // Moves the value to the far side of the range, so the reload has a visible distance to cover
    // whichever preset is current.
    parameter->setValueNotifyingHost(parameter->getValue() > 0.5f ? 0.1f : 0.9f);
    // The preset controller notices the change through the message loop; without this the modified
    // flag would still be clear.
    GLTestWindow::pump(60);
    ASSERT_TRUE(presets.mModified);
    choose(Editor::kReloadPreset);
    const auto& stored = presets.mPresets[index.get()].values[kFeedback];
    // A preset may hold no value for a parameter. The reload is then expected to give the
    // parameter's own default.
    const float expected = stored.isValid() ? stored.get() : parameter->getDefaultValue();
    EXPECT_NEAR(parameter->getValue(), expected, 1e-6f);
}

// ---- the settings menu -----------------------------------------------------------------------

TEST_F(EditorMenu, SettingsMenuIsSortedWithTheCurrentValuesTicked)
{
    // 113 percent matches none of the five fixed steps, so the size menu has to add a row for it:
    // disabled, ticked and rounded to one decimal, which makes 1.13 read "1.1x".
    setPreference(true, "UIScale", 113);
    setPreference(false, "DarkMode", 1);
    setPreference(false, "Granularity", 1);
    setPreference(false, "GPUAcceleration", 1);
    auto& editor = open();
    // Changed after opening, so the stored choice differs from the one the editor started with.
    // The label of the "Reduced" row tells the user that it takes effect on reopening.
    editor.mPrefs.mGPUAcceleration.set(WYNUserPrefs::GPUAcceleration::Reduced);  // pending until reopened

    for (const bool choices : {false, true})
    {
        SCOPED_TRACE(choices);
        // The menu is kept in a variable because it owns the submenus, which the lambda below
        // looks up several times.
        const juce::PopupMenu menu = editor.buildSettingsMenu(choices);
        const auto rows = rowsOf(menu);
        // The order is alphabetical by the text shown. "Dark Mode" and "Enable Dark Mode" both
        // come third, so the two variants differ only in that row.
        const juce::StringArray expectedOrder{"Advanced Pane",        "Control Granularity",
                                              choices ? "Dark Mode" : "Enable Dark Mode",
                                              "Enable Hover Markers", "Enable Metering",
                                              "Enable Scroll Input",  "Enable Tooltips",
                                              "GPU Acceleration",     "Keyboard Focus",
                                              "Window Size"};
        const juce::StringArray order = texts(rows);
        EXPECT_EQ(order, expectedOrder);

        // Returns the rows of a submenu by its title. A title that is missing, or that belongs to
        // a plain item, gives an empty list, which then fails the comparison.
        const auto submenu = [&](const char* title) {
            for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
                if (it.getItem().text == title && it.getItem().subMenu != nullptr)
                    return rowsOf(*it.getItem().subMenu);
            return std::vector<MenuRow>{};
        };
        EXPECT_EQ(submenu("Control Granularity"),
                  (std::vector<MenuRow>{{136, "Standard", true, false}, {154, "Coarse", true, true}}));
        EXPECT_EQ(submenu("Advanced Pane"), (std::vector<MenuRow>{{66, "Closed in New Instances", true, true},
                                                                  {79, "Open in New Instances", true, false}}));
        EXPECT_EQ(submenu("Keyboard Focus"),
                  (std::vector<MenuRow>{{78, "Single-Click", true, true}, {92, "Double-Click", true, false}}));
        // The rows do not follow the choice numbers: "Enabled" comes first but is choice 1, 29 *
        // 30 / 2 + 1 = 436, while "Reduced" is choice 0, 28 * 29 / 2 = 406.
        EXPECT_EQ(submenu("GPU Acceleration"), (std::vector<MenuRow>{{436, "Enabled", true, false},
                                                                     {406, "Reduced (Reopen to Update)", true, true}}));
        EXPECT_EQ(submenu("Window Size"),
                  (std::vector<MenuRow>{{171, "Small (0.8x)", true, false},
                                        {190, "Standard (1.0x)", true, false},
                                        {210, "Large (1.2x)", true, false},
                                        {231, "Extra Large (1.4x)", true, false},
                                        {253, "XXL (2.0x)", true, false},
                                        MenuRow::separator(),
                                        {-1, "Custom (1.1x)", false, true}}));
        if (choices)
        {
            EXPECT_EQ(submenu("Dark Mode"), (std::vector<MenuRow>{
                                                {325, "Off", true, false}, {352, "On", true, true}, {380, "Auto", true, false}}));
        }
        else
        {
            // The single switch carries the id of the state it leads to: while dark mode is on it
            // has 325, the id of "Off" in the submenu. After setDarkMode(0) below it has 352, the
            // id of "On".
            const auto& row = rows[std::size_t(order.indexOf("Enable Dark Mode"))];
            // On: the switch turns it off.
            EXPECT_EQ(row, (MenuRow{325, "Enable Dark Mode", true, true}));
        }
    }
    // Dark mode off: the single switch turns it on.
    editor.setDarkMode(0);
    const auto rows = rowsOf(editor.buildSettingsMenu(false));
    const auto t = texts(rows);
    EXPECT_EQ(rows[std::size_t(t.indexOf("Enable Dark Mode"))], (MenuRow{352, "Enable Dark Mode", true, false}));
}

TEST_F(EditorMenu, SettingsTogglesAreTickedByTheirPreference)
{
    // Two preferences are on and two are off, so a tick taken from the wrong preference is likely
    // to show.
    setPreference(false, "Metering", 0);
    setPreference(false, "Scrolling", 1);
    setPreference(false, "Tooltips", 0);
    setPreference(false, "HoverMarkers", 1);
    auto& editor = open();
    const auto rows = rowsOf(editor.buildSettingsMenu());
    const auto t = texts(rows);
    // The id of these rows stays the same whether they are ticked or not, because the action flips
    // the current value. The dark-mode switch differs in this, since its id names the target
    // state.
    const std::pair<const char*, MenuRow> cases[] = {
        {"Enable Metering", {91, "Enable Metering", true, false}},
        {"Enable Scroll Input", {105, "Enable Scroll Input", true, true}},
        {"Enable Tooltips", {120, "Enable Tooltips", true, false}},
        {"Enable Hover Markers", {153, "Enable Hover Markers", true, true}},
    };
    for (const auto& [text, row] : cases)
    {
        ASSERT_GE(t.indexOf(text), 0) << text;
        EXPECT_EQ(rows[std::size_t(t.indexOf(text))], row);
    }
}

// ---- MIDI learn ------------------------------------------------------------------------------

TEST_F(EditorMenu, MidiLearnOnAndOffWithTheOverlay)
{
    auto& editor = open();
    // This control gives up taking the focus on a click while learning is on; Feedback is checked
    // beside it to show that the others keep doing so.
    auto& hq = *editor.mControls[WYNAudioProcessor::kHQMode];
    choose(Editor::kToggleMidiLearn);
    ASSERT_TRUE(editor.mMidiLearnActive);
    ASSERT_NE(editor.mMidiLearnOverlay, nullptr);
    auto& overlay = *editor.mMidiLearnOverlay;
    EXPECT_EQ(overlay.getParentComponent(), &editor.mContent);
    // JUCE paints children in order, so being last means lying in front of all controls.
    EXPECT_EQ(editor.mContent.getChildComponent(editor.mContent.getNumChildComponents() - 1), &overlay);
    EXPECT_EQ(overlay.getBounds(), editor.mContent.getLocalBounds());
    EXPECT_TRUE(overlay.isVisible());
    // Both flags start as true, so reading false afterwards proves that they were written. The
    // overlay covers the whole content, and clicks have to pass through it to the controls to be
    // learnt.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(editor.mSketchHost.mMidiLearnActive.load(), true);
    EXPECT_TRUE(hq.mMidiLearnMode);
    EXPECT_FALSE(hq.getMouseClickGrabsKeyboardFocus());
    EXPECT_TRUE(editor.mControls[kFeedback]->getMouseClickGrabsKeyboardFocus());
    EXPECT_TRUE(editor.mBannerToolbar->item(19).getPainter()->animation(1).isRunning());

    // The frame follows the content when the pane opens.
    editor.setAdvancedPaneOpen(true, false);
    // Opening the pane changes the size of the content, and the overlay has to be resized along
    // with it.
    EXPECT_EQ(overlay.getBounds(), editor.mContent.getLocalBounds());

    // The menu's learn item is ticked while the mode is on.
    const auto rows = rowsOf(editor.buildMidiLearnMenu());
    EXPECT_EQ(rows.back(), (MenuRow{435, juce::String::fromUTF8("MIDI Learn…"), true, true}));

    choose(Editor::kToggleMidiLearn);
    EXPECT_FALSE(editor.mMidiLearnActive);
    EXPECT_EQ(editor.mMidiLearnOverlay, nullptr);
    // The editor has given up the overlay by now, so only its address is compared here; nothing
    // may be read through the reference any more.
    EXPECT_EQ(editor.mContent.getIndexOfChildComponent(&overlay), -1);
    EXPECT_FALSE(editor.mSketchHost.mMidiLearnActive.load());
    EXPECT_FALSE(hq.mMidiLearnMode);
    EXPECT_TRUE(hq.getMouseClickGrabsKeyboardFocus());
}

TEST_F(EditorMenu, MidiLearnArmsTheProcessorForTheFocusedControl)
{
    auto& editor = open();
    // The parameter to learn is the focused one, so it is set before the mode is switched on. No
    // mouse or keyboard focus is needed.
    editor.mSketchHost.mFocusedParameter.set(kFeedback);
    editor.setMidiLearnActive(true);
    processor().prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    // A new AudioBuffer has undefined contents, so it is silenced before it is processed.
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 100), 0);
    processor().processBlock(buffer, midi);
    // The learnt map reaches the plug-in state through the message thread.
    tickUntil([&] {
        // The lock is taken anew for each poll and released in between, which lets the message
        // thread store the map.
        auto lock = processor().lockState();
        return !processor().pluginState().getMidiMap().empty();
    });
    auto lock = processor().lockState();
    const MidiMap learnt = processor().pluginState().getMidiMap();
    ASSERT_EQ(learnt.size(), 1u);
    // The key is made of the message type and controller number; the controller's value of 100
    // plays no part in it.
    EXPECT_EQ(learnt.begin()->first, (MidiMap::key_type{MidiMessageType::Controller, 21}));
    EXPECT_EQ(learnt.begin()->second, kFeedback);
}

TEST_F(EditorMenu, MidiLearnMenuListsTheMapAndRemovesMappings)
{
    using T = MidiMessageType;
    const MidiMap map{{{T::Controller, 74}, 16}, {{T::Note, 60}, 2}, {{T::PitchBend, -1}, 18}};
    {
        // The map is stored before the editor is opened, so the editor starts with it. The braces
        // release the lock before open() runs.
        auto lock = processor().lockState();
        processor().pluginState().setMidiMap(map);
    }
    auto& editor = open();
    processor().prepareToPlay(48000.0, 64);
    const juce::PopupMenu menu = editor.buildMidiLearnMenu();
    const auto rows = rowsOf(menu);
    // "Clear All" and the mapping rows have id -1, which decodes to no action; each of them works
    // through its own callback instead. Only the learn item goes through the shared result
    // handler.
    const std::vector<MenuRow> expected = {
        {-1, "Clear All", true, false},
        MenuRow::submenu("Mapped (3) "),
        MenuRow::separator(),
        {435, juce::String::fromUTF8("MIDI Learn…"), true, false},
    };
    ASSERT_EQ(rows, expected);
    // Points into the menu built above, which must therefore stay alive while it is used. The
    // callbacks are copied out and can be called on their own.
    const juce::PopupMenu* mapped = nullptr;
    std::function<void()> clearAll;
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        if (it.getItem().subMenu != nullptr)
            mapped = it.getItem().subMenu.get();
        if (it.getItem().text == "Clear All")
            clearAll = it.getItem().action;
    }
    ASSERT_NE(mapped, nullptr);
    ASSERT_TRUE(clearAll);
    const auto mappedRows = rowsOf(*mapped);
    // The rows follow the order of the map's keys, with pitch bend first, and not the order in
    // which the map was written above. Each text joins the source and the parameter's name.
    const std::vector<MenuRow> expectedMapped = {
        {-1, "Pitch Bend: Mix", true, true},
        {-1, "CC #74: Feedback", true, true},
        {-1, "Note C4: A: Time", true, true},
    };
    ASSERT_EQ(mappedRows, expectedMapped);

    // Choosing "CC #74" removes that mapping only; the processor stops applying it.
    std::function<void()> removeCC;
    for (juce::PopupMenu::MenuItemIterator it(*mapped, false); it.next();)
        if (it.getItem().text.startsWith("CC #74"))
            removeCC = it.getItem().action;
    ASSERT_TRUE(removeCC);
    // Calls the callback directly, as JUCE would when the row is chosen.
    removeCC();
    {
        auto lock = processor().lockState();
        const MidiMap stored = processor().pluginState().getMidiMap();
        EXPECT_EQ(stored, (MidiMap{{{T::Note, 60}, 2}, {{T::PitchBend, -1}, 18}}));
    }
    // The editor keeps its own copy of the map, which has to shrink together with the stored one.
    EXPECT_EQ(editor.mMidiMap.size(), 2u);

    auto* feedback = processor().getParameterByIndex(16);
    auto* mix = processor().getParameterByIndex(18);
    // A starting point away from the top, so that a controller value of 127 would visibly move
    // Feedback if the mapping were still active.
    feedback->setValueNotifyingHost(0.3f);
    const float feedbackBefore = feedback->getSnappedValue();
    const float mixBefore = mix->getSnappedValue();
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, 127), 0);
    // Pitch bend is still mapped to Mix. Its change proves that the block was processed and the
    // remaining mappings work, so the unchanged Feedback is due to the removal.
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 1);
    processor().processBlock(buffer, midi);
    EXPECT_EQ(feedback->getSnappedValue(), feedbackBefore);
    EXPECT_NE(mix->getSnappedValue(), mixBefore);

    // Removing a source that has gone already changes nothing; "Clear All" empties the map,
    // stored as an empty JSON array.
    removeCC();
    EXPECT_EQ(editor.mMidiMap.size(), 2u);
    clearAll();
    // Taken only after clearAll() has finished, and held to the end for the two reads that follow.
    auto lock = processor().lockState();
    EXPECT_TRUE(processor().pluginState().getMidiMap().empty());
    EXPECT_EQ(processor().pluginState().getStateElement().getStringAttribute("MidiMap"), "[]");
}

// With nothing mapped there is no "Clear All" row, while the submenu stays and shows a count of 0,
// so the learn item is in the last row either way.
TEST_F(EditorMenu, EmptyMidiLearnMenu)
{
    auto& editor = open();
    const auto rows = rowsOf(editor.buildMidiLearnMenu());
    const std::vector<MenuRow> expected = {
        MenuRow::submenu("Mapped (0) "),
        MenuRow::separator(),
        {435, juce::String::fromUTF8("MIDI Learn…"), true, false},
    };
    EXPECT_EQ(rows, expected);
}
