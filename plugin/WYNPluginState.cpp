#include "plugin/WYNPluginState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/FileTextJson.h"
#include "processor/Utf8.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYProductConstants.h"

namespace
{

constexpr uint32_t stateMagic = 0x21324356; // "VC2!" little-endian, JUCE's binary XML wrapping
const char* const rootTag = "MYPLUGINSETTINGS";
const char* const stateTag = "PluginState";
const char* const lastPresetKey = "LastPresetRecorded";
const char* const versionKey = "InstantiationVersion";
const char* const locksKey = "ParameterLockStates";
const char* const midiMapKey = "MidiMap";
const char* const paneOpenKey = "AdvancedPaneOpen";
const char* const paneIsOpenKey = "AdvancedPaneIsOpen";
// States saved before the version was recorded came from this release.
const char* const unrecordedVersion = "3.6.4";

// Our own state is two elements deep; anything far deeper is not ours and could exhaust the
// stack of the recursive XML parser.
constexpr int maximumNesting = 32;

uint32_t readLittleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Walks the markup and refuses what our state never holds and the XML parser handles badly:
// document type declarations (entity definitions expand recursively), deep nesting, and
// unterminated markup (after which the nesting could not be told).
bool hasPlainStructure(std::string_view text)
{
    int depth = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos)
    {
        const std::string_view rest = text.substr(i);
        std::size_t end = std::string_view::npos;
        if (rest.starts_with("<!--"))
        {
            end = text.find("-->", i + 4);
            if (end == std::string_view::npos)
                return false; // unterminated
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA["))
        {
            end = text.find("]]>", i + 9);
            if (end == std::string_view::npos)
                return false;
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<!"))
            return false;
        if (rest.starts_with("<?"))
        {
            end = text.find("?>", i + 2);
            if (end == std::string_view::npos)
                return false;
            i = end + 2;
            continue;
        }
        if (rest.starts_with("</"))
        {
            --depth;
            i += 2;
            continue;
        }
        // An opening tag: find its end outside quoted attribute values.
        char quote = 0;
        std::size_t k = i + 1;
        for (; k < text.size(); ++k)
        {
            const char c = text[k];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>' || c == '<')
            {
                break;
            }
        }
        if (k >= text.size() || text[k] == '<')
            return false; // an opening tag without its end
        if (text[k - 1] != '/' && ++depth > maximumNesting)
            return false;
        i = k + 1;
    }
    return true;
}

// A parameter value as our writer produces it: a finite decimal number, nothing else.
std::optional<double> readFiniteNumber(const juce::String& attribute)
{
    std::string text = attribute.trim().toStdString();
    std::string_view view = text;
    if (view.starts_with('+'))
        view.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

nlohmann::json parseStrictJson(const juce::String& text)
{
    // No exceptions, no comments, bounded in depth like every document read from outside:
    // failure gives a discarded value.
    std::optional<nlohmann::json> parsed = qzv::files::parseJsonText(text.toStdString(), false);
    return parsed ? std::move(*parsed) : nlohmann::json(nlohmann::json::value_t::discarded);
}

// An integer that fits int32, else empty.
std::optional<int32_t> readInt32(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
    {
        const auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        return static_cast<int32_t>(u);
    }
    const auto s = value.get<int64_t>();
    if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(s);
}

bool isIntegerPair(const nlohmann::json& value)
{
    return value.is_array() && value.size() == 2 && value[0].is_number_integer() && value[1].is_number_integer();
}

// Whether a source and parameter could have been learnt: MIDI data bytes are 7-bit, pitch bend
// has number -1, other messages number 0, and the parameter exists.
bool isLearnableEntry(int32_t type, int32_t number, int32_t parameter)
{
    if (parameter < 0 || parameter >= static_cast<int32_t>(parameterCount))
        return false;
    switch (type)
    {
    case static_cast<int32_t>(MidiMessageType::PitchBend):
        return number == -1;
    case static_cast<int32_t>(MidiMessageType::Controller):
    case static_cast<int32_t>(MidiMessageType::Note):
        return number >= 0 && number <= 127;
    case static_cast<int32_t>(MidiMessageType::Other):
        return number == 0;
    default:
        return false;
    }
}

struct LockList
{
    ParameterLockStates locks{};
    std::size_t members = 0; // top-level members read
    bool complete = false;   // the whole text was read
};

// The lock list as our writer makes it: an object of the parameters' indexes ("0" to "70") and
// booleans. It is read in one pass that keeps only members naming a parameter and stops after
// kMaxLockMembers: a list far longer than the parameters it can name is damaged, and must not
// cost the host's thread more than a short one. The locks are the booleans of "0", "1", ... up to
// the first index without one; text that is not JSON (within what is read) locks nothing.
constexpr std::size_t kMaxLockMembers = 4 * parameterCount;

class LockListReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    LockList read(std::string_view text)
    {
        LockList result;
        if (text.empty())
            return result;
        const bool whole = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), this);
        if (!whole && !mStopped)
            return result; // not JSON
        result.members = mMembers;
        result.complete = whole;
        if (!mTopIsObject)
            return result;
        for (std::size_t i = 0; i < parameterCount && mState[i] != Entry::Absent && mState[i] != Entry::Other; ++i)
            result.locks[i] = mState[i] == Entry::True;
        return result;
    }

    bool null() override { return value(Entry::Other); }
    bool boolean(bool b) override { return value(b ? Entry::True : Entry::False); }
    bool number_integer(number_integer_t) override { return value(Entry::Other); }
    bool number_unsigned(number_unsigned_t) override { return value(Entry::Other); }
    bool number_float(number_float_t, const string_t&) override { return value(Entry::Other); }
    bool string(string_t&) override { return value(Entry::Other); }
    bool binary(binary_t&) override { return value(Entry::Other); }
    bool start_object(std::size_t) override
    {
        if (mDepth == 0)
            mTopIsObject = true;
        else
            value(Entry::Other);
        ++mDepth;
        return true;
    }
    bool end_object() override
    {
        --mDepth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        value(Entry::Other);
        ++mDepth;
        return true;
    }
    bool end_array() override
    {
        --mDepth;
        return true;
    }
    bool key(string_t& name) override
    {
        if (mDepth != 1)
            return true;
        if (++mMembers > kMaxLockMembers)
        {
            mStopped = true;
            return false;
        }
        mCurrent = parameterIndex(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Entry : uint8_t
    {
        Absent,
        True,
        False,
        Other,
    };

    // "0" to "70" exactly as our writer spells them; anything else names no parameter.
    static int parameterIndex(const std::string& name)
    {
        if (name.empty() || name.size() > 2 || (name.size() > 1 && name[0] == '0'))
            return -1;
        int index = 0;
        for (const char c : name)
        {
            if (c < '0' || c > '9')
                return -1;
            index = index * 10 + (c - '0');
        }
        return index < int(parameterCount) ? index : -1;
    }

    // A value at the top level when the top level is not an object, or a member's value (the
    // last of a repeated key counts, as in the library's own object).
    bool value(Entry entry)
    {
        if (mDepth == 1 && mCurrent >= 0)
            mState[std::size_t(mCurrent)] = entry;
        if (mDepth == 1)
            mCurrent = -1;
        return true;
    }

    std::array<Entry, parameterCount> mState{};
    std::size_t mDepth = 0;
    std::size_t mMembers = 0;
    int mCurrent = -1;
    bool mTopIsObject = false;
    bool mStopped = false;
};

LockList readLockList(std::string_view text)
{
    return LockListReader().read(text);
}

LockList readLockList(const juce::String& text)
{
    return readLockList(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::string lockListText(const ParameterLockStates& locks)
{
    // nlohmann's object keeps its keys in text order: "0", "1", "10", ... "9".
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < locks.size(); ++i)
        object[std::to_string(i)] = locks[i];
    return object.dump();
}

// JUCE's XML reader appends each piece of an attribute value between two entities to a string
// whose length it counts again every time: a value of n entities costs n times its length. Our
// states hold a few hundred at most (the lock list); before the reader sees the text, a lock
// list beyond kMaxLockListText is read here (bounded, entities decoded as far as it reads) and
// put back as the list our writer makes of it, and any other value of more than kMaxEntities
// entities is left out, as no state of ours has one.
constexpr std::size_t kMaxLockListText = 8192;
constexpr std::size_t kMaxLockListDecoded = 65536;
constexpr std::size_t kMaxEntities = 4096;

// The XML entities of a value decoded: the five named ones and character references. Stops
// after limit bytes of output.
std::string decodeXmlValue(std::string_view value, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < value.size() && out.size() < limit; ++i)
    {
        if (value[i] != '&')
        {
            out += value[i];
            continue;
        }
        const std::size_t end = value.find(';', i);
        if (end == std::string_view::npos)
            break;
        const std::string_view entity = value.substr(i + 1, end - i - 1);
        if (entity == "quot")
            out += '"';
        else if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "apos")
            out += '\'';
        else if (entity.starts_with('#'))
        {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            uint32_t code = 0;
            const char* first = entity.data() + (hex ? 2 : 1);
            const auto [ptr, error] = std::from_chars(first, entity.data() + entity.size(), code, hex ? 16 : 10);
            if (error == std::errc() && ptr == entity.data() + entity.size() && code > 0 && code < 0x80)
                out += char(code); // a list our writer makes is ASCII; other characters name no parameter
        }
        i = end;
    }
    return out;
}

std::string escapeForAttribute(const std::string& text, char quote)
{
    std::string out;
    for (const char c : text)
        out += c == '"' && quote == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

// The text with oversized attribute values tamed as above; the text itself when none is.
std::string tameAttributeValues(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos)
    {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!") || rest.starts_with("<?") || rest.starts_with("</"))
        {
            ++i;
            continue; // comments and sections hold no '<' that opens a tag once hasPlainStructure passed
        }
        std::size_t k = i + 1;
        while (k < text.size() && text[k] != '>' && text[k] != '/' && text[k] != ' ' && text[k] != '\t'
               && text[k] != '\n' && text[k] != '\r')
            ++k; // the tag's name
        while (k < text.size() && text[k] != '>')
        {
            // an attribute: name, '=', quoted value
            const std::size_t nameStart = k;
            while (k < text.size() && text[k] != '=' && text[k] != '>' && text[k] != '"' && text[k] != '\'')
                ++k;
            if (k >= text.size() || text[k] != '=')
                break;
            std::string_view name = text.substr(nameStart, k - nameStart);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\n' || name.front() == '\r'))
                name.remove_prefix(1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' || name.back() == '\r'))
                name.remove_suffix(1);
            ++k;
            while (k < text.size() && text[k] != '"' && text[k] != '\'' && text[k] != '>')
                ++k;
            if (k >= text.size() || text[k] == '>')
                break;
            const char quote = text[k];
            const std::size_t valueStart = k + 1;
            const std::size_t valueEnd = text.find(quote, valueStart);
            if (valueEnd == std::string_view::npos)
                return std::string(text);
            const std::string_view value = text.substr(valueStart, valueEnd - valueStart);
            k = valueEnd + 1;

            std::optional<std::string> replacement;
            if (name == locksKey && value.size() > kMaxLockListText)
                replacement = escapeForAttribute(lockListText(readLockList(std::string_view(decodeXmlValue(value, kMaxLockListDecoded))).locks),
                                                 quote);
            else if (value.size() > kMaxEntities
                     && std::size_t(std::count(value.begin(), value.end(), '&')) > kMaxEntities)
                replacement = std::string();
            if (!replacement)
                continue;
            if (out.empty())
                out.reserve(text.size());
            if (replacement->empty() && name != locksKey)
            {
                // The whole attribute goes: from its name to its closing quote.
                out.append(text.substr(copied, nameStart - copied));
                copied = valueEnd + 1;
            }
            else
            {
                out.append(text.substr(copied, valueStart - copied));
                out += *replacement;
                copied = valueEnd;
            }
        }
        i = k;
    }
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

WYNPluginState::WYNPluginState()
{
    mStateElement.setAttribute(lastPresetKey, juce::String());
    mStateElement.setAttribute(versionKey, juce::String(productVersion));
    setParameterLockStates(ParameterLockStates{});
}

void WYNPluginState::setLastPresetRecorded(const juce::String& uuid)
{
    mStateElement.setAttribute(lastPresetKey, uuid);
}

juce::String WYNPluginState::getLastPresetRecorded() const
{
    return mStateElement.getStringAttribute(lastPresetKey);
}

void WYNPluginState::setParameterLockStates(const ParameterLockStates& locks)
{
    mStateElement.setAttribute(locksKey, juce::String::fromUTF8(lockListText(locks).c_str()));
}

ParameterLockStates WYNPluginState::getParameterLockStates() const
{
    return readLockList(mStateElement.getStringAttribute(locksKey)).locks;
}

void WYNPluginState::setMidiMap(const MidiMap& map)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& [source, parameter] : map)
        array.push_back({{static_cast<int32_t>(source.first), source.second}, parameter});
    mStateElement.setAttribute(midiMapKey, juce::String::fromUTF8(array.dump().c_str()));
    if (!mCachedMidiMap || &*mCachedMidiMap != &map)
        mCachedMidiMap = map;
}

MidiMap WYNPluginState::getMidiMap()
{
    if (mCachedMidiMap)
        return *mCachedMidiMap;

    MidiMap map;
    const juce::String text = mStateElement.getStringAttribute(midiMapKey);
    if (text.isNotEmpty())
    {
        const nlohmann::json parsed = parseStrictJson(text);
        if (!parsed.is_discarded() && !parsed.is_null())
        {
            const auto readEntry = [&map](const nlohmann::json& entry) {
                if (!entry.is_array() || entry.size() != 2 || !isIntegerPair(entry[0]) || !entry[1].is_number_integer())
                    return false;
                const auto type = readInt32(entry[0][0]);
                const auto number = readInt32(entry[0][1]);
                const auto parameter = readInt32(entry[1]);
                // A well-formed entry that no learn could have made is dropped; reading goes on.
                if (type && number && parameter && isLearnableEntry(*type, *number, *parameter))
                    map[{static_cast<MidiMessageType>(*type), *number}] = *parameter;
                return true;
            };
            if (parsed.is_array() || parsed.is_object())
            {
                for (const auto& entry : parsed)
                    if (!readEntry(entry))
                        break;
            }
            else
            {
                readEntry(parsed);
            }
        }
    }
    mCachedMidiMap = map;
    return map;
}

void WYNPluginState::setAdvancedPaneOpen(int open)
{
    mStateElement.setAttribute(paneOpenKey, open);
    mStateElement.setAttribute(paneIsOpenKey, open);
}

bool WYNPluginState::isAdvancedPaneOpen(bool alwaysOpenPreference) const
{
    if (mStateElement.hasAttribute(paneOpenKey))
        return mStateElement.getBoolAttribute(paneOpenKey);
    if (mStateElement.getBoolAttribute(paneIsOpenKey))
        return true;
    return alwaysOpenPreference;
}

void WYNPluginState::replaceElement(const juce::XmlElement& restored)
{
    mCachedMidiMap.reset();
    mStateElement = restored;
    // A lock list with more members than parameters is damaged: only what it says of the
    // parameters is kept, so that no later read (every preset load reads it) pays for the rest.
    if (mStateElement.hasAttribute(locksKey))
    {
        const LockList read = readLockList(mStateElement.getStringAttribute(locksKey));
        if (read.members > parameterCount)
            setParameterLockStates(read.locks);
    }
    mStateChanged.emit();
}

// ---------------------------------------------------------------------------------------------

std::optional<WYNParsedState> parseStateBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLittleEndian32(bytes) != stateMagic)
        return std::nullopt;
    const auto length = static_cast<int32_t>(readLittleEndian32(bytes + 4));
    if (length <= 0)
        return std::nullopt;

    // The text ends at the length field, the blob's end or the first zero byte.
    std::string_view text(reinterpret_cast<const char*>(bytes + 8),
                          static_cast<std::size_t>(std::min(sizeInBytes - 8, length)));
    text = text.substr(0, text.find('\0'));
    if (text.empty() || !isValidUtf8(text) || !hasPlainStructure(text))
        return std::nullopt;
    const std::string tamed = tameAttributeValues(text);

    std::unique_ptr<juce::XmlElement> root;
    try
    {
        root = juce::parseXML(juce::String::fromUTF8(tamed.data(), static_cast<int>(tamed.size())));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(rootTag))
        return std::nullopt;

    WYNParsedState parsed;
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const juce::String name = "_" + juce::String(static_cast<int>(i));
        if (!root->hasAttribute(name))
            continue;
        // Each value on its own: one damaged value loses only itself, not the whole setting.
        if (const auto value = readFiniteNumber(root->getStringAttribute(name)))
            parsed.values[i] = narrowToFloat(*value);
        else
            parsed.damaged[i] = true;
    }

    for (const juce::XmlElement* child : root->getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase(stateTag))
            continue;
        parsed.pluginState = std::make_unique<juce::XmlElement>(*child);
        if (parsed.pluginState->getStringAttribute(versionKey).isEmpty())
            parsed.pluginState->setAttribute(versionKey, juce::String(unrecordedVersion));
        break;
    }
    return parsed;
}

void writeStateBlob(const WYNPluginState& state, const std::array<WYNAudioParameter*, parameterCount>& parameters,
                    juce::MemoryBlock& destination)
{
    juce::XmlElement root(rootTag);
    root.addChildElement(new juce::XmlElement(state.getStateElement()));
    // Keyed by index, not by the host id, which differs between formats: the blob stays the same.
    for (const WYNAudioParameter* parameter : parameters)
        root.setAttribute("_" + juce::String(static_cast<int>(parameter->getIndex())),
                          static_cast<double>(parameter->getValue()));
    juce::AudioProcessor::copyXmlToBinary(root, destination);
}

bool readStateBlob(const void* data, int sizeInBytes, WYNPluginState& state,
                   const std::array<WYNAudioParameter*, parameterCount>& parameters)
{
    const std::optional<WYNParsedState> parsed = parseStateBlob(data, sizeInBytes);
    if (!parsed)
        return false;
    if (parsed->pluginState != nullptr)
        state.replaceElement(*parsed->pluginState);
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        WYNAudioParameter* parameter = parameters[i];
        // A missing value keeps the parameter as it is, a damaged one (not a finite number) gives
        // its default; the host is told either way, of the value the parameter now reports
        // (clamped, or kept by an inactive follower), so that what the host shows and what it
        // reads back agree.
        const float value = parsed->damaged[i] ? parameter->getDefaultValue()
                                               : parsed->values[i].value_or(parameter->getValue());
        parameter->setValue(value);
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
        // Just told: a refusal of the restored value (a linked follower) needs no report of its own.
        parameter->mHostReportPending.store(false);
    }
    return true;
}
