#pragma once

#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"

// Places one dry input channel in the stereo image by an equal-power pan law: the engine's "Dry
// Pan" moves the left dry channel towards the right (positive values) or the right one towards the
// left (negative values), each unit offsetting the shared pan value by its own side.
//
// One smoothed pan value (-2..2) drives both units: the left unit owns it, the right unit follows
// it. The gains are computed per sample while the value ramps, otherwise once and cached. Built at
// construction; process allocates nothing. Audio thread only.
class DryPanUnit : public QZVAudioBase
{
public:
    // offset: -1 for the left channel's unit, +1 for the right one's.
    DryPanUnit(const QZVAudioConfig& config, float offset);

    // Makes this unit follow leader's pan value; its own is dropped. The leader must outlive it.
    void follow(DryPanUnit& leader);
    QZVEasingFloat<float>& pan() { return *mPan; }
    const QZVEasingFloat<float>& pan() const { return *mPan; }

    // Both channels of io (the same dry channel on entry) times the left and right gains. The pan
    // value must have been processed for n frames. n at most the block size.
    void process(QZVAudioBuffer<float>& io, uint32_t n);

    void reset() override;

    // The two gains at a steady pan value v, as process applies them.
    struct Gains
    {
        float left = 1.0f;
        float right = 1.0f;
    };
    Gains steadyGains(float v) const;

    uint8_t mValidCache = 0;
    uint8_t mMakeUp = 0;
    // cos(pi/4) raised to it is exactly -3 dB.
    float mExponent = 0.99657845f;
    float mMakeUpGain = 1.0f;
    float mOffset;
    float mCachedValue = 0.0f;
    Gains mCached;
    int32_t mPanLaw = 2; // equal power
    QZVAudioBuffer<float> mGainCurve;

private:
    float shape(float g) const;

    std::unique_ptr<QZVEasingFloat<float>> mOwnPan;
    QZVEasingFloat<float>* mPan;
};
