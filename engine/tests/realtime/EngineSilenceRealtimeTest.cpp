// The silence shortcuts inside the realtime sanitizer's bracket: a burst, then silence until every
// unit leaves its work out, parameter changes inside the silence and signal again, with the
// visualisers listening, in normal and high quality. Any allocation, free, lock or blocking call
// ends the program with a report; the shortcuts must have engaged inside the bracket.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "platform/RealtimeCheck.h"
#include "vector/vQZV_dazftzSentry.h"

namespace engine_silence_rt {

using qzv::test::hostConfig;
using qzv::test::subscribeEveryMeter;

TEST(EngineSilenceRealtime, SilenceAndItsEndNeitherAllocateNorLockNorWait)
{
    for (uint32_t hq : {0u, 1u})
    {
        const int32_t block = 256;
        const double rate = 48000.0;
        auto dsp = std::make_unique<QZV0052DSP>(hostConfig(rate, block), hq);
        dsp->reset();
        subscribeEveryMeter(*dsp, uint32_t(block));
        dsp->mSpring.waitForLoader();
        ASSERT_TRUE(dsp->mSpring.isLoaded());
        dsp->setParameter(15, true, 50.0f); // Spring Amount
        dsp->setParameter(16, true, 0.0f);  // no feedback: the repeats end within the run

        QZVAudioBuffer<float> in(2, uint32_t(block)), out(2, uint32_t(block)), sidechain(0, 0);
        // 20 s: half a second of signal, then silence past the lines' 8 s rings.
        const int blocks = int(20.0 * rate) / block;
        const int changes = int(18.0 * rate) / block;
        const QZV0052DSP::SilenceCounts before = dsp->silenceCounts();
        QZV0052DSP::SilenceCounts beforeChanges;
        {
            qzv::rt::RealtimeScope bracket;
            for (int b = 0; b < blocks; ++b)
            {
                const bool signal = b < int(0.5 * rate) / block || b > changes + 20;
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t i = 0; i < uint32_t(block); ++i)
                        in.getChannel(c)[i] = signal ? 0.3f * std::sin(0.013f * float(b * block + int(i) + int(c))) : 0.0f;
                if (b == changes)
                {
                    beforeChanges = dsp->silenceCounts();
                    dsp->setParameter(2, true, 300.0f);  // A Time
                    dsp->setParameter(16, true, 80.0f);  // Feedback
                    dsp->setParameter(26, true, 120.0f); // Wobble
                    dsp->setParameter(18, true, 70.0f);  // Mix
                }
                vQZV_dazftzSentry guard;
                dsp->updateActiveState();
                dsp->process(in, out, sidechain, uint32_t(block), false);
                dsp->postProcess(out, uint32_t(block));
                dsp->clearBlockFlags();
            }
        }
        dsp->mMeters->close();
        for (uint32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(out.getChannel(c)[i]));
        // Inside the bracket every kind of shortcut ran.
        EXPECT_GT(beforeChanges.springCalls, before.springCalls) << "hq " << hq;
        EXPECT_GT(beforeChanges.equaliserCalls, before.equaliserCalls) << "hq " << hq;
        EXPECT_GT(beforeChanges.lineWrites, before.lineWrites) << "hq " << hq;
        EXPECT_GT(beforeChanges.lineReads, before.lineReads) << "hq " << hq;
        EXPECT_GT(beforeChanges.limiterBlocks, before.limiterBlocks) << "hq " << hq;
        EXPECT_GT(beforeChanges.companderBlocks, before.companderBlocks) << "hq " << hq;
        EXPECT_GT(beforeChanges.levelDetectorBlocks, before.levelDetectorBlocks) << "hq " << hq;
    }
}

} // namespace engine_silence_rt
