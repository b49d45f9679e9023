#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qzv::test {

// Plain direct convolution in double: the reference the convolvers are held to. It walks the
// input's nonzero samples only, so responses of seconds stay affordable for inputs that are mostly
// silence.
inline std::vector<double> convolve(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t k = 0; k < x.size(); ++k)
    {
        if (x[k] == 0.0f)
            continue;
        const double xk = double(x[k]);
        const size_t jMax = std::min(h.size(), x.size() - k);
        for (size_t j = 0; j < jMax; ++j)
            y[k + j] += xk * double(h[j]);
    }
    return y;
}

inline std::vector<float> noise(size_t n, uint32_t seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> v(n);
    for (float& s : v)
        s = u(rng);
    return v;
}

// A decaying noise response, like a room or a spring.
inline std::vector<float> decayingNoise(size_t n, uint32_t seed)
{
    std::vector<float> v = noise(n, seed);
    for (size_t i = 0; i < n; ++i)
        v[i] *= float(std::exp(-3.0 * double(i) / double(n)));
    return v;
}

} // namespace qzv::test
