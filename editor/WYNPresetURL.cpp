/*
 * Turns parameter values into one line of text, and such a line back into parameter values.
 * Writing takes the processor's snapped values to settingsToURL, which names differences from the
 * record defaults by the first short id of their record. Reading goes from the prefix test through
 * parse, which fills one optional per parameter index, to applySettingsURL, which sets the
 * parameters between beginStateChange and endStateChange. Both directions share the record
 * defaults as their baseline, so the reader can fill in what the writer left out.
 */
#include "editor/WYNPresetURL.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "plugin/WYNAudioParameter.h"
#include "plugin/WYNAudioProcessor.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

namespace WYNPresetURL
{
namespace
{
const juce::String& webPage()
{
    static const juce::String page = juce::String::fromUTF8(productWebPage.c_str());
    return page;
}

// Every short id of every record to its index; a later record of a shared id wins.
const std::map<juce::String, int>& idToIndex()
{
    static const std::map<juce::String, int> map = [] {
        std::map<juce::String, int> ids;
        // Assigning through operator[] overwrites an existing entry; insert or emplace would keep
        // the first record instead.
        for (int i = 0; i < int(parameterCount); ++i)
            for (const char* id : parameterSpecs[std::size_t(i)].mShortIds)
                ids[juce::String(juce::CharPointer_UTF8(id))] = i;
        return ids;
    }();
    return map;
}

// The whole token as a finite number; surrounding blanks and one leading "+" are allowed. A
// leading-number reading would turn "75abc" or "" into a value nobody wrote.
std::optional<double> readNumber(const juce::String& text)
{
    // std::from_chars accepts neither leading blanks nor a "+", so both are removed first.
    std::string s = text.trim().toStdString();
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.empty())
        return std::nullopt;
    double value = 0.0;
    // The parse must end at the end of the text: "75abc" stops after 75 and is refused.
    // std::from_chars also reads "inf" and "nan" without an error, hence the finite test.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

float clampToRange(int index, double value)
{
    const double a = parameterMinimum(index);
    const double b = parameterMaximum(index);
    // std::clamp needs its low bound first, so the two are ordered here in case a record runs from
    // high to low.
    return float(std::clamp(value, std::min(a, b), std::max(a, b)));
}

void readPairs(const juce::String& query, const char* separator, const char* assignment, NamedValues& named)
{
    juce::StringArray pieces;
    pieces.addTokens(query, separator, "\"");
    for (const juce::String& piece : pieces)
    {
        juce::StringArray parts;
        parts.addTokens(piece, assignment, "\"");
        // A piece without the assignment character gives one part and is skipped. This lets parse
        // run both notations over the same query: "fb=75" holds no ":" and adds nothing in the
        // second pass.
        if (parts.size() < 2)
            continue;
        const auto found = idToIndex().find(parts[0].trim().unquoted());
        if (found == idToIndex().end())
            continue;
        if (const auto value = readNumber(parts[1].unquoted()))
            named[std::size_t(found->second)] = clampToRange(found->second, *value);
    }
}

void setNotifying(WYNAudioParameter& parameter, float normalised)
{
    // The same two steps, in the same order, as JUCE's setValueNotifyingHost: listeners are called
    // once the new value is set.
    parameter.setValue(normalised);
    parameter.sendValueChangedMessageToListeners(normalised);
}
} // namespace

juce::String formatValue(double value)
{
    // The longest result, such as "-1.23457e-308", has 13 characters, so the buffer cannot run
    // out. std::to_chars writes no terminating zero, so the length is passed on.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    return juce::String(text, std::size_t(result.ptr - text));
}

juce::String baseAddress()
{
    return webPage() + "/" + juce::String::fromUTF8(productVersion.c_str());
}

PlainValues recordDefaults()
{
    PlainValues defaults{};
    for (std::size_t i = 0; i < parameterCount; ++i)
        defaults[i] = parameterSpecs[i].mDefaultValue;
    return defaults;
}

juce::String settingsToURL(const PlainValues& values)
{
    static const PlainValues defaults = recordDefaults();
    juce::String query;
    for (std::size_t i = 1; i < parameterCount; ++i)
    {
        const WYParameterSpec& spec = parameterSpecs[i];
        // The switch index is read for followers only, and at() throws on an index outside the
        // array.
        if (spec.mIsLinkFollower && values.at(std::size_t(spec.mFollowerSwitch)) > 0.0f)
            continue;
        // The test for an empty id list also protects the front() call below.
        if (values[i] == defaults[i] || spec.mShortIds.empty())
            continue;
        query << (query.isEmpty() ? "?" : "&") << juce::String::fromUTF8(spec.mShortIds.front()) << "="
              << formatValue(double(values[i]));
    }
    return baseAddress() + query;
}

PlainValues currentPlainValues(const WYNAudioProcessor& processor)
{
    PlainValues values{};
    for (std::size_t i = 0; i < parameterCount; ++i)
        values[i] = processor.getParameterByIndex(int(i))->getSnappedValue();
    return values;
}

juce::String currentSettingsURL(const WYNAudioProcessor& processor)
{
    return settingsToURL(currentPlainValues(processor));
}

bool hasProductPrefix(const juce::String& text)
{
    const juce::String trimmed = text.trim();
    if (trimmed.length() > kMaxTextLength || !trimmed.startsWith(webPage()))
        return false;
    // When the text is the bare web page, this index is the terminating zero. The test keeps out
    // longer addresses that merely begin alike, such as the page's name with a "2" after it.
    const juce::juce_wchar next = trimmed[webPage().length()];
    return next == 0 || next == '/' || next == '?';
}

std::optional<NamedValues> parse(const juce::String& text)
{
    if (!hasProductPrefix(text))
        return std::nullopt;
    // All entries start empty, so a bare address is accepted and, when applied, asks for the
    // defaults.
    NamedValues named{};
    juce::StringArray parts;
    parts.addTokens(text.trim(), "?", "\"");
    if (parts.size() >= 2)
    {
        readPairs(parts[1], "&", "=", named);
        readPairs(parts[1], "/", ":", named);
    }
    return named;
}

bool applySettingsURL(WYNAudioProcessor& processor, const juce::String& text)
{
    const auto named = parse(text);
    if (!named)
        return false;

    // The lock states are copied in a scope of their own, so the lock is released before any
    // listener is called below.
    ParameterLockStates locks{};
    {
        const auto lock = processor.lockState();
        locks = processor.pluginState().getParameterLockStates();
    }
    const auto controller = processor.presetController();
    // The records' defaults, as the writing side compares against: not the user's default preset,
    // which differs from one machine to the next.
    static const PlainValues defaults = recordDefaults();
    WYNParameterManager& manager = processor.parameterManager();
    // The begin and end calls enclose the whole loop, which makes the many changes one undo step.
    // An early return between them would leave the state change open.
    manager.beginStateChange(controller ? controller->getLastPresetRecorded() : juce::String());
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        if (locks[i])
            continue;
        WYNAudioParameter& parameter = *processor.getParameterByIndex(int(i));
        // With "?fb=75", the parameter of that id gets 75 and the others their defaults. Values
        // are plain up to here and become normalised only for the setter.
        const float plain = (*named)[i].value_or(defaults[i]);
        setNotifying(parameter, clampNormalised(plainToNormalised(int(i), plain)));
    }
    manager.endStateChange({});
    return true;
}
} // namespace WYNPresetURL
