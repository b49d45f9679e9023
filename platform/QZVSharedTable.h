#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>

// Read-only data every instance builds alike (transform twiddles and plans, windows, designed
// kernels, tables), made once per process for a key and shared by every unit that asks for the
// same key, released with the last of them. Each Value type has its own table (give each use its
// own Value type). A make that gives null is not remembered: the next caller tries again.
//
// get runs make under the table's lock, so two threads asking for one key at once make it once;
// units asking for other keys of the same table wait meanwhile (making takes milliseconds, and
// only while instances are built, never on the audio thread).
template <typename Value, typename Key>
class QZVSharedTable
{
public:
    // The value in use for key if any, else make() (a std::shared_ptr<const Value> or anything
    // convertible to one), remembered for the next caller. What make throws reaches the caller, and
    // nothing is remembered.
    template <typename Make>
    static std::shared_ptr<const Value> get(const Key& key, Make&& make)
    {
        Table& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        std::weak_ptr<const Value>& entry = t.entries[key];
        if (std::shared_ptr<const Value> shared = entry.lock())
            return shared;
        std::shared_ptr<const Value> made = std::forward<Make>(make)();
        entry = made;
        // Entries whose values have gone are dropped while the table is at hand.
        for (auto it = t.entries.begin(); it != t.entries.end();)
            it = it->second.expired() && !(it->first == key) ? t.entries.erase(it) : std::next(it);
        return made;
    }

    // Keys whose values are alive (for tests).
    static std::size_t liveCount()
    {
        Table& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        std::size_t n = 0;
        for (const auto& entry : t.entries)
            n += entry.second.expired() ? 0 : 1;
        return n;
    }

private:
    struct Table
    {
        std::mutex mutex;
        std::map<Key, std::weak_ptr<const Value>> entries;
    };
    static Table& table()
    {
        // Never destroyed: units may be released on other threads while the library's statics go.
        static Table* const instance = new Table;
        return *instance;
    }
};
