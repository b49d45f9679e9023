// The audio paths of the fade, latency, variable-slope and convolver units inside the realtime
// sanitizer's bracket: any allocation, free, lock or blocking call ends the program with a report.
// Everything is built and loaded before the bracket, as it is off the audio thread. The one wait
// allowed inside is the background convolver's hand-off to its own worker, which the convolver
// marks itself, and which its clear shares.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/QZVDirectConvolver.h"
#include "dsp/QZVFadeInFadeOut.h"
#include "dsp/QZVLatencySanitizer.h"
#include "dsp/QZVPartitionedConvolver.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "dsp/QZVVBConv.h"
#include "dsp/QZVVSButterworth.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr uint32_t kBlock = 256;

template <typename T>
void fillSine(T* x, uint32_t n, double phase)
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] = static_cast<T>(std::sin(phase + 0.01 * i));
}

std::vector<float> response(uint32_t n)
{
    std::vector<float> h(n);
    for (uint32_t i = 0; i < n; ++i)
        h[i] = float(std::exp(-3.0 * i / n) * std::sin(0.37 * i));
    return h;
}

// After the bracket: the audio paths produced sound, and nothing that is not finite.
template <typename T>
::testing::AssertionResult audibleAndFinite(const T* x, uint32_t n)
{
    bool audible = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!std::isfinite(x[i]))
            return ::testing::AssertionFailure() << "sample " << i << " is " << x[i];
        audible = audible || x[i] != T(0);
    }
    return audible ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "silent";
}

TEST(ConvolverRealtime, FadeAndLatencyUnits)
{
    auto registry = std::make_shared<QZVResetter>();
    QZVFadeInFadeOut<double> fade(QZVAudioConfig{int32_t(kBlock), 48000.0, registry, 0}, 2);
    QZVLatencySanitizer<float> sanitizer(QZVAudioConfig{int32_t(kBlock), 96000.0, registry, 2}, 4);
    sanitizer.setDelay(3);
    std::vector<double> left(kBlock), right(kBlock);
    double* channels[2] = {left.data(), right.data()};
    QZVAudioBuffer<float> buffer(2, kBlock);
    qzv::rt::RealtimeScope bracket;
    for (int block = 0; block < 60; ++block)
    {
        if (block % 20 == 5)
            fade.requestSilence(uint32_t(block % 2));
        for (uint32_t r = 0; r < 2; ++r)
            if (fade.isWaiting(r))
                fade.release(r);
        fillSine(left.data(), kBlock, block);
        fillSine(right.data(), kBlock, -block);
        fade.process(channels, 2, kBlock);
        fillSine(buffer.getChannel(0), kBlock, block);
        sanitizer.process(buffer, kBlock - uint32_t(block % 3));
        if (block == 30)
            resetRegisteredUnits(*registry);
    }
    // Checked inside the bracket: a passing assertion allocates nothing.
    EXPECT_TRUE(audibleAndFinite(left.data(), kBlock));
    EXPECT_TRUE(audibleAndFinite(buffer.getChannel(0), kBlock - 2));
}

TEST(ConvolverRealtime, VariableSlopeButterworth)
{
    auto registry = std::make_shared<QZVResetter>();
    QZVVSButterworth<double> filter(QZVAudioConfig{int32_t(kBlock), 48000.0, registry, 2});
    std::vector<double> a(kBlock), b(kBlock);
    qzv::rt::RealtimeScope bracket;
    for (int block = 0; block < 60; ++block)
    {
        filter.setParameters(200.0 + 10.0 * block, 0.05 * block, block % 2 ? 3.0 : 0.0);
        fillSine(a.data(), kBlock, block);
        fillSine(b.data(), kBlock, -block);
        filter.process(a.data(), 0, kBlock);
        filter.process(b.data(), 1, kBlock);
        if (block == 40)
            resetRegisteredUnits(*registry);
    }
    EXPECT_TRUE(audibleAndFinite(a.data(), kBlock));
    EXPECT_TRUE(audibleAndFinite(b.data(), kBlock));
}

TEST(ConvolverRealtime, DirectAndPartitionedConvolvers)
{
    const std::vector<float> h = response(4096);
    QZVDirectConvolver direct(2, 128, 64);
    direct.mKernel.setTaps(h.data(), 64);
    QZVPartitionedConvolver partitioned(2, 4096);
    partitioned.loadImpulse(h.data(), 4096, -60.0f);
    QZVAudioBuffer<float> io(2, 128);
    const uint32_t calls[] = {128, 37, 1, 90, 128, 128, 64};
    qzv::rt::RealtimeScope bracket;
    for (int k = 0; k < 200; ++k)
    {
        const uint32_t n = calls[k % 7];
        fillSine(io.getChannel(0), n, k);
        fillSine(io.getChannel(1), n, -k);
        direct.process(io, io, n);
        partitioned.process(io, io, n, 0);
        if (k == 100)
            partitioned.clear();
    }
    EXPECT_TRUE(audibleAndFinite(io.getChannel(0), 64));
    EXPECT_TRUE(audibleAndFinite(io.getChannel(1), 64));
}

TEST(ConvolverRealtime, BackgroundConvolverThreadedAndInline)
{
    const std::vector<float> h = response(60000);
    for (bool threaded : {true, false})
    {
        QZVVBConv<float> conv(128, 60000);
        conv.loadImpulse(h.data(), 60000, 48000.0f);
        conv.threaded = threaded;
        std::vector<float> x(1024);
        qzv::rt::RealtimeScope bracket;
        // Over 20 level-3 periods, each of which posts the background stage.
        for (int k = 0; k < 400; ++k)
        {
            const uint32_t n = k % 3 == 0 ? 1024 : 100 + uint32_t(k % 5);
            fillSine(x.data(), n, k);
            conv.process(x.data(), x.data(), n);
            // Mid-period, while the threaded convolver's background stage may still run.
            if (k == 200)
                conv.clear();
        }
        EXPECT_TRUE(audibleAndFinite(x.data(), 100)) << (threaded ? "threaded" : "inline");
    }
}

// Calls of a few samples, which convolve the first partition directly, among longer ones, through
// a short and a long response paired as twins, with a clear in the middle.
TEST(ConvolverRealtime, BackgroundConvolverShortCallsWithATwin)
{
    const std::vector<float> hs = response(12000), hl = response(60000);
    QZVVBConv<float> shortConv(128, 12000), longConv(128, 60000);
    shortConv.loadImpulse(hs.data(), 12000, 48000.0f);
    longConv.loadImpulse(hl.data(), 60000, 48000.0f);
    std::vector<float> x(1024), a(1024), b(1024);
    const uint32_t lengths[] = {1, 3, 17, 1, 1024, 5, 33, 34};
    qzv::rt::RealtimeScope bracket;
    // Past two level-3 periods, each of which posts the background stage.
    for (int k = 0; k < 100; ++k)
    {
        const uint32_t n = lengths[k % 8];
        fillSine(x.data(), n, k);
        shortConv.process(x.data(), a.data(), n);
        longConv.process(x.data(), b.data(), n, &shortConv);
        if (k == 50)
        {
            shortConv.clear();
            longConv.clear();
        }
    }
    EXPECT_TRUE(audibleAndFinite(a.data(), 34));
    EXPECT_TRUE(audibleAndFinite(b.data(), 34));
}

} // namespace

namespace {

// Posts, from the audio thread, a job that replaces one that had to be allocated.
void postReplacingAnAllocatedJob()
{
    int runs = 0;
    QZVSingleFunctionWorkThread worker;
    std::array<double, 64> big{};
    worker.post([big, &runs] { runs += int(big[0]); }); // too big to be stored in place
    worker.waitUntilIdle();
    QZVSingleFunctionWorkThread::Job small = [&runs] { ++runs; };
    qzv::rt::RealtimeScope audio;
    worker.postFromAudioThread(std::move(small));
}

// A post from the audio thread is exempt from the check only for the worker's lock: a job stored
// in place passes; replacing a job that had to be allocated frees it on the posting thread, and
// that is caught like any other free.
TEST(WorkerRealtime, APostFromTheAudioThreadExemptsOnlyTheLock)
{
    int runs = 0;
    {
        QZVSingleFunctionWorkThread worker;
        {
            qzv::rt::RealtimeScope audio;
            worker.postFromAudioThread([&runs] { ++runs; });
        }
        worker.waitUntilIdle();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_DEATH(postReplacingAnAllocatedJob(), "Real-time violation");
}

} // namespace
