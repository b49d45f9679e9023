// Offline renders through the built plug-in: the same input and automation give the same output,
// bit for bit, every run, also when HQ Mode is switched midway (its new engine is built in the
// background, and offline the plug-in waits for it instead of playing silence meanwhile).

#include "app/WavFile.h"
#include "app/tests/HostRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace offline_test
{

using namespace host_test;

constexpr double kRate = 48000.0;

// Short decaying noise bursts, every 0.25 s, through four seconds: the echoes never stop long.
qzv::wav::Audio bursts(double seconds)
{
    qzv::wav::Audio a;
    a.sampleRate = kRate;
    a.channels = 2;
    const auto frames = std::size_t(std::lround(kRate * seconds));
    a.samples.resize(frames * 2);
    uint32_t noise = 2024;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const std::size_t t = i % 12000;
        noise = noise * 1664525u + 1013904223u;
        const float white = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        const float v = t < 2400 ? 0.5f * std::exp(-float(t) / 300.0f) * white : 0.0f;
        a.samples[2 * i] = v;
        a.samples[2 * i + 1] = -v;
    }
    return a;
}

double rms(const qzv::wav::Audio& a, double from, double to)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (auto i = std::size_t(from * kRate); i < std::size_t(to * kRate) && i < a.frames(); ++i, ++count)
        for (int c = 0; c < a.channels; ++c)
            sum += double(a.at(i, c)) * double(a.at(i, c));
    return count == 0 ? 0.0 : std::sqrt(sum / double(count * std::size_t(a.channels)));
}

struct Format
{
    const char* name;
    const char* bundle;
    const char* idPrefix;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

class HostOffline : public ::testing::TestWithParam<Format>
{
protected:
    Scratch scratch;
};

// HQ Mode on at 1 s and off again at 2.5 s: three renders are the same, and the sound goes on
// after each switch once the switch's fades (50 ms out, 50 ms in) are over.
TEST_P(HostOffline, RendersWithHQSwitchedMidwayAreTheSameEveryRun)
{
    const Format& format = GetParam();
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), bursts(4.0)));
    const std::string hq = std::string(format.idPrefix) + "48";
    std::vector<qzv::wav::Audio> renders;
    for (int run = 0; run < 3; ++run)
    {
        const std::string out = scratch.path("out" + std::to_string(run) + ".wav");
        const auto result = runHost(scratch, {format.bundle, "--block", "256", "--in", scratch.path("in.wav"), "--out", out,
                                              "--automate", "48000:" + hq + "=1", "--automate", "120000:" + hq + "=0"});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        renders.push_back(qzv::wav::read(out));
        ASSERT_EQ(renders.back().frames(), std::size_t(4 * kRate));
    }
    for (int run = 1; run < 3; ++run)
    {
        std::size_t differing = 0, first = SIZE_MAX;
        for (std::size_t i = 0; i < renders[0].samples.size(); ++i)
            if (renders[0].samples[i] != renders[std::size_t(run)].samples[i])
            {
                ++differing;
                first = std::min(first, i / 2);
            }
        EXPECT_EQ(differing, 0u) << "run " << run << " differs from run 0 from " << double(first) / kRate << " s on";
    }
    const double before = rms(renders[0], 0.5, 1.0);
    ASSERT_GT(before, 0.01);
    for (const double at : {1.0, 2.5})
    {
        SCOPED_TRACE(at);
        EXPECT_GT(rms(renders[0], at + 0.15, at + 0.4), 0.2 * before);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostOffline,
                         ::testing::Values(Format{"VST3", QZV_VST3_BUNDLE, ""}, Format{"LV2", QZV_LV2_BUNDLE, "p"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace offline_test
