#pragma once
// Colour blending and comparison for the picture tests' pixel probes.

#include <cstdint>
#include <cstdlib>

namespace controls_test
{
// An opaque colour drawn at alpha (0..255) over an opaque background.
inline std::uint32_t blendOver(std::uint32_t colour, std::uint32_t alpha, std::uint32_t background)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const auto c = (colour >> shift) & 0xFFu;
        const auto b = (background >> shift) & 0xFFu;
        out |= ((c * alpha + b * (255u - alpha) + 127u) / 255u) << shift;
    }
    return out;
}

// Every channel (alpha included) within the tolerance.
inline bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)) > tolerance)
            return false;
    return true;
}
}  // namespace controls_test
