#include <algorithm>
#include <exception>

#include "controls/WYNPainterAnimation.h"
#include "controls/WYNTextButton.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetModal.h"
#include "presets/WYNPresetView.h"

// The editor's overlays: the preset browser over the main page, or one preset dialog over the
// whole editor in the modal viewer. A stack of the states left lets a dialog return to the browser
// it came from. Everything here runs on the message thread; the OpenGL frame only reads
// mModalState and the viewer's mShown.

namespace
{
void setHighlights(std::vector<std::shared_ptr<WYNControl>>& controls, bool onMainPageOnly)
{
    for (auto& control : controls)
        control->setHighlighted(!onMainPageOnly || control->getSpec().mPageGroup == WYPageMain);
}

void clearHighlights(std::vector<std::shared_ptr<WYNControl>>& controls)
{
    for (auto& control : controls)
        control->setHighlighted(false);
}
}  // namespace

void WYNAudioProcessorEditor::setModalState(WYNModalState state, bool remember,
                                            const WYNModalViewer::ModalSettings& settings)
{
    if (state == mModalState.load() && settings == mModalSettings)
        return;

    auto hideViewer = [this] {
        mModalViewer->setVisible(false);
        mModalViewer->mShown.store(false);
        mModalViewer->closeModal();
    };

    switch (state)
    {
        case None:
            mPresetView->setVisible(false);
            hideViewer();
            clearHighlights(mControls);
            if (mMainToolbar->items().count(kItemPresetName) != 0)
                mMainToolbar->item(kItemPresetName).setState(0, false);
            break;
        case PresetBrowser:
            hideViewer();
            clearHighlights(mControls);
            mPresetView->setVisible(true);
            // The browser covers the main page: its controls are out of reach until it closes.
            setHighlights(mControls, true);
            break;
        case PresetDialog:
        {
            WYNPresetController::PlainValues values{};
            for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
                values[std::size_t(i)] = mProcessor.getParameterByIndex(i)->getSnappedValue();
            // The dialog is built before anything changes: a request it cannot serve (an unknown
            // kind, a missing preset uuid) leaves the editor exactly as it was.
            std::shared_ptr<WYNPresetModal> dialog;
            try
            {
                dialog = WYNPresetModal::create(mPresetController, settingsToURL(values), settings, values);
            }
            catch (const std::exception&)
            {
                dialog.reset();
            }
            if (dialog == nullptr)
                return;
            mPresetView->setVisible(false);
            dialog->dismissRequested.connectSlot(this, [this](int count) {
                if (count > 0)
                    popModalStates(unsigned(count));
            });
            dialog->modalRequested.connectSlot(this, [this](WYNModalViewer::ModalSettings next) {
                pushModalState(PresetDialog, next);
            });
            showModal(dialog, settings);
            break;
        }
    }

    if (remember)
        mModalStack.emplace_back(mModalState.load(), true, mModalSettings);
    mModalState.exchange(state);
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
    const auto [state, remembered, settings] = mModalStack.back();
    juce::ignoreUnused(remembered);
    mModalStack.pop_back();
    setModalState(state, false, settings);
}

void WYNAudioProcessorEditor::popModalStates(unsigned count)
{
    // Popping past the bottom ends in state 0 and changes nothing more, so a count beyond the
    // stack stops there rather than looping on.
    for (unsigned i = 0; i < count; ++i)
    {
        if (mModalStack.empty() && mModalState.load() == None)
            break;
        popModalState();
    }
}

void WYNAudioProcessorEditor::showModal(std::shared_ptr<juce::Component> modal,
                                        const WYNModalViewer::ModalSettings& settings)
{
    // The viewer covers the window's design area: the whole 902 x 360 with the pane open, its
    // left 562 x 360 without; the content transform scales it with everything else.
    const int width = mAdvancedPaneOpen ? kOpenWidth : kClosedWidth;
    mModalViewer->setBounds(0, 0, width, kHeight);

    if (auto& button = mModalViewer->mCloseButton; button != nullptr && settings.flag)
    {
        // A button reused from an earlier dialog starts at rest, not mid-animation or hovered.
        if (const auto& painter = button->getPainter())
            for (std::size_t a = 0; a < painter->animationCount(); ++a)
            {
                auto& animation = painter->animation(a);
                animation.restartPending.store(false);
                animation.running.store(false);
                animation.progress.store(1.0f);
            }
        button->endHover();
        button->publish();
    }
    mModalViewer->showModal(std::move(modal), settings);
    mModalViewer->getScaffold()->markDirty();
    mModalViewer->setVisible(true);
    mModalViewer->mShown.store(true);

    if (mModalViewer->isShowing())
    {
        if (auto* dialog = mModalViewer->mCurrentModal.get())
            dialog->grabKeyboardFocus();
        else
            mModalViewer->grabKeyboardFocus();
    }
    // Highlighted controls take no keyboard focus: Tab stays inside the dialog.
    setHighlights(mControls, false);
}

void WYNAudioProcessorEditor::reloadRecordedPreset()
{
    const juce::String uuid = mPresetController->getLastPresetRecorded();
    try
    {
        mPresetController->loadPresetByUuid(uuid.toStdString());
    }
    catch (const std::exception&)
    {
        // A recorded preset that has gone leaves the parameters as they are.
    }
}
