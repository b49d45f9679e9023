// The text field's keys and edits, as a table over Latin, Hebrew and mixed text. Runs in the
// window program because copy and paste go through the X clipboard of the test's own server.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNTextEditor.h"
#include "ui/tests/TestFonts.h"

namespace
{
// Runs a table of key sequences against a new text field per row and compares the text, caret,
// selection and, where given, the clipboard. rows() supplies the table, keyFor() turns each
// written token into a key press, and the parameterised test presses them in order by calling
// keyPressed directly. Caret positions count code points in logical order, for Hebrew too. The
// clipboard is the one state that rows share, so every row sets it before its first key.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// The word boundaries that the caret columns rely on: "Warm" is 0 to 4, "tape" 5 to 9 and "echo"
// 10 to 14. The Hebrew words are 0 to 4 and 5 to 9. In the mixed text the words are 0 to 5, 6 to
// 10 and 11 to 14. Changing a text here shifts the expected numbers in the table.
const juce::String kLatin = "Warm tape echo";                      // 14 code points
const juce::String kHebrew = juce::String::fromUTF8("שלום עולם");  // 9: two words of 4
const juce::String kMixed = juce::String::fromUTF8("Delay שלום 250");  // 14: 5 + 1 + 4 + 1 + 3

// One key as the table writes it: optional "S-", "C-" (Control, the command key), "A-" prefixes,
// then a key name or one character.
juce::KeyPress keyFor(std::string token)
{
    // Prefixes may come in any order and number. "S-C-Left" loses "S-", then "C-", and leaves
    // "Left" with Shift and Control set.
    int mods = 0;
    for (;;)
    {
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        if (token.rfind("S-", 0) == 0)
            mods |= juce::ModifierKeys::shiftModifier;
        else if (token.rfind("C-", 0) == 0)
            mods |= juce::ModifierKeys::ctrlModifier;
        else if (token.rfind("A-", 0) == 0)
            mods |= juce::ModifierKeys::altModifier;
        else
            break;
        token = token.substr(2);
    }
    const juce::ModifierKeys m(mods);
    // Key names match exactly, case included. Any other token falls through to the end, where its
    // first character is sent.
    if (token == "Left") return {juce::KeyPress::leftKey, m, 0};
    if (token == "Right") return {juce::KeyPress::rightKey, m, 0};
    if (token == "Up") return {juce::KeyPress::upKey, m, 0};
    if (token == "Down") return {juce::KeyPress::downKey, m, 0};
    if (token == "Home") return {juce::KeyPress::homeKey, m, 0};
    if (token == "End") return {juce::KeyPress::endKey, m, 0};
    if (token == "BS") return {juce::KeyPress::backspaceKey, m, 0};
    if (token == "Del") return {juce::KeyPress::deleteKey, m, 0};
    // The token is UTF-8, in which a Hebrew letter takes two bytes. Decoding first makes text[0]
    // the whole letter and not its first byte.
    const auto text = juce::String::fromUTF8(token.c_str());
    const juce::juce_wchar c = text[0];
    // A Control chord carries the letter as its key code and no text, as on X11.
    if ((mods & juce::ModifierKeys::ctrlModifier) != 0)
        return {static_cast<int>(c), m, 0};
    // Without Control the character goes in as the text too, which is what the field inserts.
    return {static_cast<int>(c), m, c};
}

// The table fills the fields by position, so their order here must match the columns. Where no
// selection is expected, the caret, selection start and selection end hold the same number.
struct Row
{
    // Also the source of the test's name, so it must stay unique after everything but letters and
    // digits has turned into '_'.
    const char* name;
    juce::String text;
    int caret;                        // start here with an empty selection
    std::vector<std::string> keys;    // pressed in order
    juce::String clipboardBefore;     // put on the clipboard first when not empty
    juce::String expectText;
    // With a selection the caret may be at either end: 3 for the range 3 to 5 after moving left, 6
    // for 5 to 6 after moving right.
    int expectCaret;
    int expectSelStart;
    int expectSelEnd;
    // As empty means unchecked, a row cannot demand an empty clipboard.
    juce::String expectClipboard;     // checked when not empty
};

// Word moves stop at different edges: leftwards at a word's start, rightwards at its end. From 14
// in the mixed text, three moves left give 11, 6 and 0; from 0 in the Latin text, two moves right
// give 4 and 9. That is why the cut row, starting at 4, takes " tape" with its leading space.
std::vector<Row> rows()
{
    const juce::String he = kHebrew;
    const juce::String mixed = kMixed;
    // Undo joins letters typed in a row, but a space or a caret move ends the step: "x", Home, "y"
    // and undo turn "yabx" back into "abx" with the caret at 0. Each backspace is a step of its
    // own. Undo also restores the selection, 10 to 14 for a deleted "echo". In pasted text a line
    // break or tab becomes one space and other control characters vanish, so the paste row gives
    // "ab c d", 6 characters.
    return {
        // Inserting and deleting.
        {"latin insert", "Warm echo", 5, {"t", "a", "p", "e", " "}, "", "Warm tape echo", 10, 10, 10, ""},
        {"latin backspace", kLatin, 4, {"BS", "BS"}, "", "Wa tape echo", 2, 2, 2, ""},
        {"latin forward delete", kLatin, 0, {"Del", "Del", "Del", "Del", "Del"}, "", "tape echo", 0, 0, 0, ""},
        {"backspace at start does nothing", kLatin, 0, {"BS"}, "", kLatin, 0, 0, 0, ""},
        {"delete at end does nothing", kLatin, 14, {"Del"}, "", kLatin, 14, 14, 14, ""},
        {"hebrew insert at the end", he, 9, {" ", juce::String::fromUTF8("ט").toStdString()}, "",
         he + juce::String::fromUTF8(" ט"), 11, 11, 11, ""},
        {"hebrew backspace removes the letter before the caret", he, 4, {"BS"}, "",
         juce::String::fromUTF8("שלו עולם"), 3, 3, 3, ""},
        {"mixed insert in the middle of the hebrew word", mixed, 8, {"x"}, "",
         juce::String::fromUTF8("Delay שלxום 250"), 9, 9, 9, ""},
        // Moving by characters and to either end.
        {"left and right", kLatin, 5, {"Left", "Left", "Right"}, "", kLatin, 4, 4, 4, ""},
        {"left stops at 0", kLatin, 1, {"Left", "Left"}, "", kLatin, 0, 0, 0, ""},
        {"home end up down", kLatin, 5, {"End", "Home", "Down"}, "", kLatin, 14, 14, 14, ""},
        {"control up goes to the start", kLatin, 7, {"C-Up"}, "", kLatin, 0, 0, 0, ""},
        {"hebrew moves are logical", he, 2, {"Right", "Right", "Left"}, "", he, 3, 3, 3, ""},
        // Word moves (Control or Alt).
        {"latin word left", kLatin, 14, {"C-Left"}, "", kLatin, 10, 10, 10, ""},
        {"latin word left skips the space", kLatin, 10, {"C-Left"}, "", kLatin, 5, 5, 5, ""},
        {"latin word right", kLatin, 0, {"C-Right", "A-Right"}, "", kLatin, 9, 9, 9, ""},
        {"latin word right from inside a word", kLatin, 6, {"C-Right"}, "", kLatin, 9, 9, 9, ""},
        {"hebrew word left", he, 9, {"C-Left"}, "", he, 5, 5, 5, ""},
        {"hebrew word right", he, 0, {"A-Right"}, "", he, 4, 4, 4, ""},
        {"mixed word left three times", mixed, 14, {"C-Left", "C-Left", "C-Left"}, "", mixed, 0, 0, 0, ""},
        {"mixed word left lands on the hebrew word", mixed, 14, {"C-Left", "C-Left"}, "", mixed, 6, 6, 6, ""},
        {"mixed word right", mixed, 0, {"C-Right", "C-Right"}, "", mixed, 10, 10, 10, ""},
        // Selections.
        {"shift left selects", kLatin, 5, {"S-Left", "S-Left"}, "", kLatin, 3, 3, 5, ""},
        {"shift left then right returns to empty", kLatin, 5, {"S-Left", "S-Right"}, "", kLatin, 5, 5, 5, ""},
        {"shift right past the anchor flips", kLatin, 5, {"S-Left", "S-Right", "S-Right"}, "", kLatin, 6, 5, 6, ""},
        {"left collapses to the selection start", kLatin, 5, {"S-Right", "S-Right", "Left"}, "", kLatin, 5, 5, 5, ""},
        {"right collapses to the selection end", kLatin, 5, {"S-Left", "S-Left", "Right"}, "", kLatin, 5, 5, 5, ""},
        {"shift word left selects a word", kLatin, 14, {"S-C-Left"}, "", kLatin, 10, 10, 14, ""},
        {"shift home selects to the start", he, 4, {"S-Home"}, "", he, 0, 0, 4, ""},
        {"select all", mixed, 3, {"C-a"}, "", mixed, 0, 0, 14, ""},
        {"typing replaces the selection", kLatin, 14, {"S-C-Left", "d", "u", "b"}, "", "Warm tape dub", 13, 13, 13, ""},
        {"backspace deletes the selection", he, 9, {"S-C-Left", "BS"}, "", juce::String::fromUTF8("שלום "), 5, 5, 5, ""},
        // Clipboard.
        {"copy the selection", kLatin, 5, {"S-C-Right", "C-c"}, "", kLatin, 9, 5, 9, "tape"},
        {"copy hebrew", he, 0, {"S-C-Right", "C-c"}, "", he, 4, 0, 4, juce::String::fromUTF8("שלום")},
        {"cut", kLatin, 4, {"S-C-Right", "C-x"}, "", "Warm echo", 4, 4, 4, " tape"},
        {"shift delete cuts", kLatin, 0, {"S-C-Right", "S-Del"}, "", " tape echo", 0, 0, 0, "Warm"},
        {"paste at the caret", "Warm  echo", 5, {"C-v"}, "tape", "Warm tape echo", 9, 9, 9, ""},
        {"paste trims and replaces the selection", kLatin, 0, {"S-C-Right", "C-v"}, "  Cold\n", "Cold tape echo", 4, 4, 4, ""},
        {"paste strips control characters", "", 0, {"C-v"}, juce::String("a") + juce::String::charToString(7) + "b\r\nc\td",
         "ab c d", 6, 6, 6, ""},
        {"paste hebrew into latin", "Echo ", 5, {"C-v"}, juce::String::fromUTF8("שלום"), juce::String::fromUTF8("Echo שלום"), 9, 9, 9, ""},
        // Undo and redo.
        {"typing in a row is one undo step", "Echo", 4, {"s", "s", "s", "C-z"}, "", "Echo", 4, 4, 4, ""},
        {"undo then redo", "Echo", 4, {"s", "C-z", "C-y"}, "", "Echos", 5, 5, 5, ""},
        {"control shift z redoes", "Echo", 4, {"s", "C-z", "S-C-z"}, "", "Echos", 5, 5, 5, ""},
        {"undo restores a deleted selection", kLatin, 14, {"S-C-Left", "BS", "C-z"}, "", kLatin, 10, 10, 14, ""},
        {"undo a paste", "Warm", 4, {"C-v", "C-z"}, " tape", "Warm", 4, 4, 4, ""},
        {"each backspace is its own step", "abc", 3, {"BS", "BS", "C-z"}, "", "ab", 2, 2, 2, ""},
        {"a moved caret starts a new typing step", "ab", 2, {"x", "Home", "y", "C-z"}, "", "abx", 0, 0, 0, ""},
        {"undo with nothing to undo", "ab", 1, {"C-z"}, "", "ab", 1, 1, 1, ""},
        {"hebrew typing undone", he, 9, {" ", juce::String::fromUTF8("ט").toStdString(), "C-z"}, "", he + " ", 10, 10, 10, ""},
        // Keys that are not the field's.
        {"control letters insert nothing", kLatin, 4, {"C-b", "C-q"}, "", kLatin, 4, 4, 4, ""},
    };
}

// Holds no state; it only ties the Row parameter to the test, which makes its own editor.
class TextEditorKeys : public ::testing::TestWithParam<Row>
{
};

TEST_P(TextEditorKeys, KeysGiveTheExpectedTextCaretAndSelection)
{
    const Row& row = GetParam();
    // The editor is never put on screen: keys go straight into keyPressed, so no focus or window
    // is needed.
    WYNTextEditor editor;
    editor.setBounds(0, 0, 400, 30);
    editor.setText(row.text);
    // The text has to be in place first, since the starting index, up to 14, would lie outside an
    // empty field.
    editor.moveCaretTo(row.caret, false);
    // Text left by an earlier row could make a copy row pass without copying. Rows that bring no
    // text of their own therefore start from a marker that no row expects.
    if (row.clipboardBefore.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(row.clipboardBefore);
    else
        juce::SystemClipboard::copyTextToClipboard("(unchanged)");
    // The return value is not looked at, so a key that the field refuses, such as Control+B, is
    // judged by the unchanged text and caret.
    for (const auto& k : row.keys)
        editor.keyPressed(keyFor(k));
    EXPECT_EQ(editor.getText(), row.expectText);
    EXPECT_EQ(editor.getCaretPosition(), row.expectCaret);
    EXPECT_EQ(editor.getSelectionStart(), row.expectSelStart);
    EXPECT_EQ(editor.getSelectionEnd(), row.expectSelEnd);
    if (row.expectClipboard.isNotEmpty())
    {
        EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), row.expectClipboard);
    }
}

// rows() gives one test per row, so a failing row does not stop the ones after it.
INSTANTIATE_TEST_SUITE_P(Table, TextEditorKeys, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "left stops at 0" becomes "left_stops_at_0". The cast to
                             // unsigned char is needed because std::isalnum is undefined for
                             // negative values, which a plain char can hold.
                             std::string n = param.param.name;
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });
}  // namespace
