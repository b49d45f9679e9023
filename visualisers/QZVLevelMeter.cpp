/*
 * Shows the level of incoming sample blocks as a bar. onMeterData passes each block to the model,
 * update lets the model move towards it and compares its state before and after, and drawMeter
 * paints the resulting rectangle. That comparison decides both whether the layer is repainted and
 * whether the element counts as settled.
 */
#include "visualisers/QZVLevelMeter.h"

#include <cstring>

#include "visualisers/WYNMeterBlock.h"

namespace gfx = qzv::gfx;

QZVLevelMeter::QZVLevelMeter(int id, ColorPreset preset) : QZVSketch(id, false), mModel(spec(), preset)
{
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawMeter(canvas); });
}

QZVLevelMeter::~QZVLevelMeter() = default;

uint32_t QZVLevelMeter::onMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const MeterMessaging::Record&>(data);
    mModel.onBlock(record.mData.get(), WYNMeterBlock::usableCount(record));
    return record.mSize;
}

void QZVLevelMeter::update(float frameSeconds)
{
    const float alphaBefore = mModel.mAlpha;
    const float levelBefore = mModel.mCurrentLevel;
    const float clipBefore = mModel.mClipAmount;
    const float displayBefore = mModel.mDisplayValue;
    // Taken before the model moves, so the frame in which the fade reaches its target still counts
    // as fading and is drawn.
    const bool fading = mModel.mAlpha != mModel.mTargetAlpha;
    mModel.update(frameSeconds);
    if (fading || alphaBefore != mModel.mAlpha)
    {
        // A fully faded meter is left out of compositing altogether; hiding does not mark a layer
        // dirty, hence the redraw request below.
        for (auto& layer : mLayers)
            layer.mHidden = mModel.mAlpha == 0.0f;
        mNeedsRedraw = true;
    }
    // What the bar shows follows from these four alone: unchanged, the layer's picture is too.
    // (Bit-wise comparison: a NaN level counts as a change every frame, as a redraw would.)
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    mSettled = !fading && same(alphaBefore, mModel.mAlpha) && same(levelBefore, mModel.mCurrentLevel) &&
               same(clipBefore, mModel.mClipAmount) && same(displayBefore, mModel.mDisplayValue);
    if (!mSettled)
        mLayers[0].mDirty = 1;
}

void QZVLevelMeter::resetVisualisation()
{
    mModel.resetVisualisation();
    // The reset may have moved the model, so the element must stay unsettled until an update has
    // compared its state again.
    mSettled = false;
}

void QZVLevelMeter::drawMeter(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto bar = mModel.barRect();
    // With no bar to show, the layer stays as draw cleared it, fully transparent.
    if (bar.empty())
        return;
    gfx::Paint paint(toArgb(mModel.barColour(mDark)));
    paint.setStyle(gfx::PaintStyle::Fill);
    paint.setAntiAlias(mModel.mRoundCaps != 0);
    canvas->drawRect(gfx::Rect::makeLTRB(bar.left, bar.top, bar.right, bar.bottom), paint);
}
