/*
 * Paints one delay line's timing picture from a model that holds its times and geometry. Parameter
 * values go straight into the model through setParameterValue, updateTiming then recomputes and
 * marks the single layer, and drawTiming reads the results when that layer is next repainted. A
 * value handed over without a following updateTiming(true, ...) therefore does not reach the
 * screen by itself.
 */
#include "visualisers/QZV0052DelayTimingSketch.h"

#include "productdef/WYParameterSpec.h"
#include "visualisers/VisColour.h"

namespace gfx = qzv::gfx;

// Id 3 is line B's picture, which makes the model's isB() case apply; line A's picture is built
// with id 1.
QZV0052DelayTimingSketch::QZV0052DelayTimingSketch(int id) : QZVSketch(id, false), mModel(id == 3)
{
    mDrawOrder = 5;
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawTiming(canvas); });
}

QZV0052DelayTimingSketch::~QZV0052DelayTimingSketch() = default;

float QZV0052DelayTimingSketch::updateTiming(bool changed, float other)
{
    // other is ignored on this path, so the caller must also pass changed as true when only the
    // other line's time moved.
    if (!changed)
        return mModel.quantisedTime();
    const float t = mModel.updateTiming(true, other);
    mLayers[0].mDirty = 1;
    return t;
}

void QZV0052DelayTimingSketch::setDimmed(bool on)
{
    if (on == mSelfDimmed)
        return;
    mSelfDimmed = on;
    mLayers[0].mDirty = 1;
}

void QZV0052DelayTimingSketch::drawTiming(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const float w = spec().mBounds.mWidth, h = spec().mBounds.mHeight;

    gfx::Paint line;
    line.setAntiAlias(true);
    line.setStyle(gfx::PaintStyle::Stroke);
    line.setStrokeWidth(2.0f);
    line.setStrokeCap(gfx::StrokeCap::Round);
    for (const auto& note : mModel.noteLines(w))
    {
        // A note at value 0 is still drawn faintly at 0.1, and one at value 1 reaches 0.1 + 0.9 =
        // 1.0.
        const float alpha = mSelfDimmed ? 0.1f : 0.1f + 0.9f * note.value;
        line.setColor(toArgb(colourFrom(parameterSpecs.at(std::size_t(note.switchIndex)).mColour, alpha)));
        gfx::Path path;
        path.moveTo(note.xNote, 0.0f)
            .lineTo(note.xNote, h - 30.0f)
            .cubicTo(note.xNote, h - 10.0f, note.xEnd, h - 22.0f, note.xEnd, h - 2.0f);
        canvas->drawPath(path, line);
    }

    gfx::Paint stroke;
    stroke.setAntiAlias(true);
    stroke.setStyle(gfx::PaintStyle::Stroke);
    stroke.setStrokeWidth(2.0f);
    gfx::Paint punch;
    punch.setAntiAlias(true);
    // Clear erases what the layer already holds under the circle, so lines drawn earlier do not
    // run through a marker. The punch has to come before the ring, or it would eat into it.
    punch.setBlendMode(gfx::BlendMode::Clear);
    const float yc = mModel.trackCentreY();
    const float yQ = mModel.quantisedY();
    const float xSnap = mModel.xOfTime(mModel.snappedTime());
    const auto marker = [&](float x, float y) {
        canvas->drawCircle(x, y, 5.0f, punch);
        canvas->drawCircle(x, y, 5.0f, stroke);
    };

    // The sync marker goes first so that the quantised one ends up on top where they overlap.
    if (mModel.isB() && mModel.syncTarget() > 0.0f)
    {
        const float xS = mModel.xOfTime(mModel.syncTarget());
        stroke.setColor(toArgb(colourFrom255(120, 71, 133, mSelfDimmed ? 0.1f : 0.7f)));
        const float dash[2] = {3.0f, 2.0f};
        stroke.setPathEffect(gfx::PathEffect::makeDash(dash, 2, 0.0f));
        canvas->drawLine(xS, yQ, xSnap, yc, stroke);
        // The ring and the solid line below share this paint and would come out dashed if the
        // effect stayed on.
        stroke.setPathEffect(nullptr);
        marker(xS, yQ);
    }
    if (mModel.quantisedTime() > 0.0f)
    {
        const float xQ = mModel.xOfTime(mModel.quantisedTime());
        const auto& timeSpec = parameterSpecs.at(std::size_t(mModel.timeIndex()));
        stroke.setColor(toArgb(colourFrom(timeSpec.mColour, mSelfDimmed ? 0.1f : 1.0f)));
        canvas->drawLine(xSnap, yc, xQ, yQ, stroke);
        marker(xQ, yQ);
    }
}
