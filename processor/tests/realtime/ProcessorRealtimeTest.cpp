// The audio thread's paths of the processor core under the realtime sanitizer: the host frame's
// blocks with parameter, transport and "HQ Mode" changes, the meter writers, the job rings, the
// update queue and signal emission. Nothing may allocate, free, lock or wait except the two locks
// the design names (the update queue's trigger mutex, the DSP worker's mutex), which the code
// itself marks as allowed.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/RealtimeCheck.h"
#include "processor/LockFreeAsyncUpdateQueue.h"
#include "processor/LockFreeJobRing.h"
#include "processor/MeterMessaging.h"
#include "processor/QZVPublicDSP.h"
#include "processor/WYNSignals.h"
#include "processor/tests/TestEngine.h"

namespace {

TEST(ProcessorRealtime, TheCheckerCatchesALockThatIsNotNamed)
{
    ASSERT_TRUE(qzv::rt::checking());
    EXPECT_DEATH(
        {
            std::mutex m;
            qzv::rt::RealtimeScope audio;
            m.lock();
            m.unlock();
        },
        "Real-time violation");
    // Posting to a worker is a lock: only the call sites that the design names allow it.
    EXPECT_DEATH(
        {
            QZVSingleFunctionWorkThread worker;
            qzv::rt::RealtimeScope audio;
            worker.post([] {});
        },
        "Real-time violation");
}

struct Listener : WYNSignals::Trackable
{
    void onSwap() { ++swaps; }
    int swaps = 0;
};

TEST(ProcessorRealtime, HostFrameBlocksWithChangesAndAnHQSwap)
{
    constexpr uint32_t block = 256;
    auto probe = std::make_shared<qzv_test::EngineProbe>();
    QZVPublicDSP dsp(qzv_test::hostConfig(int32_t(block), 48000.0), false, qzv_test::engineFactory(probe, 0.5f, -1.0f));
    Listener listener;
    dsp.dspSwapped.connect(&listener, &Listener::onSwap);
    dsp.latencyChanged.connect(&listener, &Listener::onSwap);
    QZVAudioBuffer<float> in(2, block), out(2, block), mono(1, block);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block; ++i)
            in.mChannels[c][i] = float(i % 7) * 0.1f;

    const uint32_t meterSize = block;
    auto meters = dsp.activeDSP()->mMeters;
    meters->subscribe(6, 0, [](const MeterData&) {}, meterSize);
    meters->open();

    bool hq = false;
    for (int b = 0; b < 600; ++b)
    {
        {
            qzv::rt::RealtimeScope audio;
            dsp.setPlaying(b >= 10);
            QZVAbstractDSP* active = dsp.activeDSP();
            active->setTempoAndPosition(double(b) * 0.1, b < 300 ? 120.0 : 90.0);
            active->setTimeInSeconds(double(b) * 0.005);
            if (b % 37 == 0)
                dsp.setParameter(QZVPublicDSP::kMasterOnOff, false, float((b / 37) % 2 == 0 ? 0 : 1));
            if (b % 23 == 0)
                dsp.setParameter(QZVPublicDSP::kPreprocessInputGain, false, float(b % 13) - 6.0f);
            if (b % 29 == 0)
                dsp.setParameter(QZVPublicDSP::kPostprocessOutputGain, false, float(b % 11) - 5.0f);
            dsp.setParameter(QZVPublicDSP::kAInputMode, false, float(b % 3));
            if (b == 20 || b == 150 || b == 320)
                hq = !hq;
            dsp.setParameter(QZVPublicDSP::kHQMode, false, hq ? 1.0f : 0.0f);
            dsp.process(b % 50 == 0 ? mono : in, out, b % 3 == 0 ? block / 2 : block, false);
            const float* p = out.mChannels[0];
            const uint32_t n = block;
            active = dsp.activeDSP();
            if (active->mMeters && active->mMeters->isActive())
                active->mMeters->pushBlock(6, 0, p, n);
        }
        if (b % 10 == 0)
            meters->dispatch();
        // Let a posted build or disposal finish before the next block, so the swaps happen at
        // the same blocks on every run (the audio thread itself never waits for them).
        dsp.waitForWorker();
    }
    dsp.waitForWorker();
    EXPECT_EQ(listener.swaps, 2 * 3);
    EXPECT_TRUE(dsp.activeIsHighQuality());
}

TEST(ProcessorRealtime, MeterWritersRingsQueueAndSignals)
{
    MeterMessaging meters(8);
    const uint32_t size = 64;
    int delivered = 0;
    meters.subscribe(2, 1, [&](const MeterData&) { ++delivered; }, size);
    meters.subscribe(2, 0, [&](const MeterData&) { ++delivered; }, size);
    meters.open();
    std::vector<float> values(256, 0.5f);

    struct Editor
    {
        int ran = 0;
    } editor;
    LockFreeJobRing<Editor> ring(true);
    ring.markConsumerActive();

    WYNMessageLoop loop;
    LockFreeAsyncUpdateQueue queue(loop);
    int messageJobs = 0;

    Listener listener;
    WYNSignals::Signal<void()> signal;
    signal.connect(&listener, &Listener::onSwap);

    for (int b = 0; b < 200; ++b)
    {
        {
            qzv::rt::RealtimeScope audio;
            const float* p = values.data();
            const uint32_t n = 256; // more than the record holds: cut to it
            meters.pushBlock(2, 1, p, n);
            const uint32_t three = 3;
            meters.pushValues(2, values.data(), three);
            meters.pushValues(7, values.data(), three); // nobody listens
            if (ring.canPush())
                ring.push([](Editor* e) { ++e->ran; });
            queue.push([&messageJobs](LockFreeAsyncUpdateQueue*) { ++messageJobs; });
            signal.emit();
        }
        meters.dispatch();
        ring.drain(&editor);
        // The message thread's turn: this block's job arrives with its wake-up.
        while (messageJobs < b + 1 && loop.waitForMessage(std::chrono::seconds(30)))
            loop.runPending();
    }
    EXPECT_EQ(editor.ran, 200);
    EXPECT_EQ(messageJobs, 200);
    EXPECT_EQ(listener.swaps, 200);
    EXPECT_EQ(delivered, 400);
}

} // namespace
