// The feedback loop's audio path inside the realtime sanitizer's bracket: every sub-block with the
// parameter changes the engine makes between blocks (delay times, feedback, ping pong, tape, wobble,
// filter, kill switches, reseed) and a reset. The loop is built outside, as the engine builds it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tests/LoopRig.h"
#include "platform/RealtimeCheck.h"

using qzv::test::LoopRig;

TEST(DelayLoopRealtime, EverySubBlockRunsWithoutAllocatingOrLocking)
{
    for (uint32_t hq : {0u, 1u})
    {
        const double rate = 48000.0;
        const uint32_t block = 500; // not a multiple of the slice length: short slices too
        LoopRig rig(rate, block, hq);
        std::vector<float> a(block), b(block);
        // The map's five entries exist from construction on, so the per-block copy does not allocate.
        rig.process(a.data(), b.data(), block);
        {
            qzv::rt::RealtimeScope bracket;
            for (int k = 0; k < 2000; ++k)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    a[i] = float(std::sin(0.03 * double(k * int(block) + int(i))));
                    b[i] = -a[i];
                }
                switch (k)
                {
                case 10:
                    rig.setDelayFrames(rig.loop->mLineA, 0.3 * rig.loop->mWorkingRate);
                    rig.setDelayFrames(rig.loop->mLineB, 0.45 * rig.loop->mWorkingRate);
                    rig.loop->mLineA.mFeedbackGain.setTarget(0.8, 0.25);
                    rig.loop->mLineB.mFeedbackGain.setTarget(2.0, 0.25);
                    break;
                case 50: rig.setTape(1.6f, 0.7f); break;
                case 80: rig.setWobble(0.6f, 1.0f, false); break;
                case 120: rig.setFilter(1.0f, 70.0f, 800.0f); break;
                case 200: rig.loop->mPingPong.setTarget(1.0, 0.25); break;
                case 300:
                    rig.loop->mLineA.mGlideTimeMs = 300.0f;
                    rig.loop->mLineA.mGlideMix.setTarget(1.0, 0.25);
                    rig.setDelayFrames(rig.loop->mLineA, 0.6 * rig.loop->mWorkingRate);
                    break;
                case 400:
                    rig.setParam(DelayLoop::kKillFeedback, 1.0f);
                    rig.loop->mLineA.requestBufferSwitch();
                    rig.loop->mLineB.requestBufferSwitch();
                    break;
                case 450: rig.setParam(DelayLoop::kKillFeedback, 0.0f); break;
                case 600:
                    rig.setParam(DelayLoop::kKillAll, 1.0f);
                    for (DelayAB* line : {&rig.loop->mLineA, &rig.loop->mLineB})
                    {
                        line->mKillPending = 1;
                        line->mKillGain.setTarget(0.0, 0.25);
                    }
                    break;
                case 650: rig.setParam(DelayLoop::kKillAll, 0.0f); break;
                case 800: rig.setFilter(0.0f, 70.0f, 800.0f); break;
                case 900: rig.setTape(0.0f, 0.0f); break;
                case 1000: rig.setWobble(1.0f, 0.5f, true); break;
                case 1100:
                    rig.loop->reset();
                    rig.loop->reseedModulation(4242u);
                    break;
                case 1200: rig.setFilter(1.0f, 100.0f, 5000.0f); break;
                case 1300: rig.setTape(2.0f, 1.0f); break;
                default: break;
                }
                rig.process(a.data(), b.data(), block);
            }
        }
        EXPECT_TRUE(std::isfinite(a[0]) && std::isfinite(b[0]));
        EXPECT_EQ(rig.loop->mFrameMismatches, 0u);
    }
}
