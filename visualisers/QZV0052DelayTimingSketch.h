#pragma once

#include "visualisers/DelayTimingModel.h"
#include "visualisers/QZVSketch.h"

// One line's timing picture over its time control: a line per note value dropping to the note's
// switch (lit when on), the marker from the snapped time to the quantised one, raised with the
// quantisation amount, and for line B the dashed marker of the A/B sync target.
class QZV0052DelayTimingSketch : public QZVSketch
{
public:
    explicit QZV0052DelayTimingSketch(int id);
    ~QZV0052DelayTimingSketch() override;

    bool setParameterValue(int index, float normalised) { return mModel.setParameterValue(index, normalised); }
    // Recomputes when changed (marking the layer) and returns the quantised time.
    float updateTiming(bool changed, float other);
    QZVDelayTimingModel::Point markerPoint() const { return mModel.markerPoint(); }

    // The picture dims itself (every line and marker at alpha 0.1) rather than being composited
    // dimmed, so the base's request is left alone.
    void setDimmed(bool on) override;
    void resetVisualisation() override {}

    const QZVDelayTimingModel& model() const noexcept { return mModel; }
    bool dimmed() const noexcept { return mSelfDimmed; }

private:
    void drawTiming(qzv::gfx::Canvas* canvas);

    QZVDelayTimingModel mModel;
    bool mSelfDimmed = false;
};
