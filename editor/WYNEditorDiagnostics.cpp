/*
 * Gathers the editor's state into one diagnostic map, which feeds both the popup menu and the
 * clipboard copy. The menu's row takes the brief form, a click the long one. The renderer texts
 * come from the OpenGL thread through setGLDescription, so a mutex guards them.
 */
#include "editor/WYNAudioProcessorEditor.h"

#include "controls/WYNLookAndFeel.h"
#include "editor/WYNDiagnosticReport.h"
#include "editor/WYNDiagnosticsPopup.h"

DiagnosticMap WYNAudioProcessorEditor::collectDiagnosticInfo(bool brief)
{
    WYNDiagnosticSources sources;
    sources.processor = &mProcessor;
    // Until host data has arrived the source stays unset, so initial values are not passed on as
    // the host's settings.
    if (mHostData.received)
        sources.hostData = WYNDiagnosticHostData{mHostData.hostBlockSize, mHostData.hostSampleRate, mHostData.latency,
                                                 mHostData.inputLayoutIndex, mHostData.outputLayoutIndex};
    sources.hostScaleFactor = mHostScaleFactor;
    sources.presets = mPresetController.get();
    sources.prefs = &mPrefs.mPrefs;
    sources.preferenceProblems = mPrefs.mStoreProblems;
    {
        // Held for the two copies only, so collecting the report never keeps the OpenGL thread
        // waiting.
        const std::lock_guard<std::mutex> lock(mGLDescriptionMutex);
        sources.glRenderer = mGLRenderer;
        sources.glVersion = mGLVersion;
    }
    // Without the leading :: the name would find this member, which takes no sources.
    return ::collectDiagnosticInfo(sources, brief);
}

void WYNAudioProcessorEditor::copyDiagnosticsToClipboard()
{
    // Collected anew at the click, not reused from when the menu was built.
    copyDiagnosticReport(collectDiagnosticInfo(false), mDspUsage, mGpuUsage, mCopyToClipboard);
}

juce::PopupMenu WYNAudioProcessorEditor::getDiagnosticsMenu()
{
    // The row's click may come after the editor is gone (the menu outlives it briefly).
    juce::Component::SafePointer<WYNAudioProcessorEditor> self(this);
    return WYNDiagnostic::getPopupMenu(collectDiagnosticInfo(true), mDspUsage, mGpuUsage, mLookAndFeel.get(), [self] {
        if (self != nullptr)
            self->copyDiagnosticsToClipboard();
    });
}

void WYNAudioProcessorEditor::stopDiagnosticsMeasurements()
{
    WYNDiagnostic::setMeasuring(mDspUsage.get(), false);
    WYNDiagnostic::setMeasuring(mGpuUsage.get(), false);
}

void WYNAudioProcessorEditor::setGLDescription(const juce::String& renderer, const juce::String& version)
{
    // One lock covers both texts, so a report cannot pair one context's renderer with another's
    // version.
    const std::lock_guard<std::mutex> lock(mGLDescriptionMutex);
    mGLRenderer = renderer;
    mGLVersion = version;
}
