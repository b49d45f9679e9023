/*
 * Keeps one merged list of presets read from the user's JSON file and the factory one, tracks
 * which preset is current and whether the parameters have moved away from it, and writes requested
 * changes to the user file. Reading goes from text to a JSON document to sections and presets,
 * which are appended to mSections and mPresets source by source. The store operations share one
 * route: changeUserFile edits a freshly read document under the file lock, replaces the file and
 * reloads the list. A list index is therefore good only until the next reload, so presets are
 * found again by uuid after a write.
 */
#include "presets/WYNPresetController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "dsp/QZVBinaryData.h"
#include "platform/FileText.h"
#include "platform/ResourceFolder.h"
#include "plugin/WYNAudioProcessor.h"
#include "processor/Utf8.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYValueCurves.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{

const char* const kLegacyKey = WYNPresetFiles::kLegacyProductCode;
const char* const kUserFileName = "QzvUserPresets.json";

// A rule of the file format broken by a preset entry: that entry is skipped.
struct FormatError
{
};

// A channel count a preset may name; anything else is refused (the pair is ignored).
constexpr int64_t kMaxChannels = 1024;

// The channel count of one element of a "channels" pair, or none when refused. A type that is
// neither a number nor a boolean breaks the format.
std::optional<int32_t> channelNumber(const json& value)
{
    // JSON true and false count as 1 and 0 channels, so [true, 2] is read as one input and two
    // outputs.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Tested before the signed case because is_number_integer is true for unsigned numbers too; a
    // value beyond the int64_t range is compared here without being converted first.
    if (value.is_number_unsigned())
    {
        const auto n = value.get<uint64_t>();
        return n <= uint64_t(kMaxChannels) ? std::optional<int32_t>(int32_t(n)) : std::nullopt;
    }
    if (value.is_number_integer())
    {
        const auto n = value.get<int64_t>();
        return n >= 0 && n <= kMaxChannels ? std::optional<int32_t>(int32_t(n)) : std::nullopt;
    }
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        // The range is checked before the cast, which is undefined for NaN or a number that does
        // not fit. 1024.9 passes and becomes 1024, 1025.0 is refused, and -0.5 is refused rather
        // than cut to 0.
        if (!std::isfinite(d) || d < 0.0 || d >= double(kMaxChannels + 1))
            return std::nullopt;
        return int32_t(d); // toward zero
    }
    throw FormatError{};
}

// The normalised value of a stored plain value, or none when the number cannot be one (beyond
// the float range, or a curve that gives no finite image).
std::optional<float> storedValue(int32_t index, const json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    // Compared as a double, before narrowing: 1e39 is a finite double but has no float value, so
    // converting it first would be too late.
    if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    const float normalised = plainToNormalised(index, float(d));
    if (!std::isfinite(normalised))
        return std::nullopt;
    return normalised;
}

// The caller tests is_string first: get_ref throws a type error for a value of another type.
juce::String fromJson(const json& value)
{
    return juce::String::fromUTF8(value.get_ref<const std::string&>().c_str());
}

// The result holds UTF-8 bytes, the form in which names and uuids are compared with and stored in
// the document.
std::string toStd(const juce::String& text)
{
    return text.toStdString();
}

// An exact comparison of bytes, so upper and lower case differ. An element that is no object, or
// has no string uuid, simply does not match.
bool hasUuid(const json& element, const std::string& uuid)
{
    if (!element.is_object())
        return false;
    const auto it = element.find("uuid");
    return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == uuid;
}

// Calls visit(presets array, position) for each readable preset object with the uuid in the
// sections of the product entry, in file order, until visit returns true (an entry the reader
// skips is never changed). True when one was visited so.
template <typename Visit>
bool findInSections(json& document, const std::string& uuid, Visit visit)
{
    // The contains tests matter beyond the answer: operator[] on a changeable object adds a
    // missing key, so without them a mere search would leave new null members in the document.
    if (!document.is_object() || !document.contains(productCode))
        return false;
    json& entry = document[productCode];
    if (!entry.is_object() || !entry.contains("sections") || !entry["sections"].is_array())
        return false;
    for (json& section : entry["sections"])
    {
        if (!section.is_object() || !section.contains("presets") || !section["presets"].is_array())
            continue;
        json& presets = section["presets"];
        // The uuid is compared first, so the full format check runs just for entries that match. A
        // visitor that erases or moves entries must return true: the walk then ends at once and
        // does not go on over the changed array.
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (hasUuid(presets[i], uuid) && !WYNPresetController::breaksFormat(presets[i]) && visit(presets, i))
                return true;
    }
    return false;
}

// The product entry of a user file that a writer may add to (an empty document and a missing
// entry become objects), or null when the document or the entry has another type.
json* productEntry(json& document)
{
    if (!document.is_null() && !document.is_object())
        return nullptr;
    // A missing key comes back as a null value inside the document, and the caller's first
    // assignment to one of its members turns that into an object. The pointer refers into the
    // document and lives no longer than it.
    json& entry = document[productCode];
    return entry.is_null() || entry.is_object() ? &entry : nullptr;
}

// Two characters are dropped, the tilde and the slash: "~/a/b.json" becomes "a/b.json" below the
// home folder. With the slash left in, the right side would be an absolute path and would replace
// the home folder instead of extending it.
fs::path expandHome(const juce::String& path)
{
    if (path.startsWith("~"))
        return qzv::files::homeFolder() / path.substring(2).toStdString();
    return fs::path(path.toStdString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and files

WYNPresetController::WYNPresetController(WYNAudioProcessor* processor) : mProcessor(processor) {}

WYNPresetController::~WYNPresetController() = default;

juce::String WYNPresetController::defaultUserPresetPath()
{
    const fs::path folder = qzv::files::dataFolder();
    if (folder.empty())
        return {}; // no home folder at all: nothing is written
    return juce::String((folder / "Tovarine" / kUserFileName).string());
}

juce::String WYNPresetController::factoryPresetPath()
{
    const fs::path folder = qzv::files::resourceFolder();
    if (folder.empty())
        return {};
    // An explicit resource folder is looked at like the bundle's own: a folder without the file
    // leaves the built-in copy in use.
    const fs::path file = folder / kFactoryFileName;
    // With an error code the test does not throw; a path that cannot be examined counts as having
    // no file, and the built-in copy is used.
    std::error_code error;
    if (fs::is_regular_file(file, error))
        return juce::String(file.string());
    return {}; // the built-in copy
}

// To be called once, since each call appends both sources again. Their order fixes the list's
// order: user sections and presets take the lowest indexes and the factory ones follow.
void WYNPresetController::initialise()
{
    mSources.push_back({kUser, defaultUserPresetPath()});
    mSources.push_back({kFactory, factoryPresetPath()});
    reloadPresets();
}

// The first user source gives the file. Before initialise has filled mSources, the default path
// stands in.
fs::path WYNPresetController::userFile() const
{
    for (const Source& source : mSources)
        if (source.kind == kUser)
            return expandHome(source.path);
    return expandHome(defaultUserPresetPath());
}

// Reports a problem only for a file that is there but cannot be read. A missing file leaves
// problem empty, so the caller prints no message about it.
std::string WYNPresetController::loadSourceText(const Source& source, std::string& problem) const
{
    if (source.kind == kFactory && source.path.isEmpty())
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource("WYPresets_json", size);
        return data != nullptr ? std::string(data, std::size_t(size)) : std::string();
    }
    qzv::files::FileText read = qzv::files::readFileText(expandHome(source.path));
    if (read.status == qzv::files::FileText::Status::Unreadable)
        problem = "it cannot be read (" + read.reason + ")";
    // A member of a local is not moved by a plain return, so the explicit move spares a copy of
    // the whole file text.
    return std::move(read.text);
}

juce::String WYNPresetController::lastRecordedAttribute() const
{
    if (mProcessor == nullptr)
        return {};
    // The lock is released only after the returned string has been made, so the attribute is not
    // read while another holder of the lock changes it.
    const auto lock = mProcessor->lockState();
    return mProcessor->pluginState().getLastPresetRecorded();
}

// ---------------------------------------------------------------------------------------------
// Reading

// The presets of one file as read for one channel layout, shared by every instance of the process
// that reads the same text from the file: a host loading sixteen instances beside a user file of
// 10,000 presets parses it once, not sixteen times (reading and hashing the text again costs a
// few per cent of parsing it). Only the latest read of each file is kept.
struct WYNPresetController::SourceRead
{
    std::vector<Section> sections; // preset indexes from 0
    std::vector<Preset> presets;   // section indexes from 0
    std::vector<std::string> favourites;
};

namespace
{

struct SharedReadKey
{
    std::string path; // empty for the built-in factory file
    int kind = 0;
    // The channel counts belong to the key because readPreset leaves out presets made for other
    // layouts: one file can give a different list to a mono and to a stereo instance.
    int inputs = 0;
    int outputs = 0;
    bool operator==(const SharedReadKey&) const = default;
};

// The text a read was made of: its length and hash.
struct Fingerprint
{
    std::size_t size = 0;
    std::size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

// The read is const and held by shared pointer: several instances use it at once, and one that is
// still copying from it keeps it alive when the entry here is replaced.
struct SharedRead
{
    SharedReadKey key;
    Fingerprint text;
    std::shared_ptr<const WYNPresetController::SourceRead> read;
};

// A function-local static is created on first use, and the language makes that creation
// thread-safe, so instances starting on different threads get the same mutex.
std::mutex& sharedReadsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// To be touched only while sharedReadsMutex is held, as both places in readSourceShared do.
std::vector<SharedRead>& sharedReads()
{
    static std::vector<SharedRead> reads;
    return reads;
}

} // namespace

// Answers the source's sections and presets, indexed from 0, or null when it has nothing to give:
// unreadable, empty or unparsable text, or a top level that is no object. The text is loaded and
// hashed on each call and parsed only when no kept read matches. It can also write, since a user
// file in the legacy layout is migrated on the way.
std::shared_ptr<const WYNPresetController::SourceRead> WYNPresetController::readSourceShared(const Source& source)
{
    const bool builtIn = source.kind == kFactory && source.path.isEmpty();
    const fs::path file = builtIn ? fs::path() : expandHome(source.path);
    SharedReadKey key{file.string(), source.kind, mProcessor != nullptr ? mProcessor->getMainBusNumInputChannels() : 0,
                      mProcessor != nullptr ? mProcessor->getMainBusNumOutputChannels() : 0};
    std::string problem;
    const std::string text = loadSourceText(source, problem);
    const Fingerprint fingerprint{text.size(), std::hash<std::string_view>()(text)};
    if (problem.empty() && !text.empty())
    {
        // Held just for the search and the copy of the pointer. Parsing happens without it, so two
        // instances may parse the same text at the same time; the read stored last is then the one
        // kept.
        const std::lock_guard<std::mutex> lock(sharedReadsMutex());
        for (const SharedRead& shared : sharedReads())
            if (shared.key == key && shared.text == fingerprint)
                return shared.read;
    }

    auto read = std::make_shared<SourceRead>();
    bool shareable = true;
    std::optional<json> document;
    // Empty text is not an error: document stays unset and the method returns null further down
    // without a message.
    if (!text.empty())
        document = WYNPresetFiles::parse(text, &problem);
    if (!problem.empty())
    {
        // Its presets are left out; the file itself is never written for it.
        std::fprintf(stderr, "%s: the presets file %s is left out: %s. It was left unchanged.\n", productName.c_str(),
                     file.c_str(), problem.c_str());
        return nullptr;
    }
    if (!document || !document->is_object())
        return nullptr;

    if (isLegacyOnly(*document))
    {
        // The entry moves to the product's key once. The factory file is never written: it is
        // migrated in memory each time it is read.
        (*document)[productCode] = (*document)[kLegacyKey];
        if (source.kind == kUser)
        {
            migrateUserFile(file);
            shareable = false; // the file has just changed
        }
    }

    // Read into empty lists, so that the indexes start from 0.
    std::vector<Section> sections;
    std::vector<Preset> presets;
    // readDocument appends to the members themselves, so the lists of earlier sources are parked
    // in the locals while it runs. They must be swapped back before the method returns.
    std::swap(sections, mSections);
    std::swap(presets, mPresets);
    bool accepted = false;
    try
    {
        // If this throws, accepted stays false and what was read up to then is dropped as a whole.
        accepted = readDocument(*document, source.kind, read->favourites);
    }
    catch (const FormatError&)
    {
    }
    catch (const json::exception&)
    {
    }
    // Reached after a caught exception as well. The members get the earlier sources back, and the
    // locals now hold what this file gave.
    std::swap(sections, mSections);
    std::swap(presets, mPresets);
    if (!accepted)
        return nullptr;
    read->sections = std::move(sections);
    read->presets = std::move(presets);

    if (shareable)
    {
        const std::lock_guard<std::mutex> lock(sharedReadsMutex());
        std::vector<SharedRead>& reads = sharedReads();
        // One entry for each key: a changed file overwrites its earlier read, so saving again and
        // again does not make the list grow.
        const auto same = std::find_if(reads.begin(), reads.end(), [&](const SharedRead& r) { return r.key == key; });
        if (same != reads.end())
            *same = SharedRead{key, fingerprint, read};
        else
            reads.push_back(SharedRead{key, fingerprint, read});
    }
    return read;
}

void WYNPresetController::readSource(const Source& source, std::vector<std::string>& favourites)
{
    if (source.kind != kUser && source.kind != kFactory)
        return;
    const std::shared_ptr<const SourceRead> read = readSourceShared(source);
    if (read == nullptr)
        return;
    // Shifts the indexes from this source to the merged list. With 2 sections and 30 presets
    // already there, a section covering presets 0 up to 5 now covers 30 up to 35, and a preset of
    // section 0 belongs to section 2. The section's count needs no shift.
    const int presetOffset = int(mPresets.size());
    const int sectionOffset = int(mSections.size());
    mSections.reserve(mSections.size() + read->sections.size());
    // Taken by value on purpose: the shared read is used by other instances and must keep its
    // indexes from 0, so the offsets go into a copy.
    for (Section section : read->sections)
    {
        section.firstPreset += presetOffset;
        section.endPreset += presetOffset;
        mSections.push_back(std::move(section));
    }
    mPresets.reserve(mPresets.size() + read->presets.size());
    for (const Preset& preset : read->presets)
    {
        mPresets.push_back(preset);
        mPresets.back().section += sectionOffset;
    }
    favourites.insert(favourites.end(), read->favourites.begin(), read->favourites.end());
}

// Runs the real reader and looks only at whether it throws, so readers and writers agree on which
// entries are damaged. The layout of 0 by 0 channels does no harm: a preset for another layout
// gives an empty result, not an exception.
bool WYNPresetController::breaksFormat(const json& element)
{
    try
    {
        readPreset(element, 0, 0);
        return false;
    }
    catch (const FormatError&)
    {
        return true;
    }
    catch (const json::exception&)
    {
        return true;
    }
}

// Once the product's own key exists, whatever it holds, the legacy entry is no longer looked at.
bool WYNPresetController::isLegacyOnly(const json& document)
{
    return document.is_object() && document.contains(kLegacyKey) && !document.contains(productCode);
}

void WYNPresetController::migrateUserFile(const fs::path& file)
{
    // Read again under the lock: only a file read whole just now, and still in the legacy
    // layout, is replaced; one that cannot be read stays as it is.
    const WYNPresetFiles::FileLock lock(file);
    const qzv::files::FileText read = qzv::files::readFileText(file);
    if (read.status != qzv::files::FileText::Status::Read)
        return;
    std::optional<json> document = WYNPresetFiles::parse(read.text);
    // Another instance may have migrated the file between the first read and this lock; the
    // product's key is then present and nothing is written. The migration copies the entry, so the
    // legacy one stays in the file beside it.
    if (!document || !isLegacyOnly(*document))
        return;
    (*document)[productCode] = (*document)[kLegacyKey];
    if (const auto migrated = WYNPresetFiles::serialise(*document))
        WYNPresetFiles::replaceFile(file, *migrated, mWriter);
}

bool WYNPresetController::readDocument(const json& document, int kind, std::vector<std::string>& favourites)
{
    const auto entryIt = document.find(productCode);
    // A document without an entry for the product is accepted as an empty one rather than refused,
    // and so is an entry without sections.
    if (entryIt == document.end() || !entryIt->is_object())
        return true;
    const json& entry = *entryIt;

    // A favourite of another type names nothing; the presets are read all the same.
    if (const auto favourite = entry.find("favorite"); favourite != entry.end() && favourite->is_string())
        favourites.push_back(favourite->get<std::string>());

    const auto sectionsIt = entry.find("sections");
    if (sectionsIt == entry.end())
        return true;

    const int inputs = mProcessor != nullptr ? mProcessor->getMainBusNumInputChannels() : 0;
    const int outputs = mProcessor != nullptr ? mProcessor->getMainBusNumOutputChannels() : 0;

    // A bad section or entry is skipped on its own: one damaged preset must not hide the others.
    // The file keeps it as it is; the writers change only what they are asked to.
    for (const json& sectionElement : *sectionsIt)
    {
        if (!sectionElement.is_object())
            continue;
        const auto titleIt = sectionElement.find("section");
        // A missing title, or one that is not a string, gives an empty name; the section's presets
        // are still read.
        const juce::String title = titleIt != sectionElement.end() && titleIt->is_string() ? fromJson(*titleIt) : juce::String();
        const auto presetsIt = sectionElement.find("presets");
        if (presetsIt == sectionElement.end())
            continue;

        // Both are noted before anything is added: the position of the section's first preset, and
        // the index the section will get if it is added at all.
        const int first = int(mPresets.size());
        const int sectionIndex = int(mSections.size());
        for (const json& element : *presetsIt)
        {
            try
            {
                if (auto preset = readPreset(element, inputs, outputs))
                {
                    preset->section = sectionIndex;
                    preset->sourceKind = kind;
                    mPresets.push_back(std::move(*preset));
                }
            }
            catch (const FormatError&)
            {
            }
            catch (const json::exception&)
            {
            }
        }

        // With 12 presets already listed and 5 accepted here, the section starts at 12 and ends at
        // 17, one past its last preset. A section that gave none is not listed; since no preset
        // refers to its index, the next section can take it.
        const int count = int(mPresets.size()) - first;
        if (count > 0)
            mSections.push_back({title, false, first, count, first + count, kind});
    }
    return true;
}

// Has three outcomes: a preset, an empty result for one meant for other channel layouts, and an
// exception for an entry that breaks the format. The caller sets the section and the source kind.
std::optional<WYNPresetController::Preset> WYNPresetController::readPreset(const json& element, int inputs, int outputs)
{
    if (!element.is_object())
        throw FormatError{};
    const auto name = element.find("name");
    if (name == element.end() || !name->is_string())
        throw FormatError{};
    Preset preset;
    preset.name = fromJson(*name);
    if (const auto note = element.find("note"); note != element.end() && !note->is_null())
    {
        if (!note->is_string())
            throw FormatError{};
        preset.note = fromJson(*note);
    }
    // Stricter than the note: a null uuid breaks the format, while a missing one leaves it empty.
    // Such a preset can be loaded by its index, but deletePreset and movePreset refuse it, having
    // nothing to find it by in the file.
    if (const auto uuid = element.find("uuid"); uuid != element.end())
    {
        if (!uuid->is_string())
            throw FormatError{};
        preset.uuid = fromJson(*uuid);
    }

    // A preset without this member, or with null, fits every layout.
    if (const auto channels = element.find("channels"); channels != element.end() && !channels->is_null())
    {
        bool collected = false;
        bool matches = false;
        for (const json& pair : *channels)
        {
            // An object of two members breaks the format, while other elements that are not
            // two-element arrays are merely passed over.
            if (pair.is_object() && pair.size() == 2)
                throw FormatError{};
            if (!pair.is_array() || pair.size() != 2)
                continue;
            const auto in = channelNumber(pair[0]);
            const auto out = channelNumber(pair[1]);
            if (!in || !out)
                continue;
            collected = true;
            // The loop does not stop at a match, so a later pair holding a value of a wrong type
            // still breaks the format.
            matches = matches || (*in == inputs && *out == outputs);
        }
        // Only usable pairs restrict a preset. [[1,1],[2,2]] keeps it out of a layout with 1 input
        // and 2 outputs, whereas [[2000,2]], whose count is refused, restricts nothing and the
        // preset is kept.
        if (collected && !matches)
            return std::nullopt;
    }

    // Values are keyed by the parameter index written as text, "0", "1" and so on, and are stored
    // plain but kept normalised. An index that is absent or unusable leaves its slot invalid, and
    // loadPreset then does not touch that parameter.
    if (const auto values = element.find("values"); values != element.end() && values->is_object())
        for (int32_t i = 0; i < int32_t(parameterCount); ++i)
            if (const auto value = values->find(std::to_string(i)); value != values->end())
                if (const auto normalised = storedValue(i, *value))
                    preset.values[std::size_t(i)].set(*normalised);

    // Runs after all stored values are in, because a follower may come before its switch or its
    // source in the index order.
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const WYParameterSpec& spec = parameterSpecs[i];
        if (!spec.mIsLinkFollower)
            continue;
        const auto& linkSwitch = preset.values.at(std::size_t(spec.mFollowerSwitch));
        const auto& followed = preset.values.at(std::size_t(spec.mLinkSource));
        // With the switch stored at exactly 1, the follower's own stored value gives way to the
        // source's: a source of 0.3 makes it 0.3, or 0.7 when it follows inverted. In any other
        // case the follower keeps what the file gave it.
        if (linkSwitch.isValid() && linkSwitch.raw() == 1.0f && followed.isValid())
            preset.values[i].set(spec.mFollowsInverted == 1 ? 1.0f - followed.raw() : followed.raw());
    }
    return preset;
}

// Rebuilds both lists, which makes earlier indexes and references into them void. It then carries
// over which sections were open, picks the default, makes the recorded preset current and
// announces the reload last, so the signals sent by loadPreset come before mPresetsReloaded but
// already refer to the new lists.
void WYNPresetController::reloadPresets()
{
    const std::vector<Section> previous = mSections;
    mSections.clear();
    mPresets.clear();
    std::vector<std::string> favourites;

    // A copy is walked, so a change to mSources during the reads cannot upset the loop.
    for (const Source& source : std::vector<Source>(mSources))
        readSource(source, favourites);

    // Sections have no identity but their name. When several old ones share it, the first decides,
    // and new sections of the same name get the same state.
    for (Section& section : mSections)
        for (const Section& old : previous)
            if (old.name == section.name)
            {
                section.expanded = old.expanded;
                break;
            }

    // The first favourite that names a preset is the default. The user file is read first, so the
    // user's own choice wins over the factory favourite.
    bool chosen = false;
    for (const std::string& favourite : favourites)
        if (const auto found = findPresetIndex(juce::String::fromUTF8(favourite.c_str())); found.isValid())
        {
            mDefaultIndex = found.raw();
            chosen = true;
            break;
        }
    // With no usable favourite the first factory preset is the default: after 3 user presets that
    // is index 3. Without any factory preset it stays 0.
    if (!chosen)
    {
        mDefaultIndex = 0;
        for (std::size_t i = 0; i < mPresets.size(); ++i)
            if (mPresets[i].sourceKind == kFactory)
            {
                mDefaultIndex = unsigned(i);
                break;
            }
    }

    // The old index refers to the list just thrown away. Left valid, it could make loadPreset take
    // the target for the preset already loaded and return early, or read a previous uuid from the
    // wrong entry.
    mCurrent.invalidate();
    const juce::String recorded = lastRecordedAttribute();
    unsigned int target = mDefaultIndex;
    bool restored = false;
    if (recorded.isNotEmpty())
        if (const auto found = findPresetIndex(recorded); found.isValid())
        {
            target = found.raw();
            restored = true;
        }
    if (!mPresets.empty())
    {
        const int section = mPresets[target].section;
        if (section >= 0 && std::size_t(section) < mSections.size())
        {
            // No values are applied and no undo step is made: a reload changes the list, while the
            // parameters stay as the session has them.
            loadPreset(target, 0, false);
            mSections[std::size_t(section)].expanded = true;
            // A restored preset keeps the modified flag it had. When the default has taken its
            // place, the flag is worked out afresh by comparing all parameters with it.
            if (!restored)
                updatePresetModified({}, {});
        }
    }
    mPresetsReloaded.emit();
}

// ---------------------------------------------------------------------------------------------
// Look-ups

QZVChecked<unsigned int> WYNPresetController::findPresetIndex(const juce::String& uuid) const
{
    // The first match wins, and user presets are listed first, so a user preset hides a factory
    // one of the same uuid. The index in an invalid answer is 0, which is also a real position, so
    // callers must test isValid.
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].uuid == uuid)
            return QZVChecked<unsigned int>(unsigned(i), true);
    return QZVChecked<unsigned int>(0u, false);
}

juce::String WYNPresetController::getPresetNameForUuid(const juce::String& uuid) const
{
    const auto found = findPresetIndex(uuid);
    if (!found.isValid() || mPresets[found.raw()].name.isEmpty())
        return "None";
    return mPresets[found.raw()].name;
}

// An invalid answer means an unknown uuid, which differs from a valid but empty note; editPreset
// relies on this to tell whether the preset exists.
QZVChecked<juce::String> WYNPresetController::getPresetNoteForUuid(const juce::String& uuid) const
{
    const auto found = findPresetIndex(uuid);
    if (!found.isValid())
        return QZVChecked<juce::String>();
    return QZVChecked<juce::String>(mPresets[found.raw()].note, true);
}

juce::String WYNPresetController::getLastPresetRecorded() const
{
    const juce::String recorded = lastRecordedAttribute();
    return recorded.isNotEmpty() ? recorded : juce::String(defaultPresetUuid);
}

juce::String WYNPresetController::getLastRecordedPresetName() const
{
    // Uses the attribute as recorded, without the fallback to the default uuid that
    // getLastPresetRecorded has: a uuid that is not in the list gives an empty name.
    const auto found = findPresetIndex(lastRecordedAttribute());
    return found.isValid() ? mPresets[found.raw()].name : juce::String();
}

// ---------------------------------------------------------------------------------------------
// Loading and the modified state

bool WYNPresetController::loadPreset(unsigned int index, int notifyMode, bool applyValues)
{
    // Returns false when nothing was done: the index is out of range, or the preset is already
    // current and unmodified. Loading the current preset again after it was modified goes through
    // and puts its stored values back.
    if (mPresets.empty() || index >= mPresets.size())
        return false;
    if (mCurrent.isValid() && mCurrent.raw() == index && !mModified)
        return false;

    // Read before mCurrent changes, because the undo signal must name the preset being left.
    const bool hadCurrent = mCurrent.isValid();
    const juce::String previousUuid = hadCurrent ? mPresets[mCurrent.raw()].uuid : juce::String();
    mCurrent.set(index);
    // Copied: a slot may reload the store while this load runs.
    const Preset preset = mPresets[index];

    if (preset.section >= 0 && std::size_t(preset.section) < mSections.size()
        && !mSections[std::size_t(preset.section)].expanded)
    {
        mSections[std::size_t(preset.section)].expanded = true;
        mSectionExpanded.emit(unsigned(preset.section));
    }

    // The before and after signals bracket the parameter changes, so a listener can take the state
    // on both sides as one undo step. The first load of all has no earlier preset to return to and
    // sends neither.
    const bool undoable = notifyMode == 1 && hadCurrent;
    if (undoable)
        mBeforePresetLoad.emit(previousUuid);

    if (applyValues)
    {
        ParameterLockStates locks{};
        if (mProcessor != nullptr)
        {
            // The lock states are copied and the state lock is released before any parameter is
            // set, so the listeners called below do not run under it.
            const auto lock = mProcessor->lockState();
            locks = mProcessor->pluginState().getParameterLockStates();
        }
        for (int32_t i = 0; i < int32_t(parameterCount); ++i)
        {
            const auto& stored = preset.values[std::size_t(i)];
            // A locked parameter, or one the preset has no value for, keeps its present setting.
            if (locks[std::size_t(i)] || !stored.isValid())
                continue;
            // The curve may run downwards, so that the plain minimum maps to 1 and the maximum to
            // 0. std::clamp needs its lower bound first, hence the min and max of the two images.
            const float a = plainToNormalised(i, parameterMinimum(i));
            const float b = plainToNormalised(i, parameterMaximum(i));
            const float value = std::clamp(stored.raw(), std::min(a, b), std::max(a, b));
            if (WYNAudioParameter* parameter = mProcessor != nullptr ? mProcessor->getParameterByIndex(i) : nullptr)
            {
                parameter->setValue(value);
                parameter->sendValueChangedMessageToListeners(value);
            }
        }
        // Cleared after the last parameter is set, so a flag raised by a listener while the values
        // were going in does not remain. The signal goes out even if the flag was already false.
        mModified = false;
        mModifiedChanged.emit(false);
    }

    mPresetNameChanged.emit(preset.name, true);
    mPresetUuidChanged.emit(preset.uuid);
    mCurrentIndexChanged.emit(index);
    if (undoable)
        mAfterPresetLoad.emit(preset.uuid);
    return true;
}

bool WYNPresetController::loadPresetByUuid(const std::string& uuid)
{
    // A preset without a uuid holds an empty one, so an empty request would otherwise match the
    // first of those.
    if (uuid.empty())
        return false;
    const auto found = findPresetIndex(juce::String::fromUTF8(uuid.c_str()));
    if (!found.isValid())
        return false;
    return loadPreset(found.raw(), 1, true);
}

// Makes the preset current without applying its values and takes the modified flag from the
// caller. The result of loadPreset is ignored: it is false when the preset is already current and
// unmodified, and the flag and signals below are still needed.
bool WYNPresetController::selectPresetByUuid(const juce::String& uuid, bool modified)
{
    const auto found = findPresetIndex(uuid);
    if (!found.isValid())
        return false;
    const unsigned int index = found.raw();
    loadPreset(index, 0, false);
    mModified = modified;
    mModifiedChanged.emit(modified);
    const Preset& preset = mPresets[index];
    mPresetNameChanged.emit(preset.name, false);
    mPresetUuidChanged.emit(preset.uuid);
    return true;
}

bool WYNPresetController::isParameterModified(unsigned int index, float normalisedValue) const
{
    // Parameter 0 never counts as modified, and neither does anything while no preset is current.
    if (index == 0 || index >= parameterCount || !mCurrent.isValid() || mCurrent.raw() >= mPresets.size())
        return false;
    const auto& stored = mPresets[mCurrent.raw()].values[index];
    if (!stored.isValid())
        return false;
    const auto i = int32_t(index);
    // Both sides are turned into snapped plain values first, so two normalised floats that differ
    // slightly but land on the same step count as equal.
    return normalisedToSnappedPlain(i, normalisedValue) != normalisedToSnappedPlain(i, stored.raw());
}

void WYNPresetController::updatePresetModified(QZVChecked<unsigned int> changedIndex, QZVChecked<float> changedValue)
{
    bool modified = false;
    // The new value is passed in and tested directly. If it matches the preset, the other
    // parameters still decide: turning one control back clears the flag only when the rest match
    // too. Without a valid index, all parameters are compared.
    if (changedIndex.isValid() && changedValue.isValid() && isParameterModified(changedIndex.raw(), changedValue.raw()))
        modified = true;
    else if (mProcessor != nullptr)
        for (int32_t i = 0; i < int32_t(parameterCount) && !modified; ++i)
        {
            // Already judged above by the value passed in, which the parameter itself need not
            // hold yet.
            if (changedIndex.isValid() && changedIndex.raw() == unsigned(i))
                continue;
            if (const WYNAudioParameter* parameter = mProcessor->getParameterByIndex(i))
                modified = isParameterModified(unsigned(i), parameter->getValue());
        }
    if (modified != mModified)
    {
        mModified = modified;
        mModifiedChanged.emit(modified);
    }
}

// ---------------------------------------------------------------------------------------------
// Store operations

bool WYNPresetController::changeUserFile(Missing missing, const std::function<bool(json&, std::string&)>& change)
{
    // The callback edits the document in memory and nothing is written unless it returns true.
    // Returning false with an empty text means there was nothing to change and ends quietly; with
    // a text, the file is reported as damaged in that place.
    const fs::path file = userFile();
    mStoreProblem.clear();
    {
        std::error_code error;
        // exists follows links, so a link whose target is gone looks missing; the second test lets
        // it through to the read below, which decides.
        if (missing == Missing::Refuse && !fs::exists(file, error) && !fs::is_symlink(file, error))
            return false;
        const WYNPresetFiles::FileLock lock(file);
        // Read after the lock is taken, so the change is made to what the file holds now,
        // including what another instance has saved since this list was loaded.
        const qzv::files::FileText read = qzv::files::readFileText(file);
        if (read.status == qzv::files::FileText::Status::Unreadable)
        {
            // What could not be read is never replaced: the write is refused.
            return refuse("The presets file " + juce::String(file.string()) + " cannot be read ("
                          + juce::String::fromUTF8(read.reason.c_str()) + "). It was left unchanged.");
        }
        if (read.status == qzv::files::FileText::Status::Missing && missing == Missing::Refuse)
            return false;
        // Stays null for an empty or missing file, which productEntry accepts and turns into an
        // object.
        json document;
        if (!read.text.empty())
        {
            std::string where;
            auto parsed = WYNPresetFiles::parse(read.text, &where);
            if (!parsed)
                return refuseDamaged(file, where);
            document = std::move(*parsed);
        }
        try
        {
            std::string where;
            // The document may be half changed when the callback fails or throws. That does not
            // matter, as it is a local that is then dropped.
            if (!change(document, where))
                return where.empty() ? false : refuseDamaged(file, where);
        }
        catch (const json::exception&)
        {
            return refuseDamaged(file, "a member has a type this version cannot change");
        }
        // The whole text is made before the file is touched, so a document that cannot be
        // serialised never reaches the replacing step.
        const auto serialised = WYNPresetFiles::serialise(document);
        if (!serialised || !WYNPresetFiles::replaceFile(file, *serialised, mWriter))
        {
            return refuse("The presets file " + juce::String(file.string()) + " could not be written. It was left unchanged.");
        }
    }
    // Placed after the block so that the file lock is already released: the reload may migrate the
    // user file, and migrateUserFile takes a lock on that same file.
    reloadPresets();
    return true;
}

bool WYNPresetController::refuseDamaged(const fs::path& file, const std::string& where)
{
    return refuse("The presets file " + juce::String(file.string()) + " is damaged (" + juce::String::fromUTF8(where.c_str())
                  + "). It was left unchanged.");
}

// Always returns false, so that a failing store operation can report and leave in one statement.
bool WYNPresetController::refuse(const juce::String& problem)
{
    // Shown in the dialog that asked, and said where hosts keep a plug-in's output.
    mStoreProblem = problem;
    std::fprintf(stderr, "%s: %s\n", productName.c_str(), problem.toRawUTF8());
    return false;
}

// Writes what readPreset reads back: plain values keyed by the parameter index as text. It names
// no channels, so a saved preset is listed in every layout.
json WYNPresetController::presetObject(const juce::String& name, const juce::String& note, const juce::String& url,
                                       const juce::String& uuid, const PlainValues& values)
{
    json preset = json::object();
    preset["name"] = toStd(name);
    preset["note"] = toStd(note);
    preset["url"] = toStd(url);
    preset["uuid"] = toStd(uuid);
    json stored = json::object();
    for (std::size_t i = 0; i < parameterCount; ++i)
        stored[std::to_string(i)] = double(values[i]);
    preset["values"] = std::move(stored);
    return preset;
}

bool WYNPresetController::loadWritten(const juce::String& uuid)
{
    // The written preset becomes current with its values (one undo step when another was).
    if (const auto found = findPresetIndex(uuid); found.isValid())
        loadPreset(found.raw(), 1, true);
    // Sent here too because loadPreset returns early, without any signal, when the preset is
    // already current and unmodified.
    mModifiedChanged.emit(false);
    return true;
}

// JSON has no way to write NaN or infinity, so addPreset and updatePreset refuse such values
// before the file is opened.
bool WYNPresetController::allFinite(const PlainValues& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool WYNPresetController::isUserPresetUuid(const juce::String& uuid) const
{
    const auto found = findPresetIndex(uuid);
    return found.isValid() && mPresets[found.raw()].sourceKind == kUser;
}

// Answers true when the text was refused, the opposite sense of refuse, which is why callers leave
// on true.
bool WYNPresetController::refuseInvalidText(const juce::String& name, const juce::String& note)
{
    const char* what = !isValidUtf8(toStd(name)) ? "name" : !isValidUtf8(toStd(note)) ? "note" : nullptr;
    if (what == nullptr)
        return false;
    mStoreProblem.clear();
    refuse(juce::String("The preset ") + what + " is not valid text (it is not UTF-8), so nothing was saved. The presets file "
           + juce::String(userFile().string()) + " was left unchanged.");
    return true;
}

bool WYNPresetController::addPreset(const juce::String& name, const juce::String& note, const juce::String& url,
                                    const juce::String& uuid, const PlainValues& values)
{
    // An entry of the same name in the first usable section is replaced where it stands; otherwise
    // the preset goes to that section's end. Values and text are checked first, so bad input never
    // gets as far as locking the file.
    if (!allFinite(values) || refuseInvalidText(name, note))
        return false;
    const std::string key = toStd(uuid);
    const bool written = changeUserFile(Missing::Create, [&](json& document, std::string& where) {
        json* product = productEntry(document);
        if (product == nullptr)
        {
            where = document.is_object() ? "its \"" + productCode + "\" entry is not an object"
                                         : "its top level is not an object";
            return false;
        }
        json& entry = *product;
        if (!entry.contains("sections"))
            entry["sections"] = json::array({json::parse(R"({"section":"User","about":"User presets. Hooray!\n","presets":[]})")});
        json& sections = entry["sections"];
        if (!sections.is_array())
        {
            where = "its \"sections\" member is not a list";
            return false;
        }
        // The first section that can hold presets takes the new one; damaged ones are passed over.
        json* target = nullptr;
        // A null section is usable as well: the assignment of its presets list below turns it into
        // an object.
        for (json& section : sections)
            if (section.is_null() || (section.is_object() && (!section.contains("presets") || section["presets"].is_array())))
            {
                target = &section;
                break;
            }
        if (target == nullptr)
        {
            // The pointer is taken after the push, because a growing array may move its elements.
            sections.push_back(json::object({{"presets", json::array()}}));
            target = &sections.back();
        }
        json& first = *target;
        if (!first.contains("presets"))
            first["presets"] = json::array();
        // From here on no section is added or removed, so this reference stays good while entries
        // inside the lists are erased.
        json& presets = first["presets"];

        // One uuid, one entry: an older entry of this uuid elsewhere in the file goes. A damaged
        // entry is never the one replaced: it stays as the user left it.
        std::optional<std::size_t> sameName;
        for (std::size_t i = 0; i < presets.size(); ++i)
        {
            const json& element = presets[i];
            if (element.is_object() && element.contains("name") && element["name"].is_string()
                && element["name"].get_ref<const std::string&>() == toStd(name) && !breaksFormat(element))
            {
                sameName = i;
                break;
            }
        }
        for (json& section : sections)
        {
            if (!section.is_object() || !section.contains("presets") || !section["presets"].is_array())
                continue;
            json& list = section["presets"];
            // Walks backwards so that an erase does not shift entries still to be visited. The
            // test comes before the decrement, so the unsigned index ends cleanly at 0 and an
            // empty list is never entered.
            for (std::size_t i = list.size(); i-- > 0;)
            {
                // The entry about to be overwritten is spared, even if it has this uuid, since its
                // position is needed below.
                if (&list == &presets && sameName && i == *sameName)
                    continue;
                if (hasUuid(list[i], key) && !breaksFormat(list[i]))
                {
                    list.erase(i);
                    // Erasing an earlier entry moves the later ones down: with the same name at 4,
                    // erasing 1 leaves it at 3.
                    if (&list == &presets && sameName && i < *sameName)
                        --*sameName;
                }
            }
        }

        json preset = presetObject(name, note, url, uuid, values);
        if (sameName)
            presets[*sameName] = std::move(preset);
        else
            presets.push_back(std::move(preset));
        return true;
    });
    // The write has already reloaded the list, so the new preset can be found by its uuid and
    // loaded.
    return written && loadWritten(uuid);
}

// The uuid is new each time, but the name rule of addPreset still holds: saving under a name
// already in that section replaces the entry, which then has the new uuid. An empty answer means
// nothing was saved.
juce::String WYNPresetController::savePreset(const juce::String& name, const juce::String& note,
                                             const juce::String& url, const PlainValues& values)
{
    const juce::String uuid = juce::Uuid().toDashedString();
    return addPreset(name, note, url, uuid, values) ? uuid : juce::String();
}

bool WYNPresetController::updatePreset(const juce::String& uuid, const juce::String& url, const PlainValues& values)
{
    if (uuid.isEmpty() || !isUserPresetUuid(uuid) || !allFinite(values))
        return false;
    // The entry of this uuid takes the new values and address wherever it lives; its name, note
    // and any other member stay.
    const json fresh = presetObject({}, {}, url, uuid, values);
    const bool written = changeUserFile(Missing::Refuse, [&](json& document, std::string&) {
        // When the file no longer has the uuid, this gives false with no text, so the update ends
        // without a message and without a write.
        return findInSections(document, toStd(uuid), [&](json& presets, std::size_t i) {
            presets[i]["url"] = fresh["url"];
            presets[i]["values"] = fresh["values"];
            return true;
        });
    });
    return written && loadWritten(uuid);
}

// The answer is the uuid the preset was really stored under, which may differ from the one given:
// a user's uuid or an unknown one is kept, while a factory one or an empty one is exchanged for a
// new one. It is empty when nothing was saved.
juce::String WYNPresetController::replacePreset(const juce::String& uuid, const juce::String& name,
                                                const juce::String& note, const juce::String& url,
                                                const PlainValues& values)
{
    // A factory preset keeps its identity: the user's copy gets one of its own.
    const juce::String identity = uuid.isNotEmpty() && (isUserPresetUuid(uuid) || !findPresetIndex(uuid).isValid())
                                      ? uuid
                                      : juce::Uuid().toDashedString();
    return addPreset(name, note, url, identity, values) ? identity : juce::String();
}

bool WYNPresetController::editPreset(const juce::String& uuid, const juce::String& newName, const juce::String& newNote)
{
    const auto note = getPresetNoteForUuid(uuid);
    if (uuid.isEmpty() || !note.isValid())
        return false;
    // Nothing to change is done: the dialog goes on with its other choices (Make Default).
    if (newName == getPresetNameForUuid(uuid) && newNote == note.raw())
        return true;
    if (refuseInvalidText(newName, newNote))
        return false;
    // Settled before the write, which ends in a reload and its signals.
    const bool renamesCurrent = getLastPresetRecorded() == uuid;
    bool found = false;
    const bool written = changeUserFile(Missing::Refuse, [&](json& document, std::string&) {
        // Only the user file is searched, so a factory preset that has no entry there is not
        // found, and the edit returns false without a message.
        found = findInSections(document, toStd(uuid), [&](json& presets, std::size_t i) {
            presets[i]["name"] = toStd(newName);
            presets[i]["note"] = toStd(newNote);
            return true;
        });
        return found;
    });
    if (written && renamesCurrent)
        mPresetNameChanged.emit(newName, false);
    return written;
}

bool WYNPresetController::deletePreset(unsigned int index)
{
    if (index >= mPresets.size() || mPresets[index].uuid.isEmpty() || mPresets[index].sourceKind != kUser)
        return false;
    // Copied because the reload empties mPresets. The entry is then found by uuid and not by
    // index: the list index runs over both sources and leaves out skipped entries, so it is no
    // position in the file.
    const std::string uuid = toStd(mPresets[index].uuid);
    return changeUserFile(Missing::Refuse, [&](json& document, std::string&) {
        return findInSections(document, uuid, [](json& presets, std::size_t i) {
            presets.erase(i); // exactly one entry
            return true;
        });
    });
}

bool WYNPresetController::movePreset(unsigned int index, unsigned int newPosition)
{
    if (index >= mPresets.size() || mPresets[index].uuid.isEmpty() || mPresets[index].sourceKind != kUser)
        return false;
    const std::string uuid = toStd(mPresets[index].uuid);
    return changeUserFile(Missing::Refuse, [&](json& document, std::string&) {
        return findInSections(document, uuid, [newPosition](json& presets, std::size_t i) {
            json moved = std::move(presets[i]);
            presets.erase(i);
            // The position counts in the section's list after the entry has been taken out. Moving
            // A to 2 in A B C D leaves B C D and gives B C A D; a position of 9 is cut to 3 and
            // puts it last. The preset stays in its section.
            const std::size_t at = std::min<std::size_t>(newPosition, presets.size());
            presets.insert(presets.begin() + std::ptrdiff_t(at), std::move(moved));
            return true;
        });
    });
}

bool WYNPresetController::setDefaultPreset(unsigned int index)
{
    // Choosing the preset that is already the default returns false and writes nothing.
    if (mPresets.empty() || index >= mPresets.size() || index == mDefaultIndex)
        return false;
    const std::string uuid = toStd(mPresets[index].uuid);
    // May create the file: a factory preset can be made the default too, and that choice is kept
    // in the user file even when no preset was ever saved.
    const bool written = changeUserFile(Missing::Create, [&](json& document, std::string& where) {
        json* product = productEntry(document);
        if (product == nullptr)
        {
            where = document.is_object() ? "its \"" + productCode + "\" entry is not an object"
                                         : "its top level is not an object";
            return false;
        }
        (*product)["favorite"] = uuid;
        return true;
    });
    if (!written)
        return false;
    // The reload within changeUserFile has already worked out mDefaultIndex from the new
    // favourite, so listeners that ask for it now get the new state.
    mDefaultPresetChanged.emit();
    return true;
}
