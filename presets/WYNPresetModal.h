#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLabelledComponents.h"
#include "controls/WYNTextButton.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/framework/WYNTextBlock.h"
#include "presets/WYNModalSettings.h"
#include "presets/WYNPresetController.h"
#include "processor/WYNSignals.h"

// Base of the five preset dialogs: a form of rows (title, labelled fields, toggle, link, message
// and buttons) whose confirm runs one store operation of the controller and then asks its owner
// to close one or two modal levels. It never touches parameters or files itself.
class WYNPresetModal : public WYNGenericForm, public WYNSignals::Trackable
{
public:
    enum Kind : int
    {
        kSave = 0,
        kUpdate = 1,
        kEdit = 2,
        kDelete = 3,
        kReplace = 4
    };
    // Keys of a request's values.
    enum Key : int
    {
        kKeyKind = 0,
        kKeyName = 1,
        kKeyNote = 2,
        kKeyUuid = 3,
        kKeyMakeDefault = 4
    };
    // Longest preset name or note kept; longer text is cut.
    static constexpr int kMaxNameLength = 100;
    static constexpr int kMaxNoteLength = 500;
    static constexpr const char* kNameRequired = "Preset name is required";
    // Longest path of a file a message shows (characters); a longer one loses its middle.
    static constexpr std::size_t kShownPathLength = 64;
    static constexpr int kMessageWidth = 260;
    // Space above and below the message's text, and kept free above and below the form.
    static constexpr int kMessagePadding = 24;
    static constexpr int kFormMargin = 6;

    using Values = WYNPresetController::PlainValues;

    // Tab and Shift+Tab over the dialog's focus order, wrapping at both ends.
    class PresetKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit PresetKeyboardFocusTraverser(const std::vector<std::shared_ptr<juce::Component>>* order)
            : mOrder(order)
        {
        }
        juce::Component* getDefaultComponent(juce::Component* parent) override;
        juce::Component* getNextComponent(juce::Component* current) override;
        juce::Component* getPreviousComponent(juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents(juce::Component* parent) override;

    private:
        const std::vector<std::shared_ptr<juce::Component>>* mOrder;
    };

    // The dialog of the request's kind; empty for a kind outside 0..4. Throws
    // "QZVChecked: value not valid" when a key the kind needs is missing.
    static std::shared_ptr<WYNPresetModal> create(std::shared_ptr<WYNPresetController> controller,
                                                  const juce::String& presetURL, const WYNModalSettings& settings,
                                                  const Values& values);
    ~WYNPresetModal() override;

    // Runs the dialog's action. Throws when a key it needs is missing; use runConfirm to have
    // errors shown in the dialog instead.
    virtual void confirm() = 0;
    virtual void cancel();
    // confirm with every error shown in the message block; the dialog stays open then.
    void runConfirm();

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed(const juce::KeyPress& key) override;

    // Shows a message under the fields (in italics), cut to fit the room the form leaves it.
    void showMessage(const juce::String& text);
    // Lays the message out again for the form's height before placing the rows.
    void resized() override;
    // text, or its longest start with "…" after it whose paragraph at width is at most room high
    // (text whole when room is 0 or less).
    static juce::String fittedText(const juce::String& text, float width, float room);
    // The message of a store operation that wrote nothing: what failed, and the controller's
    // reason when it has one (which file, what is wrong with it, that it was left unchanged).
    juce::String storeFailure(const juce::String& what) const;
    // The text of a request value; invalid when the key is absent.
    QZVChecked<juce::String> getSettingsString(int key) const;
    juce::String getSettingsPresetName() const;
    // Cleans a typed name or note: control characters out, line breaks as spaces, trimmed, capped.
    static juce::String cleanText(const juce::String& text, int maxLength);

    WYNSignals::Signal<void(int)> dismissRequested;
    WYNSignals::Signal<void(WYNModalSettings)> modalRequested;

    const std::vector<std::shared_ptr<juce::Component>>& rows() const noexcept { return mRows; }
    const std::vector<std::shared_ptr<juce::Component>>& focusOrder() const noexcept { return mFocusOrderList; }
    const std::shared_ptr<WYNTextBlock>& messageBlock() const noexcept { return mMessageBlock; }
    // The last message given; empty while none is. shownMessage() is the part of it that fits.
    const juce::String& message() const noexcept { return mMessage; }
    const juce::String& shownMessage() const noexcept { return mShownMessage; }
    const std::shared_ptr<WYNTextBlock>& title() const noexcept { return mTitle; }
    const juce::String& titleText() const noexcept { return mTitleText; }
    std::shared_ptr<WYNTextButton> confirmButton() const { return mButtons ? mButtons->mButtons.at(0) : nullptr; }
    std::shared_ptr<WYNTextButton> cancelButton() const { return mButtons ? mButtons->mButtons.at(1) : nullptr; }

protected:
    WYNPresetModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                   const WYNModalSettings& settings, const Values& values);

    void addTitle(const juce::String& text);
    std::shared_ptr<WYNTextEditorWithLabel> addNameField(const juce::String& text, const juce::String& placeholder);
    std::shared_ptr<WYNTextEditorWithLabel> addNotesField(const juce::String& text);
    std::shared_ptr<WYNTextEditorWithLabel> addURLField();
    std::shared_ptr<WYNTextEditorWithLabel> addTextField(const std::string& label, bool optional);
    std::shared_ptr<WYNComponentWithLabel<WYNTextButton>> addMakeDefaultToggle(const std::string& label);
    void addHelpLink();
    void addExplanation();
    void addMessageBlock();
    void addButtons(const std::string& confirmLabel);
    // Hands the rows to the form.
    void finish();

    juce::String requireSettingsString(int key) const { return getSettingsString(key).get(); }
    // After the store operation: make the preset the default, or give the default back to the
    // first factory preset when the user cleared it.
    void applyDefaultChoice(const juce::String& uuid, bool chosen);
    void confirmClicked(unsigned int, unsigned int) { runConfirm(); }
    void cancelClicked(unsigned int, unsigned int) { cancel(); }

    std::shared_ptr<WYNPresetController> mController;
    Values mValues{};
    juce::String mPresetURL;
    std::vector<std::shared_ptr<juce::Component>> mRows;
    std::vector<std::shared_ptr<juce::Component>> mFocusOrderList;
    std::shared_ptr<WYNTextBlock> mMessageBlock;
    WYNModalSettings mSettings;
    std::shared_ptr<WYNTextBlock> mTitle;
    juce::String mTitleText;
    juce::String mMessage;
    juce::String mShownMessage;
    int mFittedHeight = -1;  // the form height the message was last laid out for
    std::shared_ptr<WYNTextButtonRow> mButtons;

private:
    void fitMessage();
};

class WYNPresetSaveModal : public WYNPresetModal
{
public:
    WYNPresetSaveModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                       const WYNModalSettings& settings, const Values& values);
    void confirm() override;

    std::shared_ptr<WYNTextEditorWithLabel> nameField, notesField, urlField;
    std::shared_ptr<WYNComponentWithLabel<WYNTextButton>> makeDefault;
};

class WYNPresetUpdateModal : public WYNPresetModal
{
public:
    WYNPresetUpdateModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                         const WYNModalSettings& settings, const Values& values);
    void confirm() override;

    std::shared_ptr<WYNTextEditorWithLabel> urlField;
};

class WYNPresetEditModal : public WYNPresetModal
{
public:
    WYNPresetEditModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                       const WYNModalSettings& settings, const Values& values);
    void confirm() override;

    std::shared_ptr<WYNTextEditorWithLabel> nameField, notesField;
    std::shared_ptr<WYNComponentWithLabel<WYNTextButton>> makeDefault;
};

class WYNPresetDeleteModal : public WYNPresetModal
{
public:
    WYNPresetDeleteModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                         const WYNModalSettings& settings, const Values& values);
    void confirm() override;
};

class WYNPresetReplaceModal : public WYNPresetModal
{
public:
    WYNPresetReplaceModal(std::shared_ptr<WYNPresetController> controller, const juce::String& presetURL,
                          const WYNModalSettings& settings, const Values& values);
    void confirm() override;
};
