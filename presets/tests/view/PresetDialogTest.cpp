// The preset dialogs with a small host that plays the editor's part: it builds the requested
// dialog, opens the ones a dialog asks for on top and closes as many levels as a dialog asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "presets/WYNPresetFiles.h"
#include "presets/WYNPresetModal.h"
#include "presets/tests/view/BrowserTestSupport.h"

using namespace browser_test;

namespace
{
// The editor's side of the dialogs: a stack of open requests, newest last.
class Host : public WYNSignals::Trackable
{
public:
    explicit Host(std::shared_ptr<WYNPresetController> controller) : mController(std::move(controller)) {}

    // Runs both for a test and as the slot of a dialog's own request, so Replace asked for by Save
    // lands here too. A kind that builds no dialog leaves the stack as it was. An exception from
    // the creation passes to the caller before anything is pushed.
    void open(WYNModalSettings settings)
    {
        auto dialog = WYNPresetModal::create(mController, "https://tovarine.com/kl52?v=1", settings, mValues);
        if (dialog == nullptr)
            return;
        // Connected before the dialog can be used, so a dialog opened on top of another gets the
        // same treatment as the first one and can itself close several levels.
        dialog->dismissRequested.connect(this, &Host::dismiss);
        dialog->modalRequested.connect(this, &Host::open);
        // No window holds the dialog here, so its size has to be given by hand. Tests that need
        // other heights call setSize again on the open dialog.
        dialog->setSize(500, 308);
        stack.push_back(dialog);
    }
    // Notes the number asked for before closing anything, so a test sees the request even where
    // the stack is shorter. With Save below Replace and a request for 2, Replace is popped first,
    // then Save, and the stack is empty.
    void dismiss(int levels)
    {
        dismissed.push_back(levels);
        // A dialog asks from inside its own signal: it is released later, never while it emits.
        for (int i = 0; i < levels && !stack.empty(); ++i)
        {
            // The move to this list keeps a reference to the dialog, so one taken by a test stays
            // usable after the dialog has closed, as where d.message() is read after confirm.
            closed.push_back(stack.back());
            stack.pop_back();
        }
    }
    // The stack must not be empty: back() on an empty vector is undefined. Tests that may have
    // closed the dialog check the stack instead.
    WYNPresetModal& top() { return *stack.back(); }

    // Tests clear this themselves between cases. That releases the dialogs at once, without
    // passing through closed, so it is done only when no dialog is emitting.
    std::vector<std::shared_ptr<WYNPresetModal>> stack;
    // One entry for each request, in order, kept for the whole test: two deletes give {1, 1}. A
    // loop that expects a single entry has to clear it first.
    std::vector<int> dismissed;
    std::vector<std::shared_ptr<WYNPresetModal>> closed;
    // Handed to each dialog on creation. SetUp fills it with the parameter defaults, so a preset
    // saved by a test has defined values.
    WYNPresetController::PlainValues mValues{};

private:
    std::shared_ptr<WYNPresetController> mController;
};

// Builds the smallest request for a kind. An empty uuid leaves the key out altogether instead of
// storing an empty text, which is what the test for a missing uuid depends on.
WYNModalSettings request(int kind, const juce::String& uuid = {})
{
    WYNModalSettings s(kind);
    if (uuid.isNotEmpty())
        s.values[WYNPresetModal::kKeyUuid] = uuid;
    return s;
}

// Keeps its own hold on the controller next to the host's, so tests can look into the store after
// a dialog has written to it and closed.
class PresetDialog : public BrowserHome
{
protected:
    void SetUp() override
    {
        BrowserHome::SetUp();
        controller = makeController();
        // The host takes a copy of the controller pointer, so the controller has to exist by now.
        host = std::make_unique<Host>(controller);
        for (std::size_t i = 0; i < parameterCount; ++i)
            host->mValues[i] = parameterSpecs[i].mDefaultValue;
    }
    void TearDown() override
    {
        // The host goes first, because its open and closed dialogs were made with the controller.
        // The base class tears down last, when nothing built by this fixture is left.
        host.reset();
        controller.reset();
        BrowserHome::TearDown();
    }
    WYNPresetSaveModal& save()
    {
        host->open(request(WYNPresetModal::kSave));
        // The reference form of the cast throws std::bad_cast if the top dialog is of another
        // type, so a wrong dialog ends the test here and not at a later field access.
        return dynamic_cast<WYNPresetSaveModal&>(host->top());
    }
    // Return typed in the dialog runs its confirm.
    void confirm(WYNPresetModal& d) { EXPECT_TRUE(d.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); }

    std::shared_ptr<WYNPresetController> controller;
    std::unique_ptr<Host> host;
};
}  // namespace

TEST_F(PresetDialog, EveryKindHasItsTitleAndButtons)
{
    struct Case
    {
        int kind;
        juce::String uuid;
        juce::String title;
        std::string confirm;
    };
    // The curly quotes are spelled as UTF-8 bytes. In the last row the literal is split before F2
    // because a hex escape takes every hex digit that follows: unsplit, F and 2 would become part
    // of the escape. U and N are no hex digits, so the other titles need no split. An unknown uuid
    // on Delete gives the name None.
    const Case cases[] = {
        {WYNPresetModal::kSave, {}, "Create New Preset", "Save"},
        {WYNPresetModal::kUpdate, "u-2", juce::String::fromUTF8("Update \xE2\x80\x9CU2\xE2\x80\x9D"), "Save"},
        {WYNPresetModal::kEdit, "u-3", juce::String::fromUTF8("Edit \xE2\x80\x9CU3\xE2\x80\x9D"), "Save"},
        {WYNPresetModal::kDelete, "u-1", juce::String::fromUTF8("Delete \xE2\x80\x9CU1\xE2\x80\x9D?"), "Delete"},
        {WYNPresetModal::kDelete, "gone", juce::String::fromUTF8("Delete \xE2\x80\x9CNone\xE2\x80\x9D?"), "Delete"},
        {WYNPresetModal::kReplace, "f-2", juce::String::fromUTF8("Replace \xE2\x80\x9C" "F2\xE2\x80\x9D?"), "Replace"},
    };
    for (const auto& c : cases)
    {
        host->open(request(c.kind, c.uuid));
        // Stops the test if no dialog was built, since top() below needs one.
        ASSERT_EQ(host->stack.size(), 1u);
        auto& d = host->top();
        EXPECT_EQ(d.titleText(), c.title);
        const auto button = d.confirmButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getNumStates(), 2u);
        // The ids number the buttons: 0 for the confirming one, 1 for Cancel.
        EXPECT_EQ(button->getId(), 0u);
        EXPECT_EQ(d.cancelButton()->getId(), 1u);
        // The title block is laid out at 280 and is taller than its 12-pixel margin.
        EXPECT_EQ(d.title()->getWidth(), 280);
        EXPECT_GT(d.title()->getHeight(), 12);
        // None of these dialogs is confirmed or cancelled, so nothing else would take it off the
        // stack, and the next case expects exactly one.
        host->stack.clear();
    }
    // A kind outside 0..4 builds nothing; a request without a kind or a needed uuid throws.
    host->open(request(7));
    EXPECT_TRUE(host->stack.empty());
    WYNModalSettings none;
    EXPECT_THROW(host->open(none), std::runtime_error);
    EXPECT_THROW(host->open(request(WYNPresetModal::kEdit)), std::runtime_error);
    // Edit differs from Delete here: Delete opens for a uuid no preset has, while Edit refuses to
    // be built at all.
    EXPECT_THROW(host->open(request(WYNPresetModal::kEdit, "gone")), std::runtime_error);
}

TEST_F(PresetDialog, AnEmptyNameIsRefusedWithItsMessageAndTheDialogStays)
{
    // The whole text of the file is kept, not just the names, so that even a rewrite with the same
    // presets in another form would be noticed.
    const auto before = WYNPresetFiles::readText(userFile());
    // Three ways of being empty: nothing typed, blanks alone, and blanks mixed with control
    // characters. The last two count as empty only because the name is cleaned before it is
    // checked.
    for (const char* typed : {"", "   ", "\t\x01\x02  "})
    {
        auto& d = save();
        // The text is put straight into the editor, in place of typing it key by key.
        d.nameField->mEditor->mText = juce::String::fromUTF8(typed);
        confirm(d);
        EXPECT_EQ(d.message(), "Preset name is required") << typed;
        EXPECT_GT(d.messageBlock()->getHeight(), 18);
        EXPECT_TRUE(host->dismissed.empty());
        EXPECT_EQ(host->stack.size(), 1u);
        // A refused dialog stays open, so it has to be removed here before the next text is tried
        // in a fresh one.
        host->stack.clear();
    }
    EXPECT_EQ(WYNPresetFiles::readText(userFile()), before);
}

TEST_F(PresetDialog, SavingCleansTheNameStoresThePresetAndClosesOneLevel)
{
    auto& d = save();
    // Blanks at both ends go and so does the control character, while the single blank between the
    // words stays: the result is "Dark Room".
    d.nameField->mEditor->mText = juce::String::fromUTF8("  Dark\x07 Room  ");
    d.notesField->mEditor->mText = "long tail";
    d.nameField->mEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));  // passed on by the field
    d.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // Two Returns were sent, one to the field and one to the dialog, and together they must come
    // to one save. A second save would show as another entry here or another name in the file.
    EXPECT_EQ(host->dismissed, std::vector<int>{1});
    EXPECT_TRUE(host->stack.empty());
    // A new preset is added behind the existing ones, and their order does not change.
    const auto names = userFileNames();
    EXPECT_EQ(names, (std::vector<std::string>{"U1", "U2", "U3", "U4", "Dark Room"}));
    // The saved preset is the current one, with its note.
    const auto recorded = controller->getLastPresetRecorded();
    EXPECT_EQ(controller->getPresetNameForUuid(recorded), "Dark Room");
    EXPECT_EQ(controller->getPresetNoteForUuid(recorded).get(), "long tail");
}

TEST_F(PresetDialog, ANameCapAndTheDefaultChoiceApply)
{
    auto& d = save();
    // 300 characters are over the limit. The name is cut to kMaxNameLength and saved, not refused
    // with a message.
    d.nameField->mEditor->mText = juce::String::repeatedString("n", 300);
    // State 1 is the ticked box. It is read back on the next line so that a failure to tick it is
    // not mistaken for a save that ignored the choice.
    d.makeDefault->mComponent->setState(1, false);
    ASSERT_EQ(d.makeDefault->mComponent->getCurrentState(), 1u);
    confirm(d);
    ASSERT_EQ(host->dismissed, std::vector<int>{1});
    // Looked up by uuid after the save, since both the name and the default are checked at the
    // preset's place in the merged list. The validity check has to come before get().
    const auto saved = controller->findPresetIndex(controller->getLastPresetRecorded());
    ASSERT_TRUE(saved.isValid());
    EXPECT_EQ(controller->mPresets[saved.get()].name.length(), WYNPresetModal::kMaxNameLength);
    EXPECT_EQ(controller->mDefaultIndex, saved.get());
}

// Confirming Save with a name already in use writes nothing yet. It asks for a Replace dialog,
// which the host puts on top, and confirming that one does the write and asks for two levels, its
// own and the Save dialog below.
TEST_F(PresetDialog, SavingUnderAnExistingNameOpensReplaceWhichClosesBothLevels)
{
    auto& d = save();
    d.nameField->mEditor->mText = "U3";
    d.notesField->mEditor->mText = "replaced";
    confirm(d);
    ASSERT_EQ(host->stack.size(), 2u);
    auto& replace = host->top();
    EXPECT_EQ(replace.titleText(), juce::String::fromUTF8("Replace \xE2\x80\x9CU3\xE2\x80\x9D?"));
    // The Save dialog has not asked to be closed: it waits underneath in case Replace is
    // cancelled.
    EXPECT_TRUE(host->dismissed.empty());
    confirm(replace);
    EXPECT_EQ(host->dismissed, std::vector<int>{2});
    EXPECT_TRUE(host->stack.empty());
    // U3 keeps its third place, so the preset was overwritten where it stood and not removed and
    // added at the end. The next check finds the new note under the old uuid.
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
    EXPECT_EQ(controller->getPresetNoteForUuid("u-3").get(), "replaced");
}

TEST_F(PresetDialog, CancellingReplaceReturnsToTheSaveDialog)
{
    auto& d = save();
    d.nameField->mEditor->mText = "U1";
    confirm(d);
    ASSERT_EQ(host->stack.size(), 2u);
    host->top().cancel();
    // Cancel asks for one level where confirming asks for two, so only Replace goes and the name
    // can still be changed.
    EXPECT_EQ(host->dismissed, std::vector<int>{1});
    ASSERT_EQ(host->stack.size(), 1u);
    EXPECT_NE(dynamic_cast<WYNPresetSaveModal*>(&host->top()), nullptr);
}

TEST_F(PresetDialog, DeleteRemovesExactlyThatPreset)
{
    host->open(request(WYNPresetModal::kDelete, "u-2"));
    confirm(host->top());
    EXPECT_EQ(host->dismissed, std::vector<int>{1});
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U3", "U4"}));
    // The uuid is gone from the controller's list as well as from the file.
    EXPECT_FALSE(controller->findPresetIndex("u-2").isValid());
    // A uuid no preset has deletes nothing and still closes.
    host->open(request(WYNPresetModal::kDelete, "gone"));
    confirm(host->top());
    EXPECT_EQ(host->dismissed, (std::vector<int>{1, 1}));
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U3", "U4"}));
}

TEST_F(PresetDialog, EditRenamesAndMovesTheDefaultWhenItIsCleared)
{
    // Made the default first, so that the dialog opens with its box ticked and there is something
    // to clear.
    ASSERT_TRUE(controller->setDefaultPreset(controller->findPresetIndex("u-2").get()));
    host->open(request(WYNPresetModal::kEdit, "u-2"));
    auto& d = dynamic_cast<WYNPresetEditModal&>(host->top());
    EXPECT_EQ(d.nameField->mEditor->getText(), "U2");
    EXPECT_EQ(d.nameField->mEditor->getCaretPosition(), 0);
    EXPECT_EQ(d.notesField->mEditor->getText(), "warm and wide");
    EXPECT_EQ(d.makeDefault->mComponent->getCurrentState(), 1u);
    // The blanks around the new name are dropped, as they are when saving. The preset keeps its
    // second place in the file.
    d.nameField->mEditor->mText = " Second ";
    d.makeDefault->mComponent->setState(0, false);
    confirm(d);
    EXPECT_EQ(host->dismissed, std::vector<int>{1});
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "Second", "U3", "U4"}));
    // The default went back to the first factory preset.
    EXPECT_EQ(controller->mPresets.at(controller->mDefaultIndex).uuid, "f-1");
}

// The name stays U3, which the preset itself already has. That must neither be refused nor open a
// Replace dialog, so the message and the stack are both checked to be empty.
TEST_F(PresetDialog, EditWithOnlyMakeDefaultChangedSetsTheDefaultAndWritesNoName)
{
    // The order matters: the first pass makes u-3 the default, and the second relies on that to
    // find the box ticked. The box opens at 1 - chosen, so at 0 and then at 1.
    for (const unsigned chosen : {1u, 0u})
    {
        host->open(request(WYNPresetModal::kEdit, "u-3"));
        auto& d = dynamic_cast<WYNPresetEditModal&>(host->top());
        ASSERT_EQ(d.makeDefault->mComponent->getCurrentState(), 1u - chosen);
        d.makeDefault->mComponent->setState(chosen, false);
        confirm(d);
        EXPECT_TRUE(d.message().isEmpty()) << d.message();
        // The list is not cleared between the passes, so it holds one entry after the first and
        // two after the second.
        ASSERT_EQ(host->dismissed.size(), chosen == 1u ? 1u : 2u);
        EXPECT_TRUE(host->stack.empty());
        const auto& defaultPreset = controller->mPresets.at(controller->mDefaultIndex);
        // Cleared again, the default goes back to the first factory preset.
        EXPECT_EQ(defaultPreset.uuid, chosen == 1u ? "u-3" : "f-1");
        EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
    }
}

// A factory preset cannot be overwritten, so replacing it stores a user preset of the same name.
// The tick made in the Save dialog has to reach the write through the Replace dialog in between.
TEST_F(PresetDialog, ReplacingAFactoryPresetWithMakeDefaultMakesTheCopyTheDefault)
{
    auto& d = save();
    d.nameField->mEditor->mText = "F2";
    d.makeDefault->mComponent->setState(1, false);
    confirm(d);
    ASSERT_EQ(host->stack.size(), 2u);
    confirm(host->top());
    EXPECT_EQ(host->dismissed, std::vector<int>{2});
    const auto& defaultPreset = controller->mPresets.at(controller->mDefaultIndex);
    EXPECT_EQ(defaultPreset.name, "F2");
    // The name alone proves nothing, since both presets are called F2. The source kind and the
    // uuid tell the copy from the factory preset.
    EXPECT_EQ(defaultPreset.sourceKind, WYNPresetController::kUser);
    EXPECT_NE(defaultPreset.uuid, "f-2");
    EXPECT_EQ(defaultPreset.uuid, controller->getLastPresetRecorded()) << "the copy just stored";
    // The factory preset itself is still there, and not the default.
    const auto factory = controller->findPresetIndex("f-2");
    ASSERT_TRUE(factory.isValid());
    EXPECT_NE(factory.get(), controller->mDefaultIndex);
}

// The default is the user's choice: saving over the preset that is the default, with Make Default
// left unticked (as the Save dialog starts), keeps the default on the preset that replaced it, a
// user preset or the user's copy of a factory preset. Another preset replaced leaves it alone.
TEST_F(PresetDialog, ReplacingTheDefaultPresetKeepsTheReplacementTheDefault)
{
    struct Case
    {
        const char* defaultUuid;
        const char* savedName;
        bool followsTheReplacement;  // else the default stays where it was
    };
    // The cases share one store, so each begins with what the one before left: by the third, the
    // user file also holds a copy of F2. That case then checks that replacing U3 does not draw the
    // default away from u-2.
    for (const Case c : {Case{"u-2", "U2", true}, Case{"f-2", "F2", true}, Case{"u-2", "U3", false}})
    {
        SCOPED_TRACE(std::string(c.defaultUuid) + " <- " + c.savedName);
        // Searched anew in each case, because the saves before it may have moved presets to other
        // places in the list.
        const auto chosen = controller->findPresetIndex(c.defaultUuid);
        ASSERT_TRUE(chosen.isValid());
        controller->setDefaultPreset(chosen.get());
        ASSERT_EQ(controller->mPresets.at(controller->mDefaultIndex).uuid, c.defaultUuid);
        // Otherwise the second case would find {2, 2} where it expects a single 2.
        host->dismissed.clear();
        auto& d = save();
        d.nameField->mEditor->mText = c.savedName;
        ASSERT_EQ(d.makeDefault->mComponent->getCurrentState(), 0u);
        confirm(d);
        ASSERT_EQ(host->stack.size(), 2u);
        confirm(host->top());
        EXPECT_EQ(host->dismissed, std::vector<int>{2});
        const auto& now = controller->mPresets.at(controller->mDefaultIndex);
        if (c.followsTheReplacement)
        {
            EXPECT_EQ(now.name, c.savedName);
            EXPECT_EQ(now.sourceKind, WYNPresetController::kUser);
            EXPECT_EQ(now.uuid, controller->getLastPresetRecorded()) << "the preset just stored";
        }
        else
        {
            EXPECT_EQ(now.uuid, c.defaultUuid);
        }
        // Failed EXPECT checks do not stop the loop, so a dialog left open by one case is removed
        // before the next counts the stack.
        host->stack.clear();
    }
}

TEST_F(PresetDialog, AFailingStoreOperationShowsItsFailureAndKeepsTheDialog)
{
    // Makes each write fail from here on without touching the disk. The controller's real writer
    // is not put back, so no later step in this test can store anything.
    controller->mWriter = [](const std::filesystem::path&, const std::string&) { return false; };
    auto& d = save();
    d.nameField->mEditor->mText = "New one";
    confirm(d);
    // What failed, which file, and that it was left as it was.
    const std::string why = ". The presets file " + controller->userFile().string() + " could not be written. It was left unchanged.";
    EXPECT_EQ(d.message().toStdString(), "The preset could not be saved" + why);
    host->stack.clear();
    const std::pair<int, const char*> cases[] = {
        {WYNPresetModal::kUpdate, "The preset could not be updated"},
        {WYNPresetModal::kEdit, "The preset could not be changed"},
        {WYNPresetModal::kDelete, "The preset could not be deleted"},
    };
    // Each kind has its own first sentence, followed by the same reason. The dialog must still be
    // on the stack to have its message read, which also shows that it did not close.
    for (const auto& [kind, message] : cases)
    {
        host->open(request(kind, "u-1"));
        // A new name, so that Edit has something to write.
        if (auto* edit = dynamic_cast<WYNPresetEditModal*>(&host->top()))
            edit->nameField->mEditor->mText = "U1 renamed";
        confirm(host->top());
        EXPECT_EQ(host->top().message().toStdString(), message + why);
        host->stack.clear();
    }
    // Built by hand with the values a Replace needs besides the uuid. Without them it would be
    // turned down before reaching the writer, with another message. The note is empty but present.
    WYNModalSettings replace = request(WYNPresetModal::kReplace, "u-1");
    replace.values[WYNPresetModal::kKeyName] = "U1";
    replace.values[WYNPresetModal::kKeyNote] = "";
    replace.values[WYNPresetModal::kKeyMakeDefault] = false;
    host->open(replace);
    confirm(host->top());
    EXPECT_EQ(host->top().message().toStdString(), "The preset could not be replaced" + why);
    // Checked once at the end, for all five kinds of dialog tried above.
    EXPECT_TRUE(host->dismissed.empty());
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
}

TEST_F(PresetDialog, ASaveRefusedForADamagedFileSaysWhichFileAndThatItWasLeftUnchanged)
{
    const std::filesystem::path file = controller->userFile();
    const std::string damaged = "{\"KL3X\": {\"sections\": [\n";
    {
        // The inner block closes the stream, so the text is in the file before the dialog reads
        // it. Binary mode keeps the line end as one character on every platform, which the
        // comparison at the end needs.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    auto& d = save();
    d.nameField->mEditor->mText = "New one";
    confirm(d);
    EXPECT_EQ(d.message().toStdString(), "The preset could not be saved. The presets file " + file.string()
                               + " is damaged (not JSON at line 2, column 1). It was left unchanged.");
    EXPECT_TRUE(host->dismissed.empty());
    EXPECT_EQ(WYNPresetFiles::readText(file), damaged);
}

TEST_F(PresetDialog, ALongMessageKeepsTheTitleFieldsAndButtonsInsideTheDialog)
{
    // The path is one long run without blanks and the reason is many short words, so the message
    // has both text that is hard to break and text that wraps easily.
    juce::String path = "/tmp";
    for (int i = 0; i < 12; ++i)
        path << "/a_folder_with_a_rather_long_name_" << i;
    juce::String reason;
    for (int i = 0; i < 60; ++i)
        reason << "a reason that goes on ";
    const juce::String longMessage = "The preset could not be saved. The presets file " + path + " is damaged (" + reason + ").";
    const juce::String ellipsis = juce::String::charToString(0x2026);
    for (const int height : {250, 308, 360, 600})
    {
        SCOPED_TRACE(height);
        auto& d = save();
        d.setSize(500, height);
        d.showMessage(longMessage);
        // message() keeps the full text while shownMessage() gives the part that has room, so
        // nothing is lost when the dialog is later made taller.
        EXPECT_EQ(d.message(), longMessage);
        EXPECT_TRUE(d.shownMessage().endsWith(ellipsis)) << d.shownMessage();
        // Without its ellipsis and the blanks before it, the shown text must be an unchanged
        // beginning of the message.
        EXPECT_TRUE(longMessage.startsWith(d.shownMessage().dropLastCharacters(1).trimEnd())) << d.shownMessage();
        for (const auto& row : d.rows())
        {
            const auto bounds = row->getBoundsInParent();
            EXPECT_GE(bounds.getY(), 0) << bounds.toString();
            EXPECT_LE(bounds.getBottom(), height) << bounds.toString();
        }
        // A taller dialog shows more of it, laid out again when its size changes.
        const juce::String shorter = d.shownMessage();
        d.setSize(500, height + 100);
        EXPECT_GT(d.shownMessage().length(), shorter.length());
        // A short message after a long one must be shown whole, with nothing left over from the
        // earlier cut.
        d.showMessage(juce::String(WYNPresetModal::kNameRequired));
        EXPECT_EQ(d.shownMessage(), juce::String(WYNPresetModal::kNameRequired));
        host->stack.clear();
    }
}

// Needs no dialog, since the function is static: it takes the text, a width to wrap at and the
// height there is room for.
TEST(PresetDialogText, FittedTextIsTheLongestStartThatFits)
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "word" << i << " ";
    const juce::String ellipsis = juce::String::charToString(0x2026);
    struct Case
    {
        juce::String text;
        float room;
        bool whole;
    };
    // A room of 0 means no limit and gives the text back whole. A room of 1 is a real limit that
    // is too low for a line, and even then some shortened text with an ellipsis comes back.
    const Case cases[] = {{"Short", 100.0f, true}, {text, 0.0f, true}, {text, 1000.0f, true}, {text, 40.0f, false},
                          {text, 1.0f, false}};
    for (const Case& c : cases)
    {
        const juce::String fitted = WYNPresetModal::fittedText(c.text, 260.0f, c.room);
        if (c.whole)
        {
            EXPECT_EQ(fitted, c.text) << c.room;
            continue;
        }
        EXPECT_TRUE(fitted.endsWith(ellipsis)) << fitted;
        EXPECT_TRUE(c.text.startsWith(fitted.dropLastCharacters(1))) << fitted;
        // Strictly shorter, with the ellipsis counted, so adding it never makes up for what was
        // cut.
        EXPECT_LT(fitted.length(), c.text.length());
    }
    // More room shows more.
    EXPECT_LT(WYNPresetModal::fittedText(text, 260.0f, 20.0f).length(),
              WYNPresetModal::fittedText(text, 260.0f, 60.0f).length());
}

// A Replace without its values can be opened. They are missed only on confirming, which gives a
// message in the dialog and no exception, unlike an Edit without a uuid.
TEST_F(PresetDialog, AReplaceRequestMissingAValueStaysOpenAndWritesNothing)
{
    host->open(request(WYNPresetModal::kReplace, "u-1"));  // no name, note or default choice
    confirm(host->top());
    EXPECT_TRUE(host->dismissed.empty());
    EXPECT_FALSE(host->top().message().isEmpty());
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"}));
}

TEST_F(PresetDialog, TabFollowsTheDialogsOrderAndWraps)
{
    auto& d = save();
    const auto& order = d.focusOrder();
    // Must stop the test on failure, because the lines below index up to 5.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], d.nameField->mEditor);
    EXPECT_EQ(order[1], d.notesField->mEditor);
    EXPECT_EQ(order[2], d.makeDefault->mComponent);
    EXPECT_EQ(order[3], d.urlField->mEditor);
    EXPECT_EQ(order[4], d.confirmButton());
    EXPECT_EQ(order[5], d.cancelButton());
    auto traverser = d.createKeyboardFocusTraverser();
    // Tab from Cancel, the last, leads to the name field, and going back from the name field leads
    // to Cancel.
    EXPECT_EQ(traverser->getNextComponent(order[5].get()), order[0].get());
    EXPECT_EQ(traverser->getPreviousComponent(order[0].get()), order[5].get());
    EXPECT_EQ(traverser->getNextComponent(order[1].get()), order[2].get());
    EXPECT_EQ(traverser->getDefaultComponent(&d), order[0].get());
    // The URL cannot be edited and is selected as a whole on focus.
    EXPECT_TRUE(d.urlField->mEditor->mReadOnly);
    EXPECT_TRUE(d.urlField->mEditor->mSelectAllOnFocus);
    EXPECT_EQ(d.urlField->mEditor->getText(), "https://tovarine.com/kl52?v=1");
}

TEST_F(PresetDialog, TheUpdateExplanationJoinsItsPieces)
{
    host->open(request(WYNPresetModal::kUpdate, "u-1"));
    auto& d = host->top();
    bool found = false;
    // The explanation has no accessor of its own, so it is found among the rows as the text block
    // that is neither the title nor the message.
    for (const auto& row : d.rows())
        if (auto* block = dynamic_cast<WYNTextBlock*>(row.get()); block != nullptr && block != d.title().get() &&
                                                                  block != d.messageBlock().get())
        {
            const auto painter = std::dynamic_pointer_cast<WYNTextBlock::Painter>(block->getScaffold()->loadPainter());
            ASSERT_NE(painter, nullptr);
            // Takes a shared hold on the paragraph in one atomic step, so it stays alive while its
            // text is read even if the painter is given another.
            const auto p = std::atomic_load(&painter->paragraph);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getText(), "Copy and paste this URL into any\nKL52 to instantly set all controls to this preset. ");
            found = true;
        }
    // Without this the test would pass when no such block exists, since the checks in the loop
    // would not run.
    EXPECT_TRUE(found);
    confirm(d);
    EXPECT_EQ(host->dismissed, std::vector<int>{1});
}
