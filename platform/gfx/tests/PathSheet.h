#pragma once
// The path sheet: one small picture that uses every kind of drawing the layer offers (dash,
// jitter, blur, gradient, conic, difference clip, alpha layer, drop shadow, caps, hairline, arcs,
// anti-aliased rounded clip). Shared by the golden test and the benchmark. Cells are 80 x 64 at
// scale 1, four across and three down.

#include "platform/gfx/Canvas.h"

namespace qzv::gfx::test {

constexpr int kSheetWidth = 320;
constexpr int kSheetHeight = 192;
constexpr float kCell = 80.0f, kRow = 64.0f;

// Top-left corner of cell i (0..11), in sheet units.
inline Point sheetCell(int i) { return {float(i % 4) * kCell, float(i / 4) * kRow}; }

inline void drawPathSheet(Canvas& c, float scale) {
    const int base = c.save();
    c.scale(scale, scale);
    c.clear(argb(255, 250, 248, 240));

    Paint stroke(argb(255, 30, 60, 140));
    stroke.setStyle(PaintStyle::Stroke);
    stroke.setAntiAlias(true);
    stroke.setStrokeWidth(2.0f);

    auto cell = [&c](int i) {
        c.save();
        const Point p = sheetCell(i);
        c.translate(p.x, p.y);
    };

    // 0: dashes along a rounded rectangle, with a phase.
    cell(0);
    {
        const float iv[] = {8.0f, 4.0f};
        Paint p = stroke;
        p.setPathEffect(PathEffect::makeDash(iv, 2, 2.0f));
        c.drawRRect(RRect::makeRectXY(Rect::makeLTRB(10, 10, 70, 54), 10, 10), p);
    }
    c.restore();

    // 1: a circle broken into jittered segments (seeded, so always the same).
    cell(1);
    {
        Paint p = stroke;
        p.setColor(argb(255, 140, 40, 30));
        p.setPathEffect(PathEffect::makeDiscrete(6.0f, 3.0f, 0));
        c.drawCircle(40, 32, 22, p);
    }
    c.restore();

    // 2: a blurred square (radius 5 turned into a sigma).
    cell(2);
    {
        Paint p(argb(255, 20, 20, 20));
        p.setAntiAlias(true);
        p.setMaskFilter(MaskFilter::makeBlur(blurRadiusToSigma(5.0f)));
        c.drawRect(Rect::makeLTRB(22, 14, 58, 50), p);
    }
    c.restore();

    // 3: a three-stop gradient, shorter than the rectangle so its ends are clamped.
    cell(3);
    {
        const Color cols[] = {argb(255, 220, 40, 40), argb(255, 240, 220, 60), argb(255, 40, 90, 220)};
        Paint p;
        p.setShader(Shader::makeLinear({25, 0}, {55, 0}, cols, nullptr, 3));
        c.drawRect(Rect::makeLTRB(8, 12, 72, 52), p);
    }
    c.restore();

    // 4: a rectangle's outline with conic (w = 0.5) corners on the right side, open on the left.
    cell(4);
    {
        Path path;
        const float x = 12, y = 14, w = 50, h = 36, o = 2, r = 10;
        path.moveTo(x, y - o);
        path.lineTo(x + w + o - r, y - o);
        path.conicTo(x + w + o, y - o, x + w + o, y - o + r, 0.5f);
        path.lineTo(x + w + o, y + h + o - r);
        path.conicTo(x + w + o, y + h + o, x + w + o - r, y + h + o, 0.5f);
        path.lineTo(x, y + h + o);
        c.drawPath(path, stroke);
    }
    c.restore();

    // 5: a difference clip: a filled square with a round hole.
    cell(5);
    {
        Path hole;
        hole.addCircle(40, 32, 14);
        c.clipPath(hole, ClipOp::Difference, true);
        Paint p(argb(255, 40, 130, 70));
        c.drawRect(Rect::makeLTRB(14, 6, 66, 58), p);
    }
    c.restore();

    // 6: an alpha layer: two overlapping opaque discs at half alpha show no darker overlap.
    cell(6);
    {
        c.saveLayerAlpha(nullptr, 128);
        Paint p(argb(255, 120, 30, 150));
        p.setAntiAlias(true);
        c.drawCircle(30, 32, 18, p);
        c.drawCircle(50, 32, 18, p);
        c.restore();
    }
    c.restore();

    // 7: a drop-shadow layer around a rounded rectangle.
    cell(7);
    {
        Paint layer;
        layer.setImageFilter(ImageFilter::makeDropShadow(3, 4, blurRadiusToSigma(3), blurRadiusToSigma(3),
                                                         argb(160, 0, 0, 0)));
        c.saveLayer(nullptr, &layer);
        Paint p(argb(255, 250, 180, 60));
        p.setAntiAlias(true);
        c.drawRRect(RRect::makeRectXY(Rect::makeLTRB(14, 12, 62, 48), 8, 8), p);
        c.restore();
    }
    c.restore();

    // 8: thick lines with round and butt caps.
    cell(8);
    {
        Paint p = stroke;
        p.setStrokeWidth(8);
        p.setStrokeCap(StrokeCap::Round);
        c.drawLine(16, 18, 64, 18, p);
        p.setStrokeCap(StrokeCap::Butt);
        c.drawLine(16, 44, 64, 44, p);
    }
    c.restore();

    // 9: hairlines stay one pixel wide under a scale.
    cell(9);
    {
        c.save();
        c.scale(3, 3);
        Paint p(argb(255, 0, 0, 0));
        p.setStyle(PaintStyle::Stroke);
        p.setStrokeWidth(0);
        for (int i = 0; i < 5; ++i)
            c.drawLine(4, 3 + 3.0f * float(i), 22, 5 + 3.0f * float(i), p);
        c.restore();
    }
    c.restore();

    // 10: a pie wedge and an open arc.
    cell(10);
    {
        Paint p(argb(255, 200, 90, 20));
        p.setAntiAlias(true);
        c.drawArc(Rect::makeLTRB(8, 10, 48, 50), -90, 120, true, p);
        Paint s = stroke;
        s.setStrokeWidth(3);
        s.setStrokeCap(StrokeCap::Round);
        c.drawArc(Rect::makeLTRB(36, 10, 76, 50), 180, 200, false, s);
    }
    c.restore();

    // 11: a rounded clip (anti-aliased) filled by a rotated gradient paint.
    cell(11);
    {
        c.clipRRect(RRect::makeRectXY(Rect::makeLTRB(10, 8, 70, 56), 16, 16), true);
        c.rotate(30, 40, 32);
        const Color cols[] = {argb(255, 20, 20, 60), argb(255, 90, 200, 220)};
        Paint p;
        p.setShader(Shader::makeLinear({10, 0}, {70, 0}, cols, nullptr, 2));
        c.drawPaint(p);
    }
    c.restore();

    c.restoreToCount(base);
}

}  // namespace qzv::gfx::test
