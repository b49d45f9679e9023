#include "app/qzv_host/StateFile.h"

#include "processor/Utf8.h"

#include <cstdint>

namespace qzv::host
{

namespace
{

constexpr std::string_view juceBase64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool consume(std::string_view& s, std::string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// "<name>" or "</name>" (appended piecewise: GCC 12 misreads a chain of concatenations here).
std::string tag(std::string_view name, bool closing = false)
{
    std::string out(closing ? "</" : "<");
    out.append(name);
    out.append(">");
    return out;
}

// "<IComponent>data</IComponent>" at the front of s, for one of the two element names.
std::optional<std::string> takeVst3Element(std::string_view& s, bool& seenComponent, bool& seenController)
{
    for (const std::string_view name : {std::string_view("IComponent"), std::string_view("IEditController")})
    {
        std::string_view rest = s;
        if (!consume(rest, "<") || !consume(rest, name) || !consume(rest, ">"))
            continue;
        bool& seen = name == "IComponent" ? seenComponent : seenController;
        if (seen)
            return tag(name).append(" appears twice");
        seen = true;
        const std::string close = tag(name, true);
        const auto end = rest.find(close);
        if (end == std::string_view::npos)
            return tag(name).append(" is not closed");
        if (!isWellFormedJuceBase64(rest.substr(0, end)))
            return "the data of " + tag(name) + " is damaged (its length does not match)";
        rest.remove_prefix(end + close.size());
        s = rest;
        return std::nullopt;
    }
    return "unexpected content in the plug-in state";
}

std::optional<std::string> checkVst3(std::string_view bytes)
{
    if (bytes.size() < 9 || bytes.substr(0, 4) != "VC2!")
        return "not a VST3 state written by qzv_host";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 4);
    const uint32_t length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (length == 0 || length > 0x7FFFFFFFu || length > bytes.size() - 8)
        return "its length field (" + std::to_string(length) + ") does not fit the file's " +
               std::to_string(bytes.size()) + " bytes";
    std::string_view text = bytes.substr(8, length);
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (!isValidUtf8(text))
        return "the XML text is not UTF-8";

    // Exactly the form JUCE writes: a declaration, the root, and the two data elements. Nothing
    // else (entities, other elements, attributes) can hide a length from this check.
    text = trimmed(text);
    if (!consume(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        return "the XML declaration is missing";
    text = trimmed(text);
    if (consume(text, "<VST3PluginState/>"))
        return trimmed(text).empty() ? std::nullopt : std::optional<std::string>("text after the state");
    if (!consume(text, "<VST3PluginState>"))
        return "the root element is not <VST3PluginState>";
    bool seenComponent = false;
    bool seenController = false;
    while (!consume(text, "</VST3PluginState>"))
        if (auto problem = takeVst3Element(text, seenComponent, seenController))
            return problem;
    if (!trimmed(text).empty())
        return "text after the state";
    return std::nullopt;
}

std::optional<std::string> checkLv2(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos || !isValidUtf8(bytes))
        return "not a text file";
    // Escapes could spell the state property or its text in ways the check below would not see;
    // the state qzv_host writes has none.
    if (bytes.find('\\') != std::string_view::npos)
        return "escaped characters in the state";
    if (bytes.find("pset:Preset") == std::string_view::npos)
        return "not an LV2 preset";
    // A preset is one Turtle statement, closed by a full stop: a file cut short lacks it (and may
    // lack the state string, which would leave every parameter at its default).
    if (trimmed(bytes).empty() || trimmed(bytes).back() != '.')
        return "the preset is cut short (it does not end with its closing \".\")";
    // Every state string of a JUCE plug-in: JUCE's text form of its data.
    const std::string_view property = "StateString>";
    if (bytes.find(property) == std::string_view::npos)
        return "the preset holds no state of the plug-in";
    for (auto at = bytes.find(property); at != std::string_view::npos; at = bytes.find(property, at + 1))
    {
        std::string_view rest = bytes.substr(at + property.size());
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        if (!consume(rest, "\"") || rest.substr(0, 2) == "\"\"")
            return "the plug-in's state string is not a plain string";
        const auto end = rest.find('"');
        if (end == std::string_view::npos || !isWellFormedJuceBase64(rest.substr(0, end)))
            return "the plug-in's state string is damaged (its length does not match)";
    }
    return std::nullopt;
}

} // namespace

bool isWellFormedJuceBase64(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 10)
        return false;
    uint64_t size = 0;
    for (const char c : text.substr(0, dot))
    {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + uint64_t(c - '0');
    }
    if (size > 0x7FFFFFFFu)
        return false;
    const std::string_view data = text.substr(dot + 1);
    for (const char c : data)
        if (juceBase64Alphabet.find(c) == std::string_view::npos)
            return false;
    // JUCE writes ceil(size * 8 / 6) characters; anything else claims more or less than it holds.
    return data.size() == (size * 8 + 5) / 6;
}

std::optional<std::string> checkStateFile(StateFormat format, std::string_view bytes)
{
    if (bytes.empty())
        return "the file is empty";
    if (bytes.size() > maxStateFileBytes)
        return "the file is larger than any state (" + std::to_string(bytes.size()) + " bytes)";
    return format == StateFormat::vst3 ? checkVst3(bytes) : checkLv2(bytes);
}

} // namespace qzv::host
