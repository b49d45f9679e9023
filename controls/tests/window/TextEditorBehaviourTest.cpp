// The text field beyond single keys: bad input, right-to-left geometry, modes, scrolling and the
// context menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNTextEditor.h"
#include "ui/tests/TestFonts.h"
#include "platform/gfx/text/Paragraph.h"

namespace
{
// Feeds a WYNTextEditor key presses, caret moves and menu ids by direct calls, then reads back its
// text, caret, selection, geometry and the data staged for its painter. The Field fixture hands
// each test a new editor, so a mode switched on in one test cannot reach the next. The system
// clipboard is shared state that outlives a test, so a test that reads it first puts a known text
// there or copies one itself. Geometry checks add getTextOriginX() to caretOffset() to get from
// text to field coordinates.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// The text character is 0, so the press can act only as a shortcut; typed() sets key code and text
// alike and holds no modifiers.
juce::KeyPress ctrl(char c)
{
    return {static_cast<int>(c), juce::ModifierKeys::ctrlModifier, 0};
}
juce::KeyPress typed(juce::juce_wchar c)
{
    return {static_cast<int>(c), juce::ModifierKeys(), c};
}

struct Field : ::testing::Test
{
    // The size matters to the tests below: 200 is narrow enough for the long text to scroll, and
    // the points clicked at y 10 fall inside the height of 30.
    void SetUp() override { editor.setBounds(0, 0, 200, 30); }
    WYNTextEditor editor;
};

// Menu items by id: (shown, enabled).
std::pair<bool, bool> menuItem(const juce::PopupMenu& menu, int id)
{
    // next() has to run before getItem() is valid. The iterator is not asked to recurse, so items
    // in submenus are not found. An absent id gives {false, false}, which differs from a shown but
    // disabled item, {true, false}.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID == id)
            return {true, it.getItem().isEnabled};
    return {false, false};
}
}  // namespace

TEST_F(Field, APasteIsCappedAtTheFieldsLength)
{
    editor.setText("ab");
    editor.moveCaretTo(2, false);
    // With "ab" already in the field, 5000 more characters overflow it as long as kMaxLength is
    // below 5002; a larger limit would need a longer paste here.
    juce::SystemClipboard::copyTextToClipboard(juce::String::repeatedString("x", 5000));
    editor.keyPressed(ctrl('v'));
    EXPECT_EQ(editor.getText().length(), WYNTextEditor::kMaxLength);
    EXPECT_TRUE(editor.getText().startsWith("abx"));
    EXPECT_EQ(editor.getCaretPosition(), WYNTextEditor::kMaxLength);
    // A full field takes no more text, typed or pasted.
    editor.keyPressed(typed('y'));
    // The clipboard still holds the x's, so a 'y' found below could come only from the typed key.
    editor.keyPressed(ctrl('v'));
    EXPECT_EQ(editor.getText().length(), WYNTextEditor::kMaxLength);
    EXPECT_FALSE(editor.getText().containsChar('y'));
}

TEST_F(Field, InputMethodTextIsCleanedLikeAPaste)
{
    // The escape character and the newline together leave one space, and so do 0x85 and 0x9B. The
    // result is 3 + 1 + 3 + 1 + 5 = 13 characters, which is also where the caret ends.
    editor.insertTextAtCaret(juce::String("one") + juce::String::charToString(0x1B) + "\ntwo" +
                             juce::String::charToString(0x85) + juce::String::charToString(0x9B) + "three");
    EXPECT_EQ(editor.getText(), "one two three");
    EXPECT_EQ(editor.getCaretPosition(), 13);
}

TEST_F(Field, HebrewCaretRunsRightToLeftAndHitTestsAgree)
{
    const juce::String he = juce::String::fromUTF8("שלום עולם");
    editor.setText(he);
    // Logical order runs leftwards on screen.
    float previous = editor.caretOffset(0);
    // Index 0 sits at the right edge of the text, and each of the four letters of the first word
    // must bring the caret strictly further left.
    for (int i = 1; i <= 4; ++i)
    {
        const float x = editor.caretOffset(i);
        EXPECT_LT(x, previous) << "index " << i;
        previous = x;
    }
    // Clicking at a caret's x puts the caret back at that index.
    for (int i = 0; i <= he.length(); ++i)
    {
        // The loop includes he.length(), so the caret after the last letter is tested as well as
        // those before a letter.
        editor.moveCaretTo(i, false);
        const auto r = editor.getCaretRectangleForCharIndex(i);
        const int hit = editor.getCharIndexForPoint({r.getX() - 2 + 1, 10});
        EXPECT_EQ(hit, i) << "index " << i << " at x " << r.getX();
    }
}

TEST_F(Field, MixedTextSelectionBoxFollowsTheVisualOrderOfTheRuns)
{
    // Indices: "Delay " fills 0 to 5, the Hebrew word 6 to 9, a space is 10 and the digits are 11
    // to 13. The length, 14, is the caret index after the last digit.
    const juce::String mixed = juce::String::fromUTF8("Delay שלום 250");
    editor.setText(mixed);
    // Select the Hebrew word (indices 6..10).
    editor.moveCaretTo(6, false);
    // Passing true keeps the anchor at 6 and moves only the caret. The end index is exclusive, so
    // the space at 10 stays outside the selection.
    editor.moveCaretTo(10, true);
    ASSERT_EQ(editor.getSelectionStart(), 6);
    ASSERT_EQ(editor.getSelectionEnd(), 10);
    // getTextBounds may return several rectangles; getBounds() joins them into one whole-pixel
    // box, so the comparisons below allow 1 to 1.5 pixels.
    const auto box = editor.getTextBounds({6, 10}).getBounds();
    ASSERT_GT(box.getWidth(), 10);
    const float origin = editor.getTextOriginX();
    const auto xAt = [&](int i) { return editor.caretOffset(i) + origin; };
    // In this left-to-right line the Hebrew word and the number after it form one right-to-left
    // run, shown as "Delay 250 <word>": the word sits at the right end, its logical end (index
    // 10) on its left edge, and the digits run left to right between "Delay " and the word.
    EXPECT_NEAR(static_cast<float>(box.getX()), xAt(10), 1.5f);
    // Index 14 is the end of a left-to-right line, so its caret stands at the line's right edge.
    // The word is shown last, which makes that its right edge too.
    EXPECT_NEAR(static_cast<float>(box.getRight()), xAt(14), 1.5f);
    EXPECT_LT(xAt(5), xAt(11));
    EXPECT_LT(xAt(11), xAt(12));
    EXPECT_LT(xAt(12), xAt(13));
    EXPECT_LT(xAt(13), static_cast<float>(box.getX()) + 1.5f);
    // Inside the word each later index sits further left.
    EXPECT_GT(xAt(7), xAt(8));
    EXPECT_GT(xAt(8), xAt(9));
    EXPECT_GT(xAt(9), xAt(10));
    // The painter's selection rectangle is that box.
    const auto& d = editor.getPainter()->mData.staged;
    // The painter is read through its staged data, so the selection can be checked without a
    // window or any drawing.
    EXPECT_NEAR(d.selectionRect.left, static_cast<float>(box.getX()), 1.0f);
    EXPECT_NEAR(d.selectionRect.right, static_cast<float>(box.getRight()), 1.0f);
}

TEST_F(Field, PasswordModeShowsBulletsAndNeverCopies)
{
    // The flag goes on before the text goes in, so the layout checked next is one made in password
    // mode.
    editor.mPasswordMode = true;
    editor.setText("secret");
    // Six letters must give six bullets. The displayed text is UTF-8, so it is decoded first; its
    // byte length would be 18, as U+2022 takes three bytes.
    EXPECT_EQ(juce::String::fromUTF8(editor.getDisplayedText().c_str()),
              juce::String::repeatedString(juce::String::charToString(0x2022), 6));
    // A marker text: had copy or cut written anything, the clipboard would no longer read
    // "before".
    juce::SystemClipboard::copyTextToClipboard("before");
    editor.keyPressed(ctrl('a'));
    editor.keyPressed(ctrl('c'));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");
    // Cut still deletes the selection in this mode; it just leaves the clipboard alone.
    editor.keyPressed(ctrl('x'));
    EXPECT_EQ(editor.getText(), "");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");
    const auto menu = editor.buildContextMenu();
    // Cut and copy are left out of the menu altogether here, while a read-only field shows cut but
    // disables it.
    EXPECT_FALSE(menuItem(menu, WYNTextEditor::kMenuCut).first);
    EXPECT_FALSE(menuItem(menu, WYNTextEditor::kMenuCopy).first);
    EXPECT_TRUE(menuItem(menu, WYNTextEditor::kMenuPaste).first);
}

TEST_F(Field, ReadOnlyAcceptsOnlyCopyAndSelectAll)
{
    editor.mReadOnly = true;
    editor.setText("https://example.invalid/x");
    // A refused key returns false, which in JUCE lets the press go on to a parent component; the
    // keys that still work return true.
    EXPECT_FALSE(editor.keyPressed(typed('a')));
    EXPECT_FALSE(editor.keyPressed({juce::KeyPress::backspaceKey, juce::ModifierKeys(), 0}));
    EXPECT_FALSE(editor.keyPressed(ctrl('v')));
    EXPECT_TRUE(editor.keyPressed(ctrl('a')));
    // Copy depends on the select-all just before it, since setText alone is not relied on to leave
    // a selection.
    EXPECT_TRUE(editor.keyPressed(ctrl('c')));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "https://example.invalid/x");
    EXPECT_EQ(editor.getText(), "https://example.invalid/x");
    // JUCE asks this before it offers input method text, so a false answer closes that way into
    // the field too.
    EXPECT_FALSE(editor.isTextInputActive());
    const auto menu = editor.buildContextMenu();
    EXPECT_EQ(menuItem(menu, WYNTextEditor::kMenuCut), std::make_pair(true, false));
    EXPECT_EQ(menuItem(menu, WYNTextEditor::kMenuPaste), std::make_pair(true, false));
    EXPECT_EQ(menuItem(menu, WYNTextEditor::kMenuDelete), std::make_pair(true, false));
    EXPECT_EQ(menuItem(menu, WYNTextEditor::kMenuCopy), std::make_pair(true, true));
}

TEST_F(Field, ReturnAndEscapeEmitAndAnswerTheConsumeFlag)
{
    struct Counter : WYNSignals::Trackable
    {
        int returns = 0, escapes = 0;
        void onReturn() { ++returns; }
        void onEscape() { ++escapes; }
    } counter;
    editor.mReturnPressed.connect(&counter, &Counter::onReturn);
    editor.mEscapePressed.connect(&counter, &Counter::onEscape);
    editor.setText("x");
    EXPECT_TRUE(editor.keyPressed({juce::KeyPress::returnKey, juce::ModifierKeys(), '\r'}));
    // Shift+Return is not consumed and emits nothing, which is why the count below is 1 after two
    // presses of Return.
    EXPECT_FALSE(editor.keyPressed({juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, '\r'}));
    // The flag changes only the answer: Escape is still emitted, but keyPressed returns false so
    // that a parent can act on it as well.
    editor.mConsumeReturnAndEscape = false;
    EXPECT_FALSE(editor.keyPressed({juce::KeyPress::escapeKey, juce::ModifierKeys(), 0}));
    EXPECT_EQ(counter.returns, 1);
    EXPECT_EQ(counter.escapes, 1);
    EXPECT_EQ(editor.getText(), "x");
}

TEST_F(Field, ALongTextScrollsToKeepTheCaretInside)
{
    // 30 times 5 characters makes 150, much wider than the field.
    editor.setText(juce::String::repeatedString("Echo ", 30));
    // The rightmost place for the caret: the width less the inset on both sides, less a margin of
    // 7. The same 7 is the text origin when nothing is scrolled.
    const float right = static_cast<float>(editor.getWidth() - 2 * editor.mInset) - 7.0f;
    editor.moveCaretTo(editor.getText().length(), false);
    const float caretAtEnd = editor.caretOffset(editor.getCaretPosition()) + editor.getTextOriginX();
    EXPECT_NEAR(caretAtEnd, right, 0.5f);
    // A negative origin shows that the text itself has moved left and the caret was not merely
    // held at the edge.
    EXPECT_LT(editor.getTextOriginX(), 0.0f);
    editor.moveCaretTo(0, false);
    EXPECT_FLOAT_EQ(editor.getTextOriginX(), 7.0f);
    // A caret moved to the middle stays within [7, right].
    editor.moveCaretTo(70, false);
    const float mid = editor.caretOffset(70) + editor.getTextOriginX();
    EXPECT_GE(mid, 7.0f - 0.01f);
    EXPECT_LE(mid, right + 0.01f);
}

TEST_F(Field, PlaceholderShowsOnlyWhileEmpty)
{
    editor.mPlaceholder = "Preset name";
    editor.mPlaceholderColour = 0x80FF0000;
    // The placeholder fields are plain members that lay nothing out when assigned, so the layout
    // is refreshed by hand.
    editor.updateTextLayout();
    EXPECT_EQ(editor.getDisplayedText(), "Preset name");
    editor.keyPressed(typed('A'));
    EXPECT_EQ(editor.getDisplayedText(), "A");
    editor.keyPressed({juce::KeyPress::backspaceKey, juce::ModifierKeys(), 0});
    EXPECT_EQ(editor.getDisplayedText(), "Preset name");
    // The placeholder is display text only, so its length does not count for the caret.
    EXPECT_EQ(editor.getCaretPosition(), 0);
}

TEST_F(Field, OutsideIndicesAreClamped)
{
    editor.setText("abc");
    // -5 becomes 0 and 99 becomes 3, the text's length.
    editor.setHighlightedRegion({-5, 99});
    EXPECT_EQ(editor.getSelectionStart(), 0);
    EXPECT_EQ(editor.getSelectionEnd(), 3);
    EXPECT_EQ(editor.getTextInRange({-3, 50}), "abc");
    // juce::Range raises an end below its start to the start, so {2, 1} is the empty range at 2.
    EXPECT_EQ(editor.getTextInRange({2, 1}), "");
    EXPECT_EQ(editor.getCharIndexForPoint({10000, 10}), 3);
    EXPECT_EQ(editor.getCharIndexForPoint({-10000, 10}), 0);
    // The range is cut to the text and not dropped: characters 0 to 3 still get an underline, so
    // the path is not empty.
    editor.setTemporaryUnderlining({juce::Range<int>(-4, 80)});
    EXPECT_FALSE(editor.getPainter()->mData.staged.underlinePath.isEmpty());
}

TEST_F(Field, MenuChoicesActOnTheSelection)
{
    editor.setText("Warm tape");
    editor.selectAll();
    editor.menuItemChosen(WYNTextEditor::kMenuCopy);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "Warm tape");
    // Delete leaves the clipboard alone, so the paste that follows can bring back what was copied.
    editor.menuItemChosen(WYNTextEditor::kMenuDelete);
    EXPECT_EQ(editor.getText(), "");
    editor.menuItemChosen(WYNTextEditor::kMenuPaste);
    EXPECT_EQ(editor.getText(), "Warm tape");
    editor.menuItemChosen(0);  // dismissed
    EXPECT_EQ(editor.getText(), "Warm tape");
}
