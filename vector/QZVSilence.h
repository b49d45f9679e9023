#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// Silence shortcuts: units that would only compute zeros from zeros (a filter at rest, a ring that
// holds nothing but zeros, a convolver whose partitions are all silent) write the zeros and keep
// their positions and states as the full work would. The output is the same either way, a zero's
// sign aside, which every unit's sanitized output turns into +0.
namespace qzv::silence {

// Process-wide switch, on unless a test turns it off to compare against the full work. Read with
// relaxed order on every call: a flip takes effect in some later block.
inline std::atomic<bool> gEnabled{true};
inline bool enabled()
{
    return gEnabled.load(std::memory_order_relaxed);
}

// Whether x[0 .. n) holds zeros only (+0 or -0). Reads the bits: a pass of ORs, no comparison per
// sample (a NaN or any other value reads as non-zero); a signal usually fails at its ends already.
inline bool isAllZero(const float* x, uint32_t n)
{
    constexpr uint32_t kMagnitude = 0x7fffffffu;
    uint32_t bits = 0;
    if (n == 0)
        return true;
    uint32_t first, last;
    std::memcpy(&first, x, sizeof(first));
    std::memcpy(&last, x + n - 1, sizeof(last));
    if (((first | last) & kMagnitude) != 0)
        return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t u;
        std::memcpy(&u, x + i, sizeof(u));
        bits |= u;
    }
    return (bits & kMagnitude) == 0;
}

inline bool isAllZero(const double* x, uint32_t n)
{
    constexpr uint64_t kMagnitude = 0x7fffffffffffffffull;
    uint64_t bits = 0;
    if (n == 0)
        return true;
    uint64_t first, last;
    std::memcpy(&first, x, sizeof(first));
    std::memcpy(&last, x + n - 1, sizeof(last));
    if (((first | last) & kMagnitude) != 0)
        return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint64_t u;
        std::memcpy(&u, x + i, sizeof(u));
        bits |= u;
    }
    return (bits & kMagnitude) == 0;
}

// n added to a saturating run length.
inline uint32_t extendRun(uint32_t run, uint32_t n)
{
    return run > UINT32_MAX - n ? UINT32_MAX : run + n;
}

} // namespace qzv::silence
