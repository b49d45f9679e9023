#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"

namespace qzv::test {

// The magnitude response (dB) of a settled multichannel filter, channel 0, from its impulse
// response: the filter first runs a second of silence so that its parameter ramps end.
inline std::function<double(double)> measureResponse(QZVBiquadS<double>& filter, double rate, uint32_t block)
{
    QZVAudioBuffer<double> x(filter.mNumChannels, block);
    for (size_t s = 0; s < size_t(rate); s += block)
    {
        for (uint32_t c = 0; c < x.mNumChannels; ++c)
            std::fill(x.getChannel(c), x.getChannel(c) + block, 0.0);
        filter.process(x, block);
    }
    const size_t length = size_t(rate);
    std::vector<double> h(length, 0.0);
    for (size_t s = 0; s < length; s += block)
    {
        for (uint32_t c = 0; c < x.mNumChannels; ++c)
            std::fill(x.getChannel(c), x.getChannel(c) + block, 0.0);
        if (s == 0)
            for (uint32_t c = 0; c < x.mNumChannels; ++c)
                x.getChannel(c)[0] = 1.0;
        filter.process(x, block);
        for (uint32_t i = 0; i < block && s + i < length; ++i)
            h[s + i] = x.getChannel(0)[i];
    }
    return [h, rate](double f) {
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < h.size(); ++k)
            sum += h[k] * std::polar(1.0, -2.0 * M_PI * f * double(k) / rate);
        return 20.0 * std::log10(std::abs(sum));
    };
}

} // namespace qzv::test
