#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Silence shortcuts: units that would only compute zeros from zeros (a filter at rest, a ring that
// holds nothing but zeros, a convolver whose partitions are all silent) write the zeros and keep
// their positions and states as the full work would. The output is the same either way, a zero's
// sign aside, which every unit's sanitized output turns into +0.
namespace qzv::silence {

// Process-wide switch, on unless a test turns it off to compare against the full work. Work whose
// result is discarded unheard (a panner stage at 0 %, the noise of a walk held still, the
// interpolation of whole-sample reads) is left out under the same switch. Read with
// relaxed order on every call: a flip takes effect in some later block.
inline std::atomic<bool> gEnabled{true};
inline bool enabled()
{
    return gEnabled.load(std::memory_order_relaxed);
}

// Whether x[0 .. n) holds zeros only (+0 or -0), for float or double. Reads the bits: a pass of
// ORs, no comparison per sample (a NaN or any other value reads as non-zero); a signal usually
// fails at its ends already.
template <typename T>
inline bool isAllZero(const T* x, uint32_t n)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "float or double");
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    constexpr Bits kMagnitude = ~Bits(0) >> 1;
    if (n == 0)
        return true;
    Bits first, last;
    std::memcpy(&first, x, sizeof(first));
    std::memcpy(&last, x + n - 1, sizeof(last));
    if (((first | last) & kMagnitude) != 0)
        return false;
    Bits bits = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        Bits u;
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
