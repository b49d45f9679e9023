// End-to-end tests of the built plug-in through qzv_host: loading the VST3 and LV2 bundles,
// parameters by id and name, processing WAV files, state round trips, error reports, and the
// echo of an impulse.

#include "app/WavFile.h"
#include "app/tests/HostRunner.h"
#include "app/qzv_host/StateFile.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace host_test;

struct Parameter
{
    std::string name;
    double value = 0.0;
    std::string text;
};

// Parses --list output: "id<TAB>name<TAB>value<TAB>text", lines starting with '#' skipped.
std::map<std::string, Parameter> parseList(const std::string& output)
{
    std::map<std::string, Parameter> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
        if (line.empty() || line[0] == '#' || cells.size() < 3)
            continue;
        result[cells[0]] = {cells[1], std::stod(cells[2]), cells.size() > 3 ? cells[3] : ""};
    }
    return result;
}

std::string readBytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::string bytes(error ? 0 : size, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

qzv::wav::Audio sine(double rate, int channels, double seconds)
{
    qzv::wav::Audio a;
    a.sampleRate = rate;
    a.channels = channels;
    const auto frames = std::size_t(std::lround(rate * seconds));
    a.samples.resize(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples[i * std::size_t(channels) + std::size_t(c)] =
                0.5f * float(std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * double(i) / rate));
    return a;
}

[[maybe_unused]] int latencyOf(const std::string& infoOutput)
{
    const auto at = infoOutput.find("latency: ");
    return at == std::string::npos ? -1 : std::stoi(infoOutput.substr(at + 9));
}

struct Format
{
    const char* name;
    const char* bundle;
    // The processor's parameter ids are the index in decimal, in LV2 after a letter (an LV2
    // parameter's name may not start with a digit).
    const char* idPrefix;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const Format vst3 = {"VST3", QZV_VST3_BUNDLE, ""};
const Format lv2 = {"LV2", QZV_LV2_BUNDLE, "p"};
const Format formats[] = {vst3, lv2};

std::string idOf(const Format& format, int index)
{
    return format.idPrefix + std::to_string(index);
}

// "--value" argument: the parameter of that index by the format's id, at a plain value.
std::string plainSetting(const Format& format, int index, float plain)
{
    std::ostringstream out;
    out << idOf(format, index) << '=' << std::setprecision(9) << plain;
    return out.str();
}

bool isLv2(const Format& format)
{
    return std::string(format.name) == "LV2";
}

// The normalised value a host of the format sees for a plain value: the plug-in's own curves in
// VST3; in LV2, where the plug-in declares its plain range, the host's linear map over it.
double hostNormalised(const Format& format, int index, float plain)
{
    const float snapped = snapPlainValue(index, plain);
    if (!isLv2(format))
        return plainToNormalised(index, snapped);
    const double low = parameterMinimum(index), high = parameterMaximum(index);
    return (double(snapped) - low) / (high - low);
}

class HostFormatTest : public ::testing::TestWithParam<Format>
{
protected:
    std::string id(int index) const { return idOf(GetParam(), index); }
    std::string plainSetting(int index, float plain) const { return ::plainSetting(GetParam(), index, plain); }

    Scratch scratch;
    std::string bundle = GetParam().bundle;
};

TEST_P(HostFormatTest, LoadsTheBundleHeadless)
{
    const auto run = runHost(scratch, {bundle, "--info"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("name: KL52"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string("format: ") + GetParam().name), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("outputs: 2"), std::string::npos) << run.output;
}

// Both wrappers add a "Bypass" parameter of their own; it is found by name and set normalised.
// Every rate a host may set, pulled up or down for video and not whole included, prepares and
// plays in real time through the built plug-in: nothing thrown reaches the host, the output is
// finite, and it carries the signal. Rates the engine does not run at (below 8 kHz, above 800 kHz)
// pass the input through unchanged. The hosts run side by side, so the table takes seconds.
TEST_P(HostFormatTest, EveryRateAHostMaySetPlaysWithFiniteOutput)
{
    struct Case
    {
        double rate;
        int block;
        bool runs;
    };
    const std::vector<Case> cases = {
        {1000.0, 17, false},     {4000.0, 64, false},     {8000.0, 17, true},     {22050.0, 64, true},
        {44100.25, 17, true},    {44100.5, 512, true},    {47999.99, 64, true},   {48000.5, 17, true},
        {88200.5, 512, true},    {96000.5, 64, true},     {88111.888, 17, true},  {176223.776, 512, true},
        {44144.1, 17, true},     {176576.4, 512, true},   {44100.0, 1, true},     {48000.0, 4096, true},
        {96000.0, 64, true},     {192000.0, 512, true},   {384000.0, 512, true},  {768000.0, 4096, true},
        {1000000.0, 512, false},
    };
    std::vector<std::future<HostRun>> runs;
    for (const Case& c : cases)
    {
        std::ostringstream rate;
        rate << std::setprecision(12) << c.rate;
        const std::vector<std::string> args = {bundle, "--rate", rate.str(), "--block", std::to_string(c.block),
                                               "--play", "0.6"};
        runs.push_back(std::async(std::launch::async, [this, args] { return runHost(scratch, args); }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::Message() << std::setprecision(12) << c.rate << " Hz, blocks of " << c.block);
        const HostRun run = runs[i].get();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        double peakIn = 0.0, peakOut = 0.0;
        long long nonFinite = -1;
        const auto at = run.output.find("play: ");
        ASSERT_NE(at, std::string::npos) << run.output;
        const std::string line = run.output.substr(at);
        ASSERT_EQ(std::sscanf(line.c_str() + line.find("peak_in="), "peak_in=%lf peak_out=%lf nonfinite=%lld", &peakIn,
                              &peakOut, &nonFinite),
                  3)
            << line;
        EXPECT_EQ(nonFinite, 0) << line;
        EXPECT_GT(peakIn, 0.1) << line;
        if (c.runs)
        {
            // The engine's output at its defaults: the mix of dry and delayed signal, below the
            // input's peak but far from silent.
            EXPECT_GT(peakOut, 0.05) << line;
            EXPECT_LT(peakOut, 0.9 * peakIn) << line;
        }
        else
        {
            EXPECT_NEAR(peakOut, peakIn, 1e-6) << line;
        }
    }
}

TEST_P(HostFormatTest, SetsTheWrapperBypassByName)
{
    for (const char* value : {"1", "0"})
    {
        const auto run = runHost(scratch, {bundle, "--set", std::string("Bypass=") + value, "--list"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto list = parseList(run.output);
        const auto bypass = std::find_if(list.begin(), list.end(), [](const auto& p) { return p.second.name == "Bypass"; });
        ASSERT_NE(bypass, list.end()) << run.output;
        EXPECT_EQ(bypass->second.value, std::stod(value)) << run.output;
    }
}

// The processor's 71 parameters, each once under its own id ("0".."70", in LV2 "p0".."p70"), with
// its name and default value; besides them only the wrapper's "Bypass".
TEST_P(HostFormatTest, ListsTheProcessorParametersByIdAndName)
{
    const auto run = runHost(scratch, {bundle, "--list"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto list = parseList(run.output);
    std::set<std::string> others;
    for (const auto& entry : list)
        if (entry.second.name != "Bypass")
            others.insert(entry.first);
    EXPECT_EQ(others.size(), 71u) << run.output;
    for (int i = 0; i <= 70; ++i)
    {
        const auto id = this->id(i);
        others.erase(id);
        const auto it = list.find(id);
        ASSERT_NE(it, list.end()) << "no parameter with id " << i << "\n" << run.output;
        const auto& spec = parameterSpecs.at(std::size_t(i));
        EXPECT_EQ(it->second.name, spec.mName) << "id " << i;
        EXPECT_NEAR(it->second.value, hostNormalised(GetParam(), i, spec.mDefaultValue), 1e-5) << "id " << i;
        std::size_t lines = 0;
        for (std::size_t at = run.output.find("\n" + id + "\t"); at != std::string::npos;
             at = run.output.find("\n" + id + "\t", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << "id " << i << " is listed " << lines << " times";
    }
    EXPECT_TRUE(others.empty()) << "unexpected id " << *others.begin();
}

TEST_P(HostFormatTest, SetsParametersByIdAndByName)
{
    // One-digit and two-digit ids: in LV2 without the prefix all of "0".."9" became one name.
    const auto run = runHost(scratch, {bundle, "--value", plainSetting(16, 120.0f), "--value", plainSetting(2, 250.0f),
                                       "--value", plainSetting(9, 1.0f), "--set", "Mix=0.8", "--list"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto list = parseList(run.output);
    ASSERT_TRUE(list.count(id(16)) && list.count(id(18)) && list.count(id(2)) && list.count(id(9))) << run.output;
    EXPECT_NEAR(list.at(id(16)).value, hostNormalised(GetParam(), 16, 120.0f), 1e-5);
    EXPECT_NEAR(list.at(id(2)).value, hostNormalised(GetParam(), 2, 250.0f), 1e-5);
    EXPECT_NEAR(list.at(id(9)).value, hostNormalised(GetParam(), 9, 1.0f), 1e-5);
    EXPECT_NEAR(list.at(id(18)).value, 0.8, 1e-5);
    // Parameters not set keep their defaults.
    EXPECT_NEAR(list.at(id(1)).value, hostNormalised(GetParam(), 1, parameterSpecs[1].mDefaultValue), 1e-5);
    EXPECT_NEAR(list.at(id(7)).value, hostNormalised(GetParam(), 7, parameterSpecs[7].mDefaultValue), 1e-5);
}

struct ProcessCase
{
    double rate;
    int channels;
    int block;
    double tailSeconds;
};

TEST_P(HostFormatTest, ProcessesAWavFileAtItsRate)
{
    // Block sizes that do and do not divide the length; mono and stereo input.
    const ProcessCase cases[] = {{48000.0, 2, 512, 0.0}, {44100.0, 1, 100, 0.25}, {96000.0, 2, 4096, 0.1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, block " << c.block);
        const auto input = sine(c.rate, c.channels, 0.5);
        ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), input));
        const auto run = runHost(scratch, {bundle, "--in", scratch.path("in.wav"), "--out", scratch.path("out.wav"),
                                           "--block", std::to_string(c.block), "--tail", std::to_string(c.tailSeconds)});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto output = qzv::wav::read(scratch.path("out.wav"));
        ASSERT_EQ(output.channels, 2);
        EXPECT_EQ(output.sampleRate, c.rate);
        EXPECT_EQ(output.frames(), input.frames() + std::size_t(std::lround(c.tailSeconds * c.rate)));
        double energy = 0.0;
        for (float s : output.samples)
        {
            ASSERT_TRUE(std::isfinite(s));
            energy += double(s) * double(s);
        }
        EXPECT_GT(energy, 0.0);
    }
}

// The state of one instance, loaded into a fresh one, gives back the same bytes.
TEST_P(HostFormatTest, StateBytesSurviveAFreshInstance)
{
    const auto a = scratch.path("a.state"), b = scratch.path("b.state");
    auto run = runHost(scratch, {bundle, "--save-state", a});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runHost(scratch, {bundle, "--load-state", a, "--save-state", b});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(readBytes(a).empty());
    EXPECT_EQ(readBytes(a), readBytes(b));
}

// Values set from the host reach the state and come back in a fresh instance.
TEST_P(HostFormatTest, SetValuesComeBackFromTheState)
{
    const auto a = scratch.path("a.state"), b = scratch.path("b.state");
    const std::pair<int, float> values[] = {{2, 640.0f}, {16, 150.0f}, {18, 30.0f}, {48, 1.0f}, {9, 2.0f}};
    std::vector<std::string> sets;
    std::vector<std::string> args = {bundle, "--save-state", a, "--list"};
    for (const auto& [index, plain] : values)
    {
        sets.push_back(plainSetting(index, plain));
        args.insert(args.end(), {"--value", sets.back()});
    }
    const auto first = runHost(scratch, args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto second = runHost(scratch, {bundle, "--load-state", a, "--save-state", b, "--list"});
    ASSERT_EQ(second.exitCode, 0) << second.output;

    EXPECT_EQ(readBytes(a), readBytes(b));
    const auto before = parseList(first.output), after = parseList(second.output);
    for (const auto& [index, plain] : values)
    {
        const auto id = this->id(index);
        ASSERT_TRUE(before.count(id) && after.count(id)) << id;
        EXPECT_NEAR(before.at(id).value, hostNormalised(GetParam(), index, plain), 1e-4) << id;
        EXPECT_EQ(after.at(id).value, before.at(id).value) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostFormatTest, ::testing::ValuesIn(formats),
                         [](const auto& p) { return std::string(p.param.name); });

// JUCE's MemoryBlock base64 text: the size in decimal, '.', then six bits per character taken from
// the lowest bit up, in JUCE's own alphabet.
const std::string juceBase64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::optional<std::string> fromJuceBase64(const std::string& text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    std::string bytes(std::stoul(text.substr(0, dot)), '\0');
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = juceBase64Alphabet.find(text[i]);
        if (value == std::string::npos)
            return std::nullopt;
        for (int k = 0; k < 6; ++k, ++bit)
            if ((value >> k) & 1u && bit / 8 < bytes.size())
                bytes[bit / 8] = char(bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

std::string toJuceBase64(const std::string& bytes)
{
    std::string text = std::to_string(bytes.size()) + ".";
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t bit = 0; bit < bits; bit += 6)
    {
        unsigned value = 0;
        for (std::size_t k = 0; k < 6 && bit + k < bits; ++k)
            value |= ((unsigned char)(bytes[(bit + k) / 8]) >> ((bit + k) % 8) & 1u) << k;
        text += juceBase64Alphabet[value];
    }
    return text;
}

// A state file as qzv_host writes it, opened up: the format's own wrapping around the plug-in's
// data, and in that data the plug-in's state blob (JUCE binary XML, "VC2!" and a length).
struct OpenedState
{
    std::string before, after; // the format's text around the encoded data
    std::string data;          // what the plug-in wrapper stores
    std::size_t blobAt = 0, blobSize = 0;

    std::string blob() const { return data.substr(blobAt, blobSize); }
};

std::optional<OpenedState> openState(const Format& format, const std::string& file)
{
    // VST3: JUCE binary XML around <IComponent>; LV2: a Turtle preset with the data as a string.
    const bool isVst3 = std::string(format.name) == "VST3";
    std::string text = file;
    if (isVst3)
    {
        if (file.size() < 9 || file.compare(0, 4, "VC2!") != 0)
            return std::nullopt;
        text = file.substr(8, file.find('\0', 8) - 8);
    }
    const std::string open = isVst3 ? "<IComponent>" : "StateString> \"";
    const std::string close = isVst3 ? "</IComponent>" : "\"";
    const auto from = text.find(open);
    const auto to = from == std::string::npos ? from : text.find(close, from + open.size());
    if (to == std::string::npos)
        return std::nullopt;
    OpenedState state;
    state.before = text.substr(0, from + open.size());
    state.after = text.substr(to);
    const auto data = fromJuceBase64(text.substr(from + open.size(), to - from - open.size()));
    if (!data)
        return std::nullopt;
    state.data = *data;
    state.blobAt = state.data.find("VC2!");
    if (state.blobAt == std::string::npos || state.blobAt + 8 > state.data.size())
        return std::nullopt;
    const auto* length = reinterpret_cast<const unsigned char*>(state.data.data() + state.blobAt + 4);
    state.blobSize = 8 + (std::size_t(length[0]) | std::size_t(length[1]) << 8 | std::size_t(length[2]) << 16 |
                          std::size_t(length[3]) << 24);
    if (state.blobAt + state.blobSize > state.data.size())
        return std::nullopt;
    return state;
}

// The state file with the plug-in's blob replaced.
std::string withBlob(const Format& format, const OpenedState& state, const std::string& blob)
{
    std::string data = state.data;
    data.replace(state.blobAt, state.blobSize, blob);
    const std::string text = state.before + toJuceBase64(data) + state.after;
    if (std::string(format.name) != "VST3")
        return text;
    const auto length = std::uint32_t(text.size() + 1);
    std::string file = "VC2!";
    for (int k = 0; k < 4; ++k)
        file += char((length >> (8 * k)) & 0xFFu);
    return file + text + '\0';
}

// A state saved by one format is the same blob as the other format's, and restores there: the
// blob keys values by parameter index, not by the format's ids.
TEST(HostCrossFormat, StateMovesBetweenVst3AndLv2)
{
    Scratch scratch;
    const std::pair<int, float> values[] = {{2, 640.0f}, {9, 1.0f}, {16, 150.0f}, {18, 30.0f}, {48, 1.0f}, {70, -6.0f}};
    std::map<std::string, OpenedState> saved;
    for (const Format& format : formats)
    {
        std::vector<std::string> args = {format.bundle, "--save-state", scratch.path(std::string(format.name) + ".state")};
        for (const auto& [index, plain] : values)
            args.insert(args.end(), {"--value", plainSetting(format, index, plain)});
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto opened = openState(format, readBytes(scratch.path(std::string(format.name) + ".state")));
        ASSERT_TRUE(opened) << format.name;
        saved[format.name] = *opened;
    }
    ASSERT_FALSE(saved["VST3"].blob().empty());
    EXPECT_EQ(saved["LV2"].blob(), saved["VST3"].blob());

    // Each format loads the blob the other one wrote, in its own wrapping, from a fresh instance.
    const std::pair<const Format*, const Format*> moves[] = {{&vst3, &lv2}, {&lv2, &vst3}};
    for (const auto& [from, to] : moves)
    {
        SCOPED_TRACE(std::string(from->name) + " to " + to->name);
        const std::string blob = saved[from->name].blob();
        std::ofstream(scratch.path("moved.state"), std::ios::binary) << withBlob(*to, saved[to->name], blob);
        const auto run = runHost(scratch, {to->bundle, "--load-state", scratch.path("moved.state"), "--save-state",
                                           scratch.path("again.state"), "--list"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto again = openState(*to, readBytes(scratch.path("again.state")));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->blob(), blob);
        const auto list = parseList(run.output);
        for (const auto& [index, plain] : values)
        {
            ASSERT_TRUE(list.count(idOf(*to, index))) << index;
            EXPECT_NEAR(list.at(idOf(*to, index)).value, hostNormalised(*to, index, plain), 1e-4) << index;
        }
    }
}

// The LV2 bundle offers each parameter once, as a control input port after JUCE's nine ports
// (symbol p0..p70 in order, named as the record), and no parameter as a patch property.
TEST(HostCrossFormat, Lv2BundleDeclaresEveryParameterOnce)
{
    std::ifstream in(std::string(QZV_LV2_BUNDLE) + "/dsp.ttl");
    ASSERT_TRUE(in) << QZV_LV2_BUNDLE;
    std::stringstream text;
    text << in.rdbuf();
    const std::string ttl = text.str();

    std::map<std::string, std::string> names; // port symbol -> name
    std::vector<std::string> order;
    const std::string marker = "\t\tlv2:symbol \"";
    for (auto at = ttl.find(marker); at != std::string::npos; at = ttl.find(marker, at + 1))
    {
        const auto symbolAt = at + marker.size();
        const auto symbol = ttl.substr(symbolAt, ttl.find('"', symbolAt) - symbolAt);
        const auto nameAt = ttl.find("lv2:name \"", at) + 10;
        if (symbol.empty() || symbol[0] != 'p' || symbol.find_first_not_of("0123456789", 1) != std::string::npos)
            continue;
        const auto indexAt = ttl.find("lv2:index ", ttl.rfind("\t\ta lv2:", at));
        EXPECT_EQ(std::stoi(ttl.substr(indexAt + 10)), 9 + int(order.size())) << symbol;
        order.push_back(symbol);
        names[symbol] = ttl.substr(nameAt, ttl.find('"', nameAt) - nameAt);
    }
    EXPECT_EQ(order.size(), 71u);
    EXPECT_EQ(names.size(), 71u) << "port symbols are not distinct";
    for (int i = 0; i <= 70; ++i)
    {
        const auto symbol = idOf(lv2, i);
        ASSERT_TRUE(names.count(symbol)) << symbol;
        EXPECT_EQ(order.at(std::size_t(i)), symbol);
        EXPECT_EQ(names.at(symbol), parameterSpecs.at(std::size_t(i)).mName) << symbol;
    }
    EXPECT_EQ(ttl.find("a lv2:Parameter"), std::string::npos);
    EXPECT_EQ(ttl.find("patch:writable"), std::string::npos);
    EXPECT_EQ(ttl.find("patch:readable"), std::string::npos);
}

// The block of the control port of parameter index, from its "a lv2:InputPort" to its closing "]".
std::string portBlock(const std::string& ttl, int index)
{
    const auto at = ttl.find("\t\tlv2:symbol \"p" + std::to_string(index) + "\" ;\n");
    if (at == std::string::npos)
        return {};
    const auto from = ttl.rfind("\t\ta lv2:InputPort", at);
    return ttl.substr(from, ttl.find("\n\t]", at) - from);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// LV2 hosts see plain ranges, defaults and units, and switches and choices by name with their
// plain values, on ports a host may leave unconnected (ports added to a published plug-in must
// be); the plug-in is a delay; nothing a validator refuses (empty addresses, the placeholder
// preset), under the product's own URI.
TEST(HostCrossFormat, Lv2BundleShowsPlainRangesUnitsAndChoiceNames)
{
    const std::string ttl = readText(std::string(QZV_LV2_BUNDLE) + "/dsp.ttl");
    const std::string manifest = readText(std::string(QZV_LV2_BUNDLE) + "/manifest.ttl");
    ASSERT_FALSE(ttl.empty());

    struct Expected
    {
        int index;
        std::vector<std::string> lines;
    };
    const Expected cases[] = {
        {10, {"lv2:default 120 ;", "lv2:minimum 30 ;", "lv2:maximum 300 ;", "units:unit units:bpm"}},
        {11, {"lv2:minimum 100 ;", "lv2:maximum 2000 ;", "units:unit units:ms"}},
        {16, {"lv2:minimum 0 ;", "lv2:maximum 200 ;", "units:unit units:pc"}},
        {30, {"lv2:minimum 20 ;", "lv2:maximum 20000 ;", "units:unit units:hz"}},
        {37, {"lv2:minimum -96 ;", "lv2:maximum 12 ;", "units:unit units:db"}},
        {4, {"lv2:portProperty lv2:connectionOptional , lv2:integer , lv2:enumeration ;",
             "rdfs:label \"Off\" ;\n\t\t\trdf:value 0 ;", "rdfs:label \"A\" ;\n\t\t\trdf:value 1 ;",
             "rdfs:label \"A+B\" ;\n\t\t\trdf:value 2 ;"}},
        {0, {"lv2:default 1 ;", "lv2:portProperty lv2:connectionOptional , lv2:toggled ;",
             "rdfs:label \"Off\" ;\n\t\t\trdf:value 0 ;", "rdfs:label \"On\" ;\n\t\t\trdf:value 1 ;"}},
        {2, {"lv2:default 900 ;", "lv2:minimum 125 ;", "lv2:maximum 1000 ;"}},
        {30, {"lv2:default 500 ;"}},
    };
    for (const auto& c : cases)
    {
        const auto block = portBlock(ttl, c.index);
        ASSERT_FALSE(block.empty()) << c.index;
        for (const auto& line : c.lines)
            EXPECT_NE(block.find(line), std::string::npos) << c.index << ": " << line << " in\n" << block;
    }
    for (int i = 0; i <= 70; ++i)
    {
        const auto block = portBlock(ttl, i);
        EXPECT_NE(block.find("lv2:portProperty lv2:connectionOptional"), std::string::npos) << i;
        std::ostringstream low, high;
        low << "lv2:minimum " << parameterMinimum(i) << " ;";
        high << "lv2:maximum " << parameterMaximum(i);
        EXPECT_NE(block.find(low.str()), std::string::npos) << i << "\n" << block;
        EXPECT_NE(block.find(high.str()), std::string::npos) << i << "\n" << block;
    }
    EXPECT_EQ(ttl.find("<>"), std::string::npos);
    EXPECT_NE(ttl.find("a lv2:Plugin , lv2:DelayPlugin , doap:Project ;"), std::string::npos);
    EXPECT_NE(ttl.find("lv2:minorVersion 16 ;"), std::string::npos);
    EXPECT_NE(manifest.find("<https://tovarine.com/plugins/kl52>\n\ta lv2:Plugin ;"), std::string::npos);
    EXPECT_EQ(manifest.find("pset:Preset"), std::string::npos);
    EXPECT_EQ(manifest.find("example"), std::string::npos);
}

// The same input with the same settings gives the same output through either format.
TEST(HostCrossFormat, Lv2AndVst3RenderTheSameOutput)
{
    Scratch scratch;
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), sine(48000.0, 2, 0.6)));
    const std::vector<std::vector<std::pair<int, float>>> settings = {
        {},
        {{16, 150.0f}, {18, 70.0f}, {4, 2.0f}},
        {{9, 1.0f}, {10, 97.3f}, {30, 800.0f}, {29, 60.0f}, {28, 1.0f}, {2, 640.0f}},
        {{24, 120.0f}, {23, 1.0f}, {42, 300.0f}, {41, 1.0f}, {17, -6.5f}, {35, -40.0f}, {32, 1.0f}},
        {{48, 1.0f}, {9, 2.0f}, {11, 750.0f}, {14, 1.0f}, {13, 1.5f}, {0, 1.0f}},
        {{37, -10.5f}, {38, 3.0f}, {31, 25.0f}, {69, 6.0f}, {70, -3.0f}, {3, 100.0f}, {58, 1.0f}},
    };
    for (std::size_t k = 0; k < settings.size(); ++k)
    {
        SCOPED_TRACE("settings " + std::to_string(k));
        std::map<std::string, qzv::wav::Audio> outputs;
        for (const Format& format : formats)
        {
            const auto out = scratch.path(std::string(format.name) + ".wav");
            std::vector<std::string> args = {format.bundle, "--in", scratch.path("in.wav"), "--out", out, "--tail", "0.4"};
            for (const auto& [index, plain] : settings[k])
                args.insert(args.end(), {"--value", plainSetting(format, index, plain)});
            const auto run = runHost(scratch, args);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            outputs[format.name] = qzv::wav::read(out);
        }
        const auto& a = outputs["VST3"];
        const auto& b = outputs["LV2"];
        ASSERT_EQ(a.samples.size(), b.samples.size());
        ASSERT_FALSE(a.samples.empty());
        double largest = 0.0;
        for (std::size_t i = 0; i < a.samples.size(); ++i)
            largest = std::max(largest, double(std::abs(a.samples[i] - b.samples[i])));
        EXPECT_EQ(largest, 0.0);
    }
}

// A switch, a choice and a stepped value set off their grid read back as set, before and after
// the state goes through a fresh instance.
TEST_P(HostFormatTest, OffGridValuesReadBackAsSetAcrossAStateRoundTrip)
{
    const auto a = scratch.path("a.state");
    const std::pair<int, double> values[] = {{0, 0.506}, {4, 0.3}, {18, 0.2571}};
    std::vector<std::string> args = {bundle, "--save-state", a, "--list"};
    for (const auto& [index, value] : values)
        args.insert(args.end(), {"--set", id(index) + "=" + std::to_string(value)});
    const auto first = runHost(scratch, args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto second = runHost(scratch, {bundle, "--load-state", a, "--list"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const auto before = parseList(first.output), after = parseList(second.output);
    for (const auto& [index, value] : values)
    {
        ASSERT_TRUE(before.count(id(index)) && after.count(id(index))) << index;
        EXPECT_NEAR(before.at(id(index)).value, value, 1e-6) << index;
        EXPECT_NEAR(after.at(id(index)).value, value, 1e-6) << index;
    }
}

// The blob with its XML text changed by `edit`; the length field follows the text.
std::string withXml(const std::string& blob, const std::function<void(std::string&)>& edit)
{
    std::string xml = blob.substr(8, blob.find('\0', 8) - 8);
    edit(xml);
    std::string changed = blob.substr(0, 4);
    const auto length = std::uint32_t(xml.size() + 1);
    for (int k = 0; k < 4; ++k)
        changed += char((length >> (8 * k)) & 0xFFu);
    return changed + xml + '\0';
}

// Where the text of the root's value attribute "_<index>" starts in the XML, and its length.
std::optional<std::pair<std::size_t, std::size_t>> findValueText(const std::string& xml, int index)
{
    const std::string key = " _" + std::to_string(index) + "=\"";
    const auto at = xml.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const auto from = at + key.size();
    return std::make_pair(from, xml.find('"', from) - from);
}

std::string valueText(const std::string& blob, int index)
{
    const std::string xml = blob.substr(8, blob.find('\0', 8) - 8);
    const auto at = findValueText(xml, index);
    return at ? xml.substr(at->first, at->second) : std::string();
}

std::string withValueText(const std::string& blob, int index, const std::string& text)
{
    return withXml(blob, [&](std::string& xml) {
        if (const auto at = findValueText(xml, index))
            xml.replace(at->first, at->second, text);
    });
}

// What plays, as the state the plug-in saves holds it: parameter index's normalised value (through
// the value curves). An LV2 host shows its control ports, which the plug-in cannot set (with no UI
// open they keep what the host set or restored), so for the LV2 the tests of values the plug-in
// takes from a state or a link read what plays from here.
double savedValue(const Format& format, const std::string& stateFile, int index)
{
    const auto opened = openState(format, readBytes(stateFile));
    return opened ? std::stod(valueText(opened->blob(), index)) : -1.0;
}

// A state whose value lies above the range (the rational curves have poles just past 1) restores
// the maximum.
TEST_P(HostFormatTest, StateValuesAboveTheRangeRestoreTheMaximum)
{
    const auto a = scratch.path("a.state"), b = scratch.path("b.state");
    ASSERT_EQ(runHost(scratch, {bundle, "--save-state", a}).exitCode, 0);
    auto opened = openState(GetParam(), readBytes(a));
    ASSERT_TRUE(opened);
    std::string blob = opened->blob();
    for (const int index : {10, 11, 16, 42})
    {
        ASSERT_FALSE(valueText(blob, index).empty()) << index;
        blob = withValueText(blob, index, "1.2");
    }
    std::ofstream(b, std::ios::binary) << withBlob(GetParam(), *opened, blob);
    const auto c = scratch.path("c.state");
    const auto run = runHost(scratch, {bundle, "--load-state", b, "--list", "--save-state", c});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto list = parseList(run.output);
    for (const int index : {10, 11, 16, 42})
    {
        if (isLv2(GetParam()))
        {
            EXPECT_NEAR(savedValue(GetParam(), c, index), 1.0, 1e-6) << index;
        }
        else
        {
            EXPECT_NEAR(list.at(id(index)).value, hostNormalised(GetParam(), index, parameterMaximum(index)), 1e-6)
                << index;
        }
    }
}

// A state with one damaged value (not a finite number) loads: every other value is restored, the
// damaged one takes its default, and the next state holds a finite value for it.
TEST_P(HostFormatTest, StateWithADamagedValueRestoresEveryOtherValue)
{
    const auto a = scratch.path("a.state"), b = scratch.path("b.state"), c = scratch.path("c.state");
    const std::pair<int, float> kept[] = {{2, 640.0f}, {18, 30.0f}, {11, 750.0f}};
    const int damaged = 16;  // Feedback, set away from its default before the state is saved
    std::vector<std::string> args = {bundle, "--save-state", a, "--value", plainSetting(damaged, 150.0f)};
    for (const auto& [index, plain] : kept)
        args.insert(args.end(), {"--value", plainSetting(index, plain)});
    ASSERT_EQ(runHost(scratch, args).exitCode, 0);
    const auto opened = openState(GetParam(), readBytes(a));
    ASSERT_TRUE(opened);
    ASSERT_FALSE(valueText(opened->blob(), damaged).empty());

    for (const std::string text : {"abc", "", "nan", "inf", "-inf", "1e400"})
    {
        SCOPED_TRACE("_" + std::to_string(damaged) + "=\"" + text + "\"");
        std::ofstream(b, std::ios::binary) << withBlob(GetParam(), *opened, withValueText(opened->blob(), damaged, text));
        const auto run = runHost(scratch, {bundle, "--load-state", b, "--list", "--save-state", c});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto list = parseList(run.output);
        const float defaultPlain = parameterSpecs[std::size_t(damaged)].mDefaultValue;
        for (const auto& [index, plain] : kept)
        {
            if (isLv2(GetParam()))
            {
                EXPECT_NEAR(savedValue(GetParam(), c, index), plainToNormalised(index, snapPlainValue(index, plain)), 1e-4)
                    << index;
            }
            else
            {
                EXPECT_NEAR(list.at(id(index)).value, hostNormalised(GetParam(), index, plain), 1e-4) << index;
            }
        }
        if (!isLv2(GetParam()))
        {
            EXPECT_NEAR(list.at(id(damaged)).value, hostNormalised(GetParam(), damaged, defaultPlain), 1e-6);
        }
        std::printf("%s state with _%d=\"%s\": loaded, %s at %s, the others restored\n", GetParam().name, damaged,
                    text.c_str(), list.at(id(damaged)).name.c_str(), list.at(id(damaged)).text.c_str());

        const auto again = openState(GetParam(), readBytes(c));
        ASSERT_TRUE(again);
        const double written = std::stod(valueText(again->blob(), damaged));
        EXPECT_TRUE(std::isfinite(written));
        // The LV2 host's state also holds the port it set (150 %), which the host restores and
        // the plug-in plays; elsewhere the damaged value takes its default.
        EXPECT_NEAR(written, plainToNormalised(damaged, isLv2(GetParam()) ? 150.0f : defaultPlain), 1e-6);
    }
}

struct ClampCase
{
    int index;
    float plain;
    bool toMaximum;  // else to the minimum
};

// Plain values below and above the range clamp to the nearer end in either format, also where
// the curve past the range wraps round a pole (Feedback, the tempos, Glide Time) or has no value
// (the power curve of A: Time, the logarithms of the multiplier and the filter).
TEST_P(HostFormatTest, PlainValuesOffTheRangeClampToTheNearerEnd)
{
    // One host run per line; a parameter appears once per line.
    const std::vector<std::vector<ClampCase>> runs = {
        {{16, -150.0f, false}, {10, -1e6f, false}, {11, -1e6f, false}, {42, -1e6f, false}, {2, -5.0f, false},
         {30, -10.0f, false}, {13, -1.0f, false}, {37, -1e6f, false}, {18, -50.0f, false}, {69, -1e6f, false}},
        {{16, -100.0f, false}, {10, -1.0f, false}, {11, -100.0f, false}, {42, -1.0f, false}, {2, 0.0f, false},
         {30, 0.0f, false}, {13, 0.0f, false}, {37, -97.0f, false}, {17, -1e6f, false}},
        {{16, -1e6f, false}, {10, 0.0f, false}, {11, 0.0f, false}, {42, -1e-3f, false}, {7, -1e6f, false}},
        {{16, -1.0f, false}, {10, -240.0f, false}, {11, -590.0f, false}},
        {{16, 250.0f, true}, {10, 1e6f, true}, {11, 1e6f, true}, {42, 1e6f, true}, {2, 5000.0f, true},
         {30, 1e6f, true}, {13, 100.0f, true}, {37, 1e6f, true}, {18, 1000.0f, true}, {69, 1e6f, true}},
    };
    for (const auto& cases : runs)
    {
        // The continuous multiplier takes values only in its mode.
        std::vector<std::string> args = {bundle, "--list", "--value", plainSetting(14, 1.0f)};
        for (const auto& c : cases)
            args.insert(args.end(), {"--value", plainSetting(c.index, c.plain)});
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto list = parseList(run.output);
        for (const auto& c : cases)
        {
            const float end = c.toMaximum ? parameterMaximum(c.index) : parameterMinimum(c.index);
            const auto& listed = list.at(id(c.index));
            EXPECT_NEAR(listed.value, hostNormalised(GetParam(), c.index, end), 1e-6)
                << listed.name << " at " << c.plain << " reads " << listed.text;
            std::printf("%-4s %-28s %12g -> %-10s (normalised %g)\n", GetParam().name, listed.name.c_str(),
                        double(c.plain), listed.text.c_str(), listed.value);
        }
    }
}

// The MIDI map that the MIDI tests give the plug-in through its state: pitch bend to Mix,
// controller 7 to Feedback, note 60 to Kill All.
constexpr int mixIndex = 18, feedbackIndex = 16, killAllIndex = 19;
const char* const testMidiMap = "[[[0,-1],18],[[1,7],16],[[2,60],19]]";

struct MidiCase
{
    const char* what;
    std::string message;  // hexadecimal bytes, sent at sample 12000
    int index;            // the parameter it moves
    float normalisedSent; // the message's value, 0..1
};

// Controllers, pitch bend and notes go into the host's MIDI buffer; the plug-in's MIDI map turns
// them into changes of the mapped parameters: the output is not the output without MIDI, and the
// state saved after the run holds the mapped value. In VST3 the host delivers controllers and
// pitch bend only through the plug-in's MIDI-mapping parameters.
TEST_P(HostFormatTest, MidiControllersPitchBendAndNotesMoveTheirMappedParameters)
{
    const auto plain = scratch.path("plain.state"), mapped = scratch.path("mapped.state");
    ASSERT_EQ(runHost(scratch, {bundle, "--save-state", plain}).exitCode, 0);
    const auto opened = openState(GetParam(), readBytes(plain));
    ASSERT_TRUE(opened);
    const std::string blob = withXml(opened->blob(), [](std::string& xml) {
        const auto at = xml.find("<PluginState ");
        if (at != std::string::npos)
            xml.insert(at + 12, std::string(" MidiMap=\"") + testMidiMap + "\"");
    });
    ASSERT_NE(blob.find(testMidiMap), std::string::npos);
    std::ofstream(mapped, std::ios::binary) << withBlob(GetParam(), *opened, blob);

    // A tone with the echo loud enough that Feedback shows: line A on, a short time.
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), sine(48000.0, 2, 0.5)));
    auto render = [&](const std::vector<std::string>& midi, const std::string& out) {
        std::vector<std::string> args = {bundle, "--load-state", mapped, "--in", scratch.path("in.wav"), "--out",
                                         scratch.path(out), "--tail", "0.5", "--save-state", scratch.path(out + ".state"),
                                         "--info"};
        for (const auto& m : midi)
            args.insert(args.end(), {"--midi", m});
        return runHost(scratch, args);
    };
    const auto silent = render({}, "none.wav");
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    const auto without = qzv::wav::read(scratch.path("none.wav"));
    ASSERT_FALSE(without.samples.empty());
    const auto unmoved = openState(GetParam(), readBytes(scratch.path("none.wav.state")));
    ASSERT_TRUE(unmoved);

    const MidiCase cases[] = {
        {"controller 7 at 100", "B00764", feedbackIndex, 100.0f / 127.0f},
        {"controller 7 at 0, channel 5", "B40700", feedbackIndex, 0.0f},
        {"pitch bend at a quarter", "E00020", mixIndex, 4096.0f / 16383.0f},
        {"pitch bend at the top, channel 16", "EF7F7F", mixIndex, 1.0f},
        {"note 60 on", "903C64", killAllIndex, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto run = render({"12000:" + c.message}, "midi.wav");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto with = qzv::wav::read(scratch.path("midi.wav"));
        ASSERT_EQ(with.samples.size(), without.samples.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < with.samples.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(with.samples[i]));
            differing += with.samples[i] != without.samples[i] ? 1 : 0;
        }
        EXPECT_GT(differing, 0u) << "the output with MIDI is the output without";

        const auto moved = openState(GetParam(), readBytes(scratch.path("midi.wav.state")));
        ASSERT_TRUE(moved);
        const float expected =
            plainToNormalised(c.index, snapPlainValue(c.index, normalisedToPlain(c.index, c.normalisedSent)));
        EXPECT_NEAR(std::stod(valueText(moved->blob(), c.index)), expected, 1e-5) << "mapped parameter " << c.index;
        EXPECT_NE(valueText(moved->blob(), c.index), valueText(unmoved->blob(), c.index));
        std::printf("%s %s: parameter %d from %s to %s\n", GetParam().name, c.what, c.index,
                    valueText(unmoved->blob(), c.index).c_str(), valueText(moved->blob(), c.index).c_str());
    }

    // What VST3 hosts are offered: the hidden mapping parameters, 130 per channel (the
    // controllers, channel pressure and pitch bend), none of them in the host's list.
    if (!isLv2(GetParam()))
    {
        EXPECT_NE(silent.output.find("MIDI-mapping parameters: 2080"), std::string::npos) << silent.output;
    }
}

// With Pan Link A/B on (the default), line B's input mode, panner and output gain follow line A's
// and refuse the host's own values. The host is told the value the plug-in uses, so what it shows,
// what the saved state holds and what it reads after reopening all agree (an LV2 host with no UI
// open keeps showing its ports: there the values that play are checked); with the link off the
// same values are taken.
TEST_P(HostFormatTest, ValuesRefusedWhileLinkedReadBackAsTheValuesUsed)
{
    const int panLink = 32, bInputMode = 34, bPanner = 36, bOutputGain = 38;
    const std::vector<std::string> sets = {"--value", plainSetting(bInputMode, 2.0f), "--value",
                                           plainSetting(bPanner, -30.0f), "--value", plainSetting(bOutputGain, -20.0f)};
    const auto plainRun = runHost(scratch, {bundle, "--list"});
    ASSERT_EQ(plainRun.exitCode, 0) << plainRun.output;
    const auto linkedValues = parseList(plainRun.output);

    const auto state = scratch.path("linked.state");
    std::vector<std::string> args = {bundle, "--list", "--save-state", state};
    args.insert(args.end(), sets.begin(), sets.end());
    const auto refused = runHost(scratch, args);
    ASSERT_EQ(refused.exitCode, 0) << refused.output;
    const auto again = scratch.path("again.state");
    const auto reopened = runHost(scratch, {bundle, "--load-state", state, "--list", "--save-state", again});
    ASSERT_EQ(reopened.exitCode, 0) << reopened.output;
    std::vector<std::string> unlinkedArgs = {bundle, "--list", "--value", plainSetting(panLink, 0.0f)};
    unlinkedArgs.insert(unlinkedArgs.end(), sets.begin(), sets.end());
    const auto unlinked = runHost(scratch, unlinkedArgs);
    ASSERT_EQ(unlinked.exitCode, 0) << unlinked.output;

    for (const int index : {bInputMode, bPanner, bOutputGain})
    {
        SCOPED_TRACE(linkedValues.at(id(index)).name);
        const double used = linkedValues.at(id(index)).value;
        if (isLv2(GetParam()))
        {
            const double played = plainToNormalised(index, parameterSpecs[std::size_t(index)].mDefaultValue);
            EXPECT_NEAR(savedValue(GetParam(), state, index), played, 1e-6) << "a refused value plays";
            EXPECT_NEAR(savedValue(GetParam(), again, index), played, 1e-6) << "the value jumps on reopening";
        }
        else
        {
            EXPECT_NEAR(parseList(refused.output).at(id(index)).value, used, 1e-6) << "the host shows a refused value";
            EXPECT_NEAR(parseList(reopened.output).at(id(index)).value, used, 1e-6) << "the value jumps on reopening";
        }
        EXPECT_GT(std::abs(parseList(unlinked.output).at(id(index)).value - used), 0.01) << "unlinked, the value is taken";
    }
}

// The tail a VST3 host is told: infinite while a hold or feedback of 100 % or more keeps the loop
// sounding, else the time after which the repeats and the spring are below -120 dB (with a beat
// of 0.5 s: one beat per pass, 20 passes to fall below it at 50 % feedback, the spring's 6 s per
// pass when it is sent into the loop). JUCE's LV2 hosting has no tail to read.
TEST(HostTail, Vst3HostsAreToldTheEchoTail)
{
    Scratch scratch;
    struct TailCase
    {
        const char* what;
        std::vector<std::string> values;
        std::string tail;
    };
    const std::vector<std::string> beatOfHalfASecond = {"Tempo Mode=1", "Tempo BPM=120"};
    const TailCase cases[] = {
        {"no feedback: one repeat", {"Feedback=0"}, "0.5"},
        {"50 % feedback", {"Feedback=50"}, "10.5"},
        {"50 % feedback with the spring", {"Feedback=50", "Spring Amount=50"}, "136.5"},
        {"spring switched off", {"Feedback=50", "Spring Amount=50", "Spring On/Off=0"}, "10.5"},
        {"100 % feedback", {"Feedback=100"}, "inf"},
        {"Infinite Hold", {"Feedback=0", "Infinite Hold=1"}, "inf"},
        {"Spring Hold", {"Feedback=0", "Spring Hold=1"}, "inf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {QZV_VST3_BUNDLE, "--info"};
        for (const auto& v : beatOfHalfASecond)
            args.insert(args.end(), {"--value", v});
        for (const auto& v : c.values)
            args.insert(args.end(), {"--value", v});
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("tail seconds: " + c.tail + "\n"), std::string::npos) << run.output;
    }

    // The bound holds for a real render: a click's echoes at 50 % feedback have fallen below
    // -120 dB by the end of the tail reported (10.5 s), and they were well above it a third of the
    // way in.
    qzv::wav::Audio click;
    click.channels = 2;
    click.samples.assign(2 * 4800, 0.0f);
    click.samples[0] = click.samples[1] = 1.0f;
    ASSERT_TRUE(qzv::wav::write(scratch.path("click.wav"), click));
    std::vector<std::string> args = {QZV_VST3_BUNDLE, "--in", scratch.path("click.wav"), "--out", scratch.path("out.wav"),
                                     "--tail", "10.4", "--value", "Feedback=50"};
    for (const auto& v : beatOfHalfASecond)
        args.insert(args.end(), {"--value", v});
    const auto run = runHost(scratch, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto out = qzv::wav::read(scratch.path("out.wav"));
    ASSERT_EQ(out.frames(), std::size_t(48000 * 10.5));
    const auto peakFrom = [&](double seconds, double until) {
        float peak = 0.0f;
        for (std::size_t i = std::size_t(seconds * 48000) * 2; i < std::size_t(until * 48000) * 2; ++i)
            peak = std::max(peak, std::abs(out.samples[i]));
        return peak;
    };
    EXPECT_LT(peakFrom(10.0, 10.5), 1e-6f);
    EXPECT_GT(peakFrom(3.0, 3.5), 1e-6f);
    std::printf("click at 50 %% feedback: peak %.3g at 3.0-3.5 s, %.3g in the tail's last 0.5 s\n",
                double(peakFrom(3.0, 3.5)), double(peakFrom(10.0, 10.5)));
}

// Damaged state files are refused with the state-file exit code before the plug-in or the
// hosting code sees them: negative and huge lengths inside, a length field that does not fit.
TEST_P(HostFormatTest, DamagedStateFilesAreRefused)
{
    const auto a = scratch.path("a.state");
    ASSERT_EQ(runHost(scratch, {bundle, "--save-state", a}).exitCode, 0);
    const std::string good = readBytes(a);
    const bool isVst3 = !isLv2(GetParam());
    // The encoded data's own length, as the format writes it.
    const std::string open = isVst3 ? "<IComponent>" : "StateString> \"";
    const auto at = good.find(open);
    ASSERT_NE(at, std::string::npos);
    const auto digits = at + open.size();
    const auto dot = good.find('.', digits);
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"negative length", good.substr(0, digits) + "-5" + good.substr(dot)},
        {"huge length", good.substr(0, digits) + "2000000000" + good.substr(dot)},
        {"length one too many", good.substr(0, digits) + std::to_string(std::stoul(good.substr(digits, dot - digits)) + 1) +
                                    good.substr(dot)},
        {"cut short", good.substr(0, good.size() / 2)},
        // Cut before the plug-in's data begins, and after it ends but before the file's last word:
        // what an interrupted copy leaves.
        {"cut before the data", good.substr(0, at)},
        {"cut after the data", good.substr(0, good.rfind(isVst3 ? "</IComponent>" : "\"") + 1)},
    };
    if (isVst3)
    {
        std::string badField = good;
        badField[7] = char(0x80); // a length field of more than two thousand million
        damaged.emplace_back("length field", badField);
    }
    for (const auto& [what, bytes] : damaged)
    {
        std::ofstream(scratch.path("bad.state"), std::ios::binary) << bytes;
        const auto run = runHost(scratch, {bundle, "--load-state", scratch.path("bad.state")});
        EXPECT_EQ(run.exitCode, 6) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("is damaged"), std::string::npos) << what << "\n" << run.output;
    }
}

// The host's own reading of state files, fuzzed: every mutation of a good file is either refused
// or, when accepted, holds only data whose lengths match; a few of them also go through the host.
TEST(HostStateFuzz, MutatedStateFilesAreRefusedOrWellFormed)
{
    Scratch scratch;
    std::mt19937 random(52);
    for (const Format& format : formats)
    {
        SCOPED_TRACE(format.name);
        const auto a = scratch.path("a.state");
        ASSERT_EQ(runHost(scratch, {format.bundle, "--save-state", a}).exitCode, 0);
        const std::string good = readBytes(a);
        const auto stateFormat = isLv2(format) ? qzv::host::StateFormat::lv2 : qzv::host::StateFormat::vst3;
        ASSERT_FALSE(qzv::host::checkStateFile(stateFormat, good));

        const char specials[] = {'-', '.', '0', '9', '"', '<', '>', '\\', '\0', '&', char(0xFF), ' '};
        std::vector<std::string> accepted;
        std::size_t refused = 0;
        for (int round = 0; round < 4000; ++round)
        {
            std::string bytes = good;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits && !bytes.empty(); ++e)
            {
                const std::size_t at = random() % bytes.size();
                switch (random() % 5)
                {
                case 0: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
                case 1: bytes[at] = specials[random() % sizeof specials]; break;
                case 2: bytes.erase(at, 1 + random() % 16); break;
                case 3: bytes.insert(at, std::string(1 + random() % 4, specials[random() % sizeof specials])); break;
                default: bytes.resize(at); break;
                }
            }
            if (qzv::host::checkStateFile(stateFormat, bytes))
            {
                ++refused;
                continue;
            }
            // Accepted: every encoded block claims exactly what it holds.
            const std::string open = isLv2(format) ? "StateString> \"" : "<IComponent>";
            for (auto at = bytes.find(open); at != std::string::npos; at = bytes.find(open, at + 1))
            {
                const auto from = at + open.size();
                const auto to = bytes.find(isLv2(format) ? '"' : '<', from);
                ASSERT_NE(to, std::string::npos);
                EXPECT_TRUE(qzv::host::isWellFormedJuceBase64(bytes.substr(from, to - from)));
            }
            if (accepted.empty())
                accepted.push_back(bytes);
        }
        EXPECT_GT(refused, 0u);
        // A few through the host itself: loaded (0) or refused as damaged (6), never a crash.
        std::vector<std::string> throughHost = accepted;
        std::string flipped = good;
        flipped[random() % flipped.size()] = specials[random() % sizeof specials];
        throughHost.push_back(flipped);
        for (const auto& bytes : throughHost)
        {
            std::ofstream(scratch.path("fuzzed.state"), std::ios::binary) << bytes;
            const auto run = runHost(scratch, {format.bundle, "--load-state", scratch.path("fuzzed.state")});
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 6) << run.exitCode << "\n" << run.output;
        }
    }
}

struct ErrorCase
{
    const char* what;
    std::vector<std::string> args;  // "@vst3", "@scratch/<file>" are expanded
    int exitCode;
    const char* message;
};

// Audio files whose header claims more audio than they hold, as copies cut short and broken
// writers leave them. Left as they are, a reader would play silence up to the claimed length.
void writeDamagedAudioFiles(const Scratch& scratch)
{
    const auto put = [](std::string& bytes, std::size_t at, uint32_t v, bool bigEndian) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = char(v >> (bigEndian ? 24 - 8 * i : 8 * i));
    };
    ASSERT_TRUE(qzv::wav::write(scratch.path("good.wav"), sine(48000.0, 2, 0.05)));
    const std::string wav = readBytes(scratch.path("good.wav"));
    const std::size_t dataSize = wav.size() - 44; // the writer's header: 44 bytes

    std::string huge = wav.substr(0, 8192);
    put(huge, 40, 0xFFFFFFF0u, false);
    std::ofstream(scratch.path("claims-4gb.wav"), std::ios::binary) << huge;

    std::string twice = wav;
    put(twice, 40, uint32_t(2 * dataSize), false);
    std::ofstream(scratch.path("claims-double.wav"), std::ios::binary) << twice;

    // A chunk before the data whose length runs past the end of the file.
    std::string chunk = wav.substr(0, 36) + "LIST" + std::string(4, '\0') + wav.substr(36);
    put(chunk, 40, 0x7FFFFFF0u, false);
    std::ofstream(scratch.path("long-chunk.wav"), std::ios::binary) << chunk;

    // AIFF: FORM, COMM (18 bytes), SSND whose length claims a second more than follows it.
    std::string aiff = "FORM" + std::string(4, '\0') + "AIFF" + "COMM" + std::string(4, '\0') + std::string(18, '\0') +
                       "SSND" + std::string(4, '\0') + std::string(8 + 4 * 4800, '\0');
    put(aiff, 4, uint32_t(aiff.size() - 8), true);
    put(aiff, 16, 18, true);
    aiff[21] = 2;                                     // channels
    put(aiff, 22, 4800, true);                        // frames
    aiff[27] = 16;                                    // bits
    const char rate48k[10] = {0x40, 0x0E, char(0xBB), char(0x80), 0, 0, 0, 0, 0, 0}; // 48000 as an 80-bit float
    aiff.replace(28, 10, rate48k, 10);
    put(aiff, 42, uint32_t(8 + 4 * 48000), true);
    std::ofstream(scratch.path("claims-more.aiff"), std::ios::binary) << aiff;
}

TEST(HostCli, ReportsErrorsWithTheirExitCodes)
{
    Scratch scratch;
    std::ofstream(scratch.path("not-audio.wav")) << "plain text, not a WAV file";
    fs::create_directories(scratch.path("plain-folder"));
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), sine(48000.0, 2, 0.1)));

    const ErrorCase cases[] = {
        {"no plug-in", {}, 2, "no plug-in given"},
        {"unknown option", {"@vst3", "--frobnicate"}, 2, "unknown option --frobnicate"},
        {"block of zero", {"@vst3", "--block", "0"}, 2, "bad value for --block"},
        {"input without output", {"@vst3", "--in", "@scratch/in.wav"}, 2, "--in and --out go together"},
        {"missing plug-in file", {"@scratch/nothing.vst3"}, 3, "no such plug-in file"},
        {"missing input file", {"@vst3", "--in", "@scratch/nothing.wav", "--out", "@scratch/out.wav"}, 3, "no such input file"},
        {"missing state file", {"@vst3", "--load-state", "@scratch/nothing.state"}, 3, "no such state file"},
        {"folder that is no bundle", {"@scratch/plain-folder"}, 4, "not a VST3"},
        {"LV2 URI not installed", {"urn:qzv:no-such-plugin"}, 4, "no LV2 plug-in found"},
        {"unknown parameter id", {"@vst3", "--set", "no-such-id=0.5"}, 5, "no parameter with id or name \"no-such-id\""},
        {"value above 1", {"@vst3", "--set", "Bypass=1.5"}, 5, "normalised number from 0 to 1"},
        {"value not a number", {"@lv2", "--set", "Bypass=on"}, 5, "normalised number from 0 to 1"},
        {"assignment without value", {"@vst3", "--set", "Bypass"}, 2, "--set wants ID=VALUE"},
        {"automation without its sample", {"@vst3", "--automate", "48=1"}, 2, "bad value for --automate"},
        {"automation of an unknown parameter", {"@lv2", "--automate", "100:no-such-id=1"}, 5,
         "no parameter with id or name \"no-such-id\""},
        {"automation above 1", {"@vst3", "--automate", "100:48=2"}, 5, "normalised number from 0 to 1"},
        {"MIDI message cut short", {"@vst3", "--midi", "0:B007"}, 2, "bad value for --midi"},
        {"MIDI message without its sample", {"@vst3", "--midi", "B00764"}, 2, "bad value for --midi"},
        {"MIDI data byte above 127", {"@lv2", "--midi", "10:B087FF"}, 2, "bad value for --midi"},
        {"live MIDI step cut short", {"@vst3", "--editor-step", "midi:B007"}, 2, "bad value for --editor-step"},
        {"input not audio", {"@vst3", "--in", "@scratch/not-audio.wav", "--out", "@scratch/out.wav"}, 6, "not a readable audio file"},
        {"output not writable", {"@vst3", "--in", "@scratch/in.wav", "--out", "@scratch/no/such/dir/out.wav"}, 6, "cannot write"},
        {"WAV claiming 4 GB in 8 KB", {"@vst3", "--in", "@scratch/claims-4gb.wav", "--out", "@scratch/out.wav"}, 6,
         "claims 4294967280 bytes"},
        {"WAV claiming twice its data", {"@lv2", "--in", "@scratch/claims-double.wav", "--out", "@scratch/out.wav"}, 6,
         "is damaged: its data chunk claims"},
        {"AIFF claiming more than it holds", {"@vst3", "--in", "@scratch/claims-more.aiff", "--out", "@scratch/out.wav"}, 6,
         "is damaged: its SSND chunk claims"},
        {"WAV with a chunk running past the end", {"@vst3", "--in", "@scratch/long-chunk.wav", "--out", "@scratch/out.wav"},
         6, "is damaged: its LIST chunk claims"},
    };
    writeDamagedAudioFiles(scratch);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const auto& a : c.args)
        {
            if (a == "@vst3")
                args.push_back(QZV_VST3_BUNDLE);
            else if (a == "@lv2")
                args.push_back(QZV_LV2_BUNDLE);
            else if (a.rfind("@scratch/", 0) == 0)
                args.push_back(scratch.path(a.substr(9)));
            else
                args.push_back(a);
        }
        const auto run = runHost(scratch, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// With a copy of the plug-in installed in ~/.lv2, LV2 hosts load that copy rather than the bundle
// asked for; the host refuses instead of running the other copy.
TEST(HostCli, RefusesAnLv2BundleShadowedByAnInstalledCopy)
{
    Scratch scratch;
    fs::create_directories(scratch.path(".lv2"));
    fs::copy(QZV_LV2_BUNDLE, scratch.path(".lv2/KL52.lv2"), fs::copy_options::recursive);

    const auto shadowed = runHost(scratch, {QZV_LV2_BUNDLE, "--info"});
    EXPECT_EQ(shadowed.exitCode, 4) << shadowed.output;
    EXPECT_NE(shadowed.output.find("is also installed at " + scratch.path(".lv2/KL52.lv2")), std::string::npos)
        << shadowed.output;

    const auto installed = runHost(scratch, {scratch.path(".lv2/KL52.lv2"), "--info"});
    EXPECT_EQ(installed.exitCode, 0) << installed.output;
}

#if QZV_HOST_ECHO_TESTS
// An impulse through line A alone, wet only, no feedback: its one echo lands one delay time after
// the impulse, plus the latency the plug-in reports. Settings are plain values by parameter index,
// later ones overriding earlier. "Tempo Mode" 0 follows the host tempo, 1 is "BPM Free" at
// "Tempo BPM", 2 a beat of "Tempo MS"; the discrete multiplier's indices 0..4 ("1/4" .. "4") scale
// the tempo, so index 3 halves the beat; "A: Time" is in thousandths of a beat.
struct EchoCase
{
    const char* what;
    double hostBpm;
    std::vector<std::pair<int, float>> settings;
    double echoSeconds;
};

std::vector<std::pair<int, float>> lineAOnly(std::vector<std::pair<int, float>> more)
{
    std::vector<std::pair<int, float>> s = {{6, 0.0f},  {16, 0.0f}, {18, 100.0f}, {23, 0.0f}, {28, 0.0f},
                                            {15, 0.0f}, {3, 0.0f},  {35, 0.0f},   {41, 0.0f}, {48, 0.0f}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

TEST_P(HostFormatTest, EchoOfAnImpulseLandsOneDelayTimeLater)
{
    const EchoCase cases[] = {
        {"500 ms beat, A time one beat", 120.0, lineAOnly({{9, 2.0f}, {11, 500.0f}, {14, 0.0f}, {12, 2.0f}, {2, 1000.0f}}), 0.5},
        {"500 ms beat, A time half a beat", 120.0, lineAOnly({{9, 2.0f}, {11, 500.0f}, {14, 0.0f}, {12, 2.0f}, {2, 500.0f}}), 0.25},
        {"120 BPM free, A time 3/4 beat", 120.0, lineAOnly({{9, 1.0f}, {10, 120.0f}, {14, 0.0f}, {12, 2.0f}, {2, 750.0f}}), 0.375},
        {"host at 100 BPM, A time one beat", 100.0, lineAOnly({{9, 0.0f}, {14, 0.0f}, {12, 2.0f}, {2, 1000.0f}}), 0.6},
        {"host at 100 BPM, multiplier 2, A time one beat", 100.0, lineAOnly({{9, 0.0f}, {14, 0.0f}, {12, 3.0f}, {2, 1000.0f}}), 0.3},
        {"100 ms beat, multiplier 1/4, A time one beat", 120.0, lineAOnly({{9, 2.0f}, {11, 100.0f}, {14, 0.0f}, {12, 0.0f}, {2, 1000.0f}}), 0.4},
        {"120 BPM free, continuous multiplier 1.5, A time 3/4 beat", 120.0,
         lineAOnly({{9, 1.0f}, {10, 120.0f}, {14, 1.0f}, {13, 1.5f}, {2, 750.0f}}), 0.25},
        {"120 BPM free, A time 700 quantised to a quarter", 120.0,
         lineAOnly({{9, 1.0f}, {10, 120.0f}, {14, 0.0f}, {12, 2.0f}, {2, 700.0f}, {3, 100.0f}, {58, 1.0f}}), 0.5},
        {"HQ mode, 120 BPM free, A time half a beat", 120.0,
         lineAOnly({{9, 1.0f}, {10, 120.0f}, {14, 0.0f}, {12, 2.0f}, {2, 500.0f}, {48, 1.0f}}), 0.25},
    };
    constexpr double rate = 48000.0;
    constexpr std::size_t impulseAt = 4800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        qzv::wav::Audio input;
        input.sampleRate = rate;
        input.channels = 2;
        input.samples.assign(std::size_t(rate * 1.5) * 2, 0.0f);
        input.samples[impulseAt * 2] = input.samples[impulseAt * 2 + 1] = 1.0f;
        ASSERT_TRUE(qzv::wav::write(scratch.path("impulse.wav"), input));

        std::vector<std::string> args = {bundle, "--info", "--bpm", std::to_string(c.hostBpm), "--in",
                                         scratch.path("impulse.wav"), "--out", scratch.path("echo.wav")};
        for (const auto& [index, plain] : c.settings)
            args.insert(args.end(), {"--value", plainSetting(index, plain)});
        const auto run = runHost(scratch, args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const int latency = latencyOf(run.output);
        ASSERT_GE(latency, 0) << run.output;

        const auto output = qzv::wav::read(scratch.path("echo.wav"));
        ASSERT_EQ(output.channels, 2);
        std::size_t peak = 0;
        float peakLevel = 0.0f;
        for (std::size_t i = 0; i < output.frames(); ++i)
        {
            const float level = std::abs(output.at(i, 0)) + std::abs(output.at(i, 1));
            if (level > peakLevel)
                peakLevel = level, peak = i;
        }
        const auto expected = double(impulseAt) + double(latency) + c.echoSeconds * rate;
        EXPECT_GT(peakLevel, 0.1f);
        EXPECT_NEAR(double(peak), expected, 2.0) << "latency " << latency;
    }
}
#endif

} // namespace
