// The spring's rest and its catch-up in real time inside the realtime sanitizer's bracket: coming
// to rest, being raised (the catch-up handed to the lane, the last calls replayed here) and playing
// allocate, free and lock nothing on the audio thread but the named waits.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>
#include <algorithm>
#include <cstdint>

#include "engine/SpringReverb.h"
#include "platform/RealtimeCheck.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV_dazftzSentry.h"

#include "engine/tests/SpringFirstRaise.h"

TEST(SpringRestRealtime, RestRaiseAndCatchUpRunWithoutAllocatingOrLocking)
{
    const uint32_t block = 64;
    const double rate = 48000.0;
    auto registry = std::make_shared<QZVResetter>();
    SpringReverb spring(QZVAudioConfig{int32_t(block), rate, registry, 0});
    spring.startLoader(rate);
    spring.waitForLoader();
    spring.setMayWait(false);
    QZVAudioBuffer<float> lines(2, block), dry(2, block);
    int raisedAt = -1;
    bool played = false;
    for (int b = 0; b < 12000; ++b)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
            {
                lines.getChannel(c)[i] = std::sin(0.003f * float(b * int(block) + int(i)) + float(c));
                dry.getChannel(c)[i] = 0.0f;
            }
        if (b == 7000 || b == 11000)
        {
            spring.mSend.setRampTime(1.0f, 200.0f);
            spring.mSend.setTarget(0.8f, 0.25f);
            raisedAt = b;
        }
        if (b == 10000)
            spring.mSend.setTarget(0.0f, 0.25f);
        {
            qzv::rt::RealtimeScope bracket;
            spring.process(lines, dry, block);
        }
        played = played || spring.convolving();
        // Give the lane its time while a catch-up runs.
        if (raisedAt >= 0 && !spring.convolving())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(spring.convolving());
}

// The raising calls also allocate and lock nothing on the audio thread (the bracket is around
// every real-time call).
TEST(SpringRestRealtime, FirstRaiseAfterRestingFromTheStartPlaysTheBitsOfASpringThatNeverRested)
{
    spring_first_raise::checkFirstRaiseAfterRestingFromTheStart();
}

// Raised in real time from the very first call, the spring plays at once (it takes the convolvers
// its loader built ahead, without allocating): every sample of the lines is that of a spring that
// never rested.
TEST(SpringRestRealtime, RaisedFromTheStartInRealTimePlaysAtOnce)
{
    const size_t frames = 48000;
    const spring_first_raise::FirstRaiseRun never = spring_first_raise::runFirstRaise(false, true, frames, 0);
    const spring_first_raise::FirstRaiseRun realTime = spring_first_raise::runFirstRaise(true, false, frames, 0);
    EXPECT_EQ(realTime.playingFrom, 0u);
    double heard = 0.0;
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < frames; ++t)
        {
            ASSERT_EQ(realTime.lines[c][t], never.lines[c][t]) << "line " << c << " at frame " << t;
            heard += std::fabs(double(realTime.wet[c][t]));
        }
    EXPECT_GT(heard, 1.0);
}
