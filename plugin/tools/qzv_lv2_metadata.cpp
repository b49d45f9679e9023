// qzv_lv2_metadata BUNDLE: completes the Turtle files that JUCE's LV2 helper writes into the
// plug-in's bundle, run by the build right after that helper.
//
// - Each parameter gets its plain range and default (the helper writes these already; they are
//   written again from the same source so the block is whole), its unit, and for switches and
//   choices scale points that carry the plain value of each choice with its name. The helper
//   writes the scale points' values normalised (wrong for a plain range) and marks the parameters
//   with a port property that only ports may carry.
// - The plug-in is typed as a project too, which its project properties need, and the
//   maintainer's empty homepage and mail address are left out: we publish neither.
// - The helper's one preset only selects program 0, the only program, through a property that
//   is defined nowhere, under an empty name: it is left out.
//
// Anything in the helper's output that does not look as expected stops the build with a message,
// rather than leaving a bundle that hosts would read differently.

#include <array>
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

std::string parameterBlock(const std::string& iri, WYNAudioParameter& parameter, int32_t index)
{
    const WYParameterSpec& spec = parameterSpecs.at(std::size_t(index));
    const auto& range = parameter.getNormalisableRange();
    std::ostringstream out;
    out << "plug:" << iri << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted(parameter.getName(1024)) << " ;\n"
        << "\trdfs:range atom:Float ;\n"
        << "\tlv2:default " << number(parameter.convertFrom0to1(parameter.getDefaultValue())) << " ;\n"
        << "\tlv2:minimum " << number(range.start) << " ;\n"
        << "\tlv2:maximum " << number(range.end);
    if (const std::string unit = unitOf(spec); !unit.empty())
        out << " ;\n\tunits:unit " << unit;

    // Switches and choices: one scale point per whole plain value, named as the host shows it.
    if (spec.mUnitKind == WYUnitChoice || spec.mUnitKind == WYUnitSwitch)
    {
        out << " ;\n\tlv2:scalePoint ";
        for (int value = int(range.start); value <= int(range.end); ++value)
        {
            const float plain = float(value);
            const juce::String label = parameter.getText(parameter.convertTo0to1(plain), 1024).trim();
            out << (value != int(range.start) ? " , " : "") << "[\n"
                << "\t\trdfs:label " << quoted(label) << " ;\n"
                << "\t\trdf:value " << number(plain) << " ;\n"
                << "\t]";
        }
    }
    out << " .\n";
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

void completeDsp(const juce::File& bundle, const std::string& pluginUri)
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

    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const std::string iri = hostParameterId(int32_t(i), juce::AudioProcessor::wrapperType_LV2).toStdString();
        replaceSpan(text, "plug:" + iri + "\n\ta lv2:Parameter ;", " .\n",
                    parameterBlock(iri, *parameters[i], int32_t(i)));
    }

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
    text.replace(classAt, pluginClass.size(), "\ta lv2:Plugin , doap:Project ;\n");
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
    if (argc != 3)
    {
        std::cerr << "usage: qzv_lv2_metadata BUNDLE PLUGIN_URI\n";
        return 2;
    }
    try
    {
        const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        const std::string uri = argv[2];
        completeManifest(bundle, uri);
        completeDsp(bundle, uri);
        completeUi(bundle);
    }
    catch (const std::exception& e)
    {
        std::cerr << "qzv_lv2_metadata: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
