#pragma once

#include <array>
#include <cstdint>

// The rule that turns the two lines' time settings into the times they play, in thousandths of a
// beat: the quantisation towards the enabled note values, and line B's A/B time sync. The engine
// plays these times and the delay-timing pictures draw them, both through these functions, so the
// picture cannot drift from the sound. Values are the parameters' plain values (on their grid, as
// the engine receives them). Nothing here allocates; the engine calls it on the audio thread.
namespace wy_delay_time {

// The note values whose switch is on, ascending, in thousandths of a beat (at most the ten of a
// line's table).
struct EnabledNoteValues
{
    std::array<float, 10> values{};
    uint32_t count = 0;

    void add(float thousandths) noexcept
    {
        if (count < values.size())
            values[count++] = thousandths;
    }
};

// A line time pulled by amountPercent (0..100) towards the nearest enabled note value; a time
// exactly halfway between two values goes to the shorter one. An amount of 0 (or not a number) or
// no enabled value leaves the time as it is.
inline float quantisedLineTime(float time, float amountPercent, const EnabledNoteValues& notes) noexcept
{
    if (!(amountPercent > 0.0f) || notes.count == 0)
        return time;
    float chosen = notes.values[notes.count - 1];
    for (uint32_t j = 0; j + 1 < notes.count; ++j)
    {
        const float lower = notes.values[j];
        const float upper = notes.values[j + 1];
        // <= : a time on the midpoint takes the shorter value.
        if (time <= lower + (upper - lower) * 0.5f)
        {
            chosen = lower;
            break;
        }
    }
    return time + amountPercent / 100.0f * (chosen - time);
}

// Line B's time from both lines' quantised times: line A's at "A/B Time Sync" 0 %, its own at 100.
inline float syncedTimeB(float timeA, float timeB, float syncPercent) noexcept
{
    return (timeA - timeB) * (1.0f - syncPercent / 100.0f) + timeB;
}

} // namespace wy_delay_time
