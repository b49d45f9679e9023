/*
 * Looks colours up by binary search over sorted ids, whose positions match the atomic values. The
 * constructor fixes both arrays; afterwards only single values change.
 */
#include "ui/framework/WYNColourTable.h"

#include <algorithm>

WYNColourTable::WYNColourTable(const std::vector<Entry>& pairs)
{
    ids.reserve(pairs.size());
    for (const auto& p : pairs)
        ids.push_back(p.first);
    std::sort(ids.begin(), ids.end());
    // Atomics cannot be moved, so the array is allocated once at its final size.
    values = std::make_unique<std::atomic<std::uint32_t>[]>(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        values[i].store(0);
    // With duplicates this finds the first slot: pairs (5, A), (5, B) leave B there and 0 in the
    // second.
    for (const auto& p : pairs)
        values[static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), p.first) - ids.begin())].store(p.second);
}

int WYNColourTable::find(int id) const noexcept
{
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    // lower_bound may stop at a larger id: with ids 2 and 5, asking for 3 lands on 5.
    return it != ids.end() && *it == id ? static_cast<int>(it - ids.begin()) : -1;
}

std::uint32_t WYNColourTable::colour(int id, std::uint32_t fallback) const noexcept
{
    const int i = find(id);
    return i < 0 ? fallback : values[static_cast<std::size_t>(i)].load();
}

bool WYNColourTable::exchange(int id, std::uint32_t argb) noexcept
{
    const int i = find(id);
    if (i < 0)
        return false;
    values[static_cast<std::size_t>(i)].exchange(argb);
    return true;
}

std::vector<WYNColourTable::Entry> WYNColourTable::entries() const
{
    std::vector<Entry> out;
    out.reserve(ids.size());
    // Duplicate ids share their first slot: list each once.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (i == 0 || ids[i] != ids[i - 1])
            out.emplace_back(ids[i], values[i].load());
    return out;
}
