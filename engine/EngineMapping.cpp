/*
 * Turns parameter values into the numbers the engine runs on: enabled note values, tempo, delay
 * lengths in frames, channel blends and gains. Note switches are gathered from the table first and
 * then checked against the current parameter values to give the notes a line time is pulled to.
 * HostTempo alone keeps state between calls; the rest depends on its arguments.
 */
#include "engine/EngineMapping.h"

#include <algorithm>
#include <cmath>

namespace engine_mapping {

NoteSwitches noteSwitchesFrom(const WYNoteValueTable& table)
{
    NoteSwitches s;
    for (const auto& [index, note] : table)
    {
        if (s.count == s.indices.size())
            break;
        s.indices[s.count] = index;
        s.thousandths[s.count] = noteValueThousandths(note);
        ++s.count;
    }
    return s;
}

EnabledNotes enabledNotes(const NoteSwitches& switches, const std::vector<QZVAbstractDSP::ParameterSlot>& parameters)
{
    EnabledNotes e;
    for (uint32_t i = 0; i < switches.count; ++i)
    {
        // A negative index becomes a huge size_t here, so the range check below rejects it too.
        const auto index = static_cast<std::size_t>(switches.indices[i]);
        if (index < parameters.size() && parameters[index].value > 0.0f)
            e.add(switches.thousandths[i]);
    }
    return e;
}

float quantizeLineTime(float time, float amount, const EnabledNotes& notes)
{
    return wy_delay_time::quantisedLineTime(time, amount, notes);
}

bool HostTempo::update(double bpm)
{
    // An unchanged tempo also returns false.
    if (!std::isfinite(bpm) || !(bpm > 0.0) || bpm == mBpm)
        return false;
    mBpm = bpm;
    return true;
}

double lineDelayFramesA(float timeA, float beatFrames)
{
    // A time of 500 with a beat of 24000 frames gives 12000.
    return double(timeA / 1000.0f * beatFrames);
}

double lineDelayFramesB(float timeA, float timeB, float syncPercent, float beatFrames)
{
    return double(beatFrames * wy_delay_time::syncedTimeB(timeA, timeB, syncPercent) / 1000.0f);
}

double roundDelayForRate(double frames, double workingRate)
{
    // 48000 * 0.25 = 12000 rounds; 80000 gives exactly 20000 and stays fractional.
    if (workingRate * 0.25 < 20000.0)
        return std::round(frames); // half away from zero
    return frames;
}

float inputModeBlendA(float mode)
{
    // NaN and infinity become -1 and reach the default, as converting them to int is undefined.
    // Fractions drop: 1.9 selects 1.
    switch (static_cast<int>(std::isfinite(mode) ? std::trunc(mode) : -1.0f))
    {
    case 0: return 0.0f; // "Left"
    case 1: return 1.0f; // "Right"
    case 2: return 0.5f; // "Sum"
    default: return 0.0f;
    }
}

float inputModeBlendB(float mode)
{
    // Modes 0 and 1 are swapped against line A, yet the fallback is still channel 0.
    switch (static_cast<int>(std::isfinite(mode) ? std::trunc(mode) : -1.0f))
    {
    case 0: return 1.0f; // "Right"
    case 1: return 0.0f; // "Left"
    case 2: return 0.5f; // "Sum"
    default: return 0.0f;
    }
}

SpringTargets springTargets(float amount, float onOff, float addDry, float decay, float decayMode, float mix,
                            bool holdReleased, bool amountChanged)
{
    SpringTargets t;
    const float s = amount / 100.0f;
    t.rampMs = holdReleased && !amountChanged ? 50.0f : 200.0f;
    const float d = decayMode == 1.0f ? decay / 100.0f : s;
    // d = 0 gives short 1.414 and long 0; d = 0.5 gives 1.311 and 0.25; d = 1 gives 1 and 1.
    t.shortGain = 1.4142135f - 0.41421354f * d * d;
    t.longGain = d * d;
    t.send = std::sin(s * 1.5707964f) * onOff;
    // Follows the send, reaching its full level from mix 50 up; mix 25 gives half.
    t.addDry = addDry != 1.0f ? 0.0f : t.send * std::min(2.0f * mix / 100.0f, 1.0f);
    return t;
}

PannerAmounts pannerAmounts(float binauralPercent, float spreadPercent)
{
    const float b = binauralPercent / 100.0f;
    const float s = spreadPercent / 100.0f;
    PannerAmounts p;
    // Level, delay and phase add up to 100: binaural 50 and spread 25 give 37.5, 37.5 and 25.
    p.level = (1.0f - b) * (1.0f - s) * 100.0f;
    p.spectral = b * 100.0f;
    p.delay = (1.0f - s) * b * 100.0f;
    p.phase = s * 100.0f;
    return p;
}

float lineOutputGain(float decibels)
{
    // The factor is ln(10)/20: 0 dB gives 1, -20 dB gives 0.1.
    return std::exp(decibels * 0.115129255f);
}

} // namespace engine_mapping
