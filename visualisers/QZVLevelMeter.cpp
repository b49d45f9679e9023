#include "visualisers/QZVLevelMeter.h"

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
    const bool fading = mModel.mAlpha != mModel.mTargetAlpha;
    mModel.update(frameSeconds);
    if (fading || alphaBefore != mModel.mAlpha)
    {
        for (auto& layer : mLayers)
            layer.mHidden = mModel.mAlpha == 0.0f;
        mNeedsRedraw = true;
    }
    mLayers[0].mDirty = 1;
}

void QZVLevelMeter::resetVisualisation()
{
    mModel.resetVisualisation();
}

void QZVLevelMeter::drawMeter(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto bar = mModel.barRect();
    if (bar.empty())
        return;
    gfx::Paint paint(toArgb(mModel.barColour(mDark)));
    paint.setStyle(gfx::PaintStyle::Fill);
    paint.setAntiAlias(mModel.mRoundCaps != 0);
    canvas->drawRect(gfx::Rect::makeLTRB(bar.left, bar.top, bar.right, bar.bottom), paint);
}
