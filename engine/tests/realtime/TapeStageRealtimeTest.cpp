// The tape stage's audio path inside the realtime sanitizer's bracket: processing in every state
// (active, transparent, ramping between them, lofi sweeps), module changes, reseeds and resets.
// The stage is built outside, as the loop builds it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/TapeStage.h"
#include "platform/RealtimeCheck.h"

TEST(TapeStageRealtime, EveryStateRunsWithoutAllocatingOrLocking)
{
    for (bool hq : {false, true})
    {
        const double rate = hq ? 96000.0 : 48000.0;
        const uint32_t block = static_cast<uint32_t>(rate * 0.003125);
        auto registry = std::make_shared<QZVResetter>();
        TapeStage tape(QZVAudioConfig{int32_t(block), rate, registry, 2}, hq ? 1 : 0);
        QZVAudioBuffer<double> io(2, block);
        QZVAudioBuffer<double> mono(1, block);
        double energy = 0.0;
        {
            qzv::rt::RealtimeScope bracket;
            for (int b = 0; b < 3000; ++b)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    const double t = double(b * block + i);
                    io.getChannel(0)[i] = 0.8 * std::sin(0.01 * t);
                    io.getChannel(1)[i] = 3.0 * std::sin(0.003 * t);
                    mono.getChannel(0)[i] = io.getChannel(0)[i];
                }
                if (b == 200)
                    tape.setModuleValue(TapeStage::kTapeAmount, 2.0f);
                if (b >= 300 && b < 700)
                    tape.setModuleValue(TapeStage::kLofiAmount, float(b - 300) / 400.0f);
                if (b == 800)
                    tape.setModuleValue(TapeStage::kTapeAmount, 0.0f);
                if (b == 1200)
                    tape.setModuleValue(TapeStage::kTapeAmount, 0.6f);
                if (b == 1500)
                {
                    tape.mNoiseSeed = 3;
                    tape.reseedNoise();
                }
                if (b == 1800)
                {
                    tape.reset();
                    tape.clearLatencyDelay();
                    tape.mCompander.resetFilters();
                    resetRegisteredUnits(*registry);
                }
                if (b == 2000)
                    io.getChannel(0)[3] = std::numeric_limits<double>::quiet_NaN();
                if (b % 7 == 0)
                    tape.process(mono, block);
                tape.process(io, block);
                tape.clearModuleMarks();
                energy += std::abs(io.getChannel(0)[block - 1]);
            }
        }
        EXPECT_TRUE(std::isfinite(energy));
        EXPECT_GT(energy, 1.0);
    }
}
