#pragma once

// A value the engine follows between blocks, with the marks its users test: changed since the
// marks were last cleared, the direction of the last change, and whether the next value is to be
// taken as it is (after construction or reset) instead of ramped to.
struct TrackedValue
{
    float value = 0.0f;
    float previous = 0.0f;
    bool changed = false;
    bool takeAsIs = false;
    bool rising = false;
    bool falling = false;

    // Records a new value and its direction; an equal value changes nothing.
    void set(float v)
    {
        if (v == value)
            return;
        rising = v > value;
        falling = v < value;
        previous = value;
        value = v;
        changed = true;
    }
    // Takes v with no direction: a jump, not a change to ramp along.
    void take(float v)
    {
        value = previous = v;
        changed = true;
    }
    void clearMarks()
    {
        changed = rising = falling = false;
        previous = value;
    }
};
