#pragma once

#include <cstdint>

#include "processor/MeterMessaging.h"
#include "visualisers/LevelMeterModel.h"
#include "visualisers/QZVSketch.h"

// A level meter element: the peak level of a stream of sample blocks as a bar in the track of its
// linked parameter's control, on that control's scale. One layer, redrawn in every frame in which
// the meter's state moved (a bar is cheaper to paint than to compare), and not otherwise.
class QZVLevelMeter : public QZVSketch
{
public:
    using ColorPreset = int;

    QZVLevelMeter(int id, ColorPreset preset);
    ~QZVLevelMeter() override;

    // Meter handler (render thread): the record's peak becomes the target level. Throws
    // std::bad_cast for a record that is not a block of floats. Returns the record's value count.
    uint32_t onMeterData(const MeterData& data);

    void update(float frameSeconds) override;
    void resetVisualisation() override;
    // Settled once a frame's update left the level, clip amount, displayed value and fade where
    // they were: then only a new target level moves it again.
    bool isSettled() const override { return mSettled; }

    QZVLevelMeterModel& model() noexcept { return mModel; }
    const QZVLevelMeterModel& model() const noexcept { return mModel; }

private:
    void drawMeter(qzv::gfx::Canvas* canvas);

    QZVLevelMeterModel mModel;
    bool mSettled = false;
};
