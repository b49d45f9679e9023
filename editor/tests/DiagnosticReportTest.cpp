/*
 * Checks how a diagnostics map and two load figures become the report, in its popup form and its
 * clipboard form. The helpers supply a complete map and usage objects with a chosen mean, and
 * report joins the styled runs into one text for comparison. Further tests take the parts alone:
 * load texts, the share of time spent on frames, latency in milliseconds, run styles and the build
 * identifier. Whole expected texts fix the order of the lines as well as their wording.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "editor/WYNDiagnosticReport.h"

namespace
{
using Usage = WYNAudioProcessor::CPUUsage;

// Only the mean is set, as the load texts are made from it; -1 stands for no measurement yet.
std::shared_ptr<Usage> usage(float mean)
{
    auto u = std::make_shared<Usage>();
    u->mMean.store(mean);
    return u;
}

// A complete map for an engine that runs, so it holds no "engine" key. Its 512 samples at 48 kHz
// are 10.67 ms, which the expected reports show as "11 ms".
DiagnosticMap fullMap()
{
    return {{"architecture", "x86_64"},
            {"version", "3.15.0"},
            {"format", "VST3"},
            {"sampleRate", "48"},
            {"bufferSize", "256"},
            {"channels", "Stereo -> Stereo"},
            {"latency", "512"},
            {"scale", "1.50"},
            {"numFactoryPresets", "120"},
            {"numUserPresets", "0"},
            {"prefsTest", "Passed"},
            {"daw", "Host (qzv_host)"},
            {"setting", "https://tovarine.com/kl52/3.15.0?fb=75"},
            {"model", "Maker Box 1"},
            {"os", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"},
            {"processor", "Some CPU"},
            {"cores", "8"},
            {"preferences", "Dark Mode: Auto\nLanguage: English\n"},
            {"opengl", "llvmpipe (4.5)"}};
}

// Joining drops the styles, so a test that cares about fonts or alignment has to format the runs
// itself.
juce::String report(const DiagnosticMap& map, float dsp, float gpu, bool forPopup)
{
    std::vector<DiagnosticTextRun> runs;
    formatDiagnosticInfo(runs, map, usage(dsp), usage(gpu), forPopup);
    return joinRuns(runs);
}
} // namespace

TEST(DiagnosticReport, LoadTexts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The two texts treat fractions differently. The DSP figure is rounded to one decimal, so 0.99
    // gives "1.0%", while the drawing figure is cut to a whole number, so 99.96 gives "99%" and
    // anything from 0 to below 1 gives "< 1%". Only the drawing figure is capped: 150.2 stays
    // "150.2%" for DSP. Negative and non-finite means count as not measured.
    const std::vector<std::tuple<float, const char*, const char*>> cases{
        // mean, DSP text, drawing text (a share: never above 100 %)
        {-1.0f, "Loading...", "Loading..."},
        {0.0f, "0.0%", "< 1% of the time"},
        {0.04f, "0.0%", "< 1% of the time"},
        {0.7f, "0.7%", "< 1% of the time"},
        {0.99f, "1.0%", "< 1% of the time"},
        {1.0f, "1.0%", "1% of the time"},
        {12.345f, "12.3%", "12% of the time"},
        {23.9f, "23.9%", "23% of the time"},
        {99.96f, "100.0%", "99% of the time"},
        {150.2f, "150.2%", "100% of the time"},
        {nan, "Loading...", "Loading..."},
        {inf, "Loading...", "Loading..."},
        {-0.5f, "Loading...", "Loading..."},
    };
    for (const auto& [mean, dsp, gpu] : cases)
    {
        const auto u = usage(mean);
        EXPECT_EQ(dspLoadText(u.get()), dsp) << mean;
        EXPECT_EQ(gpuLoadText(u.get()), gpu) << mean;
    }
    // A missing usage object reads the same as one without a measurement.
    EXPECT_EQ(dspLoadText(nullptr), "Loading...");
    EXPECT_EQ(gpuLoadText(nullptr), "Loading...");
}

// The frames' share of the time: their summed durations over the time since the first frame
// ended. Slow frames back to back make the whole of the time, never more; idle time between
// frames lowers the share; a restart forgets what came before.
TEST(DiagnosticReport, FrameTimeShareIsAtMostTheWhole)
{
    // Times are whole nanoseconds, so one millisecond is 1000000.
    constexpr std::int64_t ms = 1000000;
    FrameTimeShare share;
    EXPECT_FALSE(share.measured());
    // The result -1 is the value the load texts show as "Loading...". The window opens at this
    // frame's end, at 30 ms, so its own duration is not counted.
    EXPECT_EQ(share.add(0, 30 * ms), -1.0) << "the first frame only opens the window";
    EXPECT_FALSE(share.measured());
    // 30 ms frames back to back: twice a 60 Hz frame each, and still the whole of the time.
    EXPECT_DOUBLE_EQ(share.add(30 * ms, 60 * ms), 100.0);
    // Two counted frames of 30 ms fill the 60 ms since the window opened.
    EXPECT_DOUBLE_EQ(share.add(60 * ms, 90 * ms), 100.0);
    EXPECT_TRUE(share.measured());
    // 15 ms of drawing in the next 60 ms: 75 of 120 ms since the window opened.
    EXPECT_DOUBLE_EQ(share.add(135 * ms, 150 * ms), 62.5);
    // A frame that claims to start before the window opened counts from its opening.
    share.restart();
    EXPECT_FALSE(share.measured());
    EXPECT_EQ(share.add(200 * ms, 210 * ms), -1.0);
    // The window opened at 210 ms, so only 10 of this frame's 15 ms count, out of 10 ms elapsed.
    // Counting all 15 would give 150.
    EXPECT_DOUBLE_EQ(share.add(205 * ms, 220 * ms), 100.0);
    // A frame of no length still moves the time on: 10 ms of drawing in the 20 ms since the
    // opening.
    EXPECT_DOUBLE_EQ(share.add(230 * ms, 230 * ms), 50.0);
}

TEST(DiagnosticReport, LatencyMilliseconds)
{
    // Samples divided by kHz give milliseconds. From 1 ms up the result is rounded to a whole
    // number, so 72 at 48 is 1.5 and reads "2"; below that one significant digit is kept, so 2 at
    // 44.1 is 0.045 and reads "0.05". A rate of zero gives "?" even for zero samples, and no
    // division result is shown.
    const std::vector<std::tuple<float, float, const char*>> cases{
        {512.0f, 48.0f, "11"},  {64.0f, 96.0f, "0.7"},  {2.0f, 44.1f, "0.05"}, {0.0f, 48.0f, "0"},
        {1.0f, 48.0f, "0.02"},  {48.0f, 48.0f, "1"},    {24.0f, 48.0f, "0.5"},  {4800.0f, 48.0f, "100"},
        {72.0f, 48.0f, "2"},    {1.0f, 192.0f, "0.005"}, {44.1f, 44.1f, "1"},   {1.0f, 0.0f, "?"},
        {0.0f, 0.0f, "?"},
    };
    for (const auto& [samples, kHz, text] : cases)
        EXPECT_EQ(latencyMillisecondsText(samples, kHz), text) << samples << " at " << kHz;
}

TEST(DiagnosticReport, PopupForm)
{
    // The build identifier is inserted by a call, as it is not a fixed text.
    const juce::String expected = "KL52 Info\n"
                                  "Architecture: x86_64\n"
                                  "Build: " + buildIdentifier() + "\n"
                                  "Channels: Stereo -> Stereo\n"
                                  "DSP Usage: 12.3%\n"
                                  "Editor Drawing: 23% of the time\n"
                                  "Format: VST3\n"
                                  "HiDPI: 1.50x\n"
                                  "Latency: 512 (11 ms)\n"
                                  "Max Buffer Size: 256\n"
                                  "Version: 3.15.0\n"
                                  "Click to Copy to Clipboard";
    // 12.34 is rounded to "12.3%" and 23.9 cut to "23%", as in the load text cases.
    const juce::String text = report(fullMap(), 12.34f, 23.9f, true);
    EXPECT_EQ(text, expected);
    for (const char* absent : {"DAW: ", "Presets: ", "Sample Rate: ", "Settings: ", "###"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST(DiagnosticReport, AnEngineThatDoesNotRunLeadsBothForms)
{
    DiagnosticMap map = fullMap();
    map["engine"] = "The host's sample rate of 4 kHz is outside the 8 to 800 kHz the plug-in runs at: the input "
                    "passes through unprocessed.";
    for (const bool popup : {true, false})
    {
        const juce::String text = report(map, 1.0f, 1.0f, popup);
        const juce::String line = "Audio Engine: " + map.at("engine") + "\n";
        // This has to hold for the comparison below to mean anything: indexOf gives -1 for a
        // missing line, which would count as coming first.
        EXPECT_TRUE(text.contains(line)) << text;
        EXPECT_LT(text.indexOf(line), text.indexOf("Architecture: "));
    }
    // Without the key the line is left out altogether, not shown with a question mark like other
    // missing values.
    EXPECT_FALSE(report(fullMap(), 1.0f, 1.0f, true).contains("Audio Engine"));
}

TEST(DiagnosticReport, ClipboardForm)
{
    // Compared with the popup, this form marks its headings with "#", adds the host, presets,
    // sample rate and settings lines and three sections, and ends with a newline. The preference
    // text already ends its lines itself and is placed as it is.
    const juce::String expected = "# KL52 Info\n"
                                  "Architecture: x86_64\n"
                                  "Build: " + buildIdentifier() + "\n"
                                  "Channels: Stereo -> Stereo\n"
                                  "DSP Usage: Loading...\n"
                                  "Editor Drawing: < 1% of the time\n"
                                  "DAW: Host (qzv_host)\n"
                                  "Format: VST3\n"
                                  "HiDPI: 1.50x\n"
                                  "Latency: 512 (11 ms)\n"
                                  "Max Buffer Size: 256\n"
                                  "Presets: 120 (Factory), 0 (User)\n"
                                  "Version: 3.15.0\n"
                                  "Sample Rate: 48 kHz\n"
                                  "Settings: https://tovarine.com/kl52/3.15.0?fb=75\n"
                                  "\n"
                                  "### System Info\n"
                                  "Model: Maker Box 1\n"
                                  "OS: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                                  "Processor: Some CPU\n"
                                  "Processor Cores: 8\n"
                                  "OpenGL: llvmpipe (4.5)\n"
                                  "\n"
                                  "### Preferences\n"
                                  "Dark Mode: Auto\n"
                                  "Language: English\n"
                                  "\n"
                                  "### Tests\n"
                                  "Prefs Test: Passed\n";
    // The first mean is unmeasured and the second below 1, so both special load texts appear in
    // the expected report.
    const juce::String text = report(fullMap(), -1.0f, 0.7f, false);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(text.contains("Click to Copy to Clipboard"));
}

TEST(DiagnosticReport, MissingKeysShowAQuestionMarkAndDropTheLatencyLine)
{
    DiagnosticMap map = fullMap();
    // The latency key stays in the map, yet its line must go: without a sample rate the samples
    // cannot be turned into milliseconds.
    for (const char* key : {"channels", "scale", "numFactoryPresets", "numUserPresets", "sampleRate"})
        map.erase(key);
    const juce::String text = report(map, 1.0f, 1.0f, false);
    EXPECT_TRUE(text.contains("Channels: ?\n"));
    EXPECT_TRUE(text.contains("HiDPI: ?x\n"));
    EXPECT_TRUE(text.contains("Presets: ? (Factory), ? (User)\n"));
    EXPECT_TRUE(text.contains("Sample Rate: ? kHz\n"));
    EXPECT_FALSE(text.contains("Latency: "));

    // The opposite case: the rate is known and the latency itself is missing, checked in the popup
    // form.
    map = fullMap();
    map.erase("latency");
    EXPECT_FALSE(report(map, 1.0f, 1.0f, true).contains("Latency: "));
    // An empty map still gives a whole report.
    const juce::String empty = report({}, -1.0f, -1.0f, false);
    EXPECT_TRUE(empty.startsWith("# KL52 Info\nArchitecture: ?\n"));
    EXPECT_TRUE(empty.endsWith("Prefs Test: ?\n"));
}

TEST(DiagnosticReport, LinesCarryTheirStyles)
{
    std::vector<DiagnosticTextRun> runs;
    formatDiagnosticInfo(runs, fullMap(), usage(1.0f), usage(1.0f), true);
    // The fixed indices used below need these runs to exist, so the test stops here if they do
    // not.
    ASSERT_GE(runs.size(), 5u);
    // Title: centred italic heading.
    EXPECT_EQ(runs[0].mText, "KL52 Info\n");
    EXPECT_EQ(runs[0].mStyle.mFontId, 1);
    EXPECT_EQ(runs[0].mStyle.mAlignment, 1);
    // A key line: regular label, bold value, regular newline, all left-aligned at 14.
    EXPECT_EQ(runs[1].mText, "Architecture: ");
    EXPECT_EQ(runs[1].mStyle.mFontId, 0);
    EXPECT_EQ(runs[2].mText, "x86_64");
    EXPECT_EQ(runs[2].mStyle.mFontId, 2);
    EXPECT_EQ(runs[3].mText, "\n");
    // Label, value and newline are separate runs and may differ only in font; size, colour and
    // alignment are the same for all three.
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(runs[std::size_t(i)].mStyle.mAlignment, 0);
        EXPECT_EQ(runs[std::size_t(i)].mStyle.mSize, 14.0f);
        EXPECT_EQ(runs[std::size_t(i)].mStyle.mColour, 0xff000000u);
    }
    // The latency note is italic; the closing line a heading without a newline.
    const auto note = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.mText == " (11 ms)"; });
    // Stops before the iterator is used, since reading through end() is undefined.
    ASSERT_NE(note, runs.end());
    EXPECT_EQ(note->mStyle.mFontId, 1);
    EXPECT_EQ(note->mStyle.mAlignment, 0);
    EXPECT_EQ(runs.back().mText, "Click to Copy to Clipboard");
    EXPECT_EQ(runs.back().mStyle.mAlignment, 1);
}

TEST(DiagnosticReport, BuildIdentifierIsSevenLowerCaseHexDigits)
{
    const juce::String id = buildIdentifier();
    // The length is checked on its own because containsOnly is also true for an empty string.
    EXPECT_EQ(id.length(), 7);
    EXPECT_TRUE(id.containsOnly("0123456789abcdef")) << id;
}

TEST(DiagnosticReport, CopyHandsTheClipboardFormToTheClipboard)
{
    juce::String clipboard;
    // The count shows that the text is handed over once and whole, not piece by piece.
    int calls = 0;
    copyDiagnosticReport(fullMap(), usage(5.0f), usage(2.0f), [&](const juce::String& text) {
        clipboard = text;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    // The copied text must equal the clipboard form built from the same map and means, so the two
    // paths cannot drift apart.
    EXPECT_EQ(clipboard, report(fullMap(), 5.0f, 2.0f, false));
    EXPECT_TRUE(clipboard.startsWith("# KL52 Info\n"));
    EXPECT_TRUE(clipboard.endsWith("Prefs Test: Passed\n"));
}
