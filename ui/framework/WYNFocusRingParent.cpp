/*
 * Strokes a focus record as moving dashes and decides when that stroke is repainted. The tick
 * hands a record to setCurrent, which raises ringChanged, and updatePainter then marks the
 * scaffold dirty. On the render side applyFocusRingData copies the record into the painter, and
 * paint works from that copy alone. Records cross between the two sides through atomic operations
 * on `current`, while the painter's copy is a plain field and must stay with the render side.
 */
#include "ui/framework/WYNFocusRingParent.h"

#include <cmath>

#include "platform/gfx/Paint.h"
#include "platform/gfx/PathMeasure.h"

namespace gfx = qzv::gfx;

qzv::gfx::Path WYNFocusRingParent::Painter::outline(const WYNFocusRing::Data& d)
{
    const float o = d.outset, r = d.cornerRadius, x = d.x, y = d.y, w = d.width, h = d.height;
    gfx::Path path;
    switch (d.kind)
    {
        case WYNFocusRing::Data::kRoundedRect:
        {
            // Growing a rounded rectangle grows its corner radii with it; square corners stay square.
            const float grown = r > 0.0f ? r + o : 0.0f;
            path.addRRect(gfx::RRect::makeRectXY(gfx::Rect::makeLTRB(x - o, y - o, x + w + o, y + h + o), grown, grown));
        }
            break;
        // An open path: the top, right and bottom edges move out by the outset, while both ends
        // stay at the control's left edge.
        case WYNFocusRing::Data::kRightBracket:
            path.moveTo(x, y - o);
            path.lineTo(x + w + o - r, y - o);
            path.conicTo(x + w + o, y - o, x + w + o, y - o + r, 0.5f);
            path.lineTo(x + w + o, y + h + o - r);
            path.conicTo(x + w + o, y + h + o, x + w + o - r, y + h + o, 0.5f);
            path.lineTo(x, y + h + o);
            break;
        // The lower line runs back from right to left, so the dashes travel clockwise along both
        // lines.
        case WYNFocusRing::Data::kLinesAboveBelow:
            path.moveTo(x, y - o);
            path.lineTo(x + w + o, y - o);
            path.moveTo(x + w + o, y + h + o + 2.0f);
            path.lineTo(x, y + h + o + 2.0f);
            break;
        default:
            path.moveTo(x, y);
            path.lineTo(x + w, y + h);
            break;
    }
    return path;
}

bool WYNFocusRingParent::Painter::dashesFor(float length, const WYNFocusRing::Data& d, float phaseIn, Dashes* out)
{
    const float period = d.dashOn + d.dashOff;
    // Written as negated comparisons so that NaN is refused too; `length <= 0` would let it
    // through.
    if (!(length > 0.0f) || !(period > 0.0f) || !std::isfinite(length) || !std::isfinite(period))
        return false;
    // Round half away from zero, but never below one dash: a ring shorter than half a period
    // still gets one stretched dash instead of a division by zero.
    const float n = std::max(1.0f, std::round(length / period));
    // Stretches dash and gap alike until whole periods fill the outline. With length 100, dash 4
    // and gap 3, n is 14 and k about 1.02, so 14 periods of 7.14 close without a cut dash.
    const float k = length / (n * period);
    out->on = d.dashOn * k;
    out->off = d.dashOff * k;
    out->phase = (out->on + out->off) * phaseIn;
    return std::isfinite(out->on) && std::isfinite(out->off) && std::isfinite(out->phase);
}

void WYNFocusRingParent::Painter::paint(qzv::gfx::Canvas* canvas)
{
    if (!data.visible)
        return;
    const int saveCount = canvas->save();
    // Applied before the record's transform, so that transform does not scale these 8 units.
    canvas->translate(8.0f, 8.0f);
    // Each paint moves the dashes by 1/90 of a period. fmod keeps the sign, so the phase stays
    // above -1 and at most 0.
    phase = std::fmod(phase - 0.011111112f, 1.0f);

    gfx::Paint paint;
    paint.setAntiAlias(true);
    paint.setStyle(gfx::PaintStyle::Stroke);
    paint.setStrokeWidth(data.strokeWidth);
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    paint.setColor(gfx::argb(byte(data.colour[3] * 0.65f), byte(data.colour[0]), byte(data.colour[1]),
                             byte(data.colour[2])));

    const gfx::Path path = outline(data);
    const float length = gfx::PathMeasure(path, false).length();
    Dashes dashes;
    if (dashesFor(length, data, phase, &dashes))
    {
        const float intervals[2] = {dashes.on, dashes.off};
        paint.setPathEffect(gfx::PathEffect::makeDash(intervals, 2, dashes.phase));
        const auto& t = data.transform;
        canvas->concat(gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12));
        canvas->drawPath(path, paint);
    }
    canvas->restoreToCount(saveCount);
}

WYNFocusRingParent::WYNFocusRingParent() : painter(std::make_shared<Painter>(getScaffold().get()))
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setPainter(painter);
}

WYNFocusRingParent::~WYNFocusRingParent() = default;

bool WYNFocusRingParent::updatePainter(bool force)
{
    // A ring on show asks for a repaint at every call, which keeps the dashes moving. Once the
    // record is null, ringChanged still gives one more repaint, without which the last ring would
    // stay in the texture.
    if (std::atomic_load(&current) || ringChanged || force)
    {
        getScaffold()->markDirty();
        ringChanged = false;
        return true;
    }
    return false;
}

bool WYNFocusRingParent::setCurrent(std::shared_ptr<const WYNFocusRing::Data> data)
{
    const auto previous = std::atomic_exchange(&current, std::move(data));
    // Compares pointers, so an equal record in a new allocation counts as a change.
    const bool differs = previous != std::atomic_load(&current);
    if (differs)
        ringChanged = true;
    return differs;
}

void WYNFocusRingParent::applyFocusRingData(const std::shared_ptr<const WYNFocusRing::Data>& treeFocusData)
{
    const auto now = std::atomic_load(&current);
    const WYNFocusRing::Data candidate = (now && now == treeFocusData) ? *now : WYNFocusRing::Data{};
    // Compares contents, so a new record with the same values costs no extra repaint here.
    if (candidate != applied)
    {
        applied = candidate;
        painter->data = candidate;
        getScaffold()->markDirty();
    }
}
