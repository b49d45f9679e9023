// Input routing of the sketch: mouse events to the element under the press point, keys to the
// element that has the keyboard focus and through it to its parameters' controls. Message thread,
// under the host's recursive sketch mutex.

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNControl.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "visualisers/WYNSketchAbstract.h"

namespace
{
// These values must match the kinds WYNSketchPublic passes in. Moves (4) and drags (5) have no
// name here because routing treats them as the general case.
constexpr int kEnter = 0;
constexpr int kExit = 1;
constexpr int kDown = 2;
constexpr int kUp = 3;

constexpr juce::juce_wchar kBackquote = 96;

// The four arrow keys, by this platform's key codes (not a contiguous range on every platform).
bool isArrowKey(int code)
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey ||
           code == juce::KeyPress::rightKey;
}

// Gives the keyboard focus back to the editor, or away when the editor does not take it.
void focusEditorOf(juce::Component* component)
{
    // A null component gives a null editor, so the second branch runs and whichever component has
    // the focus gives it up.
    auto* editor = component != nullptr ? component->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}
}  // namespace

bool WYNSketchAbstract::routeMouseEvent(int kind, const juce::MouseEvent& event,
                                        std::vector<WYNSketchParameterChange>& changes,
                                        std::vector<WYNSketchGesture>& gestures)
{
    const bool paneOpen = mPaneOpen.load();
    const float paneX = mPaneX.load();

    // Hit search from the top of the drawing order down. The press point decides, so a drag that
    // leaves the element keeps going to it.
    int hit = -1;
    // The loop ends at the first hit: if elements 4 and 1 both contain the point, 4 gets the event
    // and 1 is not asked.
    for (int i = int(mElements.size()) - 1; i >= 0 && hit < 0; --i)
    {
        QZVSketch& element = *mElements[size_t(i)];
        const WYSketchSpec& row = sketchSpecs.at(element.mId);
        if (row.mIsMeter)
            continue;  // the meters let the mouse through to what lies below
        // all_of is true for an empty range, so without the first test an element that has no
        // layers would count as hidden and get no mouse events.
        if (!element.mLayers.empty() &&
            std::all_of(element.mLayers.begin(), element.mLayers.end(), [](const auto& l) { return l.mHidden; }))
            continue;
        if (isOutsidePane(row, paneOpen, paneX))
            continue;
        // Turns the press point into element coordinates. With mX 100 and an offset of 20, a press
        // at x 130 is tested as x 10.
        const float o = paneOffset(row);
        if (element.hitTest(event.mouseDownPosition.x - (row.mBounds.mX + o), event.mouseDownPosition.y - row.mBounds.mY))
            hit = i;
    }

    bool result = false;
    if (hit >= 0)
    {
        const size_t h = size_t(hit);
        bool answer = true;
        auto sendEvent = [&] {
            answer = sendMouseEvent(h, kind, event, changes);
            if (kind == kExit)
                mHasMouseElement = false;
            else
            {
                mMouseElement = hit;
                mHasMouseElement = true;
            }
        };
        // The mouse has changed elements. The old one gets its exit first, so two elements are not
        // entered at once.
        if (mHasMouseElement && mMouseElement != hit)
        {
            sendMouseEvent(size_t(mMouseElement), kExit, event, changes);
            if (kind == kEnter)
            {
                sendMouseEvent(h, kEnter, event, changes);
                mMouseElement = hit;
            }
            else if (kind == kExit)
                mHasMouseElement = false;
            else
            {
                // The new element gets its enter before the event itself, so a down or drag does
                // not reach an element that was not entered. sendEvent then records it as the
                // current one.
                sendMouseEvent(h, kEnter, event, changes);
                sendEvent();
            }
        }
        else if (mHasMouseElement)
            sendEvent();
        else if (kind == kEnter)
        {
            // Not sent through sendEvent, which would deliver the enter a second time.
            sendMouseEvent(h, kEnter, event, changes);
            mMouseElement = hit;
            mHasMouseElement = true;
        }
        else
        {
            // An exit can also arrive here with no current element: the hit element then gets
            // enter and exit, and mHasMouseElement ends false.
            sendMouseEvent(h, kEnter, event, changes);
            sendEvent();
        }
        // Only a down can be refused by the element. For the other kinds a hit is enough to count
        // as handled, whatever the element answered.
        result = kind == kDown ? answer : true;
    }
    else
    {
        // Nothing was hit: the last element gets an exit in place of the event. mMouseElement
        // keeps its old index, which means nothing while mHasMouseElement is false.
        if (mHasMouseElement)
            sendMouseEvent(size_t(mMouseElement), kExit, event, changes);
        mHasMouseElement = false;
    }

    // Every parameter changed during a press gets one begin now and one end at the mouse-up.
    for (const auto& change : changes)
    {
        // mGestureParameters lists the gestures still open. If parameter 5 changes in three drag
        // events, only the first adds a begin.
        if (std::find(mGestureParameters.begin(), mGestureParameters.end(), change.mParameter) !=
            mGestureParameters.end())
            continue;
        gestures.push_back({change.mParameter, true});
        mGestureParameters.push_back(change.mParameter);
    }
    // Comes after the begins, so a parameter first changed by the mouse-up itself still gets its
    // begin and then its end in the same call.
    if (kind == kUp)
    {
        for (int parameter : mGestureParameters)
            gestures.push_back({parameter, false});
        mGestureParameters.clear();
    }
    return result;
}

bool WYNSketchAbstract::sendMouseEvent(size_t elementIndex, int kind, const juce::MouseEvent& event,
                                       std::vector<WYNSketchParameterChange>& changes)
{
    QZVSketch& element = *mElements.at(elementIndex);
    const WYSketchSpec& row = sketchSpecs.at(element.mId);
    // The same shift as in the hit search. It is taken from the current position and from the
    // press position alike, so the drag distance between them stays the same.
    const juce::Point<float> d(row.mBounds.mX + paneOffset(row), row.mBounds.mY);
    const juce::MouseEvent moved(event.source, event.position - d, event.mods, event.pressure, event.orientation,
                                 event.rotation, event.tiltX, event.tiltY, event.eventComponent,
                                 event.originalComponent, event.eventTime, event.mouseDownPosition - d,
                                 event.mouseDownTime, event.getNumberOfClicks(), event.mouseWasDraggedSinceMouseDown());
    if (kind == kDown)
        releaseAllKeys();
    const bool handled = element.mouseEvent(kind, moved, changes);
    // Only an accepted press on the element's own surface moves the element focus. A press on one
    // of the sketch's controls leaves it alone.
    if (!handled || kind != kDown || isSketchControl(event.originalComponent))
        return handled;
    const int index = int(elementIndex);
    // With double-click entry on and element 3 focused, a first press on 5 clears the focus to -1
    // and the second click sets 5. A single press on 3 keeps 3.
    if (!mDoubleClickEntry.load())
        mFocusedElement.exchange(index);
    else if (event.getNumberOfClicks() == 2)
        mFocusedElement.exchange(index);
    else if (mFocusedElement.load() != index)
        mFocusedElement.exchange(-1);
    return handled;
}

bool WYNSketchAbstract::isSketchControl(const juce::Component* component) const
{
    // Without this test a null component would match an empty entry in a control list.
    if (component == nullptr)
        return false;
    for (const auto& element : mElements)
        for (const auto& control : element->mSketchControls)
            if (control.get() == component)
                return true;
    return false;
}

bool WYNSketchAbstract::keyDown(const WYNSketchKeyEvent& key)
{
    const int focused = mFocusedElement.load();
    // -1 means that no element has the focus. The upper bound guards against an index that does
    // not fit the element list.
    if (focused < 0 || size_t(focused) >= mElements.size())
        return false;
    QZVSketch& element = *mElements[size_t(focused)];
    const int code = key.key.getKeyCode();
    if (code == juce::KeyPress::tabKey)
        return moveFocusFromElement(element, !key.key.getModifiers().isShiftDown());
    if (code == juce::KeyPress::escapeKey)
    {
        focusEditorOf(key.originator);
        return true;
    }
    // Tests the typed character, not the key code. It steps backwards like Shift+Tab, but falls
    // back to the originator's previous sibling when the element offers no target, and counts as
    // used either way.
    if (key.key.getTextCharacter() == kBackquote)
    {
        if (!moveFocusFromElement(element, false) && key.originator != nullptr)
            key.originator->moveKeyboardFocusToSibling(false);
        return true;
    }
    return pressArrowKey(element, key);
}

bool WYNSketchAbstract::keyUp(const WYNSketchKeyEvent& key)
{
    // The release goes to the parameters recorded at the press, not to those the element would
    // name now, so a focus change in between leaves no control with a key held.
    const auto it = mHeldKeyParameters.find(key.key.getKeyCode());
    if (it == mHeldKeyParameters.end())
        return false;
    const std::vector<int> parameters = std::move(it->second);
    // Erased before the controls are called, so a handler that comes back here finds the key
    // already released.
    mHeldKeyParameters.erase(it);
    for (int parameter : parameters)
        if (auto* control = mControlLookup ? mControlLookup(unsigned(parameter)) : nullptr)
            control->handleKeyUp(key);
    return true;
}

bool WYNSketchAbstract::moveFocusFromElement(QZVSketch& element, bool forward)
{
    // An element has no place of its own in the focus order; it borrows that of its linked
    // parameter's control. Without a link or a control the focus stays put and the answer is
    // false.
    const QZVChecked<int> linked = element.getLinkedParameter();
    if (!linked.isValid() || !mControlLookup)
        return false;
    juce::Component* component = mControlLookup(unsigned(linked.get()));
    if (component == nullptr)
        return false;
    std::unique_ptr<juce::ComponentTraverser> traverser = component->createKeyboardFocusTraverser();
    if (!traverser)
        return false;
    juce::Component* next = traverser->getNextComponent(component);
    // Backwards: the component before the control's place in the focus order.
    juce::Component* target = forward ? next : (next != nullptr ? traverser->getPreviousComponent(next) : nullptr);
    if (target == nullptr)
        return false;
    target->grabKeyboardFocus();
    return true;
}

bool WYNSketchAbstract::pressArrowKey(QZVSketch& element, const WYNSketchKeyEvent& key)
{
    const int code = key.key.getKeyCode();
    if (!isArrowKey(code))
        return false;
    std::vector<int> parameters;
    element.arrowKeyParameters(key, parameters);
    // The lookup creates an entry if there is none. It is removed again below when no control was
    // reached, as keyUp would otherwise claim a key nobody received.
    std::vector<int>& held = mHeldKeyParameters[code];
    bool reached = false;
    for (int parameter : parameters)
    {
        WYNControl* control = mControlLookup ? mControlLookup(unsigned(parameter)) : nullptr;
        if (control == nullptr)
            continue;
        control->keyDown(key);
        reached = true;
        // Key repeat sends further keyDowns to the control, but the parameter is noted once, so it
        // gets one release.
        if (std::find(held.begin(), held.end(), parameter) == held.end())
            held.push_back(parameter);
    }
    if (held.empty())
        mHeldKeyParameters.erase(code);
    // Tells whether this press reached a control; held may also contain parameters from earlier
    // repeats.
    return reached;
}
