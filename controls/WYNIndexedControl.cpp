/*
 * Shows a parameter that takes one of a few whole-number choices and lets the user change it by
 * clicks, arrow zones, keys or a popup list. Input handlers open a gesture on the parameter, step
 * or set the value, then close the gesture on release. Value changes come back through
 * valueChanged, which refreshes the tooltip and any open list. Drawing is done by ControlPainter,
 * which gets its value, theme and language as staged data, its shaped texts through a handover and
 * the hovered zone through a shared flag. Both sides turn the normalised value into a choice
 * number with the same snap.
 */
#include "controls/WYNIndexedControl.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/WYNColourIds.h"
#include "controls/WYNDrawableCustomComponent.h"
#include "controls/WYNInputMap.h"
#include "controls/WYNKindSupport.h"
#include "controls/WYNLookAndFeel.h"
#include "ui/drawing/WYTranslations.h"
#include "ui/text/WYNTextLine.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
// Slot numbers of the painter's animations. build sets a duration for each by the same number, so
// a changed slot must change in both the code that starts it and the code that reads it.
constexpr int kValueAnimation = 0;
constexpr int kPulseAnimation = 2;
constexpr int kArrowAnimation = 4;
// A press or key held longer than this pulses again on release.
constexpr double kLongPressMs = 250.0;
// A list closed without a choice this soon after its press resets the value, as a double click
// does on the other controls.
constexpr double kQuickCloseMs = 499.0;
constexpr juce::juce_wchar kDecrementGlyph = 0xE80C;
constexpr juce::juce_wchar kIncrementGlyph = 0xE80D;
// The quantise notes, 32nd to quarter in the order of the switches (see the font generator).
constexpr juce::juce_wchar kFirstNoteGlyph = 0xE910;
// The note symbol's size: fills the narrow switches' 28 px height with room for the ring.
constexpr float kNoteGlyphSize = 25.0f;
// Content placed at the end of the value rectangle keeps this far from its right edge.
constexpr float kEndInset = 4.0f;

// Turns an opacity of 0 to 1 into a byte, clamping outside values so that the result cannot spill
// into the colour bits when it is merged. For example 0.25 gives 63.75, rounded to 64.
std::uint32_t alphaByte(float a)
{
    if (a <= 0.0f)
        return 0;
    if (a >= 1.0f)
        return 255;
    return static_cast<std::uint32_t>(std::lround(a * 255.0f));
}

using WYNArgb::withAlpha;

// The number is a direct index into the table, so the order of the entries is part of the
// contract. An unknown number gives an empty code instead of reading past the end.
const char* languageCode(int language)
{
    static constexpr const char* codes[] = {"en", "ko", "ja", "pt", "fr", "it", "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
    return language >= 0 && language <= 12 ? codes[language] : "";
}

// The outline of one glyph of the symbol font, its bounds centred on the origin.
qzv::gfx::Path glyphOutline(juce::juce_wchar glyph, float size = 18.0f)
{
    WYNTextLine line;
    line.shape(juce::String::charToString(glyph).toStdString(), WYNTextStyle(3, 0xFFFFFFFFu, 1, 0xff111111, 0, size),
               {0.0f, 0.0f});
    qzv::gfx::Path path;
    // A line that produced no glyphs has no blob. The path then stays empty and is returned
    // uncentred, and callers test for an empty path before relying on it.
    if (line.getBlob() != nullptr)
        line.getBlob()->appendOutline(path, 0.0f, 0.0f);
    const auto b = path.bounds();
    if (!b.isEmpty())
        path.transform(qzv::gfx::Matrix::translate(-(b.left + b.width() / 2.0f), -(b.top + b.height() / 2.0f)));
    return path;
}

// Point (px, py) inside the rectangle with its corners rounded by radius.
bool insideRounded(const WYRectangle& r, float radius, float px, float py)
{
    const auto box = qzv::gfx::RRect::makeRectXY(qzv::gfx::Rect::makeXYWH(r.mX, r.mY, r.mWidth, r.mHeight), radius, radius);
    if (!box.rect.contains(px, py))
        return false;
    if (box.isRect())
        return true;
    // The point is measured from the nearest corner centre. Along the straight edges the clamp
    // returns the point itself, so the distance is 0 and the test passes. For a 40 by 20 box with
    // radius 10, the point (2, 2) is measured from (10, 10): both offsets are -0.8 and the sum
    // 1.28 is outside, while (5, 5) gives 0.5 and is inside.
    const float cx = std::clamp(px, box.rect.left + box.rx, box.rect.right - box.rx);
    const float cy = std::clamp(py, box.rect.top + box.ry, box.rect.bottom - box.ry);
    const float dx = (px - cx) / box.rx;
    const float dy = (py - cy) / box.ry;
    return dx * dx + dy * dy <= 1.0f;
}

qzv::gfx::Paint fillPaint(std::uint32_t argb)
{
    qzv::gfx::Paint p(argb);
    p.setAntiAlias(true);
    return p;
}

qzv::gfx::Paint outlinePaint(std::uint32_t argb)
{
    qzv::gfx::Paint p(argb);
    p.setAntiAlias(true);
    p.setStyle(qzv::gfx::PaintStyle::Stroke);
    p.setStrokeWidth(1.0f);
    return p;
}
}  // namespace

// ---- construction ----------------------------------------------------------------------------

WYNControl::Options WYNIndexedControl::makeOptions(const WYParameterSpec& record)
{
    // Called while the base class is being initialised, before mSpec is filled in, so everything
    // must come from the record passed in.
    Options o;
    // handleKeyDown accepts just these two kinds for the Return key, so a new kind here needs a
    // matching change there.
    o.valueKind = record.mIsMomentary != 0 ? 0 : 2;
    o.wrapAround = true;
    o.gestureOnPress = false;
    o.invertWheel = true;
    o.ignoreKeyRepeats = true;
    o.tapTempo = record.mTapTempoScale != 0.0f;
    o.tapOnClick = o.tapTempo;
    return o;
}

// Takes the record from the built-in table by index; the other constructor is for a record
// supplied by the caller. Both end in build.
WYNIndexedControl::WYNIndexedControl(WYNAudioParameter* parameter, unsigned index)
    : WYNControl(parameter, index, makeOptions(parameterSpecs.at(index)))
{
    build();
}

WYNIndexedControl::WYNIndexedControl(WYNAudioParameter* parameter, unsigned index, const WYParameterSpec& record)
    : WYNControl(parameter, index, makeOptions(record))
{
    mSpec = record;
    // The supplied record may carry another index. The painter takes its own index from the
    // record, so without this line it would convert values and load drawings for a different
    // parameter than the control does.
    mSpec.mIndex = static_cast<std::int32_t>(index);
    build();
}

// The shared second half of both constructors. It needs mSpec to be final, because the zones, the
// focus ring, the menu anchor and the painter are all derived from it once and not recomputed here
// later.
void WYNIndexedControl::build()
{
    kinds::reportMissingParameter(mParameter, mSpec, "indexed control");
    mValueRect = mSpec.mValueArea;
    const float x = mValueRect.mX;
    const float w = mValueRect.mWidth;
    const float h = mSpec.mBounds.mHeight;
    // How far each arrow zone reaches into the value rectangle. Kind 13 draws its arrows inside
    // the box and needs more room than kind 3, whose arrows stand outside it.
    const float a = mSpec.mControlKind == WYControlIndexed13 ? 22.0f : 12.0f;
    // Both zones are as wide as the left margin plus the reach. With x = 14, w = 72 and a reach of
    // 12, the decrement zone covers 0 to 26 and the increment zone 74 to 100, at the full height
    // of the control.
    mDecrementZone = {0.0f, 0.0f, x + a, h};
    mIncrementZone = {x + w - a, 0.0f, x + a, h};

    auto& ring = *mFocusRingData;
    ring.x = mValueRect.mX;
    ring.y = mValueRect.mY;
    ring.width = mValueRect.mWidth;
    ring.height = mValueRect.mHeight;
    ring.cornerRadius = mSpec.mCornerRadius;
    ring.visible = true;
    // The first matching case wins, and when none matches the ring keeps the outset it already
    // had. A control 28 high with a value rectangle 20 high leaves 8, less than 10, so its ring
    // gets an outset of 2.
    if (mSpec.mStyle == 5)
        ring.outset = 0.0f;
    else if (mSpec.mStyle == 0 && mSpec.mUnitKind == WYUnitSwitch)
        ring.outset = 1.0f;
    else if (mSpec.mBounds.mHeight - mValueRect.mHeight < 10.0f)
        ring.outset = 2.0f;

    // The list opens against a hidden child a little taller than the value rectangle, so that it
    // drops just clear of the box.
    const int ax = static_cast<int>(mValueRect.mX);
    const int ay = static_cast<int>(mValueRect.mY);
    // Six pixels are added above and below: a value rectangle from y = 10 to 30 gives an anchor
    // from 4 to 36. The sizes are held at 0 or more so that an odd record cannot produce a
    // negative one.
    mMenuAnchor.setBounds(ax, ay - 6, std::max(static_cast<int>(mValueRect.mWidth), 0),
                          std::max(static_cast<int>(mValueRect.mHeight) + 12, 0));
    addChildComponent(mMenuAnchor);
    mMenuAnchor.setInterceptsMouseClicks(false, false);

    // The painter receives a flag for the absent parameter and not the pointer, and then draws
    // nothing.
    mIndexedPainter = std::make_shared<ControlPainter>(this, mSpec, mParameter == nullptr, getValue());
    mIndexedPainter->animation(kValueAnimation).setDuration(250.0f);
    mIndexedPainter->animation(kPulseAnimation).setDuration(125.0f);
    mIndexedPainter->animation(kArrowAnimation).setDuration(250.0f);
    mIndexedPainter->animation(6).setDuration(90.0f);
    // Both members point at the same painter. The base pointer serves the animations and staged
    // data, the typed one the hovered zone and the choice texts.
    mPainter = mIndexedPainter;
    setPainter(mPainter);
    kinds::finishConstruction(*this);
}

WYNIndexedControl::~WYNIndexedControl()
{
    // A control destroyed in the middle of a press still closes its gesture, so the begin sent to
    // the parameter gets its end. The parameter must therefore still exist at this point.
    endMouseGesture();
}

// These two kinds have arrow zones and open a list when pressed between them; the other kinds step
// directly.
bool WYNIndexedControl::isChoiceBox() const noexcept
{
    return mSpec.mControlKind == WYControlIndexed3 || mSpec.mControlKind == WYControlIndexed13;
}

int WYNIndexedControl::currentChoice() const
{
    const auto i = static_cast<int32_t>(mIndex);
    // Normalised to plain, then snapped to a permitted step, so small rounding errors in the
    // stored value do not select the neighbouring choice.
    const float plain = snapPlainValueAt(i, 0, normalisedToPlain(i, getValue()));
    // Converting a float that an int cannot hold is undefined, so non-finite and huge values
    // become -1, which callers treat as no choice.
    if (!std::isfinite(plain) || std::fabs(plain) > 1.0e6f)
        return -1;
    return static_cast<int>(plain);
}

// ---- gestures --------------------------------------------------------------------------------

void WYNIndexedControl::beginMouseGesture()
{
    // A second press while a gesture is open does nothing, which keeps begins and ends paired one
    // to one.
    if (mParameter == nullptr || mMouseGestureOpen)
        return;
    mParameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
    mMouseGestureOpen = true;
}

void WYNIndexedControl::endMouseGesture()
{
    if (!mMouseGestureOpen)
        return;
    // Cleared before the parameter is told, so a call that comes back here during the notification
    // finds the gesture already closed.
    mMouseGestureOpen = false;
    if (mParameter != nullptr)
        mParameter->endSourceGesture(WYNAudioParameter::GesturePointer);
}

void WYNIndexedControl::pulse()
{
    // Restarting makes a quick second step begin its pulse again from the start. The flag asks for
    // a repaint, without which the animation would not be picked up.
    mPainter->animation(kPulseAnimation).restart();
    mPainterUpdateNeeded.store(true);
}

// Puts the parameter back to its snapped default. Callers do this before they end their gesture,
// so the return to rest belongs to the same edit as the press.
void WYNIndexedControl::releaseMomentary()
{
    const auto i = static_cast<int32_t>(mIndex);
    setAndNotify(plainToNormalised(i, snapPlainValueAt(i, 0, defaultPlainValue(i))));
}

// Pulsing here and in stepDown gives every step that goes through these overrides the same
// feedback, whichever input caused it.
void WYNIndexedControl::stepUp(int modifiers)
{
    WYNControl::stepUp(modifiers);
    pulse();
}

void WYNIndexedControl::stepDown(int modifiers)
{
    WYNControl::stepDown(modifiers);
    pulse();
}

// ---- mouse -----------------------------------------------------------------------------------

void WYNIndexedControl::setHoveredZone(int zone)
{
    // Zones are 0 for none, 1 for decrement and 2 for increment. The exchange both stores the new
    // zone for the painter and tells whether it changed; without the early return each mouse move
    // would restart the hover animation and it would never settle.
    if (mIndexedPainter->mHoveredZone.exchange(zone) == zone)
        return;
    mPainter->animation(kArrowAnimation).restart();
    mPainterUpdateNeeded.store(true);
}

void WYNIndexedControl::mouseMove(const juce::MouseEvent& e)
{
    if (isChoiceBox())
    {
        const auto p = e.position;
        // Increment is tested first and so wins where the two zones overlap in a narrow control.
        // pressAction tests in the same order, so the highlighted arrow is the one that acts.
        setHoveredZone(mIncrementZone.contains(p) ? 2 : mDecrementZone.contains(p) ? 1 : 0);
    }
    const bool over = isInValueArea(e.position.x, e.position.y);
    // The tooltip depends on whether the pointer is over the value, so it is rebuilt on crossing
    // the edge and not on each move.
    if (over != mOverValue)
    {
        mOverValue = over;
        updateTooltipText(currentChoice());
    }
    WYNControl::mouseMove(e);
}

void WYNIndexedControl::mouseExit(const juce::MouseEvent& e)
{
    if (mOverValue)
    {
        mOverValue = false;
        updateTooltipText(currentChoice());
    }
    setHoveredZone(0);
    WYNControl::mouseExit(e);
}

void WYNIndexedControl::pressAction(const juce::MouseEvent& e, int modifiers)
{
    const auto kind = mSpec.mControlKind;
    const auto stepByHalf = [&] {
        // The middle and the pointer are both cut to whole pixels, and the middle pixel itself
        // steps down. With x = 10 and a width of 81 the middle is 50, so a press at 50.9 steps
        // down and one at 51 steps up.
        const int middle = static_cast<int>(mValueRect.mX + mValueRect.mWidth / 2.0f);
        if (static_cast<int>(e.position.x) > middle)
            stepUp(modifiers);
        else
            stepDown(modifiers);
    };
    // With style 0 a press anywhere steps up. With other styles a press on the rounded value shape
    // steps up, and one beside it goes up or down by the half it falls in.
    if (kind == WYControlIndexed2)
    {
        if (mSpec.mStyle == 0)
        {
            stepUp(modifiers);
            return;
        }
        if (insideRounded(mValueRect, mSpec.mCornerRadius, e.position.x, e.position.y))
            stepUp(modifiers);
        else
            stepByHalf();
        return;
    }
    if (isChoiceBox())
    {
        if (mIncrementZone.contains(e.position))
            stepUp(modifiers);
        else if (mDecrementZone.contains(e.position))
            stepDown(modifiers);
        else
        {
            setHoveredZone(0);
            showChoiceMenu();
        }
        return;
    }
    stepByHalf();
}

void WYNIndexedControl::mouseDown(const juce::MouseEvent& e)
{
    // The base sees the press first, and a press it has dealt with opens no gesture here. The same
    // holds for the Alt-click below.
    if (handleMouseDown(e))
        return;
    const int modifiers = WYNInputMap::keyModifiers(e.mods);
    if (handleAltClick(modifiers))
        return;

    // A Shift- or Command-press on a note switch also goes to the parent (the editor's note
    // grid), after the switch has acted, and also when acting failed.
    struct PassOn
    {
        WYNIndexedControl& control;
        const juce::MouseEvent& event;
        // Runs when mouseDown is left, by return or exception. It reads the modifiers held at that
        // moment and not those of the event, and converts the position to the parent's
        // coordinates. As the object is created after the two early returns, presses handled there
        // are not passed on.
        ~PassOn()
        {
            const auto& s = control.mSpec;
            const bool noteSwitch = s.mNoteKind != 0 || s.mNoteLine != 0 || s.mNoteColumn != 0;
            const auto held = juce::ModifierKeys::currentModifiers;
            auto* parent = control.getParentComponent();
            if (noteSwitch && s.mIsMomentary == 0 && (held.isShiftDown() || held.isCommandDown()) && parent != nullptr)
                parent->mouseDown(event.getEventRelativeTo(parent));
        }
    } passOn{*this, e};

    // The gesture must be open before the action changes the value, so that the change lies inside
    // it. mouseUp closes it.
    beginMouseGesture();
    pressAction(e, modifiers);
}

void WYNIndexedControl::mouseUp(const juce::MouseEvent& e)
{
    if (!mPressed)
        return;
    // Holding Shift at release leaves a momentary control switched on, without a return to its
    // default.
    if (mSpec.mIsMomentary != 0 && !e.mods.isShiftDown())
    {
        if (e.eventTime.toMilliseconds() - e.mouseDownTime.toMilliseconds() > static_cast<juce::int64>(kLongPressMs))
            pulse();
        // The value goes back while the gesture is still open; ending the gesture first would
        // leave this last change outside it.
        releaseMomentary();
    }
    endMouseGesture();
    // The tap on click and the end of the press state are the base's.
    WYNControl::mouseUp(e);
}

// ---- keys ------------------------------------------------------------------------------------

bool WYNIndexedControl::handleKeyDown(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    const int kind = mOptions.valueKind;
    // Return is handled here if no typed entry is pending. With text in the entry it goes to the
    // base, which also gets every other key.
    if (code != juce::KeyPress::returnKey || getEntryText().isNotEmpty() || (kind != 0 && kind != 2))
        return WYNControl::handleKeyDown(key);
    // With two choices a list would be needless, so Return steps straight to the other one. The
    // gesture opened here is closed by handleKeyUp.
    if (!isChoiceBox() && mSpec.mStepCount == 2.0f)
    {
        beginKeyboardGesture();
        stepUp(0);
    }
    else if (mOpenMenus == 0)
    {
        showChoiceMenu();
    }
    return true;
}

bool WYNIndexedControl::handleKeyUp(const WYNKeyHandler::HeldKey& key)
{
    // With no gesture open there is nothing to finish. Arrow keys are still reported as handled,
    // while other keys may go on to someone else.
    if (mOpenKeyboardGestures <= 0)
        return WYNInputMap::isArrowKey(key.key.getKeyCode());
    if (mSpec.mIsMomentary != 0 && !juce::ModifierKeys::currentModifiers.isShiftDown())
        releaseMomentary();
    // Ends one gesture per release, after the momentary value has gone back. Each begin in keyDown
    // and handleKeyDown relies on this end.
    endKeyboardGesture();
    if (static_cast<double>(key.eventMs - key.firstPressMs) > kLongPressMs)
        pulse();
    return true;
}

bool WYNIndexedControl::keyDown(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    if (!WYNInputMap::isArrowKey(code))
        return false;
    // Repeats of a held key belong to the gesture of the first press. Opening one per repeat would
    // leave gestures open, since a single release follows.
    if (!key.isRepeat)
        beginKeyboardGesture();
    const int modifiers = key.key.getModifiers().withoutMouseButtons().getRawFlags();
    // In list order: up and left go to the previous choice.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
        stepDown(modifiers);
    else
        stepUp(modifiers);
    return true;
}

// ---- value and tooltip -----------------------------------------------------------------------

void WYNIndexedControl::updateTooltipText(int choice)
{
    const auto& labelled = mSpec.mLabelledTexts;
    // The choice's own label is used when the pointer is over the value and the record has a label
    // for it; otherwise the control's name is shown. The negative test comes before the cast,
    // which would turn -1 into a huge index.
    const juce::String text = mOverValue && choice >= 0 && static_cast<std::size_t>(choice) < labelled.size()
                                  ? recordText(labelled[static_cast<std::size_t>(choice)])
                                  : kinds::displayName(mSpec);
    if (text != getTooltipText())
        setTooltipText(text);
}

void WYNIndexedControl::valueChanged()
{
    const int choice = currentChoice();
    updateTooltipText(choice);
    // A choice counts as named if it lies within the parameter's range and the record has a text
    // for it. The painter makes a similar test and draws nothing for the rest.
    const bool named = choice >= 0 && static_cast<float>(choice) <= parameterMaximum(static_cast<int32_t>(mIndex))
                       && static_cast<std::size_t>(choice) < mSpec.mValueTexts.size();
    if (!named && mParameter != nullptr && !mReportedBadChoice)
    {
        // Set once and not cleared here, so a value that keeps landing on unnamed choices fills
        // one line of the log and not one per change.
        mReportedBadChoice = true;
        juce::Logger::writeToLog("Control: \"" + kinds::displayName(mSpec) + "\" has no choice for value "
                                 + juce::String(getValue()) + "; it stays empty");
    }
    // An open list always ticks the current choice.
    if (mOpenMenus > 0)
        showChoiceMenu();
}

void WYNIndexedControl::refreshPainterData()
{
    // The choices' texts are shaped here, on the message thread, once per theme.
    const std::int32_t theme = mPainter->staged().theme;
    // The texts come from the record and not from the language, so a change of theme is what makes
    // them out of date, through their colour.
    if (theme == mTextTheme)
        return;
    mTextTheme = theme;
    const std::uint32_t colour = Painter::controlColour(mSpec, theme);
    // A new set is built and handed over whole. The set the painter may be drawing from is never
    // edited, so no lock is needed around the shaping.
    auto texts = std::make_shared<ControlPainter::ChoiceTexts>();
    const auto shape = [this](const char* entry, std::uint32_t textColour) {
        const WYNTextStyle style(0, textColour, 1, 0xff111111, 0, 14.0f);
        auto text = std::make_unique<WYNValueText>();
        text->clear(0);
        juce::String shown = recordText(entry);
        appendTextLine(text->lines, shown.toStdString(), style);
        // Too wide for the box: shortened with an ellipsis.
        while (text->bounds().width() > mValueRect.mWidth && shown.length() > 0)
        {
            // One character goes at a time and the line is shaped again, as the width is known
            // only after shaping. Trailing spaces are trimmed before the ellipsis: "Long na" cut
            // back to "Long " is shown as "Long…". The loop also ends when no characters are left.
            shown = shown.dropLastCharacters(1);
            text->clear(0);
            appendTextLine(text->lines, (shown.trimEnd() + juce::String::charToString(0x2026)).toStdString(), style);
        }
        text->ready.store(true);
        return text;
    };
    for (const char* entry : mSpec.mValueTexts)
    {
        // Both lists grow together, one entry per choice in record order, because paintContent
        // indexes either of them with the choice number.
        texts->texts.push_back(shape(entry, colour));
        texts->litTexts.push_back(shape(entry, contrastColour(colour)));
    }
    mIndexedPainter->setChoiceTexts(std::move(texts));
}

// Returns where the content is drawn at rest, without the pulse. Choices with empty content add no
// box, so the position in the result is not a choice number.
std::vector<juce::Rectangle<float>> WYNIndexedControl::getValueTextBoxes()
{
    refreshPainterData();
    const auto& data = mPainter->staged();
    const auto toBox = [](const qzv::gfx::Rect& r) { return juce::Rectangle<float>(r.left, r.top, r.width(), r.height()); };
    std::vector<juce::Rectangle<float>> boxes;
    // A note symbol is the same for all choices, so one box stands for the whole control.
    if (const auto glyph = noteGlyph(mSpec); glyph != 0)
    {
        const auto extent = mIndexedPainter->notePath().bounds();
        if (!extent.isEmpty())
            boxes.push_back(toBox(placeContent(mSpec, extent)));
        return boxes;
    }
    for (std::size_t v = 0; v < mSpec.mValueTexts.size(); ++v)
    {
        // A drawing takes precedence over the text, in the same order as paintContent, so the
        // boxes match what is shown.
        const WYDrawingData drawing = loadChoiceDrawing(mIndex, static_cast<int>(v), data.language, data.theme);
        qzv::gfx::Rect extent;
        if (!drawing.elements.empty())
        {
            extent = drawingExtent(drawing);
        }
        else
        {
            // The same shaping as the painter's (ellipsis included).
            WYNValueText text;
            text.clear(0);
            juce::String shown = recordText(mSpec.mValueTexts[v]);
            // The colour differs from the painted one, which does not matter as only the extent is
            // used. Font number and size must equal those in refreshPainterData, or the measured
            // boxes would be off.
            const WYNTextStyle style(0, 0xFF000000u, 1, 0xff111111, 0, 14.0f);
            appendTextLine(text.lines, shown.toStdString(), style);
            while (text.bounds().width() > mValueRect.mWidth && shown.length() > 0)
            {
                shown = shown.dropLastCharacters(1);
                text.clear(0);
                appendTextLine(text.lines, (shown.trimEnd() + juce::String::charToString(0x2026)).toStdString(), style);
            }
            extent = text.bounds();
        }
        if (!extent.isEmpty())
            boxes.push_back(toBox(placeContent(mSpec, extent)));
    }
    return boxes;
}

juce::juce_wchar WYNIndexedControl::noteGlyph(const WYParameterSpec& record)
{
    // Three glyphs per column (straight, triplet, dotted), in the order of the switches.
    int offset = -1;
    switch (record.mNoteKind)
    {
        case 1: offset = 0; break;
        case 3: offset = 1; break;
        case 2: offset = 2; break;
        default: return 0;
    }
    // Columns count from 1. Column 2 with kind 3 gives 3 * 1 + 1 = 4, so glyph 0xE914.
    const int slot = 3 * (record.mNoteColumn - 1) + offset;
    // The last slot is 9, which is column 4 with kind 1. Column 4 with the other kinds gives 10 or
    // 11 and has no symbol, and 0 tells callers to fall back to a drawing or text.
    if (record.mNoteColumn < 1 || slot > 9)
        return 0;
    return static_cast<juce::juce_wchar>(kFirstNoteGlyph + slot);
}

// Uses the size of the extent and ignores its position; callers move the content there. In a value
// rectangle from x = 10, 80 wide, content 20 wide starts at 40 when centred, but at 10 + 80 - 4 -
// 20 = 66 for a momentary control.
qzv::gfx::Rect WYNIndexedControl::placeContent(const WYParameterSpec& record, const qzv::gfx::Rect& extent)
{
    const WYRectangle& v = record.mValueArea;
    const float top = v.mY + (v.mHeight - extent.height()) / 2.0f;
    float left = v.mX + (v.mWidth - extent.width()) / 2.0f;
    if (record.mIsMomentary != 0)
        left = v.mX + v.mWidth - kEndInset - extent.width();
    return qzv::gfx::Rect::makeXYWH(left, top, extent.width(), extent.height());
}

bool WYNIndexedControl::contentOnFill(const WYParameterSpec& record, float lit)
{
    const bool momentary = record.mIsMomentary != 0;
    const bool isSwitch = record.mControlKind == WYControlIndexed1;
    float alpha = 0.0f;
    // These opacities mirror the fills in paintBody, style by style, and the two must change
    // together, or content could be drawn in the colour of its own background. A momentary fill of
    // 0.3 * lit stays below the 0.5 limit, so its content keeps the control's colour.
    switch (record.mStyle)
    {
        case 1: alpha = momentary ? 0.3f * lit : isSwitch ? lit : 0.0f; break;
        case 2: alpha = isSwitch ? lit : 1.0f; break;
        case 3: alpha = 1.0f; break;
        case 4: alpha = isSwitch ? lit : 0.0f; break;
        case 8: alpha = isSwitch ? 1.0f : 0.0f; break;
        case 11: alpha = momentary ? 0.3f * lit : 0.0f; break;
        default: break;
    }
    return alpha >= 0.5f;
}

std::uint32_t WYNIndexedControl::contrastColour(std::uint32_t rgb)
{
    const float r = static_cast<float>((rgb >> 16) & 0xFFu);
    const float g = static_cast<float>((rgb >> 8) & 0xFFu);
    const float b = static_cast<float>(rgb & 0xFFu);
    // Weighted brightness from 0 to 255; the alpha byte is ignored. For 0xFFD000 it is about 198,
    // above 170, so the dark colour is returned. For 0x3080FF it is about 119 and white is
    // returned.
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return luma > 170.0f ? 0xFF1C1C1Cu : 0xFFFFFFFFu;
}

// ---- the list of choices ---------------------------------------------------------------------

void WYNIndexedControl::recolour(WYDrawingData& drawing, std::uint32_t colour)
{
    // Flattens the drawing to a single colour in place. A colour of 0 means that part is not
    // painted and stays so, and a shader is replaced by the plain colour. Geometry is untouched,
    // so the extent stays the same.
    for (auto& e : drawing.elements)
    {
        if (e.shader != nullptr)
        {
            e.shader = nullptr;
            e.fillColour = colour;
        }
        else if (e.fillColour != 0)
        {
            e.fillColour = colour;
        }
        if (e.stroke && e.stroke->colour != 0)
            e.stroke->colour = colour;
        if (e.shadow && e.shadow->colour != 0)
            e.shadow->colour = colour;
        if (e.outline && e.outline->colour != 0)
            e.outline->colour = colour;
        e.fillType = juce::FillType(juce::Colour(colour));
    }
}

juce::PopupMenu WYNIndexedControl::buildChoiceMenu()
{
    juce::PopupMenu menu;
    const int current = currentChoice();
    const auto& data = mPainter->staged();
    const auto index = static_cast<int32_t>(mIndex);
    const float maximum = mSpec.mMaximum;
    const auto* scheme = dynamic_cast<const WYNLookAndFeel*>(&getLookAndFeel());
    const std::uint32_t itemColour = findNodeColour(getScaffold().get(), scheme, WYNColourIds::kText);
    for (int v = 0; static_cast<float>(v) <= maximum; ++v)
    {
        // Values beyond the end of the bit list count as not excluded.
        const auto bit = static_cast<std::size_t>(v);
        if (bit < mSpec.mExcludedValueBits.size() && mSpec.mExcludedValueBits[bit])
            continue;
        // Without a parameter the list can still be built, but with all its items disabled.
        const bool enabled = mParameter != nullptr && mParameter->isValueAllowed(static_cast<float>(v));
        WYDrawingData drawing = loadChoiceDrawing(mIndex, v, data.language, data.theme);
        // Drawings appear in the list only when the record asks for the list colour and the look
        // and feel can supply it. In other cases the item is plain text.
        if (!drawing.elements.empty() && mSpec.mMenuUsesLookAndFeelColour && scheme != nullptr)
        {
            recolour(drawing, itemColour);
            juce::PopupMenu::Item item;
            // A popup menu reports 0 when it is closed without a choice, so IDs are shifted by
            // one: value 0 becomes item 1. choiceMenuFinished takes the one off again.
            item.itemID = v + 1;
            item.isEnabled = enabled;
            item.isTicked = v == current;
            // The component is given the item as filled in so far, so ID, enabled and ticked must
            // be set before this line. The item's reference-counted pointer then owns it.
            item.customComponent = new WYNDrawableCustomComponent(item, drawing);
            menu.addItem(std::move(item));
        }
        else
        {
            const auto language = static_cast<WYNLanguage::Language>(data.language);
            const juce::String text = formatParameterValue(index, false, language, false, static_cast<float>(v)).text;
            menu.addItem(v + 1, text, enabled, v == current);
        }
    }
    return menu;
}

void WYNIndexedControl::showChoiceMenu()
{
    juce::PopupMenu menu = buildChoiceMenu();
    // Also dismisses this control's own earlier list, whose answer arrives later through
    // choiceMenuFinished. mOpenMenus counts the answers still to come so that the two can be told
    // apart.
    juce::PopupMenu::dismissAllActiveMenus();
    mMenuOpen = true;
    menuStateChanged.emit(true);
    // The screen area must be set after the target component, because setting the component also
    // sets the area to that component's bounds.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withTargetScreenArea(mMenuAnchor.getScreenBounds())
                             .withMinimumWidth(static_cast<int>(mValueRect.mWidth))
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(22)
                             .withInitiallySelectedItem(currentChoice() + 1);
    // When a list is shown again over an open one the count goes from 1 to 2. The old list's
    // answer finds 2, is not the newest and lowers it to 1; the new list's answer then finds 1 and
    // may act.
    ++mOpenMenus;
    mPainterUpdateNeeded.store(true);
    menu.showMenuAsync(options, juce::ModalCallbackFunction::forComponent(choiceMenuFinished, this));
}

void WYNIndexedControl::choiceMenuFinished(int result, WYNIndexedControl* control)
{
    // The callback receives null if the control was deleted while its list was open.
    if (control == nullptr)
        return;
    auto* parameter = control->mParameter;
    const auto index = static_cast<int32_t>(control->mIndex);
    // Only the answer to the newest list acts on a close: a list dismissed because it was shown
    // again (the value changed under it) was not closed by the user.
    const bool newest = control->mOpenMenus <= 1;
    // Counted off before the value changes: a control that follows its parameter at once would
    // otherwise take the answered list for an open one and show it again.
    if (control->mOpenMenus > 0)
        --control->mOpenMenus;
    // The reset applies to lists opened by a press: the time since the last mouse press must be
    // short and the keyboard focus mode 0. A later close without a choice leaves the value alone.
    if (result == 0 && newest && parameter != nullptr && control->mKeyboardFocusMode == 0
        && control->nowMonotonicMs() - control->mMouseDownTime <= kQuickCloseMs)
    {
        parameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
        WYNAudioParameter::ScopedGesture gesture(*parameter, WYNAudioParameter::GesturePointer);
        control->setAndNotify(plainToNormalised(index, defaultPlainValue(index)));
    }
    else if (result > 0 && parameter != nullptr)
    {
        parameter->beginSourceGesture(WYNAudioParameter::GesturePointer);
        WYNAudioParameter::ScopedGesture gesture(*parameter, WYNAudioParameter::GesturePointer);
        // Item 4 stands for plain value 3. The snap keeps the result on a step the parameter can
        // hold.
        control->setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, static_cast<float>(result - 1))));
    }
    // The closed state is announced once no answer is outstanding, so replacing a list does not
    // briefly report it as closed.
    if (control->mOpenMenus == 0)
    {
        control->mMenuOpen = false;
        control->menuStateChanged.emit(false);
    }
    control->mPainterUpdateNeeded.store(true);
}

juce::String WYNIndexedControl::recordText(const char* text)
{
    juce::String out;
    // Each byte becomes the character with that number, so 0xE9 gives U+00E9. The step through
    // unsigned char matters: where char is signed, bytes from 0x80 up would become negative and
    // turn into invalid characters. A null text gives an empty string.
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        out += static_cast<juce::juce_wchar>(static_cast<unsigned char>(*c));
    return out;
}

qzv::gfx::Rect WYNIndexedControl::drawingExtent(const WYDrawingData& drawing)
{
    bool any = false;
    qzv::gfx::Rect u;
    for (const auto& e : drawing.elements)
    {
        // The bounds stated in the drawing are preferred when both sides are positive; otherwise
        // the path is measured.
        const qzv::gfx::Rect box = e.bounds[2] > 0.0f && e.bounds[3] > 0.0f
                                       ? qzv::gfx::Rect::makeXYWH(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3])
                                       : e.path.bounds();
        if (box.isEmpty())
            continue;
        // The first box is taken as it is, so the initial rectangle has no part in the union. If
        // no element has an extent, the result stays at that initial value, which callers test
        // with isEmpty.
        u = any ? qzv::gfx::Rect::makeLTRB(std::min(u.left, box.left), std::min(u.top, box.top),
                                           std::max(u.right, box.right), std::max(u.bottom, box.bottom))
                : box;
        any = true;
    }
    return u;
}

WYDrawingData WYNIndexedControl::loadChoiceDrawing(unsigned parameterIndex, int valueIndex, int language, int theme)
{
    const auto instance = WYDrawingJSON::getInstance();
    if (instance == nullptr)
        return {};
    // For languages other than 0 the translations must be merged before the document is loaded
    // below, or the lookup would run without them.
    if (language != 0)
        ensureTranslationsMerged(*instance);
    const WYDrawingJSON::Document document = instance->load();
    const std::string parameter = std::to_string(parameterIndex);
    const std::string value = std::to_string(valueIndex);
    // The lookup path is the parameter number and then the choice number. Theme 1 selects the dark
    // variant and any other theme the default one.
    return textDrawing(*document, {"param-string-translations", parameter, value}, languageCode(language),
                       theme == 1 ? "dark" : "default", {});
}

// ---- painter ---------------------------------------------------------------------------------

WYNIndexedControl::ControlPainter::ControlPainter(WYNIndexedControl* control, const WYParameterSpec& record,
                                                  bool parameterMissing, float value)
    : WYNControl::Painter(control, kAnimationCount, &mRecord, value),
      mRecord(record),
      mIndex(static_cast<unsigned>(record.mIndex)),
      mValueRect(record.mValueArea),
      mParameterMissing(parameterMissing),
      mEdgeBlur(qzv::gfx::MaskFilter::makeBlur(qzv::gfx::blurRadiusToSigma(0.5f)))
{
    if (record.mControlKind == WYControlIndexed3 || record.mControlKind == WYControlIndexed13)
    {
        mArrows[0] = glyphOutline(kDecrementGlyph);
        mArrows[1] = glyphOutline(kIncrementGlyph);
    }
    // Stays empty for controls without a note symbol; paintContent uses that emptiness to decide
    // whether to look for a drawing or text.
    if (const auto glyph = noteGlyph(record); glyph != 0)
        mNote = glyphOutline(glyph, kNoteGlyphSize);
}

void WYNIndexedControl::ControlPainter::paintControl(qzv::gfx::Canvas* canvas, const Data& data)
{
    // A null result means nothing new was handed over, and the texts from the last handover stay
    // in use.
    if (const auto* fresh = mTexts.take())
        mShownTexts = *fresh;
    // A control without its parameter, or at a value that names no choice, stays empty.
    const float plain = snapPlainValueAt(static_cast<int32_t>(mIndex), 0,
                                         normalisedToPlain(static_cast<int32_t>(mIndex), data.value));
    // The finite and range tests must precede the cast to an index, which is undefined for
    // negative or non-finite values.
    const bool named = std::isfinite(plain) && plain >= 0.0f && plain <= mRecord.mMaximum
                       && static_cast<std::size_t>(plain) < mRecord.mValueTexts.size();
    const int choice = named ? static_cast<int>(plain) : -1;
    // Stored before the early return, so that a control showing nothing records -1 and not its
    // last choice.
    mShownChoice = choice;
    if (mParameterMissing || choice < 0)
        return;

    const DrawingKey key{choice, data.language, data.theme};
    // The flag is tested first so that the exchange always runs and clears it. In the other order,
    // a changed key would skip it and the drawing would be loaded a second time on the next frame.
    if (mContentChanged.exchange(false) || !(key == mDrawingKey))
    {
        mDrawingKey = key;
        mChoiceDrawing = loadChoiceDrawing(mIndex, choice, data.language, data.theme);
        // The recoloured copy must be dropped here, because paintContent compares only element
        // counts and could keep the copy of another choice with the same count.
        mLitChoiceDrawing = {};
    }

    const std::uint32_t rgb = controlColour(mRecord, data.theme);
    if (mRecord.mControlKind == WYControlIndexed3 || mRecord.mControlKind == WYControlIndexed13)
        paintArrows(*canvas, rgb);

    const auto& pulseAnimation = animation(kPulseAnimation);
    // The resting values are those of a finished pulse, so nothing jumps when the animation stops.
    // While it runs, p goes from 0 to 1 and s rises from 0 to 1 at the halfway point and falls
    // back to 0.
    float s = 0.0f;
    float p = 1.0f;
    if (pulseAnimation.isRunning())
    {
        p = pulseAnimation.getProgress();
        s = std::sin(kPi * p);
    }
    const float lit = paintBody(*canvas, choice, s, p, rgb);
    paintContent(*canvas, data, choice, s, lit, rgb);
}

void WYNIndexedControl::ControlPainter::paintArrows(qzv::gfx::Canvas& canvas, std::uint32_t rgb)
{
    const float x = mValueRect.mX;
    const float y = mValueRect.mY;
    const float w = mValueRect.mWidth;
    const float h = mValueRect.mHeight;
    const bool inside = mRecord.mControlKind == WYControlIndexed13;
    // Each glyph sits in a box 4 px wide, as high as the value rectangle.
    const float boxLeft[2] = {inside ? x + 4.0f : x - 10.0f, inside ? x + w - 8.0f : x + w + 6.0f};
    const auto& hover = animation(kArrowAnimation);
    const int hovered = mHoveredZone.load();
    for (int zone = 1; zone <= 2; ++zone)
    {
        const float target = hovered == zone ? 1.0f : 0.0f;
        float& amount = mZoneHover.at(zone);
        // The stored amount is both input and result, so a change of direction continues from what
        // is on screen. With a factor of 0.5 and a target of 1 it goes 0, 0.5, 0.75. At the end it
        // is set to the target exactly, leaving no remainder.
        amount = hover.isRunning() && hover.getProgress() != 1.0f ? target + hover.getFactor() * (amount - target)
                                                                   : target;
        const float scale = 1.0f + 0.5f * amount;
        const int saved = canvas.save();
        // The glyph outlines are centred on the origin, so moving first and scaling second makes
        // an arrow grow about its own centre, up to 1.5 times at full hover.
        canvas.translate(boxLeft[zone - 1] + 2.0f, y + h / 2.0f);
        canvas.scale(scale, scale);
        canvas.drawPath(mArrows[zone - 1], fillPaint(withAlpha(rgb, alphaByte(0.25f + 0.75f * amount))));
        canvas.restoreToCount(saved);
    }
}

float WYNIndexedControl::ControlPainter::paintBody(qzv::gfx::Canvas& canvas, int choice, float s, float p,
                                                   std::uint32_t rgb)
{
    const bool momentary = mRecord.mIsMomentary != 0;
    const bool isSwitch = mRecord.mControlKind == WYControlIndexed1;
    // A momentary control fades over the pulse: after a quarter of it, switching on gives
    // sqrt(0.25) = 0.5 and switching off about 0.87. With no pulse running p is 1, which gives
    // exactly 1 or 0, the same as for other controls.
    float lit;
    if (momentary)
        lit = choice != 0 ? std::sqrt(p) : std::sqrt(1.0f - p);
    else
        lit = choice != 0 ? 1.0f : 0.0f;

    // At the peak of the pulse the body grows by 3 px on each side, so 60 by 20 becomes 66 by 26.
    // The corner radius passed in does not grow.
    const float grow = 3.0f * s;
    const auto r = qzv::gfx::Rect::makeXYWH(mValueRect.mX - grow, mValueRect.mY - grow,
                                            std::max(mValueRect.mWidth + 2.0f * grow, 0.0f),
                                            std::max(mValueRect.mHeight + 2.0f * grow, 0.0f));
    const auto body = qzv::gfx::RRect::makeRectXY(r, mRecord.mCornerRadius, mRecord.mCornerRadius);
    const auto fill = [&](std::uint32_t argb) { canvas.drawRRect(body, fillPaint(argb)); };
    const auto outline = [&](std::uint32_t argb) { canvas.drawRRect(body, outlinePaint(argb)); };

    // A style without a case draws no body. contentOnFill repeats the fill opacity of each case
    // and has to follow any change made here.
    switch (mRecord.mStyle)
    {
        case 1:
            if (momentary)
            {
                outline(withAlpha(rgb, 0x80));
                fill(withAlpha(rgb, alphaByte(0.3f * lit)));
            }
            else if (isSwitch)
            {
                fill(withAlpha(rgb, alphaByte(lit)));
                if (lit == 0.0f)
                    outline(withAlpha(rgb, 0x26));
            }
            else
            {
                outline(withAlpha(rgb, 0x80));
            }
            break;
        case 2:
            if (isSwitch)
            {
                // The outline fades out as the fill fades in, so a half-lit switch shows both
                // faintly.
                outline(withAlpha(rgb, alphaByte(0.5f * (1.0f - lit))));
                fill(withAlpha(rgb, alphaByte(lit)));
            }
            else
            {
                fill(rgb);
            }
            break;
        case 3:
        {
            fill(rgb);
            auto edge = outlinePaint(0x2B000000u);
            edge.setMaskFilter(mEdgeBlur);
            canvas.drawRRect(body, edge);
            break;
        }
        case 4:
            if (isSwitch && lit != 0.0f)
                fill(withAlpha(rgb, alphaByte(lit)));
            break;
        case 8:
            if (isSwitch)
            {
                if (lit != 0.0f)
                {
                    // Scales one channel to about five sevenths and puts it back in its place, so
                    // 128 becomes 91. Each channel is cut to a whole number before the shift,
                    // which keeps fractions out of the channel below.
                    const auto darker = [&](int shift) {
                        return static_cast<std::uint32_t>(static_cast<float>((rgb >> shift) & 0xFFu) * 0.71428573f)
                               << shift;
                    };
                    fill(0xFF000000u | darker(16) | darker(8) | darker(0));
                }
                else
                {
                    fill(rgb);
                }
            }
            break;
        case 11:
            if (momentary)
            {
                outline(withAlpha(rgb, 0x40));
                fill(withAlpha(rgb, alphaByte(0.3f * lit)));
            }
            break;
        default:
            break;
    }
    return lit;
}

void WYNIndexedControl::ControlPainter::paintContent(qzv::gfx::Canvas& canvas, const Data& data, int choice, float s,
                                                     float lit, std::uint32_t rgb)
{
    // On a filled body the content takes the contrasting colour, or it would vanish into the fill.
    const bool onFill = contentOnFill(mRecord, lit);
    const std::uint32_t contentColour = onFill ? contrastColour(rgb) : rgb;
    // The pulse swells the content about its own centre.
    const float k = 1.0f + 0.15f * s;
    // Moves content from its own coordinates into its box, scaled about the centre of that box.
    // With an extent starting at 0, a box from 40 to 60 and k = 1.15, the shift is 46 - 7.5 =
    // 38.5, so the edges land at 38.5 and 61.5 and the centre stays at 50. Callers save the canvas
    // before and restore it after.
    const auto place = [&](const qzv::gfx::Rect& extent) {
        const qzv::gfx::Rect box = placeContent(mRecord, extent);
        canvas.translate((box.left - extent.left) * k + box.centerX() * (1.0f - k),
                         (box.top - extent.top) * k + box.centerY() * (1.0f - k));
        canvas.scale(k, k);
    };
    // The content is the first of these that exists: note symbol, drawing, text.
    if (!mNote.isEmpty())
    {
        const int saved = canvas.save();
        place(mNote.bounds());
        canvas.drawPath(mNote, fillPaint(contentColour));
        canvas.restoreToCount(saved);
        return;
    }
    if (mChoiceDrawing.elements.empty())
    {
        // Texts may not have been handed over yet when the first frame is painted; the content is
        // then left out until they arrive.
        if (mShownTexts == nullptr || static_cast<std::size_t>(choice) >= mShownTexts->texts.size())
            return;
        const auto& texts = onFill && mShownTexts->litTexts.size() == mShownTexts->texts.size() ? mShownTexts->litTexts
                                                                                               : mShownTexts->texts;
        const WYNValueText& text = *texts[static_cast<std::size_t>(choice)];
        // Text is placed by its own bounds without the swell, so during a pulse the body grows
        // around text of constant size.
        text.draw(canvas, placeContent(mRecord, text.bounds()), 1.0f);
        return;
    }
    // The recoloured copy is made when first needed and reused on later frames, so the original
    // keeps its colours for the unlit state.
    if (onFill && mLitChoiceDrawing.elements.size() != mChoiceDrawing.elements.size())
    {
        mLitChoiceDrawing = mChoiceDrawing;
        recolour(mLitChoiceDrawing, contentColour);
    }
    const WYDrawingData& drawing = onFill ? mLitChoiceDrawing : mChoiceDrawing;
    const int saved = canvas.save();
    place(drawingExtent(drawing));
    // A dim amount of 1 leaves 0.75 opacity. It is applied to a layer holding the whole drawing,
    // so overlapping elements do not show through each other, and the layer is skipped at full
    // opacity.
    const float opacity = 1.0f - 0.25f * data.dimAmount;
    if (opacity != 1.0f)
        canvas.saveLayerAlpha(nullptr, alphaByte(opacity));
    drawing.draw(canvas);
    // Returning to the saved count undoes the layer as well as the placement, whether or not a
    // layer was opened.
    canvas.restoreToCount(saved);
}
