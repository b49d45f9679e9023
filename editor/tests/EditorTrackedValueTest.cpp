// The host tempo the tick follows: the first value is taken as it is, later ones record which
// way they went until the tick has seen them.

#include <gtest/gtest.h>

#include <vector>

#include "editor/WYNAudioProcessorEditor.h"

namespace
{

using Tracked = WYNAudioProcessorEditor::TrackedDouble;

struct TrackedCase
{
    const char* name;
    std::vector<double> setsBeforeTick; // after a first value of 120 has been seen
    bool changed;
    bool rising;
    bool falling;
    double value;
};

TEST(EditorTrackedValue, ChangesWithinOneTickKeepEveryDirectionTheyWent)
{
    const TrackedCase cases[] = {
        {"no change", {}, false, false, false, 120.0},
        {"same value again", {120.0}, false, false, false, 120.0},
        {"up", {130.0}, true, true, false, 130.0},
        {"down", {90.0}, true, false, true, 90.0},
        // Up, then down before the tick looked: both directions are still known.
        {"up then down", {130.0, 125.0}, true, true, true, 125.0},
        {"down then up past the start", {100.0, 140.0}, true, true, true, 140.0},
        {"up twice", {125.0, 128.0}, true, true, false, 128.0},
    };
    for (const TrackedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tracked t;
        t.set(120.0);
        EXPECT_TRUE(t.changed);
        EXPECT_FALSE(t.rising || t.falling);
        t.settle();
        for (const double v : c.setsBeforeTick)
            t.set(v);
        EXPECT_EQ(t.changed, c.changed);
        EXPECT_EQ(t.rising, c.rising);
        EXPECT_EQ(t.falling, c.falling);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.previous, 120.0);
        // The tick's end clears the marks and makes the value the one last seen.
        t.settle();
        EXPECT_FALSE(t.changed || t.rising || t.falling);
        EXPECT_EQ(t.previous, c.value);
    }
}

} // namespace
