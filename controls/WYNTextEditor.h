#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNFonts.h"
#include "ui/text/WYNParagraph.h"
#include "platform/gfx/Path.h"
#include "processor/WYNSignals.h"

// The single-line text field of the dialogs (preset name, note, the copyable preset URL). It is
// drawn, not a juce::TextEditor: it keeps its own text, caret and selection, lays the text out as
// a paragraph for drawing and hit tests, scrolls horizontally to keep the caret in view, and takes
// platform text input (input methods included) through juce::TextInputTarget.
//
// Indices are code points of mText throughout; the paragraph works in UTF-8 bytes of the displayed
// text, which has as many code points (bullets in password mode), so each query converts.
class WYNTextEditor : public WYNComponent, public juce::TextInputTarget, public WYNSignals::Trackable
{
public:
    // Context-menu items (JUCE's standard command ids).
    enum MenuItem
    {
        kMenuDelete = 0x1002,
        kMenuCut = 0x1003,
        kMenuCopy = 0x1004,
        kMenuPaste = 0x1005,
        kMenuSelectAll = 0x1006
    };
    // What one paste or one input-method insertion may add, and what the field may hold: a
    // clipboard can carry megabytes, which would make every relayout crawl.
    static constexpr int kMaxLength = 2048;
    // Undo steps kept; older ones are dropped.
    static constexpr std::size_t kMaxUndoSteps = 100;

    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        struct Data
        {
            bool showCaret = false;
            float textOrigin[2] = {7.0f, 3.0f};
            qzv::gfx::Rect textArea;   // left, top, right, bottom
            qzv::gfx::Rect caretRect;
            qzv::gfx::Rect selectionRect;
            qzv::gfx::Path underlinePath;
        };

        explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
            : mLookAndFeel(WYNLookAndFeelWrapper::getInstance()), mScaffold(std::move(scaffold))
        {
        }
        void paint(qzv::gfx::Canvas* canvas) override;

        QZVDataMover<Data> mData;
        std::shared_ptr<WYNParagraph> mParagraph;  // atomic shared-pointer operations only
        std::atomic<bool> mBlinkReset{true};
        float mBlinkPhase = 0.0f;  // render thread
        // Held so the scheme outlives every paint; read on the render thread.
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;

    private:
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
    };

    WYNTextEditor();
    ~WYNTextEditor() override;

    // Signals.
    WYNSignals::Signal<void()> mTextChanged;
    WYNSignals::Signal<void()> mEscapePressed;
    WYNSignals::Signal<void()> mReturnPressed;

    // juce::TextInputTarget
    bool isTextInputActive() const override;
    juce::Range<int> getHighlightedRegion() const override { return {mSelection[0], mSelection[1]}; }
    void setHighlightedRegion(const juce::Range<int>& range) override;
    void setTemporaryUnderlining(const juce::Array<juce::Range<int>>& ranges) override;
    juce::String getTextInRange(const juce::Range<int>& range) const override;
    void insertTextAtCaret(const juce::String& text) override;
    int getCaretPosition() const override { return mCaret; }
    juce::Rectangle<int> getCaretRectangleForCharIndex(int index) const override;
    int getTotalNumChars() const override { return mText.length(); }
    int getCharIndexForPoint(juce::Point<int> point) const override;
    juce::RectangleList<int> getTextBounds(juce::Range<int> range) const override;

    // Builds the displayed paragraph, scrolls to the caret and refreshes the painter data.
    void updateTextLayout();
    // Refreshes the painter data from caret, selection and underlines.
    void updateCaret();
    void moveCaretTo(int index, bool extendSelection);
    void deleteSelection();
    void deleteBackwards();
    void deleteForwards();
    void pasteFromClipboard();
    void selectAll();
    void copyToClipboard();
    void menuItemChosen(int itemId);
    // Undo and redo of edits (typing in a row is one step). False when there was nothing.
    bool undo();
    bool redo();

    // Sets the whole text as the owner does (no undo step, caret at 0).
    void setText(const juce::String& text);
    const juce::String& getText() const noexcept { return mText; }
    const std::string& getDisplayedText() const noexcept { return mDisplayed; }
    // The context menu as it would be shown now (tests read it).
    juce::PopupMenu buildContextMenu() const;
    // Text as it may enter the field: control characters removed (tabs and line breaks become
    // one space), capped so the field stays within kMaxLength.
    static juce::String sanitiseInput(const juce::String& text, int room);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    bool updatePainter(bool force) override;

    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }
    const std::shared_ptr<WYNParagraph>& getParagraph() const noexcept { return mParagraph; }
    int getSelectionStart() const noexcept { return mSelection[0]; }
    int getSelectionEnd() const noexcept { return mSelection[1]; }
    float getTextOriginX() const noexcept { return mTextOrigin[0]; }
    // x of the caret at a code-point index in paragraph coordinates (0 without a paragraph).
    float caretOffset(int index) const;

    std::shared_ptr<Painter> mPainter;
    std::shared_ptr<WYNParagraph> mParagraph;
    bool mPasswordMode = false;
    bool mReadOnly = false;
    bool mConsumeReturnAndEscape = true;
    bool mSelectAllOnFocus = false;
    int mInset = 2;
    float mTextOrigin[2] = {7.0f, 3.0f};
    int mCaret = 0;
    int mSelection[2] = {0, 0};
    juce::Array<juce::Range<int>> mUnderlines;
    std::atomic<bool> mDirty{true};
    int mDragMode = 0;
    juce::String mText;
    juce::String mPlaceholder;
    std::uint32_t mPlaceholderColour = 0x80FFFFFF;
    WYNTextStyle mStyle{1, 0xFFFFFFFF, 0, 0xFF111111, 0, 11.0f};

private:
    struct Snapshot
    {
        juce::String text;
        int caret = 0;
        int selection[2] = {0, 0};
    };

    // Replaces the selection without touching the undo history.
    void replaceSelection(const juce::String& text);
    // Deletes the selection without touching the undo history.
    void removeSelected();
    // The selection, or else one character before (-1) or after (+1) the caret.
    void deleteOneOrSelection(int direction);
    void pushUndo(bool typing);
    void restore(const Snapshot& s);
    std::size_t byteOffset(int index) const;
    int indexForByte(std::size_t byte) const;
    int hitTest(juce::Point<float> p) const;
    juce::uint32 colourOf(int colourId) const;
    bool isPopupClick(const juce::MouseEvent& e) const;

    std::string mDisplayed;
    std::vector<Snapshot> mUndo;
    std::vector<Snapshot> mRedo;
    bool mTyping = false;      // the last edit was typed text: the next one joins its step
    bool mMouseMoved = false;  // between a press and its release
};
