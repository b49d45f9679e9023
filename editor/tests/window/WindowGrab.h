#pragma once

#include <cstdint>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor_window_test
{
// The window's pixels as the X server has them (0xAARRGGBB, top row first); empty when the
// component has no window or the display cannot be opened. Kept apart: Xlib's macros (None,
// Status, Bool) clash with names in the editor's headers.
std::vector<std::uint32_t> grabWindowPixels(juce::Component& window);
}  // namespace editor_window_test
