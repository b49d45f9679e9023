// Latency alignment: whole-sample delays below the oversampling factor, across blocks and after reset.

#include <gtest/gtest.h>

#include <memory>

#include "dsp/QZVLatencySanitizer.h"

namespace {

TEST(LatencySanitizer, FactorTwoDelayOneShiftsByOneSample)
{
    auto registry = std::make_shared<QZVResetter>();
    QZVLatencySanitizer<float> sanitizer(QZVAudioConfig{3, 96000.0, registry, 1}, 2);
    sanitizer.setDelay(1);
    resetRegisteredUnits(*registry);
    QZVAudioBuffer<float> buffer(1, 3);
    const float input[3] = {1.f, 2.f, 3.f};
    std::copy(input, input + 3, buffer.getChannel(0));
    // The input 1, 2, 3 becomes 0, 1, 2: the leading 0 comes from the cleared history, and the 3
    // is held back for the next call.
    sanitizer.process(buffer, 3);
    EXPECT_EQ(buffer.getChannel(0)[0], 0.f);
    EXPECT_EQ(buffer.getChannel(0)[1], 1.f);
    EXPECT_EQ(buffer.getChannel(0)[2], 2.f);
}

struct DelayCase
{
    uint32_t factor, delay, block;
};

class LatencySanitizerDelays : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(LatencySanitizerDelays, OutputIsInputDelaySamplesEarlierAcrossBlocksAndResets)
{
    const DelayCase c = GetParam();
    auto registry = std::make_shared<QZVResetter>();
    QZVLatencySanitizer<float> sanitizer(QZVAudioConfig{int32_t(c.block), 48000.0 * c.factor, registry, 2}, c.factor);
    sanitizer.setDelay(c.delay);
    QZVAudioBuffer<float> buffer(2, c.block);
    // The second pass repeats the check on a unit that has already carried the counting signal.
    // The delay is set only once, before the loop, so a reset has to clear the history yet keep
    // the delay.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Signal before the reset must not leak out after it.
        for (uint32_t i = 0; i < c.block; ++i)
            buffer.getChannel(0)[i] = buffer.getChannel(1)[i] = 99.f;
        sanitizer.process(buffer, c.block);
        resetRegisteredUnits(*registry);

        // Counts samples since the reset and runs on across calls, so the expected values ignore
        // where one call ends and the next begins.
        uint32_t t = 0;
        // Calls of varying length up to the block size.
        const uint32_t lengths[] = {c.block, 1, c.block - 1, c.block, 2};
        // For a block of 7 the calls are 7, 1, 6, 7 and 2 samples long. The single-sample call is
        // shorter than the delay of 3, so the history must survive several calls.
        for (uint32_t n : lengths)
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                buffer.getChannel(0)[i] = float(t + i + 1);
                buffer.getChannel(1)[i] = -float(t + i + 1);
            }
            sanitizer.process(buffer, n);
            for (uint32_t i = 0; i < n; ++i)
            {
                // Signed arithmetic, because the first samples look back before the reset. With a
                // delay of 3, samples 0 to 2 expect 0 and sample 3 expects 1.
                const int64_t source = int64_t(t + i) - int64_t(c.delay);
                const float expected = source < 0 ? 0.f : float(source + 1);
                ASSERT_EQ(buffer.getChannel(0)[i], expected) << "t " << t + i;
                ASSERT_EQ(buffer.getChannel(1)[i], -expected) << "t " << t + i;
            }
            t += n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LatencySanitizerDelays,
                         ::testing::Values(DelayCase{2, 0, 16}, DelayCase{2, 1, 16}, DelayCase{4, 3, 7},
                                           DelayCase{8, 5, 64}, DelayCase{3, 2, 2}));

TEST(LatencySanitizer, DelayIsClampedBelowTheFactor)
{
    QZVLatencySanitizer<float> sanitizer(QZVAudioConfig{8, 96000.0, nullptr, 1}, 2);
    sanitizer.setDelay(5);
    EXPECT_EQ(sanitizer.mDelay, 1u);
}

} // namespace
