#pragma once

#include <cstdint>

#include "dsp/QZVDelay.h"
#include "dsp/QZVSRC.h"

// Runs a stage at a whole multiple of the base rate: mUp takes each base-rate block to factor x
// rate, the owner processes the longer block, mDown brings it back. Both converters are designed at
// setup, off the audio thread.
class QZVOversampler
{
public:
    // Throws what the converters' setups throw (a rate below 8000 Hz).
    void setup(uint32_t blockSize, uint32_t channels, uint32_t factor, uint32_t quality, double sampleRate);
    // Fills both histories, so a constant input comes out at once instead of rising from zero.
    void reset(float upValue, float downValue);

    QZVSRC<float> mUp;
    QZVSRC<float> mDown;
    // Round-trip delay in base-rate samples. The up converter's delay is counted at the high rate,
    // hence the division; the pair delays by exactly this whole number.
    uint32_t mLatency = 0;
};

// The delay loop's oversampled stage: the oversampler plus a delay line long enough to align the
// dry path with it.
class QZVOversamplingStage
{
public:
    QZVOversamplingStage(uint32_t blockSize, uint32_t channels, double sampleRate);

    // 2^nearest(log2(352800 / rate)), 1 when that logarithm is not positive: the stage runs near
    // 352.8 kHz whatever the host rate.
    static uint32_t factorFor(double sampleRate);

    uint32_t mFactor;
    QZVOversampler mOversampler;
    QZVDelay<double> mDelay;
};
