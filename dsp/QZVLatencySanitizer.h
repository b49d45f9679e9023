#pragma once

#include <cstdint>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVResettable.h"

// Delays a DSP's output by fewer samples than its oversampling factor, so that a latency which is
// not a multiple of the factor becomes one after decimation and can be reported exactly.
template <typename T>
class QZVLatencySanitizer : public QZVAudioBaseM
{
public:
    // A factor of 0 or 1 gives a line with no delay available; the delay then stays 0.
    QZVLatencySanitizer(const QZVAudioConfig& config, uint32_t factor);

    // Clamped to factor - 1, the most the line holds.
    void setDelay(uint32_t delay);
    // Delays samples 0 .. n - 1 of every channel in place; n at most the block size.
    void process(QZVAudioBuffer<T>& buffer, uint32_t n);
    // Clears the line, so the first samples after a reset are zeros.
    void reset() override;

    uint32_t mFactor;
    uint32_t mDelay = 0;
    QZVDelay<T> mLine;
};

extern template class QZVLatencySanitizer<float>;
