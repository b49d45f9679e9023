/*
 * Turns a diagnostic map and two load measurements into a list of styled text runs.
 * formatDiagnosticInfo lays down the lines in a fixed order through a small writer, which supplies
 * "?" for keys the map lacks; the popup draws the runs, while the clipboard form joins their texts
 * and drops the styles. The loads are read when the report is formatted, not when the map is
 * collected, so one map can be formatted again with fresh figures. The share of time spent on
 * drawing is computed separately, frame by frame.
 */
#include "editor/WYNDiagnosticReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/NumberText.h"
#include "productdef/WYProductConstants.h"

#ifndef QZV_BUILD_ID
#error "QZV_BUILD_ID (seven hexadecimal digits) comes from the build"
#endif

namespace
{
// Holds references to the caller's runs and map, so it must not outlive the call that creates it.
class ReportWriter
{
public:
    ReportWriter(std::vector<DiagnosticTextRun>& runs, const DiagnosticMap& map) : mRuns(runs), mMap(map) {}

    juce::String value(const char* key) const
    {
        // A missing key gives "?", but a key present with an empty text stays empty. The map is
        // const, so operator[], which would insert the key, is not an option.
        const auto found = mMap.find(key);
        return found != mMap.end() ? found->second : juce::String("?");
    }
    bool has(const char* key) const { return mMap.count(key) != 0; }

    void run(const juce::String& text, const WYNTextStyle& style) { mRuns.push_back({text, style}); }
    void heading(const juce::String& text) { run(text + "\n", diagnosticHeadingStyle()); }
    // One line is three runs: label, value and line end. The newline is a run of its own in the
    // base style and so stays out of the value's style.
    void keyLine(const juce::String& label, const juce::String& text)
    {
        run(label, diagnosticBaseStyle());
        run(text, diagnosticValueStyle());
        run("\n", diagnosticBaseStyle());
    }
    void blank() { run("\n", diagnosticBaseStyle()); }

private:
    std::vector<DiagnosticTextRun>& mRuns;
    const DiagnosticMap& mMap;
};

juce::String fixed(double value, int decimals)
{
    return juce::String(qzv::numbers::fixed(value, decimals)); // a point in every locale
}
} // namespace

WYNTextStyle diagnosticBaseStyle()
{
    return WYNTextStyle(0, 0xff000000, 0, 0xff111111, 0, 14.0f);
}

WYNTextStyle diagnosticValueStyle()
{
    return WYNTextStyle(2, 0xff000000, 0, 0xff111111, 0, 14.0f);
}

WYNTextStyle diagnosticNoteStyle()
{
    return WYNTextStyle(1, 0xff000000, 0, 0xff111111, 0, 14.0f);
}

WYNTextStyle diagnosticHeadingStyle()
{
    return WYNTextStyle(1, 0xff000000, 1, 0xff111111, 0, 14.0f);
}

juce::String dspLoadText(const WYNAudioProcessor::CPUUsage* usage)
{
    // The mean is loaded once into a local, so the figure that is tested is also the one shown
    // even if another thread publishes a new one meanwhile. No usage object counts as -1, the mark
    // for no measurement.
    const float value = usage != nullptr ? usage->mMean.load() : -1.0f;
    // A NaN or infinite mean is no measurement either.
    if (!(value >= 0.0f) || !std::isfinite(value))
        return "Loading...";
    // There is no upper limit here, unlike in gpuLoadText: a mean of 130 reads "130.0%".
    return fixed(double(value), 1) + "%";
}

juce::String gpuLoadText(const WYNAudioProcessor::CPUUsage* usage)
{
    const float value = usage != nullptr ? usage->mMean.load() : -1.0f;
    if (!(value >= 0.0f) || !std::isfinite(value))
        return "Loading...";
    // Rounded down after the limit of 100: 23.9 gives "23%", 130 gives "100%", and everything
    // below 1, including 0, gives "< 1%".
    const double whole = std::floor(std::min(double(value), 100.0));
    return (whole < 1.0 ? juce::String("< 1%") : juce::String(int64_t(whole)) + "%") + " of the time";
}

// For example, after a restart add(100, 200) opens the window at 200 and returns -1. Then add(250,
// 300) has 50 busy out of a span of 100 and returns 50.
double FrameTimeShare::add(std::int64_t start, std::int64_t end) noexcept
{
    // A negative start marks a window not yet open, so the times passed in must not be negative.
    if (mWindowStart < 0)
    {
        mWindowStart = end;
        return -1.0;
    }
    // A frame that began before the window opened counts from its opening.
    mBusy += std::max<std::int64_t>(end - std::max(start, mWindowStart), 0);
    // The span is 0 when a frame ends at the very moment the window opened; returning here avoids
    // the division by zero.
    const std::int64_t span = end - mWindowStart;
    if (span <= 0)
        return -1.0;
    mMeasured = true;
    return std::min(100.0 * double(mBusy) / double(span), 100.0);
}

juce::String latencyMillisecondsText(float latencySamples, float sampleRateKHz)
{
    // Samples divided by kHz are milliseconds already: 512 / 44.1 is about 11.6 and shows as "12".
    // A rate of 0 gives infinity or NaN, which the next test turns into "?".
    const float ms = latencySamples / sampleRateKHz;
    if (!std::isfinite(ms))
        return "?";
    if (ms > 0.0f && ms < 1.0f)
    {
        // The negated logarithm, rounded up, is the place of the first non-zero digit: for 0.05 it
        // is about 1.3, so two decimals; for 0.7 about 0.15, so one.
        const int decimals = int(std::ceil(-std::log10(ms)));
        if (decimals > 0)
            return fixed(double(ms), decimals);
    }
    return juce::String(int64_t(std::llround(double(ms))));
}

juce::String joinRuns(const std::vector<DiagnosticTextRun>& runs)
{
    juce::String text;
    for (const auto& run : runs)
        text << run.mText;
    return text;
}

juce::String buildIdentifier()
{
    return QZV_BUILD_ID;
}

void formatDiagnosticInfo(std::vector<DiagnosticTextRun>& runs, const DiagnosticMap& map, const CPUUsagePtr& dsp,
                          const CPUUsagePtr& gpu, bool forPopup)
{
    // The popup passes the same vector at every repaint; without clearing, each report would be
    // appended to the last.
    runs.clear();
    ReportWriter w(runs, map);
    const juce::String shortName = juce::String::fromUTF8(productName.c_str());
    w.heading(forPopup ? shortName + " Info" : "# " + shortName + " Info");
    // These two keys exist only when there is a problem, so their lines are dropped when absent
    // instead of showing "?".
    if (w.has("engine"))
        w.keyLine("Audio Engine: ", w.value("engine"));
    if (w.has("preferenceFiles"))
        w.keyLine("Preferences: ", w.value("preferenceFiles"));
    w.keyLine("Architecture: ", w.value("architecture"));
    w.keyLine("Build: ", buildIdentifier());
    w.keyLine("Channels: ", w.value("channels"));
    w.keyLine("DSP Usage: ", dspLoadText(dsp.get()));
    w.keyLine("Editor Drawing: ", gpuLoadText(gpu.get()));
    if (!forPopup)
        w.keyLine("DAW: ", w.value("daw"));
    w.keyLine("Format: ", w.value("format"));
    w.keyLine("HiDPI: ", w.value("scale") + "x");
    // The milliseconds need both figures. If either is missing the whole line goes, while the
    // other audio lines stay and show "?".
    if (w.has("sampleRate") && w.has("latency"))
    {
        const juce::String latency = w.value("latency");
        w.run("Latency: ", diagnosticBaseStyle());
        w.run(latency, diagnosticValueStyle());
        w.run(" (" + latencyMillisecondsText(latency.getFloatValue(), w.value("sampleRate").getFloatValue()) + " ms)",
              diagnosticNoteStyle());
        w.run("\n", diagnosticBaseStyle());
    }
    w.keyLine("Max Buffer Size: ", w.value("bufferSize"));
    if (!forPopup)
        w.keyLine("Presets: ", w.value("numFactoryPresets") + " (Factory), " + w.value("numUserPresets") + " (User)");
    w.keyLine("Version: ", w.value("version"));
    // The popup form ends here, with no line break after the last text.
    if (forPopup)
    {
        w.run("Click to Copy to Clipboard", diagnosticHeadingStyle());
        return;
    }
    w.keyLine("Sample Rate: ", w.value("sampleRate") + " kHz");
    w.keyLine("Settings: ", w.value("setting"));
    w.blank();
    w.heading("### System Info");
    w.keyLine("Model: ", w.value("model"));
    w.keyLine("OS: ", w.value("os"));
    w.keyLine("Processor: ", w.value("processor"));
    w.keyLine("Processor Cores: ", w.value("cores"));
    w.keyLine("OpenGL: ", w.value("opengl"));
    w.blank();
    w.heading("### Preferences");
    // The preference text brings a line break after each entry, so none is added; the blank that
    // follows makes the empty line.
    w.run(w.value("preferences"), diagnosticBaseStyle());
    w.blank();
    w.heading("### Tests");
    w.keyLine("Prefs Test: ", w.value("prefsTest"));
}

// Expects the full map: with the brief one the lines on host, settings, system and preferences
// would show "?". An empty clipboard function means that nothing is handed over.
void copyDiagnosticReport(const DiagnosticMap& fullMap, const CPUUsagePtr& dsp, const CPUUsagePtr& gpu,
                          const std::function<void(const juce::String&)>& clipboard)
{
    std::vector<DiagnosticTextRun> runs;
    formatDiagnosticInfo(runs, fullMap, dsp, gpu, false);
    if (clipboard)
        clipboard(joinRuns(runs));
}
