#pragma once

#include <cstdint>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVRandom.h"
#include "dsp/QZVResettable.h"

// The tape wobble: a bounded random walk per line, low-passed by a resonant filter at the wobble
// rate, gives a per-sample delay offset in frames that each line adds to its read delay.
//
// "Tape Wobble" sets the rate and the shape of the walk, the tape amount sets the depth and the
// stereo switch chooses one walk for both lines or one each. The walk persists across sub-blocks;
// only a reseed puts it back to 0, so the same settings give the same wobble after a reseed.
// Built with the loop's sub-block configuration; generate allocates nothing.
class WobbleGenerator
{
public:
    // config: the sub-block length, the working rate, the loop's registry and its channel count
    // (at least 2: channel 0 line A, channel 1 line B).
    explicit WobbleGenerator(const QZVAudioConfig& config);

    // Recomputes bounds, noise level and smoothing filter from mWobbleAmount and mWobbleDepth.
    void updateWobble();
    // Fills n frames of mWobbleBuffer (n at most the sub-block length).
    void generate(uint32_t n);
    // Restarts the noise from a hash of the settings and the walks from 0.
    void reseed(uint32_t hash);

    // The wobble rate in Hz for an amount w in 0..1: 0.55 Hz up to 13.70 Hz.
    static float wobbleRate(float w);

    float mWobbleDepthRef; // 50 ms in frames
    float mWobbleClip;     // the largest offset handed to a line; the lines' buffers have this margin
    float mWobbleAmount = 0.0f;
    float mWobbleDepth = 0.0f;
    uint8_t mWobbleMono = 0;
    QZVAudioBuffer<double> mWobbleBuffer;
    QZVBiquadM<double> mWobbleFilter;
    double mWalkBounds[2] = {0.0, 0.0};
    std::vector<double> mWalkState;
    QZVNoiseTable mWobbleNoise;
};

// One block of walk steps from the noise table: the bank index advances, one bank entry is redrawn
// from the twister and the first n entries step their own congruential sequences; each output is
// an entry centred on 0 and scaled by the table's two amplitude factors. A muted table gives
// zeros and keeps its state.
void fillWobbleNoise(QZVNoiseTable& noise, double* out, uint32_t n);
// The same steps without the outputs; false (nothing done) for a muted table.
bool advanceWobbleNoise(QZVNoiseTable& noise, uint32_t n);
