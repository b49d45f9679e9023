#pragma once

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
// "23%", "< 1%", or "Loading..." without a measurement.
juce::String gpuLoadText(const WYNAudioProcessor::CPUUsage* usage);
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
