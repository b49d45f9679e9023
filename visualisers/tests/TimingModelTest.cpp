// The delay-timing numbers: snapping, quantisation towards the enabled notes, the B sync target,
// the marker point and the note lines' places.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "productdef/WYValueCurves.h"
#include "visualisers/DelayTimingModel.h"

namespace {

// Sets every value the model reads: time setting in thousandths, quantisation 0..1, the switches
// on whose note lengths are listed, sync 0..1 for B.
void setAll(QZVDelayTimingModel& m, float time, float q, const std::vector<float>& on, float sync = 0.0f)
{
    m.setParameterValue(m.timeIndex(), plainToNormalised(m.timeIndex(), time));
    m.setParameterValue(m.quantIndex(), q);
    for (const auto& [key, note] : m.notes())
    {
        bool enabled = false;
        for (float v : on)
            enabled = enabled || std::fabs(v - noteValueThousandths(note)) < 0.01f;
        m.setParameterValue(key, enabled ? 1.0f : 0.0f);
    }
    m.setParameterValue(0, 1.0f);
    m.setParameterValue(m.isB() ? 6 : 1, 1.0f);
    if (m.isB())
        m.setParameterValue(5, sync);
}

} // namespace

TEST(TimingModel, GridQuantisationGoesToTheNearestAndTiesToTheShorter)
{
    const std::vector<float> grid = {250.0f, 500.0f, 1000.0f};
    const struct
    {
        float snapped, q, expect;
    } cases[] = {{300.0f, 1.0f, 250.0f}, {375.0f, 1.0f, 250.0f} /* midpoint: shorter */, {376.0f, 1.0f, 500.0f},
                 {900.0f, 1.0f, 1000.0f}, {700.0f, 0.5f, 600.0f}, {125.0f, 1.0f, 250.0f}, {300.0f, 0.0f, 300.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(quantiseTowardsGrid(c.snapped, grid, c.q), c.expect, 1e-3) << c.snapped << " q " << c.q;
    EXPECT_EQ(quantiseTowardsGrid(333.0f, {}, 1.0f), 333.0f);
    EXPECT_EQ(quantiseTowardsGrid(333.0f, {500.0f}, 1.0f), 500.0f);
}

TEST(TimingModel, QuantisedTimesOfTheLines)
{
    const struct
    {
        float time, q;
        std::vector<float> on;
        float expect;
    } cases[] = {
        {700.0f, 0.5f, {666.667f, 750.0f}, 683.333f},     // below the 708.33 midpoint
        {720.0f, 0.5f, {666.667f, 750.0f}, 735.0f},       // above it
        {437.0f, 1.0f, {500.0f}, 500.0f},                 // only the eighth: always 500 at q 1
        {990.0f, 1.0f, {500.0f}, 500.0f},
        {437.0f, 0.8f, {}, 437.0f},                       // nothing on: the snapped time
        {437.0f, 0.0f, {250.0f, 500.0f}, 437.0f},
        {312.3f, 1.0f, {125.0f, 1000.0f}, 125.0f},        // snapped to 312.3 first (grid of 0.1)
    };
    for (bool b : {false, true})
        for (const auto& c : cases)
        {
            QZVDelayTimingModel m(b);
            setAll(m, c.time, c.q, c.on);
            EXPECT_NEAR(m.updateTiming(true, 0.0f), c.expect, 0.01f) << (b ? "B " : "A ") << c.time;
            EXPECT_NEAR(m.snappedTime(), c.time, 0.01f);
        }
}

TEST(TimingModel, ValuesReportChangesAndUnsetValuesThrow)
{
    QZVDelayTimingModel a(false);
    EXPECT_THROW(a.updateTiming(true, 0.0f), std::runtime_error);
    try
    {
        a.updateTiming(true, 0.0f);
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "QZVChecked: value not valid");
    }
    EXPECT_TRUE(a.setParameterValue(3, 0.4f));
    EXPECT_FALSE(a.setParameterValue(3, 0.4f)) << "the same value is no change";
    EXPECT_TRUE(a.setParameterValue(3, 0.5f));
    EXPECT_FALSE(a.setParameterValue(8, 0.5f)) << "B's quantisation is not A's";
    EXPECT_FALSE(a.setParameterValue(59, 1.0f));
    EXPECT_TRUE(a.setParameterValue(58, 1.0f));
    QZVDelayTimingModel b(true);
    EXPECT_TRUE(b.setParameterValue(5, 0.0f)) << "B keeps the sync amount";
    EXPECT_FALSE(a.setParameterValue(5, 0.0f));
    // Without a change the stored time comes back at once, set or not.
    EXPECT_EQ(a.updateTiming(false, 0.0f), 0.0f);
}

TEST(TimingModel, SyncTargetMovesFromATowardsB)
{
    const struct
    {
        float sync, expect;
    } cases[] = {{0.0f, 250.0f}, {1.0f, 750.0f}, {0.5f, 500.0f}, {0.25f, 375.0f}};
    for (const auto& c : cases)
    {
        QZVDelayTimingModel b(true);
        setAll(b, 750.0f, 0.0f, {}, c.sync);
        b.updateTiming(true, 250.0f);
        EXPECT_NEAR(b.syncTarget(), c.expect, 1e-3) << c.sync;
    }
}

TEST(TimingModel, MarkerPointOnTheTrack)
{
    // Track 14.5 .. 247.5, centre y 39; the marker rises to y 20 at full quantisation.
    const struct
    {
        float time, q, x, y;
    } cases[] = {{125.0f, 0.0f, 14.5f, 39.0f},   {1000.0f, 1.0f, 247.5f, 20.0f},
                 {500.0f, 0.5f, 14.5f + 233.0f * 0.5f, 29.5f}};
    for (const auto& c : cases)
    {
        QZVDelayTimingModel a(false);
        setAll(a, c.time, c.q, {});
        a.updateTiming(true, 0.0f);
        const auto p = a.markerPoint();
        EXPECT_NEAR(p.x, c.x, 0.05f) << c.time;
        EXPECT_NEAR(p.y, c.y, 1e-4) << c.time;
    }
    // B aims at its sync target, not its own time.
    QZVDelayTimingModel b(true);
    setAll(b, 1000.0f, 0.0f, {}, 0.0f);
    b.updateTiming(true, 125.0f);
    EXPECT_NEAR(b.markerPoint().x, 14.5f, 1e-3);
}

TEST(TimingModel, NoteLinesStartOnTheTrackAndBendToTheirSwitches)
{
    QZVDelayTimingModel a(false);
    setAll(a, 500.0f, 0.0f, {500.0f});
    const auto lines = a.noteLines(262.0f);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front().switchIndex, 49);
    EXPECT_NEAR(lines.front().xNote, 14.5f, 1e-4);
    EXPECT_EQ(lines.front().xEnd, lines.front().xNote);
    EXPECT_NEAR(lines.back().xNote, 247.5f, 1e-3);
    EXPECT_EQ(lines.back().xEnd, lines.back().xNote);
    // The eighth: half way along the curve (500 is the curve's midpoint) and bent to its switch,
    // whose centre is 220 + 13 - 64 = 169 in element pixels.
    EXPECT_EQ(lines[6].switchIndex, 55);
    EXPECT_NEAR(lines[6].xNote, 14.5f + 0.5f * 233.0f, 0.05f);
    EXPECT_FLOAT_EQ(lines[6].xEnd, 169.0f);
    EXPECT_EQ(lines[6].value, 1.0f);
    EXPECT_EQ(lines[5].value, 0.0f);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].xNote, lines[i - 1].xNote);
}
