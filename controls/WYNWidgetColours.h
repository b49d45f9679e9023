#pragma once

#include <cstdint>

#include "editor/framework/WYNSkiaComponent.h"

// The colour ids the widgets draw with (JUCE's ids where JUCE has one, so the shared
// look-and-feel fills them like any JUCE colour).
namespace WYNColourIds
{
constexpr int textEditorBackground = 0x1000200;
constexpr int textEditorText = 0x1000201;
constexpr int textEditorHighlight = 0x1000202;
constexpr int textEditorOutline = 0x1000205;
constexpr int textEditorFocusedOutline = 0x1000206;
constexpr int toggleButtonTick = 0x1006502;
constexpr int scrollBarThumb = 0x1000400;
constexpr int scrollBarTrack = 0x1000401;
constexpr int formBackground = 0x3000002;
constexpr int toolbarGlyph = 0x3000005;
}  // namespace WYNColourIds

// A widget colour as its render node sees it: the node's own table first, then the shared
// look-and-feel's. Safe on the render thread (atomic loads only).
std::uint32_t widgetColour(const WYNSkiaComponent::Scaffold& scaffold, int colourId);
