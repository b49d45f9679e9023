/*
 * Canvas helpers built on the virtual saveLayer, restore and getSaveCount.
 */
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qzv::gfx {

int Canvas::saveLayerAlpha(const Rect* bounds, unsigned alpha) {
    Paint p;
    // Paint keeps only the low byte, so an unclamped 256 would become 0.
    p.setAlpha(std::min(alpha, 255u));
    return saveLayer(bounds, &p);
}

void Canvas::restoreToCount(int count) {
    const int target = std::max(count, 1);
    while (getSaveCount() > target)
        restore();
}

}  // namespace qzv::gfx
