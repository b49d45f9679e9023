// The delay-timing picture and the sound agree: for a table of settings (times, quantisation
// amounts, switches on and off, some between their grid values, A/B time sync) the time the
// picture marks for each line is the time at which the engine's echo of that line is heard.
// Both receive the same normalised values, the engine through the plain values a host frame
// hands it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "productdef/WYValueCurves.h"
#include "visualisers/DelayTimingModel.h"

namespace delay_time_agreement {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr double kBeatFrames = 24000.0; // 120 BPM

struct Setting
{
    const char* what;
    std::map<int32_t, float> normalised; // by parameter index
};

// Where each line's echo of a click is heard, in frames.
std::pair<size_t, size_t> echoFrames(const std::map<int32_t, float>& normalised)
{
    auto dsp = std::make_unique<QZV0052DSP>(qzv::test::hostConfig(kRate, int32_t(kBlock)), 0);
    dsp->reset();
    // Clean echoes: "BPM Free" 120, multiplier 1, wet only, no feedback, tape, filter or spring; A
    // left, B right.
    const std::map<uint32_t, float> clean = {{9, 1.0f},  {10, 120.0f}, {12, 2.0f},    {14, 0.0f},  {16, 0.0f},
                                             {18, 100.0f}, {23, 0.0f}, {28, 0.0f},    {15, 0.0f},  {44, 0.0f},
                                             {35, -100.0f}, {36, 100.0f}, {39, 0.0f}, {40, 0.0f}};
    for (auto [i, v] : clean)
        dsp->setParameter(i, true, v);
    for (auto [i, v] : normalised)
        dsp->setParameter(uint32_t(i), true, normalisedToPlain(i, v));
    QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock), side(0, 0);
    const size_t frames = 26000;
    size_t at[2] = {0, 0};
    float best[2] = {0.0f, 0.0f};
    for (size_t s = 0; s < frames; s += kBlock)
    {
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            std::fill(in.getChannel(ch), in.getChannel(ch) + kBlock, 0.0f);
            if (s == 0)
                in.getChannel(ch)[0] = 1.0f;
        }
        qzv::test::runBlock(*dsp, in, out, side, kBlock);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kBlock; ++i)
                if (std::fabs(out.getChannel(ch)[i]) > best[ch])
                {
                    best[ch] = std::fabs(out.getChannel(ch)[i]);
                    at[ch] = s + i;
                }
    }
    return {at[0], at[1]};
}

// The times the two pictures mark, in thousandths of a beat: A's quantised time, B's sync target.
std::pair<float, float> pictureTimes(const std::map<int32_t, float>& normalised)
{
    QZVDelayTimingModel a(false), b(true);
    for (QZVDelayTimingModel* m : {&a, &b})
    {
        // Every value the models keep, at its default unless the row sets it.
        for (int32_t i = 0; i < 71; ++i)
            m->setParameterValue(i, plainToNormalisedWithinRange(i, defaultPlainValue(i)));
        for (auto [i, v] : normalised)
            m->setParameterValue(i, v);
    }
    const float timeA = a.updateTiming(true, 0.0f);
    b.updateTiming(true, timeA);
    return {timeA, b.syncTarget()};
}

TEST(DelayTimeAgreement, ThePictureMarksTheTimeTheEchoIsHeard)
{
    auto t = [](int32_t index, float plain) { return plainToNormalised(index, plain); };
    const Setting settings[] = {
        {"no quantisation, sync 100 %", {{2, t(2, 437.0f)}, {3, 0.0f}, {7, t(7, 612.3f)}, {8, 0.0f}, {5, 1.0f}}},
        {"full quantisation to the eighth", {{2, t(2, 437.0f)}, {3, 1.0f}, {55, 1.0f}, {7, t(7, 300.0f)}, {8, 1.0f},
                                             {65, 1.0f}, {5, 1.0f}}},
        {"half way towards the nearest of two",
         {{2, t(2, 700.0f)}, {3, 0.5f}, {56, 1.0f}, {57, 1.0f}, {7, t(7, 720.0f)}, {8, 0.5f}, {66, 1.0f}, {67, 1.0f},
          {5, 1.0f}}},
        {"a time on the midpoint goes to the shorter note",
         {{2, t(2, 375.0f)}, {3, 1.0f}, {52, 1.0f}, {55, 1.0f}, {7, t(7, 375.0f)}, {8, 1.0f}, {62, 1.0f}, {65, 1.0f},
          {5, 1.0f}}},
        {"switches between their grid values count as the engine snaps them",
         {{2, t(2, 600.0f)}, {3, 1.0f}, {55, 0.3f}, {58, 0.7f}, {7, t(7, 600.0f)}, {8, 1.0f}, {65, 0.7f}, {68, 0.2f},
          {5, 1.0f}}},
        {"sync 0: B on A's quantised time", {{2, t(2, 800.0f)}, {3, 1.0f}, {57, 1.0f}, {7, t(7, 250.0f)}, {8, 0.0f},
                                             {5, 0.0f}}},
        {"sync 37 %", {{2, t(2, 900.0f)}, {3, 0.4f}, {58, 1.0f}, {7, t(7, 200.0f)}, {8, 0.6f}, {61, 1.0f},
                       {5, 0.37f}}},
        {"quantisation amount between grid values",
         {{2, t(2, 510.0f)}, {3, 0.333f}, {52, 1.0f}, {7, t(7, 910.0f)}, {8, 0.777f}, {68, 1.0f}, {5, 0.61f}}},
    };
    for (const Setting& s : settings)
    {
        const auto [pictureA, pictureB] = pictureTimes(s.normalised);
        const auto [heardA, heardB] = echoFrames(s.normalised);
        // Below 80 kHz the engine plays whole frames: within half a frame of the picture's time.
        EXPECT_NEAR(double(heardA), double(pictureA) / 1000.0 * kBeatFrames, 0.5) << s.what << ": line A";
        EXPECT_NEAR(double(heardB), double(pictureB) / 1000.0 * kBeatFrames, 0.5) << s.what << ": line B";
    }
}

} // namespace delay_time_agreement
