#pragma once

#include <memory>

#include "processor/MeterMessaging.h"
#include "visualisers/QZV0052DelayNumericMeter.h"
#include "visualisers/QZV0052DelayTimingSketch.h"
#include "visualisers/QZV0052DelayViz.h"
#include "visualisers/QZV0052FilterSketch.h"
#include "visualisers/QZVLevelMeter.h"
#include "visualisers/WYNSketchAbstract.h"

// The product's sketch: the eight live pictures of the editor (readout, the timing and delay
// pictures of A and B, the filter band and the two output meters), subscribed to the engine's
// meter records and fed, once per frame, from the parameter values.
class QZV0052WYNSketch : public WYNSketchAbstract
{
public:
    // Without a meter channel every element exists and draws, but the live ones receive nothing.
    QZV0052WYNSketch(const Config& config, const WYSketchAudioParams& settings,
                     const std::shared_ptr<MeterMessaging>& meters);
    ~QZV0052WYNSketch() override;

    // Per frame, before the elements' own updates: hands changed parameter values to the timing
    // pictures, their marker points to the delay pictures and a changed filter setting to the band.
    void update(float frameSeconds) override;

    std::shared_ptr<QZV0052DelayViz> mDelayVizA;
    std::shared_ptr<QZV0052DelayViz> mDelayVizB;
    std::shared_ptr<QZV0052DelayTimingSketch> mDelayTimingA;
    std::shared_ptr<QZV0052DelayTimingSketch> mDelayTimingB;
    std::shared_ptr<QZVLevelMeter> mAOutputMeter;
    std::shared_ptr<QZVLevelMeter> mBOutputMeter;
    std::shared_ptr<QZV0052DelayNumericMeter> mDelayTimesReadout;
    std::shared_ptr<QZV0052FilterSketch> mFilterViz;

    // The host's tempo, for the times the readout shows before the audio thread reports.
    void setHostTempo(double tempoBpm) override;

private:
    // The engine's tempo before a host gives one: the tempo parameter's default.
    double mHostBpm;
    void subscribe(MeterMessaging& meters, const WYSketchAudioParams& settings);
};

// Whether the value of parameter index follows the keyboard-focused control's smoothed value:
// never for the on/off switches, the line times and the quantise switches.
bool followsSmoothedValueWhenFocused(int index) noexcept;
