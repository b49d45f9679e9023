// No NaN, infinity or subnormal leaves a unit, whatever comes in: hostile samples, hostile
// parameters, and a unit keeps working once they are gone.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/QZVBiquad.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVEasingFloat.h"

namespace {

// Zero needs its own exemption because std::isnormal(0) is false; without it plain silence would
// fail. What is rejected is NaN, infinity and non-zero subnormals.
template <typename T>
bool clean(const T* x, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || (x[i] != T(0) && !std::isnormal(x[i])))
            return false;
    return true;
}

// Blocks of hostile samples: NaNs, infinities, the largest values, subnormals, and a mix of all.
template <typename T>
std::vector<std::vector<T>> hostileBlocks(uint32_t n)
{
    using L = std::numeric_limits<T>;
    const std::vector<T> specials = {L::quiet_NaN(), L::infinity(), -L::infinity(), L::max(), -L::max(),
                                     L::denorm_min(), -L::min() / T(3), T(1)};
    std::vector<std::vector<T>> blocks;
    for (T s : specials)
        blocks.emplace_back(n, s);
    std::vector<T> mixed(n);
    // The sign pattern repeats every 3 samples and the list every 8, so the whole repeats every
    // 24. Blocks of 32 or 64 therefore hold each special value with both signs.
    for (uint32_t i = 0; i < n; ++i)
        mixed[i] = specials[i % specials.size()] * (i % 3 ? T(1) : T(-1));
    blocks.push_back(mixed);
    // Each sample is a quarter of the largest value and neighbours differ by half of it, all still
    // finite. An overflow can only arise inside the unit, from gain or accumulation.
    std::vector<T> alternating(n);
    for (uint32_t i = 0; i < n; ++i)
        alternating[i] = i % 2 ? L::max() / T(4) : -L::max() / T(4);
    blocks.push_back(alternating);
    return blocks;
}

// The phase restarts at 0 on every call, so repeated blocks are identical rather than continuous.
// At 48 kHz the default step of 0.05 radians is about 382 Hz, and 64 samples cover roughly half a
// cycle.
template <typename T>
std::vector<T> sine(uint32_t n, double w = 0.05)
{
    std::vector<T> x(n);
    for (uint32_t i = 0; i < n; ++i)
        x[i] = static_cast<T>(0.5 * std::sin(w * i));
    return x;
}

// Guards against a unit that stays finite merely by going silent. A NaN compares false and does
// not count as signal, but an infinity does, so cleanness has to be checked separately.
template <typename T>
bool hasSignal(const std::vector<T>& x)
{
    for (T v : x)
        if (std::fabs(double(v)) > 1e-3)
            return true;
    return false;
}

template <typename T>
class HostileTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HostileTyped, FloatTypes);

TYPED_TEST(HostileTyped, BiquadUnitsFilterHostileSamplesAndRecover)
{
    using T = TypeParam;
    const uint32_t n = 64;
    const QZVFilterSpec specs[] = {{2000, 12, 8, 0, kQZVPeaking, false},
                                   {300, 0, 0.7, 8, kQZVButterworthHighPass, false}};
    for (bool smooth : {false, true})
    {
        QZVBiquad<T> filter(QZVAudioConfig{int32_t(n), 48000, nullptr, 0}, 6, smooth);
        filter.setFilters(specs, 2);
        // The block is taken by value because process works in place. The filter is not reset
        // between blocks, so whatever one block leaves in its state meets the next.
        for (auto block : hostileBlocks<T>(n))
        {
            filter.process(block.data(), n);
            ASSERT_TRUE(clean(block.data(), n)) << (smooth ? "smooth" : "plain");
        }
        // Tiny input decaying through a resonant filter: no subnormal on the way out.
        std::vector<T> tiny(n, std::numeric_limits<T>::min() * T(64));
        for (int b = 0; b < 50; ++b)
        {
            filter.process(tiny.data(), n);
            ASSERT_TRUE(clean(tiny.data(), n));
            // Only the first pass carries the tiny value; the other 49 feed zeros, so their output
            // comes from the filter's own state dying away towards the subnormal range.
            std::fill(tiny.begin(), tiny.end(), T(0));
        }
        // Same filter, still without a reset: a NaN kept in its state would spoil this block, and
        // a filter that had muted itself would fail hasSignal.
        std::vector<T> x = sine<T>(n);
        filter.process(x.data(), n);
        EXPECT_TRUE(clean(x.data(), n));
        EXPECT_TRUE(hasSignal(x));
    }
}

TYPED_TEST(HostileTyped, BiquadUnitsSurviveHostileParameters)
{
    using T = TypeParam;
    const uint32_t n = 64;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each row spoils one value: a frequency that is zero, negative, NaN or infinite, a Q that is
    // zero, negative or tiny, or an extreme gain or order. The other values stay ordinary, so a
    // failing row points at its cause.
    const std::vector<QZVFilterSpec> hostile = {
        {0, 0, 0.7, 0, kQZVBandPass, false},   {1000, 0, 0, 0, kQZVLowPass, false},
        {1000, 0, -1, 0, kQZVPeaking, false},  {nan, 0, 0.7, 4, kQZVButterworthLowPass, false},
        {1000, 1e6, 0.7, 0, kQZVGain, false},  {1000, -1e6, 0.7, 0, kQZVHighShelf, false},
        {1000, 0, 0.7, 1e12, kQZVLinkwitzRileyLowPass, false}, {inf, 0, 0.7, 0, kQZVPhase, false},
        {-500, 0, 0.7, 0, kQZVNotch, false},   {1000, 40, 1e-9, 0, kQZVPeaking, false},
    };
    for (bool smooth : {false, true})
        for (const QZVFilterSpec& spec : hostile)
        {
            SCOPED_TRACE(testing::Message() << "type " << spec.type << " f " << spec.frequency << " Q " << spec.q);
            QZVBiquad<T> filter(QZVAudioConfig{int32_t(n), 48000, nullptr, 0}, 4, smooth);
            filter.setFilters(&spec, 1);
            // Silence is acceptable while the hostile design is set, so only cleanness is asserted
            // here.
            for (int b = 0; b < 20; ++b)
            {
                std::vector<T> x = sine<T>(n);
                filter.process(x.data(), n);
                ASSERT_TRUE(clean(x.data(), n)) << "block " << b;
            }
            // A sound design afterwards works again.
            const QZVFilterSpec sound{1000, 0, 0.7, 2, kQZVButterworthLowPass, false};
            filter.setFilters(&sound, 1);
            // Declared outside the loop so that only the last block is judged. The 20 blocks are
            // 1280 samples, about 27 ms at 48 kHz, which leaves time to move away from the hostile
            // design; the 382 Hz sine lies below the 1000 Hz cutoff.
            std::vector<T> x;
            for (int b = 0; b < 20; ++b)
            {
                x = sine<T>(n);
                filter.process(x.data(), n);
            }
            EXPECT_TRUE(hasSignal(x));
        }
}

TEST(Hostile, GlidingFilterIgnoresUnusableParametersAndCleansItsOutput)
{
    const uint32_t n = 64;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // One filter serves all the parameter sets below, so each set also meets the state and the
    // parameters left by the one before. Their order is therefore part of the test.
    QZVBiquadS<double> filter(QZVAudioConfig{int32_t(n), 48000, nullptr, 2}, 3);
    QZVAudioBuffer<double> buffer(2, n);
    struct Params
    {
        uint32_t type;
        double f, gain, q, order;
    };
    for (const Params& p : {Params{0, 1000, 0, 0.7, 4}, Params{0, nan, 0, 0.7, 4}, Params{0, 1000, inf, 0.7, 4},
                            Params{6, 1000, 6, 0, 0}, Params{6, 1000, 6, -2, 0}, Params{1, 0, 0, 0.7, -5},
                            Params{3, 1e9, 0, 0.7, 1e9}, Params{2, 500, 0, 0.7, 5}, Params{11, 100, 0, 1e-12, 0},
                            Params{4, 100, 1e5, 1, 0}})
    {
        SCOPED_TRACE(testing::Message() << "type " << p.type << " f " << p.f << " gain " << p.gain << " Q " << p.q);
        filter.setParameters(p.type, p.f, p.gain, p.q, p.order);
        for (auto block : hostileBlocks<double>(n))
        {
            std::copy(block.begin(), block.end(), buffer.getChannel(0));
            std::copy(block.begin(), block.end(), buffer.getChannel(1));
            filter.process(buffer, n);
            ASSERT_TRUE(clean(buffer.getChannel(0), n));
            ASSERT_TRUE(clean(buffer.getChannel(1), n));
        }
        // This value outlasts the call that set it, so a NaN or infinity stored here would still
        // be present after usable parameters arrive.
        EXPECT_TRUE(std::isfinite(filter.mLastFrequency));
    }
    filter.setParameters(0, 1000, 0, 0.7, 2);
    std::vector<double> x;
    // 600 blocks of 64 samples are 38400, or 0.8 s at 48 kHz. Every block on the way must be
    // clean, but only the last has to carry signal.
    for (int b = 0; b < 600; ++b) // through the glide
    {
        x = sine<double>(n);
        std::copy(x.begin(), x.end(), buffer.getChannel(0));
        filter.process(buffer, n);
        x.assign(buffer.getChannel(0), buffer.getChannel(0) + n);
        ASSERT_TRUE(clean(x.data(), n));
    }
    EXPECT_TRUE(hasSignal(x));
}

TYPED_TEST(HostileTyped, DelaysPassNoHostileSampleOn)
{
    using T = TypeParam;
    const uint32_t n = 32;
    QZVDelay<T> delay;
    delay.setup(2, n, 100);
    QZVAudioBuffer<T> in(2, n), out(2, n);
    for (auto block : hostileBlocks<T>(n))
    {
        std::copy(block.begin(), block.end(), in.getChannel(0));
        std::copy(block.begin(), block.end(), in.getChannel(1));
        delay.write(in, n);
        // 64 samples are two blocks of 32, so that read reaches back into blocks written in
        // earlier rounds, not just the current one.
        for (uint32_t d : {0u, 7u, 64u})
        {
            delay.read(d, out, n);
            ASSERT_TRUE(clean(out.getChannel(0), n));
            ASSERT_TRUE(clean(out.getChannel(1), n));
        }
        // The hostile block now serves as the delay times themselves, so NaN, infinite, negative
        // and huge delays must all end in a usable read position.
        std::vector<T> delays(block), perSample(n);
        delay.readChannelAtDelays(delays.data(), perSample.data(), n);
        ASSERT_TRUE(clean(perSample.data(), n));
    }
    // Filling is a second way into the storage besides write, so it gets its own check that a NaN
    // does not come out on reading.
    delay.fill(std::numeric_limits<T>::quiet_NaN());
    delay.read(3, out, n);
    EXPECT_TRUE(clean(out.getChannel(0), n));
}

TEST(Hostile, InterpolatedDelaysOfEveryTypePassNoHostileSampleOn)
{
    const uint32_t n = 32;
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u})
        for (uint32_t factor : {1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " factor " << factor);
            QZVInterpolatedDelay<double> delay;
            delay.setup(type, n, 100, factor, 48000.0 * factor);
            QZVAudioBuffer<double> in(1, n), out(1, n);
            for (auto block : hostileBlocks<double>(n))
            {
                std::copy(block.begin(), block.end(), in.getChannel(0));
                delay.write(in, n);
                delay.read(5, out, n);
                ASSERT_TRUE(clean(out.getChannel(0), n));
                std::vector<double> delays(block), perSample(n);
                delay.readChannelAtDelays(delays.data(), perSample.data(), n);
                ASSERT_TRUE(clean(perSample.data(), n));
            }
            // Ten blocks are 320 samples of sine, which pushes the hostile input far behind the
            // delay read below.
            for (int b = 0; b < 10; ++b)
            {
                const std::vector<double> x = sine<double>(n);
                std::copy(x.begin(), x.end(), in.getChannel(0));
                delay.write(in, n);
            }
            // A delay of 12.5 falls between two samples, so the result depends on interpolation
            // and not on a plain copy.
            std::vector<double> delays(n, 12.5), y(n);
            delay.readChannelAtDelays(delays.data(), y.data(), n);
            EXPECT_TRUE(hasSignal(y));
        }
}

TYPED_TEST(HostileTyped, SmoothedValuesStayUsable)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    auto v = std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{64, 48000, nullptr, 0});
    v->process(1);
    // Unusable targets are ignored.
    for (T bad : {L::quiet_NaN(), L::infinity(), -L::infinity()})
    {
        v->setTarget(bad, T(0.25));
        v->jumpTo(bad);
        v->setTargetInSteps(10, bad);
        // Checked after all three setters have seen the bad value, so none of them may move the
        // value or leave an ease running.
        EXPECT_EQ(v->mValue, T(0));
        EXPECT_FALSE(v->mEasing);
    }
    // From the bottom of the range to the top: the curve would overflow, so the value arrives.
    v->jumpTo(-L::max());
    v->process(1);
    // The distance between the two ends is twice the largest value, which is already infinite in T
    // although both ends are finite.
    v->setTarget(L::max(), T(0.25));
    v->process(64);
    EXPECT_TRUE(clean(v->mBuffer.data(), 64));
    // Chains outside their domain give 0, not NaN or infinity.
    auto zero = std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{64, 48000, nullptr, 0});
    auto log = std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{64, 48000, nullptr, 0});
    log->addUnaryOperation(9);
    // The chain refers to zero through a bare pointer; zero is declared before log and so is
    // destroyed after it.
    log->addBinaryOperation(1, zero.get()); // ln(x) / 0
    // Before the division, ln gives NaN for -1, minus infinity for 0 and about 0.69 for 2;
    // dividing by 0 then leaves NaN or an infinity in every case.
    for (T x : {T(-1), T(0), T(2)})
    {
        log->jumpTo(x);
        // The divisor runs first so that its block is ready when log reads it.
        zero->process(64);
        log->process(64);
        EXPECT_TRUE(clean(log->mBuffer.data(), 64)) << x;
        EXPECT_TRUE(std::isfinite(log->mOutput));
        // The ease ends at 0, 1 or 3. The middle case ends at ln(1) / 0, which is 0 / 0 and so NaN
        // rather than infinity.
        log->setTarget(x + T(1), T(0.25)); // the block path
        log->process(64);
        EXPECT_TRUE(clean(log->mBuffer.data(), 64)) << x;
    }
    // Decibels far below silence give 0, not a subnormal gain.
    auto gain = std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{64, 48000, nullptr, 0});
    gain->addUnaryOperation(0);
    // -800 dB is a gain of 1e-40. That is subnormal in float but normal in double, so the float
    // run is the one that needs the flush to 0.
    gain->jumpTo(T(-800));
    gain->process(64);
    EXPECT_TRUE(clean(gain->mBuffer.data(), 64));
}

TYPED_TEST(HostileTyped, MixingPassesNoHostileSampleOn)
{
    using T = TypeParam;
    const uint32_t n = 64;
    for (bool moving : {false, true})
    {
        auto g = std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{int32_t(n), 48000, nullptr, 0});
        g->jumpTo(T(0.3));
        g->process(1);
        if (moving)
            g->setTarget(T(0.9), T(0.25));
        // With a target set, this block holds a ramp starting from 0.3; otherwise it is constant.
        // The mixing calls below use this one block for all their inputs.
        g->process(n);
        for (auto a : hostileBlocks<T>(n))
        {
            // Reversing the block makes unlike samples meet: in the alternating block each
            // positive value is mixed with a negative one, and in the mixed block different
            // specials pair up.
            std::vector<T> b(a.rbegin(), a.rend()), out(n), scratch(n), rest(n), share(n);
            g->crossfadeEqualPower(scratch.data(), a.data(), b.data(), out.data(), n);
            ASSERT_TRUE(clean(out.data(), n));
            g->crossfadeThroughZero(scratch.data(), a.data(), b.data(), out.data(), n);
            ASSERT_TRUE(clean(out.data(), n));
            g->splitLinear(b.data(), rest.data(), share.data(), n);
            ASSERT_TRUE(clean(rest.data(), n));
            ASSERT_TRUE(clean(share.data(), n));
        }
    }
}

} // namespace
