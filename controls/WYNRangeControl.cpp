/*
 * Ties two sliders together as the ends of one range. Thumb moves, presses, resizing and loss of
 * focus raise a flag; updatePainter clears it, updates both sliders, stages the band and the focus
 * ring from the thumb centres and publishes the record that paint takes on the render thread.
 * Arrow keys are passed to both sliders, while a press on the band reaches them as mouse
 * listeners. The first slider also supplies the track geometry, the colour and the dimming for the
 * whole range.
 */
#include "controls/WYNRangeControl.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNInputMap.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

namespace
{
std::unique_ptr<WYNSlider> makeEnd(WYNAudioParameter* parameter, unsigned index, std::int32_t role)
{
    return std::make_unique<WYNSlider>(parameter, index, role, parameterSpecs.at(index).mHandleSize);
}

bool usableForFocus(const juce::Component* c)
{
    return c != nullptr && c->getWantsKeyboardFocus() && c->isEnabled();
}
}  // namespace

// A null, disabled or unfocusable slider gives null; the traverser does not fall back to the other
// end.
juce::Component* WYNRangeControl::WYNKeyboardFocusTraverser::usable(WYNSlider* s)
{
    return usableForFocus(s) ? s : nullptr;
}

// ---- construction ----------------------------------------------------------------------------

// Both ends are built before anything is wired, so an index that throws leaves nothing behind.
WYNRangeControl::WYNRangeControl(WYNAudioParameter* a, unsigned first, WYNAudioParameter* b, unsigned second)
    : mFirstSlider(makeEnd(a, first, WYNSlider::kRangeFirst)), mSecondSlider(makeEnd(b, second, WYNSlider::kRangeSecond))
{
    mFocusRingData->id = static_cast<int>(first);
    mFocusRingData->outset = 2.5f;
    addKeyListener(this);
    setIgnoreKeyRepeats(mFirstSlider->ignoresKeyRepeats());

    for (auto* end : {mFirstSlider.get(), mSecondSlider.get()})
    {
        addAndMakeVisible(*end);
        end->mThumbMoved.connect(this, &WYNRangeControl::markChanged);
        end->enablementSignal.connect(this, &WYNRangeControl::updateClickability);
    }
    updateClickability();
    // A press on the band between the halves reaches both ends: each takes it as its drag
    // reference, so the drag that follows moves both by the same distance.
    addMouseListener(mFirstSlider.get(), false);
    // False limits this to events on the range itself; with true, a press on one slider would also
    // reach the other.
    addMouseListener(mSecondSlider.get(), false);
    setWantsKeyboardFocus(true);

    mRangePainter = std::make_shared<Painter>(mFirstSlider->getSliderPainter());
    setPainter(mRangePainter);
    const auto& bounds = parameterSpecs.at(first).mBounds;
    // Size comes first: resized places both halves before updatePainter asks for the thumb
    // centres.
    setSize(static_cast<int>(bounds.mWidth), static_cast<int>(bounds.mHeight));
    updatePainter(true);
}

// Undoes the constructor's wiring while both sliders still exist. They are shared pointers, so a
// slider may outlive the range.
WYNRangeControl::~WYNRangeControl()
{
    removeKeyListener(this);
    removeMouseListener(mFirstSlider.get());
    removeMouseListener(mSecondSlider.get());
    removeAllChildren();
}

// Only raises the flag, so several thumb moves between two updates cost one redraw.
void WYNRangeControl::markChanged()
{
    mNeedsUpdate.store(true);
}

void WYNRangeControl::updateClickability()
{
    // isEnabled is false for a slider inside a disabled parent as well.
    const bool clickable = mFirstSlider->isEnabled() && mSecondSlider->isEnabled();
    // The second argument covers the children: one disabled end stops clicks on the other end too.
    setInterceptsMouseClicks(clickable, clickable);
}

// ---- layout and mouse ------------------------------------------------------------------------

void WYNRangeControl::resized()
{
    // The halves meet at the middle of the first slider's track, cut to a whole pixel: trackY 40
    // and trackHeight 11 give 45, so a height of 100 splits into 45 and 55.
    const auto& g = mFirstSlider->getGeometry();
    const int h = static_cast<int>(g.trackY + g.trackHeight / 2.0f);
    mFirstSlider->setBounds(0, 0, getWidth(), std::max(0, h));
    mSecondSlider->setBounds(0, h, getWidth(), std::max(0, getHeight() - h));
    mNeedsUpdate.store(true);
}

void WYNRangeControl::mouseDown(const juce::MouseEvent& e)
{
    // A menu press goes to the parent in its coordinates and leaves mPressed false, so the
    // matching mouseUp changes nothing.
    if (WYNInputMap::opensMenu(e.mods))
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown(e.getEventRelativeTo(parent));
        return;
    }
    if (!mPressed.exchange(true))
        mNeedsUpdate.store(true);
}

void WYNRangeControl::mouseUp(const juce::MouseEvent&)
{
    if (mPressed.exchange(false))
        mNeedsUpdate.store(true);
}

// ---- focus and keys --------------------------------------------------------------------------

void WYNRangeControl::handFocusToEditor()
{
    // Without an editor that can take the focus, whichever component holds it gives it up.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

void WYNRangeControl::focusGained(FocusChangeType cause)
{
    // Focus handed over by code (not a click or Tab) is not the user's choice: pass it on.
    if (cause == focusChangedDirectly)
        handFocusToEditor();
}

void WYNRangeControl::focusLost(FocusChangeType)
{
    // The release of a key still held would go to the next focus owner, so held keys are let go
    // here.
    releaseAllKeys();
    mNeedsUpdate.store(true);
}

std::unique_ptr<juce::ComponentTraverser> WYNRangeControl::createKeyboardFocusTraverser()
{
    // True only while the range itself has the focus, not a slider inside it; from a slider, the
    // parent's order applies.
    if (hasKeyboardFocus(false))
        return std::make_unique<WYNKeyboardFocusTraverser>(mFirstSlider.get(), mSecondSlider.get());
    if (auto* parent = getParentComponent())
        return parent->createKeyboardFocusTraverser();
    return juce::Component::createKeyboardFocusTraverser();
}

bool WYNRangeControl::handleKeyDown(const WYNKeyHandler::HeldKey& key)
{
    const int code = key.key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        handFocusToEditor();
        return true;
    }
    if (WYNInputMap::isArrowKey(code))
    {
        // Both ends step together, each on its own grid.
        mFirstSlider->keyDown(key);
        mSecondSlider->keyDown(key);
        return true;
    }
    if (code == juce::KeyPress::tabKey)
    {
        // Shift must be the only modifier to go backwards, so Ctrl+Shift+Tab goes forwards. Mouse
        // buttons are masked out because a held button would spoil the comparison.
        const bool backwards = key.key.getModifiers().withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
        moveKeyboardFocusToSibling(!backwards);
        return true;
    }
    if (key.key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

bool WYNRangeControl::handleKeyUp(const WYNKeyHandler::HeldKey& key)
{
    // Two separate calls, since a short-circuiting || would keep the release from the second
    // slider once the first had handled it.
    const bool first = mFirstSlider->handleKeyUp(key);
    const bool second = mSecondSlider->handleKeyUp(key);
    return first || second;
}

bool WYNRangeControl::acceptsKey(juce::Component* originator)
{
    // Refuses keys that start in one of the sliders, which would otherwise step both ends.
    return originator != nullptr && dynamic_cast<WYNKeyHandler*>(originator) == static_cast<WYNKeyHandler*>(this);
}

// ---- per-tick update -------------------------------------------------------------------------

bool WYNRangeControl::updatePainter(bool force)
{
    // Cleared before the thumbs are read, so a change marked during this update is kept for the
    // next one.
    const bool needed = mNeedsUpdate.exchange(false);
    force = force || hasKeyboardFocus(false);
    const bool firstChanged = mFirstSlider->updatePainter(force);
    const bool secondChanged = mSecondSlider->updatePainter(force);
    const bool changed = firstChanged || secondChanged || needed || force;
    if (changed)
    {
        const auto first = mFirstSlider->thumbCentreInParent();
        const auto second = mSecondSlider->thumbCentreInParent();
        const auto& g = mFirstSlider->getGeometry();
        // Centres the band on the track's middle: trackY 40 and trackHeight 11 give a top of 40
        // and a bottom of 51.
        const float m = g.trackY + g.trackHeight / 2.0f - kGap / 2.0f;
        const std::uint32_t colour =
            WYNControl::Painter::controlColour(mFirstSlider->getSpec(), mFirstSlider->getPainter()->staged().theme);

        auto& d = mRangePainter->staged();
        d.firstThumbCentre[0] = first.x;
        d.firstThumbCentre[1] = first.y;
        d.secondThumbCentre[0] = second.x;
        d.secondThumbCentre[1] = second.y;
        d.band[0] = first.x;
        d.band[1] = m;
        d.band[2] = second.x;
        d.band[3] = m + kGap;
        d.colour = colour;

        auto& ring = *mFocusRingData;
        // Thumbs that meet or cross leave no positive width, so the ring is hidden.
        if (second.x - first.x > 0.0f)
        {
            const bool shifted = ring.kind != WYNFocusRing::Data::kRoundedRect && ring.kind != WYNFocusRing::Data::kRightBracket;
            ring.visible = true;
            ring.x = first.x;
            ring.y = shifted ? m - 1.0f : m;
            ring.width = second.x - first.x;
            ring.height = kGap;
            ring.cornerRadius = 0.0f;
            // Splits the packed ARGB value into 0..1 channels: 0xFF804020 gives about 0.50, 0.25
            // and 0.13. Its alpha is not used; the ring is opaque.
            ring.colour[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
            ring.colour[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
            ring.colour[2] = static_cast<float>(colour & 0xFF) / 255.0f;
            ring.colour[3] = 1.0f;
        }
        else
        {
            ring.visible = false;
        }
        // Publish before marking dirty, so the repaint finds the finished record.
        mRangePainter->publish();
        getScaffold()->markDirty();
    }

    // Full dimming (1) gives 102/255, or 0.4. JUCE keeps a component's alpha in 8 bits, so without
    // the same rounding the comparison below could differ on every update and call setAlpha each
    // time.
    const float dim = mFirstSlider->getPainter()->staged().dimAmount;
    const float alpha = std::clamp(std::round((1.0f - 0.6f * dim) * 255.0f), 0.0f, 255.0f) / 255.0f;
    if (alpha != getAlpha())
        setAlpha(alpha);  // runs alphaChanged
    return changed;
}

// ---- painter (render thread) -----------------------------------------------------------------

WYNRangeControl::Painter::Painter(std::shared_ptr<WYNSlider::ControlPainter> firstPainter)
    : mFirstPainter(std::move(firstPainter))
{
    mData.publish();
}

void WYNRangeControl::Painter::paint(qzv::gfx::Canvas* canvas)
{
    using namespace qzv::gfx;
    const Data* d = mData.take();
    if (canvas == nullptr || d == nullptr)
        return;
    if (mFirstPainter != nullptr)
    {
        // Must run before the two draws, which use the drawings it updates.
        mFirstPainter->updateLayoutDrawings(WYNControl::Painter::Data{});
        mFirstPainter->backgroundDrawing().draw(*canvas);
        mFirstPainter->labelDrawing().draw(*canvas);
    }

    const juce::Colour colour(d->colour);
    const float left = d->band[0], top = d->band[1], right = d->band[2], bottom = d->band[3];

    // White at half alpha moves each channel about halfway to white (64 becomes about 160). The
    // final withAlpha then sets the opacity to about 25%, so it has to come last.
    Paint fill(colour.overlaidWith(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x80))).withAlpha(static_cast<juce::uint8>(0x40)).getARGB());
    fill.setAntiAlias(true);
    canvas->drawRect(Rect::makeLTRB(left, top, right, bottom), fill);

    Paint edge(colour.overlaidWith(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x40))).withAlpha(static_cast<juce::uint8>(0x59)).getARGB());
    edge.setAntiAlias(true);
    edge.setStyle(PaintStyle::Stroke);
    edge.setStrokeWidth(0.0f);
    canvas->drawLine(left, top, right, top, edge);
    canvas->drawLine(left, bottom, right, bottom, edge);

    Paint connector(colour.overlaidWith(juce::Colour(0xFF808080u).withAlpha(static_cast<juce::uint8>(0x59))).getARGB());
    connector.setAntiAlias(true);
    connector.setStyle(PaintStyle::Stroke);
    connector.setStrokeWidth(2.0f);
    // Both connectors are vertical, because the band's left and right are the thumbs' x. The first
    // starts just below the band and the second just above it.
    canvas->drawLine(left, bottom + 0.5f, d->firstThumbCentre[0], d->firstThumbCentre[1], connector);
    canvas->drawLine(right, top - 0.5f, d->secondThumbCentre[0], d->secondThumbCentre[1], connector);
}
