/*
 * Constructs the editor around its processor and gives it the closed-pane size. The constructor
 * reads the preferences, shares the processor's usage meters and preset controller, and hands the
 * sketch host a factory that builds the sketch when called. Many callbacks here are empty or
 * return a neutral value. HostData is separate from the component code: one function takes a
 * snapshot of the processor's audio settings and the other compares two snapshots.
 */
#include "editor/window/WYNAudioProcessorEditor.h"

#include "controls/WYNLookAndFeel.h"
#include "editor/render/WYNGPUContext.h"
#include "visualisers/QZV0052WYNSketch.h"

namespace
{
// The lambda captures nothing, so it can outlive this call and be copied freely. Every call makes
// a new sketch that the caller owns; the shared channel is passed on to it.
WYNSketchPublic::SketchFactory productSketchFactory()
{
    return [](const WYNSketchAbstract::Config& config, const WYSketchAudioParams& settings,
              const std::shared_ptr<MeterMessaging>& channel) -> std::unique_ptr<WYNSketchAbstract> {
        return std::make_unique<QZV0052WYNSketch>(config, settings, channel);
    };
}
}  // namespace

// Members are built in the order the class declares them, not in the order of this list.
// mGpuAcceleration reads mPrefs and mSketchHost reads mGpuAcceleration, so those declarations must
// keep that order. The sketch host gets true for the value 1 and false for every other value.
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
    // Last, because JUCE calls resized() from within setSize, and by now all members exist.
    setSize(kClosedWidth, kHeight);
}

WYNAudioProcessorEditor::~WYNAudioProcessorEditor() = default;

int WYNAudioProcessorEditor::resolveLanguage() const { return 0; }
int WYNAudioProcessorEditor::resolveLanguage(int, const juce::String&) { return 0; }
int WYNAudioProcessorEditor::resolveDarkMode() const { return 0; }
void WYNAudioProcessorEditor::mouseDown(const juce::MouseEvent&) {}
bool WYNAudioProcessorEditor::hitTest(int x, int y) { return juce::Component::hitTest(x, y); }
std::unique_ptr<juce::ComponentTraverser> WYNAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return juce::Component::createKeyboardFocusTraverser();
}
void WYNAudioProcessorEditor::paint(juce::Graphics&) {}
void WYNAudioProcessorEditor::resized() {}
// In JUCE, -1 tells the host that no parameter belongs to the component.
int WYNAudioProcessorEditor::getControlParameterIndex(juce::Component&) { return -1; }
void WYNAudioProcessorEditor::setScaleFactor(float newScale) { juce::AudioProcessorEditor::setScaleFactor(newScale); }
bool WYNAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray&) { return false; }
void WYNAudioProcessorEditor::filesDropped(const juce::StringArray&, int, int) {}
void WYNAudioProcessorEditor::globalFocusChanged(juce::Component*) {}
void WYNAudioProcessorEditor::darkModeSettingChanged() {}
void WYNAudioProcessorEditor::createControls() {}
void WYNAudioProcessorEditor::setAdvancedPaneOpen(bool, bool) {}
bool WYNAudioProcessorEditor::setWindowScale(int, float) { return false; }
void WYNAudioProcessorEditor::refreshMidiMap() {}
void WYNAudioProcessorEditor::hudValueChanged(int, float) {}
void WYNAudioProcessorEditor::parameterValueChanged(int, float, float) {}
void WYNAudioProcessorEditor::abActionTriggered(WYNControl::ABAction) {}
void WYNAudioProcessorEditor::toolbarItemClicked(int, int) {}
void WYNAudioProcessorEditor::toolbarItemOptionClicked(int) {}
void WYNAudioProcessorEditor::toolbarItemCommandClicked(int) {}
void WYNAudioProcessorEditor::taskButtonClicked(int, int) {}
void WYNAudioProcessorEditor::setModalState(WYNModalState, bool, const WYNModalViewer::ModalSettings&) {}
void WYNAudioProcessorEditor::pushModalState(WYNModalState, const WYNModalViewer::ModalSettings&) {}
void WYNAudioProcessorEditor::popModalState() {}
void WYNAudioProcessorEditor::popModalStates(unsigned) {}
void WYNAudioProcessorEditor::showModal(std::shared_ptr<juce::Component>, const WYNModalViewer::ModalSettings&) {}
void WYNAudioProcessorEditor::endMidiLearn() {}

// Copies field by field, so the result keeps no reference to the record. A field added to HostData
// must be added here and in sameValues, or a change in it goes unnoticed.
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

// Exact comparison without tolerance: two snapshots that differ only in latency, say 0 and 64, are
// not the same.
bool WYNAudioProcessorEditor::HostData::sameValues(const HostData& o) const noexcept
{
    return dspBlockSize == o.dspBlockSize && hostBlockSize == o.hostBlockSize && dspSampleRate == o.dspSampleRate
           && hostSampleRate == o.hostSampleRate && inputChannels == o.inputChannels
           && outputChannels == o.outputChannels && latency == o.latency
           && inputLayoutIndex == o.inputLayoutIndex && outputLayoutIndex == o.outputLayoutIndex;
}
