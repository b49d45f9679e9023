/*
 * Resolves a widget's colour from the node's own loaded table, and from a fixed table when that
 * one is absent or lacks the id.
 */
#include "controls/WYNWidgetColours.h"

#include <array>
#include <utility>

namespace
{
// Used until a look-and-feel supplies the id: the dialogs' dark field look.
constexpr std::array<std::pair<int, std::uint32_t>, 9> kFallback{{
    {WYNColourIds::textEditorBackground, 0xFF26262B},
    {WYNColourIds::textEditorText, 0xFFFFFFFF},
    {WYNColourIds::textEditorHighlight, 0x665C9DFF},
    {WYNColourIds::textEditorOutline, 0x40FFFFFF},
    {WYNColourIds::textEditorFocusedOutline, 0xFF5C9DFF},
    {WYNColourIds::toggleButtonTick, 0xFFFFFFFF},
    {WYNColourIds::scrollBarThumb, 0xFF8A8A90},
    {WYNColourIds::scrollBarTrack, 0x33FFFFFF},
    {WYNColourIds::toolbarGlyph, 0xFFFFFFFF},
}};
}  // namespace

std::uint32_t widgetColour(const WYNSkiaComponent::Scaffold& scaffold, int colourId)
{
    // The null check comes first because a node may have no table yet.
    if (const auto own = scaffold.loadColours(); own != nullptr && own->contains(colourId))
        return own->colour(colourId);
    for (const auto& [id, argb] : kFallback)
        if (id == colourId)
            return argb;
    // Fully transparent, for ids in neither table; formBackground, for one, has no fallback entry.
    return 0;
}
