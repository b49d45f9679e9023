/*
 * Builds the converter pair for a higher rate and chooses that rate's factor. The stage's
 * constructor depends on order: factor first, then converters, then a delay line sized by their
 * latency.
 */
#include "dsp/QZVOversampler.h"

#include <cmath>

void QZVOversampler::setup(uint32_t blockSize, uint32_t channels, uint32_t factor, uint32_t quality,
                           double sampleRate)
{
    mUp = QZVSRC<float>();
    mDown = QZVSRC<float>();
    // Stays 0 if either setup below throws.
    mLatency = 0;
    mUp.setup(&blockSize, nullptr, channels, quality, 0, sampleRate, double(factor) * sampleRate);
    const uint32_t highLength = mUp.mMaxDestLength;
    // Takes the longest block mUp can produce, so mUp is set up first.
    mDown.setup(&highLength, nullptr, channels, quality, 0, double(factor) * sampleRate, sampleRate);
    const uint32_t up = static_cast<uint32_t>(std::round(mUp.getLatency()));
    const uint32_t down = static_cast<uint32_t>(std::round(mDown.getLatency()));
    mLatency = up / factor + down;
}

void QZVOversampler::reset(float upValue, float downValue)
{
    mUp.reset(upValue);
    mDown.reset(downValue);
}

uint32_t QZVOversamplingStage::factorFor(double sampleRate)
{
    const double l = std::log2(352800.0 / sampleRate);
    // Negated so that a NaN logarithm also gives 1.
    if (!(l > 0.0))
        return 1;
    // At 96000 Hz, log2(3.675) is about 1.88, rounds to 2 and gives factor 4.
    return 1u << static_cast<uint32_t>(std::round(l));
}

QZVOversamplingStage::QZVOversamplingStage(uint32_t blockSize, uint32_t channels, double sampleRate)
    : mFactor(factorFor(sampleRate))
{
    mOversampler.setup(blockSize, channels, mFactor, 8, sampleRate);
    mDelay.setup(channels, blockSize, mOversampler.mLatency);
}
