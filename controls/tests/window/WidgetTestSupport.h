#pragma once
// What the widget window tests share: a panel to draw on and a colour comparison.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ui/framework/WYNSkiaComponent.h"

namespace widgets_test
{
// Fills its area with one colour: the panel the dialogs and toolbars sit on.
struct Panel : WYNComponent
{
    struct Fill : WYNSkiaComponent::PainterBase
    {
        std::uint32_t argb = 0;
        void paint(qzv::gfx::Canvas* canvas) override { canvas->drawColor(argb); }
    };
    explicit Panel(std::uint32_t argb)
    {
        auto fill = std::make_shared<Fill>();
        fill->argb = argb;
        setPainter(fill);
    }
};

// Every channel (alpha included) within the tolerance.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}
}  // namespace widgets_test
