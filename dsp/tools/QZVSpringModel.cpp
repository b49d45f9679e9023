#include "dsp/tools/QZVSpringModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVSRC.h"

namespace qzv::springs
{
namespace
{

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// splitmix64: a fixed generator, so the files do not depend on the standard library's engines.
struct Seeded
{
    uint64_t state;
    double uniform() // [0, 1)
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
};

struct SpringParams
{
    double t60;        // seconds
    double travel;     // seconds around the loop
    uint32_t sections; // dispersive all-pass sections in the loop
    double dispersion; // all-pass coefficient
    double damping;    // low-pass corner of the loop in Hz
};

SpringParams paramsFor(Decay decay)
{
    if (decay == Decay::Long)
        return {4.2, 0.0415, 90, 0.62, 4200.0};
    return {0.45, 0.0237, 60, 0.58, 5200.0};
}

struct OnePoleLowpass
{
    double a = 0.0, z = 0.0;
    explicit OnePoleLowpass(double hz) : a(std::exp(-2.0 * kPi * hz / kRate)) {}
    double run(double x) { return z = (1.0 - a) * x + a * z; }
};

struct OnePoleHighpass
{
    double a = 0.0, x1 = 0.0, y1 = 0.0;
    explicit OnePoleHighpass(double hz) : a(std::exp(-2.0 * kPi * hz / kRate)) {}
    double run(double x)
    {
        y1 = a * (y1 + x - x1);
        x1 = x;
        return y1;
    }
};

} // namespace

uint32_t responseFrames(Decay decay, bool rate441)
{
    if (decay == Decay::Long)
        return rate441 ? 264600u : 288000u;
    return rate441 ? 36245u : 39450u;
}

std::vector<double> renderSpring48(Decay decay, uint32_t channel)
{
    const SpringParams p = paramsFor(decay);
    Seeded rng{0x51A7C0DEull + 7919ull * channel + (decay == Decay::Long ? 1000003ull : 0ull)};

    // Per-channel spread of the spring: travel time, dispersion per section.
    const double travel = p.travel * (0.94 + 0.12 * rng.uniform());
    const auto delayLength = static_cast<uint32_t>(std::lround(travel * kRate));
    std::vector<double> coeff(p.sections);
    for (auto& c : coeff)
        c = p.dispersion * (0.9 + 0.2 * rng.uniform());
    std::vector<double> apState(p.sections, 0.0);

    // Loop gain from the decay time: -60 dB after t60 seconds of round trips.
    const double loopGain = std::pow(10.0, -3.0 * travel / p.t60);

    const uint32_t frames = responseFrames(decay, false);
    std::vector<double> delay(delayLength, 0.0);
    uint32_t pos = 0;
    OnePoleLowpass damping(p.damping);
    OnePoleLowpass bandTop(6500.0), bandTop2(6500.0);
    OnePoleHighpass bandBottom(90.0), bandBottom2(90.0);

    std::vector<double> out(frames, 0.0);
    for (uint32_t n = 0; n < frames; ++n)
    {
        // Excitation: a unit impulse plus a short seeded burst, as a transducer's kick is not ideal.
        double x = n == 0 ? 1.0 : 0.0;
        if (n < 64)
            x += 0.05 * (rng.uniform() - 0.5) * (1.0 - n / 64.0);

        double v = x + loopGain * damping.run(delay[pos]);
        // First-order all-pass sections: y = -a*v + s; s' = v + a*y.
        for (uint32_t k = 0; k < p.sections; ++k)
        {
            const double y = -coeff[k] * v + apState[k];
            apState[k] = v + coeff[k] * y;
            v = y;
        }
        delay[pos] = v;
        pos = pos + 1 == delayLength ? 0 : pos + 1;

        // Band-limit what the pickup hears.
        double yOut = bandBottom2.run(bandBottom.run(v));
        yOut = bandTop2.run(bandTop.run(yOut));
        out[n] = yOut;
    }

    // Raised-cosine fade over the last tenth so the truncation does not click.
    const uint32_t fade = frames / 10;
    for (uint32_t i = 0; i < fade; ++i)
        out[frames - fade + i] *= 0.5 * (1.0 + std::cos(kPi * (i + 0.5) / fade));
    return out;
}

namespace
{

std::vector<double> resample441(const std::vector<double>& in, uint32_t frames)
{
    constexpr uint32_t chunk = 16384;
    QZVSRC<double> src;
    src.setup(&chunk, nullptr, 1, 4, 1, 48000.0, 44100.0);
    if (!src.mSetupSuccess)
        throw std::runtime_error("spring generator: converter setup failed");
    QZVAudioBuffer<float> input(1, chunk);
    QZVAudioBuffer<float> output(1, src.mDestCapacity);
    std::vector<double> result;
    result.reserve(frames + chunk);
    size_t read = 0;
    // Feed the rendering, then silence until the converter has delivered every frame.
    while (result.size() < frames)
    {
        float* ch = input.getChannel(0);
        for (uint32_t i = 0; i < chunk; ++i, ++read)
            ch[i] = read < in.size() ? static_cast<float>(in[read]) : 0.0f;
        uint32_t produced = 0;
        src.processSrc(input, chunk, output, produced);
        for (uint32_t i = 0; i < produced; ++i)
            result.push_back(output.getChannel(0)[i]);
    }
    result.resize(frames);
    return result;
}

} // namespace

std::vector<int32_t> renderStoredSpring(Decay decay, bool rate441, uint32_t channel)
{
    // Both channels share one scale so their balance survives.
    double peak = 0.0;
    std::vector<double> mine;
    for (uint32_t c = 0; c < 2; ++c)
    {
        std::vector<double> r = renderSpring48(decay, c);
        for (double v : r)
            peak = std::max(peak, std::fabs(v));
        if (c == channel)
            mine = std::move(r);
    }
    const double scale = 0.5 / peak;
    for (double& v : mine)
        v *= scale;
    if (rate441)
        mine = resample441(mine, responseFrames(decay, true));

    std::vector<int32_t> stored(mine.size());
    for (size_t i = 0; i < mine.size(); ++i)
    {
        const double q = std::clamp(std::nearbyint(mine[i] * 8388608.0), -8388608.0, 8388607.0);
        stored[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(q)) << 8);
    }
    return stored;
}

} // namespace qzv::springs
