#pragma once

// What the first raise of a spring that rested from the start must give, shared by the engine's
// tests and its realtime sanitizer programs (inside whose bracket the real-time calls run).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/SpringReverb.h"
#include "platform/RealtimeCheck.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV_dazftzSentry.h"

namespace spring_first_raise {

// The same noise into both lines for any run, sample for sample.
inline float noiseAt(uint64_t frame, uint32_t channel)
{
    uint64_t x = (frame * 2 + channel + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return float(double(x >> 40) / double(1ull << 24) - 0.5);
}

struct FirstRaiseRun
{
    // The reverb's wet signal of each line, and the lines after the send, per frame.
    std::vector<float> wet[2], lines[2];
    // The first frame of the first call that convolved (SIZE_MAX for none).
    size_t playingFrom = SIZE_MAX;
};

// A spring at rest from the start (or, with neverRests, one that never rests: the silence
// shortcuts off), its send raised at raiseFrame; in real time its calls run inside the realtime
// sanitizer's bracket and the test waits a little between calls while the catch-up runs.
// spareGone: another spring of the layout took the convolvers built ahead, so this one's first
// raise has the lane build its own.
inline FirstRaiseRun runFirstRaise(bool realTime, bool neverRests, size_t frames, size_t raiseFrame, bool spareGone = false)
{
    const uint32_t block = 64;
    const double rate = 48000.0;
    if (neverRests)
        qzv::silence::gEnabled.store(false);
    auto registry = std::make_shared<QZVResetter>();
    SpringReverb spring(QZVAudioConfig{int32_t(block), rate, registry, 0});
    spring.startLoader(rate);
    spring.waitForLoader();
    spring.setMayWait(!realTime);
    SpringReverb other(QZVAudioConfig{int32_t(block), rate, registry, 0});
    if (spareGone)
    {
        other.startLoader(rate);
        other.waitForLoader();
        other.mSend.setTarget(1.0f, 0.25f);
        QZVAudioBuffer<float> lines(2, block), dry(2, block);
        other.process(lines, dry, block);
    }
    // As a host's audio thread runs (the lane's threads do too).
    vQZV_dazftzSentry guard;
    FirstRaiseRun run;
    for (auto* channels : {run.wet, run.lines})
        for (uint32_t c = 0; c < 2; ++c)
            channels[c].resize(frames);
    QZVAudioBuffer<float> lines(2, block), dry(2, block);
    for (size_t t = 0; t < frames; t += block)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
            {
                lines.getChannel(c)[i] = noiseAt(t + i, c);
                dry.getChannel(c)[i] = 0.0f;
            }
        if (t == raiseFrame)
        {
            spring.mSend.setRampTime(1.0f, 200.0f);
            spring.mSend.setTarget(0.7f, 0.25f);
        }
        if (realTime)
        {
            qzv::rt::RealtimeScope bracket;
            spring.process(lines, dry, block);
        }
        else
            spring.process(lines, dry, block);
        if (spring.convolving() && run.playingFrom == SIZE_MAX)
            run.playingFrom = t;
        for (uint32_t c = 0; c < 2; ++c)
        {
            std::copy_n(spring.mBuffer.getChannel(c), block, run.wet[c].begin() + long(t));
            std::copy_n(lines.getChannel(c), block, run.lines[c].begin() + long(t));
        }
        // Paced like a live host while a catch-up runs (a block's time between calls: the catch-up
        // must outrun real time, not a test loop, also under a sanitizer).
        if (realTime && t >= raiseFrame && !spring.convolving())
            std::this_thread::sleep_for(std::chrono::microseconds(int64_t(1e6 * block / rate)));
    }
    qzv::silence::gEnabled.store(true);
    return run;
}

// The spring's convolvers are built only when it is first raised. Raised after seconds at rest from
// the start, it plays the bits of a spring that never rested: offline every output sample from the
// start, in real time the wet signal from the call it starts playing in (its send holds at 0 while
// the lane catches it up, having built its convolvers first when another spring took the layout's
// spare set).
inline void checkFirstRaiseAfterRestingFromTheStart()
{
    const size_t frames = 48000 * 10;
    const size_t raiseFrame = 64 * 2500; // 3.3 s
    const FirstRaiseRun never = runFirstRaise(false, true, frames, raiseFrame);
    ASSERT_EQ(never.playingFrom, 0u);

    const FirstRaiseRun offline = runFirstRaise(false, false, frames, raiseFrame);
    EXPECT_EQ(offline.playingFrom, raiseFrame);
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < frames; ++t)
            ASSERT_EQ(offline.lines[c][t], never.lines[c][t]) << "offline, line " << c << " at frame " << t;

    for (const bool spareGone : {false, true})
    {
        const FirstRaiseRun realTime = runFirstRaise(true, false, frames, raiseFrame, spareGone);
        ASSERT_NE(realTime.playingFrom, SIZE_MAX) << "the spring never started playing; spare gone " << spareGone;
        ASSERT_LT(realTime.playingFrom, frames - 48000) << "less than a second left to compare";
        EXPECT_GT(realTime.playingFrom, raiseFrame) << "the catch-up of seconds is the lane's";
        double heard = 0.0;
        for (uint32_t c = 0; c < 2; ++c)
            for (size_t t = realTime.playingFrom; t < frames; ++t)
            {
                ASSERT_EQ(realTime.wet[c][t], never.wet[c][t])
                    << "real time, spare gone " << spareGone << ", wet " << c << " at frame " << t;
                heard += std::fabs(double(realTime.wet[c][t]));
            }
        EXPECT_GT(heard, 1.0);
    }
}

} // namespace spring_first_raise
