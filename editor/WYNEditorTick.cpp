// The editor's 16 ms tick on the message thread: it takes what the audio side sent, brings the
// controls up to date with the parameters and the host, lets the components refresh their
// painters, and hands the tree of visible drawn components to the OpenGL thread.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/render/WYNRenderTree.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "ui/framework/WYNWindowEvents.h"
#include "presets/WYNPresetController.h"
#include "plugin/WYNEditorJobs.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

namespace
{
constexpr int kTempoMode = WYNAudioProcessor::kTempoMode;
constexpr int kTempoBPM = WYNAudioProcessor::kTempoBPM;

// The control of "Tempo BPM" is the only one whose enablement is overridden from outside: while
// the host supplies the tempo ("BPM Sync") it shows the host's tempo and cannot be changed.
bool isHostTempoMode(const WYNAudioProcessorEditor& editor)
{
    const auto& controls = editor.mControls;
    if (controls.size() <= std::size_t(kTempoMode) || !controls[std::size_t(kTempoMode)])
        return false;
    return normalisedToSnappedPlain(unsigned(kTempoMode), controls[std::size_t(kTempoMode)]->getValue()) == 0.0f;
}

bool hasDependents(WYNAudioParameter* parameter)
{
    return parameter != nullptr && !parameter->getDependents().empty();
}

// One control against its parameter's availability: a parameter that takes no values disables
// its control and marks it inactive (dimmed) until it takes values again.
void followAvailability(WYNControl& control, bool outsideOverride)
{
    WYNAudioParameter* parameter = control.getParameter();
    if (parameter == nullptr)
        return;
    const bool available = parameter->acceptsValues() && parameter->isActive();
    if (available != control.isParameterActive() || control.isEnabled() != (available && !outsideOverride))
        control.updateEnablement(outsideOverride, true);
    // Hidden while its parameter is (the control keeps what was asked of it for later).
    control.setVisible(control.isVisibilityRequested());
}
// How long the tick waits for the OpenGL thread to begin its first frame before it gives OpenGL
// up. Generous: on a busy machine the context takes a while to be made.
constexpr std::int64_t kFirstFrameTimeoutNs = 15'000'000'000;

void watchFirstFrame(WYNAudioProcessorEditor& e, std::int64_t nowNs)
{
    // A context that never renders (no display connection for it, a driver that fails to make
    // one) would leave the window blank: when no frame has even begun after a while, the editor
    // gives OpenGL up and JUCE paints the layouts instead. A frame that has begun shows that the
    // context works, and is waited for however long it takes: on a starved machine a software
    // renderer can take minutes over the first frame, which paints every texture, and giving up
    // then would leave the controls hidden for good (JUCE's painting has the layouts only), where
    // waiting shows them as soon as the machine can draw them. Only the first frame is watched:
    // a context that once rendered is known to work.
    if (e.mGLState.load() != 0 || e.mFramesRendered.load() != 0 || e.mLastFrameStart.load() != 0)
        return;
    if (e.mFrameWaitStart == 0)
    {
        e.mFrameWaitStart = nowNs;
        return;
    }
    if (nowNs - e.mFrameWaitStart >= kFirstFrameTimeoutNs)
    {
        int expected = 0;
        e.mGLState.compare_exchange_strong(expected, 1);
    }
}

} // namespace

void WYNEditorJobs::hostTempo(WYNAudioProcessorEditor* editor, double, double tempo)
{
    if (editor != nullptr)
        editor->mHostTempo.set(tempo);
}

void WYNAudioProcessorEditor::timerCallback()
{
    // 0. Input events the OpenGL thread's X requests left in Xlib's queue, handled before the
    // tree is built so that their effect shows in this tick's frame.
    dispatchQueuedWindowEvents();

    // 1. The jobs the audio thread posted for the controls (the host's tempo).
    auto& timerJobs = mProcessor.editorTimerJobs();
    timerJobs.markConsumerActive();
    timerJobs.drain(this);

    // 2. Audio settings: a new record (or the first one) runs the availability pass.
    const WYNAudioProcessor::AudioParamsForUI* record = mProcessor.readAudioParamsForTimer();
    if (record != nullptr)
    {
        mMeterChannel = record->mMeters;
        const HostData seen = HostData::from(*record);
        if (!mHostData.received || !mHostData.sameValues(seen))
        {
            mHostData = seen;
            mHostData.received = true;
            std::set<int> hidden;
            const bool hostTempoMode = isHostTempoMode(*this);
            for (const auto& control : mControls)
            {
                if (!control)
                    continue;
                followAvailability(*control, hostTempoMode && control->getParameterIndex() == unsigned(kTempoBPM));
                if (control->getParameter() != nullptr && control->getParameter()->isHidden())
                    hidden.insert(int(control->getParameterIndex()));
            }
            if (hidden != mHiddenParameters)
            {
                mHiddenParameters = hidden;
                mLayout.setHiddenParameters(mHiddenParameters);
                mAdvancedLayout.setHiddenParameters(mHiddenParameters);
                mBackgroundDirty.store(true);
            }
        }
    }

    // 3. Parameters changed since the last tick ("Tempo BPM" follows in step 4).
    bool dependentsChanged = false;
    bool tempoModeChanged = false;
    for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
    {
        if (i == kTempoBPM)
            continue;
        float current = 0.0f, previous = 0.0f;
        WYNAudioParameterUI* ui = mProcessor.getParameterUI(i);
        if (ui == nullptr || !ui->fetchChangedValue(current, previous))
            continue;
        parameterValueChanged(i, current, previous);
        dependentsChanged = dependentsChanged || hasDependents(mProcessor.getParameterByIndex(i));
        tempoModeChanged = tempoModeChanged || i == kTempoMode;
    }

    // 4. "Tempo BPM": the parameter's own value, or the host's tempo in "BPM Sync".
    WYNControl* tempoControl = mControls.size() > std::size_t(kTempoBPM) ? mControls[std::size_t(kTempoBPM)].get() : nullptr;
    auto showTempo = [this](float normalised) {
        const double plain = normalisedToSnappedPlain(unsigned(kTempoBPM), normalised);
        for (const auto& control : mControls)
            if (control && control->hasTempoNotation())
            {
                control->mTempo.set(plain);
                control->raiseContentFlags();
            }
    };
    WYNAudioParameterUI* tempoUI = mProcessor.getParameterUI(kTempoBPM);
    const bool hostTempoMode = isHostTempoMode(*this);
    if (!hostTempoMode)
    {
        float current = 0.0f, previous = 0.0f;
        bool tempoChanged = tempoUI != nullptr && tempoUI->fetchChangedValue(current, previous);
        if (!tempoChanged && tempoModeChanged && tempoUI != nullptr)
        {
            current = tempoUI->getNormalisedValue();
            tempoChanged = true;
        }
        if (tempoChanged)
        {
            parameterValueChanged(kTempoBPM, current, 1.0f);
            showTempo(current);
            dependentsChanged = dependentsChanged || hasDependents(mProcessor.getParameterByIndex(kTempoBPM));
        }
        if (tempoModeChanged && tempoControl != nullptr)
            tempoControl->updateEnablement(false, false);
    }
    else if (tempoModeChanged || mHostTempo.changed)
    {
        // The host's tempo as the normalised value of "Tempo BPM" (30..300 BPM).
        const double tempo = mHostTempo.value;
        const float n = float((60.0 - 2.0 * tempo) / (-240.0 - tempo));
        parameterValueChanged(kTempoBPM, n, 0.0f);
        showTempo(n);
        if (tempoModeChanged && tempoControl != nullptr)
            tempoControl->updateEnablement(true, false);
    }
    else
    {
        float current = 0.0f, previous = 0.0f;
        if (tempoUI != nullptr && tempoUI->fetchChangedValue(current, previous) && mPresetController)
            mPresetController->updatePresetModified({}, {});
    }

    // 5. A parameter that others depend on changed: their controls follow at once.
    if (dependentsChanged)
    {
        const bool syncMode = isHostTempoMode(*this);
        for (const auto& control : mControls)
            if (control)
                followAvailability(*control, syncMode && control->getParameterIndex() == unsigned(kTempoBPM));
    }

    // 6. Painters of the panels' components.
    for (WYNMetaComponent* panel : {&mMainPanel, &mMasterPanel, &mAdvancedPanel, &mBottomPanel})
        if (isShownWithoutAsking(*panel))
            for (auto* child : panel->getChildren())
                if (auto* component = dynamic_cast<WYNComponent*>(child))
                    component->updatePainter(false);

    // 7. The focus ring follows the focused control (the pictures' own ring is worked out by the
    // frame and taken over here first).
    mSketchHost.takeFocusRing();
    std::shared_ptr<const WYNFocusRing::Data> focusData;
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    WYNFocusRing* ringOwner = nullptr;
    if (focused != nullptr && isParentOf(focused))
        if ((ringOwner = dynamic_cast<WYNFocusRing*>(focused)) != nullptr)
            focusData = ringOwner->getFocusRingData();
    if (mFocusRing && mFocusRing->setCurrent(focusData) && ringOwner != nullptr && mFocusRing->getParentComponent() != nullptr)
    {
        const auto area = mFocusRing->getParentComponent()->getLocalArea(focused, focused->getLocalBounds());
        mFocusRing->setBounds(area.getX() - 8, area.getY() - 8, std::max(0, area.getWidth() + 16),
                              std::max(0, area.getHeight() + 16));
    }

    // 8. The data the tree carries, then the content's and the modal viewer's painters.
    std::shared_ptr<const WYNFocusRing::Data> treeFocusData;
    if (mFocusRing)
        treeFocusData = std::atomic_load(&mFocusRing->current);
    if (isShownWithoutAsking(mContent))
        for (auto* child : mContent.getChildren())
            if (auto* component = dynamic_cast<WYNComponent*>(child))
                component->updatePainter(false);
    if (mModalViewer)
        mModalViewer->updatePainter(false);

    // 9.-10. Publish the tree, unless OpenGL turned out unusable: then JUCE paints the window.
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    watchFirstFrame(*this, nowNs);
    if (mGLState.load() == 1)
    {
        // Attached but perhaps never made (isAttached() says false until a context exists).
        if (mGLContext.getTargetComponent() != nullptr)
        {
            mGLContext.detach();
            // Without OpenGL the layouts (background and labels) are what the window shows: JUCE
            // paints them, the normal one over the advanced one as in the frame, at the window's
            // scale. In front: the drawn components have no JUCE drawing of their own but are
            // opaque, and would hide them. They take no clicks.
            for (WYNLayoutComponent* layout : {&mAdvancedLayout, &mLayout})
            {
                addAndMakeVisible(*layout);
                layout->setTransform(juce::AffineTransform::scale(mContentScale));
                layout->setInterceptsMouseClicks(false, false);
            }
            repaint();
        }
    }
    else
    {
        const bool newBackground = refreshBackgroundPicture();
        WYNRenderTree* slot = mRenderTree.writeSlot();
        slot->status = 0;
        slot->roots.clear();
        buildRenderTree(slot->roots, *this, {});
        slot->focusData = treeFocusData;
        // A frame only when the picture may differ from the last one (JUCE swaps whatever a
        // frame leaves); a frame asked for and not yet begun is asked for again.
        if (frameNeeded(*slot, newBackground))
            mFramesRequested.fetch_add(1);
        mRenderTree.send();
        mPublishedTree = slot;
        if (mFramesRequested.load() != mFramesAnswered.load() && nowNs - mLastFrameStart.load() >= 4'000'000)
            mGLContext.triggerRepaint();
    }

    // 11. The tempo change has been seen.
    mHostTempo.settle();
}
