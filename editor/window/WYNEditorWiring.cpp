/*
 * Carries signals from the toolbars, controls and dialogs into the processor, the preset
 * controller and the window state. A parameter change runs through one fixed sequence: its
 * control, the sketch values, visibility, dimming, sketch elements, the preset mark and the pane
 * button. Modal changes all end in setModalState, which keeps the current state and settings and
 * can save the ones it leaves on mModalStack. Popping replays a saved entry through the same
 * function without saving again.
 */
#include <algorithm>

#include "controls/WYNPainterAnimation.h"
#include "controls/WYNToolbars.h"
#include "editor/window/WYNAudioProcessorEditor.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetModal.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYValueCurves.h"

// What the editor does when its components, the processor or the preset controller signal, and
// the one handler every parameter change passes through.

namespace
{
// An empty list gives false, so a table entry without members switches nothing on.
bool lists(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr int kToolbarUndo = 4;
constexpr int kToolbarRedo = 5;
constexpr int kToolbarPresetBrowser = 7;
constexpr int kToolbarABSwitch = 9;
constexpr int kToolbarABCopy = 10;
// The advanced-pane button's second animation: the closed pane signals a change inside it.
constexpr std::size_t kAttentionAnimation = 1;
}  // namespace

// Sends the value to the host through the parameter and does not touch the control here. An index
// outside the parameter range is ignored.
void WYNAudioProcessorEditor::hudValueChanged(int index, float value)
{
    if (index < 0 || index >= WYNAudioProcessor::kNumParameters)
        return;
    auto* parameter = mProcessor.getParameterByIndex(index);
    parameter->setValueNotifyingHost(value);
}

// The steps depend on their order: the control takes the value first, and dimming by this value
// comes before dimming that chains from it. The index is not tested here; at() throws for one out
// of range.
void WYNAudioProcessorEditor::parameterValueChanged(int index, float value, float second)
{
    // 1: the control.
    auto& control = *mControls.at(std::size_t(index));
    // Kept for step 9, which signals only when the control reports a change.
    const bool controlChanged = control.setValue(value);

    // 2: the pictures keep both values; they redraw only for a pair they have not seen.
    const WYNSketchValuePair previous =
        mSketchHost.mParameterValues.at(std::size_t(index)).exchange(WYNSketchValuePair{value, second});
    // The new pair is stored before the flag is set, so a reader that sees the flag can find the
    // new values. A pair (0.3, 0.2) following another (0.3, 0.2) leaves the flag alone.
    if (previous.mLatest != value || previous.mBefore != second)
        mSketchHost.mValuesChanged.store(true);

    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    // The tables below are keyed by plain values, not normalised ones, so the lookups use the
    // snapped value.
    const float snapped = normalisedToSnappedPlain(index, value);

    // 4: controls shown and hidden by this value.
    if (!spec.mHiddenByValue.empty() && !spec.mShownByValue.empty())
    {
        const int v = int(snapped);
        if (v >= 0 && std::size_t(v) < spec.mHiddenByValue.size() && std::size_t(v) < spec.mShownByValue.size())
        {
            // Hiding comes before showing, so a control named in both lists ends up visible.
            for (const int32_t m : spec.mHiddenByValue[std::size_t(v)])
                mControls.at(std::size_t(m))->setVisible(false);
            for (const int32_t m : spec.mShownByValue[std::size_t(v)])
                mControls.at(std::size_t(m))->setVisible(true);
        }
    }

    // 5: controls dimmed by this value.
    if (!spec.mDimmedByValue.empty())
    {
        // A value without an entry still walks the targets and clears this parameter's flag on
        // each. The flag is kept per source index, so another parameter's dimming of the same
        // control is not overwritten.
        const auto entry = spec.mDimmedByValue.find(snapped);
        for (const int32_t m : spec.mDimTargets)
        {
            const bool dims = entry != spec.mDimmedByValue.end() && lists(entry->second, m);
            auto& target = *mControls.at(std::size_t(m));
            if (target.setDependencyFlag(unsigned(index), dims))
                target.updateDimmedState();
        }
    }

    // 6: dimming that passes through a dimmed control to the controls that collect it.
    for (std::size_t s = 0; s < parameterCount; ++s)
    {
        // Goes through all parameters as sources, not just the changed one, since step 5 may have
        // changed the dimmed state of other controls.
        const bool sourceDimmed = mControls.at(s)->isDimmed();
        for (const int32_t m : parameterSpecs.at(s).mDimTargets)
        {
            const WYParameterSpec& target = parameterSpecs.at(std::size_t(m));
            if (target.mCollectsDimmers != 1)
                continue;
            auto& targetControl = *mControls.at(std::size_t(m));
            // The flag is inverted: true means the source is not dimmed. The state is recomputed
            // only when the call returns true.
            if (targetControl.setChainedSource(unsigned(s), !sourceDimmed))
                targetControl.updateDimmedState();
        }
    }

    // 7: picture elements that follow this value.
    if (!spec.mSketchStatesByValue.empty())
    {
        // As with dimming, a missing entry sends false to every target, which switches off
        // elements left on by an earlier value.
        const auto entry = spec.mSketchStatesByValue.find(snapped);
        for (const int32_t element : spec.mSketchTargets)
            mSketchHost.setControlState(element, index,
                                        entry != spec.mSketchStatesByValue.end() && lists(entry->second, element));
    }

    // 8: the preset's modified mark.
    mPresetController->updatePresetModified(QZVChecked<unsigned int>(unsigned(index), true),
                                            QZVChecked<float>(value, true));

    // 9: a change inside the closed pane shows on the pane's button.
    if (!mAdvancedPaneOpen && controlChanged
        && (spec.mPageGroup == WYPageAdvanced || spec.mPageGroup == WYPageAdvancedOther) && mTaskButtons
        && mTaskButtons->mButtons.count(kAdvancedPaneButton) != 0)
    {
        // The attention animation has index 1, so the painter needs at least two animations before
        // it can be restarted.
        auto& painter = mTaskButtons->mButtons.at(kAdvancedPaneButton)->getPainter();
        if (painter && painter->animationCount() > kAttentionAnimation)
            painter->animation(kAttentionAnimation).restart();
    }
}

void WYNAudioProcessorEditor::abActionTriggered(WYNControl::ABAction action)
{
    toolbarItemClicked(action == WYNControl::ABAction::kSwitch ? kToolbarABSwitch : kToolbarABCopy, 0);
}

void WYNAudioProcessorEditor::toolbarItemClicked(int itemId, int)
{
    auto& undo = mProcessor.undoManager();
    switch (itemId)
    {
        case kToolbarUndo: undo.undo(); break;
        case kToolbarRedo: undo.redo(); break;
        case kToolbarPresetBrowser:
            // Works as a toggle: with the browser open, the same item goes back to the saved
            // state.
            if (mModalState.load() == PresetBrowser)
                popModalState();
            else
                pushModalState(PresetBrowser, {});
            break;
        default: break;
    }
}

void WYNAudioProcessorEditor::toolbarItemOptionClicked(int) {}

void WYNAudioProcessorEditor::toolbarItemCommandClicked(int) {}

void WYNAudioProcessorEditor::taskButtonClicked(int buttonId, int state)
{
    // State 1 opens and any other state closes. Without force, a request for the state the pane
    // already has does nothing.
    if (buttonId == kAdvancedPaneButton)
        setAdvancedPaneOpen(state == 1, false);
}

// ---- modal switching ----------------------------------------------------------------------------

void WYNAudioProcessorEditor::setModalState(WYNModalState state, bool remember,
                                            const WYNModalViewer::ModalSettings& settings)
{
    // Must come before the push below, or repeating a request would stack a duplicate. The same
    // state with other settings goes on, as when one preset dialog leads to another.
    if (state == mModalState.load() && settings == mModalSettings)
        return;
    // Saves the state being left, not the new one, so a pop returns to it.
    if (remember)
        mModalStack.emplace_back(mModalState.load(), true, mModalSettings);

    auto hideViewer = [this] {
        mModalViewer->setVisible(false);
        mModalViewer->mShown.store(false);
        mModalViewer->closeModal();
    };
    // Clears all highlights first; only the preset browser case sets them again, for the main
    // page.
    for (auto& control : mControls)
        control->setHighlighted(false);

    switch (state)
    {
        case None:
            mPresetView->setVisible(false);
            hideViewer();
            if (mMainToolbar->items().count(kToolbarPresetBrowser) != 0)
                mMainToolbar->item(kToolbarPresetBrowser).setState(0, false);
            break;
        case PresetBrowser:
            hideViewer();
            mPresetView->setVisible(true);
            for (auto& control : mControls)
                if (control->getSpec().mPageGroup == WYPageMain)
                    control->setHighlighted(true);
            break;
        case PresetDialog:
        {
            mPresetView->setVisible(false);
            WYNPresetController::PlainValues values{};
            // The dialog gets a snapshot of all parameters' snapped values, taken before it is
            // created.
            for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
                values[std::size_t(i)] = mProcessor.getParameterByIndex(i)->getSnappedValue();
            std::shared_ptr<WYNPresetModal> dialog;
            try
            {
                dialog = WYNPresetModal::create(mPresetController, {}, settings, values);
            }
            catch (const std::exception&)
            {
                dialog.reset();  // a request that lacks what its dialog needs shows nothing
            }
            // Takes back the entry pushed above, if there was one, and returns before mModalState
            // and mModalSettings are written.
            if (dialog == nullptr)
            {
                if (remember && !mModalStack.empty())
                    mModalStack.pop_back();
                return;
            }
            // Connected before the dialog is shown. Dismissing passes the number of levels to pop,
            // while a follow-up dialog is pushed on top of this one.
            dialog->dismissRequested.connect(this, &WYNAudioProcessorEditor::popModalStates);
            dialog->modalRequested.connectSlot(this, [this](WYNModalViewer::ModalSettings next) {
                pushModalState(PresetDialog, next);
            });
            showModal(dialog, settings);
            break;
        }
    }
    mModalState.store(state);
    mModalSettings = settings;
}

void WYNAudioProcessorEditor::pushModalState(WYNModalState state, const WYNModalViewer::ModalSettings& settings)
{
    setModalState(state, true, settings);
}

void WYNAudioProcessorEditor::popModalState()
{
    if (mModalStack.empty())
    {
        setModalState(None, false, {});
        return;
    }
    // The binding holds a copy, because pop_back destroys the entry while its settings are still
    // needed for the call below.
    const auto [state, remembered, settings] = mModalStack.back();
    mModalStack.pop_back();
    juce::ignoreUnused(remembered);
    setModalState(state, false, settings);
}

void WYNAudioProcessorEditor::popModalStates(unsigned count)
{
    // A count above the stack's depth is harmless to the stack: once it is empty, each further pop
    // asks for None.
    for (unsigned i = 0; i < count; ++i)
        popModalState();
}

void WYNAudioProcessorEditor::showModal(std::shared_ptr<juce::Component> modal,
                                        const WYNModalViewer::ModalSettings& settings)
{
    // Covers the content in its own unscaled coordinates. mShown is set last, after the viewer has
    // its modal and is visible.
    mModalViewer->setBounds(0, 0, mContent.getWidth(), mContent.getHeight());
    mModalViewer->showModal(std::move(modal), settings);
    mModalViewer->setVisible(true);
    mModalViewer->mShown.store(true);
}
