/*
 * Builds the editor window: one control for each parameter, then the panels, toolbars, preset view
 * and overlays around them. A parameter's spec picks the concrete control class, and the controls
 * then pass through creation, placement into panels and user preferences. The specs give bounds in
 * window coordinates, which become panel coordinates during placement. The order in which
 * components join mContent is also their stacking order, later ones in front. Signals are
 * connected along the way, so clicks, menus and preset changes come back to the editor or the main
 * toolbar.
 */
#include <map>
#include <stdexcept>

#include "controls/WYNBlankControl.h"
#include "controls/WYNHUDControl.h"
#include "controls/WYNIndexedControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNNumberControl.h"
#include "controls/WYNSketchControl.h"
#include "controls/WYNSlider.h"
#include "controls/WYNToggle.h"
#include "controls/WYNToolbars.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNControlFactory.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYLayoutSpecs.h"

namespace
{
// The int casts cut any fraction toward zero, for each of the four values separately: x 10.7 with
// width 20.6 gives 10 and 20, so the right edge lands on 30, not 31.
juce::Rectangle<int> toInt(const WYRectangle& r)
{
    return {int(r.mX), int(r.mY), int(r.mWidth), int(r.mHeight)};
}
}  // namespace

// Only says whether the kind can use the wheel. createControls combines the answer with the user's
// scrolling preference. Of the indexed kinds, 13 alone qualifies.
bool acceptsScrollInput(int kind)
{
    return kind == WYControlSlider || kind == WYControlNumber || kind == WYControlIndexed13;
}

// Never returns null: an unknown kind falls through to a blank control, so callers can use the
// result unchecked. The answer in placed is written on every call, whatever the caller stored
// there before.
std::shared_ptr<WYNControl> makeControlForKind(int kind, WYNAudioParameter* parameter, unsigned index,
                                               juce::Component* sketchHost, bool& placed)
{
    const WYParameterSpec& spec = parameterSpecs.at(index);
    placed = true;
    switch (kind)
    {
        case WYControlSlider:
            return std::make_shared<WYNSlider>(parameter, index, 0, spec.mHandleSize);
        case WYControlIndexed1:
        case WYControlIndexed2:
        case WYControlIndexed3:
        case WYControlIndexed13:
            return std::make_shared<WYNIndexedControl>(parameter, index);
        case WYControlNumber:
            return std::make_shared<WYNNumberControl>(parameter, index);
        case WYControlToggle7:
        case WYControlToggle8:
            return std::make_shared<WYNToggle>(parameter, index, spec.mValueAreas);
        case WYControlSketch:
            return std::make_shared<WYNSketchControl>(parameter, index, sketchHost);
        default:
            // A blank control, and any kind this editor does not build: the parameter keeps a
            // control without a place, so the window still opens.
            placed = false;
            return std::make_shared<WYNBlankControl>(parameter, index);
    }
}

// Expects mPresetController, mFocusRing and mModalViewer to exist already, since they are used
// here but not created. Only mControls is emptied first; panel children and mSketchControls are
// appended to, so this belongs to a fresh editor.
void WYNAudioProcessorEditor::createControls()
{
    mMainPanel.setBounds(toInt(mainPanelBounds));
    mAdvancedPanel.setBounds(toInt(advancedPaneBounds));
    mMasterPanel.setBounds(toInt(sideColumnBounds));
    mBottomPanel.setBounds(toInt(footerBounds));
    // The content component lets clicks on its own empty area pass through, while its children
    // still receive theirs.
    mContent.setInterceptsMouseClicks(false, true);
    // The true asks for events from all nested children too, so the listener also hears presses on
    // controls deep inside the panels.
    mContent.addMouseListener(&mLinkedPressListener, true);
    mLayout.setBounds(0, 0, kOpenWidth, kHeight);
    mAdvancedLayout.setBounds(0, 0, kOpenWidth, kHeight);

    const bool tooltips = mPrefs.mTooltips.mValue == WYNUserPrefs::Tooltips::Enabled;

    // First pass: one control per parameter, in index order. Placed controls are ordered by their
    // position in the preset order (the order keyboard focus follows); the first one keeps a
    // position that two records share.
    std::map<int, std::shared_ptr<WYNControl>> placed;
    mControls.clear();
    mControls.reserve(parameterCount);
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        const WYParameterSpec& spec = parameterSpecs.at(i);
        auto* parameter = mProcessor.getParameterByIndex(int(i));
        bool place = true;
        std::shared_ptr<WYNControl> control = makeControlForKind(spec.mControlKind, parameter, i, &mSketchHost, place);
        if (place)
        {
            // These are still window coordinates; the second pass shifts them once the panel is
            // known.
            control->setBounds(toInt(spec.mBounds));
            if (control->isSketch())
            {
                // Keys on a sketch control drive the picture that adopted it.
                control->addKeyListener(&mSketchHost.mKeyForwarder);
                mSketchHost.mSketchControls.push_back(control);
            }
            else
            {
                control->menuStateChanged.connect(this, &WYNAudioProcessorEditor::setPopupMenuShowing);
                control->abAction.connect(this, &WYNAudioProcessorEditor::abActionTriggered);
            }
            control->learnTargetChosen.connect(this, &WYNAudioProcessorEditor::chooseMidiLearnTarget);
            placed.emplace(spec.mOrderPosition, control);
        }
        // Runs for blank controls as well, so mControls[i] always belongs to parameter i.
        mControls.push_back(control);
    }

    // Second pass: into the containers, in preset order.
    for (auto& [position, control] : placed)
    {
        const WYParameterSpec spec = control->getSpec();
        WYNMetaComponent* panel = nullptr;
        switch (spec.mPageGroup)
        {
            case WYPageMain: panel = &mMainPanel; break;
            case WYPagePower: panel = &mMasterPanel; break;
            case WYPageAdvanced:
            case WYPageAdvancedOther: panel = &mAdvancedPanel; break;
            case 5: panel = &mBottomPanel; break;
            default: break;  // no container: the control stays unplaced
        }
        if (panel == nullptr)
            continue;
        // Child positions are relative to the parent: a control at x 120 in a panel at x 100 moves
        // to 20. The panel bounds must therefore be set before this pass.
        control->setTopLeftPosition(control->getPosition() - panel->getPosition());
        panel->children.push_back(control);
        panel->addAndMakeVisible(*control);
    }

    // Third pass: the user's preferences.
    const int keyEntry = int(mPrefs.mDoubleClickKeyEntry.mValue);
    const bool scrolling = mPrefs.mScrolling.mValue == WYNUserPrefs::Scrolling::Enabled;
    const int granularity = int(mPrefs.mGranularity.mValue);
    for (auto& control : mControls)
    {
        const unsigned index = control->getParameterIndex();
        control->mKeyboardFocusMode = keyEntry;
        control->setMouseClickGrabsKeyboardFocus(takesFocusOnClick(keyEntry, control->mMidiLearnMode, index));
        // Both conditions must hold: a toggle stays without the wheel even when scrolling is
        // enabled.
        control->mWheelEnabled = scrolling && acceptsScrollInput(control->getSpec().mControlKind);
        control->mTooltipsEnabled = tooltips;
        // Anything other than 1 falls back to 0, so a stored 2 is treated as 0.
        control->mGranularityPreference = granularity == 1 ? 1 : 0;
        mSketchHost.mControlsByParameter[index] = control;
    }
    const auto look = languageSettings();
    for (auto& control : mControls)
        control->setLanguage(look);

    // Added first, so the panels and toolbars that follow lie in front of it.
    mSketchHost.setBounds(0, 0, kOpenWidth, kHeight);
    mContent.addAndMakeVisible(mSketchHost);
    // addChildComponent leaves visibility alone, so the panel does not appear just by being added.
    mContent.addChildComponent(mAdvancedPanel);
    mContent.addAndMakeVisible(mMainPanel);
    mContent.addAndMakeVisible(mMasterPanel);

    // The heads-up value panel (empty in this product, but wired like any other).
    mHud = std::make_shared<WYNHUDControl>(hudSpec);
    mHud->setBounds(toInt(hudSpec.mBounds));
    mHud->loadDrawings(resolveLanguage());
    for (const auto& button : mHud->getButtons())
        button->mTooltipsEnabled = tooltips;
    mContent.children.push_back(mHud);
    mContent.addAndMakeVisible(*mHud);

    // The banner toolbar along the bottom.
    mBannerToolbar = std::make_shared<WYNBannerToolbar>();
    mBannerToolbar->setBounds(toInt(footerBounds));
    for (auto& [id, item] : mBannerToolbar->items())
    {
        item->mTooltipsEnabled = tooltips;
        connectToolbarItem(*item);
    }
    mContent.children.push_back(mBannerToolbar);
    mContent.addAndMakeVisible(*mBannerToolbar);
    // Shares the footer bounds with the banner toolbar and is added after it, so controls placed
    // in this panel lie in front of the banner.
    mContent.addAndMakeVisible(mBottomPanel);

    // The recorded preset: an instance whose state names no preset (or one that has gone) shows
    // an empty name rather than failing to open.
    const juce::String recordedUuid = mPresetController->getLastPresetRecorded();
    const QZVChecked<unsigned int> recordedIndex = mPresetController->findPresetIndex(recordedUuid);
    const juce::String recordedName = recordedIndex.isValid() ? mPresetController->getPresetNameForUuid(recordedUuid)
                                                              : juce::String();

    mPresetView = std::make_shared<WYNPresetView>(mPresetController);
    mPresetView->setBounds(toInt(presetViewBounds));
    mPresetView->setWantsKeyboardFocus(false);
    // The signal carries only the settings; the lambda supplies PresetDialog as the state to push.
    mPresetView->modalRequested.connectSlot(this, [this](WYNModalViewer::ModalSettings settings) {
        pushModalState(PresetDialog, settings);
    });
    mPresetView->closeRequested.connect(this, &WYNAudioProcessorEditor::popModalState);
    mPresetView->menuShown.connect(this, &WYNAudioProcessorEditor::setPopupMenuShowing);
    mContent.children.push_back(mPresetView);
    mContent.addChildComponent(*mPresetView);

    mMainToolbar = std::make_shared<WYNMainToolbar>(mProcessor.parameterManager().mABState != 0);
    mMainToolbar->setBounds(toInt(mainToolbarBounds));
    // The toolbar is not yet connected to the controller's signals, so the current flag is handed
    // over directly.
    mMainToolbar->modifiedChanged(mPresetController->mModified);
    if (mMainToolbar->mShownName != recordedName)
    {
        mMainToolbar->mPresetName = QZVChecked<juce::String>(recordedName, true);
        mMainToolbar->refreshPresetName(false);
    }
    for (auto& [id, item] : mMainToolbar->items())
    {
        item->mTooltipsEnabled = tooltips;
        connectToolbarItem(*item);
    }
    // These connections must come before the preset is reloaded below, or the toolbar would miss
    // the modified flag emitted there.
    mPresetController->mPresetNameChanged.connect(mMainToolbar.get(), &WYNMainToolbar::presetNameChanged);
    mPresetController->mModifiedChanged.connect(mMainToolbar.get(), &WYNMainToolbar::modifiedChanged);
    mContent.children.push_back(mMainToolbar);
    mContent.addAndMakeVisible(*mMainToolbar);

    // Make the recorded preset current again (without applying it) and find out whether the
    // parameters still match it.
    if (recordedIndex.isValid())
    {
        mPresetController->loadPreset(recordedIndex.get(), 0, false);
        bool modified = false;
        // isParameterModified stands on the left of the || so it is called for every parameter;
        // with the operands swapped, the calls would stop after the first difference.
        for (unsigned k = 0; k < parameterCount; ++k)
            modified = mPresetController->isParameterModified(k, mProcessor.getParameterByIndex(int(k))->getValue())
                       || modified;
        mPresetController->mModified = modified;
        mPresetController->mModifiedChanged.emit(modified);
    }

    mTaskButtons = std::make_shared<WYNTaskButtons>();
    mTaskButtons->setBounds(toInt(sideColumnBounds));
    for (auto& [id, button] : mTaskButtons->mButtons)
    {
        button->mTooltipsEnabled = tooltips;
        // The id needs its own named copy because C++17 does not let a lambda capture a structured
        // binding portably.
        button->mClicked.connectSlot(this, [this, buttonId = id](unsigned state, unsigned) {
            taskButtonClicked(buttonId, int(state));
        });
    }
    mContent.children.push_back(mTaskButtons);
    mContent.addAndMakeVisible(*mTaskButtons);

    // Joins after the panels and toolbars so the ring is drawn over the controls; only the modal
    // viewer comes later and covers it.
    mContent.children.push_back(mFocusRing);
    mContent.addAndMakeVisible(*mFocusRing);

    mContent.addChildComponent(*mModalViewer);

    addAndMakeVisible(mContent);
    mModalViewer->mCloseRequested.connect(this, &WYNAudioProcessorEditor::popModalState);
}

// Shared by the banner and main toolbars. The id is copied into each lambda, so the slots do not
// depend on the item reference after this returns. Only a plain click passes on the button state;
// the other two send just the id.
void WYNAudioProcessorEditor::connectToolbarItem(WYNTextButton& item)
{
    const int id = int(item.getId());
    item.mClicked.connectSlot(this, [this, id](unsigned state, unsigned) { toolbarItemClicked(id, int(state)); });
    item.mAltClicked.connectSlot(this, [this, id](unsigned) { toolbarItemOptionClicked(id); });
    item.mCommandClicked.connectSlot(this, [this, id](unsigned) { toolbarItemCommandClicked(id); });
}
