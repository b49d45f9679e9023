#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One component's colour slots: ids sorted ascending with a parallel array of atomic ARGB values.
// Ids are fixed once built; values change in place (no allocation), so the render thread may read
// them while the message thread writes. A new id needs a new table.
class WYNColourTable
{
public:
    using Entry = std::pair<int, std::uint32_t>;

    // A later pair with the same id overwrites an earlier one.
    explicit WYNColourTable(const std::vector<Entry>& pairs);

    // The pairs in id order.
    std::vector<Entry> entries() const;
    // Index of the id, or -1.
    int find(int id) const noexcept;
    bool contains(int id) const noexcept { return find(id) >= 0; }
    // The colour of an id, or `fallback` when the table has no such id.
    std::uint32_t colour(int id, std::uint32_t fallback = 0) const noexcept;
    // Replaces the value of an existing slot; false when the id is not in the table.
    bool exchange(int id, std::uint32_t argb) noexcept;

    std::size_t size() const noexcept { return ids.size(); }

    std::vector<int> ids;
    std::unique_ptr<std::atomic<std::uint32_t>[]> values;
};
