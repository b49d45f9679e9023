/*
 * Turns mouse and keyboard input into state changes on a clickable button and draws the result
 * from a separate painter. Input handlers edit the painter's staged flag record and publish it,
 * while content is swapped in through an atomic shared pointer, so painting reads both without a
 * lock. Handlers also set a dirty flag or restart an animation, and updatePainter turns these into
 * repaint requests and emits the finished signals. Painting draws the shape first, then the
 * current state's content, and steps the animations last. A staged change stays unseen by the
 * painter until publish is called.
 */
#include "controls/WYNTextButton.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kPopMs = 125.0f;
constexpr float kBlinkMs = 500.0f;

juce::Colour colourOf(std::uint32_t argb)
{
    return juce::Colour(argb);
}

// The tick of a checked box, as an outline in its own units.
const float kTick[][2] = {{6.338f, 4.647f}, {7.749f, 3.942f}, {9.720f, 7.884f}, {8.309f, 7.884f},
                          {12.251f, 0.0f}, {13.662f, 0.705f}, {9.014f, 10.0f}};

// Width and height of the union of a drawing's elements: an element's stored bounds when they
// have an area, else its path's; elements whose rectangle has no area are skipped.
std::pair<float, float> drawingSize(const WYDrawingData& drawing)
{
    // Set once an element has been counted, so the first one supplies the starting edges. Without
    // it the zeros above would pull the origin into the union.
    bool any = false;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    for (const auto& e : drawing.elements)
    {
        qzv::gfx::Rect r = qzv::gfx::Rect::makeXYWH(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3]);
        // Writing the test as a negated comparison also sends NaN sizes to the path's bounds,
        // which a plain "<= 0" would let through.
        if (!(e.bounds[2] > 0.0f && e.bounds[3] > 0.0f))
            r = e.path.bounds();
        if (!(r.width() > 0.0f && r.height() > 0.0f))
            continue;
        left = any ? std::min(left, r.left) : r.left;
        top = any ? std::min(top, r.top) : r.top;
        right = any ? std::max(right, r.right) : r.right;
        bottom = any ? std::max(bottom, r.bottom) : r.bottom;
        any = true;
    }
    // Only the size is returned, not where the union starts. A drawing in which no element has an
    // area gives 0 by 0.
    return {right - left, bottom - top};
}
}  // namespace

// ---------------------------------------------------------------------------------------------

WYNTextButton::Painter::Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold)
    : WYNAnimatedPainter(2), mLookAndFeel(WYNLookAndFeelWrapper::getInstance()), mScaffold(std::move(scaffold))
{
}

// A count of 0 or 1 gives one state, so index 0 is valid from the start and the modulo in advance
// never divides by zero.
WYNTextButton::WYNTextButton(unsigned id, unsigned numStates)
    : mId(id), mNumStates(numStates < 2 ? 1u : numStates), mPainter(std::make_shared<Painter>(getScaffold()))
{
    setMouseClickGrabsKeyboardFocus(false);
    // The states start as null pointers. Until content is set, painting draws the shape alone.
    mStates.resize(mNumStates);
    mStateOpacity.assign(mNumStates, 1.0f);

    // A single-state button gets fully transparent "on" colours, while one with several states
    // darkens when it leaves state 0.
    const bool multi = mNumStates > 1;
    auto& s = *getScaffold();
    s.setColour(kBackgroundOff, 0x00000000);
    s.setColour(kOutlineOff, 0x00000000);
    s.setColour(kBackgroundOn, multi ? 0x66000000 : 0x00000000);
    s.setColour(kOutlineOn, multi ? 0x40000000 : 0x00000000);
    s.setColour(kHoverBackground, 0x1A000000);
    s.setColour(kHoverOutline, 0x00000000);

    auto& pop = mPainter->animation(0);
    pop.setDuration(kPopMs);
    pop.restart();
    auto& blink = mPainter->animation(1);
    blink.setDuration(kBlinkMs);
    blink.instantOnce = false;
    // The signal is emitted from updatePainter, and blinkFinished passes it on with the button's
    // id.
    blink.finished.connect(this, &WYNTextButton::blinkFinished);

    setPainter(mPainter);
    // The painter's content pointer is also read while painting, so it goes through the atomic
    // functions even here. A plain assignment anywhere would be a data race.
    std::atomic_store(&mPainter->mButtonData, mStates[0]);
    mPainter->mData.staged.stateOpacity = mStateOpacity[0];
    mPainter->mData.publish();
    mDirty = true;
}

WYNTextButton::~WYNTextButton() = default;

void WYNTextButton::blinkFinished()
{
    mBlinkFinished.emit(mId);
}

std::shared_ptr<WYNTextButton::ButtonData> WYNTextButton::makeTextData(const std::string& text, const WYNTextStyle& style)
{
    auto data = std::make_shared<ButtonData>();
    data->textLines = std::make_unique<TextLines>();
    appendTextLine(data->textLines->lines, text, style);
    // Stored after the line has been appended, because painting skips the text while this is
    // false.
    data->textLines->ready.store(true);
    return data;
}

std::shared_ptr<WYNTextButton::ButtonData> WYNTextButton::makeDrawingData(WYDrawingData drawing)
{
    auto data = std::make_shared<ButtonData>();
    data->drawing = std::make_shared<const WYDrawingData>(std::move(drawing));
    return data;
}

// All states share one content object, so a later change inside it shows in each of them. The call
// to setStateData then hands it to the painter and handles the animation and the dirty flag.
void WYNTextButton::addButtonData(const std::string& text, const WYNTextStyle& style, bool animate)
{
    const auto data = makeTextData(text, style);
    for (auto& state : mStates)
        state = data;
    setStateData(mCurrentState, data, animate);
}

void WYNTextButton::setButtonData(unsigned state, const std::string& text, const WYNTextStyle& style, bool animate)
{
    if (state >= mNumStates)
        return;
    setStateData(state, makeTextData(text, style), animate);
}

// Stores the content and passes it to the painter only when that state is the current one; other
// states wait in mStates until setState selects them. A paint already under way holds its own
// reference, so the replaced content lives until that paint is done.
void WYNTextButton::setStateData(unsigned state, std::shared_ptr<ButtonData> data, bool animate)
{
    if (state >= mNumStates)
        return;
    mStates[state] = std::move(data);
    if (state == mCurrentState)
        std::atomic_store(&mPainter->mButtonData, mStates[state]);
    if (animate)
        mPainter->animation(0).restart();
    mDirty = true;
}

void WYNTextButton::setState(unsigned state, bool animate)
{
    if (state >= mNumStates)
        return;
    // Placed before the same-state check so that a click still pops when the state does not
    // change. With one state, advance computes (0 + 1) % 1 = 0, and the restart here is the only
    // visible reaction.
    if (animate)
        mPainter->animation(0).restart();
    if (state == mCurrentState)
        return;
    mCurrentState = state;
    std::atomic_store(&mPainter->mButtonData, mStates[state]);
    auto& d = mPainter->mData.staged;
    // Every state except 0 counts as on, so in a three-state button going from 1 to 2 leaves the
    // background blend where it was.
    d.isOn = state != 0;
    d.stateOpacity = mStateOpacity[state];
    mPainter->mData.publish();
    applyInertness();
    mDirty = true;
}

// Must run after each change of the current state or of the inert list, since click interception
// is worked out from both. Turning it off for children too lets the click reach whatever lies
// behind the button.
void WYNTextButton::applyInertness()
{
    const bool inert = std::find(mInertStates.begin(), mInertStates.end(), static_cast<int>(mCurrentState)) != mInertStates.end();
    setInterceptsMouseClicks(!inert, !inert);
}

void WYNTextButton::addInertState(unsigned state)
{
    // Duplicates are dropped. The index is not checked against the state count; one beyond it
    // simply never matches the current state.
    if (std::find(mInertStates.begin(), mInertStates.end(), static_cast<int>(state)) == mInertStates.end())
        mInertStates.push_back(static_cast<int>(state));
    applyInertness();
    mDirty = true;
}

// The shared path for a plain click and for Return. The state changes before the signal goes out,
// so listeners receive the new one: with three states, a click in state 2 reports 0. When cycling
// is off, the state stays, but the pop and the signal still happen.
void WYNTextButton::advance()
{
    setState(mCyclesOnClick ? (mCurrentState + 1) % mNumStates : mCurrentState, true);
    mClicked.emit(mCurrentState, mId);
}

// The button acts on the press, not on the release. Focus is settled first, then the tooltip is
// hidden, and only then is the click sorted by button and modifier keys.
void WYNTextButton::mouseDown(const juce::MouseEvent& e)
{
    if (!getWantsKeyboardFocus() || !isEnabled())
    {
        // A click never leaves the focus on a field the user is not looking at: the editor takes
        // it when it can, otherwise nobody holds it.
        auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
            editor->grabKeyboardFocus();
        else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    }
    mHovered = false;
    if (mTooltipShown)
        hideTooltip();

    const auto mods = e.mods;
    // A popup-menu click is the parent's. Control is the command key on this platform, so only
    // the right button counts as one here.
    if (mods.isPopupMenu())
    {
        // The event is converted to the parent's coordinates, because its position is relative to
        // this button.
        if (auto* parent = getParentComponent())
            parent->mouseDown(e.getEventRelativeTo(parent));
        return;
    }
    // The mouse button is itself a flag in the modifiers, so it has to be removed or neither
    // comparison below could match. The comparisons are exact: Alt alone emits mAltClicked, while
    // Alt with Shift counts as a plain click.
    const auto keys = mods.withoutMouseButtons();
    if (keys == juce::ModifierKeys(juce::ModifierKeys::commandModifier))
        mCommandClicked.emit(mId);
    else if (keys == juce::ModifierKeys(juce::ModifierKeys::altModifier))
        mAltClicked.emit(mId);
    else
        advance();
}

bool WYNTextButton::keyPressed(const juce::KeyPress& key)
{
    bool enabled = true;
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        enabled = enabled && c->isEnabled();
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Returning false leaves the key unhandled, so JUCE offers it to the parent components.
        if (!enabled)
            return false;
        advance();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        // True moves forward. Only Shift on its own reverses the direction; Tab with any other
        // combination goes forward.
        moveKeyboardFocusToSibling(key.getModifiers().withoutMouseButtons() != juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
        return true;
    }
    // The backquote moves the focus backwards, like Shift+Tab.
    if (key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

void WYNTextButton::mouseEnter(const juce::MouseEvent&)
{
    mMouseInside = true;
    mPainter->mData.staged.isHovered = true;
    mPainter->mData.publish();
    if (mHandCursor)
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    mHovered = true;
    if (mTooltipsEnabled && !mTooltipShown)
        showTooltip();
    mDirty = true;
}

void WYNTextButton::mouseExit(const juce::MouseEvent&)
{
    mMouseInside = false;
    endHover();
}

// Kept apart from mouseExit so that hovering can also be ended while the pointer is still over the
// button; mMouseInside then stays true.
void WYNTextButton::endHover()
{
    if (mTooltipShown)
        hideTooltip();
    mHovered = false;
    mPainter->mData.staged.isHovered = false;
    mPainter->mData.publish();
    setMouseCursor(juce::MouseCursor::NormalCursor);
    mDirty = true;
}

// Focus is not part of the painter's flag record. drawShape reads it from the scaffold's node, so
// a repaint is enough here.
void WYNTextButton::focusGained(FocusChangeType)
{
    mDirty = true;
}

void WYNTextButton::focusLost(FocusChangeType)
{
    mDirty = true;
}

void WYNTextButton::resized()
{
    const float area = static_cast<float>(getWidth()) * static_cast<float>(getHeight());
    // Relates the pop to the button's size, so large buttons grow by a smaller share. At 80 x 24
    // the area is 1920, its root about 43.8 and the amount about 0.114, a peak scale of roughly
    // 1.11. An empty button gets 0, which avoids dividing by zero.
    mPainter->mData.staged.popAmount = area > 0.0f ? 5.0f / std::sqrt(area) : 0.0f;
    mPainter->mData.publish();
}

// Collects the reasons to repaint, updates the blink's opacity, delivers finished signals and
// marks the scaffold dirty if anything changed. Returns whether a repaint was requested.
bool WYNTextButton::updatePainter(bool force)
{
    bool result = mDirty || mPainter->anyAnimationRunning() || force;
    if (result)
        mDirty = false;
    auto& blink = mPainter->animation(1);
    if (blink.isRunning())
    {
        const float p = blink.getProgress();
        const float a = p >= 1.0f ? kPi : kPi * p;
        // The squared cosine dips once and comes back: opacity is 1 at progress 0, 0.35 at one
        // half and 1 again at the end, so the blink finishes without a jump.
        mPainter->mData.staged.blinkOpacity = std::cos(a) * std::cos(a) * 0.65f + 0.35f;
        mPainter->mData.publish();
        result = true;
    }
    else if (mPainter->mData.staged.blinkOpacity != 1.0f)
    {
        // The render thread ended the blink between two updates (it was stopped, or ran out):
        // the button is back at rest, not left on the dim frame the last update saw.
        mPainter->mData.staged.blinkOpacity = 1.0f;
        mPainter->mData.publish();
        result = true;
    }
    for (std::size_t i = 0; i < mPainter->animationCount(); ++i)
    {
        auto& a = mPainter->animation(i);
        // The exchange reads and clears the flag in one step, so one finish is signalled once even
        // if painting sets the flag at the same moment.
        if (a.finishedPending.exchange(false))
            a.finished.emit();
    }
    for (std::size_t i = 0; i < mPainter->animationCount(); ++i)
    {
        auto& a = mPainter->animation(i);
        a.instantOnce = false;
        a.restartPending.store(false);
    }
    if (result)
        getScaffold()->markDirty();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Painter (render thread)

void WYNTextButton::Painter::drawShape(qzv::gfx::Canvas* canvas, const WYNSkiaComponent::Scaffold& s, const Data& d,
                                       float t) const
{
    using namespace qzv::gfx;
    const auto colour = [&](int id) { return colourOf(findNodeColour(&s, mLookAndFeel.get(), id)); };
    const float w = static_cast<float>(s.node.bounds.width), h = static_cast<float>(s.node.bounds.height);
    const bool focused = s.node.focusState == 1;

    juce::Colour background = colour(kBackgroundOff).interpolatedWith(colour(kBackgroundOn), t);
    juce::Colour outline = colour(kOutlineOff).interpolatedWith(colour(kOutlineOn), t);
    // The hover colours are laid over the blended colours, so they tint both the on and the off
    // look. Keyboard focus gives the same look as hovering.
    if (d.isHovered || focused)
    {
        background = background.overlaidWith(colour(kHoverBackground));
        outline = outline.overlaidWith(colour(kHoverOutline));
    }
    Paint fill(background.getARGB());
    fill.setAntiAlias(true);
    Paint stroke(outline.getARGB());
    stroke.setAntiAlias(true);
    stroke.setStyle(PaintStyle::Stroke);
    stroke.setStrokeWidth(1.0f);

    // The fill follows the shape. A plain rectangle ignores the outline flag, a check box ignores
    // the background colour, and an unknown shape value is drawn as a circle.
    switch (d.shape)
    {
        case Rect: canvas->drawRect(qzv::gfx::Rect::makeWH(w, h), fill); break;
        case RoundedRect:
            canvas->drawRRect(RRect::makeRectXY(qzv::gfx::Rect::makeWH(w, h), 2.0f, 2.0f), fill);
            // Inset by half a pixel so that the one-pixel stroke, centred on its path, stays
            // inside the button.
            if (d.drawOutline)
                canvas->drawRRect(RRect::makeRectXY(qzv::gfx::Rect::makeLTRB(0.5f, 0.5f, w - 0.5f, h - 0.5f), 2.0f, 2.0f), stroke);
            break;
        case CheckBox:
        {
            // The box follows the button's height up to a limit. At height 24, 0.75 x 24 = 18 is
            // capped to 15, which gives a side of 16.5 and a top of 3.75.
            const float side = std::min(15.0f, 0.75f * h) * 1.1f;
            const float y0 = (h - side) / 2.0f;
            if (d.drawOutline)
            {
                Paint box(colour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId).getARGB());
                box.setAntiAlias(true);
                box.setStyle(PaintStyle::Stroke);
                box.setStrokeWidth(focused ? 2.0f : 1.0f);
                canvas->drawRRect(RRect::makeRectXY(qzv::gfx::Rect::makeLTRB(0.5f, y0, 0.5f + side, y0 + side), 2.0f, 2.0f), box);
            }
            // The tick depends on the flag and not on the blend t, so it appears at once instead
            // of fading in.
            if (d.isOn)
            {
                // The tick's outline stretched onto its box (fitting it first and then stretching
                // it centred comes to the same).
                const qzv::gfx::Rect target = qzv::gfx::Rect::makeXYWH(4.5f, y0 + 5.0f, std::max(side - 8.0f, 0.0f),
                                                                       std::max(side - 10.0f, 0.0f));
                // The extremes of the points in kTick. They must be changed together with that
                // table, or the tick no longer fills its target rectangle.
                const float minX = 6.338f, maxX = 13.662f, minY = 0.0f, maxY = 10.0f;
                Path tick;
                for (std::size_t i = 0; i < std::size(kTick); ++i)
                {
                    const float x = target.left + (kTick[i][0] - minX) / (maxX - minX) * target.width();
                    const float y = target.top + (kTick[i][1] - minY) / (maxY - minY) * target.height();
                    if (i == 0)
                        tick.moveTo(x, y);
                    else
                        tick.lineTo(x, y);
                }
                tick.close();
                Paint tickPaint(colour(juce::ToggleButton::tickColourId).getARGB());
                tickPaint.setAntiAlias(true);
                canvas->drawPath(tick, tickPaint);
            }
            break;
        }
        case Circle:
        default:
            // The radius comes from the width alone; the height only sets the vertical centre.
            canvas->drawCircle(w / 2.0f, h / 2.0f, w / 2.0f, fill);
            if (d.drawOutline)
            {
                const float r = std::max(w - 0.5f, 0.0f) / 2.0f;
                canvas->drawCircle(r + 0.25f, std::max(h - 0.5f, 0.0f) / 2.0f + 0.25f, r, stroke);
            }
            break;
    }
}

// Works on one published record and one content pointer for the whole frame. Opacity, blink and
// shadow apply to the content only, since the shape is drawn before the layer is opened.
void WYNTextButton::Painter::paint(qzv::gfx::Canvas* canvas)
{
    using namespace qzv::gfx;
    // The painter holds the scaffold weakly, so it may outlive it; in that case nothing is drawn.
    const auto scaffold = mScaffold.lock();
    const Data* d = mData.take();
    if (scaffold == nullptr || d == nullptr)
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width), h = static_cast<float>(scaffold->node.bounds.height);

    const auto& pop = animation(0);
    const float progress = pop.getProgress();
    // Rises quickly and falls slowly. At a progress of 1/3 the inner sine is 0.5 and the result
    // peaks at 1; at 0 and 1 it is 0, so the content starts and ends at its normal size.
    const float popNow = pop.isRunning() ? std::sin(std::sin(progress * kPi / 2.0f) * kPi) : 0.0f;
    const float target = d->isOn ? 1.0f : 0.0f;
    // Moves the previous frame's blend towards the target while the pop runs, and lands exactly on
    // it otherwise. A state set without animation while nothing runs therefore switches colour at
    // once.
    const float v = pop.isRunning() && progress != 1.0f ? target + pop.getFactor() * (mSmoothedOn - target) : target;
    mSmoothedOn = v;
    drawShape(canvas, *scaffold, *d, std::clamp(v, 0.0f, 1.0f));

    // The local copy keeps this content alive until the frame is done, even if another thread
    // swaps the pointer meanwhile.
    if (const auto content = std::atomic_load(&mButtonData))
    {
        // The remembered depth lets the single restoreToCount at the end close whichever layers
        // and transforms the branches below have opened.
        const int saved = canvas->save();
        const float alpha = d->stateOpacity * d->blinkOpacity;
        // A layer costs an extra buffer, so it is opened only when needed. It fades or shadows the
        // content as one picture, so overlapping parts do not show through each other.
        if (alpha != 1.0f || d->dropShadow)
        {
            Paint layer;
            if (d->dropShadow)
                layer.setImageFilter(ImageFilter::makeDropShadow(0.0f, 0.0f, blurRadiusToSigma(1.0f), blurRadiusToSigma(1.0f), 0x2B000000));
            if (alpha != 1.0f)
                layer.setAlphaf(std::clamp(alpha, 0.0f, 1.0f));
            canvas->saveLayer(nullptr, &layer);
        }
        canvas->translate(d->contentOffset[0], d->contentOffset[1]);
        const float scale = 1.0f + popNow * d->popAmount;
        // Text comes first, then the drawing, then the paragraph. Text that is not ready yet falls
        // through to the others.
        if (content->textLines && content->textLines->ready.load())
        {
            const auto& list = content->textLines->lines;
            if (!list.mLines.empty())
            {
                // Starts from the first line's bounds rather than an empty rectangle, which would
                // draw the origin into the union and shift the centre.
                qzv::gfx::Rect bounds = list.mLines.front().getBounds();
                for (const auto& line : list.mLines)
                {
                    const auto& b = line.getBounds();
                    bounds = qzv::gfx::Rect::makeLTRB(std::min(bounds.left, b.left), std::min(bounds.top, b.top),
                                                      std::max(bounds.right, b.right), std::max(bounds.bottom, b.bottom));
                }
                // The lines' union, scaled by the pop, centred in the button.
                canvas->translate(w / 2.0f, h / 2.0f);
                canvas->scale(scale, scale);
                canvas->translate(-bounds.centerX(), -bounds.centerY());
                if (content->textLines->opacity != 1.0f)
                    canvas->saveLayerAlpha(nullptr, static_cast<unsigned>(std::lround(255.0f * content->textLines->opacity)));
                for (const auto& line : list.mLines)
                    line.draw(*canvas, {0.0f, 0.0f}, qzv::gfx::Rect());
            }
        }
        else if (content->drawing)
        {
            // Centred by the size of its elements' union; where the union starts is not used, so
            // a drawing made from the origin sits in the middle of the button.
            const auto size = drawingSize(*content->drawing);
            // Half of the scaled size is subtracted because the scale is applied after this move.
            // With width 80, a drawing 20 wide and scale 1.1, it starts at 29 and ends at 51,
            // still centred on 40.
            canvas->translate(w / 2.0f - size.first * scale / 2.0f, h / 2.0f - size.second * scale / 2.0f);
            canvas->scale(scale, scale);
            content->drawing->draw(*canvas);
        }
        else if (content->paragraph && content->paragraph->isLaidOut() && !content->paragraph->isEmpty())
        {
            if (scale != 1.0f)
            {
                // Scales about the button's centre, so the paragraph does not drift towards a
                // corner during the pop.
                canvas->translate(w / 2.0f, h / 2.0f);
                canvas->scale(scale, scale);
                canvas->translate(-w / 2.0f, -h / 2.0f);
            }
            const auto* p = content->paragraph->getParagraph();
            // Centred on both axes in the button.
            const float pw = content->paragraph->getLaidOutWidth();
            const float ph = p != nullptr ? p->height() : 0.0f;
            content->paragraph->paint(*canvas, (w - pw) / 2.0f, (h - ph) / 2.0f);
        }
        canvas->restoreToCount(saved);
    }
    // Comes after the drawing, so the whole frame uses one animation progress.
    advanceAnimations();
}

// ---------------------------------------------------------------------------------------------

WYNTextButtonRow::WYNTextButtonRow()
{
    // Uses the members' default values, which are already set here. Changing them later does not
    // resize the row.
    setSize(2 * mButtonWidth + mGap, 2 * mMargin + mButtonHeight);
}

WYNTextButtonRow::~WYNTextButtonRow()
{
    // Detaches the buttons while they still exist; since they are shared, some may live on after
    // the row.
    removeAllChildren();
}

void WYNTextButtonRow::addButton(std::shared_ptr<WYNTextButton> button)
{
    const int i = static_cast<int>(mButtons.size());
    // The index is the count before adding, so the second button starts at x = 86. A third would
    // start at 172, beyond the row's initial width.
    button->setBounds(i * (mButtonWidth + mGap), mMargin, mButtonWidth, mButtonHeight);
    addAndMakeVisible(*button);
    // JUCE does not own a child added by reference, so the shared pointers stored here keep the
    // button alive. This copy has to come before the move below, which empties the parameter.
    children.push_back(button);
    mButtons.push_back(std::move(button));
}
