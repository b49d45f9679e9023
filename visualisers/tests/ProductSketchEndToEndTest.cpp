// The product sketch fed by the real engine through the real processor: a tone and then an impulse
// run through both delay lines; the meter records, drained as the render thread drains them, move
// the level meters, the delay-time readout and the delay rings.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "processor/plugin/WYNAudioProcessor.h"
#include "visualisers/DelayReadoutText.h"
#include "visualisers/tests/ProductSketchSupport.h"

namespace pst = product_sketch_test;

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

// The processor with both lines at known times (a 500 ms beat: A on the quarter, 500 ms, B on the
// eighth, 250 ms, its own time: A/B sync at 100 %), no quantisation, and nothing in the loop that changes a level: no feedback,
// tape, filter, spring or glide.
struct EngineRig
{
    EngineRig()
    {
        const std::pair<int, float> plain[] = {{9, 2.0f},  {11, 500.0f}, {12, 2.0f},  {2, 1000.0f}, {3, 0.0f},
                                               {7, 500.0f}, {8, 0.0f},   {16, 0.0f},  {23, 0.0f},   {28, 0.0f},
                                               {44, 0.0f},  {41, 0.0f},  {18, 100.0f}, {15, 0.0f}, {5, 100.0f}};
        for (const auto& [index, value] : plain)
            processor.getParameterByIndex(index)->setValue(plainToNormalised(index, value));
        processor.prepareToPlay(kRate, kBlock);
        const auto* ui = processor.readAudioParamsForRender();
        channel = ui->mMeters.lock();
        settings.mDSPBlockSize = ui->mDSPBlockSize;
        settings.mHostBlockSize = uint32_t(ui->mHostBlockSize);
        settings.mDSPSampleRate = ui->mDSPSampleRate;
        settings.mHostSampleRate = ui->mHostSampleRate;
        settings.mInputChannels = ui->mInputChannels;
        settings.mOutputChannels = ui->mOutputChannels;
        settings.mLatency = ui->mLatency;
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

    // One block of the input function of the running sample index; the meter records are drained
    // after every block and a frame runs every third block (768 samples, about a 60 Hz frame).
    template <typename Fn>
    void block(Fn&& input)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            const float x = input(sample + i);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        sample += kBlock;
        channel->dispatch();
        if (++blocks % 3 == 0)
        {
            sketch->updateParameterValues(false, pairs);
            pst::frame(*sketch);
        }
    }

    WYNAudioProcessor processor;
    std::shared_ptr<MeterMessaging> channel;
    WYSketchAudioParams settings;
    std::unique_ptr<QZV0052WYNSketch> sketch;
    WYNSketchValuePairs pairs{};
    int64_t sample = 0;
    int64_t blocks = 0;
};

float tone(int64_t n) { return 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * float(n) / float(kRate)); }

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
