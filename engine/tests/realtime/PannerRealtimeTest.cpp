// The panner's audio path inside the realtime sanitizer's bracket: any allocation, free, lock or
// blocking call ends the program with a report. The panner is built outside, as the dual-delay
// engine builds it; inside, the pan and every stage move, the law switches and the engine resets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/QZV0031DSP.h"
#include "platform/RealtimeCheck.h"

namespace {

using P = QZV0031DSP;

struct RunSetup
{
    double rate;
    uint32_t oversampling;
    int32_t inputs;
    int32_t outputs;
};

TEST(PannerRealtime, MovingPansLawSwitchesAndResetRunWithoutBlocking)
{
    const RunSetup setups[] = {{44100.0, 0, 1, 2}, {48000.0, 0, 2, 2}, {96000.0, 0, 1, 1}, {48000.0, 2, 1, 2}};
    for (const RunSetup& s : setups)
    {
        const uint32_t block = 128;
        QZVAbstractDSP::HostConfig config;
        config.blockSize = int32_t(block);
        config.sampleRate = s.rate;
        config.numInputChannels = s.inputs;
        config.numOutputChannels = s.outputs;
        P panner(config, s.oversampling);
        const uint32_t frames = block * (s.oversampling > 1 ? s.oversampling : 1);
        QZVAudioBuffer<float> input(uint32_t(s.inputs), 2 * frames);
        QZVAudioBuffer<float> output(uint32_t(s.outputs), 2 * frames);
        QZVAudioBuffer<float> side(0, 0);
        panner.setParameter(P::kGlideTime, true, 500.0f);
        panner.setParameter(P::kLawCompensation, true, 0.0f);

        float peak = 0.0f;
        {
            qzv::rt::RealtimeScope bracket;
            for (uint32_t b = 0; b < 3000; ++b)
            {
                for (uint32_t c = 0; c < input.mNumChannels; ++c)
                    for (uint32_t i = 0; i < 2 * frames; ++i)
                        input.getChannel(c)[i] = float(0.5 * std::sin(0.013 * double(b * frames + i) + c));
                // The pan sweeps all the time; the stage amounts follow it as the dual-delay
                // engine's spread would.
                const float pan = float(100.0 * std::sin(0.01 * double(b)));
                panner.setParameter(P::kPan, true, pan);
                panner.setParameter(P::kDelayAmount, true, float(b % 400) * 0.25f);
                panner.setParameter(P::kSpectralAmount, true, std::fabs(pan));
                panner.setParameter(P::kPhaseAmount, true, 100.0f - std::fabs(pan));
                if (b % 500 == 100)
                    panner.setParameter(P::kPanLaw, true, float((b / 500) % 5));
                if (b % 700 == 200)
                    panner.setParameter(P::kLevelMode, true, float((b / 700) % 2));
                if (b % 300 == 150)
                {
                    panner.setParameter(P::kSwap, true, float((b / 300) % 2));
                    panner.setParameter(P::kWidth, true, float((b / 300) % 3) * 100.0f);
                    panner.setParameter(P::kDelayScale, true, float((b / 300) % 6));
                    panner.setParameter(P::kPhaseRange, true, float((b / 300) % 2));
                    panner.setParameter(P::kRightPolarity, true, float((b / 150) % 2));
                }
                if (b == 1500 || b == 2600)
                    panner.reset();
                // Shorter and longer blocks than configured once in a while; longer ones are
                // processed in pieces.
                const uint32_t n = b % 97 == 0 ? frames / 2 : b % 89 == 0 ? 2 * frames : frames;
                panner.process(input, output, side, n, false);
                panner.clearBlockFlags();
                for (uint32_t c = 0; c < output.mNumChannels; ++c)
                    for (uint32_t i = 0; i < n; ++i)
                        peak = std::fmax(peak, std::fabs(output.getChannel(c)[i]));
            }
        }
        EXPECT_TRUE(std::isfinite(peak)) << s.rate;
        EXPECT_GT(peak, 0.1f) << s.rate;
        EXPECT_LT(peak, 4.0f) << s.rate;
    }
}

} // namespace
