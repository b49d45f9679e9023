#pragma once

#include <algorithm>
#include <cstdint>

// Packed 0xAARRGGBB colours as the render nodes take them.
namespace WYNArgb
{
// The colour with its alpha replaced; an alpha above a byte is taken as opaque.
constexpr std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24);
}
}  // namespace WYNArgb
