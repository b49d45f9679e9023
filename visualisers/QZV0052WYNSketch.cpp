/*
 * Builds the editor's pictures and joins them to their two sources. Meter records reach the
 * elements directly through the handlers set up in subscribe, while parameter values are read from
 * the base's current and smoothed lists in update, once per frame. Within update the order
 * matters: line A's time is settled before line B's, which depends on it, and the marker points
 * are read after both.
 */
#include "visualisers/QZV0052WYNSketch.h"

#include <array>
#include <cmath>

#include "engine/EngineParameters.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYValueCurves.h"
#include "productdef/generated/WYParameterIndices.h"
#include "visualisers/FilterBand.h"

namespace {

constexpr int kFilterAmount = wy_parameter::kFilterAmount;
constexpr int kFilterFreq = wy_parameter::kFilterFreq;

} // namespace

bool followsSmoothedValueWhenFocused(int index) noexcept
{
    switch (index)
    {
    case 0: case 1: case 2: case 6: case 7:
        return false;
    default:
        // Indices 49 to 68 are excluded as a block, both ends included, so 48 and 69 follow the
        // smoothed value.
        return index < 49 || index > 68;
    }
}

QZV0052WYNSketch::QZV0052WYNSketch(const Config& config, const WYSketchAudioParams& settings,
                                   const std::shared_ptr<MeterMessaging>& meters)
    : WYNSketchAbstract(config), mHostBpm(double(dspParameterSpecs.at(engine_parameter::kTempoBpm).defaultValue))
{
    // The ids select the layout rows, and the delay pictures and level meters reuse theirs as
    // meter ids in subscribe; the two places must agree, or an element would receive another's
    // records.
    mDelayVizA = std::make_shared<QZV0052DelayViz>(2, settings);
    mDelayVizB = std::make_shared<QZV0052DelayViz>(4, settings);
    mDelayTimingA = std::make_shared<QZV0052DelayTimingSketch>(1);
    mDelayTimingB = std::make_shared<QZV0052DelayTimingSketch>(3);
    mAOutputMeter = std::make_shared<QZVLevelMeter>(6, 0);
    mBOutputMeter = std::make_shared<QZVLevelMeter>(7, 0);
    mDelayTimesReadout = std::make_shared<QZV0052DelayNumericMeter>();
    mFilterViz = std::make_shared<QZV0052FilterSketch>();

    // The meters take the colour of their row, opaque, for both ends of the bar; clipping shows
    // in the light theme's red.
    const WYSketchSpec& row = sketchSpecs.at(6);
    for (auto* meter : {mAOutputMeter.get(), mBOutputMeter.get()})
    {
        auto& m = meter->model();
        m.mLightColours.low = m.mLightColours.high = colourFrom(row.mColour, 1.0f);
        m.mDarkColours.low = m.mDarkColours.high = colourFrom(row.mDarkColour, 1.0f);
        m.mLightColours.clip = m.mDarkColours.clip = {1.0f, 0.0f, 0.0f, 0.5f};
    }

    addElement(mDelayVizA);
    addElement(mDelayVizB);
    addElement(mDelayTimingA);
    addElement(mDelayTimingB);
    addElement(mAOutputMeter);
    addElement(mBOutputMeter);
    addElement(mDelayTimesReadout);
    addElement(mFilterViz);

    // This has to follow the construction of the elements, because the handlers copy the shared
    // pointers as they are at this moment.
    if (meters)
        subscribe(*meters, settings);
}

QZV0052WYNSketch::~QZV0052WYNSketch()
{
    // These drop this object's references, last built first. A handler that is still subscribed
    // keeps its own reference and so its element.
    mFilterViz.reset();
    mDelayTimesReadout.reset();
    mBOutputMeter.reset();
    mAOutputMeter.reset();
    mDelayTimingB.reset();
    mDelayTimingA.reset();
    mDelayVizB.reset();
    mDelayVizA.reset();
}

void QZV0052WYNSketch::setHostTempo(double tempoBpm)
{
    // A tempo that is not one leaves the last that was, as the engine does.
    if (std::isfinite(tempoBpm) && tempoBpm > 0.0)
        mHostBpm = tempoBpm;
}

void QZV0052WYNSketch::subscribe(MeterMessaging& meters, const WYSketchAudioParams& settings)
{
    // Each handler holds its element, so a picture lives as long as the channel may call it.
    const uint32_t three = 3, two = 2;
    const uint32_t block = settings.mDSPBlockSize;
    const auto viz = [&](uint32_t id, const std::shared_ptr<QZV0052DelayViz>& e) {
        // Sub id 0 delivers the three time values and sub id 1 a block of samples, so each delay
        // picture needs two subscriptions under one id.
        meters.subscribe(id, 0, [e](const MeterData& d) { e->onMeterValues(d); }, three);
        meters.subscribe(id, 1, [e](const MeterData& d) { e->onMeterBlock(d); }, block);
    };
    viz(2, mDelayVizA);
    viz(4, mDelayVizB);
    // The init-capture copies the shared pointer into the handler, which therefore does not depend
    // on the loop's temporary pairs.
    for (const auto& [id, meter] : {std::pair{6u, mAOutputMeter}, std::pair{7u, mBOutputMeter}})
        meters.subscribe(id, 0, [e = meter](const MeterData& d) { e->onMeterData(d); }, block);
    meters.subscribe(0, 0, [e = mDelayTimesReadout](const MeterData& d) { e->onMeterData(d); }, two);
}

void QZV0052WYNSketch::update(float)
{
    bool changedA = false, changedB = false;
    for (int i = 0; i < kParameterCount; ++i)
    {
        // Either flag is enough, since the choice between current and smoothed value is made
        // below; a parameter with neither raised keeps what the models already hold.
        if (!*mCurrentValues[size_t(i)].mChanged && !*mSmoothedValues[size_t(i)].mChanged)
            continue;
        // The focused parameter is shown at its smoothed value, so the picture moves along with
        // it; the others jump to their current value.
        const bool smoothed = i == mFocusedParameter && followsSmoothedValueWhenFocused(i);
        const float plain = *(smoothed ? mSmoothedValues : mCurrentValues)[size_t(i)].mValue;
        const float normalised = plainToNormalised(i, plain);
        // The setter stands on the left of the || so that it runs for every changed parameter. The
        // other way round, the first change would short-circuit the rest and their values would be
        // lost.
        changedA = mDelayTimingA->setParameterValue(i, normalised) || changedA;
        changedB = mDelayTimingB->setParameterValue(i, normalised) || changedB;
    }
    const float quantisedA = mDelayTimingA->updateTiming(changedA, 0.0f);
    // Line B takes A's quantised time as input, so a change in A alone must recompute B as well.
    const float quantisedB = mDelayTimingB->updateTiming(changedA || changedB, quantisedA);

    // The marker points follow from the timing just computed; read earlier, they would send the
    // rings to the last frame's position.
    const auto a = mDelayTimingA->markerPoint();
    mDelayVizA->setTargetPoint(a.x, a.y);
    const auto b = mDelayTimingB->markerPoint();
    mDelayVizB->setTargetPoint(b.x, b.y);

    // Until the audio thread reports the times it plays, the readout shows the ones the parameters set.
    if (!mDelayTimesReadout->hasReportedTimes())
    {
        // The whole set is gathered, not just the changed values, because the times are derived
        // from the full parameter array and the host tempo, which can change with no parameter
        // moving.
        std::array<float, kParameterCount> plain{};
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = *mCurrentValues[i].mValue;
        mDelayTimesReadout->showSetTimes(timesFromSettings(quantisedA, quantisedB, plain.data(), mHostBpm));
    }

    // The band depends on both values, so a change in either recomputes it from the pair.
    if (*mSmoothedValues[kFilterAmount].mChanged || *mSmoothedValues[kFilterFreq].mChanged)
        mFilterViz->setBand(filterBandEdges(*mSmoothedValues[kFilterAmount].mValue, *mSmoothedValues[kFilterFreq].mValue));
}
