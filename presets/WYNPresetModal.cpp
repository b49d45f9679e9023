/*
 * Builds the five preset dialogs as forms of stacked rows and runs the store operation behind
 * each. A dialog's constructor adds its rows in display order and ends with finish; a click on the
 * first button or the Return key then goes through runConfirm to that dialog's confirm. The
 * confirm methods clean the input, call the controller, and either show a message and stay open or
 * settle the default preset and emit dismissRequested with the number of levels to close. Save can
 * instead emit modalRequested, which hands a name clash over to the Replace dialog. The message
 * row is refitted to the height the other rows leave whenever the form is resized or a new message
 * is set.
 */
#include "presets/WYNPresetModal.h"

#include <algorithm>
#include <stdexcept>

#include "controls/WYNColourIds.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextEditor.h"
#include "ui/text/WYNTextHelpers.h"
#include "presets/WYNPresetFiles.h"
#include "productdef/WYProductConstants.h"

namespace
{
constexpr int kTitleWidth = 280;
// The page that explains copying and pasting settings URLs.
const std::string kURLHelpPage = productWebPage + "/help/preset-urls";

// Opaque white text. The size is the third argument here but the last one of WYNTextStyle, so keep
// the two orders apart when adding a parameter.
WYNTextStyle whiteStyle(int font, float size, int alignment)
{
    return WYNTextStyle(font, 0xffffffff, alignment, 0xff111111, 0, size);
}

// Shared by the measuring in fittedText and the drawing in fitMessage: if the two used different
// styles, a message measured as fitting could come out taller than its room.
WYNTextStyle messageStyle()
{
    return whiteStyle(1, 14.0f, 1);
}

// Height of the paragraph the block's painter currently holds, so publish the block first. Gives 0
// when the painter is of another type or has no paragraph yet.
float paragraphHeight(const WYNTextBlock& block)
{
    const auto painter = std::dynamic_pointer_cast<WYNTextBlock::Painter>(block.getScaffold()->loadPainter());
    if (painter == nullptr)
        return 0.0f;
    // Loaded atomically into a local shared pointer, which keeps this paragraph alive while it is
    // measured even if the painter is given another one meanwhile.
    const auto p = std::atomic_load(&painter->paragraph);
    return p != nullptr && p->getParagraph() != nullptr ? p->getParagraph()->height() : 0.0f;
}

// A text field's text through the same cleaning as the text typed into it.
juce::String fieldText(const std::shared_ptr<WYNTextEditorWithLabel>& field, int maxLength)
{
    return WYNPresetModal::cleanText(field->mEditor->getText(), maxLength);
}
}  // namespace

// ----------------------------------------------------------------------------- focus traverser

juce::Component* WYNPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    return mOrder->empty() ? nullptr : mOrder->front().get();
}

// A component that is not in the order, such as one that Tab never visits, leads to the first
// entry, the same as the last entry does. With the order a, b, c: b gives c, and c gives a.
juce::Component* WYNPresetModal::PresetKeyboardFocusTraverser::getNextComponent(juce::Component* current)
{
    const auto& order = *mOrder;
    if (order.empty())
        return current;
    const auto it = std::find_if(order.begin(), order.end(), [&](const auto& c) { return c.get() == current; });
    if (it == order.end() || std::next(it) == order.end())
        return order.front().get();
    return std::next(it)->get();
}

// Mirror of getNextComponent: the first entry and a component outside the order both lead to the
// last one. The begin test also keeps std::prev from stepping before the start.
juce::Component* WYNPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent(juce::Component* current)
{
    const auto& order = *mOrder;
    if (order.empty())
        return current;
    const auto it = std::find_if(order.begin(), order.end(), [&](const auto& c) { return c.get() == current; });
    if (it == order.end() || it == order.begin())
        return order.back().get();
    return std::prev(it)->get();
}

// The order as it stands, without leaving out hidden or disabled components.
std::vector<juce::Component*> WYNPresetModal::PresetKeyboardFocusTraverser::getAllComponents(juce::Component*)
{
    std::vector<juce::Component*> all;
    for (const auto& c : *mOrder)
        all.push_back(c.get());
    return all;
}

// -------------------------------------------------------------------------------------- base

WYNPresetModal::WYNPresetModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                               const WYNModalSettings& settings, const Values& values)
    : mController(std::move(controller)), mValues(values), mPresetURL(presetURL), mSettings(settings)
{
    mCentreVertically = true;
    // The form itself takes no focus; the editors and buttons in its focus order do.
    setWantsKeyboardFocus(false);
}

WYNPresetModal::~WYNPresetModal() = default;

// Save needs just the kind. The other four read the preset's uuid while they are being
// constructed, so a request without it already throws here and not first on confirm.
std::shared_ptr<WYNPresetModal> WYNPresetModal::create(std::shared_ptr<WYNPresetController> controller,
                                                       const juce::String& presetURL,
                                                       const WYNModalSettings& settings, const Values& values)
{
    const auto it = settings.values.find(kKeyKind);
    if (it == settings.values.end())
        throw std::runtime_error("QZVChecked: value not valid");
    switch (static_cast<int>(it->second))
    {
        case kSave:
            return std::make_shared<WYNPresetSaveModal>(controller, presetURL, settings, values);
        case kUpdate:
            return std::make_shared<WYNPresetUpdateModal>(controller, presetURL, settings, values);
        case kEdit:
            return std::make_shared<WYNPresetEditModal>(controller, presetURL, settings, values);
        case kDelete:
            return std::make_shared<WYNPresetDeleteModal>(controller, presetURL, settings, values);
        case kReplace:
            return std::make_shared<WYNPresetReplaceModal>(controller, presetURL, settings, values);
        default:
            // An unknown kind is no exception, so the caller has to test the result before using
            // it.
            return nullptr;
    }
}

// Asks for one level, so cancelling a Replace dialog leaves the Save dialog that requested it open
// with what was typed.
void WYNPresetModal::cancel()
{
    dismissRequested.emit(1);
}

void WYNPresetModal::runConfirm()
{
    // A missing request value or a failed store operation leaves the dialog as it is, with the
    // reason shown; nothing is emitted.
    try
    {
        confirm();
    }
    catch (const std::exception&)
    {
        // Reached by exceptions alone. Store failures come back to confirm as false or an empty
        // uuid, and are shown there with their own text.
        showMessage("This preset no longer exists");
    }
}

std::unique_ptr<juce::ComponentTraverser> WYNPresetModal::createKeyboardFocusTraverser()
{
    // The traverser gets a pointer to the list, not a copy: it sees entries added later, but must
    // not outlive this dialog.
    return std::make_unique<PresetKeyboardFocusTraverser>(&mFocusOrderList);
}

bool WYNPresetModal::keyPressed(const juce::KeyPress& key)
{
    // Returning false lets other keys travel on to the parent component. Return arrives here when
    // the focused child has not used it itself.
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    runConfirm();
    return true;
}

juce::String WYNPresetModal::cleanText(const juce::String& text, int maxLength)
{
    // Trimmed before the cut so that leading spaces do not use up the length, and again after it
    // because the cut can land behind a space. With maxLength 5, "  abcd efg" becomes "abcd efg",
    // then "abcd ", then "abcd". Text of nothing but spaces ends up empty, which the name checks
    // rely on.
    return WYNTextEditor::sanitiseInput(text, WYNTextEditor::kMaxLength).trim().substring(0, maxLength).trimEnd();
}

juce::String WYNPresetModal::storeFailure(const juce::String& what) const
{
    const juce::String& problem = mController->lastStoreProblem();
    if (problem.isEmpty())
        return what;
    // The file's path with its middle left out, so the message stays a few lines long; the log
    // has it whole.
    const std::string path = mController->userFile().string();
    const juce::String shown = juce::String::fromUTF8(WYNPresetFiles::elidedPath(path, kShownPathLength).c_str());
    // The replacement works on the exact path text, so a reason that spells the path differently
    // or does not mention it is shown unchanged.
    return what + ". " + problem.replace(juce::String::fromUTF8(path.c_str()), shown);
}

void WYNPresetModal::showMessage(const juce::String& text)
{
    mMessage = text;
    // The form's height is usually the same as for the last message, and fitMessage would then
    // return early; -1 matches no height and forces a new layout.
    mFittedHeight = -1;
    resized();
}

void WYNPresetModal::resized()
{
    // Must come first: it changes the message row's height, which the form then uses to place the
    // rows.
    fitMessage();
    WYNGenericForm::resized();
}

juce::String WYNPresetModal::fittedText(const juce::String& text, float width, float room)
{
    // Lays out a separate paragraph for each candidate, so the block on screen is not touched by
    // the search. A paragraph that could not be built counts as height 0 and therefore as fitting.
    const auto height = [&](const juce::String& candidate) {
        WYNParagraph paragraph;
        paragraph.reset(false);
        paragraph.addText(candidate.toStdString(), messageStyle());
        paragraph.layout(width);
        return paragraph.getParagraph() != nullptr ? paragraph.getParagraph()->height() : 0.0f;
    };
    if (room <= 0.0f || height(text) <= room)
        return text;
    // The longest start of the text that fits with "…" after it.
    const juce::String ellipsis = juce::String::charToString(0x2026);
    // Binary search: fits is a length taken as fitting, tooLong one known not to fit. With 10
    // characters of which 6 fit, the lengths tried are 5 (fits), 7 (too long) and 6 (fits), and
    // the loop stops at 6 and 7. It relies on the height never shrinking as text is added.
    int fits = 0, tooLong = text.length();
    while (tooLong - fits > 1)
    {
        const int middle = (fits + tooLong) / 2;
        if (height(text.substring(0, middle).trimEnd() + ellipsis) <= room)
            fits = middle;
        else
            tooLong = middle;
    }
    // When not even one character fits, fits is still 0 and the result is "…" alone.
    return text.substring(0, fits).trimEnd() + ellipsis;
}

void WYNPresetModal::fitMessage()
{
    // An empty message still goes through while an earlier one is on screen, so that the old text
    // is cleared. Otherwise the work is done once per form height.
    if (mMessageBlock == nullptr || (mMessage.isEmpty() && mShownMessage.isEmpty()) || getHeight() == mFittedHeight)
        return;
    mFittedHeight = getHeight();
    // The message takes only the height the other rows leave inside the form, so the title and
    // the buttons stay in the window however long it is; a longer one ends in "…".
    int others = 0;
    // Adds up each row's bottom, taking its y as the gap above it: a row with y 12 and height 40
    // counts as 52. Rows marked "floating" lie beside another row and take no height of their own.
    for (const auto& row : mRows)
        if (row != mMessageBlock && !static_cast<bool>(row->getProperties().getWithDefault("floating", false)))
            others += row->getBottom();
    // Before the form has a size there is nothing to fit into: the whole message is laid out.
    const float room =
        getHeight() > 0 ? std::max(1.0f, float(getHeight() - others - kMessagePadding - 2 * kFormMargin)) : 0.0f;
    auto& block = *mMessageBlock;
    block.style = messageStyle();
    // A form 300 high whose other rows take 200 leaves 300 - 200 - 24 - 12 = 64. The room is held
    // at 1 or more once the form has a height, because fittedText takes 0 as no limit.
    mShownMessage = fittedText(mMessage, float(block.getWidth()), room);
    block.addText(mShownMessage.toStdString());
    block.publish();
    // The y of 6 is taken off the height again, so the row's bottom is the text height plus
    // kMessagePadding, the amount the room was reduced by. Text 34 high gives a height of 52 and a
    // bottom of 58.
    block.setBounds(0, 6, block.getWidth(), static_cast<int>(paragraphHeight(block)) + kMessagePadding - 6);
    block.getScaffold()->markDirty();
}

QZVChecked<juce::String> WYNPresetModal::getSettingsString(int key) const
{
    const auto it = mSettings.values.find(key);
    if (it == mSettings.values.end())
        return {};
    // Any stored value is turned into text, so a flag or a number is valid here too; just an
    // absent key is not.
    return QZVChecked<juce::String>(it->second.toString(), true);
}

// Throws when the request has no uuid; the dialogs that name their preset in the title call this
// while being constructed.
juce::String WYNPresetModal::getSettingsPresetName() const
{
    return mController->getPresetNameForUuid(requireSettingsString(kKeyUuid));
}

void WYNPresetModal::addTitle(const juce::String& text)
{
    mTitleText = text;
    mTitle = std::make_shared<WYNTextBlock>();
    mTitle->style = whiteStyle(2, 17.0f, 1);
    // The width has to be set before the text is laid out, since it decides the line breaks and so
    // the height read below. The 12 is a provisional height, replaced by the text's height plus
    // 12.
    mTitle->setSize(kTitleWidth, 12);
    mTitle->addText(text.toStdString());
    mTitle->publish();
    mTitle->setBounds(0, 0, kTitleWidth, static_cast<int>(paragraphHeight(*mTitle)) + 12);
    mRows.push_back(mTitle);
}

std::shared_ptr<WYNTextEditorWithLabel> WYNPresetModal::addTextField(const std::string& label, bool optional)
{
    auto field = std::make_shared<WYNTextEditorWithLabel>(label, optional);
    field->setBounds(0, 0, 296, 34);
    mRows.push_back(field);
    // The inner editor goes into the focus order, the labelled row into the form. The order of the
    // add calls therefore sets both the layout from top to bottom and the Tab order.
    mFocusOrderList.push_back(field->mEditor);
    return field;
}

std::shared_ptr<WYNTextEditorWithLabel> WYNPresetModal::addNameField(const juce::String& text,
                                                                    const juce::String& placeholder)
{
    auto field = addTextField("Preset Name", false);
    auto& editor = *field->mEditor;
    editor.setText(text);
    editor.mPlaceholder = placeholder;
    editor.mPlaceholderColour = WYNLookAndFeelWrapper::getInstance()->schemeColour(WYNColourIds::kSoftText);
    // The caret and selection go back to the start after setText, so a long text shows its
    // beginning. These members are set directly, hence the layout update that follows.
    editor.mCaret = 0;
    editor.mSelection[0] = editor.mSelection[1] = 0;
    editor.updateTextLayout();
    return field;
}

std::shared_ptr<WYNTextEditorWithLabel> WYNPresetModal::addNotesField(const juce::String& text)
{
    auto field = addTextField("Notes", true);
    auto& editor = *field->mEditor;
    editor.setText(text);
    editor.mCaret = 0;
    editor.mSelection[0] = editor.mSelection[1] = 0;
    editor.updateTextLayout();
    return field;
}

// Shows the URL for copying. The confirm methods store mPresetURL and never read this field back.
std::shared_ptr<WYNTextEditorWithLabel> WYNPresetModal::addURLField()
{
    auto field = addTextField("Preset URL", false);
    auto& editor = *field->mEditor;
    editor.setText(mPresetURL);
    editor.mStyle = whiteStyle(1, 16.0f, 0);
    editor.mReadOnly = true;
    editor.mSelectAllOnFocus = true;
    editor.mCaret = 0;
    editor.mSelection[0] = editor.mSelection[1] = 0;
    editor.updateTextLayout();
    return field;
}

std::shared_ptr<WYNComponentWithLabel<WYNTextButton>> WYNPresetModal::addMakeDefaultToggle(const std::string& label)
{
    auto button = std::make_shared<WYNTextButton>(0, 2);
    button->painterData().shape = WYNTextButton::CheckBox;
    button->painterData().drawOutline = true;
    button->publish();
    // A click changes the button's state; state 1 is what the confirm methods read as ticked.
    button->mCyclesOnClick = true;
    button->setWantsKeyboardFocus(true);
    button->setMouseClickGrabsKeyboardFocus(true);
    button->mDirty = true;
    auto row = std::make_shared<WYNComponentWithLabel<WYNTextButton>>(button, labelledButtonBounds(), label, false);
    row->setBounds(0, 0, 300, 34);
    mRows.push_back(row);
    mFocusOrderList.push_back(button);
    return row;
}

void WYNPresetModal::addHelpLink()
{
    auto link = std::make_shared<WYNClickableLink>();
    link->setLink("?", kURLHelpPage);
    // Takes its position from the row added last, so call this directly after the field the link
    // belongs to: a field 296 wide puts it at x 326. The negative y lifts it up beside that field.
    // It is not added to the focus order, so Tab passes it by.
    const int above = mRows.empty() ? 0 : mRows.back()->getWidth();
    link->setBounds(above + 30, -28, 30, 24);
    link->getProperties().set("floating", true);
    mRows.push_back(link);
}

void WYNPresetModal::addExplanation()
{
    auto block = std::make_shared<WYNTextBlock>();
    const int width = 296;
    // Each piece that does not end in a line break is followed by one space.
    std::string text;
    for (const std::string& piece :
         {std::string("Copy and paste this URL into any\n"), productName,
          std::string("to instantly set all controls to this preset.")})
        text += piece.ends_with("\n") ? piece : piece + " ";
    // The text is first laid out 256 wide, narrower than the final row of 296, and the row's
    // height is taken from that layout.
    block->setSize(width - 40, 10);
    block->addText(text);
    block->publish();
    block->setBounds(0, 12, width, static_cast<int>(paragraphHeight(*block)));
    mRows.push_back(block);
}

// Adds an empty row that fitMessage fills and resizes later. In a dialog without it, a message
// would be remembered but not displayed.
void WYNPresetModal::addMessageBlock()
{
    mMessageBlock = std::make_shared<WYNTextBlock>();
    mMessageBlock->setBounds(0, 10, kMessageWidth, 30);
    mRows.push_back(mMessageBlock);
}

void WYNPresetModal::addButtons(const std::string& confirmLabel)
{
    mButtons = std::make_shared<WYNTextButtonRow>();
    const auto scheme = WYNLookAndFeelWrapper::getInstance();
    const juce::Colour field(scheme->schemeColour(WYNColourIds::kAccentDark));
    const std::string labels[2] = {confirmLabel, "Cancel"};
    // The order matters: confirmButton and cancelButton fetch the buttons by index 0 and 1.
    for (unsigned i = 0; i < 2; ++i)
    {
        auto button = std::make_shared<WYNTextButton>(i, 2);
        button->addButtonData(labels[i], whiteStyle(0, 14.0f, 1), false);
        button->painterData().shape = WYNTextButton::RoundedRect;
        button->publish();
        button->mCyclesOnClick = false;
        button->setWantsKeyboardFocus(true);
        button->getScaffold()->setColour(WYNTextButton::kOutlineOff, 0xB2FFFFFF);
        // The confirm button stands out by a background moved 20% towards white.
        const juce::Colour background = i == 0 ? field.interpolatedWith(juce::Colours::white, 0.2f) : field;
        button->getScaffold()->setColour(WYNTextButton::kBackgroundOff, background.getARGB());
        button->mDirty = true;
        if (i == 0)
            button->mClicked.connect(this, &WYNPresetModal::confirmClicked);
        else
            button->mClicked.connect(this, &WYNPresetModal::cancelClicked);
        mButtons->addButton(button);
        mFocusOrderList.push_back(button);
    }
    mButtons->setBounds(0, 0, 166, 40);
    mRows.push_back(mButtons);
}

// Call last in a constructor. The focus order given to the form is a copy made now, so a component
// added later would be missing from it.
void WYNPresetModal::finish()
{
    setComponents(mRows);
    mFocusOrder = mFocusOrderList;
}

void WYNPresetModal::applyDefaultChoice(const juce::String& uuid, bool chosen)
{
    // Looked up by uuid after the store operation, because saving or replacing may have changed
    // the indices. A preset that cannot be found leaves the default as it is.
    const auto found = mController->findPresetIndex(uuid);
    if (!found.isValid())
        return;
    const unsigned index = found.get();
    if (chosen)
    {
        mController->setDefaultPreset(index);
        return;
    }
    // An unticked box on a preset that is not the default says nothing about the real default,
    // which stays.
    if (index != mController->mDefaultIndex)
        return;
    // Index 0 is the fallback when there is no factory preset. With two user presets followed by
    // factory ones, clearing the default at index 1 moves it to index 2.
    unsigned firstFactory = 0;
    const auto& presets = mController->mPresets;
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [](const auto& p) { return p.sourceKind == WYNPresetController::kFactory; });
    if (it != presets.end())
        firstFactory = static_cast<unsigned>(it - presets.begin());
    mController->setDefaultPreset(firstFactory);
}

// ---------------------------------------------------------------------------------- dialogs

WYNPresetSaveModal::WYNPresetSaveModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                                       const WYNModalSettings& settings, const Values& values)
    : WYNPresetModal(std::move(controller), presetURL, settings, values)
{
    addTitle("Create New Preset");
    // "New Preset" is a placeholder and not text: a field left untouched is empty and is refused
    // by confirm.
    nameField = addNameField({}, "New Preset");
    notesField = addNotesField({});
    makeDefault = addMakeDefaultToggle("Make Default");
    urlField = addURLField();
    addHelpLink();
    addMessageBlock();
    addButtons("Save");
    finish();
}

void WYNPresetSaveModal::confirm()
{
    const juce::String name = fieldText(nameField, kMaxNameLength);
    const juce::String note = fieldText(notesField, kMaxNoteLength);
    if (name.isEmpty())
    {
        showMessage(kNameRequired);
        return;
    }
    const bool chosen = makeDefault->mComponent->getCurrentState() == 1;
    // Compares the cleaned name exactly, letter case included, with factory presets as well as the
    // user's. The first match is the one offered for replacement.
    for (const auto& preset : mController->mPresets)
        if (preset.name == name)
        {
            WYNModalSettings replace(kReplace);
            replace.values[kKeyUuid] = preset.uuid;
            replace.values[kKeyName] = name;
            replace.values[kKeyNote] = note;
            replace.values[kKeyMakeDefault] = chosen;
            // Nothing has been stored yet and this dialog does not ask to be closed, so cancelling
            // the replacement returns to it. The request holds the cleaned texts and the choice,
            // but not the URL or the values; those are passed to create separately.
            modalRequested.emit(replace);
            return;
        }
    const juce::String uuid = mController->savePreset(name, note, mPresetURL, mValues);
    if (uuid.isEmpty())
    {
        showMessage(storeFailure("The preset could not be saved"));
        return;
    }
    // Comes after the save because the default is set by index, and the new preset has one only
    // once it is stored.
    applyDefaultChoice(uuid, chosen);
    dismissRequested.emit(1);
}

WYNPresetUpdateModal::WYNPresetUpdateModal(std::shared_ptr<WYNPresetController> controller,
                                           const juce::String& presetURL, const WYNModalSettings& settings,
                                           const Values& values)
    : WYNPresetModal(std::move(controller), presetURL, settings, values)
{
    addTitle("Update " + curlyQuoted(getSettingsPresetName()));
    urlField = addURLField();
    addHelpLink();
    addExplanation();
    addMessageBlock();
    addButtons("Save");
    finish();
}

void WYNPresetUpdateModal::confirm()
{
    const juce::String uuid = requireSettingsString(kKeyUuid);
    // Passes the URL and the values but no name or note, and leaves the default choice alone.
    if (!mController->updatePreset(uuid, mPresetURL, mValues))
    {
        showMessage(storeFailure("The preset could not be updated"));
        return;
    }
    dismissRequested.emit(1);
}

WYNPresetEditModal::WYNPresetEditModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                                       const WYNModalSettings& settings, const Values& values)
    : WYNPresetModal(std::move(controller), presetURL, settings, values)
{
    const juce::String uuid = requireSettingsString(kKeyUuid);
    const juce::String name = mController->getPresetNameForUuid(uuid);
    const juce::String note = mController->getPresetNoteForUuid(uuid).get();
    addTitle("Edit " + curlyQuoted(name));
    nameField = addNameField(name, {});
    notesField = addNotesField(note);
    makeDefault = addMakeDefaultToggle("Make Default");
    const auto found = mController->findPresetIndex(uuid);
    // Starts ticked when this preset is the default, so confirming without touching the box keeps
    // it. Unticking it gives the default back to a factory preset through applyDefaultChoice.
    makeDefault->mComponent->setState(found.isValid() && found.get() == mController->mDefaultIndex ? 1u : 0u, false);
    addMessageBlock();
    addButtons("Save");
    finish();
}

void WYNPresetEditModal::confirm()
{
    const juce::String uuid = requireSettingsString(kKeyUuid);
    const juce::String name = fieldText(nameField, kMaxNameLength);
    if (name.isEmpty())
    {
        showMessage(kNameRequired);
        return;
    }
    // Changes the name and note; the preset's URL and values are not passed.
    if (!mController->editPreset(uuid, name, fieldText(notesField, kMaxNoteLength)))
    {
        showMessage(storeFailure("The preset could not be changed"));
        return;
    }
    applyDefaultChoice(uuid, makeDefault->mComponent->getCurrentState() == 1);
    dismissRequested.emit(1);
}

WYNPresetDeleteModal::WYNPresetDeleteModal(std::shared_ptr<WYNPresetController> controller,
                                           const juce::String& presetURL, const WYNModalSettings& settings,
                                           const Values& values)
    : WYNPresetModal(std::move(controller), presetURL, settings, values)
{
    addTitle("Delete " + curlyQuoted(getSettingsPresetName()) + "?");
    addMessageBlock();
    addButtons("Delete");
    finish();
}

void WYNPresetDeleteModal::confirm()
{
    const juce::String uuid = requireSettingsString(kKeyUuid);
    const auto found = mController->findPresetIndex(uuid);
    // The index is looked up at the moment of confirming, since the list may have changed while
    // the dialog was open. A preset that is already gone counts as deleted, and the dialog closes
    // without an error.
    if (found.isValid() && !mController->deletePreset(found.get()))
    {
        showMessage(storeFailure("The preset could not be deleted"));
        return;
    }
    dismissRequested.emit(1);
}

WYNPresetReplaceModal::WYNPresetReplaceModal(std::shared_ptr<WYNPresetController> controller,
                                             const juce::String& presetURL, const WYNModalSettings& settings,
                                             const Values& values)
    : WYNPresetModal(std::move(controller), presetURL, settings, values)
{
    addTitle("Replace " + curlyQuoted(getSettingsPresetName()) + "?");
    addMessageBlock();
    addButtons("Replace");
    finish();
}

void WYNPresetReplaceModal::confirm()
{
    const juce::String uuid = requireSettingsString(kKeyUuid);
    // Cleaning again leaves the texts sent by the Save dialog unchanged, and gives a request built
    // elsewhere the same limits.
    const juce::String name = cleanText(requireSettingsString(kKeyName), kMaxNameLength);
    const juce::String note = cleanText(requireSettingsString(kKeyNote), kMaxNoteLength);
    const auto it = mSettings.values.find(kKeyMakeDefault);
    // Checked before the store is touched, so an incomplete request changes nothing.
    if (it == mSettings.values.end())
        throw std::runtime_error("QZVChecked: value not valid");
    // The preset replaced was the user's default: the one that replaces it is. (The Save dialog's
    // Make Default starts unticked whatever the preset it ends up replacing; unticked it is no
    // choice to give the default up.)
    const auto replaced = mController->findPresetIndex(uuid);
    // Has to be read before replacePreset, after which the uuid or the default index may no longer
    // describe the preset that was replaced.
    const bool wasDefault = replaced.isValid() && replaced.get() == mController->mDefaultIndex;
    // The copy of a factory preset is stored under a uuid of its own: the default choice is for it.
    const juce::String stored = mController->replacePreset(uuid, name, note, mPresetURL, mValues);
    if (stored.isEmpty())
    {
        showMessage(storeFailure("The preset could not be replaced"));
        return;
    }
    applyDefaultChoice(stored, static_cast<bool>(it->second) || wasDefault);
    // Two levels: this dialog and the Save dialog that asked for it.
    dismissRequested.emit(2);
}
