/*
 * Empties, measures and draws a value text built from shaped runs. Clearing drops the ready mark
 * before it touches the runs, and drawing reads that mark first, so a text still being filled
 * paints nothing.
 */
#include "controls/WYNValueText.h"

#include <algorithm>

void WYNValueText::clear(std::int32_t newPlacement)
{
    ready.store(false);
    lines.mLines.clear();
    lines.mRunningWidth = 0.0f;
    placement = newPlacement;
}

qzv::gfx::Rect WYNValueText::bounds() const
{
    bool any = false;
    qzv::gfx::Rect u;
    for (const auto& line : lines.mLines)
    {
        const auto& b = line.getBounds();
        if (b.isEmpty())
            continue;
        // The first non-empty line seeds the union; merging it with the default rectangle could
        // stretch the result towards that rectangle's own corner.
        u = any ? qzv::gfx::Rect::makeLTRB(std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                                           std::max(u.bottom, b.bottom))
                : b;
        any = true;
    }
    return u;
}

void WYNValueText::draw(qzv::gfx::Canvas& canvas, const qzv::gfx::Rect& rect, float scale) const
{
    if (!ready.load())
        return;
    const qzv::gfx::Rect u = bounds();
    const float ty = rect.top + rect.height() / 2.0f - (u.top + u.height() / 2.0f) * scale;
    // Centred, with bounds from 10 to 30, scale 2 and a rectangle from 0 to 100: tx = 50 - 20 * 2
    // = 10, so the text spans 30 to 70.
    float tx;
    if (placement == 1)
        tx = rect.left - u.left * scale;
    else if (placement == 2)
        tx = rect.left + rect.width() - (u.left + u.width()) * scale;
    else
        tx = rect.left + rect.width() / 2.0f - (u.left + u.width() / 2.0f) * scale;

    const int saved = canvas.save();
    canvas.concat(qzv::gfx::Matrix::translate(tx, ty));
    canvas.concat(qzv::gfx::Matrix::scale(scale, scale));
    if (opacity != 1.0f)
        canvas.saveLayerAlpha(nullptr, static_cast<unsigned>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f));
    for (const auto& line : lines.mLines)
        line.draw(canvas, {0.0f, 0.0f}, qzv::gfx::Rect{});
    // Undoes the opacity layer too, when one was opened.
    canvas.restoreToCount(saved);
}
