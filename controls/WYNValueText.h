#pragma once

#include <atomic>
#include <cstdint>

#include "ui/text/WYNTextLine.h"
#include "platform/gfx/Canvas.h"

// A value text as the control painters draw it: shaped runs (value, unit, caret) laid side by
// side, a ready mark (nothing is drawn while it is being filled), an opacity and a placement in
// its rectangle. Filled on the message thread, drawn on the render thread.
struct WYNValueText
{
    WYNTextLineList lines;
    std::atomic<bool> ready{false};
    float opacity = 1.0f;
    // 0 centred, 1 at the start, 2 at the end of the rectangle; always centred vertically.
    std::int32_t placement = 0;

    void clear(std::int32_t newPlacement);
    // The union of the lines' bounds (empty without lines).
    qzv::gfx::Rect bounds() const;
    // Draws the lines scaled by s, placed in the rectangle (render thread).
    void draw(qzv::gfx::Canvas& canvas, const qzv::gfx::Rect& rect, float scale) const;
};
