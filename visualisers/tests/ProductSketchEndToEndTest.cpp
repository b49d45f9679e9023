// The product sketch fed by the real engine through the real processor: a tone and then an impulse
// run through both delay lines; the meter records, drained as the render thread drains them, move
// the level meters, the delay-time readout and the delay rings.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "visualisers/DelayReadoutText.h"
#include "visualisers/tests/ProductSketchSupport.h"

namespace pst = product_sketch_test;

namespace {

using pst::kBlock;
using pst::kRate;

// The engine processor with the product sketch subscribed to its channel, as the host builds it.
struct EngineRig : pst::EngineProcessor
{
    EngineRig()
    {
        sketch = std::make_unique<QZV0052WYNSketch>(WYNSketchAbstract::Config{}, settings, channel);
        channel->open();
        for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
        {
            const float v = processor.getParameterByIndex(i)->getValue();
            pairs[size_t(i)].store({v, v});
        }
        sketch->updateParameterValues(true, pairs);
        pst::frame(*sketch);
    }

    // One block; the meter records are drained after every block and a frame runs every third
    // block (768 samples, about a 60 Hz frame).
    template <typename Fn>
    void block(Fn&& input)
    {
        process(input);
        channel->dispatch();
        if (blocks % 3 == 0)
        {
            sketch->updateParameterValues(false, pairs);
            pst::frame(*sketch);
        }
    }

    std::unique_ptr<QZV0052WYNSketch> sketch;
    WYNSketchValuePairs pairs{};
};

using pst::tone;

} // namespace

TEST(ProductSketchEndToEnd, ToneAndImpulseMoveMetersReadoutAndRings)
{
    EngineRig rig;
    ASSERT_NE(rig.channel, nullptr);
    ASSERT_EQ(rig.settings.mDSPBlockSize, uint32_t(kBlock));
    auto& s = *rig.sketch;

    // A second and a half of a tone at -6.02 dBFS.
    for (int b = 0; b < 282; ++b)
        rig.block(tone);
    const float toneDb = 20.0f * std::log10(0.5f);
    EXPECT_NEAR(s.mAOutputMeter->model().mCurrentLevel, toneDb, 1.0f);
    EXPECT_NEAR(s.mBOutputMeter->model().mCurrentLevel, toneDb, 1.0f);
    EXPECT_NEAR(s.mAOutputMeter->model().mDisplayValue, plainToNormalised(37, toneDb), 0.01f);

    // The readout shows the engine's line times as texts.
    EXPECT_NEAR(s.mDelayTimesReadout->timeA(), 500.0f, 0.5f);
    EXPECT_NEAR(s.mDelayTimesReadout->timeB(), 250.0f, 0.5f);
    EXPECT_EQ(delayTimeText(s.mDelayTimesReadout->timeA()), "500ms");
    EXPECT_EQ(delayTimeText(s.mDelayTimesReadout->timeB()), "250ms");

    // The rings sit at the lines' times on the track (A on the quarter at the track's end, B on the
    // eighth at its middle), on the timing markers, lit by the signal.
    const auto& ringA = s.mDelayVizA->model();
    const auto& ringB = s.mDelayVizB->model();
    ASSERT_TRUE(ringA.hasDrawn());
    ASSERT_TRUE(ringB.hasDrawn());
    EXPECT_NEAR(ringA.drawn().x, 247.5f, 0.5f);
    EXPECT_NEAR(ringB.drawn().x, 131.0f, 0.5f);
    EXPECT_NEAR(ringA.drawn().targetX, ringA.drawn().x, 0.5f);
    EXPECT_GT(ringA.drawn().opacity, 0.9f);
    EXPECT_GT(ringB.drawn().opacity, 0.9f);
    EXPECT_GT(ringA.drawn().rel2, 0.5f);

    // Two seconds of silence: the meters fall to rest and the rings fade out on their markers.
    for (int b = 0; b < 375; ++b)
        rig.block([](int64_t) { return 0.0f; });
    EXPECT_LT(s.mAOutputMeter->model().mCurrentLevel, -90.0f);
    EXPECT_LT(s.mBOutputMeter->model().mCurrentLevel, -90.0f);
    EXPECT_LT(ringA.drawn().opacity, 0.05f);
    EXPECT_LT(s.mAOutputMeter->model().mDisplayValue, 0.01f);

    // An impulse: each meter's target jumps in the block where the line's delay brings it back.
    const int64_t at = rig.sample;
    int64_t arrivedA = -1, arrivedB = -1;
    float peakA = -96.0f, peakB = -96.0f;
    for (int b = 0; b < 120; ++b)
    {
        rig.block([at](int64_t n) { return n == at ? 1.0f : 0.0f; });
        const float a = s.mAOutputMeter->model().mTargetLevel, bl = s.mBOutputMeter->model().mTargetLevel;
        if (arrivedA < 0 && a > -40.0f)
            arrivedA = rig.sample - kBlock - at;
        if (arrivedB < 0 && bl > -40.0f)
            arrivedB = rig.sample - kBlock - at;
        peakA = std::max(peakA, a);
        peakB = std::max(peakB, bl);
    }
    // 24000 samples lie in the block starting at 23808; 12000 in the one starting at 11776.
    EXPECT_EQ(arrivedA, 23808);
    EXPECT_EQ(arrivedB, 11776);
    EXPECT_NEAR(peakA, 0.0f, 1.0f);
    EXPECT_NEAR(peakB, 0.0f, 1.0f);
}
