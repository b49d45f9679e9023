#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "processor/QZVChecked.h"
#include "productdef/WYQuantizeNoteValues.h"

// The numbers behind a delay-timing picture: the line's time setting snapped to its grid, pulled
// towards the nearest enabled note value by the quantisation amount, and (line B) the time the
// A/B sync aims at; plus where each of them sits on the time control's track. Values arrive as
// normalised parameter values, only when they change; the times come from the rule the engine
// plays (productdef/WYDelayTimeRule.h), on the plain values the engine receives.
class QZVDelayTimingModel
{
public:
    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    // One note's line: its place on the track and where it bends to (its switch's centre).
    struct NoteLine
    {
        int switchIndex = 0;
        float xNote = 0.0f;
        float xEnd = 0.0f;
        float value = 0.0f; // the switch's normalised value
    };

    explicit QZVDelayTimingModel(bool isB);

    // Stores a value the model keeps and answers whether it changed; other indices answer false.
    bool setParameterValue(int index, float normalised);

    // Recomputes when changed is set and returns the quantised time (thousandths of a beat).
    // `other` is line A's quantised time (used by B for the sync target). Throws
    // std::runtime_error("QZVChecked: value not valid") while a needed value was never set.
    float updateTiming(bool changed, float other);

    // Where the marker aims, in element pixels of the shared time-control rectangle.
    Point markerPoint() const;

    // The marker's geometry for drawing: centre of the track, the raised y of the quantisation,
    // and the x of the snapped, quantised and sync times.
    float trackCentreY() const;
    float quantisedY() const;
    float xOfTime(float thousandths) const;

    // The ten note lines in key order, for an element of width `width`.
    std::vector<NoteLine> noteLines(float width) const;

    bool isB() const noexcept { return mIsB; }
    int timeIndex() const noexcept { return mTimeIndex; }
    int quantIndex() const noexcept { return mQuantIndex; }
    const WYNoteValueTable& notes() const noexcept { return *mNotes; }
    float snappedTime() const noexcept { return mSnapped; }
    float quantisedTime() const noexcept { return mQuantised; }
    float syncTarget() const noexcept { return mSyncTarget; }
    float value(int index) const { return mValues.at(index).get(); }

private:
    bool mIsB;
    int mTimeIndex;
    int mQuantIndex;
    const WYNoteValueTable* mNotes;
    std::map<int, QZVChecked<float>> mValues;
    float mSnapped = 0.0f;
    float mQuantised = 0.0f;
    float mSyncTarget = 0.0f;
};

// Pulls `snapped` towards the nearest value of the ascending grid (at most ten values) by q (0..1);
// a time exactly between two notes goes to the shorter one. An empty grid leaves it alone. The
// engine's rule (wy_delay_time::quantisedLineTime) with the amount as a fraction.
float quantiseTowardsGrid(float snapped, const std::vector<float>& grid, float q) noexcept;
