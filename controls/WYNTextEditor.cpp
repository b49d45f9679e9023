/*
 * Takes keys, mouse, menu commands and platform text input and turns them into a painted one-line
 * field. Insertions and deletions save a snapshot with pushUndo and then go through
 * replaceSelection; caret and selection moves go through moveCaretTo. Both paths run
 * updateTextLayout, which rebuilds the paragraph and scroll origin, and then updateCaret, which
 * turns indices into rectangles and publishes them. Painter::paint picks up that data, the
 * atomically swapped paragraph and the blink flag on the render thread. Index conversions walk
 * mDisplayed, so it must hold the text the current paragraph was built from.
 */
#include "controls/WYNTextEditor.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Paint.h"
#include "platform/gfx/text/Paragraph.h"
#include "platform/gfx/text/Utf8.h"

namespace
{
constexpr float kLeftMargin = 7.0f;   // text start and the nearest the caret comes to the left edge
constexpr float kTopOrigin = 3.0f;
// The paragraph is laid out to this width and not the field's, so text wider than the field runs
// past its edge and is scrolled by mTextOrigin.
constexpr float kLayoutWidth = 10000.0f;
constexpr float kDisplaySize = 14.5f;
constexpr float kBlinkStep = 1.0f / 66.0f;  // 33 frames shown, 33 hidden at 60 frames per second

// Tab, LF, CR and 0x85 also satisfy isControl, so this test has to come first or they would be
// dropped instead of becoming a space.
bool isLineBreakOrTab(juce::juce_wchar c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

bool isControl(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
}  // namespace

WYNTextEditor::WYNTextEditor() : mPainter(std::make_shared<Painter>(getScaffold()))
{
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    setPainter(mPainter);
}

WYNTextEditor::~WYNTextEditor() = default;

// ---------------------------------------------------------------------------------------------
// Text input target

bool WYNTextEditor::isTextInputActive() const
{
    // Read-only fields report false here, which tells the platform not to direct text input at
    // them.
    if (mReadOnly)
        return false;
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return false;
    return true;
}

// Collapses the selection at the start of the range and then extends it to the end, so the start
// is the anchor. A range of 2 to 5 leaves the selection at 2..5 with the caret at 5.
void WYNTextEditor::setHighlightedRegion(const juce::Range<int>& range)
{
    mDragMode = 0;
    mCaret = std::clamp(range.getStart(), 0, mText.length());
    mSelection[0] = mSelection[1] = mCaret;
    moveCaretTo(range.getEnd(), true);
}

void WYNTextEditor::setTemporaryUnderlining(const juce::Array<juce::Range<int>>& ranges)
{
    mUnderlines = ranges;
    // The text is unchanged, so no new layout is needed; only the underline path has to be rebuilt
    // and published.
    updateCaret();
    getScaffold()->markDirty();
}

juce::String WYNTextEditor::getTextInRange(const juce::Range<int>& range) const
{
    const int n = mText.length();
    const int a = std::clamp(range.getStart(), 0, n), b = std::clamp(range.getEnd(), 0, n);
    // An inverted range yields an empty string, because the end is raised to the start.
    return mText.substring(a, std::max(a, b));
}

// The room is counted in code points written, not read: a run of breaks costs one and a dropped
// control character costs nothing. For example "a", CR, LF, tab, "b" becomes "a b" and uses three.
// Zero room gives an empty string.
juce::String WYNTextEditor::sanitiseInput(const juce::String& text, int room)
{
    juce::String out;
    int count = 0;
    bool lastWasBreak = false;
    for (auto p = text.getCharPointer(); !p.isEmpty() && count < room;)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (isLineBreakOrTab(c))
        {
            // A CR LF pair or a run of breaks is one space: the field has one line.
            if (!lastWasBreak)
            {
                out << ' ';
                ++count;
            }
            lastWasBreak = true;
            continue;
        }
        // Cleared before the control test, so a dropped control character still ends a run: LF,
        // 0x01, LF gives two spaces.
        lastWasBreak = false;
        if (isControl(c))
            continue;
        out << juce::String::charToString(c);
        ++count;
    }
    return out;
}

void WYNTextEditor::insertTextAtCaret(const juce::String& text)
{
    if (mReadOnly)
        return;
    const int selected = mSelection[1] - mSelection[0];
    // Selected characters are about to go, so they count as free room. A full field of 2048 with
    // 10 selected accepts 10 more; with nothing selected it accepts none.
    const juce::String clean = sanitiseInput(text, std::max(0, kMaxLength - (mText.length() - selected)));
    // Empty input with a selection still goes on and deletes the selection; without one there is
    // no change, so no undo step is made.
    if (clean.isEmpty() && selected == 0)
        return;
    // Typed single characters in a row form one undo step; anything else starts its own.
    const bool typing = clean.length() == 1 && selected == 0 && clean != " ";
    // Must run before the text changes, since it stores the state to return to. A space opens its
    // own step and ends the run: typing "ab c" gives three steps, "ab", the space and "c".
    pushUndo(typing);
    replaceSelection(clean);
    mTyping = typing;
}

void WYNTextEditor::replaceSelection(const juce::String& clean)
{
    const int n = mText.length();
    const int a = std::clamp(mSelection[0], 0, n), b = std::clamp(mSelection[1], a, n);
    mText = mText.substring(0, a) + clean + mText.substring(b);
    mDragMode = 0;
    mCaret = std::clamp(a + clean.length(), 0, mText.length());
    mPainter->mBlinkReset.store(true);
    // mCaret is already at its new place here, because the layout scrolls to it. mSelection still
    // holds the old range, so the data this call publishes is replaced by the updateCaret below
    // once the selection is collapsed.
    updateTextLayout();
    mSelection[0] = mSelection[1] = mCaret;
    updateCaret();
    mTextChanged.emit();
    // Laid out once more from the members as they stand after the listeners have run.
    updateTextLayout();
}

juce::Rectangle<int> WYNTextEditor::getCaretRectangleForCharIndex(int index) const
{
    const float x = caretOffset(index) + mTextOrigin[0];
    const float y = static_cast<float>(mInset) + mTextOrigin[1];
    const int h = getHeight() - 2 * mInset - 6;
    return {juce::roundToInt(x), juce::roundToInt(y), 2, std::max(0, h)};
}

int WYNTextEditor::getCharIndexForPoint(juce::Point<int> point) const
{
    return hitTest(point.toFloat());
}

juce::RectangleList<int> WYNTextEditor::getTextBounds(juce::Range<int> range) const
{
    juce::RectangleList<int> list;
    if (mParagraph == nullptr || !mParagraph->isLaidOut() || mParagraph->getParagraph() == nullptr)
        return list;
    // The paragraph takes byte offsets, and only the first box it returns is reported, which suits
    // a field with a single line.
    const auto boxes = mParagraph->getParagraph()->rectsForRange(byteOffset(range.getStart()), byteOffset(range.getEnd()));
    if (!boxes.empty())
    {
        const auto& r = boxes.front();
        list.add(juce::Rectangle<float>(r.left + mTextOrigin[0], r.top + mTextOrigin[1], r.width(), r.height())
                     .getSmallestIntegerContainer());
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Index conversions and hit tests

std::size_t WYNTextEditor::byteOffset(int index) const
{
    // The displayed text has one code point per character of mText (a placeholder shows only
    // while mText is empty, where every index is 0).
    std::size_t pos = 0;
    for (int i = 0; i < index && pos < mDisplayed.size(); ++i)
        qzv::gfx::nextCodePoint(mDisplayed, pos);
    return pos;
}

// Inverse of byteOffset. A byte inside a code point counts as the position after it: byte 2 of
// "aéb" gives 2. The final limit turns a position within a placeholder into 0, as mText is then
// empty.
int WYNTextEditor::indexForByte(std::size_t byte) const
{
    int index = 0;
    for (std::size_t pos = 0; pos < byte && pos < mDisplayed.size(); ++index)
        qzv::gfx::nextCodePoint(mDisplayed, pos);
    return std::min(index, mText.length());
}

float WYNTextEditor::caretOffset(int index) const
{
    // Returns paragraph coordinates; callers add mTextOrigin to get a position in the field.
    index = std::clamp(index, 0, mText.length());
    if (index == 0 && mText.isEmpty())
        return 0.0f;
    if (mParagraph == nullptr || !mParagraph->isLaidOut() || mParagraph->getParagraph() == nullptr)
        return 0.0f;
    return mParagraph->getParagraph()->caretX(byteOffset(index));
}

int WYNTextEditor::hitTest(juce::Point<float> p) const
{
    if (mParagraph == nullptr || !mParagraph->isLaidOut() || mParagraph->getParagraph() == nullptr || mText.isEmpty())
        return 0;
    // Relative to where the paragraph is drawn (the text origin), so a click lands on the caret
    // position drawn under the pointer.
    const float x = p.x - mTextOrigin[0];
    const float y = p.y - mTextOrigin[1];
    const auto hit = mParagraph->getParagraph()->glyphPositionAtCoordinate(x, y);
    return std::clamp(indexForByte(hit.offset), 0, mText.length());
}

juce::uint32 WYNTextEditor::colourOf(int colourId) const
{
    return findNodeColour(getScaffold().get(), mPainter->mLookAndFeel.get(), colourId);
}

// ---------------------------------------------------------------------------------------------
// Layout and painter data

void WYNTextEditor::updateTextLayout()
{
    juce::String displayed = mText;
    juce::uint32 colour = colourOf(juce::TextEditor::textColourId);
    // One bullet per character keeps indices into mText valid for the displayed string.
    if (mPasswordMode)
        displayed = juce::String::repeatedString(juce::String::charToString(0x2022), mText.length());
    // The placeholder depends on focus, which is why both focus handlers run the layout again.
    if (!hasKeyboardFocus(false) && mPlaceholder.isNotEmpty() && mText.isEmpty())
    {
        displayed = mPlaceholder;
        colour = mPlaceholderColour;
    }
    // Set before caretOffset is used below, since byteOffset walks this string against the new
    // paragraph.
    mDisplayed = displayed.toStdString();

    auto paragraph = std::make_shared<WYNParagraph>();
    paragraph->reset(false);
    WYNTextStyle style = mStyle;
    style.mSize = kDisplaySize;
    style.mColour = colour;
    paragraph->addText(mDisplayed, style);
    paragraph->layout(kLayoutWidth);
    mParagraph = paragraph;
    // A new paragraph is built on each call and swapped in when complete. The render thread
    // therefore keeps painting the old one or gets the finished new one, and a laid-out paragraph
    // is not altered under it.
    std::atomic_store(&mPainter->mParagraph, paragraph);

    // Keep the caret within [7, width - 2 inset - 7]; a text shorter than the field starts at 7.
    if (mDisplayed.empty() || paragraph->getParagraph() == nullptr)
    {
        mTextOrigin[0] = kLeftMargin;
    }
    else
    {
        const float c = mText.isEmpty() ? 0.0f : caretOffset(mCaret);
        float x = mTextOrigin[0];
        const float L = static_cast<float>(getWidth() - 2 * mInset) - kLeftMargin;
        const float W = paragraph->getParagraph()->longestLine();
        // With a width of 200 and an inset of 2, L is 189. At x = 7 a caret offset of 250 would
        // land at 257, so x becomes -61 and the caret sits at 189. Moving the caret to offset 0
        // then puts it at -61, left of the margin, and x returns to 7.
        if (x + c > L)
            x = L - c;
        else if (x + c < kLeftMargin)
            x = kLeftMargin - c;
        else if (x + W < L)
            x = W > L - kLeftMargin ? L - W : kLeftMargin;
        mTextOrigin[0] = x;
    }
    mTextOrigin[1] = kTopOrigin;
    updateCaret();
}

// Fills the staged copy completely and then publishes it, so the painter sees one consistent
// state. It reads the current paragraph and origin, hence a change to the text needs
// updateTextLayout first.
void WYNTextEditor::updateCaret()
{
    auto& d = mPainter->mData.staged;
    const float inset = static_cast<float>(mInset);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // A caret and a selection are not shown together, and a read-only field shows no caret.
    d.showCaret = !mReadOnly && mSelection[0] == mSelection[1];
    d.textOrigin[0] = mTextOrigin[0];
    d.textOrigin[1] = mTextOrigin[1];
    d.textArea = qzv::gfx::Rect::makeLTRB(inset, inset, w - inset, h - inset);
    const float c = caretOffset(mCaret);
    // For a height of 24 and an inset of 2 the caret runs from 5 to 19: the top is the inset plus
    // the origin's 3, and the height is 24 less both insets and 6.
    d.caretRect = qzv::gfx::Rect::makeLTRB(c + mTextOrigin[0], inset + mTextOrigin[1], c + 2.0f + mTextOrigin[0],
                                           inset + (h - 2.0f * inset - 6.0f) + mTextOrigin[1]);
    d.selectionRect = {};
    d.underlinePath = qzv::gfx::Path();
    if (mParagraph != nullptr && mParagraph->isLaidOut() && mParagraph->getParagraph() != nullptr)
    {
        const auto* p = mParagraph->getParagraph();
        if (mSelection[1] > mSelection[0])
        {
            const auto boxes = p->rectsForRange(byteOffset(mSelection[0]), byteOffset(mSelection[1]));
            if (!boxes.empty())
                d.selectionRect = boxes.front().makeOffset(mTextOrigin[0], mTextOrigin[1]);
        }
        for (const auto& u : mUnderlines)
        {
            const auto boxes = p->rectsForRange(byteOffset(u.getStart()), byteOffset(u.getEnd()));
            if (!boxes.empty())
            {
                const auto& b = boxes.front();
                d.underlinePath.addRect(qzv::gfx::Rect::makeLTRB(b.left, b.bottom - 2.0f, b.right, b.bottom)
                                            .makeOffset(mTextOrigin[0], mTextOrigin[1]));
            }
        }
    }
    mPainter->mData.publish();
}

// ---------------------------------------------------------------------------------------------
// Caret, selection and editing

void WYNTextEditor::moveCaretTo(int index, bool extendSelection)
{
    // Any caret move closes the current typing run, so the next character opens a new undo step.
    mTyping = false;
    mCaret = std::clamp(index, 0, mText.length());
    updateTextLayout();
    if (!extendSelection)
    {
        mDragMode = 0;
        mSelection[0] = mSelection[1] = mCaret;
    }
    else
    {
        // The nearer end moves: with 3..8 selected, extending to 4 moves the start and gives 4..8.
        // A tie picks the end, which covers a collapsed selection, where both distances are equal.
        if (mDragMode == 0)
            mDragMode = std::abs(mSelection[0] - mCaret) < std::abs(mCaret - mSelection[1]) ? 1 : 2;
        if (mDragMode == 1)
        {
            // The end is the anchor.
            const int anchor = mSelection[1];
            mSelection[0] = std::min(mCaret, anchor);
            mSelection[1] = std::max(mCaret, anchor);
            // The caret has crossed the anchor, so the ends swap roles. From a collapsed selection
            // at 5, extending to 2 gives 2..5 and mode 1, which keeps 5 as the anchor for the next
            // move.
            if (mCaret >= anchor)
                mDragMode = 2;
        }
        else
        {
            const int anchor = mSelection[0];
            mSelection[0] = std::min(mCaret, anchor);
            mSelection[1] = std::max(mCaret, anchor);
            if (mCaret < anchor)
                mDragMode = 1;
        }
    }
    mPainter->mBlinkReset.store(true);
    // The layout above published the old selection; this publishes the new one.
    updateCaret();
    getScaffold()->markDirty();
}

void WYNTextEditor::deleteSelection()
{
    if (mReadOnly || mSelection[1] <= mSelection[0])
        return;
    pushUndo(false);
    removeSelected();
}

void WYNTextEditor::removeSelected()
{
    // Laying out with the caret at the selection's end scrolls that end into view first;
    // replaceSelection then scrolls on from there to the start.
    mCaret = mSelection[1];
    mPainter->mBlinkReset.store(true);
    updateTextLayout();
    replaceSelection({});
    mTyping = false;
}

void WYNTextEditor::deleteBackwards()
{
    deleteOneOrSelection(-1);
}

void WYNTextEditor::deleteForwards()
{
    deleteOneOrSelection(+1);
}

void WYNTextEditor::deleteOneOrSelection(int direction)
{
    if (mReadOnly)
        return;
    if (mSelection[0] != mSelection[1])
    {
        deleteSelection();
        return;
    }
    // Nothing to delete at this edge, so return before an undo step is made that would change
    // nothing.
    if (direction < 0 ? mSelection[0] == 0 : mSelection[1] >= mText.length())
        return;
    // The undo step remembers the caret, not the one-character selection made here.
    pushUndo(false);
    if (direction < 0)
        --mSelection[0];
    else
        ++mSelection[1];
    // Not deleteSelection, which would push a second undo step holding the temporary one-character
    // selection.
    removeSelected();
}

void WYNTextEditor::copyToClipboard()
{
    // getTextInRange reads mText and not the bullets, so password mode has to stop here to keep
    // the real text off the clipboard.
    if (mPasswordMode)
        return;
    const auto selected = getTextInRange({mSelection[0], mSelection[1]});
    if (selected.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(selected);
}

void WYNTextEditor::pasteFromClipboard()
{
    if (mReadOnly)
        return;
    // A clipboard with only white space trims to nothing and leaves the selection in place.
    const auto text = juce::SystemClipboard::getTextFromClipboard().trim();
    if (text.isNotEmpty())
    {
        // Cleared before and after, because a single pasted character counts as typing in
        // insertTextAtCaret: it must not join the typed run before it, nor may the next typed
        // character join the paste.
        mTyping = false;
        insertTextAtCaret(text);
        mTyping = false;
    }
}

void WYNTextEditor::selectAll()
{
    // Starts at the end and extends to 0, so the caret finishes at the front and the beginning of
    // a long text is in view. The end is the anchor: Shift+Right afterwards drops the first
    // character from the selection.
    mCaret = mText.length();
    mSelection[0] = mSelection[1] = mCaret;
    mDragMode = 0;
    moveCaretTo(0, true);
}

// Does not emit mTextChanged, unlike edits, undo and redo. The history is cleared because its
// snapshots belong to the text being replaced.
void WYNTextEditor::setText(const juce::String& text)
{
    mText = sanitiseInput(text, kMaxLength);
    mCaret = 0;
    mSelection[0] = mSelection[1] = 0;
    mDragMode = 0;
    mUndo.clear();
    mRedo.clear();
    mTyping = false;
    updateTextLayout();
    getScaffold()->markDirty();
}

// Call before changing anything. A new edit makes the redo steps invalid, even when it joins an
// open typing step, so they are cleared first.
void WYNTextEditor::pushUndo(bool typing)
{
    mRedo.clear();
    if (typing && mTyping && !mUndo.empty())
        return;  // joins the step the previous typed character opened
    mUndo.push_back({mText, mCaret, {mSelection[0], mSelection[1]}});
    if (mUndo.size() > kMaxUndoSteps)
        mUndo.erase(mUndo.begin());
}

void WYNTextEditor::restore(const Snapshot& s)
{
    mText = s.text;
    mDragMode = 0;
    mCaret = std::clamp(s.caret, 0, mText.length());
    mSelection[0] = std::clamp(s.selection[0], 0, mText.length());
    // Clamped against the start just restored, so the end cannot fall before it.
    mSelection[1] = std::clamp(s.selection[1], mSelection[0], mText.length());
    mTyping = false;
    mPainter->mBlinkReset.store(true);
    updateTextLayout();
    mTextChanged.emit();
    getScaffold()->markDirty();
}

bool WYNTextEditor::undo()
{
    if (mReadOnly || mUndo.empty())
        return false;
    mRedo.push_back({mText, mCaret, {mSelection[0], mSelection[1]}});
    // Copied before pop_back, which destroys the element that back() refers to.
    const Snapshot s = mUndo.back();
    mUndo.pop_back();
    restore(s);
    return true;
}

bool WYNTextEditor::redo()
{
    if (mReadOnly || mRedo.empty())
        return false;
    // Pushed directly, because pushUndo would clear mRedo and lose the remaining steps.
    mUndo.push_back({mText, mCaret, {mSelection[0], mSelection[1]}});
    const Snapshot s = mRedo.back();
    mRedo.pop_back();
    // The caret goes after the redone change: the end of the text that differs.
    restore(s);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool WYNTextEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown();
    const bool ctrl = mods.isCtrlDown();  // also the command key on this platform
    const bool alt = mods.isAltDown();
    const int keyCode = key.getKeyCode();
    // Letter shortcuts compare case-blind, as juce::KeyPress does.
    const int code = keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
    const int held = (ctrl ? 1 : 0) + (alt ? 1 : 0);

    const bool isCopy = ctrl && !alt && code == 'C';
    const bool isSelectAll = ctrl && !alt && code == 'A';
    // Read-only fields leave every other key unhandled, including caret moves, Return and Escape.
    if (mReadOnly && !isCopy && !isSelectAll)
        return false;

    // Undo and redo of the field's own edits.
    if (ctrl && !alt && code == 'Z')
    {
        if (shift)
            redo();
        else
            undo();
        return true;
    }
    if (ctrl && !alt && !shift && code == 'Y')
    {
        redo();
        return true;
    }

    // Moves. Control is both the command key and the word key here: Control or Alt with
    // Left/Right moves by words, Control with Up/Down goes to either end.
    if (held <= 1)
    {
        int target = -1;
        if (code == juce::KeyPress::leftKey)
        {
            // Without Shift, an existing selection collapses to its edge instead of the caret
            // moving by one: from 2..5, Left goes to 2 and Right, in the branch below, to 5.
            if (held == 0)
                target = (mSelection[0] != mSelection[1] && !shift) ? mSelection[0] : mCaret - 1;
            else
            {
                target = 0;
                if (mParagraph != nullptr && mParagraph->getParagraph() != nullptr && mCaret > 0)
                {
                    // The last word start before the caret (spaces between words are skipped).
                    const std::size_t caretByte = byteOffset(mCaret);
                    // Starts are taken in ascending order, so the last match is the nearest. In
                    // "one two" they are bytes 0 and 4: from caret 7 the target is 4, and from 4
                    // it is 0. Password mode searches the bullets, not the real words.
                    for (std::size_t s : mParagraph->getParagraph()->wordMarks().starts)
                        if (s < caretByte)
                            target = indexForByte(s);
                }
            }
        }
        else if (code == juce::KeyPress::rightKey)
        {
            if (held == 0)
                target = (mSelection[0] != mSelection[1] && !shift) ? mSelection[1] : mCaret + 1;
            else
            {
                target = mText.length();
                if (mParagraph != nullptr && mParagraph->getParagraph() != nullptr)
                {
                    const std::size_t caretByte = byteOffset(mCaret);
                    // The first end beyond the caret wins: in "one two" the ends are 3 and 7, so
                    // from 3 the caret goes to 7. With none left the target stays at the end of
                    // the text.
                    for (std::size_t e : mParagraph->getParagraph()->wordMarks().ends)
                        if (e > caretByte)
                        {
                            target = indexForByte(e);
                            break;
                        }
                }
            }
        }
        else if (code == juce::KeyPress::homeKey)
            target = 0;
        else if (code == juce::KeyPress::endKey)
            target = mText.length();
        else if ((code == juce::KeyPress::upKey || code == juce::KeyPress::pageUpKey) && (held == 0 || (ctrl && code == juce::KeyPress::upKey)))
            target = 0;
        else if ((code == juce::KeyPress::downKey || code == juce::KeyPress::pageDownKey) && (held == 0 || (ctrl && code == juce::KeyPress::downKey)))
            target = mText.length();
        // Plain Left at position 0 gives -1 and is not consumed here. Right at the end gives
        // length + 1, which is consumed, and moveCaretTo clamps it.
        if (target >= 0)
        {
            moveCaretTo(target, shift);
            return true;
        }
    }

    // Commands.
    if (isCopy)
    {
        copyToClipboard();
        return true;
    }
    // Tested before the plain Delete branch, which accepts one modifier and would take
    // Shift+Delete as a forward delete.
    if ((ctrl && !alt && code == 'X') || (shift && !ctrl && !alt && code == juce::KeyPress::deleteKey))
    {
        copyToClipboard();
        deleteSelection();
        return true;
    }
    if (ctrl && !alt && code == 'V')
    {
        pasteFromClipboard();
        return true;
    }
    if (code == juce::KeyPress::deleteKey && held + (shift ? 1 : 0) <= 1)
    {
        deleteForwards();
        return true;
    }
    if (code == juce::KeyPress::backspaceKey && held + (shift ? 1 : 0) <= 1)
    {
        deleteBackwards();
        return true;
    }
    if (isSelectAll)
    {
        selectAll();
        return true;
    }

    // Escape counts with any modifiers, Return only without them. The signal is emitted either
    // way; mConsumeReturnAndEscape only decides whether the key also travels on.
    if (code == juce::KeyPress::escapeKey || (code == juce::KeyPress::returnKey && mods.withoutMouseButtons() == juce::ModifierKeys()))
    {
        if (code == juce::KeyPress::escapeKey)
            mEscapePressed.emit();
        else
            mReturnPressed.emit();
        updateCaret();
        getScaffold()->markDirty();
        return mConsumeReturnAndEscape;
    }

    // Printable characters; a Control chord is a shortcut of someone else's, never text.
    const juce::juce_wchar c = key.getTextCharacter();
    // Alt is allowed, since keyboard layouts use it to produce characters.
    if (c >= 32 && c != 0x7F && !ctrl && code != juce::KeyPress::returnKey)
    {
        insertTextAtCaret(juce::String::charToString(c));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Mouse and focus

bool WYNTextEditor::isPopupClick(const juce::MouseEvent& e) const
{
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

juce::PopupMenu WYNTextEditor::buildContextMenu() const
{
    juce::PopupMenu menu;
    const bool hasSelection = mSelection[1] > mSelection[0];
    if (!mPasswordMode)
    {
        // Cut and Delete stay enabled without a selection; deleteSelection then does nothing.
        menu.addItem(kMenuCut, "Cut", !mReadOnly);
        menu.addItem(kMenuCopy, "Copy", hasSelection);
    }
    menu.addItem(kMenuPaste, "Paste", !mReadOnly);
    menu.addItem(kMenuDelete, "Delete", !mReadOnly);
    menu.addSeparator();
    menu.addItem(kMenuSelectAll, "Select All", true);
    return menu;
}

// The called methods check read-only and password mode themselves, so a mode change while the menu
// is open is still respected.
void WYNTextEditor::menuItemChosen(int itemId)
{
    switch (itemId)
    {
        case kMenuCut:
            copyToClipboard();
            deleteSelection();
            break;
        case kMenuCopy: copyToClipboard(); break;
        case kMenuPaste: pasteFromClipboard(); break;
        case kMenuDelete: deleteSelection(); break;
        case kMenuSelectAll: selectAll(); break;
        default: break;  // dismissed
    }
}

void WYNTextEditor::mouseDown(const juce::MouseEvent& e)
{
    mMouseMoved = false;
    // With select-all on focus the mouse is ignored, otherwise the click that gives focus would
    // collapse the selection made in focusGained.
    if (mSelectAllOnFocus)
        return;
    if (isPopupClick(e))
    {
        // The menu returns at once and reports later, by which time the editor may have been
        // deleted; the safe pointer is then null.
        juce::Component::SafePointer<WYNTextEditor> self(this);
        buildContextMenu().showMenuAsync(juce::PopupMenu::Options()
                                             .withTargetScreenArea({e.getScreenX(), e.getScreenY(), 1, 1})
                                             .withMaximumNumColumns(1)
                                             .withStandardItemHeight(22),
                                         [self](int result) {
                                             if (self != nullptr && result > 0)
                                                 self->menuItemChosen(result);
                                         });
        return;
    }
    moveCaretTo(hitTest(e.position), e.mods.isShiftDown());
}

void WYNTextEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (mSelectAllOnFocus || isPopupClick(e))
        return;
    // Tells mouseUp that the caret was already placed by the drag.
    mMouseMoved = true;
    moveCaretTo(hitTest(e.position), true);
}

void WYNTextEditor::mouseUp(const juce::MouseEvent& e)
{
    if (mSelectAllOnFocus || isPopupClick(e) || mMouseMoved || e.mouseWasDraggedSinceMouseDown())
        return;
    // Only the caret is set; the selection left by mouseDown, collapsed or extended with Shift,
    // stays as it is.
    mCaret = std::clamp(hitTest(e.position), 0, mText.length());
    mPainter->mBlinkReset.store(true);
    updateTextLayout();
}

void WYNTextEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (mSelectAllOnFocus)
        return;
    if (e.getNumberOfClicks() >= 3)
    {
        selectAll();
        return;
    }
    const int at = hitTest(e.position);
    if (mParagraph == nullptr || mParagraph->getParagraph() == nullptr)
        return;
    // The boundary comes back in bytes and is converted to indices. A double click at 5 in "one
    // two" gives 4..7, with 7 as the anchor, so extending further moves the start.
    const auto word = mParagraph->getParagraph()->wordBoundary(byteOffset(at));
    const int a = indexForByte(word.first), b = indexForByte(word.second);
    // Caret at the word's start, the word selected.
    mCaret = b;
    mSelection[0] = mSelection[1] = b;
    mDragMode = 0;
    moveCaretTo(a, true);
}

void WYNTextEditor::focusGained(FocusChangeType)
{
    if (mSelectAllOnFocus)
    {
        mCaret = 0;
        mSelection[0] = mSelection[1] = 0;
        mDragMode = 0;
        // Unlike selectAll, this leaves the caret at the end and the start as the anchor.
        moveCaretTo(mText.length(), true);
    }
    mPainter->mBlinkReset.store(true);
    updateTextLayout();
    mDirty = true;
}

void WYNTextEditor::focusLost(FocusChangeType)
{
    // Focus loss drops the selection and any input-method underlines and scrolls back to the start
    // of the text. The undo history is kept.
    mUnderlines.clear();
    mDragMode = 0;
    mCaret = 0;
    mSelection[0] = mSelection[1] = 0;
    mTyping = false;
    updateTextLayout();
    mDirty = true;
}

void WYNTextEditor::resized()
{
    // The right-hand scroll limit and the painter's rectangles depend on the size.
    updateTextLayout();
}

bool WYNTextEditor::updatePainter(bool force)
{
    // Exchanged before the test so the flag is cleared on a forced update too. A focused field
    // returns true on each call, because the caret blink advances only when it is painted.
    const bool wasDirty = mDirty.exchange(false);
    if (!(force || wasDirty || hasKeyboardFocus(false)))
        return false;
    updateCaret();
    getScaffold()->markDirty();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Painter (render thread)

void WYNTextEditor::Painter::paint(qzv::gfx::Canvas* canvas)
{
    // The painter holds only a weak reference, so the scaffold may be gone by now; then, or before
    // any data has been published, nothing is drawn.
    const auto scaffold = mScaffold.lock();
    const Data* d = mData.take();
    if (scaffold == nullptr || d == nullptr)
        return;
    using namespace qzv::gfx;
    const bool focused = scaffold->node.focusState == 1;

    // Drawn 1 inside the text area because a stroke is centred on its edge: the focused outline, 2
    // wide, then reaches exactly to the area's border.
    const Rect field = Rect::makeLTRB(d->textArea.left + 1.0f, d->textArea.top + 1.0f, d->textArea.right - 1.0f,
                                      d->textArea.bottom - 1.0f);
    const RRect shape = RRect::makeRectXY(field, 2.0f, 2.0f);

    Paint paint;
    paint.setAntiAlias(true);
    paint.setColor(findNodeColour(scaffold.get(), mLookAndFeel.get(), juce::TextEditor::backgroundColourId));
    canvas->drawRRect(shape, paint);

    // Inner edge shadow.
    Paint shadow;
    shadow.setAntiAlias(true);
    shadow.setStyle(PaintStyle::Stroke);
    shadow.setStrokeWidth(0.0f);
    shadow.setColor(0xBF000000);
    shadow.setMaskFilter(MaskFilter::makeBlur(blurRadiusToSigma(2.0f)));
    canvas->drawRRect(shape, shadow);

    Paint outline;
    outline.setAntiAlias(true);
    outline.setStyle(PaintStyle::Stroke);
    outline.setStrokeWidth(focused ? 2.0f : 1.0f);
    outline.setColor(findNodeColour(scaffold.get(), mLookAndFeel.get(), focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    canvas->drawRRect(shape, outline);

    canvas->save();
    // Scrolled text can extend far past both sides of the field, so text, selection, underlines
    // and caret are all clipped to its shape.
    canvas->clipRRect(shape, true);
    // The local shared pointer keeps this paragraph alive for the whole paint, even if a new one
    // is swapped in meanwhile.
    if (const auto paragraph = std::atomic_load(&mParagraph); paragraph && paragraph->isLaidOut())
        paragraph->paint(*canvas, d->textOrigin[0], d->textOrigin[1]);
    // Painted over the text, so the highlight colour has to be translucent for the selected text
    // to stay readable.
    if (d->selectionRect.width() > 0.0f && d->selectionRect.height() > 0.0f)
        canvas->drawRect(d->selectionRect, Paint(findNodeColour(scaffold.get(), mLookAndFeel.get(), juce::TextEditor::highlightColourId)));
    const auto textColour = findNodeColour(scaffold.get(), mLookAndFeel.get(), juce::TextEditor::textColourId);
    if (!d->underlinePath.isEmpty())
        canvas->drawPath(d->underlinePath, Paint(textColour));
    if (focused && d->showCaret)
    {
        // The phase belongs to this thread; other code requests a restart through the atomic flag.
        // That makes the caret visible right after a move. A request made while the caret is not
        // shown waits until it is.
        if (mBlinkReset.exchange(false))
            mBlinkPhase = 0.0f;
        else
            mBlinkPhase = std::fmod(mBlinkPhase + kBlinkStep, 1.0f);
        if (mBlinkPhase <= 0.5f)
            canvas->drawRect(d->caretRect, Paint(textColour));
    }
    canvas->restore();
}
