/*
 * Shows a delay line's live state as a ring whose position, size and opacity come from a model.
 * Meter handlers and setTargetPoint feed the model, update advances it once per frame and marks
 * the layer if something moved, and drawRing paints the state the model then holds.
 */
#include "visualisers/QZV0052DelayViz.h"

#include <algorithm>

#include "visualisers/VisColour.h"
#include "visualisers/WYNMeterBlock.h"

namespace gfx = qzv::gfx;

QZV0052DelayViz::QZV0052DelayViz(int id, const WYSketchAudioParams& settings)
    : QZVSketch(id, false), mSettings(settings),
      mModel(settings.mDSPBlockSize, settings.mDSPSampleRate, spec().mBounds.mWidth)
{
    mDrawOrder = -10000;
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawRing(canvas); });
}

QZV0052DelayViz::~QZV0052DelayViz() = default;

void QZV0052DelayViz::onMeterValues(const MeterData& data)
{
    const auto& record = dynamic_cast<const MeterMessaging::Record&>(data);
    // A record with fewer than three usable values is dropped whole, so the previous values stay
    // in force.
    if (WYNMeterBlock::usableCount(record) < 3)
        return;
    mModel.onValues(record.mData[0], record.mData[1], record.mData[2]);
}

void QZV0052DelayViz::onMeterBlock(const MeterData& data)
{
    const auto& record = dynamic_cast<const MeterMessaging::Record&>(data);
    mModel.onBlock(record.mData.get(), WYNMeterBlock::usableCount(record));
}

void QZV0052DelayViz::update(float frameSeconds)
{
    if (!mModel.update(frameSeconds))
        return;
    auto& layer = mLayers[0];
    // The fade is applied when the layer is composited, through this paint's alpha, so drawRing
    // does not multiply its own colours by the opacity.
    layer.mPaint.setColor(gfx::argb(gfx::alphaToByte(mModel.drawn().opacity), 0, 0, 0));
    layer.mUsePaint = true;
    layer.mDirty = 1;
}

void QZV0052DelayViz::resetVisualisation()
{
    mModel.resetVisualisation();
}

void QZV0052DelayViz::drawRing(gfx::Canvas* canvas)
{
    const auto& s = mModel.drawn();
    if (canvas == nullptr || !mModel.hasDrawn() || s.opacity == 0.0f)
        return;
    const float rHalo = 12.0f * s.abs4 + 5.0f;
    // The outer radius runs from 7 when rel2 is 0 to 17 when it is 1; the floor of 2 keeps a
    // silent line's ring visible.
    const float rRing = std::max(12.0f * s.rel2, 2.0f) + 5.0f;
    gfx::Paint paint;
    paint.setStyle(gfx::PaintStyle::Stroke);
    paint.setAntiAlias(true);
    // The halo is painted first, and skipped when the ring would reach 4 pixels or more beyond its
    // radius.
    if (rRing < rHalo + 4.0f)
    {
        QZVColourF orange = colourFrom255(206, 87, 36, s.abs4);
        if (mDark)
            orange = adjustLightness(orange, -0.15f);
        paint.setColor(toArgb(orange));
        paint.setStrokeWidth(2.0f);
        paint.setMaskFilter(gfx::MaskFilter::makeBlur(gfx::blurRadiusToSigma(4.0f)));
        canvas->drawCircle(s.x, s.targetY, rHalo, paint);
        paint.setMaskFilter(nullptr);
    }
    paint.setColor(toArgb(colourFrom(mDark ? spec().mDarkColour : spec().mColour, 1.0f)));
    // Width and radius together fill the band from radius 5 to rRing: at rRing 17 the stroke is 12
    // wide, centred on radius 11.
    paint.setStrokeWidth(rRing - 5.0f);
    canvas->drawCircle(s.x, s.targetY, (rRing + 5.0f) / 2.0f, paint);
    paint.setColor(toArgb(colourFrom255(120, 71, 133, 0.5f)));
    paint.setStrokeWidth(0.5f);
    canvas->drawCircle(s.x, s.targetY, rRing - 0.5f, paint);
}
