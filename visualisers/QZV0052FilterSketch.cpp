/*
 * Draws the filter's pass band as one vertical stroke, repainted after each setBand from the edges
 * stored there.
 */
#include "visualisers/QZV0052FilterSketch.h"

#include "visualisers/VisColour.h"

namespace gfx = qzv::gfx;

QZV0052FilterSketch::QZV0052FilterSketch() : QZVSketch(5, false)
{
    mDrawOrder = -1000;
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawBand(canvas); });
}

QZV0052FilterSketch::~QZV0052FilterSketch() = default;

void QZV0052FilterSketch::setBand(const QZVFilterBand& band)
{
    mBand = band;
    mLayers[0].mDirty = 1;
}

void QZV0052FilterSketch::drawBand(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const float w = spec().mBounds.mWidth, h = spec().mBounds.mHeight;
    gfx::Paint paint(toArgb(colourFrom(mDark ? spec().mDarkColour : spec().mColour, 0.6f)));
    paint.setStyle(gfx::PaintStyle::Stroke);
    paint.setStrokeWidth(8.0f);
    paint.setStrokeCap(gfx::StrokeCap::Round);
    paint.setAntiAlias(true);
    // Edges are fractions of the height measured from the bottom, while y grows downwards: with h
    // at 100, a band of 0.2 to 0.7 runs from y 30 to y 80.
    canvas->drawLine(w / 2.0f, h - mBand.high * h, w / 2.0f, h - mBand.low * h, paint);
}
