#pragma once

#include "processor/MeterMessaging.h"
#include "visualisers/DelayReadoutText.h"
#include "visualisers/QZVSketch.h"

// The delay-time readout: line A's current delay time at the top of the narrow left column and
// line B's at the bottom, as the engine reports them, and until it does the times the parameters
// set. Redraws only when the pair shown changes.
class QZV0052DelayNumericMeter : public QZVSketch
{
public:
    QZV0052DelayNumericMeter();
    ~QZV0052DelayNumericMeter() override;

    // Meter handler (render thread): two floats, A and B in ms. Throws std::bad_cast for another
    // record type. A record without two finite values is passed over (the texts keep the last
    // good pair rather than showing garbage).
    void onMeterData(const MeterData& data);

    // The times the parameters set (ms), shown until the first record arrives; ignored after it
    // (render thread).
    void showSetTimes(QZVReadoutTimes times);
    bool hasReportedTimes() const noexcept { return mReported; }

    void update(float frameSeconds) override;
    void resetVisualisation() override;

    float timeA() const noexcept { return mA; }
    float timeB() const noexcept { return mB; }

private:
    void drawTexts(qzv::gfx::Canvas* canvas);

    float mA = 0.0f;
    float mB = 0.0f;
    bool mChanged = true;
    bool mReported = false;
};
