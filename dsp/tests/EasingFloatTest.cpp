// Smoothed values: ramp lengths and shapes, continued ramps, jumps, operation chains and mixing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/QZVEasingFloat.h"

namespace {

// Checks a smoothed value that follows its targets along curved ramps, passes the result through a
// chain of operations and mixes signals with it. Nearly all the tests follow one path: build a
// value, settle it with jumpTo or a short process call, request a target, process blocks, then
// compare the buffer and the state fields with a formula. The process call before a request
// matters, because after a reset requests jump until a block has run. A ramp advances only through
// process, which leaves the block in mBuffer and its last sample in mValue. Expected lengths
// assume the default slope of 10 / sample rate per sample.
template <typename T>
std::unique_ptr<QZVEasingFloat<T>> makeValue(double sampleRate, int32_t blockSize = 512)
{
    // The block size has to cover the longest block a test will process, so tests that run more
    // than 512 samples at once pass a larger one.
    return std::make_unique<QZVEasingFloat<T>>(QZVAudioConfig{blockSize, sampleRate, nullptr, 0});
}

// Returns a copy of the block, so the samples stay available after the next process call
// overwrites mBuffer.
template <typename T>
std::vector<T> runBlock(QZVEasingFloat<T>& v, uint32_t n)
{
    v.process(n);
    return std::vector<T>(v.mBuffer.data(), v.mBuffer.data() + n);
}

// The reference curve for a ramp from 0 to 1 that starts at rest: u runs from 0 to 1 and the slope
// is zero at both ends. At u = 0.8 it gives 0.64 * 1.4 = 0.896.
double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

template <typename T>
class EasingFloatTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EasingFloatTyped, FloatTypes);

// The ramp lasts max(ceil(span / slope * timeFactor), ceil(|change| / slope)) samples; the
// default slope is 10 / sample rate (one span in 0.1 s).
TYPED_TEST(EasingFloatTyped, RampLengthFollowsTheMinimumTimeAndTheLargestStep)
{
    using T = TypeParam;
    struct Case
    {
        double sampleRate;
        T target, timeFactor;
        uint32_t length;
    };
    // At 48000 Hz the slope is 1/4800 per sample, so the minimum time at factor 0.25 is 1200
    // samples. A change of 1 needs 4800 and the slope decides; a change of 0.1 needs only 480 and
    // the minimum decides. The last case has no minimum: 0.48 samples round up to 1.
    for (const Case& c : {Case{48000, T(1), T(0.25), 4800}, Case{48000, T(0.1), T(0.25), 1200},
                          Case{44100, T(1), T(0.25), 4410}, Case{96000, T(-2), T(0.25), 19200},
                          Case{48000, T(1), T(2), 9600}, Case{48000, T(0.0001), T(0), 1}})
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, 0 -> " << c.target << " x" << c.timeFactor);
        auto v = makeValue<T>(c.sampleRate);
        v->process(1); // the first request after construction is not special
        v->setTarget(c.target, c.timeFactor);
        EXPECT_TRUE(v->mEasing);
        EXPECT_EQ(v->mRampLength, c.length);
        // The last sample of the ramp is the target, and the ramp stops one process later.
        uint32_t delivered = 0;
        // The strict comparison leaves 1 to 512 samples for the final call, so the ramp ends
        // exactly on that block's last sample. For 1200 samples, two full blocks leave 176.
        while (delivered + 512 < c.length)
        {
            v->process(512);
            delivered += 512;
        }
        v->process(c.length - delivered);
        EXPECT_EQ(v->mBuffer[c.length - delivered - 1], c.target);
        EXPECT_TRUE(v->isEasing());
        v->process(1);
        EXPECT_FALSE(v->isEasing());
    }
}

TYPED_TEST(EasingFloatTyped, ARampFromRestIsTheSmoothstep)
{
    using T = TypeParam;
    auto v = makeValue<T>(48000, 1024);
    v->process(1);
    v->setTarget(T(1), T(0.25));
    const double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-12;
    uint32_t position = 0;
    // The uneven blocks total 1909 samples, so the whole check stays inside the 4800-sample ramp
    // and shows that the curve does not depend on how it is cut into blocks. The first output is
    // already one step along, hence the + 1 in the formula.
    for (uint32_t block : {64u, 1000u, 512u, 333u})
    {
        const std::vector<T> out = runBlock(*v, block);
        for (uint32_t k = 0; k < block; ++k)
            ASSERT_NEAR(double(out[k]), smoothstep(double(position + k + 1) / 4800.0), tolerance) << position + k;
        position += block;
    }
}

TEST(EasingFloat, MinimumStepsAndSlopeLength)
{
    auto v = makeValue<double>(48000);
    // No block has run yet, so the jump flag is cleared by hand to make the first request start a
    // ramp.
    v->mJumpNext = false;
    v->setTargetInSteps(100, 0.001); // 0.001 / (10 / 48000) = 4.8 -> 5 steps, the minimum wins
    EXPECT_EQ(v->mRampLength, 100u);
    v->jumpTo(0.0);
    v->setTargetInSteps(100, 3.0); // 14400 steps by the slope
    EXPECT_EQ(v->mRampLength, 14400u);

    // A ramp of 100 ending inside a block of 512: the rest of the block holds the target.
    v->jumpTo(0.0);
    v->setTargetInSteps(100, 2.0 / 480.0); // slope length 1
    const std::vector<double> out = runBlock(*v, 512);
    EXPECT_LT(out[98], 2.0 / 480.0);
    for (uint32_t k = 99; k < 511; ++k)
        ASSERT_NEAR(out[k], 2.0 / 480.0, 1e-18); // the curve at its end
    EXPECT_EQ(out[511], 2.0 / 480.0);               // the target itself
    // The block in which a ramp ends still counts as easing, although its last sample is the
    // target; only the following process call clears the state.
    EXPECT_TRUE(v->isEasing());
    v->process(16);
    EXPECT_FALSE(v->isEasing());
}

TEST(EasingFloat, ARequestForTheCurrentValueEndsTheRampThere)
{
    auto v = makeValue<double>(48000);
    v->process(1);
    v->setTarget(1.0, 0.25);
    v->process(300);
    const double here = v->mValue;
    // Cleared first, so the later check proves that the request itself did not raise the flag.
    v->mChanged = false;
    v->setTarget(here, 0.25);
    EXPECT_FALSE(v->mEasing);
    EXPECT_FALSE(v->mChanged);
    EXPECT_EQ(v->mTarget, 1.0); // left as it was
    const std::vector<double> out = runBlock(*v, 64);
    for (double x : out)
        EXPECT_EQ(x, here);
}

// A new target during a ramp continues the current slope: the curve starts with the old curve's
// derivative, and may swing past the new target but never past the farther of the two targets.
TEST(EasingFloat, AContinuedRampKeepsItsSlopeAndStaysWithinBothTargets)
{
    struct Case
    {
        double from, to, retarget;
        uint32_t after; // samples of the first 4800-sample ramp before the new request
    };
    // The first two cases mirror each other: at 80 % the curve is at about 0.896, just short of
    // 0.9, with enough slope to swing past it. The third turns back below the current value, and
    // the fourth moves the target farther away.
    for (const Case& c : {Case{0.0, 1.0, 0.9, 3840}, Case{1.0, 0.0, 0.1, 3840}, Case{0.0, 1.0, 0.2, 2400},
                          Case{0.0, 1.0, 1.5, 1200}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", at " << c.after << " -> " << c.retarget);
        auto v = makeValue<double>(48000, 4800);
        v->jumpTo(c.from);
        v->process(1);
        v->setTarget(c.to, 0.25);
        v->process(c.after - 1);
        // The block held after - 1 samples, so its last one is at index after - 2. This difference
        // is the per-sample step just before the new request.
        const double lastStep = v->mBuffer[c.after - 2] - v->mBuffer[c.after - 3];
        const double before = v->mValue;
        // Read before the request replaces it. The slope is kept relative to ramp position, so
        // going from 4800 to 1200 samples makes the step per sample four times as large.
        const uint32_t oldLength = v->mRampLength;
        v->setTarget(c.retarget, 0.25);
        const uint32_t newLength = v->mRampLength;
        const std::vector<double> first = runBlock(*v, 16);
        // Per sample, the slope carries over scaled by the ratio of the lengths.
        EXPECT_NEAR(first[0] - before, lastStep * oldLength / newLength, std::fabs(lastStep) * 0.01);
        // The bounds come from the two targets, not the starting value. Only the side the ramp was
        // moving towards is checked: for 0 -> 1 redirected to 0.2 the curve may go on rising for a
        // while, but not above 1.
        const double lo = std::min(c.to, c.retarget), hi = std::max(c.to, c.retarget);
        const bool rising = c.to > c.from;
        std::vector<double> out = first;
        while (v->isEasing())
        {
            const std::vector<double> block = runBlock(*v, 4800);
            out.insert(out.end(), block.begin(), block.end());
        }
        for (double x : out)
        {
            if (rising)
                ASSERT_LE(x, hi);
            else
                ASSERT_GE(x, lo);
        }
        // The loop runs one block past the end of the ramp, so mValue is the exact target here,
        // while the sample at the ramp's own end comes from the curve and needs a tolerance.
        EXPECT_EQ(v->mValue, c.retarget);
        EXPECT_NEAR(out[newLength - 1], c.retarget, 1e-15);
    }
}

TEST(EasingFloat, TheBoundOfAContinuedRampIsReachedWhereTheCurveWouldOvershoot)
{
    // Rising 0 -> 1 and redirected to 0.9 at 80 %: the unclamped curve would pass 1.039.
    auto v = makeValue<double>(48000, 4800);
    v->process(1);
    v->setTarget(1.0, 0.25);
    v->process(3839);
    v->setTarget(0.9, 0.25);
    EXPECT_TRUE(v->mRampCeilingOn);
    // 1200 samples are the whole new ramp: the remaining change is tiny, so the minimum time sets
    // its length.
    const std::vector<double> out = runBlock(*v, 1200);
    // The peak equals the old target exactly, which shows that the curve was held at the ceiling
    // and did not merely stay below it.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0);
}

TEST(EasingFloat, AfterResetRequestsJumpUntilTheNextBlock)
{
    auto v = makeValue<double>(48000);
    v->process(1);
    // With no ramp running, reset makes requests take effect at once. Two requests follow to show
    // that the first does not use up this state; the process call after them does.
    v->reset();
    v->setTarget(0.5, 0.25);
    EXPECT_EQ(v->mValue, 0.5);
    v->setTarget(0.7, 0.25);
    EXPECT_EQ(v->mValue, 0.7);
    EXPECT_FALSE(v->mEasing);
    v->process(8);
    v->setTarget(0.2, 0.25);
    EXPECT_TRUE(v->mEasing);
    // Starting a ramp does not move the value; it stays at 0.7 until the next process call.
    EXPECT_EQ(v->mValue, 0.7);

    // A ramp already running continues through a reset.
    v->reset();
    v->process(8);
    EXPECT_TRUE(v->mEasing);
    EXPECT_LT(v->mValue, 0.7);
}

TEST(EasingFloat, AZeroRampTimeMakesEveryRequestJump)
{
    auto v = makeValue<double>(48000);
    v->process(1);
    v->setRampTime(1.0, 0.0);
    // Cleared so that the check below shows a jump made by a request raises the flag, unlike a
    // direct jumpTo.
    v->mChanged = false;
    v->setTarget(0.3, 0.25);
    EXPECT_EQ(v->mValue, 0.3);
    EXPECT_EQ(v->mOutput, 0.3);
    EXPECT_TRUE(v->mChanged);
    EXPECT_FALSE(v->isEasing());
}

TEST(EasingFloat, SetRampTimeSetsSpanAndSlope)
{
    auto v = makeValue<double>(48000);
    v->setRampTime(4.0, 200.0);
    EXPECT_EQ(v->mSpan, 4.0);
    // The time is in milliseconds: 200 ms are 9600 samples at 48000 Hz, so a span of 4 gives 4 /
    // 9600 per sample.
    EXPECT_DOUBLE_EQ(v->mSlope, 4.0 * 1000.0 / 200.0 / 48000.0);
}

TEST(EasingFloat, JumpToStopsTheRampAndLeavesTheChangedFlag)
{
    auto v = makeValue<float>(48000);
    v->process(1);
    v->setTarget(1.0f, 0.25f);
    v->process(10);
    v->mChanged = false;
    v->jumpTo(-2.0f);
    EXPECT_FALSE(v->mEasing);
    EXPECT_FALSE(v->mChanged);
    EXPECT_EQ(v->mValue, -2.0f);
    EXPECT_EQ(v->mTarget, -2.0f);
    EXPECT_EQ(v->mPreviousValue, -2.0f);
    EXPECT_EQ(v->mOutput, -2.0f);
    // The first buffer sample already holds the new value, with no process call in between.
    EXPECT_EQ(v->mBuffer[0], -2.0f);
}

TEST(EasingFloat, PreviousValueIsTheSampleBeforeTheBlocksLast)
{
    auto v = makeValue<double>(48000);
    v->process(1);
    v->setTarget(1.0, 0.25);
    const std::vector<double> out = runBlock(*v, 100);
    EXPECT_EQ(v->mPreviousValue, out[98]);
    EXPECT_EQ(v->mValue, out[99]);
    // After a jump there is no trace of the old ramp: the previous sample equals the new value.
    v->jumpTo(0.25);
    v->process(4);
    EXPECT_EQ(v->mPreviousValue, 0.25);
}

// Every unary operation on a static value (scalar path) and on a ramping one (block path, against
// the same ramp without the operation).
TYPED_TEST(EasingFloatTyped, UnaryOperationsOnStaticAndRampingValues)
{
    using T = TypeParam;
    struct Case
    {
        int32_t code;
        double input, expected;
        std::function<double(double)> f;
    };
    // Each row gives a code, an input, its result and the same function in double for the ramp
    // check. Code 42 matches no operation and has to pass the value through unchanged.
    const std::vector<Case> cases = {
        {0, -6.0, 0.5011872336272722, [](double x) { return std::pow(10.0, x / 20.0); }},
        {1, 1.0, 2.718281828459045, [](double x) { return std::exp(x); }},
        {2, 3.0, 8.0, [](double x) { return std::exp2(x); }},
        {3, -2.0, 2.0, [](double x) { return std::fabs(x); }},
        {4, 3.0, 9.0, [](double x) { return x * x; }},
        {5, 16.0, 4.0, [](double x) { return std::sqrt(x); }},
        {6, 27.0, 3.0, [](double x) { return std::cbrt(x); }},
        {7, 16.0, 2.0, [](double x) { return std::sqrt(std::sqrt(x)); }},
        {8, 0.25, 0.75, [](double x) { return 1.0 - x; }},
        {9, 2.718281828459045, 1.0, [](double x) { return std::log(x); }},
        {42, 1.5, 1.5, [](double x) { return x; }},
    };
    const double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        auto v = makeValue<T>(48000, 256);
        auto plain = makeValue<T>(48000, 256);
        v->addUnaryOperation(c.code);
        v->jumpTo(T(c.input));
        v->process(256);
        EXPECT_NEAR(double(v->mOutput), c.expected, tolerance * std::fabs(c.expected));
        EXPECT_NEAR(double(v->mBuffer[255]), c.expected, tolerance * std::fabs(c.expected));

        // Ramp both from the input to 1.5 times it; compare sample by sample.
        for (auto* x : {v.get(), plain.get()})
        {
            x->jumpTo(T(c.input));
            x->process(1);
            x->setTarget(T(c.input * 1.5), T(0.25));
            x->process(256);
        }
        // Guards the comparison below: the minimum time makes these ramps at least 1200 samples
        // long, so all 256 samples come from the moving path.
        ASSERT_TRUE(v->isEasing());
        for (uint32_t k = 0; k < 256; ++k)
        {
            const double expected = c.f(double(plain->mBuffer[k]));
            // The tolerance is relative for results above 1 and absolute below, so results near
            // zero do not demand impossible precision.
            ASSERT_NEAR(double(v->mBuffer[k]), expected, tolerance * std::max(1.0, std::fabs(expected))) << k;
        }
        EXPECT_EQ(v->mOutput, v->mBuffer[255]);
    }
}

TEST(EasingFloat, BinaryOperationsTakeTheOperandSampleBySample)
{
    struct Case
    {
        int32_t code;
        std::function<double(double, double)> f;
    };
    // Codes 2 and 3 differ only in which side is the exponent. With 1.5 and 2.0 they give 2.25 and
    // about 2.83, so swapped operands would be noticed.
    const std::vector<Case> cases = {
        {0, [](double x, double y) { return x * y; }},
        {1, [](double x, double y) { return x / y; }},
        {2, [](double x, double y) { return std::pow(x, y); }},
        {3, [](double x, double y) { return std::pow(y, x); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        auto x = makeValue<double>(48000, 128);
        auto y = makeValue<double>(48000, 128);
        x->jumpTo(1.5);
        y->jumpTo(2.0);
        ASSERT_TRUE(x->addBinaryOperation(c.code, y.get()));
        x->process(128);
        y->process(128);
        x->process(128); // the operand's buffer holds this block now
        EXPECT_DOUBLE_EQ(x->mOutput, c.f(1.5, 2.0));

        // Only the operand ramps: the buffer is the operation of the constant and the operand's ramp.
        y->setTarget(3.0, 0.25);
        // The operand is processed before the value that uses it, because x reads the block lying
        // in y's buffer; the other order would combine x with y's previous block.
        y->process(128);
        x->process(128);
        // The value counts as easing while its operand ramps, even though its own target never
        // changed.
        ASSERT_TRUE(x->isEasing());
        for (uint32_t k = 0; k < 128; ++k)
            ASSERT_NEAR(x->mBuffer[k], c.f(1.5, y->mBuffer[k]), 1e-12) << k;
    }
}

TEST(EasingFloat, OperandsThatWouldFormACycleAreRefused)
{
    auto a = makeValue<double>(48000);
    auto b = makeValue<double>(48000);
    auto c = makeValue<double>(48000);
    ASSERT_TRUE(a->addBinaryOperation(0, b.get()));
    // a is multiplied by b: b multiplied by a would close a loop.
    EXPECT_FALSE(b->addBinaryOperation(0, a.get()));
    // A refused operand leaves neither list changed, so the value can still be used as before.
    EXPECT_TRUE(b->mBinaryOperations.empty());
    EXPECT_TRUE(b->mOperationChain.empty());
    // Deeper loops: a -> b -> c, then c -> a.
    ASSERT_TRUE(b->addBinaryOperation(0, c.get()));
    EXPECT_FALSE(c->addBinaryOperation(1, a.get()));
    EXPECT_FALSE(a->addBinaryOperation(0, a.get()));
    EXPECT_FALSE(a->addBinaryOperation(0, nullptr));
    // Only b was accepted so far; the refused self-reference and null added nothing to the chain.
    EXPECT_EQ(a->mOperationChain.size(), 1u);
    // A shared operand is no cycle.
    EXPECT_TRUE(a->addBinaryOperation(0, c.get()));
    c->process(1);
    c->setTarget(1.0, 0.25);
    // Neither a nor b has a ramp of its own, so the answer comes from the operand c.
    EXPECT_TRUE(a->isEasing());
}

TEST(EasingFloat, TheChainOrderFollowsTheOrderOfAddition)
{
    auto v = makeValue<double>(48000, 16);
    auto y = makeValue<double>(48000, 16);
    y->jumpTo(3.0);
    v->addUnaryOperation(8);          // 1 - x
    v->addBinaryOperation(0, y.get()); // * y
    v->addUnaryOperation(4);          // squared
    // The jump updates mOutput through the whole chain without a process call, so y had to hold 3
    // beforehand. Squaring before the multiplication would give 0.75 instead of 2.25.
    v->jumpTo(0.5);
    EXPECT_DOUBLE_EQ(v->mOutput, 2.25); // ((1 - 0.5) * 3)^2
}

// Holds a value at g, or one just started from g towards 1 - g, with its 64-sample block already
// processed for the mixing calls to use. A moving case needs g other than 0.5, where the target
// would equal the current value and nothing would ramp.
template <typename T>
struct Mix
{
    explicit Mix(double g, bool moving)
    {
        value = makeValue<T>(48000, 64);
        value->jumpTo(T(g));
        value->process(1);
        if (moving)
        {
            value->setTarget(T(1) - T(g), T(0.25));
            value->process(64);
        }
        else
            value->process(64);
        for (uint32_t i = 0; i < 64; ++i)
        {
            // The inputs differ in sign and change with every sample, so swapped inputs or a wrong
            // index show up in the result.
            a[i] = T(1) + T(i) / T(64);
            b[i] = T(-0.5) - T(i) / T(128);
        }
    }

    std::unique_ptr<QZVEasingFloat<T>> value;
    T a[64], b[64], out[64], scratch[64];
};

TEST(EasingFloat, CrossfadeThroughZeroSilencesTheMiddle)
{
    struct Case
    {
        double g, aWeight, bWeight;
    };
    // The weights are max(2g - 1, 0) for a and max(1 - 2g, 0) for b: at 0.75 only half of a is
    // heard, at 0.5 neither. The comparison reads a after the call, so a held value must also
    // leave a unscaled.
    for (const Case& c : {Case{0.0, 0.0, 1.0}, Case{0.25, 0.0, 0.5}, Case{0.5, 0.0, 0.0}, Case{0.75, 0.5, 0.0},
                          Case{1.0, 1.0, 0.0}})
    {
        SCOPED_TRACE(c.g);
        Mix<double> m(c.g, false);
        m.value->crossfadeThroughZero(m.scratch, m.a, m.b, m.out, 64);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_DOUBLE_EQ(m.out[i], m.a[i] * c.aWeight + m.b[i] * c.bWeight);
    }
    // Moving: per sample from the buffer, and a scaled in place.
    Mix<double> m(0.2, true);
    // Supplies untouched copies of the inputs, since the moving crossfade overwrites a with its
    // scaled samples.
    Mix<double> reference(0.2, false);
    m.value->crossfadeThroughZero(m.scratch, m.a, m.b, m.out, 64);
    for (uint32_t i = 0; i < 64; ++i)
    {
        const double g = m.value->mBuffer[i];
        const double wa = std::max(2.0 * g - 1.0, 0.0);
        EXPECT_NEAR(m.a[i], reference.a[i] * wa, 1e-15);
        // The weight of b is 1 - 2g + wa, which is 1 - 2g below the middle and 0 above it: g = 0.2
        // gives 0.6.
        EXPECT_NEAR(m.out[i], reference.a[i] * wa + reference.b[i] * (1.0 - 2.0 * g + wa), 1e-14);
    }
}

TEST(EasingFloat, CrossfadeEqualPowerKeepsPowerAndHitsBothEnds)
{
    for (double g : {0.0, 0.3, 1.0})
    {
        Mix<float> m(g, false);
        m.value->crossfadeEqualPower(m.scratch, m.a, m.b, m.b, 64); // out over b
        // The output has replaced b, so the expected mix needs a second, identical set of inputs.
        // The two weights' squares add up to 1: at g = 0.3 they are about 0.454 and 0.891.
        Mix<float> reference(g, false);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_NEAR(double(m.b[i]), double(reference.a[i]) * std::sin(g * M_PI / 2) + double(reference.b[i]) * std::cos(g * M_PI / 2), 1e-6)
                << g;
    }
    Mix<double> m(0.9, true);
    m.value->crossfadeEqualPower(m.scratch, m.a, m.b, m.out, 64);
    for (uint32_t i = 0; i < 64; ++i)
    {
        const double g = m.value->mBuffer[i];
        ASSERT_NEAR(m.out[i], m.a[i] * std::sin(g * M_PI / 2) + m.b[i] * std::cos(g * M_PI / 2), 1e-14);
    }
}

TEST(EasingFloat, SplitLinearSharesTheInput)
{
    for (bool moving : {false, true})
        for (double g : {0.0, 0.4, 1.0})
        {
            Mix<double> m(g, moving);
            double rest[64], share[64];
            // The third argument receives the input times the value and the second the remainder:
            // 0.4 sends 0.4 of it to share and 0.6 to rest.
            m.value->splitLinear(m.a, rest, share, 64);
            for (uint32_t i = 0; i < 64; ++i)
            {
                const double w = moving ? m.value->mBuffer[i] : g;
                ASSERT_DOUBLE_EQ(share[i], m.a[i] * w);
                ASSERT_DOUBLE_EQ(rest[i], m.a[i] * (1.0 - w));
            }
        }
}

TEST(EasingFloat, AStaticValueRefillsItsBufferOnlyWhenNeeded)
{
    auto v = makeValue<double>(48000, 64);
    v->jumpTo(0.5);
    v->process(16);
    EXPECT_TRUE(v->mCacheValid);
    // A marker inside the 64-sample buffer but past the valid part. A repeated block of 16 must
    // not touch it, while a block of 32 exceeds the cached count and has to overwrite it.
    v->mBuffer[20] = 9.0; // outside the cached 16 samples
    v->process(16);
    EXPECT_EQ(v->mBuffer[20], 9.0);
    v->process(32); // longer: refilled
    EXPECT_EQ(v->mBuffer[20], 0.5);
    EXPECT_EQ(v->mCachedCount, 32);
}

} // namespace
