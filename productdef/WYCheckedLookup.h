#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>

// Fixed tables of the product definition, read by index or by key. at() throws std::out_of_range
// with one fixed text on every platform; the standard library's own texts differ between
// libraries, and callers and their tests rely on the exact texts. operator[] stays unchecked for
// the audio path, which only ever passes indices it got from the tables themselves.

template <typename T, std::size_t N>
struct WYCheckedArray
{
    std::array<T, N> mItems;

    // A negative index converts to a huge one, so it fails the same test.
    constexpr const T& at(std::size_t index) const
    {
        if (index >= N)
            throw std::out_of_range("array::at");
        return mItems[index];
    }
    constexpr T& at(std::size_t index)
    {
        if (index >= N)
            throw std::out_of_range("array::at");
        return mItems[index];
    }

    constexpr const T& operator[](std::size_t index) const noexcept { return mItems[index]; }
    constexpr T& operator[](std::size_t index) noexcept { return mItems[index]; }

    static constexpr std::size_t size() noexcept { return N; }
    constexpr const T* data() const noexcept { return mItems.data(); }
    constexpr auto begin() const noexcept { return mItems.begin(); }
    constexpr auto end() const noexcept { return mItems.end(); }
    constexpr auto begin() noexcept { return mItems.begin(); }
    constexpr auto end() noexcept { return mItems.end(); }
};

// An ordered map whose at() throws the fixed "map::at:  key not found" (two spaces) for a missing
// key. Iteration is in ascending key order.
template <typename K, typename V>
class WYCheckedMap
{
public:
    using Map = std::map<K, V>;

    WYCheckedMap() = default;
    WYCheckedMap(std::initializer_list<typename Map::value_type> entries) : mEntries(entries) {}

    const V& at(const K& key) const
    {
        const auto it = mEntries.find(key);
        if (it == mEntries.end())
            throw std::out_of_range("map::at:  key not found");
        return it->second;
    }

    bool contains(const K& key) const { return mEntries.find(key) != mEntries.end(); }
    auto find(const K& key) const { return mEntries.find(key); }
    std::size_t size() const noexcept { return mEntries.size(); }
    bool empty() const noexcept { return mEntries.empty(); }
    auto begin() const noexcept { return mEntries.begin(); }
    auto end() const noexcept { return mEntries.end(); }
    const Map& entries() const noexcept { return mEntries; }

private:
    Map mEntries;
};
