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

// At 768 kHz the equaliser has 131072 taps. In real time, each change of tape amount or lofi is
// designed on the stage's own thread and crossfaded in when ready: the audio thread designs
// nothing, transforms no kernel and waits for nothing, and every change still arrives. Tape off is
// a flat, unit filter, which needs no design and is taken at once.
TEST(TapeStageRealtime, CurveChangesAt768kHzAreDesignedOffTheAudioThread)
{
    const double rate = 768000.0;
    const uint32_t block = static_cast<uint32_t>(rate * 0.003125);
    auto registry = std::make_shared<QZVResetter>();
    TapeStage tape(QZVAudioConfig{int32_t(block), rate, registry, 2}, 0);
    ASSERT_EQ(tape.mEqualiserLength, 131072u);
    tape.setBackgroundDesign(true);
    QZVAudioBuffer<double> io(2, block);

    struct Change
    {
        int32_t key;
        float value;
    };
    const Change changes[] = {{TapeStage::kTapeAmount, 2.0f}, {TapeStage::kLofiAmount, 0.5f},
                              {TapeStage::kLofiAmount, 1.0f}, {TapeStage::kTapeAmount, 0.6f},
                              {TapeStage::kTapeAmount, 0.0f}, {TapeStage::kTapeAmount, 1.0f}};
    // Far more blocks than a design takes; only a hang would use them all.
    constexpr int kBlockLimit = 50000;
    uint64_t b = 0;
    double energy = 0.0;
    for (const Change& change : changes)
    {
        const uint64_t installsBefore = tape.mEqualiser.getStagedInstalls();
        const bool flat = change.key == TapeStage::kTapeAmount && change.value == 0.0f;
        // A flat filter is in place after one block; the others are waited for.
        const int limit = flat ? 1 : kBlockLimit;
        int blocks = 0;
        {
            qzv::rt::RealtimeScope bracket;
            tape.setModuleValue(change.key, change.value);
            for (; blocks < limit && tape.mEqualiser.getStagedInstalls() == installsBefore; ++blocks, ++b)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    const double t = double(b * block + i);
                    io.getChannel(0)[i] = 0.5 * std::sin(0.001 * t);
                    io.getChannel(1)[i] = 0.5 * std::sin(0.0007 * t);
                }
                tape.process(io, block);
                tape.clearModuleMarks();
                energy += std::abs(io.getChannel(0)[block - 1]);
            }
        }
        if (flat)
        {
            EXPECT_EQ(tape.mEqualiser.getStagedInstalls(), installsBefore);
            EXPECT_TRUE(tape.mEqualiser.mActiveIsUnit || tape.mEqualiser.mCrossfading);
            continue;
        }
        EXPECT_LT(blocks, kBlockLimit) << "the design of " << change.key << " = " << change.value << " never arrived";
        EXPECT_EQ(tape.mEqualiser.getStagedInstalls(), installsBefore + 1);
        EXPECT_EQ(tape.mEqualiser.getProcessingThreadDesigns(), 0u);
    }
    EXPECT_TRUE(std::isfinite(energy));
    EXPECT_GT(energy, 1.0);
}
