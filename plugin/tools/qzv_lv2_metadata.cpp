// qzv_lv2_metadata BUNDLE PLUGIN_URI MINOR MICRO: completes the Turtle files that JUCE's LV2
// helper writes into the plug-in's bundle, run by the build right after that helper.
//
// - Each parameter becomes a control input port (symbol "p0".."p70", after JUCE's own ports, the
//   order lv2/WYNLv2Entry.cpp connects them in) with its name, plain range and default, its unit,
//   and for switches and choices their port properties and scale points carrying the plain value
//   of each choice with its name. Every LV2 host reads control ports; many read no patch
//   properties back from a plug-in, so the helper's patch properties (one per parameter, the
//   same values again) are left out: no parameter is offered twice.
// - The plug-in's class is a delay, typed as a project too, which its project properties need;
//   the maintainer's empty homepage and mail address are left out: we publish neither.
// - The LV2's own version (minor, micro) replaces the helper's, which it takes from the product
//   version: LV2 hosts compare it between installed copies, and it rises when the ports change.
// - The helper's one preset only selects program 0, the only program, through a property that
//   is defined nowhere: it is left out.
//
// Anything in the helper's output that does not look as expected stops the build with a message,
// rather than leaving a bundle that hosts would read differently.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/WYNAudioParameter.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

namespace
{

std::string readFile(const juce::File& file)
{
    if (!file.existsAsFile())
        throw std::runtime_error("missing " + file.getFullPathName().toStdString());
    return file.loadFileAsString().toStdString();
}

void writeFile(const juce::File& file, const std::string& text)
{
    if (!file.replaceWithText(juce::String::fromUTF8(text.c_str()), false, false, "\n"))
        throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
}

// A number as a Turtle literal: shortest text that reads back as the same float, never in
// exponent form for this product's ranges.
std::string number(float v)
{
    std::ostringstream out;
    out << std::setprecision(9) << static_cast<double>(v + 0.0f);
    return out.str();
}

std::string quoted(const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The LV2 unit of a parameter, or empty. Ratios without a unit text (A and B Time, in
// thousandths of a beat) get none.
std::string unitOf(const WYParameterSpec& spec)
{
    switch (spec.mUnitKind)
    {
    case WYUnitPercent:
    case WYUnitPanPercent:
        return "units:pc";
    case WYUnitDecibels:
        return "units:db";
    case WYUnitHertz:
        return "units:hz";
    case WYUnitBeatsPerMinute:
        return "units:bpm";
    case WYUnitMilliseconds:
        return "units:ms";
    case WYUnitRatio:
        return spec.mUnit[0] != '\0' ? "units:coef" : "";
    default:
        return "";
    }
}

bool isWholeNumber(float v)
{
    return std::trunc(v) == v;
}

// One control input port: index, symbol, name, plain range and default, unit, and what kind of
// value it holds (a switch, a choice, whole numbers, or a value a host should not automate).
std::string portBlock(uint32_t portIndex, const std::string& symbol, WYNAudioParameter& parameter, int32_t index)
{
    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    const auto& range = parameter.getNormalisableRange();
    const bool listed = spec.mUnitKind == WYUnitChoice || spec.mUnitKind == WYUnitSwitch;
    const bool wholeSteps = parameter.isDiscrete() && isWholeNumber(range.start) && isWholeNumber(range.end) &&
                            parameter.getNumSteps() == int(range.end - range.start) + 1;
    const bool toggled = spec.mUnitKind == WYUnitSwitch && range.start == 0.0f && range.end == 1.0f;

    // Optional for the host to connect: ports added to a published plug-in must be.
    std::vector<std::string> properties{"lv2:connectionOptional"};
    if (toggled)
        properties.push_back("lv2:toggled");
    else if (wholeSteps)
        properties.push_back("lv2:integer");
    if (listed && !toggled)
        properties.push_back("lv2:enumeration");
    if (!parameter.isAutomatable())
        properties.push_back("pprop:notAutomatic");

    std::ostringstream out;
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << portIndex << " ;\n"
        << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
        << "\t\tlv2:name " << quoted(parameter.getName(1024)) << " ;\n"
        << "\t\tlv2:default " << number(parameter.convertFrom0to1(parameter.getDefaultValue())) << " ;\n"
        << "\t\tlv2:minimum " << number(range.start) << " ;\n"
        << "\t\tlv2:maximum " << number(range.end) << " ;\n"
        << "\t\tlv2:portProperty ";
    for (std::size_t i = 0; i < properties.size(); ++i)
        out << (i != 0 ? " , " : "") << properties[i];
    out << " ;\n";
    if (const std::string unit = unitOf(spec); !unit.empty())
        out << "\t\tunits:unit " << unit << " ;\n";

    // Switches and choices: one scale point per whole plain value, named as the host shows it.
    if (listed)
    {
        out << "\t\tlv2:scalePoint ";
        for (int value = int(range.start); value <= int(range.end); ++value)
        {
            const float plain = float(value);
            const juce::String label = parameter.getText(parameter.convertTo0to1(plain), 1024).trim();
            out << (value != int(range.start) ? " , " : "") << "[\n"
                << "\t\t\trdfs:label " << quoted(label) << " ;\n"
                << "\t\t\trdf:value " << number(plain) << " ;\n"
                << "\t\t]";
        }
        out << " ;\n";
    }
    return out.str();
}

// Replaces the text from the first `from` (at or after start) up to and including the next
// `to`; throws when either is missing.
std::size_t replaceSpan(std::string& text, const std::string& from, const std::string& to,
                        const std::string& with, std::size_t start = 0)
{
    const std::size_t begin = text.find(from, start);
    if (begin == std::string::npos)
        throw std::runtime_error("expected \"" + from + "\" in the helper's output");
    const std::size_t end = text.find(to, begin + from.size());
    if (end == std::string::npos)
        throw std::runtime_error("expected \"" + to + "\" after \"" + from + "\"");
    text.replace(begin, end + to.size() - begin, with);
    return begin + with.size();
}

void removeLine(std::string& text, const std::string& line)
{
    const std::size_t at = text.find(line);
    if (at == std::string::npos)
        throw std::runtime_error("expected the line \"" + line + "\" in the helper's output");
    text.erase(at, line.size());
}

uint32_t parseIndex(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == at || end - at > 6)
        throw std::runtime_error("expected a port index in the helper's output");
    return uint32_t(std::stoul(text.substr(at, end - at)));
}

void completeDsp(const juce::File& bundle, const std::string& pluginUri, const std::string& minor,
                 const std::string& micro)
{
    const juce::File file = bundle.getChildFile("dsp.ttl");
    std::string text = readFile(file);

    std::vector<std::unique_ptr<WYNAudioParameter>> parameters;
    std::array<WYNAudioParameter*, parameterCount> pointers{};
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        parameters.push_back(std::make_unique<WYNAudioParameter>(int32_t(i), parameterSpecs[i].mDefaultValue,
                                                                 juce::AudioProcessor::wrapperType_LV2));
        pointers[i] = parameters.back().get();
    }
    wireParameterLinks(pointers);

    // The helper's patch properties: their descriptions and the lists naming them.
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const std::string iri = hostParameterId(int32_t(i), juce::AudioProcessor::wrapperType_LV2).toStdString();
        replaceSpan(text, "plug:" + iri + "\n\ta lv2:Parameter ;", " .\n\n", "");
    }
    replaceSpan(text, "\tpatch:writable\n", " ;\n", "");
    replaceSpan(text, "\tpatch:readable\n", " ;\n", "");
    if (text.find("a lv2:Parameter") != std::string::npos || text.find("patch:writable") != std::string::npos)
        throw std::runtime_error("the helper describes more parameters than the plug-in has");

    // The parameters' ports follow JUCE's last port, the "enabled" input.
    const std::string enabled = "\t\tlv2:symbol \"enabled\" ;\n";
    const std::size_t enabledAt = text.find(enabled);
    const std::string indexKey = "\t\tlv2:index ";
    const std::size_t indexAt = enabledAt == std::string::npos ? enabledAt : text.find(indexKey, enabledAt);
    const std::string portsEnd = "\t] ;\n\topts:supportedOption\n";
    const std::size_t portsEndAt = indexAt == std::string::npos ? indexAt : text.find(portsEnd, indexAt);
    if (portsEndAt == std::string::npos)
        throw std::runtime_error("expected the \"enabled\" port last in dsp.ttl");
    const uint32_t firstPort = parseIndex(text, indexAt + indexKey.size()) + 1;
    std::string ports;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const std::string symbol = hostParameterId(int32_t(i), juce::AudioProcessor::wrapperType_LV2).toStdString();
        ports += "\t] , [\n" + portBlock(firstPort + uint32_t(i), symbol, *parameters[i], int32_t(i));
    }
    text.insert(portsEndAt, ports);

    // The plug-in's subject, then (with an editor) the line naming its UI, then its class.
    const std::string subject = "<" + pluginUri + ">\n";
    const std::string pluginClass = "\ta lv2:Plugin ;\n";
    std::size_t classAt = std::string::npos;
    for (std::size_t at = text.find(subject); at != std::string::npos && classAt == std::string::npos;
         at = text.find(subject, at + 1))
    {
        std::size_t next = at + subject.size();
        if (text.compare(next, 7, "\tui:ui ") == 0 && text.find('\n', next) != std::string::npos)
            next = text.find('\n', next) + 1;
        if (text.compare(next, pluginClass.size() + 10, pluginClass + "\tdoap:name") == 0)
            classAt = next;
    }
    if (classAt == std::string::npos)
        throw std::runtime_error("expected the plug-in's description in dsp.ttl");
    text.replace(classAt, pluginClass.size(), "\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n");
    replaceSpan(text, "\tlv2:minorVersion ", " ;\n", "\tlv2:minorVersion " + minor + " ;\n");
    replaceSpan(text, "\tlv2:microVersion ", " ;\n", "\tlv2:microVersion " + micro + " ;\n");
    removeLine(text, "\t\tfoaf:homepage <> ;\n");
    removeLine(text, "\t\tfoaf:mbox <> ;\n");
    writeFile(file, text);
}

void completeManifest(const juce::File& bundle, const std::string& pluginUri)
{
    const juce::File file = bundle.getChildFile("manifest.ttl");
    std::string text = readFile(file);
    if (text.find("<" + pluginUri + ">\n\ta lv2:Plugin ;") == std::string::npos)
        throw std::runtime_error("manifest.ttl does not declare " + pluginUri);
    std::size_t next = 0;
    while (text.find("<" + pluginUri + ":preset", next) != std::string::npos)
        next = replaceSpan(text, "<" + pluginUri + ":preset", " ] .\n", "", next);
    writeFile(file, text);
}

// JUCE lists the UI's no-resize feature as extension data and the options interface as a feature;
// each is also listed in its right place, so the wrong entries go.
void completeUi(const juce::File& bundle)
{
    const juce::File file = bundle.getChildFile("ui.ttl");
    if (!file.existsAsFile())
        return;
    std::string text = readFile(file);
    const auto removeFrom = [&text](const std::string& list, const std::string& entry)
    {
        const std::size_t listAt = text.find("\t" + list + "\n");
        const std::size_t end = listAt == std::string::npos ? listAt : text.find(" ;\n", listAt);
        const std::size_t at = listAt == std::string::npos ? listAt : text.find("\t\t" + entry + " ,\n", listAt);
        if (at == std::string::npos || at > end)
            throw std::runtime_error("expected " + entry + " under " + list + " in ui.ttl");
        text.erase(at, entry.size() + 5);
    };
    removeFrom("lv2:extensionData", "ui:noUserResize");
    removeFrom("lv2:optionalFeature", "opts:interface");
    writeFile(file, text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: qzv_lv2_metadata BUNDLE PLUGIN_URI MINOR_VERSION MICRO_VERSION\n";
        return 2;
    }
    try
    {
        const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        const std::string uri = argv[2];
        completeManifest(bundle, uri);
        const std::string minor = argv[3], micro = argv[4];
        if (minor.empty() || micro.empty() || minor.find_first_not_of("0123456789") != std::string::npos ||
            micro.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("the LV2 version must be two whole numbers");
        completeDsp(bundle, uri, minor, micro);
        completeUi(bundle);
    }
    catch (const std::exception& e)
    {
        std::cerr << "qzv_lv2_metadata: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
