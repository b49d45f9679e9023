#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "ui/text/WYNParagraph.h"
#include "editor/WYNDiagnosticInfo.h"
#include "plugin/WYNAudioProcessor.h"

// The diagnostics as a report: styled runs, line by line, in a short form for the popup and a
// long form (Markdown-like headings) for the clipboard. Message thread.
using DiagnosticTextRun = WYNTextRun;
using CPUUsagePtr = std::shared_ptr<const WYNAudioProcessor::CPUUsage>;

// The four styles of the report.
WYNTextStyle diagnosticBaseStyle();
WYNTextStyle diagnosticValueStyle();
WYNTextStyle diagnosticNoteStyle();
WYNTextStyle diagnosticHeadingStyle();

// Fills runs (cleared first) with the report of map and the two loads (either may be empty).
void formatDiagnosticInfo(std::vector<DiagnosticTextRun>& runs, const DiagnosticMap& map, const CPUUsagePtr& dsp,
                          const CPUUsagePtr& gpu, bool forPopup);

// "12.3%", or "Loading..." without a measurement.
juce::String dspLoadText(const WYNAudioProcessor::CPUUsage* usage);
// "23% of the time", "< 1% of the time", or "Loading..." without a measurement: the share of
// time the editor spends drawing its frames, at most 100 %.
juce::String gpuLoadText(const WYNAudioProcessor::CPUUsage* usage);

// The share of time the editor's frames take, in percent: the frames' summed durations over the
// time since the end of the first frame after a restart. Frames run one after another on one
// thread, so the share never exceeds 100 %. Render thread.
class FrameTimeShare
{
public:
    void restart() noexcept { *this = {}; }
    // Whether a share was given since the last restart (a -1 published after it asks for a new start).
    bool measured() const noexcept { return mMeasured; }
    // One frame from start to end (steady-clock nanoseconds); the share so far, or -1 while the
    // window has no length yet (the first frame only opens it).
    double add(std::int64_t start, std::int64_t end) noexcept;

private:
    std::int64_t mWindowStart = -1;
    std::int64_t mBusy = 0;
    bool mMeasured = false;
};
// The latency in milliseconds as shown: whole milliseconds from 1 ms on, below that enough
// decimals to show the first non-zero digit ("11", "0.7", "0.05", "0"); "?" for a figure that
// cannot be computed (no sample rate).
juce::String latencyMillisecondsText(float latencySamples, float sampleRateKHz);

// The texts of all runs in order.
juce::String joinRuns(const std::vector<DiagnosticTextRun>& runs);

// The build identifier: seven lower-case hexadecimal digits fixed when the program is built.
juce::String buildIdentifier();

// The clipboard form of a full map as plain text, handed to the clipboard function.
void copyDiagnosticReport(const DiagnosticMap& fullMap, const CPUUsagePtr& dsp, const CPUUsagePtr& gpu,
                          const std::function<void(const juce::String&)>& clipboard);
