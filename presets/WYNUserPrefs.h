#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "presets/WYNLanguage.h"
#include "presets/WYNPrefType.h"

// The user preferences that outlive a plug-in instance, read from the preference store when an
// editor opens (missing or invalid values are replaced by their defaults and written back) and
// written on every change. Message thread only. So far only the interface language is held here.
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

    // Reads (and where needed writes) every preference held.
    WYNUserPrefs();
    WYNUserPrefs(const WYNUserPrefs&) = delete;
    WYNUserPrefs& operator=(const WYNUserPrefs&) = delete;

    LanguagePref mLanguage;
    std::map<Prefs, PrefBase*> mPrefs;
};
