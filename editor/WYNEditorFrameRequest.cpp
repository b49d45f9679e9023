// When the editor asks JUCE for a frame: only when the picture may differ from the last one. A
// frame JUCE is asked for is drawn and swapped whole, so the tick asks for none while nothing
// changes. And whether the window is shown, from JUCE's notifications rather than from the
// window system on every tick.

#include "ui/render/WYNRenderTree.h"
#include "editor/WYNAudioProcessorEditor.h"

// ---- the window's shown state -------------------------------------------------------------------

void WYNAudioProcessorEditor::WindowWatcher::watch(juce::Component& from)
{
    forget();
    for (juce::Component* c = &from; c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener(this);
        mWatched.emplace_back(c);
    }
}

void WYNAudioProcessorEditor::WindowWatcher::forget()
{
    for (auto& c : mWatched)
        if (c != nullptr)
            c->removeComponentListener(this);
    mWatched.clear();
}

void WYNAudioProcessorEditor::WindowWatcher::componentVisibilityChanged(juce::Component&)
{
    // Also how a top-level window reports being minimised or restored.
    mEditor.refreshWindowShown(false);
}

void WYNAudioProcessorEditor::WindowWatcher::componentParentHierarchyChanged(juce::Component&)
{
    mEditor.refreshWindowShown(true);
}

void WYNAudioProcessorEditor::WindowWatcher::componentBeingDeleted(juce::Component& c)
{
    c.removeComponentListener(this);
    for (auto& watched : mWatched)
        if (watched == &c)
            watched = nullptr;
}

void WYNAudioProcessorEditor::refreshStopDrawing()
{
    // Called from the editor's own notifications, which JUCE sends before its listeners', among
    // them the attachment that detaches: a frame in progress is told before detach waits for it.
    bool attachable = getWidth() > 0 && getHeight() > 0;
    const juce::Component* c = this;
    for (; attachable && c != nullptr; c = c->getParentComponent())
        attachable = c->isVisible() && (c->getParentComponent() != nullptr || c->getPeer() != nullptr);
    mStopDrawing.store(!attachable);
}

void WYNAudioProcessorEditor::refreshWindowShown(bool ancestorsChanged)
{
    refreshStopDrawing();
    if (ancestorsChanged)
        mWindowWatcher.watch(*this);
    // One question to the window system per change, instead of one per control per tick.
    const bool shown = isShowing();
    if (shown != mWindowShown)
    {
        mWindowShown = shown;
        requestFrame();
    }
}

void WYNAudioProcessorEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    refreshWindowShown(true);
}

void WYNAudioProcessorEditor::visibilityChanged()
{
    juce::AudioProcessorEditor::visibilityChanged();
    refreshWindowShown(false);
}

// ---- whether a frame is needed --------------------------------------------------------------------

bool WYNAudioProcessorEditor::frameNeeded(const WYNRenderTree& tree, bool newBackground)
{
    // The marks that are taken here are taken every tick, so none carries over to a later one.
    const bool wanted = mFrameWanted.exchange(false);
    const auto channel = mMeterChannel.lock();
    const bool freshMeters = channel && channel->takeFresh();
    if (newBackground || wanted || freshMeters || mGLState.load() != 2 || mPublishedTree == nullptr)
        return true;
    // The tree: a component appeared, went, moved, changed its opacity, clip or focus, or waits
    // for its texture to be repainted.
    if (tree.focusData != mPublishedTree->focusData || !sameNodes(tree.roots, mPublishedTree->roots) ||
        anyNodeDirty(tree.roots))
        return true;
    // The visualisers' input: the audio side's jobs for the frame, new audio settings, and the
    // editor's settings and values for them (which wait while a modal hides the pictures).
    const bool modalShown = mModalViewer && mModalViewer->mShown.load();
    return mProcessor.editorRenderJobs().pending() > 0 || mProcessor.hasNewAudioParamsForRender() ||
           (!modalShown && mSketchHost.hasPendingInput());
}
