#include "editor/WYNAudioProcessorEditor.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "controls/WYNColourIds.h"
#include "controls/WYNHUDControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "controls/WYNToolbars.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/text/WYNFonts.h"
#include "editor/WYNLinkedValues.h"
#include "productdef/WYProductConstants.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYValueCurves.h"
#include "visualisers/QZV0052WYNSketch.h"

namespace
{
WYNSketchPublic::SketchFactory productSketchFactory()
{
    return [](const WYNSketchAbstract::Config& config, const WYSketchAudioParams& settings,
              const std::shared_ptr<MeterMessaging>& channel) -> std::unique_ptr<WYNSketchAbstract> {
        return std::make_unique<QZV0052WYNSketch>(config, settings, channel);
    };
}

// The languages the product ships texts for; any other choice shows English.
bool hasTexts(int language)
{
    using namespace WYNLanguage;
    switch (language)
    {
        case English: case Spanish: case Portuguese: case French: case Italian: case Korean: case Japanese:
        case ChineseSimplified: case ChineseTraditional:
            return true;
        default:
            return false;
    }
}

// Chinese by script first (zh-Hans-..., zh-Hant-...), then by region: the regions that write
// traditional characters are Taiwan, Hong Kong and Macau; everything else reads simplified.
int chineseVariant(const juce::String& tag)
{
    const juce::StringArray parts = juce::StringArray::fromTokens(tag, "-", "");
    for (const auto& part : parts)
    {
        if (part.equalsIgnoreCase("Hant") || part.equalsIgnoreCase("CHT"))
            return WYNLanguage::ChineseTraditional;
        if (part.equalsIgnoreCase("Hans") || part.equalsIgnoreCase("CHS"))
            return WYNLanguage::ChineseSimplified;
    }
    for (const auto& part : parts)
        if (part.equalsIgnoreCase("TW") || part.equalsIgnoreCase("HK") || part.equalsIgnoreCase("MO"))
            return WYNLanguage::ChineseTraditional;
    return WYNLanguage::ChineseSimplified;
}
}  // namespace

WYNAudioProcessorEditor::WYNAudioProcessorEditor(WYNAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner),
      mSystemDarkMode(juce::Desktop::getInstance().isDarkModeActive()),
      mProcessor(owner),
      mGpuAcceleration(int(mPrefs.mGPUAcceleration.mValue)),
      mLookAndFeel(WYNLookAndFeelWrapper::getInstance()),
      mDspUsage(owner.getDSPUsage()),
      mGpuUsage(owner.getGPUUsage()),
      mSketchHost(owner, mGpuAcceleration == 1, productSketchFactory()),
      mLayout(resolveLanguage(), resolveDarkMode(), false),
      mAdvancedLayout(resolveLanguage(), resolveDarkMode(), true),
      mPresetController(owner.presetController()),
      mFocusRing(std::make_shared<WYNFocusRingParent>())
{
    // The editor is built on the message thread only: its components, timers and signals belong
    // to that thread.
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* panel : {&mAdvancedPanel, &mContent, &mMainPanel, &mMasterPanel, &mBottomPanel})
        panel->setInterceptsMouseClicks(false, true);

    // The content draws into a target of its own, so the whole interface scales as one picture.
    mContent.getScaffold()->group = true;
    mLookAndFeel->setDarkMode(resolveDarkMode());
    mLookAndFeel->mUIScale.store(mPrefs.mUIScale.mValue);
    mTooltipWindow.setOpaque(false);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    juce::Desktop::getInstance().addDarkModeSettingListener(this);

    buildModalViewer();
    mProcessor.mMidiMapChanged.connect(this, &WYNAudioProcessorEditor::refreshMidiMap);
    createControls();

    const int keyEntry = int(mPrefs.mDoubleClickKeyEntry.mValue);
    mSketchHost.mLanguage.set(resolveLanguage());
    mSketchHost.mDarkMode.set(resolveDarkMode());
    mSketchHost.mMetering.set(mPrefs.mMetering.mValue == WYNUserPrefs::Metering::Enabled);
    mSketchHost.mDoubleClickEntry.set(keyEntry);
    mSketchHost.setMouseClickGrabsKeyboardFocus(keyEntry != 1);
    mSketchHost.mGranularity.set(int(mPrefs.mGranularity.mValue));
    mSketchHost.mFocusedParameter.set(-1);

    setAdvancedPaneOpen(readAdvancedPaneChoice(), true);
    updateScaleReadout();

    auto& undo = mProcessor.undoManager();
    undo.mCanUndoRedoChanged.connect(mMainToolbar.get(), &WYNMainToolbar::undoRedoChanged);
    mMainToolbar->undoRedoChanged(undo.canUndo(), undo.canRedo());

    pushAllParameterValues();
    mHud->mValueSelected.connect(this, &WYNAudioProcessorEditor::hudValueChanged);

    setWantsKeyboardFocus(keyEntry != 1);
    setMouseClickGrabsKeyboardFocus(keyEntry != 1);

    applyParameterLockStates();
    refreshMidiMap();
    mHostTempo.set(120.0);
    // A preference file that cannot be read is left alone and this window's changes are not
    // saved: said where hosts keep a plug-in's output, and in the diagnostics.
    for (const std::string& problem : mPrefs.mStoreProblems)
        std::fprintf(stderr, "%s: %s\n", productName.c_str(), problem.c_str());
    // The tempo control follows the host while the host supplies the tempo ("BPM Sync"), and takes
    // values in the other modes: decided now, not by the first audio settings, which a host that
    // opens the editor before it prepares playback sends late.
    const WYNControl& tempoMode = *mControls.at(WYNAudioProcessor::kTempoMode);
    const bool hostTempo = normalisedToSnappedPlain(unsigned(WYNAudioProcessor::kTempoMode), tempoMode.getValue()) == 0.0f;
    mControls.at(WYNAudioProcessor::kTempoBPM)->updateEnablement(hostTempo, false);
    // Note lengths typed into a time need the tempo from the start. Outside "BPM Sync" it is the
    // tempo control's own value, which reaches the controls otherwise only when it or the mode
    // changes (the host's tempo comes with the first tick).
    if (!hostTempo)
    {
        const double tempo = normalisedToSnappedPlain(unsigned(WYNAudioProcessor::kTempoBPM),
                                                      mControls.at(WYNAudioProcessor::kTempoBPM)->getValue());
        for (const auto& control : mControls)
            if (control != nullptr && control->hasTempoNotation())
                control->mTempo.set(tempo);
    }

    mGLContext.setRenderer(this);
    mGLContext.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
    mGLContext.setComponentPaintingEnabled(false);
    // No multisampling: every frame is drawn into the editor's own single-sampled picture and
    // copied to the window pixel for pixel, so samples of the window's buffer would all hold the
    // same colour; they would only make the copy and the swap several times dearer.
    mGLContext.setMultisamplingEnabled(false);
    mGLContext.setPixelFormat(juce::OpenGLPixelFormat(8, 8, 16, 0));

    // Jobs queued for an earlier editor describe a window that no longer exists.
    mProcessor.editorTimerJobs().discardPending();
    mProcessor.editorRenderJobs().discardPending();
    mProcessor.resendHostTime();

    mGLContext.attachTo(*this);
    timerCallback();
    startTimer(kTimerPeriodMs);
}

WYNAudioProcessorEditor::~WYNAudioProcessorEditor()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    juce::Desktop::getInstance().removeDarkModeSettingListener(this);
    // The last frame may still mark the render ring's consumer active, so the rings are given up
    // only once the OpenGL thread has stopped. A frame being drawn ends at its next step.
    mStopDrawing.store(true);
    mGLContext.detach();
    mProcessor.editorTimerJobs().markConsumerInactive();
    mProcessor.editorRenderJobs().markConsumerInactive();
    juce::PopupMenu::dismissAllActiveMenus();
    // A closed window can neither show nor end a learn mode, and no control keeps the focus.
    endMidiLearn();
    mSketchHost.mFocusedParameter.set(-1);
    for (int i = getNumChildComponents() - 1; i >= 0; --i)
        removeChildComponent(i);
}

void WYNAudioProcessorEditor::buildModalViewer()
{
    mModalViewer = std::make_unique<WYNModalViewer>();
    mModalViewer->setInterceptsMouseClicks(true, true);
    mModalViewer->setWantsKeyboardFocus(true);

    auto button = std::make_shared<WYNTextButton>(0u, 1u);
    button->addButtonData(juce::String::charToString(juce::juce_wchar(0xE906)).toStdString(),
                          WYNTextStyle(3, findNodeColour(nullptr, mLookAndFeel.get(), WYNColourIds::kBrightText), 1,
                                       0xFF111111u, 0, 21.0f), false);
    button->setTooltipText("Dismiss");
    button->mTooltipsEnabled = mPrefs.mTooltips.mValue == WYNUserPrefs::Tooltips::Enabled;
    button->mClicked.connectSlot(mModalViewer.get(), [viewer = mModalViewer.get()](unsigned, unsigned) {
        viewer->requestClose();
    });
    mModalViewer->mCloseButton = button;
}

// ---- language and theme ----------------------------------------------------------------------

int WYNAudioProcessorEditor::resolveLanguage() const
{
    return resolveLanguage(int(mPrefs.mLanguage.mValue), juce::SystemStats::getDisplayLanguage());
}

int WYNAudioProcessorEditor::resolveLanguage(int preference, const juce::String& systemLanguage)
{
    int language = preference;
    if (preference == WYNLanguage::None)
    {
        // Tags come as "zh-TW" or "zh_TW"; both read the same.
        const juce::String tag = systemLanguage.trim().replaceCharacter('_', '-');
        static const std::pair<const char*, int> prefixes[] = {
            {"en", WYNLanguage::English},  {"ko", WYNLanguage::Korean}, {"ja", WYNLanguage::Japanese},
            {"pt", WYNLanguage::Portuguese}, {"fr", WYNLanguage::French}, {"it", WYNLanguage::Italian},
            {"es", WYNLanguage::Spanish}, {"ar", WYNLanguage::Arabic}, {"he", WYNLanguage::Hebrew}};
        language = WYNLanguage::English;
        bool matched = false;
        for (const auto& [prefix, value] : prefixes)
            if (tag.startsWithIgnoreCase(prefix))
            {
                language = value;
                matched = true;
                break;
            }
        if (!matched && tag.startsWithIgnoreCase("zh"))
            language = chineseVariant(tag);
    }
    return hasTexts(language) ? language : int(WYNLanguage::English);
}

int WYNAudioProcessorEditor::resolveDarkMode() const
{
    const int mode = int(mPrefs.mDarkMode.mValue);
    if (mode == int(WYNUserPrefs::DarkMode::Auto))
        return mSystemDarkMode ? 1 : 0;
    return mode;
}

WYNControl::LanguageSettings WYNAudioProcessorEditor::languageSettings() const
{
    WYNControl::LanguageSettings settings;
    settings.language = resolveLanguage();
    settings.theme = resolveDarkMode();
    settings.hoverMarkers = mPrefs.mHoverMarkers.mValue == WYNUserPrefs::HoverMarkers::Enabled;
    return settings;
}

// ---- construction steps -------------------------------------------------------------------------

void WYNAudioProcessorEditor::pushAllParameterValues()
{
    for (int i = 0; i < WYNAudioProcessor::kNumParameters; ++i)
    {
        const float value = mProcessor.getParameterByIndex(i)->getValue();
        parameterValueChanged(i, value, value);
    }
}

void WYNAudioProcessorEditor::applyParameterLockStates()
{
    auto lock = mProcessor.lockState();
    const ParameterLockStates stored = mProcessor.pluginState().getParameterLockStates();
    ParameterLockStates shown{};
    for (std::size_t i = 0; i < stored.size(); ++i)
    {
        auto& control = *mControls.at(i);
        control.setLocked(stored[i]);
        // A control may refuse a lock (the master switch, momentary switches).
        shown[i] = control.isLocked();
    }
    if (shown != stored)
        mProcessor.pluginState().setParameterLockStates(shown);
}

void WYNAudioProcessorEditor::refreshMidiMap()
{
    auto lock = mProcessor.lockState();
    mMidiMap = mProcessor.pluginState().getMidiMap();
}

// ---- component behaviour ------------------------------------------------------------------------

void WYNAudioProcessorEditor::mouseDown(const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    if (mods.isPopupMenu() && !mods.isShiftDown() && !mods.isAltDown() && !mods.isCommandDown())
    {
        showPopupMenu(e.getEventRelativeTo(&mContent).getPosition(), e.originalComponent);
        return;
    }
    if (handleLinkedPress(e))
        return;
    if (isEnabled() && getWantsKeyboardFocus())
        grabKeyboardFocus();
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

bool WYNAudioProcessorEditor::handleLinkedPress(const juce::MouseEvent& e)
{
    if (!e.mods.isShiftDown() && !e.mods.isCommandDown())
        return false;
    // The pressed control, also when the press landed on a part of it.
    WYNControl* pressed = nullptr;
    for (auto* c = e.originalComponent; c != nullptr && c != this && pressed == nullptr; c = c->getParentComponent())
        pressed = dynamic_cast<WYNControl*>(c);
    if (pressed == nullptr || !WYNLinkedValues::takesPart(linkRecord(*pressed)))
        return false;
    if (e.originalComponent == mLinkedPressComponent && e.eventTime == mLinkedPressTime)
        return true;
    mLinkedPressComponent = e.originalComponent;
    mLinkedPressTime = e.eventTime;
    copyLinkedValue(*pressed, e.mods);
    return true;
}

void WYNAudioProcessorEditor::copyLinkedValue(WYNControl& pressed, juce::ModifierKeys modifiers)
{
    if (pressed.getParameter() == nullptr)
        return;
    std::array<WYNLinkedValues::Target, parameterCount> targets{};
    std::size_t count = 0;
    for (const auto& control : mControls)
        if (control != nullptr && count < targets.size())
            targets[count++] = {&linkRecord(*control), control->getParameter()};
    WYNLinkedValues::copy(linkRecord(pressed), pressed.getParameter()->getValue(),
                          std::span(targets.data(), count), int(mProcessor.getParameters().size()), modifiers);
}

const WYParameterSpec& WYNAudioProcessorEditor::linkRecord(const WYNControl& control) const
{
    if (mLinkRecords != nullptr)
        return mLinkRecords->at(control.getParameterIndex());
    return control.getSpec();
}

bool WYNAudioProcessorEditor::hitTest(int x, int y)
{
    if (isPopupMenuShowing())
        return false;
    return juce::Component::hitTest(x, y);
}

void WYNAudioProcessorEditor::paint(juce::Graphics&)
{
    // Everything is drawn by the OpenGL frame.
}

int WYNAudioProcessorEditor::getControlParameterIndex(juce::Component& component)
{
    // Option-click belongs to the control (reset), not to the host's parameter menu.
    if (juce::ModifierKeys::currentModifiers.withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::altModifier))
        return -1;
    if (auto* control = dynamic_cast<WYNControl*>(&component))
        return int(control->getParameterIndex());
    return -1;
}

// ---- host data --------------------------------------------------------------------------------

WYNAudioProcessorEditor::HostData WYNAudioProcessorEditor::HostData::from(
    const WYNAudioProcessor::AudioParamsForUI& r) noexcept
{
    HostData d;
    d.dspBlockSize = r.mDSPBlockSize;
    d.hostBlockSize = r.mHostBlockSize;
    d.dspSampleRate = r.mDSPSampleRate;
    d.hostSampleRate = r.mHostSampleRate;
    d.inputChannels = r.mInputChannels;
    d.outputChannels = r.mOutputChannels;
    d.latency = r.mLatency;
    d.inputLayoutIndex = r.mInputLayoutIndex;
    d.outputLayoutIndex = r.mOutputLayoutIndex;
    return d;
}

bool WYNAudioProcessorEditor::HostData::sameValues(const HostData& o) const noexcept
{
    return dspBlockSize == o.dspBlockSize && hostBlockSize == o.hostBlockSize && dspSampleRate == o.dspSampleRate
           && hostSampleRate == o.hostSampleRate && inputChannels == o.inputChannels
           && outputChannels == o.outputChannels && latency == o.latency
           && inputLayoutIndex == o.inputLayoutIndex && outputLayoutIndex == o.outputLayoutIndex;
}
