// Writes the demo signal of the main job: a few plucked notes, panned left and right, a click,
// then silence for the echoes to ring out. Deterministic: the same file on every run.

#include "app/WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// A plucked string (Karplus-Strong): a burst of noise circulating through a damped averaging loop.
void pluck(std::vector<float>& left, std::vector<float>& right, std::size_t start, double frequency,
           double sampleRate, float gain, float pan, uint32_t& seed)
{
    const auto period = std::size_t(std::lround(sampleRate / frequency));
    std::vector<float> loop(period);
    for (auto& s : loop)
    {
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
    const float gl = gain * std::sqrt(0.5f * (1.0f - pan));
    const float gr = gain * std::sqrt(0.5f * (1.0f + pan));
    const auto length = std::size_t(sampleRate * 0.9);
    for (std::size_t i = 0, k = 0; i < length && start + i < left.size(); ++i)
    {
        const std::size_t next = (k + 1) % period;
        const float out = loop[k];
        loop[k] = 0.996f * 0.5f * (loop[k] + loop[next]);
        k = next;
        left[start + i] += gl * out;
        right[start + i] += gr * out;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: qzv_demo_signal OUT.wav\n");
        return 2;
    }
    constexpr double rate = 48000.0;
    const auto frames = std::size_t(rate * 6.0);
    std::vector<float> left(frames), right(frames);
    uint32_t seed = 52;

    // A short figure in A minor, eighth notes at 120 BPM, then a click on its own.
    struct Note { double beat, frequency; float pan; };
    const Note notes[] = {{0.0, 220.0, -0.6f}, {0.5, 261.63, 0.6f}, {1.0, 329.63, -0.3f},
                          {1.5, 392.0, 0.3f},  {2.0, 440.0, 0.0f}};
    for (const auto& n : notes)
        pluck(left, right, std::size_t(n.beat * 0.5 * rate), n.frequency, rate, 0.35f, n.pan, seed);
    const auto click = std::size_t(2.0 * rate);
    left[click] += 0.8f;
    right[click] += 0.8f;

    qzv::wav::Audio audio;
    audio.sampleRate = rate;
    audio.channels = 2;
    audio.samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
    {
        audio.samples[2 * i] = left[i];
        audio.samples[2 * i + 1] = right[i];
    }
    if (!qzv::wav::write(argv[1], audio))
    {
        std::fprintf(stderr, "qzv_demo_signal: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
