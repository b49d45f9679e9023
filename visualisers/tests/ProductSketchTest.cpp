// The product sketch: its eight elements in drawing order, the meter subscriptions and what they
// deliver, the per-frame feed of the timing, delay and filter pictures, and the pictures as drawn
// (pixel probes on the whole 902 x 360 sketch, PNGs in light and dark).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "visualisers/DelayReadoutText.h"
#include "visualisers/FilterBand.h"
#include "visualisers/tests/ProductSketchSupport.h"

namespace pst = product_sketch_test;
namespace gfx = qzv::gfx;

namespace {

WYSketchAudioParams settings48k()
{
    WYSketchAudioParams p;
    p.mDSPBlockSize = 256;
    p.mHostBlockSize = 256;
    p.mDSPSampleRate = 48000.0;
    p.mHostSampleRate = 48000.0;
    p.mInputChannels = p.mOutputChannels = 2;
    return p;
}

struct Rig
{
    explicit Rig(bool withChannel)
        : meters(withChannel ? std::make_shared<MeterMessaging>(8) : nullptr),
          sketch(WYNSketchAbstract::Config{}, settings48k(), meters)
    {
        if (meters)
            meters->open();
        pst::defaultValues(pairs);
    }

    void push(uint32_t id, uint32_t sub, const std::vector<float>& values)
    {
        const float* data = values.data();
        const uint32_t n = uint32_t(values.size());
        meters->pushBlock(id, sub, data, n);
    }

    void frame(bool valuesChanged = true)
    {
        sketch.updateParameterValues(valuesChanged, pairs);
        if (meters)
            meters->dispatch();
        pst::frame(sketch);
    }

    std::shared_ptr<MeterMessaging> meters;
    QZV0052WYNSketch sketch;
    WYNSketchValuePairs pairs{};
};

std::vector<float> tone(float amplitude, uint32_t n = 256)
{
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(0.0575f * float(i));
    v[n / 2] = amplitude; // the peak exactly
    return v;
}

} // namespace

TEST(ProductSketch, EightElementsInDrawingOrderWhateverTheCreationOrder)
{
    Rig rig(false);
    const std::vector<int> expected = {2, 4, 5, 6, 7, 1, 3, 0};
    ASSERT_EQ(rig.sketch.mElements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rig.sketch.mElements[i]->mId, expected[i]) << i;
    const std::vector<int> orders = {-10000, -10000, -1000, 0, 0, 5, 5, 10};
    for (size_t i = 0; i < orders.size(); ++i)
        EXPECT_EQ(rig.sketch.mElements[i]->mDrawOrder, orders[i]);
    // The member, the list: two references each without a channel.
    EXPECT_EQ(rig.sketch.mAOutputMeter.use_count(), 2);
}

TEST(ProductSketch, MetersAreRecolouredToTheirRow)
{
    Rig rig(false);
    for (auto* m : {rig.sketch.mAOutputMeter.get(), rig.sketch.mBOutputMeter.get()})
    {
        const auto& model = m->model();
        EXPECT_EQ(model.mLightColours.low, colourFrom255(204, 204, 204, 1.0f));
        EXPECT_EQ(model.mLightColours.high, colourFrom255(204, 204, 204, 1.0f));
        EXPECT_EQ(model.mDarkColours.low, colourFrom255(76, 76, 76, 1.0f));
        EXPECT_EQ(model.mDarkColours.high, colourFrom255(76, 76, 76, 1.0f));
        EXPECT_EQ(model.mLightColours.clip, (QZVColourF{1, 0, 0, 0.5f}));
        EXPECT_EQ(model.mDarkColours.clip, (QZVColourF{1, 0, 0, 0.5f}));
    }
}

TEST(ProductSketch, WithoutAChannelTheParameterPicturesStillFollow)
{
    Rig rig(false);
    pst::setPlain(rig.pairs, {{2, 700.0f}, {3, 50.0f}, {56, 1.0f}, {57, 1.0f}});
    rig.frame();
    EXPECT_NEAR(rig.sketch.mDelayTimingA->model().quantisedTime(), 683.333f, 0.01f);
    // Default B: 500 with 100 % quantisation and no note on.
    EXPECT_NEAR(rig.sketch.mDelayTimingB->model().quantisedTime(), 500.0f, 1e-3);
    const auto band = rig.sketch.mFilterViz->band();
    const auto expect = filterBandEdges(25.0f, 500.0f);
    EXPECT_FLOAT_EQ(band.low, expect.low);
    EXPECT_FLOAT_EQ(band.high, expect.high);
    // The delay pictures aim at the timing markers.
    for (const auto& [viz, timing] : {std::pair{rig.sketch.mDelayVizA, rig.sketch.mDelayTimingA},
                                      std::pair{rig.sketch.mDelayVizB, rig.sketch.mDelayTimingB}})
    {
        EXPECT_EQ(viz->model().target().x, timing->markerPoint().x);
        EXPECT_EQ(viz->model().target().y, timing->markerPoint().y);
    }
    // A parameter that changed nowhere reaches no timing element; the cached time still answers.
    rig.frame(false);
    EXPECT_NEAR(rig.sketch.mDelayTimingA->model().quantisedTime(), 683.333f, 0.01f);
}

TEST(ProductSketch, FocusedControlUsesTheSmoothedValueExceptForTimesSwitchesAndNotes)
{
    const struct
    {
        int index;
        bool smoothed;
    } cases[] = {{0, false}, {1, false}, {2, false}, {6, false}, {7, false}, {49, false}, {68, false},
                 {3, true},  {5, true},  {8, true},  {30, true}, {69, true}, {48, true}};
    for (const auto& c : cases)
        EXPECT_EQ(followsSmoothedValueWhenFocused(c.index), c.smoothed) << c.index;

    // With focus on "A: Quantization" the timing follows its smoothed value mid-fade.
    Rig rig(false);
    pst::setPlain(rig.pairs, {{2, 700.0f}, {56, 1.0f}, {3, 0.0f}});
    rig.frame();
    rig.sketch.mFocusedParameter = 3;
    rig.sketch.mCurrentPlain[3] = 100.0f;
    rig.sketch.mSmoothedPlain[3] = 50.0f;
    rig.sketch.mCurrentChanged[3] = rig.sketch.mSmoothedChanged[3] = true;
    pst::frame(rig.sketch);
    EXPECT_NEAR(rig.sketch.mDelayTimingA->model().quantisedTime(), 700.0f + 0.5f * (666.6667f - 700.0f), 0.01f);
    // Focus on "A: Time": the current value, never the smoothed one.
    rig.sketch.mFocusedParameter = 2;
    rig.sketch.mCurrentPlain[2] = 800.0f;
    rig.sketch.mSmoothedPlain[2] = 600.0f;
    rig.sketch.mCurrentChanged[2] = rig.sketch.mSmoothedChanged[2] = true;
    pst::frame(rig.sketch);
    EXPECT_NEAR(rig.sketch.mDelayTimingA->model().snappedTime(), 800.0f, 0.01f);
}

TEST(ProductSketch, SubscriptionsDeliverEachRecordToItsElement)
{
    Rig rig(true);
    EXPECT_TRUE(rig.meters->isActive());
    // Member, list and handler hold each live element.
    EXPECT_EQ(rig.sketch.mAOutputMeter.use_count(), 3);
    EXPECT_EQ(rig.sketch.mDelayTimesReadout.use_count(), 3);
    EXPECT_EQ(rig.sketch.mFilterViz.use_count(), 2);

    rig.push(0, 0, {350.0f, 1250.0f});
    rig.push(2, 0, {62.5f, 500.0f, 250.0f});
    rig.push(6, 0, tone(0.5f));
    rig.push(7, 0, tone(1.0f));
    for (int i = 0; i < 4; ++i)
        rig.push(2, 1, tone(0.25f));
    rig.frame();
    EXPECT_EQ(rig.sketch.mDelayTimesReadout->timeA(), 350.0f);
    EXPECT_EQ(rig.sketch.mDelayTimesReadout->timeB(), 1250.0f);
    EXPECT_NEAR(rig.sketch.mAOutputMeter->model().mTargetLevel, -6.0206f, 1e-3);
    EXPECT_NEAR(rig.sketch.mBOutputMeter->model().mTargetLevel, 0.0f, 1e-4);
    EXPECT_TRUE(rig.sketch.mDelayVizA->model().dataArrived());
    EXPECT_TRUE(rig.sketch.mDelayVizA->model().hasDrawn());
    EXPECT_NEAR(rig.sketch.mDelayVizA->model().drawn().x, 131.0f, 0.05f);
    EXPECT_FALSE(rig.sketch.mDelayVizB->model().dataArrived()) << "B got nothing";
    // Record sizes follow the audio settings: a block of the DSP block size arrives whole.
    EXPECT_EQ(rig.sketch.mDelayVizA->model().ringSize(), 1792u);
}

TEST(ProductSketch, ResetReturnsTheLivePicturesToRest)
{
    Rig rig(true);
    rig.push(0, 0, {350.0f, 1250.0f});
    rig.push(6, 0, tone(1.0f));
    rig.frame();
    rig.sketch.resetVisualisers();
    EXPECT_EQ(rig.sketch.mDelayTimesReadout->timeA(), 0.0f);
    EXPECT_EQ(rig.sketch.mAOutputMeter->model().mCurrentLevel, -96.0f);
}

TEST(ProductSketch, DrawnSketchShowsMeterBarsAtTheirLevelsInLightAndDark)
{
    Rig rig(true);
    pst::setPlain(rig.pairs, {{2, 700.0f}, {3, 60.0f}, {56, 1.0f}, {57, 1.0f}, {55, 1.0f}, {5, 40.0f},
                              {29, 60.0f}, {30, 2000.0f}});
    // Meter A at -6.02 dBFS, meter B at -24 dB (32.33 % of the 82-pixel track), long enough for
    // the 10 ms attack to settle; the delay rings at their lines' times with a signal.
    for (int f = 0; f < 40; ++f)
    {
        rig.push(0, 0, {350.0f, 187.5f});
        rig.push(2, 0, {62.5f, 500.0f, 350.0f});
        rig.push(4, 0, {62.5f, 500.0f, 187.5f});
        for (int b = 0; b < 3; ++b)
        {
            rig.push(6, 0, tone(0.5f));
            rig.push(7, 0, tone(0.0631f));
            rig.push(2, 1, tone(0.3f));
            rig.push(4, 1, tone(0.05f));
        }
        rig.frame(f == 0);
    }
    const float levelA = 20.0f * std::log10(0.5f);
    ASSERT_NEAR(rig.sketch.mAOutputMeter->model().mCurrentLevel, levelA, 1e-3);
    ASSERT_NEAR(rig.sketch.mAOutputMeter->model().mDisplayValue, plainToNormalised(37, levelA), 1e-4);
    const int heightA = int(82.0f * plainToNormalised(37, levelA)); // whole pixels of the bar
    ASSERT_NEAR(rig.sketch.mBOutputMeter->model().mDisplayValue, 0.3233f, 2e-3);

    for (bool dark : {false, true})
    {
        const auto surface = pst::drawSketch(rig.sketch, dark);
        ASSERT_TRUE(surface->writePng(pst::pngPath(dark ? "product_sketch_dark.png" : "product_sketch_light.png")));
        const gfx::Color bar = dark ? 0xFF4C4C4Cu : 0xFFCCCCCCu;
        // Meter A: element at (650, 131); the bar spans x 24..32 and rises from y 99.
        const int ax = 650 + 28;
        const int bx = 846 + 28;
        const int bottom = 131 + 99;
        EXPECT_EQ(surface->getPixel(ax, bottom - 2), bar);
        EXPECT_EQ(surface->getPixel(ax, bottom - heightA), bar) << "the bar's top row";
        EXPECT_NE(surface->getPixel(ax, bottom - heightA - 2), bar) << "above it";
        EXPECT_NE(surface->getPixel(650 + 22, bottom - 10), bar) << "left of the 8-pixel bar";
        EXPECT_NE(surface->getPixel(650 + 33, bottom - 10), bar) << "right of it";
        // Meter B: 27.5 pixels.
        EXPECT_EQ(surface->getPixel(bx, bottom - 26), bar);
        EXPECT_NE(surface->getPixel(bx, bottom - 30), bar);
        // The filter band at 60 % around 2 kHz: drawn inside it, absent near its ends.
        const auto band = rig.sketch.mFilterViz->band();
        const int mid = int(228 + 101 - (band.low + band.high) * 0.5f * 101);
        EXPECT_NE(surface->getPixel(640, mid), surface->getPixel(640, 228 + 100));
        // The readout has ink in A's box and B's box, and none between.
        int inkA = 0, inkB = 0, inkBetween = 0;
        const gfx::Color bg = surface->getPixel(1, 1);
        for (int y = 0; y < 13; ++y)
            for (int x = 4; x < 60; ++x)
            {
                inkA += surface->getPixel(x, 90 + 8 + y) != bg;
                inkB += surface->getPixel(x, 90 + 152 + y) != bg;
                inkBetween += surface->getPixel(x, 90 + 60 + y) != bg;
            }
        EXPECT_GT(inkA, 20);
        EXPECT_GT(inkB, 20);
        EXPECT_EQ(inkBetween, 0);
    }
}
