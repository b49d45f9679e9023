#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include "presets/WYNPresetFiles.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"
#include "productdef/WYParameterSpec.h"

class WYNAudioProcessor;

// The preset store of one plug-in instance: the user preset file (read and written) and the
// factory preset file (only read), merged into one list of presets grouped in sections, with the
// default preset, the current preset and whether the parameters still match it. Every change of
// the store rewrites the user file and reloads both files; nothing is changed in memory only.
// Message thread only; the processor owns it through a shared pointer.
class WYNPresetController : public WYNSignals::Trackable
{
public:
    static constexpr int kFactory = 0;
    static constexpr int kUser = 1;

    struct Preset
    {
        int section = 0;
        juce::String name;
        juce::String note;
        juce::String uuid;
        // The normalised value of each parameter; invalid where the file gives none.
        std::array<QZVChecked<float>, parameterCount> values{};
        int sourceKind = kFactory;
    };

    struct Section
    {
        juce::String name;
        bool expanded = false;
        int firstPreset = 0;
        int presetCount = 0;
        int endPreset = 0;
        int sourceKind = kFactory;
    };

    // A registered preset file: kind 1 the user file, kind 0 the factory file; other kinds are
    // skipped. The path is absolute ("~" stands for the home folder).
    struct Source
    {
        int kind = kUser;
        juce::String path;
    };

    using PlainValues = std::array<float, parameterCount>;

    explicit WYNPresetController(WYNAudioProcessor* processor);
    ~WYNPresetController() override;
    WYNPresetController(const WYNPresetController&) = delete;
    WYNPresetController& operator=(const WYNPresetController&) = delete;

    // Where the files are. The user file lives in the XDG data folder (qzv::files::dataFolder:
    // $XDG_DATA_HOME, else ~/.local/share) under "Tovarine/QzvUserPresets.json". The factory file "WYPresets.json" is
    // read from the resource folder: $QZV_RESOURCES_DIR when set, else the plug-in's own resource
    // folder (a VST3 bundle's Contents/Resources, or the folder of the binary); when no file is
    // there, the copy built into the plug-in is used.
    static juce::String defaultUserPresetPath();
    static juce::String factoryPresetPath();
    static constexpr const char* kFactoryFileName = "WYPresets.json";

    // Registers the user file and the factory file and reads them.
    void initialise();
    // Re-reads every registered file, chooses the default preset and selects the last recorded
    // (or the default) preset without applying its values.
    void reloadPresets();

    // Look-ups compare uuids exactly and take the first match in list order.
    QZVChecked<unsigned int> findPresetIndex(const juce::String& uuid) const;
    // "None" when no preset has the uuid or its name is empty.
    juce::String getPresetNameForUuid(const juce::String& uuid) const;
    // Invalid when no preset has the uuid.
    QZVChecked<juce::String> getPresetNoteForUuid(const juce::String& uuid) const;
    // The recorded uuid of the plug-in state, else the product's fixed default preset uuid.
    juce::String getLastPresetRecorded() const;
    juce::String getLastRecordedPresetName() const;

    // Loading. notifyMode 1 makes a user load one undo step; applyValues writes the preset's
    // values into the unlocked parameters. False when nothing happened.
    bool loadPreset(unsigned int index, int notifyMode, bool applyValues);
    // False for a uuid no preset has (an empty uuid included: rows without one load by index).
    bool loadPresetByUuid(const std::string& uuid);
    // Makes a preset current again without applying values (undo, redo, A/B). False when no
    // preset has the uuid.
    bool selectPresetByUuid(const juce::String& uuid, bool modified);
    bool isParameterModified(unsigned int index, float normalisedValue) const;
    void updatePresetModified(QZVChecked<unsigned int> changedIndex, QZVChecked<float> changedValue);

    // Store operations on the user file. Each returns false, changing nothing, for an unknown
    // uuid or index, a user file it cannot read or change as asked, or a write that failed (the
    // previous file then stays as it was).
    bool addPreset(const juce::String& name, const juce::String& note, const juce::String& url,
                   const juce::String& uuid, const PlainValues& values);
    // The new uuid; empty when the preset could not be saved.
    juce::String savePreset(const juce::String& name, const juce::String& note, const juce::String& url,
                            const PlainValues& values);
    bool updatePreset(const juce::String& uuid, const juce::String& url, const PlainValues& values);
    // The uuid the preset was stored under (a factory preset's copy gets a new one); empty when
    // it could not be stored.
    juce::String replacePreset(const juce::String& uuid, const juce::String& name, const juce::String& note,
                               const juce::String& url, const PlainValues& values);
    // True, writing nothing, when name and note are already those given.
    bool editPreset(const juce::String& uuid, const juce::String& newName, const juce::String& newNote);
    bool deletePreset(unsigned int index);
    bool movePreset(unsigned int index, unsigned int newPosition);
    bool setDefaultPreset(unsigned int index);

    // The user file the store operations write: the registered user source, else the default.
    std::filesystem::path userFile() const;

    // Why the last store operation wrote nothing, for the user: the file cannot be read, is
    // damaged or could not be written, named with its path, and that it was left unchanged.
    // Empty when it wrote, or refused for another reason (an unknown preset).
    const juce::String& lastStoreProblem() const noexcept { return mStoreProblem; }

    // Whether a preset entry of a file breaks the format (a name that is not text, a note or uuid
    // of another type, a bad channel pair): the reader skips it and no writer changes it.
    static bool breaksFormat(const nlohmann::json& element);

    // Replaced by tests that simulate a failing disk.
    WYNPresetFiles::Writer mWriter = WYNPresetFiles::writeDurably;

    WYNSignals::Signal<void()> mDefaultPresetChanged;
    WYNSignals::Signal<void(bool)> mModifiedChanged;
    WYNSignals::Signal<void(const juce::String&, bool)> mPresetNameChanged;
    WYNSignals::Signal<void(const juce::String&)> mPresetUuidChanged;
    WYNSignals::Signal<void(juce::String)> mBeforePresetLoad;
    WYNSignals::Signal<void(unsigned int)> mCurrentIndexChanged;
    WYNSignals::Signal<void(unsigned int)> mSectionExpanded;
    WYNSignals::Signal<void(juce::String)> mAfterPresetLoad;
    WYNSignals::Signal<void()> mPresetsReloaded;

    WYNAudioProcessor* mProcessor = nullptr;
    unsigned int mDefaultIndex = 0;
    QZVChecked<unsigned int> mCurrent{0u, true};
    bool mModified = false;
    std::vector<Section> mSections;
    std::vector<Preset> mPresets;
    std::vector<Source> mSources;

    // One file's presets as read (public for the process-wide share of reads).
    struct SourceRead;

private:
    // Adds one file's presets to the lists; nothing when the file breaks the format.
    void readSource(const Source& source, std::vector<std::string>& favourites);
    // One file's presets: the read another instance made of the same file, unchanged, when there
    // is one; none when the file gives none.
    std::shared_ptr<const SourceRead> readSourceShared(const Source& source);
    bool readDocument(const nlohmann::json& document, int kind, std::vector<std::string>& favourites);
    // One preset entry; none when the channel filter leaves it out. Throws when it breaks the
    // format.
    static std::optional<Preset> readPreset(const nlohmann::json& element, int inputs, int outputs);
    // Whether a document holds only the legacy entry, which moves to the product's key once.
    static bool isLegacyOnly(const nlohmann::json& document);
    void migrateUserFile(const std::filesystem::path& file);
    // The text of a source; problem says why a file there gave none.
    std::string loadSourceText(const Source& source, std::string& problem) const;
    juce::String lastRecordedAttribute() const;

    // One read-change-write cycle of the user file under the inter-process lock. change returns
    // false to leave the file alone, saying where the file is damaged when that is why. A file
    // that exists but cannot be read is never replaced. Reloads after a successful write.
    enum class Missing
    {
        Create,
        Refuse,
    };
    bool changeUserFile(Missing missing, const std::function<bool(nlohmann::json&, std::string& where)>& change);
    bool refuseDamaged(const std::filesystem::path& file, const std::string& where);
    // Records why a store operation wrote nothing; false.
    bool refuse(const juce::String& problem);
    // Refuses (true, with the reason) a name or note that is not valid UTF-8: no file can hold it.
    bool refuseInvalidText(const juce::String& name, const juce::String& note);
    juce::String mStoreProblem;
    // The preset object the store operations write.
    static nlohmann::json presetObject(const juce::String& name, const juce::String& note, const juce::String& url,
                                       const juce::String& uuid, const PlainValues& values);
    bool isUserPresetUuid(const juce::String& uuid) const;
    // After a write that holds the preset of uuid: makes it current with its values; true.
    bool loadWritten(const juce::String& uuid);
    // Values the file can hold: a non-finite one would be written as null.
    static bool allFinite(const PlainValues& values);
};
