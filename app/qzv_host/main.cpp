// qzv_host: a command-line host for VST3 and LV2 plug-ins. It loads one plug-in, sets parameters,
// processes a WAV file, saves and loads state, lists parameters and measures processing cost.

#include "app/qzv_host/AudioFileCheck.h"
#include "app/qzv_host/EditorSession.h"
#include "app/qzv_host/PluginHost.h"
#include "platform/NumberText.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>


namespace
{

using namespace qzv::host;

// Runs one plug-in once, as the command line asks, in a single pass. The parse function fills an
// Options value without touching any plug-in; run then checks the named files, prepares the
// display and JUCE, loads the plug-in into a PluginHost and takes the requested actions in a fixed
// order, whatever order the options came in. The editor part is handed to runEditor, which drives
// an EditorSession on that same host. Failures travel upwards as an optional Failure, empty on
// success, and the first one ends the run with its code as the exit code.
constexpr const char* usageText =
    R"(usage: qzv_host PLUGIN [options]

PLUGIN is a VST3 bundle (.vst3), an LV2 bundle (.lv2 directory) or the URI of an installed LV2
plug-in (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2).

Options, applied in this order:
  --rate HZ            sample rate when there is no input file, any from 1 Hz to 10 MHz,
                       whole or not (default 48000)
  --block N            block size in samples (default 512)
  --bpm BPM            host tempo; the transport plays from 0 in 4/4 (default 120)
  --load-state FILE    load a state saved by --save-state into the new instance
  --set ID=VALUE       set a parameter (repeatable). ID is the plug-in's parameter id or its
                       exact name; VALUE is normalised, 0 to 1.
  --value ID=VALUE     set a parameter to VALUE in its own unit (repeatable; a choice by its
                       number). Formats normalise differently (LV2 over the declared plain
                       range), so this sets the same value in every format.
  --automate SAMPLE:ID=VALUE
                       set a parameter (normalised, as --set) from this sample of the file's
                       processing on, as a host's automation: the block that holds the sample
                       ends before it (repeatable); with --play, with the block that holds it
  --midi SAMPLE:HEX    send a MIDI message (its bytes in hexadecimal, e.g. B0077F for controller
                       7 at 127, E07F7F for the highest pitch bend) with the block that holds
                       this sample, counted from the first sample processed (repeatable)
  --in FILE            process this audio file (WAV, AIFF, FLAC) at its own rate...
  --out FILE           ...into this 32-bit float WAV file (both or neither)
  --tail SECONDS       process this much silence after the input (default 0)
  --info               print name, format, channels, latency and parameter count
  --list               print the parameters: id, name, normalised value, value text (tabs);
                       not a VST3's hidden MIDI-mapping parameters ("MIDI CC c|n"), which
                       --info counts
  --save-state FILE    save the state (after setting and processing)
  --bench SECONDS      measure the CPU time per second of audio on stereo noise, with the
                       plug-in in real-time mode (otherwise it runs offline); prints the mean
                       and the fastest fifth of the run
  --bench-silence SECONDS
                       with --bench: measure silence instead, after this much of the noise
                       and then silence until the output has been exactly zero for 10 s (at
                       most 20 minutes); also prints when the output became zero (-1: never)
  --editor-screenshot FILE
                       open the plug-in's editor in a window (needs an X display), play the
                       plug-in in real time meanwhile, let the editor render for
                       --editor-frames ticks and until its picture settles, and save the
                       window as the X server shows it as a PNG; prints "editor WIDTHxHEIGHT
                       FILE"
  --editor-frames N    ticks of 16 ms the editor renders before a screenshot (default 60)
  --editor-step STEP   a further editor step (repeatable, run in order after the screenshot
                       or, without one, after opening the editor): wait:MS, settle:MS (wait
                       at most MS until the window's picture stops changing), set:ID=VALUE
                       (normalised, as the host's automation), shot:FILE, first:FILE (the
                       first picture the window shows, taken as it appears), close (prints
                       "editor closed in MS ms"), open,
                       cycle:N (close and open again N times, a few frames each), cpu:MS (wait
                       and print the process's CPU time meanwhile, all threads, as cores and
                       per kind of thread: "editor cpu CORES cores ..."), real input
                       through the X server: click:X,Y and rclick:X,Y (left and right
                       button at a point of the window), move:X,Y (the pointer there, no
                       button), key:NAME (an X key name such as Return or Menu), type:TEXT
                       (printable ASCII, with Shift where the keyboard needs it); midi:HEX
                       (a MIDI message in --midi's bytes, sent with the next block, as a
                       controller played live), value:ID (prints "editor value ID NAME
                       NORMALISED TEXT", tabs between, as the host reads it then),
                       screen:FILE (the whole screen with the menus the editor opened, as
                       a PNG; prints "screen FILE windows" and X,Y,WxH of each window shown
                       besides the editor's, bottom first)
  --editor-input SOURCE
                       what plays while the editor is open: an audio file at the host's rate,
                       looped, "silence", or "none" (no audio thread: the plug-in is not
                       processed at all; default: a decaying tone burst every half second)
  --editor-transport STATE
                       "playing" (default) or "stopped": a stopped transport keeps its
                       position while the blocks go on
  --play SECONDS       play this much of a test signal (a decaying tone burst every half
                       second) through the plug-in in real-time mode, as fast as it goes;
                       prints the blocks, the peaks of input and output, the count of
                       samples that are not finite and the longest block in ms, in wall
                       time and in the processing thread's CPU time
  --locale NAME        set the process's locale (setlocale(LC_ALL, NAME)) before the plug-in
                       loads, as hosts built on Qt do from the user's environment (for
                       example de_DE.UTF-8, with a decimal comma); qzv_host's own output
                       keeps a decimal point. Give the environment the same locale
                       (LC_ALL=NAME), as a user's session does: JUCE sets the process's
                       locale from the environment again when an editor asks for the
                       system's language
  -h, --help           print this text

Exit codes: 0 success, 2 bad usage, 3 missing file, 4 plug-in not found or not loadable,
5 unknown parameter or bad value, 6 audio or state file error (also a damaged state file).
)";

// Filled by parse and read by run and runEditor. The defaults double as "not given": an empty
// string, a default juce::File or a duration of 0 means that the action is skipped, so a new
// option needs a default which a given value can't equal.
struct Options
{
    juce::String plugin;
    // Replaced by the input file's own rate when there is one, so code that runs after the reader
    // is opened can take this as the rate the plug-in is loaded with.
    double rate = 48000.0;
    int block = 512;
    double bpm = 120.0;
    juce::StringArray sets;  // "--set" and "--value", in order, the latter marked with a leading '='
    std::vector<std::pair<juce::int64, juce::MidiMessage>> midi;
    // The sample number and the "ID=VALUE" text after it. The text stays unparsed here and goes to
    // the host once the plug-in is loaded, since its parameters aren't known before.
    std::vector<std::pair<juce::int64, juce::String>> automation;
    // Each is compared with a default juce::File to see whether its option was given. Input and
    // output are either both set or both unset once parse has succeeded.
    juce::File input, output, loadState, saveState;
    double tailSeconds = 0.0;
    double benchSeconds = 0.0;
    // Has an effect only together with benchSeconds: run passes it to the measurement, which is
    // not started while benchSeconds is 0.
    double benchSilenceAfter = 0.0;
    double playSeconds = 0.0;
    bool info = false, list = false;
    juce::File editorShot;
    // Waiting time before the screenshot in ticks of 16 ms, so the default of 60 is 960 ms.
    // Without a screenshot it is not used.
    int editorFrames = 60;
    juce::StringArray editorSteps;
    // Can also be "none", which starts no audio at all. A file is kept as a full path, made by
    // parse from the working directory, so the two words can't be confused with a file of that
    // name.
    juce::String editorInput;  // empty: tone bursts; "silence"; or a file
    bool transportPlaying = true;
    juce::String locale;  // empty: the "C" locale every program starts in
};

// Hands the failure's code back so that run can print and leave in one statement. The message goes
// to standard error, which keeps standard output to the results a script may read.
int report(const Failure& f)
{
    std::cerr << "qzv_host: " << f.message << '\n';
    return f.code;
}

// An audio file whose header claims more audio than the file holds is refused before any reader
// sees it (see AudioFileCheck.h).
std::optional<Failure> checkAudioFile(const juce::File& file)
{
    // A stream of its own, separate from the one the format reader opens later, so reading here
    // doesn't move that reader's position.
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return Failure{exitAudioError, "cannot read the audio file " + file.getFullPathName().toStdString()};
    // At most the first 65536 bytes are read, and a shorter file is read whole: a 1000-byte file
    // gives a head of 1000 bytes. The size is limited before the memory is allocated, so a huge
    // file costs no more than that.
    std::string head(std::size_t(std::min<juce::int64>(in.getTotalLength(), 1 << 16)), '\0');
    // A short read counts as a failure, because the rest of the head would still be the zero bytes
    // it was filled with and would be checked as if they came from the file.
    if (in.read(head.data(), int(head.size())) != int(head.size()))
        return Failure{exitAudioError, "cannot read the audio file " + file.getFullPathName().toStdString()};
    // The check gets the file's real length beside the head, since the head alone can't show
    // whether the audio it announces is there.
    if (const auto problem = checkAudioFileHeader(head, uint64_t(in.getTotalLength())))
        return Failure{exitAudioError, "the audio file " + file.getFullPathName().toStdString() + " is damaged: " + *problem};
    return std::nullopt;
}

// "SAMPLE:HEX": one whole MIDI message (a status byte and as many data bytes as it takes).
bool parseMidi(const juce::String& text, std::pair<juce::int64, juce::MidiMessage>& out)
{
    // Split at the first colon: "4800:B0077F" gives "4800" and "B0077F". Spaces are dropped from
    // the hexadecimal part only, so "B0 07 7F" is accepted as well.
    const auto sampleText = text.upToFirstOccurrenceOf(":", false, false);
    const auto hex = text.fromFirstOccurrenceOf(":", false, false).removeCharacters(" ");
    // The limit of 15 digits keeps the sample number well inside 64 bits. An even count of at most
    // 6 digits means one to three whole bytes, which is what the array below holds. Digits only
    // also rules out a negative sample.
    if (!text.containsChar(':') || sampleText.isEmpty() || !sampleText.containsOnly("0123456789") ||
        sampleText.length() > 15 || hex.isEmpty() || hex.length() % 2 != 0 || hex.length() > 6 ||
        !hex.containsOnly("0123456789abcdefABCDEF"))
        return false;
    juce::uint8 bytes[3] = {};
    const int size = hex.length() / 2;
    // Two digits make one byte: for "B0077F" the size is 3 and the bytes are B0, 07 and 7F.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<juce::uint8>(hex.substring(2 * i, 2 * i + 2).getHexValue32());
    // The first byte must be a channel message's status, 80 to EF, so system messages from F0 on
    // are refused. The length must match exactly: C005 passes, as a program change has one data
    // byte, while B007 fails because a controller needs two.
    if (bytes[0] < 0x80 || bytes[0] >= 0xF0 || juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]) != size)
        return false;
    // Data bytes have their top bit clear. A value from 80 on would be read as the status of
    // another message.
    for (int i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            return false;
    // The output is written only after all checks, so a refused text leaves the caller's pair as
    // it was.
    out = {sampleText.getLargeIntValue(), juce::MidiMessage(bytes, size)};
    return true;
}

// Accepts a number from low to high, both included. The output is assigned only on success, which
// lets callers pass a field of Options directly and keep its default otherwise.
bool parseNumber(const juce::String& text, double low, double high, double& out)
{
    const auto v = qzv::numbers::wholeNumber(text.toRawUTF8()); // a point in every locale
    // Written as a negated "inside the range" so that NaN is refused too: both comparisons are
    // false for it, whereas a test for "below low or above high" would let it through.
    if (!v || !(*v >= low && *v <= high))
        return false;
    out = *v;
    return true;
}

// Reads the arguments from left to right and stops at the first error. A help option also ends it
// at once, with help set and no failure, so what follows it is not read and the checks after the
// loop are skipped. The options may be partly filled then, and callers must not use them after a
// failure or a request for help.
std::optional<Failure> parse(int argc, char** argv, Options& o, bool& help)
{
    // Relative paths are taken from the working directory, while an absolute path passes through
    // getChildFile unchanged.
    auto file = [](const juce::String& path) {
        return juce::File::getCurrentWorkingDirectory().getChildFile(path);
    };
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::CharPointer_UTF8(argv[i]);
        if (arg == "-h" || arg == "--help")
        {
            help = true;
            return std::nullopt;
        }
        // Anything that doesn't begin with two dashes is the plug-in, a path or a URI alike, and
        // it may stand before, between or after the options.
        if (!arg.startsWith("--"))
        {
            if (o.plugin.isNotEmpty())
                return Failure{exitUsage, "more than one plug-in given: " + arg.toStdString()};
            o.plugin = arg;
            continue;
        }
        // The two options that take no value. Another one must be added here as well as below, or
        // it would be refused as unknown.
        const bool flag = arg == "--info" || arg == "--list";
        // An option has to be in this table and also have a branch in the chain below. Without the
        // entry it is refused before its branch is reached; without the branch it ends in the
        // final else.
        static const juce::StringArray valued = {"--set",  "--value", "--automate", "--midi", "--in",  "--out",  "--load-state",
                                                 "--save-state", "--rate", "--block", "--bpm", "--tail", "--bench",
                                                 "--bench-silence", "--play",
                                                 "--editor-screenshot", "--editor-frames", "--editor-step",
                                                 "--editor-input", "--editor-transport", "--locale"};
        if (!flag && !valued.contains(arg))
            return Failure{exitUsage, "unknown option " + arg.toStdString()};
        // Must come before the value is fetched, as the next line advances i and reads argv there.
        if (!flag && i + 1 >= argc)
            return Failure{exitUsage, arg.toStdString() + " needs a value"};
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // dashes. Advancing i here keeps the loop from reading it again as an option.
        const juce::String value = flag ? juce::String() : juce::String(juce::CharPointer_UTF8(argv[++i]));
        double number = 0.0;
        auto bad = [&] { return Failure{exitUsage, "bad value for " + arg.toStdString() + ": " + value.toStdString()}; };

        if (arg == "--info")
            o.info = true;
        else if (arg == "--list")
            o.list = true;
        else if (arg == "--set")
            o.sets.add(value);
        else if (arg == "--value")
            o.sets.add("=" + value);
        else if (arg == "--automate")
        {
            // A missing colon gives -1 and an empty sample gives 0, and the test for colon <= 0
            // refuses both. For "48000:Gain=0.5" the colon is at 5, the sample is 48000 and the
            // assignment is "Gain=0.5", which the host looks at after loading. Later colons stay
            // part of the assignment.
            const int colon = value.indexOfChar(':');
            const juce::String sample = value.substring(0, colon);
            if (colon <= 0 || !sample.containsOnly("0123456789") || sample.length() > 15)
                return bad();
            o.automation.emplace_back(sample.getLargeIntValue(), value.substring(colon + 1));
        }
        else if (arg == "--midi")
        {
            std::pair<juce::int64, juce::MidiMessage> event;
            if (!parseMidi(value, event))
                return bad();
            o.midi.push_back(event);
        }
        else if (arg == "--in")
            o.input = file(value);
        else if (arg == "--out")
            o.output = file(value);
        else if (arg == "--load-state")
            o.loadState = file(value);
        else if (arg == "--save-state")
            o.saveState = file(value);
        else if (arg == "--rate")
        {
            if (!parseNumber(value, 1.0, 10000000.0, o.rate))
                return bad();
        }
        else if (arg == "--block")
        {
            // Read as a floating-point number and then required to equal its floor, so 512 passes
            // and 512.5 is refused. The range is tested first, which makes the cast to int below
            // exact.
            if (!parseNumber(value, 1.0, 65536.0, number) || number != std::floor(number))
                return bad();
            o.block = static_cast<int>(number);
        }
        else if (arg == "--bpm")
        {
            if (!parseNumber(value, 1.0, 1000.0, o.bpm))
                return bad();
        }
        else if (arg == "--tail")
        {
            // Zero is allowed here, unlike for the durations below, because no tail is a
            // meaningful request and equals the default.
            if (!parseNumber(value, 0.0, 3600.0, o.tailSeconds))
                return bad();
        }
        else if (arg == "--bench")
        {
            // The lower limit is above zero because run takes 0 as "no measurement"; a 0 let
            // through here would silently do nothing.
            if (!parseNumber(value, 0.01, 3600.0, o.benchSeconds))
                return bad();
        }
        else if (arg == "--bench-silence")
        {
            if (!parseNumber(value, 0.01, 3600.0, o.benchSilenceAfter))
                return bad();
        }
        else if (arg == "--play")
        {
            if (!parseNumber(value, 0.001, 3600.0, o.playSeconds))
                return bad();
        }
        else if (arg == "--editor-screenshot")
            o.editorShot = file(value);
        else if (arg == "--editor-frames")
        {
            if (!parseNumber(value, 1.0, 100000.0, number) || number != std::floor(number))
                return bad();
            o.editorFrames = static_cast<int>(number);
        }
        else if (arg == "--editor-step")
        {
            // Kinds that end in a colon need some text after it, so "wait:" alone is refused. Only
            // the form is checked at this point, except for MIDI; the text is read when the step
            // runs. A new kind needs an entry here and a branch in runEditor, since a step without
            // a branch would pass through there with no effect.
            static const juce::StringArray kinds = {"wait:", "settle:", "set:",    "shot:", "first:", "cycle:",
                                                    "cpu:",  "click:",  "rclick:", "key:", "type:"};
            // Live MIDI, a parameter's value and pointer motion while the editor is open.
            static const juce::StringArray liveKinds = {"midi:", "value:", "move:", "screen:"};
            // A MIDI step is checked now so that a bad message ends the run before the plug-in is
            // loaded. The parser wants a sample number, so "0:" is put in front: "midi:B0077F" is
            // checked as "0:B0077F".
            for (const auto& k : liveKinds)
                if (value.startsWith(k) && value.length() > k.length())
                {
                    std::pair<juce::int64, juce::MidiMessage> event;
                    if (k == "midi:" && !parseMidi("0:" + value.substring(k.length()), event))
                        return bad();
                }
            // These two steps take no argument and must match exactly.
            bool known = value == "close" || value == "open";
            for (const auto& k : kinds)
                known = known || (value.startsWith(k) && value.length() > k.length());
            for (const auto& k : liveKinds)
                known = known || (value.startsWith(k) && value.length() > k.length());
            if (!known)
                return bad();
            o.editorSteps.add(value);
        }
        else if (arg == "--editor-input")
            o.editorInput = value == "silence" || value == "none" ? value : file(value).getFullPathName();
        else if (arg == "--editor-transport")
        {
            if (value != "playing" && value != "stopped")
                return bad();
            o.transportPlaying = value == "playing";
        }
        else if (arg == "--locale")
            o.locale = value;
        else
            return Failure{exitUsage, "unknown option " + arg.toStdString()};
    }
    // These checks wait until all arguments are read, because the options may come in any order.
    if (o.plugin.isEmpty())
        return Failure{exitUsage, "no plug-in given"};
    // Tested before the plug-in is loaded, so a mistyped name costs no start-up time. Whether the
    // file holds usable audio is found out later, in runEditor.
    if (o.editorInput.isNotEmpty() && o.editorInput != "silence" && o.editorInput != "none" && !juce::File(o.editorInput).existsAsFile())
        return Failure{exitMissingFile, "no such input file: " + o.editorInput.toStdString()};
    // Each side says "not given", so they differ only when exactly one of the two options was
    // used.
    if ((o.input == juce::File()) != (o.output == juce::File()))
        return Failure{exitUsage, "--in and --out go together"};
    return std::nullopt;
}

// Opens the editor with audio running, then runs the screenshot and the steps in order.
std::optional<Failure> runEditor(PluginHost& host, const Options& o, juce::AudioFormatManager& formats)
{
    // The length of one tick, which turns the count given with --editor-frames into a waiting
    // time.
    const int tickMs = 16;
    // An empty option sets no loop and leaves the host's own test signal, "silence" sets an empty
    // buffer, and a file is loaded whole into memory. With "none" no loop is set either, and the
    // audio is not started further down.
    if (o.editorInput == "silence")
        host.setLiveLoop({});
    else if (o.editorInput.isNotEmpty() && o.editorInput != "none")
    {
        if (auto f = checkAudioFile(juce::File(o.editorInput)))
            return f;
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(o.editorInput)));
        // The upper limit is 268435456 samples per channel, about 93 minutes at 48000 Hz. It also
        // keeps the length inside an int, which the buffer's size is converted to below.
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 28))
            return Failure{exitAudioError, "not a readable audio file: " + o.editorInput.toStdString()};
        // The loop is played without conversion, so another rate would change its pitch and speed.
        // The rate compared with is the input file's when --in was given, and otherwise the one
        // from --rate.
        if (reader->sampleRate != o.rate)
            return Failure{exitUsage, "the editor's input is not at the host's rate: " + o.editorInput.toStdString()};
        juce::AudioBuffer<float> loop(int(std::max(1u, reader->numChannels)), int(reader->lengthInSamples));
        if (!reader->read(&loop, 0, loop.getNumSamples(), 0, true, true))
            return Failure{exitAudioError, "reading the editor's input failed: " + o.editorInput.toStdString()};
        host.setLiveLoop(std::move(loop));
    }
    // The loop and the transport state are set before the audio starts, so the first block played
    // already has them.
    host.setTransportPlaying(o.transportPlaying);
    EditorSession session(host);
    // Starts before the editor is opened, so the plug-in is already being processed when its
    // window appears.
    if (o.editorInput != "none")
        session.startAudio();
    // Prints the line with the size and path only after the picture was saved, so a script that
    // sees the line can open the file.
    auto shot = [&](const juce::File& png) -> std::optional<Failure> {
        if (auto f = session.screenshot(png))
            return f;
        std::cout << "editor " << session.width() << "x" << session.height() << " "
                  << png.getFullPathName() << std::endl;
        return std::nullopt;
    };
    if (auto f = session.open())
        return f;
    if (o.editorShot != juce::File())
    {
        // Three waits follow each other: the requested ticks, then up to 300 times 100 ms, which
        // is 30 s, while the window is blank, then up to 30 s for the picture to stop changing.
        // The result of the last wait is not used, so an editor that keeps moving still gets its
        // screenshot.
        EditorSession::pump(o.editorFrames * tickMs);
        // Some formats show the editor's window later than others (LV2 UIs first need their idle
        // calls): wait until the window holds a picture, for a while.
        for (int i = 0; i < 300 && session.isBlank(); ++i)
            EditorSession::pump(100);
        session.waitUntilSettled(30000);
        if (auto f = shot(o.editorShot))
            return f;
    }
    // Each branch leaves its outcome in f, and the test at the end of the loop stops at the first
    // failure, so later steps never run on a state that an earlier one failed to reach.
    for (const auto& step : o.editorSteps)
    {
        // Everything after the first colon, so later colons stay in the argument: "type:a:b" types
        // "a:b". For "open" and "close" it is empty.
        const auto argument = step.fromFirstOccurrenceOf(":", false, false);
        std::optional<Failure> f;
        if (step.startsWith("wait:"))
            EditorSession::pump(argument.getIntValue());
        else if (step.startsWith("settle:"))
        {
            // Input is handled and drawn a while after it was sent when the machine is busy.
            if (!session.waitUntilSettled(argument.getIntValue()))
                std::cout << "editor did not settle within " << argument.getIntValue() << " ms" << std::endl;
        }
        else if (step.startsWith("set:"))
            f = host.setParameter(argument);
        else if (step.startsWith("shot:"))
            f = shot(juce::File::getCurrentWorkingDirectory().getChildFile(argument));
        else if (step.startsWith("first:"))
        {
            const auto png = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
            // This call takes and saves the picture itself. Going through the shot function would
            // take a second picture, by which time the first one the window showed may be gone.
            f = session.firstPicture(png, 30000);
            if (!f)
                std::cout << "editor " << session.width() << "x" << session.height() << " " << png.getFullPathName()
                          << std::endl;
        }
        else if (step.startsWith("click:") || step.startsWith("rclick:"))
            f = session.click(argument.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                              argument.fromFirstOccurrenceOf(",", false, false).getIntValue(),
                              step.startsWith("rclick:") ? 3 : 1);
        else if (step.startsWith("screen:"))
        {
            const auto png = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
            f = session.screenScreenshot(png);
            if (!f)
            {
                // The windows follow on the same line, each as X,Y,WxH: a menu of 200 by 300 at
                // 40,60 is printed as "40,60,200x300". With no other window the line ends after
                // the word "windows".
                std::cout << "screen " << png.getFullPathName() << " windows";
                for (const auto& [x, y, w, h] : session.otherWindows())
                    std::cout << " " << x << "," << y << "," << w << "x" << h;
                std::cout << std::endl;
            }
        }
        else if (step.startsWith("move:"))
            f = session.move(argument.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                             argument.fromFirstOccurrenceOf(",", false, false).getIntValue());
        else if (step.startsWith("key:"))
            f = session.key(argument.toStdString());
        else if (step.startsWith("type:"))
            f = session.type(argument.toStdString());
        else if (step.startsWith("midi:"))
        {
            // Only the message is used. The sample number 0 is there for the parser, as a live
            // message goes out with the next block and not at a chosen sample.
            std::pair<juce::int64, juce::MidiMessage> event;
            parseMidi("0:" + argument, event);  // checked with the options
            host.sendLiveMidi(event.second);
        }
        else if (step.startsWith("value:"))
        {
            // The line is printed only when the host reports no failure, so an unknown parameter
            // ends the run without a half-written result.
            std::string line;
            f = host.describeParameter(argument, line);
            if (!f)
                std::cout << "editor value " << line << std::endl;
        }
        else if (step == "close")
        {
            // How long the editor takes to go: its window closed and the editor deleted.
            const auto start = std::chrono::steady_clock::now();
            // Only the close itself lies between the two clock readings. The steady clock is not
            // affected by changes of the system time, and the result is cut to whole milliseconds,
            // so 12.9 ms prints as 12.
            session.close();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::cout << "editor closed in " << ms.count() << " ms" << std::endl;
        }
        else if (step == "open")
            f = session.open();
        else if (step.startsWith("cpu:"))
        {
            // The figures are CPU time divided by wall time: 0.5 s of CPU in 2 s prints as 0.2500
            // cores. Several busy threads together can exceed 1. Thread kinds that used no CPU
            // time are left out of the list.
            const auto use = EditorSession::measure(argument.getIntValue());
            const qzv::numbers::ClassicLocaleScope classic; // a point under --locale too
            std::printf("editor cpu %.4f cores (%.3f s CPU in %.3f s)", use.cpuSeconds / use.wallSeconds,
                        use.cpuSeconds, use.wallSeconds);
            for (const auto& [name, seconds] : use.byThread)
                if (seconds > 0.0)
                    std::printf(", %s %.4f", name.c_str(), seconds / use.wallSeconds);
            std::printf("\n");
            // Flushed at once, as std::endl does for the other steps, so that a program reading
            // through a pipe sees each result when its step is done.
            std::fflush(stdout);
        }
        else if (step.startsWith("cycle:"))
            for (int i = 0; i < argument.getIntValue() && !f; ++i)
            {
                // The editor is closed first, so each round begins with an open one and leaves it
                // open. The wait of 3 ticks is 48 ms. A failed open ends the rounds through the
                // loop's condition, and the failure is returned below.
                session.close();
                f = session.open();
                EditorSession::pump(3 * tickMs);
            }
        if (f)
            return f;
    }
    // The editor goes while the audio is still running, as in a host that keeps playing. The count
    // of blocks is read after the audio was stopped.
    session.close();
    session.stopAudio();
    std::cout << "editor audio blocks " << session.blocksPlayed() << std::endl;
    return std::nullopt;
}

// A run that shows no editor needs no X server and must not reach one. JUCE (the host's and the
// plug-in's own copy) connects when it starts, to ":0" when DISPLAY is empty, and should that
// server go away during the run, Xlib's handler ends the process from JUCE's message thread while
// the main thread is still rendering. A display name without a number reaches no server.
void stayOffDisplays()
{
    // The last argument makes setenv replace a value that is already there. This has to happen
    // before JUCE is initialised, since it connects at that point.
    setenv("DISPLAY", "none", 1);
}

// The order of the steps matters: cheap checks come first, the locale and the display are settled
// before JUCE and the plug-in start, and parameters are read and saved last, so that they show
// what the actions did.
int run(int argc, char** argv)
{
    Options o;
    bool help = false;
    if (auto f = parse(argc, argv, o, help))
    {
        report(*f);
        std::cerr << "try qzv_host --help\n";
        return f->code;
    }
    if (help)
    {
        std::cout << usageText;
        return exitOk;
    }
    // Missing files are reported here, before JUCE starts and before the plug-in is loaded, and
    // with a code of their own that tells them apart from files that exist but can't be used.
    if (o.input != juce::File() && !o.input.existsAsFile())
        return report({exitMissingFile, "no such input file: " + o.input.getFullPathName().toStdString()});
    if (o.loadState != juce::File() && !o.loadState.existsAsFile())
        return report({exitMissingFile, "no such state file: " + o.loadState.getFullPathName().toStdString()});
    // The locale is set after the options were parsed and before JUCE and the plug-in start, so
    // they meet it from their first call. setlocale returns null for a name the system doesn't
    // have.
    if (o.locale.isNotEmpty() && std::setlocale(LC_ALL, o.locale.toRawUTF8()) == nullptr)
        return report({exitUsage, "the locale " + o.locale.toStdString() + " is not available"});

    // The same condition decides further down whether runEditor is called. The two must stay
    // alike: an editor opened after stayOffDisplays would find no X server.
    if (o.editorShot != juce::File() || !o.editorSteps.isEmpty())
        EditorSession::prepareDisplay();
    else
        stayOffDisplays();
    // Declared before the reader and the host, and therefore destroyed after them: JUCE stays
    // initialised while the plug-in is taken down, on early returns too.
    const juce::ScopedJuceInitialiser_GUI juceInit;

    // The plug-in runs at the input file's rate.
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (o.input != juce::File())
    {
        if (auto f = checkAudioFile(o.input))
            return report(*f);
        // createReaderFor gives a new reader that the caller owns, or null when no registered
        // format recognises the file.
        reader.reset(audioFormats.createReaderFor(o.input));
        if (reader == nullptr)
            return report({exitAudioError, "not a readable audio file: " + o.input.getFullPathName().toStdString()});
        // Overrides --rate and must come before the host is loaded, since the plug-in is prepared
        // with this rate.
        o.rate = reader->sampleRate;
    }

    PluginHost host;
    host.bpm = o.bpm;
    // The last argument asks for real-time mode, which the measurements and --play need; otherwise
    // the plug-in runs offline. One flag covers the whole run, so a file processed in the same run
    // as a measurement is processed in real-time mode as well.
    if (auto f = host.load(o.plugin, o.rate, o.block, o.benchSeconds > 0.0 || o.playSeconds > 0.0))
        return report(*f);

    // The state comes first so that --set and --value change single parameters on top of it. In
    // the other order the state would overwrite them.
    if (o.loadState != juce::File())
        if (auto f = host.loadState(o.loadState))
            return report(*f);
    // MIDI and automation are queued before any processing, because their sample numbers count
    // from the first sample processed.
    for (const auto& [sample, message] : o.midi)
        host.scheduleMidi(sample, message);
    for (const auto& [sample, assignment] : o.automation)
        if (auto f = host.scheduleParameter(sample, assignment))
            return report(*f);
    // The mark set by parse picks the call: "=Gain=3.5" becomes setParameterValue("Gain=3.5") with
    // the value in the parameter's unit, while "Gain=0.5" goes to setParameter as a normalised
    // value. Both kinds share one list, so when the same parameter is given twice, the later one
    // is applied last.
    for (const auto& s : o.sets)
        if (auto f = s.startsWithChar('=') ? host.setParameterValue(s.substring(1)) : host.setParameter(s))
            return report(*f);

    if (o.info)
        std::cout << host.describe();

    // The reader exists exactly when --in was given, and parse has made sure that --out came with
    // it.
    if (reader != nullptr)
    {
        if (auto f = host.processFile(*reader, o.output, o.tailSeconds))
            return report(*f);
        std::cerr << "qzv_host: wrote " << o.output.getFullPathName() << '\n';
    }
    if (o.list || o.saveState != juce::File())
        host.settle();

    if (o.playSeconds > 0.0)
    {
        const auto r = host.play(o.playSeconds);
        const qzv::numbers::ClassicLocaleScope classic; // a point under --locale too
        // The casts to long long match %lld whatever type the counts have; printf can't check its
        // arguments against the format.
        std::printf("play: rate=%.3f block=%d blocks=%lld peak_in=%.6f peak_out=%.6f nonfinite=%lld "
                    "worst_block_ms=%.3f worst_block_cpu_ms=%.3f\n",
                    o.rate, o.block, static_cast<long long>(r.blocks), double(r.peakIn), double(r.peakOut),
                    static_cast<long long>(r.nonFinite), r.worstBlockMs, r.worstBlockCpuMs);
    }

    if (o.benchSeconds > 0.0)
    {
        const auto r = host.bench(o.benchSeconds, o.benchSilenceAfter);
        const qzv::numbers::ClassicLocaleScope classic; // a point under --locale too
        // All costs are per second of audio: 0.2 s of CPU for 10 s of audio gives
        // cpu_ms_per_s=20.000 and realtime_x=50.0. If no CPU time was measured, the factor is
        // printed as 0.0 instead of dividing by zero.
        std::printf("bench: %s cpu_ms_per_s=%.3f fastest_cpu_ms_per_s=%.3f wall_ms_per_s=%.3f realtime_x=%.1f "
                    "block=%d rate=%.0f",
                    host.instance().getName().toRawUTF8(), 1000.0 * r.cpuSeconds / r.audioSeconds,
                    1000.0 * r.fastestCpuSeconds / r.audioSeconds, 1000.0 * r.wallSeconds / r.audioSeconds,
                    r.cpuSeconds > 0.0 ? r.audioSeconds / r.cpuSeconds : 0.0, o.block, o.rate);
        // Added to the same line only when silence was asked for, so the fields before it keep
        // their places.
        if (o.benchSilenceAfter > 0.0)
            std::printf(" silence_zero_after_s=%.2f", r.zeroAfterSeconds);
        std::printf("\n");
    }

    // The editor comes after the file, --play and --bench, so it shows the plug-in as those left
    // it.
    if (o.editorShot != juce::File() || !o.editorSteps.isEmpty())
        if (auto f = runEditor(host, o, audioFormats))
            return report(*f);

    // The list and the saved state come after the editor, so changes made by its steps are
    // included.
    if (o.list)
        std::cout << host.listParameters();
    if (o.saveState != juce::File())
        if (auto f = host.saveState(o.saveState))
            return report(*f);
    // Brings the results out before the return destroys the host and shuts JUCE down.
    std::cout.flush();
    return exitOk;
}

} // namespace

// LeakSanitizer builds: the LV2 library JUCE bundles (lilv) drops its plug-in classes and search
// path each time it loads a search path, which making a bundle known does once. Only read when
// the host is built with the sanitizers.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer looks the function up by this exact name, hence the C linkage. Each line of the
// text has the form "leak:" and a pattern, and leaks with a matching function in their allocation
// stack are not reported. Leaks from elsewhere still are.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_load_plugin_classes\nleak:lilv_world_set_option\n";
}

// Keeps no objects of its own, so everything run created is already destroyed when the exit code
// is returned from here.
int main(int argc, char** argv)
{
    return run(argc, argv);
}
