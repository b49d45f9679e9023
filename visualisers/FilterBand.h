#pragma once

// The filter's pass band as fractions of the bar's height (0 bottom = 20 Hz, 1 top = 20 kHz, on a
// log scale). The centre follows the filter frequency over 23.8 Hz .. 16.8 kHz; the amount narrows
// the band around it to half an octave at 100 %.
struct QZVFilterBand
{
    float low = 0.0f;
    float high = 1.0f;
};

QZVFilterBand filterBandEdges(float amountPercent, float frequencyHz) noexcept;
