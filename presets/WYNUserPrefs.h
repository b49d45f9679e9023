#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "productdef/WYNLanguage.h"
#include "presets/WYNPrefType.h"

// The user preferences that outlive a plug-in instance, read from the preference store when an
// editor opens (missing or invalid values are replaced by their defaults and written back) and
// written on every change. Message thread only.
class WYNUserPrefs
{
public:
    // 0: shared by all of the maker's products; 1: this product only.
    enum class PrefScope : int32_t
    {
        Shared = 0,
        Product = 1,
    };

    enum class Prefs : int32_t
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10,
    };

    class PrefBase
    {
    public:
        virtual ~PrefBase() = default;
        virtual std::string getName() const = 0;  // the storage key
        virtual std::string getTitle() const = 0; // the menu title
        virtual std::string getCurrentItemText() const = 0;
    };

    // A preference of value type T stored as S (int, or std::string).
    template <typename T, typename S>
    class Pref : public PrefBase
    {
    public:
        virtual std::string getItemText(T value) const = 0;
        virtual T getDefault() const = 0;
        // A stored value as a valid value: the default when it is not one.
        virtual T validate(const S& stored) const = 0;
        virtual S toStored(T value) const = 0;

        std::string getCurrentItemText() const override { return getItemText(mValue); }

        // Sets the scope, loads the value and registers the preference under its identifier.
        void init(PrefScope scope, Prefs identifier, std::map<Prefs, PrefBase*>& prefs)
        {
            mScope = scope;
            const std::string domain = domainOf(scope);
            struct Synchronise
            {
                const std::string& domain;
                ~Synchronise() { synchronizePreferences(domain); }
            } synchronise{domain};
            PrefType record(domain, getName());
            load(record, true, identifier);
            prefs[identifier] = this;
        }

        // Stores a new value and writes it to the store at once.
        void set(T value)
        {
            mValue = value;
            const std::string domain = domainOf(mScope);
            PrefType record(domain, getName());
            write(record, toStored(mValue));
            synchronizePreferences(domain);
        }

        PrefScope mScope = PrefScope::Shared;
        T mValue{};

    private:
        static std::string domainOf(PrefScope scope)
        {
            return preferencesApplicationId(scope == PrefScope::Product ? "0052" : "");
        }

        static S read(PrefType& record)
        {
            if constexpr (std::is_same_v<S, std::string>)
                return record.getString();
            else
                return S(record.getInt());
        }

        static void write(PrefType& record, const S& stored)
        {
            if constexpr (std::is_same_v<S, std::string>)
                record.setString(stored);
            else
                record.setInt(int(stored));
        }

        void load(PrefType& record, bool firstTry, Prefs identifier)
        {
            const S stored = read(record);
            if (record.found())
            {
                mValue = validate(stored);
                if (toStored(mValue) != stored)
                    write(record, toStored(mValue)); // an invalid stored value is replaced at once
                return;
            }
            if (firstTry && identifier == Prefs::AlwaysOpenAdvPane && mScope == PrefScope::Product)
            {
                // Not set for this product yet: take the maker-wide value, if there is one.
                const std::string shared = domainOf(PrefScope::Shared);
                PrefType sharedRecord(shared, record.key());
                const S sharedStored = read(sharedRecord);
                synchronizePreferences(shared);
                if (sharedRecord.found())
                {
                    mValue = validate(sharedStored);
                    if (toStored(mValue) != sharedStored)
                        write(record, toStored(mValue));
                    return;
                }
            }
            mValue = getDefault();
            write(record, toStored(mValue));
        }
    };

    // The interface language; None (12) follows the system. Stored by name.
    class LanguagePref final : public Pref<WYNLanguage::Language, std::string>
    {
    public:
        std::string getName() const override { return "Language"; }
        std::string getTitle() const override { return "Language"; }
        std::string getItemText(WYNLanguage::Language value) const override { return WYNLanguage::toName(value); }
        WYNLanguage::Language getDefault() const override { return WYNLanguage::None; }
        WYNLanguage::Language validate(const std::string& stored) const override { return fromText(stored); }
        std::string toStored(WYNLanguage::Language value) const override { return WYNLanguage::toName(value); }

        // The language whose stored name equals the text exactly (in the product's parse order),
        // else the default.
        static WYNLanguage::Language fromText(const std::string& text);
    };

    // The value types of the choice preferences.
    enum class AlwaysOpenAdvPane : int32_t { Closed = 0, Open = 1 };
    enum class DarkMode : int32_t { Off = 0, On = 1, Auto = 2 };
    enum class Metering : int32_t { Disabled = 0, Enabled = 1 };
    enum class DoubleClickKeyEntry : int32_t { SingleClick = 0, DoubleClick = 1 };
    enum class Scrolling : int32_t { Disabled = 0, Enabled = 1 };
    enum class Tooltips : int32_t { Disabled = 0, Enabled = 1 };
    enum class HoverMarkers : int32_t { Disabled = 0, Enabled = 1 };
    enum class Granularity : int32_t { Standard = 0, Coarse = 1 };
    enum class GPUAcceleration : int32_t { Reduced = 0, Enabled = 1 };

    // A preference with a few numbered choices stored as an int. A stored number outside the
    // choices reads as the default; a value outside them shows the text of fallbackText.
    template <typename E>
    class ChoicePref : public Pref<E, int>
    {
    public:
        ChoicePref(const char* key, const char* title, E fallback, std::vector<const char*> texts,
                   int32_t fallbackText)
            : mKey(key), mTitle(title), mDefault(fallback), mTexts(std::move(texts)), mFallbackText(fallbackText)
        {
            this->mValue = mDefault;
        }
        std::string getName() const override { return mKey; }
        std::string getTitle() const override { return mTitle; }
        std::string getItemText(E value) const override
        {
            const auto v = static_cast<uint32_t>(value);
            return mTexts[v < mTexts.size() ? v : uint32_t(mFallbackText)];
        }
        E getDefault() const override { return mDefault; }
        E validate(const int& stored) const override
        {
            return static_cast<uint32_t>(stored) < mTexts.size() ? static_cast<E>(stored) : mDefault;
        }
        int toStored(E value) const override { return static_cast<int>(value); }

    private:
        const char* mKey;
        const char* mTitle;
        E mDefault;
        std::vector<const char*> mTexts;
        int32_t mFallbackText;
    };

    class AlwaysOpenAdvPanePref final : public ChoicePref<AlwaysOpenAdvPane>
    {
    public:
        AlwaysOpenAdvPanePref()
            : ChoicePref("AlwaysOpenAdvPane", "Advanced Pane", AlwaysOpenAdvPane::Closed,
                         {"Closed in New Instances", "Open in New Instances"}, 1)
        {
        }
    };
    class DarkModePref final : public ChoicePref<DarkMode>
    {
    public:
        DarkModePref() : ChoicePref("DarkMode", "Dark Mode", DarkMode::Auto, {"Off", "On", "Auto"}, 1) {}
    };
    class MeteringPref final : public ChoicePref<Metering>
    {
    public:
        MeteringPref() : ChoicePref("Metering", "Enable Metering", Metering::Enabled, {"Disabled", "Enabled"}, 1) {}
    };
    class DoubleClickKeyEntryPref final : public ChoicePref<DoubleClickKeyEntry>
    {
    public:
        DoubleClickKeyEntryPref()
            : ChoicePref("DoubleClickKeyEntry", "Keyboard Focus", DoubleClickKeyEntry::SingleClick,
                         {"Single-Click", "Double-Click"}, 0)
        {
        }
    };
    class ScrollingPref final : public ChoicePref<Scrolling>
    {
    public:
        ScrollingPref()
            : ChoicePref("Scrolling", "Enable Scroll Input", Scrolling::Enabled, {"Disabled", "Enabled"}, 1)
        {
        }
    };
    class TooltipsPref final : public ChoicePref<Tooltips>
    {
    public:
        TooltipsPref() : ChoicePref("Tooltips", "Enable Tooltips", Tooltips::Enabled, {"Disabled", "Enabled"}, 1) {}
    };
    class HoverMarkersPref final : public ChoicePref<HoverMarkers>
    {
    public:
        HoverMarkersPref()
            : ChoicePref("HoverMarkers", "Enable Hover Markers", HoverMarkers::Enabled, {"Disabled", "Enabled"}, 1)
        {
        }
    };
    class GranularityPref final : public ChoicePref<Granularity>
    {
    public:
        GranularityPref()
            : ChoicePref("Granularity", "Control Granularity", Granularity::Standard, {"Standard", "Coarse"}, 0)
        {
        }
    };
    class GPUAccelerationPref final : public ChoicePref<GPUAcceleration>
    {
    public:
        GPUAccelerationPref()
            : ChoicePref("GPUAcceleration", "GPU Acceleration", GPUAcceleration::Enabled, {"Reduced", "Enabled"}, 0)
        {
        }
    };

    // The window size in percent. A stored size outside the zoom range the editor can show is
    // brought to its nearest end (and written back), so a damaged store cannot make a window of
    // absurd size.
    class UIScalePref final : public Pref<int, int>
    {
    public:
        static constexpr int kMinimum = 80;
        static constexpr int kMaximum = 200;

        UIScalePref() { mValue = 100; }
        std::string getName() const override { return "UIScale"; }
        std::string getTitle() const override { return "Window Size"; }
        // "Small (0.8x)", "Custom (1.3x)" ...
        std::string getItemText(int value) const override;
        int getDefault() const override { return 100; }
        int validate(const int& stored) const override { return std::clamp(stored, kMinimum, kMaximum); }
        int toStored(int value) const override { return value; }
    };

    // Reads (and where needed writes) every preference held.
    WYNUserPrefs();
    WYNUserPrefs(const WYNUserPrefs&) = delete;
    WYNUserPrefs& operator=(const WYNUserPrefs&) = delete;

    AlwaysOpenAdvPanePref mAlwaysOpenAdvPane;
    DarkModePref mDarkMode;
    LanguagePref mLanguage;
    MeteringPref mMetering;
    DoubleClickKeyEntryPref mDoubleClickKeyEntry;
    GPUAccelerationPref mGPUAcceleration;
    ScrollingPref mScrolling;
    TooltipsPref mTooltips;
    GranularityPref mGranularity;
    UIScalePref mUIScale;
    HoverMarkersPref mHoverMarkers;
    // Every preference by identifier, for the menus and the diagnostics.
    std::map<Prefs, PrefBase*> mPrefs;
    // Why the values were not read from the store and changes will not be saved: one text per
    // domain whose file exists but cannot be read (the store leaves it unchanged and refuses
    // writes). Empty when the store is usable.
    std::vector<std::string> mStoreProblems;
};
