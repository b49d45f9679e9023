/*
 * Hosts one sketch, made by a factory, and connects it to the host's parameters, the meter channel
 * and the GL frames. Settings and values from the message thread are stored with change flags,
 * which renderSketch takes and pushes into the sketch before drawing. Mouse events go the other
 * way: the sketch fills lists of changes and gestures, and applyChanges turns them into host
 * notifications. The recursive mSketchMutex keeps input and drawing apart, and is recursive
 * because functions that hold it call others that lock it again. In a frame renderSketch comes
 * first, then drawSketch, then finishSketchFrame, which stages the focus ring for takeFocusRing.
 */
#include "visualisers/WYNSketchPublic.h"

#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNControl.h"
#include "controls/WYNInputMap.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
constexpr int kEnter = 0;
constexpr int kExit = 1;
constexpr int kDown = 2;
constexpr int kUp = 3;
constexpr int kMove = 4;
constexpr int kDrag = 5;

}  // namespace

// The step granularity a change asks for, by the controls' own mapping (Ctrl alone fine, Shift
// alone coarse, or standard when the user's setting already is coarse); a change without
// meaningful modifiers (a file drop) takes the fine grid.
int WYNSketchPublic::granularityFor(const WYNSketchParameterChange& change, int setting)
{
    if (!change.mHasModifiers)
        return 0;
    // During a drag a mouse button flag is set as well. It is masked out so that the mapping sees
    // only the keys.
    const int keys = change.mModifiers & ~juce::ModifierKeys::allMouseButtonModifiers;
    return WYNInputMap::granularityFromModifiers(keys, setting);
}

// ---- construction -------------------------------------------------------------------------------

WYNSketchPublic::WYNSketchPublic(juce::AudioProcessor& processor, bool useGPU, SketchFactory factory)
    : mUseGPU(useGPU), mFactory(std::move(factory))
{
    const auto& parameters = processor.getParameters();
    // A missing parameter, or one of another type, leaves a null slot at its index, so users of
    // mParameters test for null.
    for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
        mParameters[size_t(i)] = i < parameters.size() ? dynamic_cast<WYNAudioParameter*>(parameters[i]) : nullptr;
    mAudioParams.mExtra1 = -1;
    mAudioParams.mExtra2 = -1;
    // Written straight to mValue, leaving mChanged alone. initializeSketch reads these defaults
    // when a sketch is built.
    mFocusedParameter.mValue.store(-1);
    mMetering.mValue.store(true);
    mControlsByParameter.max_load_factor(1.0f);
    // Room for one change per parameter and for a begin and an end each, so that usual mouse
    // handling does not allocate. Clearing the lists keeps this room.
    mPendingChanges.reserve(WYNSketchAbstract::kParameterCount);
    mPendingGestures.reserve(2 * WYNSketchAbstract::kParameterCount);
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    mFocusRingData->id = -1;
    mFocusRingData->outset = 2.5f;
}

WYNSketchPublic::~WYNSketchPublic()
{
    // The controls hold a plain pointer to mKeyForwarder, a member of this object, so it must be
    // withdrawn before the member goes.
    for (auto& control : mSketchControls)
        if (control)
            control->removeKeyListener(&mKeyForwarder);
    // The sketch is destroyed under the mutex, so a thread still working in it finishes first.
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    mSketch.reset();
}

// ---- audio settings and rebuilds (render thread) ------------------------------------------------

void WYNSketchPublic::closeChannel(MeterMessaging* channel)
{
    if (channel != nullptr)
        channel->close();
}

void WYNSketchPublic::releaseSketchGPU()
{
    // Must run while the old sketch still exists, so rebuild calls it before it resets or replaces
    // mSketch.
    if (mSketch)
        mSketch->releaseGLResources();
}

void WYNSketchPublic::setAudioParams(std::weak_ptr<MeterMessaging> weakChannel, WYSketchAudioParams params)
{
    // A channel that has already gone gives null here and is then handled as no channel at all.
    const std::shared_ptr<MeterMessaging> channel = weakChannel.lock();
    // A rebuild discards the sketch with all its state, so repeated calls with the same channel
    // and settings must end here unless a resubscribe is due.
    if (channel == mMeterMessaging && params == mAudioParams && !mResubscribe.load())
        return;
    rebuild(channel, params);
}

void WYNSketchPublic::rebuild(const std::shared_ptr<MeterMessaging>& channel, const WYSketchAudioParams& params)
{
    // Cleared first, so a request that arrives during the rebuild survives and leads to another
    // one.
    mResubscribe.store(false);
    // Old and new channel are both closed before the factory runs, so the new sketch does not
    // share a channel with subscriptions left from before. The comparison avoids closing the same
    // channel twice.
    closeChannel(mMeterMessaging.get());
    if (channel != mMeterMessaging)
        closeChannel(channel.get());
    mMeterMessaging = channel;

    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!params.isUsable())
    {
        releaseSketchGPU();
        mSketch.reset();
        return;
    }
    releaseSketchGPU();
    // The factory may be unset or return null. mSketch is then null, and the steps below and the
    // frame functions test for that.
    auto sketch = mFactory ? mFactory({902, 360, mUseGPU}, params, channel) : nullptr;
    mSketch = std::move(sketch);
    if (mSketch)
        mBuilds.fetch_add(1);
    // Opened only after the factory has had the channel, and also when no sketch came out of it.
    if (channel)
        channel->open();
    if (mSketch)
        mSketch->setSketchControls(mSketchControls);
    // Makes the next renderFrame treat the GL state as new, since this sketch has not drawn in the
    // context yet.
    mGLChanged.store(true);
    initializeSketch();
    mAudioParams = params;
}

void WYNSketchPublic::initializeSketch()
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!mSketch)
        return;
    // Lets the sketch reach controls by parameter number. find is used because operator[] would
    // add an empty entry for an unknown number. The lambda holds this, so the destructor's reset
    // of the sketch matters.
    mSketch->mControlLookup = [this](unsigned parameter) -> WYNControl* {
        const auto it = mControlsByParameter.find(parameter);
        return it == mControlsByParameter.end() ? nullptr : it->second.get();
    };
    // Every setting, flag or not (the flags stay for the next render).
    pushPaneOpen(mPaneOpen.get());
    pushFocusedParameter(mFocusedParameter.get());
    pushMetering(mMetering.get());
    pushDoubleClickEntry(mDoubleClickEntry.get());
    mSketch->setHostTimeValues(mHostTime[0], mHostTime[1]);
    pushDarkMode(mDarkMode.get());
    pushLanguage(mLanguage.get());
    applyControlStates();
}

void WYNSketchPublic::pushPaneOpen(bool open)
{
    // Like the other push functions this uses mSketch unchecked: the caller holds the mutex and
    // has tested for null. The value is stored before paneStateChanged, which can then read it.
    mSketch->mPaneOpen.exchange(open);
    mSketch->paneStateChanged();
}

void WYNSketchPublic::pushLanguage(int language)
{
    for (auto& element : mSketch->mElements)
    {
        element->mLanguage = language;
        element->mNeedsRedraw = true;
    }
}

void WYNSketchPublic::pushDarkMode(int mode)
{
    for (auto& element : mSketch->mElements)
    {
        // Only mode 1 is dark, and elements in the strip stay light even then. The flag is set
        // before themeChanged so that the element reacts to the new value.
        element->mDark = mode == 1 && !element->mInStrip;
        element->themeChanged();
        element->mNeedsRedraw = true;
    }
    mSketch->themeChanged();
}

void WYNSketchPublic::pushFocusedParameter(int parameter)
{
    // Elements are told only of a real change; pushing the same parameter again does nothing.
    if (mSketch->mFocusedParameter == parameter)
        return;
    mSketch->mFocusedParameter = parameter;
    for (auto& element : mSketch->mElements)
        element->setFocusedParameter(parameter);
}

void WYNSketchPublic::pushMetering(bool on)
{
    // Switching on starts afresh: old visualisation content is dropped and the time mark moves to
    // now, so the time spent off is not counted from the old mark. Switching off skips this.
    if (on)
    {
        for (auto& element : mSketch->mElements)
            element->resetVisualisation();
        mSketch->mForceRedraw = true;
        mSketch->mLastMark = std::chrono::steady_clock::now();
    }
    for (auto& element : mSketch->mElements)
    {
        element->mMeteringOn = on;
        element->meteringChanged();
        element->mNeedsRedraw = true;
    }
}

void WYNSketchPublic::pushDoubleClickEntry(int value)
{
    // The sketch's copy decides how a press moves the element focus, and each element has its own
    // copy beside it. Any value but 1 means off.
    mSketch->mDoubleClickEntry.exchange(value == 1);
    for (auto& element : mSketch->mElements)
        element->mDoubleClickEntry = value == 1;
}

void WYNSketchPublic::applyControlStates()
{
    // Null means there is no published state to apply, and the elements keep their dimming.
    const auto* states = mControlStatesMover.take();
    if (states == nullptr)
        return;
    for (const auto& [id, parameters] : *states)
    {
        // One dimming control is enough: {3: false, 7: true} dims the element, and it clears only
        // when both are false.
        bool dims = false;
        for (const auto& entry : parameters)
            dims = dims || entry.second;
        for (auto& element : mSketch->mElements)
            if (element->mId == id)
                element->setDimmedByControls(dims);
    }
}

void WYNSketchPublic::setHostTimeValues(double position, double tempo)
{
    // NaN is unequal even to itself, so a NaN position or tempo passes this test on every call and
    // counts as a change.
    if (position == mHostTime[0] && tempo == mHostTime[1])
        return;
    mPreviousHostTime[0] = mHostTime[0];
    mPreviousHostTime[1] = mHostTime[1];
    mHostTime[0] = position;
    mHostTime[1] = tempo;
    // Lexicographic: position first, then tempo. NaN compares neither way and sets nothing.
    const auto& old = mPreviousHostTime;
    // From (4, 120) to (4, 125) is an increase by tempo. From (4, 125) to (3, 130) is a decrease,
    // because the position decides first.
    const bool greater = position > old[0] || (position == old[0] && tempo > old[1]);
    const bool less = position < old[0] || (position == old[0] && tempo < old[1]);
    // The directions accumulate: a step forward followed by a step back leaves both flags set.
    mHostTimeIncreased = mHostTimeIncreased || greater;
    mHostTimeDecreased = mHostTimeDecreased || less;
    mHostTimeChanged = true;
}

// ---- frames (render thread) ---------------------------------------------------------------------

void WYNSketchPublic::renderSketch(const WYNSketchGLContext& context)
{
    // Rebuilds with the channel and settings already held. While the settings are unusable the
    // request stays set and waits.
    if (mResubscribe.load() && mAudioParams.isUsable())
        rebuild(mMeterMessaging, mAudioParams);
    // The sketch mutex: input routing must not reach an element while it is being drawn.
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!mSketch)
        return;
    // Changed settings are applied here, between two drawings, so an element does not see one
    // change halfway through its drawing.
    bool b = false;
    int v = 0;
    if (mPaneOpen.take(b))
        pushPaneOpen(b);
    if (mLanguage.take(v))
        pushLanguage(v);
    if (mDarkMode.take(v))
        pushDarkMode(v);
    if (mFocusedParameter.take(v))
        pushFocusedParameter(v);
    if (mMetering.take(b))
        pushMetering(b);
    if (mDoubleClickEntry.take(v))
        pushDoubleClickEntry(v);
    if (mHostTimeChanged)
    {
        mHostTimeChanged = false;
        mSketch->setHostTimeValues(mHostTime[0], mHostTime[1]);
    }
    // The flag is cleared before the states are read, so a state published meanwhile raises it
    // again for the next frame. The values below follow the same order.
    if (mControlStatesChanged.exchange(false))
        applyControlStates();
    mSketch->updateParameterValues(mValuesChanged.exchange(false), mParameterValues);
    mSketch->renderFrame(&context, mGLChanged.exchange(false));
}

void WYNSketchPublic::compositeSketch(const WYNSketchGLContext&)
{
    // Drawing comes first because finishSketchFrame clears mForceRedraw and moves the fade on.
    drawSketch();
    finishSketchFrame();
}

void WYNSketchPublic::drawSketch()
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);  // the sketch mutex, as in renderSketch
    // The full int range leaves nothing out of the composite.
    if (mSketch)
        mSketch->composite(nullptr, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void WYNSketchPublic::finishSketchFrame()
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!mSketch)
    {
        mBusy.store(false);
        return;
    }
    // The fade moves on before isBusy is asked, so mBusy describes the state after this frame.
    mSketch->advanceFade();
    mSketch->mForceRedraw = false;
    mBusy.store(mSketch->isBusy());
    // Without keyboard focus nothing is staged; focusLost has already hidden the ring in the
    // record.
    if (!mHasFocus.load())
        return;
    QZVSketchFocusRing ring;
    float x = 0.0f;
    float y = 0.0f;
    const int focused = mSketch->mFocusedElement.load();
    if (focused >= 0 && size_t(focused) < mSketch->mElements.size())
    {
        QZVSketch& element = *mSketch->mElements[size_t(focused)];
        ring = element.getFocusRing();
        const WYRectangle& r = element.spec().mBounds;
        const float paneX = mSketch->mPaneX.load();
        // The ring moves with the pane only for mAttachment 4. With mX 700, paneX -40 and a ring
        // mX of 5, the staged x is 665.
        x = r.mX + (element.spec().mAttachment == 4 && paneX != 0.0f ? paneX : 0.0f);
        y = r.mY;
    }
    // Staged under the sketch mutex: the record itself belongs to the message thread, which
    // takes these fields over (takeFocusRing) before it reads the record.
    WYNFocusRing::Data& data = mStagedRing;
    const int kind = mFocusRingData->kind;  // set at construction, never changed
    // Kinds other than these two sit one unit higher: a ring mY of 10 in an element at y 50 is
    // staged as 59, not 60.
    const bool raised = kind != WYNFocusRing::Data::kRoundedRect && kind != WYNFocusRing::Data::kRightBracket;
    mRingStaged = true;
    data.x = ring.mX + x;
    data.y = ring.mY + y - (raised ? 1.0f : 0.0f);
    data.width = ring.mW;
    data.height = ring.mH;
    data.cornerRadius = ring.mRadius;
    // Unpacks alpha, red, green, blue from the top byte down into red, green, blue, alpha order.
    // 0x80FF0000 gives 1, 0, 0 and about 0.502. Only an all-zero colour hides the ring; opaque
    // black still shows.
    data.colour[0] = float((ring.mColour >> 16) & 0xFF) / 255.0f;
    data.colour[1] = float((ring.mColour >> 8) & 0xFF) / 255.0f;
    data.colour[2] = float(ring.mColour & 0xFF) / 255.0f;
    data.colour[3] = float((ring.mColour >> 24) & 0xFF) / 255.0f;
    data.visible = ring.mColour != 0;
}

void WYNSketchPublic::takeFocusRing()
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    // Nothing was staged since the last call, so the record keeps what it has.
    if (!mRingStaged)
        return;
    mRingStaged = false;
    WYNFocusRing::Data& data = *mFocusRingData;
    // Copied field by field because id, outset and kind are not staged; assigning the whole struct
    // would overwrite them.
    data.x = mStagedRing.x;
    data.y = mStagedRing.y;
    data.width = mStagedRing.width;
    data.height = mStagedRing.height;
    data.cornerRadius = mStagedRing.cornerRadius;
    for (int i = 0; i < 4; ++i)
        data.colour[i] = mStagedRing.colour[i];
    // Focus lost meanwhile (the message thread cleared it): the ring stays off.
    data.visible = mStagedRing.visible && mHasFocus.load();
}

void WYNSketchPublic::pendingDamage(WYNSketchAbstract::Box& box, std::vector<int>& drawn)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    // Cleared even without a sketch, so the caller does not read indices from an earlier call. The
    // box is left untouched in that case.
    drawn.clear();
    if (mSketch)
        mSketch->pendingDamage(box, drawn);
}

void WYNSketchPublic::openGLContextClosing()
{
    if (mSketch)
        mSketch->releaseGLResources();
    // With no channel there are no subscriptions to renew, so no rebuild is requested.
    if (mMeterMessaging)
    {
        closeChannel(mMeterMessaging.get());
        // The sketch's subscriptions died with the close: the next frame rebuilds it.
        mResubscribe.store(true);
    }
}

void WYNSketchPublic::dispatchMeters()
{
    // Taken so that meter handlers do not run in the sketch while it is being drawn or replaced.
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (mMeterMessaging)
        mMeterMessaging->dispatch();
}

// ---- values, states, drops (message thread) -----------------------------------------------------

bool WYNSketchPublic::hasPendingInput() const noexcept
{
    // Only looks at the flags and clears none; renderSketch does that. A changed host time is not
    // counted here.
    return mValuesChanged.load() || mControlStatesChanged.load() || mGLChanged.load() || mResubscribe.load() ||
           mPaneOpen.mChanged.load() || mLanguage.mChanged.load() || mDarkMode.mChanged.load() ||
           mFocusedParameter.mChanged.load() || mMetering.mChanged.load() || mDoubleClickEntry.mChanged.load();
}

void WYNSketchPublic::setParameterValue(int index, float latest, float before)
{
    if (index < 0 || index >= WYNSketchAbstract::kParameterCount)
        return;
    // The value is stored before the flag is raised, so a frame that sees the flag also finds the
    // value. The pair is stored as one, so latest and before belong together.
    mParameterValues[size_t(index)].store({latest, before});
    mValuesChanged.store(true);
}

void WYNSketchPublic::setControlState(int elementId, int parameterIndex, bool dims)
{
    auto& perElement = mControlStates[elementId];
    const auto it = perElement.find(parameterIndex);
    // A repeated state is not published. The first report for a parameter is, even when it is
    // false, because there is no entry yet.
    if (it != perElement.end() && it->second == dims)
        return;
    perElement[parameterIndex] = dims;
    // The whole map is staged, not just the difference, so a reader that missed an earlier publish
    // still gets the full state.
    mControlStatesMover.staged = mControlStates;
    mControlStatesMover.publish();
    mControlStatesChanged.store(true);
}

void WYNSketchPublic::applyChanges(int source, bool withGestures)
{
    // For pointer input the begins go out before the values and the ends after them, so a drag
    // over many events is one gesture to the host. Without gestures each value below gets its own
    // begin and end.
    if (withGestures)
        for (const auto& gesture : mPendingGestures)
            if (gesture.mBegin && gesture.mParameter >= 0 && gesture.mParameter < WYNSketchAbstract::kParameterCount)
                if (auto* p = mParameters[size_t(gesture.mParameter)])
                    p->beginSourceGesture(source);
    const int setting = mGranularity.get();
    for (const auto& change : mPendingChanges)
    {
        // Elements only report their own rows' parameters; anything else is a fault we skip
        // rather than let an exception out of a mouse handler.
        if (change.mParameter < 0 || change.mParameter >= WYNSketchAbstract::kParameterCount)
        {
            // getDiagnostics reports this count.
            ++mIgnoredChanges;
            continue;
        }
        WYNAudioParameter* p = mParameters[size_t(change.mParameter)];
        if (p == nullptr)
            continue;
        float value;
        // Pointer changes snap on the grid chosen by the modifier keys. Others are converted to
        // plain units, snapped there and converted back; adding 0.0f turns a negative zero into a
        // positive one.
        if (withGestures)
            value = snapNormalisedValue(change.mParameter, granularityFor(change, setting), change.mValue);
        else
            value = plainToNormalised(change.mParameter,
                                      snapPlainValue(change.mParameter, normalisedToPlain(change.mParameter, change.mValue)) + 0.0f);
        if (!withGestures)
            p->beginSourceGesture(source);
        p->setValueNotifyingHost(value);
        if (!withGestures)
            p->endSourceGesture(source);
    }
    mPendingChanges.clear();
    if (withGestures)
        for (const auto& gesture : mPendingGestures)
            if (!gesture.mBegin && gesture.mParameter >= 0 && gesture.mParameter < WYNSketchAbstract::kParameterCount)
                if (auto* p = mParameters[size_t(gesture.mParameter)])
                    p->endSourceGesture(source);
    mPendingGestures.clear();
}

void WYNSketchPublic::filesDropped(const juce::StringArray& files, int x, int y)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!mSketch)
        return;
    mSketch->filesDropped(files, x, y, mPendingChanges);
    // During MIDI learn a drop moves no parameter, and its changes are discarded so that they do
    // not turn up in the next event.
    if (mMidiLearnActive.load())
        mPendingChanges.clear();
    else
        applyChanges(WYNAudioParameter::GestureProgram, false);
}

bool WYNSketchPublic::isInterestedInFileDrag(const juce::StringArray& files)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    // Exactly one file is accepted; a drag of several is refused without asking the sketch.
    return mSketch && files.size() == 1 && mSketch->isInterestedInFileDrag(files);
}

// ---- mouse, keys, focus (message thread) --------------------------------------------------------

bool WYNSketchPublic::routeMouse(int kind, const juce::MouseEvent& e)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    auto restoreCursor = [this] {
        if (!mCursorOverridden)
            return;
        setMouseCursor(mSavedCursor);
        mCursorOverridden = false;
    };
    if (!mSketch)
    {
        restoreCursor();
        return false;
    }
    // Routing comes before the cursor choice because it updates mHasMouseElement and
    // mMouseElement, which are read below.
    const bool handled = mSketch->routeMouseEvent(kind, e, mPendingChanges, mPendingGestures);
    QZVChecked<juce::MouseCursor> wanted;
    if (mSketch->mHasMouseElement)
        wanted = mSketch->mElements[size_t(mSketch->mMouseElement)]->getMouseCursor();
    if (wanted.isValid())
    {
        // Saved only when the override starts. Saving again on the way from one element to another
        // would keep an element's cursor as the one to restore.
        if (!mCursorOverridden)
        {
            mSavedCursor = getMouseCursor();
            mCursorOverridden = true;
        }
        setMouseCursor(wanted.get());
    }
    else
        restoreCursor();
    if (!handled)
        return false;

    // Presses on child components are left out, so a control that took the focus itself keeps it.
    if (kind == kDown && e.originalComponent == this)
    {
        // With no element focused the keys belong to the editor. Otherwise this component takes
        // the focus, even from one of its children, since the false argument does not count a
        // child's focus as its own.
        if (!mSketch->hasFocusedElement())
        {
            auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
            if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
                editor->grabKeyboardFocus();
            else if (auto* focused = getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
        }
        else if (!hasKeyboardFocus(false))
            grabKeyboardFocus();
    }
    // The elements have seen the event, but while MIDI learn is active neither values nor gestures
    // reach the host.
    if (mMidiLearnActive.load())
    {
        mPendingChanges.clear();
        mPendingGestures.clear();
    }
    else
        applyChanges(WYNAudioParameter::GesturePointer, true);
    return true;
}

// An event the sketch does not use goes on to the parent, with its position converted to the
// parent's coordinates.
#define QZV_SKETCH_MOUSE_HANDLER(name, kind)                                                      \
    void WYNSketchPublic::name(const juce::MouseEvent& e)                                         \
    {                                                                                             \
        if (routeMouse(kind, e))                                                                  \
            return;                                                                               \
        if (auto* parent = getParentComponent())                                                  \
            parent->name(e.getEventRelativeTo(parent));                                           \
    }
QZV_SKETCH_MOUSE_HANDLER(mouseMove, kMove)
QZV_SKETCH_MOUSE_HANDLER(mouseEnter, kEnter)
QZV_SKETCH_MOUSE_HANDLER(mouseExit, kExit)
QZV_SKETCH_MOUSE_HANDLER(mouseDown, kDown)
QZV_SKETCH_MOUSE_HANDLER(mouseDrag, kDrag)
QZV_SKETCH_MOUSE_HANDLER(mouseUp, kUp)
#undef QZV_SKETCH_MOUSE_HANDLER

bool WYNSketchPublic::keyPressed(const juce::KeyPress& key)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    // The qualified call picks WYNKeyHandler's own function. Passing this makes the component the
    // originator, from which the sketch finds the editor or a sibling to focus.
    return mSketch && mSketch->WYNKeyHandler::keyPressed(key, this);
}

bool WYNSketchPublic::keyStateChanged(bool isKeyDown)
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    return mSketch && mSketch->WYNKeyHandler::keyStateChanged(isKeyDown, this);
}

void WYNSketchPublic::focusGained(FocusChangeType)
{
    // Read on the render thread, where it decides whether finishSketchFrame stages a ring.
    mHasFocus.store(true);
}

void WYNSketchPublic::focusLost(FocusChangeType)
{
    // Cleared before the record is changed, so that takeFocusRing does not switch a ring staged
    // earlier back on.
    mHasFocus.store(false);
    mFocusRingData->visible = false;
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    if (!mSketch)
        return;
    // The key-up events will go to another component from now on, so held keys must be released
    // here.
    mSketch->releaseAllKeys();
    mSketch->mFocusedElement.exchange(-1);
}

// The first element that adopted the originating control and handles the key answers true.
template <typename Ask>
static bool forwardToAdoptingElement(WYNSketchPublic& host, juce::Component* origin, Ask&& ask)
{
    return host.withSketch([&](WYNSketchAbstract* sketch) {
        if (sketch == nullptr)
            return false;
        // ask runs only for an element that holds the originating control. If it declines, the
        // search goes on, and false at the end leaves the key to others.
        for (auto& element : sketch->mElements)
            for (auto& control : element->mSketchControls)
                if (control.get() == origin && ask(*element))
                    return true;
        return false;
    });
}

bool WYNSketchPublic::SketchControlKeyForwarder::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    // The forwarder listens on the controls themselves, so origin is the control that had the
    // focus, not the host component.
    return forwardToAdoptingElement(mHost, origin, [&](QZVSketch& e) { return e.keyPressed(key, origin); });
}

bool WYNSketchPublic::SketchControlKeyForwarder::keyStateChanged(bool keyDown, juce::Component* origin)
{
    return forwardToAdoptingElement(mHost, origin, [&](QZVSketch& e) { return e.keyStateChanged(keyDown, origin); });
}

// ---- diagnostics --------------------------------------------------------------------------------

juce::String WYNSketchPublic::getDiagnostics()
{
    std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
    juce::String text;
    text << "Visualisers: " << (mUseGPU ? "GPU drawing requested, but the 2D library has no GPU back end here: "
                                          "drawing in raster memory, uploaded to textures"
                                        : "drawing in raster memory, uploaded to textures")
         << "\n";
    if (!mSketch)
        return text << "No sketch (no usable audio settings yet)\n";
    text << "Elements: " << int(mSketch->mElements.size()) << "\n";
    for (const auto& element : mSketch->mElements)
    {
        const std::string reason = mSketch->hiddenReason(element->mId);
        // An empty reason means the element is not hidden, so only hidden ones are listed.
        if (!reason.empty())
            text << "Element " << element->mId << " (" << element->spec().mName << ") hidden: " << reason << "\n";
    }
    if (!mSketch->mLastUpdateError.empty())
        text << "Last update error: " << mSketch->mLastUpdateError << "\n";
    if (mIgnoredChanges.load() != 0)
        text << "Ignored parameter changes: " << mIgnoredChanges.load() << "\n";
    return text;
}
