#pragma once

#include "processor/MeterMessaging.h"
#include "visualisers/DelayVizModel.h"
#include "visualisers/QZVSketch.h"
#include "visualisers/WYNSketchTypes.h"

// One delay line's live picture: a ring on the line's time track at the delay time the engine
// reports, thick and haloed with the line's level, fading out when the line is silent and sits
// where the timing picture says it should. The layer is composited at the ring's opacity.
class QZV0052DelayViz : public QZVSketch
{
public:
    QZV0052DelayViz(int id, const WYSketchAudioParams& settings);
    ~QZV0052DelayViz() override;

    // Sub id 0: ms lengths of the time settings 125 and 1000 and the current delay time.
    void onMeterValues(const MeterData& data);
    // Sub id 1: a block of the line's samples.
    void onMeterBlock(const MeterData& data);
    // The timing picture's marker point: where the ring should be (element pixels).
    void setTargetPoint(float x, float y) { mModel.setTarget(x, y); }

    void update(float frameSeconds) override;
    void resetVisualisation() override;
    bool isSettled() const override { return mModel.settled(); }

    const QZVDelayVizModel& model() const noexcept { return mModel; }
    const WYSketchAudioParams& audioSettings() const noexcept { return mSettings; }

private:
    void drawRing(qzv::gfx::Canvas* canvas);

    WYSketchAudioParams mSettings;
    QZVDelayVizModel mModel;
};
