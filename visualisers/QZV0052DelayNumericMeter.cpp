/*
 * Shows two delay times as text from either of two sources: times reported through onMeterData, or
 * those from showSetTimes, which count only until the first usable report. Both store into mA and
 * mB and raise mChanged; update turns that into a dirty layer, whose draw function calls
 * drawTexts.
 */
#include "visualisers/QZV0052DelayNumericMeter.h"

#include <cmath>

#include "ui/text/WYNTextLine.h"
#include "visualisers/DelayReadoutText.h"
#include "visualisers/VisColour.h"
#include "visualisers/WYNMeterBlock.h"

namespace gfx = qzv::gfx;

QZV0052DelayNumericMeter::QZV0052DelayNumericMeter() : QZVSketch(0, false)
{
    mDrawOrder = 10;
    setLayerDrawFunction(0, [this](gfx::Canvas* canvas) { drawTexts(canvas); });
}

QZV0052DelayNumericMeter::~QZV0052DelayNumericMeter() = default;

void QZV0052DelayNumericMeter::onMeterData(const MeterData& data)
{
    // The reference cast throws std::bad_cast for data of another type.
    const auto& record = dynamic_cast<const MeterMessaging::Record&>(data);
    if (WYNMeterBlock::usableCount(record) < 2)
        return;
    const float a = record.mData[0], b = record.mData[1];
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    // Set before the comparison, so a report equal to the times shown still shuts out
    // showSetTimes.
    mReported = true;
    if (a == mA && b == mB)
        return;
    mA = a;
    mB = b;
    mChanged = true;
}

void QZV0052DelayNumericMeter::showSetTimes(QZVReadoutTimes times)
{
    if (mReported || !std::isfinite(times.a) || !std::isfinite(times.b) || (times.a == mA && times.b == mB))
        return;
    mA = times.a;
    mB = times.b;
    mChanged = true;
}

void QZV0052DelayNumericMeter::update(float)
{
    if (!mChanged)
        return;
    mLayers[0].mDirty = 1;
    mChanged = false;
}

void QZV0052DelayNumericMeter::resetVisualisation()
{
    mA = mB = 0.0f;
    // Lets showSetTimes supply the times again until the next report.
    mReported = false;
    mChanged = true;
}

void QZV0052DelayNumericMeter::drawTexts(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const float w = spec().mBounds.mWidth, h = spec().mBounds.mHeight;
    const WYNTextStyle style(9, readoutColour(mDark), 1, 0xff111111u, 0, 13.0f);
    for (bool lineB : {false, true})
    {
        WYNTextLine line;
        line.shape(delayTimeText(lineB ? mB : mA), style, {0.0f, 0.0f});
        // The text is shaped at the origin first, because its glyph bounds are needed to centre
        // it; a line without a blob counts as an empty rectangle.
        const gfx::Rect ink = line.getBlob() ? line.getBlob()->bounds() : gfx::Rect{};
        const QZVReadoutOrigin o =
            readoutOrigin(readoutBox(lineB, w, h), ink.left, ink.top, ink.width(), ink.height());
        line.draw(*canvas, {o.x, o.y}, gfx::Rect{});
    }
}
