/*
 * Turns presses, drags and keys into one of a few parameter values and draws the chosen option. An
 * option's index is its plain value, so rectangle 0 belongs to plain value 0. After a change
 * refreshPainterData moves the highlight from its last place towards the new option's rectangle
 * and hands it to the painter, which picks it up at the start of paintControl. The painter works
 * from its own copies of the record and the rectangles, so build has to settle both before it
 * creates the painter.
 */
#include "controls/WYNToggle.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNIndexedControl.h"
#include "controls/WYNInputMap.h"
#include "controls/WYNKindSupport.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
constexpr std::int32_t kSwitchStyle = 7;
constexpr int kHighlightAnimation = 0;
// A click this soon after the click that gave the toggle its focus only focuses it.
constexpr std::int64_t kFocusClickMs = 50;

using WYNArgb::withAlpha;

float centreAlong(const WYNToggle::OptionRect& r, bool vertical)
{
    return vertical ? r.y + r.height / 2.0f : r.x + r.width / 2.0f;
}
}  // namespace

// ---- construction ----------------------------------------------------------------------------

WYNControl::Options WYNToggle::makeOptions(const WYParameterSpec& record)
{
    Options o;
    o.valueKind = 2;
    o.gestureOnPress = true;
    o.ignoreKeyRepeats = true;
    o.tapTempo = record.mTapTempoScale != 0.0f;
    o.tapOnClick = o.tapTempo && record.mControlKind != WYControlSlider;
    return o;
}

WYNToggle::WYNToggle(WYNAudioParameter* parameter, unsigned index, const std::vector<WYRectangle>& optionRects)
    : WYNControl(parameter, index, makeOptions(parameterSpecs.at(index)))
{
    build(optionRects);
}

WYNToggle::WYNToggle(WYNAudioParameter* parameter, unsigned index, const std::vector<WYRectangle>& optionRects,
                     const WYParameterSpec& record)
    : WYNControl(parameter, index, makeOptions(record))
{
    mSpec = record;
    // The painter looks up the value grid through its record's mIndex, so it is overwritten here
    // to make both sides snap to the same grid.
    mSpec.mIndex = static_cast<std::int32_t>(index);
    build(optionRects);
}

// Shared tail of both constructors. mSpec must be final by now: kind, style and bounds are read
// from it, and the painter copies it together with the rectangles filled here.
void WYNToggle::build(const std::vector<WYRectangle>& optionRects)
{
    kinds::reportMissingParameter(mParameter, mSpec, "toggle");
    mUsesValueDrawings = mSpec.mControlKind == WYControlToggle7 && mSpec.mStyle != kSwitchStyle;
    mOptionRects.reserve(optionRects.size());
    // Mouse positions arrive relative to the control, so an option at editor x 130 in a control at
    // x 100 is kept as 30.
    for (const auto& r : optionRects)
        mOptionRects.push_back({r.mX - mSpec.mBounds.mX, r.mY - mSpec.mBounds.mY, r.mWidth, r.mHeight});
    if (!mUsesValueDrawings)
    {
        // A finer ring for the plain outline looks.
        auto& ring = *mFocusRingData;
        ring.dashOn = 3.0f;
        ring.dashOff = 2.0f;
        ring.outset = 2.0f;
    }
    // One painter under two pointers: the typed one gives access to setHighlightRect, and mPainter
    // serves the base class.
    mToggleKeepAlive = std::make_shared<ControlPainter>(this, mSpec, mParameter == nullptr, mUsesValueDrawings,
                                                        mOptionRects, getValue());
    mToggleKeepAlive->animation(kHighlightAnimation).setDuration(75.0f);
    mToggleKeepAlive->animation(6).setDuration(90.0f);
    mPainter = mToggleKeepAlive;
    setPainter(mPainter);
    kinds::finishConstruction(*this);
}

WYNToggle::~WYNToggle() = default;

// ---- options ---------------------------------------------------------------------------------

int WYNToggle::currentIndex() const
{
    const auto i = static_cast<int32_t>(mIndex);
    const float plain = snapPlainValueAt(i, 0, normalisedToPlain(i, getValue()));
    // Rounding a NaN, an infinity or a huge number to int has no usable result. The -1 makes
    // optionRect return null, which its callers test.
    if (!std::isfinite(plain) || std::fabs(plain) > 1.0e6f)
        return -1;
    return static_cast<int>(std::lround(plain));
}

const WYNToggle::OptionRect* WYNToggle::optionRect(int i) const
{
    return i >= 0 && static_cast<std::size_t>(i) < mOptionRects.size() ? &mOptionRects[static_cast<std::size_t>(i)]
                                                                        : nullptr;
}

int WYNToggle::optionAt(juce::Point<float> p) const
{
    // Right and bottom edges are outside a rectangle, so with options at 0 to 20 and 20 to 40 a
    // press at x 20 hits the second.
    for (std::size_t i = 0; i < mOptionRects.size(); ++i)
        if (mOptionRects[i].contains(p.x, p.y))
            return static_cast<int>(i);
    return -1;
}

void WYNToggle::selectIndex(int i)
{
    const auto index = static_cast<int32_t>(mIndex);
    setAndNotify(plainToNormalised(index, static_cast<float>(i)));
}

void WYNToggle::selectNext()
{
    // With a range of 0 to 2 and a step of 1, repeated calls give 1, 2, then 3, which is over the
    // maximum and becomes 0. With two values this is the flip that mouseUp and keyDown rely on.
    const auto index = static_cast<int32_t>(mIndex);
    const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, getValue()));
    const WYStepPair step = stepPairForGranularity(index, 0, plain);
    // Converting before the division keeps a step of 1/2 at 0.5, where whole-number division would
    // give 0.
    float next = plain + static_cast<float>(step.numerator) / static_cast<float>(step.denominator);
    if (next > parameterMaximum(index))
        next = parameterMinimum(index);
    setAndNotify(plainToNormalised(index, snapPlainValueAt(index, 0, next)));
}

// ---- mouse -----------------------------------------------------------------------------------

void WYNToggle::mouseMove(const juce::MouseEvent& e)
{
    // Between options, or on one without a text, the last tooltip stays.
    const int i = optionAt(e.position);
    const auto& texts = mSpec.mLabelledTexts;
    if (i >= 0 && static_cast<std::size_t>(i) < texts.size())
    {
        const juce::String text = WYNIndexedControl::recordText(texts[static_cast<std::size_t>(i)]);
        if (text != getTooltipText())
            setTooltipText(text);
    }
    WYNControl::mouseMove(e);
}

void WYNToggle::mouseDown(const juce::MouseEvent& e)
{
    // The base class and then the Alt-click handler get the press first; if either takes it, no
    // option is chosen.
    if (handleMouseDown(e))
        return;
    if (handleAltClick(WYNInputMap::keyModifiers(e.mods)))
        return;
    // Stored before any selection below, so that mouseUp can tell whether this press has already
    // changed the value.
    mPressStartValue = getValue();
    // A press on the selected option acts on release (a click flips a two-value toggle).
    if (const auto* selected = optionRect(currentIndex()); selected != nullptr && selected->contains(e.position.x, e.position.y))
        return;
    // The switch flips on a press anywhere outside its selected option, gaps included; the other
    // looks need a hit on an option.
    if (mSpec.mStyle == kSwitchStyle)
    {
        selectNext();
        return;
    }
    if (const int i = optionAt(e.position); i >= 0)
        selectIndex(i);
}

void WYNToggle::mouseDrag(const juce::MouseEvent& e)
{
    if (!mPressed)
        return;
    trackDragModifiers(WYNInputMap::keyModifiers(e.mods), e.mouseWasDraggedSinceMouseDown(), e.position);
    // The index is compared first so that moving within one option sends no repeated
    // notifications. Dragging outside the options keeps the last choice.
    if (const int i = optionAt(e.position); i >= 0 && i != currentIndex())
        selectIndex(i);
}

void WYNToggle::mouseUp(const juce::MouseEvent& e)
{
    // Flips a two-value toggle clicked on its selected option. At value 0, a press on option 1 has
    // already set 1 in mouseDown, so the value differs from mPressStartValue and stays; a press on
    // option 0 left it at 0, and selectNext makes it 1. A press 30 ms after mFocusByClickTime is
    // within the 50 ms limit and flips nothing.
    if (mPressed && mSpec.mStepCount == 2.0f && !mDragBegun && !e.mouseWasDraggedSinceMouseDown()
        && getValue() == mPressStartValue && e.mouseDownTime.toMilliseconds() - mFocusByClickTime > kFocusClickMs
        && optionAt(e.mouseDownPosition) >= 0)
        selectNext();
    WYNControl::mouseUp(e);
}

void WYNToggle::resized()
{
    updatePainter(true);
}

// ---- keys ------------------------------------------------------------------------------------

bool WYNToggle::handleKeyDown(const WYNKeyHandler::HeldKey& key)
{
    if (key.key.getKeyCode() != juce::KeyPress::returnKey)
        return WYNControl::handleKeyDown(key);
    beginKeyboardGesture();
    selectNext();
    return true;
}

bool WYNToggle::handleKeyUp(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    // Return and the arrows open a gesture on the way down, so their release closes it.
    if (code == juce::KeyPress::returnKey || WYNInputMap::isArrowKey(code))
    {
        endKeyboardGesture();
        return true;
    }
    return false;
}

void WYNToggle::plainStep(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    // A held key repeats within the gesture its first press opened, so the whole run needs one
    // handleKeyUp to end it.
    if (!key.isRepeat)
        beginKeyboardGesture();
    const int modifiers = key.key.getModifiers().withoutMouseButtons().getRawFlags();
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepDown(modifiers);
    else
        stepUp(modifiers);
}

void WYNToggle::spatialStep(const WYNKeyHandler::HeldKey& key)
{
    const auto index = static_cast<int32_t>(mIndex);
    const int i = currentIndex();
    // At either end of the range the neighbour is the option itself, which gives a distance of 0
    // and so no direction.
    const int p = static_cast<float>(i) <= parameterMinimum(index) ? i : i - 1;
    const int n = static_cast<float>(i) >= parameterMaximum(index) ? i : i + 1;
    const OptionRect* here = optionRect(i);
    const OptionRect* previous = optionRect(p);
    const OptionRect* next = optionRect(n);
    if (here == nullptr || previous == nullptr || next == nullptr)
    {
        // The layout gave too few rectangles: no direction can be read from them.
        if (!mReportedLayout)
        {
            mReportedLayout = true;
            juce::Logger::writeToLog("Control: toggle \"" + kinds::displayName(mSpec)
                                     + "\" has no option rectangle for value " + juce::String(i));
        }
        return;
    }
    const int code = key.key.getKeyCode();
    const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // Screen y grows downwards, so Down counts as positive along with Right.
    const float direction = code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey ? 1.0f : -1.0f;
    // 1 means the other option lies the way the key points, -1 the opposite way, 0 that the
    // centres are within a pixel on this axis. With centres at x 10 and 30, Right from the first
    // gives 20 and so 1; Left gives -20 and so -1.
    const auto towards = [&](const OptionRect* other) {
        const float d = (centreAlong(*other, vertical) - centreAlong(*here, vertical)) * direction;
        return d > 1.0f ? 1 : d < -1.0f ? -1 : 0;
    };
    const int a = towards(previous);
    const int b = towards(next);
    // Up or Down in a level row gives 0 for both neighbours; the key then steps by value instead.
    if (a == b)
    {
        plainStep(key);
        return;
    }
    if (!key.isRepeat)
        beginKeyboardGesture();
    const int modifiers = key.key.getModifiers().withoutMouseButtons().getRawFlags();
    // Values need not run left to right: if the lower value lies to the right, Right steps down.
    // On the first option of a row that does run left to right, Left gives 0 and -1, so neither
    // branch runs and the value stays.
    if (a == 1)
        stepDown(modifiers);
    else if (b == 1)
        stepUp(modifiers);
}

bool WYNToggle::keyDown(const WYNKeyHandler::HeldKey& key)
{
    if (!WYNInputMap::isArrowKey(key.key.getKeyCode()))
        return false;
    // Type 8 steps by value, without looking at where its options lie.
    if (mSpec.mControlKind == WYControlToggle8)
        plainStep(key);
    else if (mSpec.mStepCount == 2.0f)
    {
        if (!key.isRepeat)
            beginKeyboardGesture();
        // With two values any arrow leads to the other one, so the direction is not looked at.
        selectNext();
    }
    else
        spatialStep(key);
    return true;
}

// ---- painter data ----------------------------------------------------------------------------

void WYNToggle::refreshPainterData()
{
    // Without a rectangle for the value, the highlight and the focus ring stay as they were.
    const OptionRect* selected = optionRect(currentIndex());
    if (selected == nullptr)
        return;
    OptionRect target = *selected;
    if (mSpec.mStyle == kSwitchStyle)
    {
        // The knob is drawn from this rectangle, 2.25 in from each edge: an option 20 wide gives
        // 15.5.
        target.width = std::max(target.width - 4.5f, 0.0f);
        target.height = std::max(target.height - 4.5f, 0.0f);
        target.x += 2.25f;
        target.y += 2.25f;
    }
    const auto& glide = mPainter->animation(kHighlightAnimation);
    const bool gliding = glide.isRunning() && glide.getProgress() < 1.0f;
    const float f = glide.getFactor();
    // The factor is the share of the distance still to go. From 10 towards 30 a factor of 0.5
    // gives 20; the result is stored as the next start, so another 0.5 gives 25. When no glide is
    // running the target is taken as it is.
    const auto approach = [&](float old, float to) { return gliding ? to + f * (old - to) : to; };
    mHighlightRect.x = approach(mHighlightRect.x, target.x);
    mHighlightRect.y = approach(mHighlightRect.y, target.y);
    mHighlightRect.width = approach(mHighlightRect.width, target.width);
    mHighlightRect.height = approach(mHighlightRect.height, target.height);
    mToggleKeepAlive->setHighlightRect(mHighlightRect);

    auto& ring = *mFocusRingData;
    const bool straightShape = ring.kind != WYNFocusRing::Data::kRoundedRect && ring.kind != WYNFocusRing::Data::kRightBracket;
    const auto& h = mHighlightRect;
    if (mSpec.mControlKind == WYControlToggle8)
    {
        // Grown by one pixel on each side to follow the outline, which paintOptions widens by the
        // same amount for type 8.
        ring.x = h.x - 1.0f;
        ring.y = h.y - 1.0f - (straightShape ? 1.0f : 0.0f);
        ring.width = std::max(h.width + 2.0f, 0.0f);
        ring.height = std::max(h.height + 2.0f, 0.0f);
    }
    else
    {
        ring.x = h.x;
        ring.y = h.y - (straightShape ? 1.0f : 0.0f);
        ring.width = h.width;
        ring.height = h.height;
    }
    ring.cornerRadius = mSpec.mCornerRadius;
    const std::uint32_t colour = Painter::controlColour(mSpec, mPainter->staged().theme);
    // Splits the packed colour into fractions: a red byte of 0x80 is 128 / 255, about 0.5. The
    // alpha is set to 1 whatever the colour holds.
    ring.colour[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    ring.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    ring.colour[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    ring.colour[3] = 1.0f;
    ring.visible = true;
}

// ---- painter ---------------------------------------------------------------------------------

WYNToggle::ControlPainter::ControlPainter(WYNToggle* toggle, const WYParameterSpec& record, bool parameterMissing,
                                          bool usesValueDrawings, std::vector<OptionRect> optionRects, float value)
    : WYNControl::Painter(toggle, kAnimationCount, &mRecord, value),
      mRecord(record),
      mParameterMissing(parameterMissing),
      mUsesValueDrawings(usesValueDrawings),
      mOptionRects(std::move(optionRects))
{
}

std::uint32_t WYNToggle::ControlPainter::mutedColour(std::uint32_t c, std::int32_t theme)
{
    const juce::Colour colour(c);
    // A saturation of 0.5 becomes 0.1. The brightness and alpha of c are replaced, so a faint or
    // dark c still gives the same strength.
    return juce::Colour::fromHSV(colour.getHue(), std::min(0.2f * colour.getSaturation(), 1.0f),
                                 theme == 1 ? 0.25f : 0.8f, 1.0f)
        .getARGB();
}

void WYNToggle::ControlPainter::loadValueDrawings(const Data& data)
{
    mValueDrawings.clear();
    // Remembered so that paintControl can compare and reload when the language or theme changes,
    // not at each paint.
    mDrawingsLanguage = data.language;
    mDrawingsTheme = data.theme;
    const int count = static_cast<int>(mRecord.mStepCount);
    for (int v = 0; v < count; ++v)
    {
        mValueDrawings.push_back(WYNIndexedControl::loadChoiceDrawing(static_cast<unsigned>(mRecord.mIndex), v,
                                                                      data.language, data.theme));
        mValueDrawings.back().opacity = 1.0f;
    }
}

void WYNToggle::ControlPainter::paintControl(qzv::gfx::Canvas* canvas, const Data& data)
{
    // take gives null when nothing new was published; the last rectangle then stays in use.
    if (const OptionRect* fresh = mHighlight.take())
        mShownHighlight = *fresh;
    if (mParameterMissing || mOptionRects.empty())
        return;
    // The index is worked out again from the data's value rather than asked of the toggle, which
    // may be gone by now.
    const auto index = static_cast<int32_t>(mRecord.mIndex);
    const float plain = snapPlainValueAt(index, 0, normalisedToPlain(index, data.value));
    const int value = std::isfinite(plain) ? static_cast<int>(std::lround(plain)) : -1;
    // A value without its option rectangle draws nothing rather than read past the rectangles.
    if (value < 0 || static_cast<std::size_t>(value) >= mOptionRects.size())
        return;
    const std::uint32_t c = controlColour(mRecord, data.theme);
    if (mRecord.mStyle == kSwitchStyle)
    {
        paintSwitch(*canvas, data, value, mShownHighlight, c);
        return;
    }
    if (mUsesValueDrawings && (data.language != mDrawingsLanguage || data.theme != mDrawingsTheme))
        loadValueDrawings(data);
    paintOptions(*canvas, mShownHighlight, c);
}

void WYNToggle::ControlPainter::paintSwitch(qzv::gfx::Canvas& canvas, const Data& data, int value, const OptionRect& h,
                                            std::uint32_t c)
{
    // Option 0 holds the ring and option 1 the bar, so both rectangles are needed.
    if (mOptionRects.size() < 2)
        return;
    // 4.25 in from each edge against 2.25 for the knob: in a 20-pixel option the ring is 11.5 wide
    // and the knob 15.5, so the ring lies inside a knob resting there.
    const auto inset = [](const OptionRect& r) {
        return OptionRect{r.x + 4.25f, r.y + 4.25f, std::max(r.width - 8.5f, 0.0f), std::max(r.height - 8.5f, 0.0f)};
    };
    const OptionRect ring = inset(mOptionRects[0]);
    const OptionRect barArea = inset(mOptionRects[1]);
    const auto& option1 = mOptionRects[1];
    // One pixel wide and centred: in an option 20 wide it starts at 4.25 + (11.5 - 1) / 2 = 9.5
    // from the left. The 0.25 and 0.5 shorten it equally at top and bottom.
    const auto bar = qzv::gfx::Rect::makeXYWH(option1.x + 4.25f + (barArea.width - 1.0f) / 2.0f, option1.y + 4.25f + 0.25f,
                                              1.0f, barArea.height - 0.5f);
    const float knobX = h.x + h.width / 2.0f;
    const float knobY = h.y + h.height / 2.0f;
    const float knobRadius = h.width / 2.0f;
    const float ringX = ring.x + ring.width / 2.0f;
    const float ringY = ring.y + ring.height / 2.0f;

    qzv::gfx::Paint fill;
    fill.setAntiAlias(true);
    qzv::gfx::Paint stroke;
    stroke.setAntiAlias(true);
    stroke.setStyle(qzv::gfx::PaintStyle::Stroke);
    stroke.setStrokeWidth(0.75f);
    if (value != 1)
    {
        fill.setColor(mutedColour(c, data.theme));
        canvas.drawCircle(knobX, knobY, knobRadius, fill);
        canvas.drawRect(bar, fill);
        // The ring is cut out of whatever lies under it (the knob when it rests there).
        stroke.setBlendMode(qzv::gfx::BlendMode::Clear);
        canvas.drawCircle(ringX, ringY, ring.width / 2.0f, stroke);
    }
    else
    {
        fill.setColor(c);
        canvas.drawCircle(knobX, knobY, knobRadius, fill);
        stroke.setColor(withAlpha(c, 0x80));
        canvas.drawCircle(ringX, ringY, ring.width / 2.0f, stroke);
        // The bar comes after the knob, which rests on option 1 at this value and would otherwise
        // cover it.
        fill.setColor(0xD9FFFFFFu);
        canvas.drawRect(bar, fill);
    }
}

void WYNToggle::ControlPainter::paintOptions(qzv::gfx::Canvas& canvas, const OptionRect& h, std::uint32_t c)
{
    // The list is empty unless the toggle uses value drawings, so the plain looks get just the
    // outline below.
    for (std::size_t k = 0; k < mValueDrawings.size() && k < mOptionRects.size(); ++k)
    {
        const auto& drawing = mValueDrawings[k];
        const qzv::gfx::Rect extent = WYNIndexedControl::drawingExtent(drawing);
        const auto& r = mOptionRects[k];
        const float x = std::round(r.x);
        const float y = std::round(r.y);
        // The edges are rounded, not the width, so neighbours still meet: with x 10.4 and width
        // 20.4 the right edge 30.8 becomes 31, where the next option starts too, and w is 21.
        const float w = std::round(r.x + r.width) - x;
        const float hh = std::round(r.y + r.height) - y;
        // Centred in its option, whatever the drawing's own origin.
        const int saved = canvas.save();
        // With w 20 and a drawing 12 wide whose left is 3, the shift past x is 4 - 3 = 1, and the
        // drawing covers 4 to 16.
        canvas.translate(x + (w - extent.width()) / 2.0f - extent.left, y + (hh - extent.height()) / 2.0f - extent.top);
        if (drawing.opacity != 1.0f)
            canvas.saveLayerAlpha(nullptr, static_cast<unsigned>(std::clamp(drawing.opacity, 0.0f, 1.0f) * 255.0f + 0.5f));
        drawing.draw(canvas);
        // Returns to the saved depth, which also closes the opacity layer if one was opened.
        canvas.restoreToCount(saved);
    }
    const float grow = mRecord.mControlKind == WYControlToggle8 ? 1.0f : 0.0f;
    const auto box = qzv::gfx::Rect::makeXYWH(h.x - grow, h.y - grow, h.width + 2.0f * grow, h.height + 2.0f * grow);
    qzv::gfx::Paint outline(withAlpha(c, 0xBF));
    outline.setAntiAlias(true);
    outline.setStyle(qzv::gfx::PaintStyle::Stroke);
    outline.setStrokeWidth(2.0f);
    canvas.drawRRect(qzv::gfx::RRect::makeRectXY(box, mRecord.mCornerRadius, mRecord.mCornerRadius), outline);
}
