/*
 * Drives the frame logic shared by all sketches through TestSketch, with no window and no audio.
 * Parameter values arrive as pairs in a WYNSketchValuePairs array; updateParameterValues compares
 * them with the stored raw values, sets the change flags and moves the smoothed values, and
 * advanceFade then moves the fade on by one step. A frame is therefore an update followed by an
 * advance, and the tests keep that order because the smoothing reads the fade state left by the
 * previous frame. The remaining tests check element sorting, output placement, resetting and the
 * joining of damage rectangles.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "productdef/WYValueCurves.h"
#include "visualisers/tests/SketchTestSupport.h"

using sketch_test::TestElement;
using sketch_test::TestSketch;

namespace
{
// Gives both halves of each pair the same value, so an update sees a plain value and no jump on
// the way to it.
void setAll(WYNSketchValuePairs& pairs, float v)
{
    for (auto& p : pairs)
        p.store({v, v});
}

struct Listener : WYNSignals::Trackable
{
    int fadesDone = 0;
    void fadeDone() { ++fadesDone; }
};
}  // namespace

// The step is the part of the fade one frame covers: 100 ms takes six frames, hence 1/6. The
// residual exp(-5), about 0.0067, is what is left of a change when the fade ends, and the
// coefficient is the residual to the power of the step: exp(-5/6) = 0.4346 remains after each
// frame.
TEST(SketchContainer, FadeConstantsAreThoseOfOneHundredMilliseconds)
{
    TestSketch sketch({});
    EXPECT_FLOAT_EQ(sketch.mFadeTimeMs.load(), 100.0f);
    EXPECT_FLOAT_EQ(sketch.mFadeStep.load(), 1.0f / 6.0f);
    EXPECT_NEAR(sketch.mFadeResidual.load(), std::exp(-5.0), 1e-6);
    EXPECT_NEAR(sketch.mFadeCoefficient.load(), 0.4345982, 1e-6);
    // Half the time means three frames, so the step doubles and the coefficient must be derived
    // again: exp(-5/3), about 0.189. The residual does not depend on the time.
    sketch.setFadeTimeMs(50.0f);
    EXPECT_FLOAT_EQ(sketch.mFadeStep.load(), 1.0f / 3.0f);
    EXPECT_NEAR(sketch.mFadeCoefficient.load(), std::exp(-5.0 / 3.0), 1e-6);
}

// The first update has nothing to compare with, so it marks each value as changed even though the
// caller passes false, and sets the smoothed values straight to the target. Were they to fade in,
// a new sketch would sweep from its initial state to the real settings.
TEST(SketchContainer, FirstValuesAreRawAndSmoothedAndStartNoFade)
{
    TestSketch sketch({});
    WYNSketchValuePairs pairs{};
    setAll(pairs, 0.25f);
    sketch.updateParameterValues(false, pairs);
    for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
    {
        EXPECT_EQ(sketch.mRawValues[i], 0.25f);
        EXPECT_EQ(sketch.mSmoothedNormalised[i], 0.25f);
        // The entries of mCurrentValues point at the plain value and its flag, hence the
        // dereferencing. The plain value is the snapped one, not a direct conversion of 0.25.
        EXPECT_EQ(*sketch.mCurrentValues[size_t(i)].mValue, normalisedToSnappedPlain(i, 0.25f));
        EXPECT_TRUE(*sketch.mCurrentValues[size_t(i)].mChanged);
        EXPECT_TRUE(*sketch.mSmoothedValues[size_t(i)].mChanged);
    }
    EXPECT_FALSE(sketch.mFadeRunning.load());
    // The next frame without changes only clears the flags.
    sketch.updateParameterValues(false, pairs);
    EXPECT_FALSE(sketch.mCurrentChanged[0]);
    EXPECT_FALSE(sketch.mSmoothedChanged[70]);
}

// A pair holds the latest value and the one just before it. Going from 0.7 by way of 0.2 to 0.5 is
// a fall and then a rise, so both direction flags are set in a single update; comparing 0.7 with
// 0.5 alone would show only the fall.
TEST(SketchContainer, AJumpIsTakenBeforeTheLatestValueAndThePairIsSettled)
{
    TestSketch sketch({});
    WYNSketchValuePairs pairs{};
    setAll(pairs, 0.7f);
    sketch.updateParameterValues(false, pairs);
    pairs[4].store({0.5f, 0.2f});
    sketch.updateParameterValues(true, pairs);
    EXPECT_TRUE(sketch.mCurrentDecreased[4]);  // 0.7 -> 0.2
    EXPECT_TRUE(sketch.mCurrentIncreased[4]);  // 0.2 -> 0.5
    EXPECT_TRUE(sketch.mSmoothedDecreased[4]);
    EXPECT_TRUE(sketch.mSmoothedIncreased[4]);
    EXPECT_EQ(sketch.mRawValues[4], 0.5f);
    // The update writes the latest value back into the "before" half. Left at 0.2, the pair would
    // replay the same jump on the next frame.
    const WYNSketchValuePair settled = pairs[4].load();
    EXPECT_EQ(settled.mLatest, 0.5f);
    EXPECT_EQ(settled.mBefore, 0.5f);
    EXPECT_FALSE(sketch.mCurrentChanged[5]);
}

// Each frame keeps the share c of the remaining distance, so after n frames the value is 1 - c^n:
// 0.565, 0.811, 0.918 and, after six, 1 - exp(-5) = 0.993. The curve never reaches the target by
// itself, which is why the frame after the sixth has to copy the raw value.
TEST(SketchContainer, SmoothingFollowsTheCoefficientForSixFramesThenLandsExactly)
{
    TestSketch sketch({});
    Listener listener;
    sketch.mFadeDone.connect(&listener, &Listener::fadeDone);
    WYNSketchValuePairs pairs{};
    setAll(pairs, 0.0f);
    sketch.updateParameterValues(false, pairs);
    pairs[10].store({1.0f, 1.0f});

    const double c = sketch.mFadeCoefficient.load();
    double expected = 0.0;
    sketch.updateParameterValues(true, pairs);  // frame 1: the fade restarts at 0
    for (int frame = 1; frame <= 6; ++frame)
    {
        // Later frames pass false: a running fade carries on without any new change being
        // announced.
        if (frame > 1)
            sketch.updateParameterValues(false, pairs);
        expected = 1.0 * (1.0 - c) + expected * c;
        EXPECT_NEAR(sketch.mSmoothedNormalised[10], expected, 1e-6) << "frame " << frame;
        EXPECT_TRUE(sketch.mSmoothedChanged[10]);
        EXPECT_EQ(sketch.mCurrentChanged[10], frame == 1) << "only the first frame has a current change";
        sketch.advanceFade();
    }
    // Six steps of 1/6 must give exactly 1, because that value is what makes the next update copy
    // instead of smooth.
    EXPECT_EQ(sketch.mFadeValue.load(), 1.0f);
    // At fade value 1 the raw values are copied exactly, and snapped.
    sketch.updateParameterValues(false, pairs);
    EXPECT_EQ(sketch.mSmoothedNormalised[10], 1.0f);
    EXPECT_EQ(sketch.mSmoothedPlain[10], normalisedToSnappedPlain(10, 1.0f));
    sketch.advanceFade();  // the fade ends here...
    EXPECT_FALSE(sketch.mFadeRunning.load());
    EXPECT_EQ(listener.fadesDone, 0);
    sketch.updateParameterValues(false, pairs);  // ...and is reported on the next update
    EXPECT_EQ(listener.fadesDone, 1);
    // The end of a fade is reported once; further updates without a new fade stay silent.
    sketch.updateParameterValues(false, pairs);
    EXPECT_EQ(listener.fadesDone, 1);
}

// The flag alone restarts the fade, whatever the pairs hold. The first update starts none, so the
// running state seen here comes from the second call, while the per-value flags stay clear because
// no value differs.
TEST(SketchContainer, AChangedFlagWithoutNewValuesStillRestartsTheFade)
{
    TestSketch sketch({});
    WYNSketchValuePairs pairs{};
    setAll(pairs, 0.3f);
    sketch.updateParameterValues(false, pairs);
    sketch.updateParameterValues(true, pairs);
    EXPECT_TRUE(sketch.mFadeRunning.load());
    EXPECT_EQ(sketch.mFadeValue.load(), 0.0f);
    for (bool changed : sketch.mCurrentChanged)
        EXPECT_FALSE(changed);
}

// The last constructor argument is the drawing order. Elements a and d share order 5 and must stay
// in the order they were passed, or overlapping pictures could swap places.
TEST(SketchContainer, ElementsAreStablySortedByDrawingOrder)
{
    auto a = std::make_shared<TestElement>(1, std::vector<qzv::gfx::Color>{}, false, 5);
    auto b = std::make_shared<TestElement>(2, std::vector<qzv::gfx::Color>{}, false, -10000);
    auto c = std::make_shared<TestElement>(3, std::vector<qzv::gfx::Color>{}, false, 0);
    auto d = std::make_shared<TestElement>(4, std::vector<qzv::gfx::Color>{}, false, 5);
    TestSketch sketch({a, b, c, d});
    ASSERT_EQ(sketch.mElements.size(), 4u);
    EXPECT_EQ(sketch.mElements[0], b);
    EXPECT_EQ(sketch.mElements[1], c);
    EXPECT_EQ(sketch.mElements[2], a);
    EXPECT_EQ(sketch.mElements[3], d);
    // Room for all four elements is reserved at construction, so filling the visible list needs no
    // allocation.
    EXPECT_GE(sketch.mVisibleElements.capacity(), 4u);
}

// The scaled corner is split into a whole pixel and a fraction, and the size is rounded up after
// adding that fraction so the last partly covered pixel is kept. In the third case 650 * 1.25 =
// 812.5 gives origin 812 and fraction 0.5, and 56 * 1.25 + 0.5 = 70.5 gives width 71; vertically
// 141.25 + 0.75 gives 142.
TEST(SketchContainer, OutputPlacementKeepsTheFractionOfTheCorner)
{
    struct Case
    {
        WYRectangle r;
        float scale;
        float ox, fx;
        int w, h;
    } cases[] = {
        {{100.3f, 10.0f, 50.0f, 20.0f}, 2.0f, 200.0f, 0.6f, int(std::ceil(50.0f * 2.0f + 0.6f)), 40},
        {{650.0f, 131.0f, 56.0f, 113.0f}, 1.0f, 650.0f, 0.0f, 56, 113},
        {{650.0f, 131.0f, 56.0f, 113.0f}, 1.25f, 812.0f, 0.5f, 71, 142},
    };
    for (const auto& c : cases)
    {
        const auto p = WYNSketchAbstract::placeOutput(c.r, c.scale);
        EXPECT_EQ(p.mOriginX, c.ox);
        EXPECT_NEAR(p.mFractionX, c.fx, 1e-4);
        EXPECT_EQ(p.mWidth, c.w);
        EXPECT_EQ(p.mHeight, c.h);
    }
    // The table computes this width with the same formula; the literal pins it independently: 100
    // + 0.6 rounds up to 101.
    EXPECT_EQ(WYNSketchAbstract::placeOutput({100.3f, 10.0f, 50.0f, 20.0f}, 2.0f).mWidth, 101);
}

TEST(SketchContainer, ResetReachesEveryElementAndForcesARedraw)
{
    struct Resetting : TestElement
    {
        using TestElement::TestElement;
        void resetVisualisation() override { ++resets; }
        int resets = 0;
    };
    auto a = std::make_shared<Resetting>(1, std::vector<qzv::gfx::Color>{});
    auto b = std::make_shared<Resetting>(3, std::vector<qzv::gfx::Color>{});
    TestSketch sketch({a, b});
    // Cleared first, so that the flag found set below can only come from the reset.
    sketch.mForceRedraw = false;
    const auto before = std::chrono::steady_clock::now();
    sketch.resetVisualisers();
    EXPECT_EQ(a->resets, 1);
    EXPECT_EQ(b->resets, 1);
    EXPECT_TRUE(sketch.mForceRedraw);
    EXPECT_GE(sketch.mLastMark, before);
}

// The rectangles a frame draws again in: overlapping ones join (also through a third that
// bridges them), separate ones stay apart, empty ones are nothing, and past six all become one.
TEST(SketchContainer, DamageRectanglesJoinWhenTheyOverlapAndBecomeOnePastSix)
{
    using Box = WYNSketchAbstract::Box;
    struct Case
    {
        const char* what;
        std::vector<Box::Rect> added;
        std::vector<Box::Rect> expected;  // in any order
    };
    // Zero width (5 to 5) and reversed edges (1 to 0) both count as empty, while a shared edge
    // counts as overlap. In the bridged case the third rectangle first joins one neighbour, and
    // the grown result must be tested again to take in the other. The seventh separate one
    // collapses the set to its common bounds, 0,0 to 61,6.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"empty rectangles", {{5, 5, 5, 9}, {1, 1, 0, 3}}, {}},
        {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        {"touching", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"bridged", {{0, 0, 10, 10}, {20, 0, 30, 10}, {8, 2, 22, 4}}, {{0, 0, 30, 10}}},
        {"seven apart",
         {{0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}, {40, 0, 41, 1}, {50, 0, 51, 1}, {60, 5, 61, 6}},
         {{0, 0, 61, 6}}},
    };
    for (const auto& c : cases)
    {
        Box box;
        for (const auto& r : c.added)
            box.add(r.left, r.top, r.right, r.bottom);
        // With equal counts and distinct expected rectangles, finding each expected one below also
        // proves that there is no extra one.
        ASSERT_EQ(box.count, c.expected.size()) << c.what;
        for (const auto& want : c.expected)
        {
            bool found = false;
            for (std::size_t i = 0; i < box.count; ++i)
            {
                const auto& got = box.rects[i];
                found = found || (got.left == want.left && got.top == want.top && got.right == want.right &&
                                  got.bottom == want.bottom);
            }
            EXPECT_TRUE(found) << c.what << ": " << want.left << "," << want.top << "," << want.right << ","
                               << want.bottom;
        }
        EXPECT_EQ(box.empty(), c.expected.empty()) << c.what;
    }
}
