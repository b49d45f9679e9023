// The audio paths of the DSP units (processing, parameter changes, resets) inside the realtime
// sanitizer's real-time bracket. The sanitizer is the check: any allocation, free, lock or blocking
// call inside the bracket ends the program with a report and a failing exit status. Everything is
// built before the bracket, as it is built off the audio thread.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/QZVBiquad.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVEasingFloat.h"
#include "platform/RealtimeCheck.h"

namespace {

using RealtimeBracket = qzv::rt::RealtimeScope;

constexpr uint32_t kBlock = 256;

// Units built with the same registry are reset together by one resetRegisteredUnits call. The
// pointer arrives by value and is moved into the config, so the caller keeps its own reference for
// that later reset.
QZVAudioConfig config(std::shared_ptr<QZVResetter> registry, uint32_t channels = 2)
{
    return QZVAudioConfig{int32_t(kBlock), 48000.0, std::move(registry), channels};
}

// The step is 0.01 radian a sample, so 256 samples cover about 2.55 radians, under half a cycle.
// Callers pass the block number as the phase, and its negative for a second signal, which differs
// from the first except in block 0.
template <typename T>
void fillSine(T* x, uint32_t n, double phase)
{
    for (uint32_t i = 0; i < n; ++i)
        x[i] = static_cast<T>(std::sin(phase + 0.01 * i));
}

template <typename T>
class DspRealtimeTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DspRealtimeTyped, FloatTypes);

TYPED_TEST(DspRealtimeTyped, SmoothedValuesAndTheirMixing)
{
    using T = TypeParam;
    auto registry = std::make_shared<QZVResetter>();
    QZVEasingFloat<T> gain(config(registry)), operand(config(registry)), fade(config(registry));
    gain.addUnaryOperation(0);
    gain.addBinaryOperation(0, &operand);
    gain.setLowerLimit(T(-60));
    std::vector<T> a(kBlock), b(kBlock), out(kBlock), scratch(kBlock);
    // Declared after the units and vectors, so it is destroyed before them and their memory is
    // freed once the bracket has closed. Declared above them, their construction would already
    // count as a violation.
    RealtimeBracket bracket;
    for (int block = 0; block < 40; ++block)
    {
        // New targets come at blocks 0, 7, 14, 21, 28 and 35. At block 14 gain gets -12, well
        // above its lower limit of -60, operand gets 0 and fade gets 2/3; the fade targets stay
        // within 0 to 1.
        if (block % 7 == 0)
        {
            gain.setTarget(T(-6 * (block % 3)), T(0.25));
            operand.setTargetInSteps(100, T(block % 2));
            fade.setTarget(T(block % 4) / T(3), T(0.25));
        }
        if (block == 20)
            resetRegisteredUnits(*registry);
        if (block == 30)
            fade.jumpTo(T(0.5));
        // gain was given a pointer to operand by addBinaryOperation, so operand is processed first
        // to have this block's values ready.
        operand.process(kBlock);
        gain.process(kBlock);
        fade.process(kBlock);
        fillSine(a.data(), kBlock, block);
        fillSine(b.data(), kBlock, -block);
        fade.crossfadeEqualPower(scratch.data(), a.data(), b.data(), out.data(), kBlock);
        fade.crossfadeThroughZero(scratch.data(), a.data(), b.data(), out.data(), kBlock);
        fade.splitLinear(a.data(), b.data(), out.data(), kBlock);
        (void)gain.isEasing();
    }
}

TYPED_TEST(DspRealtimeTyped, BiquadUnits)
{
    using T = TypeParam;
    auto registry = std::make_shared<QZVResetter>();
    QZVBiquadM<T> smooth(config(registry), 8, true);
    QZVBiquadM<T> plain(config(registry), 8, false);
    // Each row is handed to setFilters as a pair, and block / 9 picks the row: block 18 takes row
    // 2, block 27 is back at row 0. The last row holds kQZVNoFilter, so changes into and out of an
    // empty slot are covered too.
    const QZVFilterSpec designs[][2] = {
        {{800, 0, 0.7, 8, kQZVButterworthLowPass, false}, {200, -3, 1, 0, kQZVLowShelf, false}},
        {{3000, 6, 2, 0, kQZVPeaking, true}, {5000, 0, 0.7, 6, kQZVLinkwitzRileyHighPass, false}},
        {{100, 0, 0.7, 16, kQZVButterworthHighPass, false}, {0, 0, 0, 0, kQZVNoFilter, false}},
    };
    std::vector<T> x(kBlock);
    RealtimeBracket bracket;
    for (int block = 0; block < 80; ++block)
    {
        for (QZVBiquadM<T>* unit : {&smooth, &plain})
            for (auto& channel : unit->mFilters)
            {
                if (block % 9 == 0)
                    channel->setFilters(designs[(block / 9) % 3], 2);
                fillSine(x.data(), kBlock, block);
                channel->process(x.data(), kBlock);
            }
        if (block == 50)
            resetRegisteredUnits(*registry);
    }
}

TEST(DspRealtime, GlidingFilter)
{
    auto registry = std::make_shared<QZVResetter>();
    QZVBiquadS<double> filter(config(registry), 4);
    QZVAudioBuffer<double> buffer(2, kBlock);
    QZVAudioBuffer<double> mono(1, kBlock);
    RealtimeBracket bracket;
    for (int block = 0; block < 120; ++block)
    {
        if (block % 11 == 0)
        {
            // Parameters are set only at multiples of 11, so the peaking type, chosen from block
            // 60 on, first reaches the filter at block 66. The other values there are 500, 0, 0.7
            // and 1 + 3 * 1.1 = 4.3.
            const uint32_t type = block < 60 ? kQZVButterworthLowPass : kQZVPeaking;
            filter.setParameters(type, 200.0 + 300.0 * (block % 5), 3.0 * (block % 3), 0.7 + block % 2,
                                 1.0 + (block % 7) * 1.1);
        }
        if (block == 40)
            filter.mDesignInterval = 3;
        if (block == 90)
            resetRegisteredUnits(*registry);
        fillSine(buffer.getChannel(0), kBlock, block);
        fillSine(buffer.getChannel(1), kBlock, -block);
        filter.process(buffer, kBlock);
        fillSine(mono.getChannel(0), kBlock, block);
        // The same filter takes one channel right after two, so the channel count changes between
        // calls with no setup in between.
        filter.process(mono, kBlock);
    }
    // Checked inside the bracket: a passing assertion allocates nothing.
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getChannel(0)[i]) && std::isfinite(mono.getChannel(0)[i])) << i;
    EXPECT_NE(buffer.getChannel(0)[kBlock - 1], 0.0);
}

TYPED_TEST(DspRealtimeTyped, DelaysAndRings)
{
    using T = TypeParam;
    QZVDelay<T> delay;
    delay.setup(2, kBlock, 4800);
    delay.baseDelay = 16;
    QZVCircularBuffer<T> ring(2, 1024, false);
    QZVAudioBuffer<T> in(2, kBlock), out(2, kBlock);
    QZVArray<T> channel(kBlock, true);
    const std::vector<uint32_t> perChannel = {100, 4000};
    std::vector<T> delays(kBlock);
    RealtimeBracket bracket;
    for (int block = 0; block < 40; ++block)
    {
        fillSine(in.getChannel(0), kBlock, block);
        fillSine(in.getChannel(1), kBlock, -block);
        delay.write(in, kBlock);
        delay.read(uint32_t(block * 37), out, kBlock);
        delay.readPerChannel(perChannel, out, kBlock);
        delay.readChannel(5, channel, kBlock);
        // Asks for a delay beyond the 4800 given to setup, so an out-of-range request runs inside
        // the bracket as well.
        delay.readChannel(9000, out.getChannel(1), kBlock);
        // Fractional delays that rise by 0.37 a sample: block 20 runs from 20 to 20 + 255 * 0.37 =
        // 114.35.
        for (uint32_t i = 0; i < kBlock; ++i)
            delays[i] = T(block) + T(i) * T(0.37);
        delay.readChannelAtDelays(delays.data(), out.getChannel(0), kBlock);
        if (block == 20)
            delay.clear();
        if (block == 30)
            delay.fill(T(0.5));
        // A pass puts in 256 + 17 = 273 and consumes 200. The surplus of 73 a block adds up to
        // 2920 over the run, against a ring made for 1024.
        ring.write(in.mChannels.data(), 0, kBlock);
        ring.writeConstant(17, T(1));
        ring.consume(200);
    }
}

TEST(DspRealtime, InterpolatedDelays)
{
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u})
        for (uint32_t factor : {1u, 2u})
        {
            QZVInterpolatedDelay<double> delay;
            delay.setup(type, kBlock, 4800, factor, 48000.0 * factor);
            QZVAudioBuffer<double> in(1, kBlock), out(1, kBlock);
            std::vector<double> delays(kBlock);
            // Opened for one combination and closed at the end of the loop body, before this delay
            // and its buffers are freed and the next ones are built.
            RealtimeBracket bracket;
            for (int block = 0; block < 30; ++block)
            {
                fillSine(in.getChannel(0), kBlock, block);
                delay.write(in, kBlock);
                delay.read(uint32_t(block * 11), out, kBlock);
                // The phase counts samples across blocks, so the delay glides between 10 and 70
                // without a jump at a block boundary.
                for (uint32_t i = 0; i < kBlock; ++i)
                    delays[i] = 40.0 + 30.0 * std::sin(0.001 * (block * kBlock + i));
                // Input and output are the same array, so the audio replaces the delays. They must
                // be computed again for the next block, and the finite check after the loop tests
                // audio here, not delay times.
                delay.readChannelAtDelays(delays.data(), delays.data(), kBlock);
                if (block == 15)
                    delay.clear();
            }
            // 14 blocks of sine since the clear: the 11-sample-per-block read delay is well inside them.
            bool audible = false;
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                ASSERT_TRUE(std::isfinite(out.getChannel(0)[i]) && std::isfinite(delays[i])) << type << " " << i;
                audible = audible || out.getChannel(0)[i] != 0.0;
            }
            EXPECT_TRUE(audible) << "type " << type << " factor " << factor;
        }
}

} // namespace
