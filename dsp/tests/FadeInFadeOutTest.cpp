// Fade-out for a change and fade-in after it: block timing of the states, the 100 ms fades, several
// requesters and reset.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/QZVFadeInFadeOut.h"

namespace {

// Drives the fade unit block by block with constant input, so that each output sample is the gain
// applied to it. The tests follow one cycle: a requester asks for silence, the gain ramps down,
// the requester finds it is waiting, makes its change and releases, and the gain ramps up again.
// The state is read between blocks to pin down when each step happens. Other tests break into the
// cycle with repeated requests, a second requester or a reset.
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 480; // 10 ms: a full 100 ms fade spans exactly 10 blocks

struct Rig
{
    explicit Rig(uint32_t requesters = 1)
        : registry(std::make_shared<QZVResetter>()),
          fade(QZVAudioConfig{int32_t(kBlock), kRate, registry, 0}, requesters),
          left(kBlock), right(kBlock)
    {
    }

    // Processes one block of ones: the output is the gain the unit applied.
    void block()
    {
        // process() works in place, so the ones must be restored before every block or the gains
        // would multiply up.
        left.assign(kBlock, 1.0);
        right.assign(kBlock, -1.0);
        double* channels[2] = {left.data(), right.data()};
        fade.process(channels, 2, kBlock);
        // A failed ASSERT leaves only this method, so the calling test carries on with its own
        // checks.
        for (uint32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(right[i], -left[i]) << "channels take the same gain";
    }

    // Members are initialised in the order declared, so registry must stand before fade, whose
    // constructor receives it.
    std::shared_ptr<QZVResetter> registry;
    QZVFadeInFadeOut<double> fade;
    std::vector<double> left, right;
};

using State = QZVFadeInFadeOut<double>;

TEST(FadeInFadeOut, FirstBlockLetsTheOwnerChangeAndIsNotFaded)
{
    Rig rig;
    // A new unit already waits for its requester, with no request made.
    EXPECT_TRUE(rig.fade.isWaiting(0));
    rig.fade.release(0);
    rig.block();
    for (double g : rig.left)
        ASSERT_EQ(g, 1.0);
    EXPECT_EQ(rig.fade.mState, State::kOpen);
}

TEST(FadeInFadeOut, RequestFadesOutInHundredMsThenBackIn)
{
    Rig rig;
    rig.fade.release(0);
    rig.block();

    rig.fade.requestSilence(0);
    double previous = 1.0;
    for (int b = 0; b < 10; ++b)
    {
        EXPECT_FALSE(rig.fade.isWaiting(0)) << "block " << b;
        rig.block();
        // previous is the last gain of the block before, so every block must start strictly lower.
        // Within a block equal neighbours are accepted.
        EXPECT_LT(rig.left[0], previous) << "the fade starts at once";
        for (double g : rig.left)
        {
            ASSERT_LE(g, previous);
            previous = g;
        }
        // 100 ms at 48 kHz is 4800 samples, or ten blocks of 480, so the state turns silent with
        // the block b = 9.
        EXPECT_EQ(rig.fade.mState, b < 9 ? State::kFadingOut : State::kSilent) << "block " << b;
    }
    EXPECT_EQ(rig.left.back(), 0.0);
    EXPECT_GT(rig.left[kBlock - 2], 0.0) << "silence is reached at the last sample of the 100 ms, not before";

    // The next block: the owner makes its change and releases, and this same block fades in.
    ASSERT_TRUE(rig.fade.isWaiting(0));
    rig.fade.release(0);
    // release() changes the state itself, before another block is processed.
    EXPECT_EQ(rig.fade.mState, State::kFadingIn);
    previous = 0.0;
    for (int b = 0; b < 10; ++b)
    {
        rig.block();
        for (double g : rig.left)
        {
            ASSERT_GE(g, previous);
            previous = g;
        }
        EXPECT_EQ(rig.fade.mState, b < 9 ? State::kFadingIn : State::kOpen) << "block " << b;
    }
    EXPECT_GT(rig.left[0], 0.0);
    EXPECT_EQ(rig.left.back(), 1.0);
    rig.block();
    for (double g : rig.left)
        ASSERT_EQ(g, 1.0);
}

TEST(FadeInFadeOut, RequestWhileSilentChangesNothing)
{
    Rig rig;
    rig.fade.release(0);
    rig.block();
    rig.fade.requestSilence(0);
    for (int b = 0; b < 10; ++b)
        rig.block();
    ASSERT_TRUE(rig.fade.isWaiting(0));
    // A request made in silence must neither start a new ramp nor cancel the wait: the unit stays
    // at zero until released.
    rig.fade.requestSilence(0);
    rig.block();
    EXPECT_TRUE(rig.fade.isWaiting(0));
    EXPECT_EQ(rig.fade.mState, State::kSilent);
    for (double g : rig.left)
        ASSERT_EQ(g, 0.0);
}

TEST(FadeInFadeOut, SecondRequestDuringFadeOutStillEndsSilentWithoutRising)
{
    Rig rig;
    rig.fade.release(0);
    rig.block();
    rig.fade.requestSilence(0);
    for (int b = 0; b < 5; ++b)
        rig.block();
    const double halfway = rig.left.back();
    ASSERT_GT(halfway, 0.0);
    // The ramp restarts from the gain reached so far. A restart from 1.0 would break the falling
    // order checked below.
    rig.fade.requestSilence(0);
    double previous = halfway;
    int blocks = 0;
    // The limit of 20 blocks turns a unit that never falls silent into a failed test instead of an
    // endless loop.
    while (rig.fade.mState != State::kSilent && blocks < 20)
    {
        rig.block();
        ++blocks;
        for (double g : rig.left)
        {
            ASSERT_LE(g, previous);
            previous = g;
        }
    }
    EXPECT_EQ(rig.fade.mState, State::kSilent);
    // A quarter of 100 ms is 25 ms, or 2.5 blocks, so silence can come no earlier than in the
    // third block.
    EXPECT_GE(blocks, 3) << "the restarted ramp lasts at least a quarter of the fade time";
}

TEST(FadeInFadeOut, RequestWhileFadingInTurnsBackFromTheCurrentValue)
{
    Rig rig;
    rig.fade.release(0);
    rig.block();
    rig.fade.requestSilence(0);
    for (int b = 0; b < 10; ++b)
        rig.block();
    rig.fade.release(0);
    // Four of the ten blocks leave the gain strictly between 0 and 1, so a jump either way would
    // show.
    for (int b = 0; b < 4; ++b)
        rig.block();
    const double reached = rig.left.back();
    ASSERT_GT(reached, 0.0);
    ASSERT_LT(reached, 1.0);
    rig.fade.requestSilence(0);
    EXPECT_EQ(rig.fade.mState, State::kFadingOut);
    rig.block();
    // The small margin allows for the turn of the ramp, while a restart from full gain would far
    // exceed it.
    EXPECT_LE(rig.left[0], reached + 1e-3) << "no jump up";
    EXPECT_GT(rig.left[0], 0.0) << "no jump down";
}

TEST(FadeInFadeOut, FadeInWaitsForEveryRequester)
{
    Rig rig(2);
    rig.fade.release(0);
    rig.fade.release(1);
    rig.block();
    rig.fade.requestSilence(0);
    rig.fade.requestSilence(1);
    for (int b = 0; b < 10; ++b)
        rig.block();
    ASSERT_TRUE(rig.fade.isWaiting(0));
    ASSERT_TRUE(rig.fade.isWaiting(1));
    rig.fade.release(0);
    // Requester 0 has given up its hold and no longer waits, yet the unit stays silent because
    // requester 1 has not released.
    EXPECT_FALSE(rig.fade.isWaiting(0));
    for (int b = 0; b < 3; ++b)
    {
        rig.block();
        EXPECT_EQ(rig.fade.mState, State::kSilent);
        EXPECT_EQ(rig.left.back(), 0.0);
    }
    // The last release starts the fade-in, and the next block is already audible by its end.
    rig.fade.release(1);
    rig.block();
    EXPECT_EQ(rig.fade.mState, State::kFadingIn);
    EXPECT_GT(rig.left.back(), 0.0);
}

TEST(FadeInFadeOut, RequestRightAfterResetSilencesAtOnce)
{
    Rig rig;
    rig.fade.release(0);
    rig.block();
    resetRegisteredUnits(*rig.registry);
    // No block has run since the reset, so the request takes effect without a ramp: one block is
    // silent throughout, where an open unit would need ten to get there.
    rig.fade.requestSilence(0);
    rig.block();
    for (double g : rig.left)
        ASSERT_EQ(g, 0.0);
    EXPECT_EQ(rig.fade.mState, State::kSilent);
}

} // namespace
