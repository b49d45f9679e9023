// The line's audio path inside the realtime sanitizer's bracket: any allocation, free, lock or
// blocking call ends the program with a report. The line is built outside, as the engine builds it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/DelayAB.h"
#include "platform/RealtimeCheck.h"

// Drives one delay line through 4000 blocks of 64 frames, at 48 kHz and again at 96 kHz. A fixed
// schedule of block numbers changes delay targets, glide, buffer, kill gain and state between
// blocks, so each change runs in the bracket along with the processing that follows it.
TEST(DelayABRealtime, EveryStateRunsWithoutAllocatingOrLocking)
{
    for (int factor : {1, 2})
    {
        const uint32_t block = 64;
        const double rate = 48000.0 * factor;
        auto registry = std::make_shared<QZVResetter>();
        DelayAB line(QZVAudioConfig{int32_t(block), rate, registry, 1}, int32_t(block), factor, 0, 150.0f,
                     float(rate * 8.0));
        // Sized before the bracket opens, because these containers allocate.
        std::vector<double> io(block), mod(block);
        QZVAudioBuffer<double> standby(1, block);
        {
            // Lives only to the end of the inner braces, so the gtest check after them may
            // allocate.
            qzv::rt::RealtimeScope bracket;
            for (int b = 0; b < 4000; ++b)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    io[i] = std::sin(0.01 * (b * block + i));
                    mod[i] = 3.0 * std::sin(0.001 * (b * block + i));
                    // A separate copy of the dry input, since io is handed to process for in-place
                    // work.
                    standby.getChannel(0)[i] = io[i];
                }
                if (b == 10)
                    line.mDelayTarget.set(2000.0f);
                if (b == 300)
                {
                    line.mGlideTimeMs = 300.0f;
                    line.mGlideMix.setTarget(1.0, 0.25);
                    line.mDelayTarget.set(9000.0f);
                }
                if (b == 800)
                {
                    line.mRelativeGlide = 0;
                    line.mDelayTarget.set(100.0f);
                }
                if (b == 1200)
                    line.requestBufferSwitch();
                if (b == 1600)
                {
                    // The gain heads for 0 here and back to 1 at block 2200, 600 blocks or 38400
                    // frames later.
                    line.mKillPending = 1;
                    line.mKillGain.setTarget(0.0, 0.25);
                }
                if (b == 2200)
                    line.mKillGain.setTarget(1.0, 0.25);
                if (b == 3000)
                    line.reset();
                // The index is worked out afresh each block, so the write follows the inactive
                // buffer after a switch.
                line.mBuffers[1 - line.mActiveBuffer].write(standby, block);
                line.mInputGain.process(block);
                line.mFeedbackGain.process(block);
                line.process(io.data(), mod.data(), block);
            }
        }
        EXPECT_TRUE(std::isfinite(io[0]));
    }
}
