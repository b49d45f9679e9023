#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "processor/QZVAbstractDSP.h"
#include "productdef/WYDelayTimeRule.h"
#include "productdef/WYQuantizeNoteValues.h"

// The arithmetic of the product engine's per-block parameter mapping, kept apart from the engine so
// that each rule can be checked on its own: line-time quantisation, the host tempo the engine
// trusts, delay targets, input modes, the spring reverb's targets and the panners' stage amounts.
// Nothing here allocates; all of it runs on the audio thread once per block.

namespace engine_mapping {

// One line's ten quantisation switches: the parameter index of each and its note value in
// thousandths of a beat, in ascending order.
struct NoteSwitches
{
    std::array<int32_t, 10> indices{};
    std::array<float, 10> thousandths{};
    uint32_t count = 0;
};

// The switches of a note-value table, in key order (which is ascending note length).
NoteSwitches noteSwitchesFrom(const WYNoteValueTable& table);

// The note values whose switch is on (value above 0), ascending.
using EnabledNotes = wy_delay_time::EnabledNoteValues;
EnabledNotes enabledNotes(const NoteSwitches& switches, const std::vector<QZVAbstractDSP::ParameterSlot>& parameters);

// A line time (thousandths of a beat) pulled by amount (0..100 %) towards the nearest enabled note
// value, by the rule the delay pictures share (wy_delay_time::quantisedLineTime).
float quantizeLineTime(float time, float amount, const EnabledNotes& notes);

// The host tempo the engine works with: a tempo that is NaN, infinite or not above 0 is not a
// tempo, so the last one that was keeps counting.
class HostTempo
{
public:
    explicit HostTempo(double initialBpm) : mBpm(initialBpm) {}
    // Takes bpm when it is a usable tempo; returns whether the tempo in use changed.
    bool update(double bpm);
    double bpm() const { return mBpm; }

private:
    double mBpm;
};

// Line B's time before rounding, in frames: at "A/B Time Sync" 0 it is line A's time, at 100 its
// own (wy_delay_time::syncedTimeB). Times in thousandths of a beat, beat in frames.
double lineDelayFramesA(float timeA, float beatFrames);
double lineDelayFramesB(float timeA, float timeB, float syncPercent, float beatFrames);

// Working rates below 80 kHz get whole-frame delays (half away from zero); above, fractional ones.
double roundDelayForRate(double frames, double workingRate);

// "A: Input Mode" and "B: Input Mode" (0, 1, 2) as the blend of the two input channels: 0 takes
// channel 0, 1 channel 1, 0.5 their mean. Values outside 0..2 give 0.
float inputModeBlendA(float mode);
float inputModeBlendB(float mode);

// The spring reverb's four targets and the time its send and add-dry ramps take.
struct SpringTargets
{
    float send = 0.0f;
    float addDry = 0.0f;
    float shortGain = 1.0f;
    float longGain = 1.0f;
    float rampMs = 200.0f;
};
// amount "Spring Amount" %, onOff "Spring On/Off", addDry "Spring Add Dry", decay "Spring Decay" %,
// decayMode "Spring Decay Mode" (1 manual), mix "Mix" %, holdReleased: "Spring Hold" fell in this
// block, amountChanged: "Spring Amount" changed in this block.
SpringTargets springTargets(float amount, float onOff, float addDry, float decay, float decayMode, float mix,
                            bool holdReleased, bool amountChanged);

// The four stage amounts (%) both panners get from "Pan Binaural Amount" and "Pan Spread" (both %).
struct PannerAmounts
{
    float level = 100.0f;    // "lpa"
    float spectral = 0.0f;   // "spa"
    float delay = 0.0f;      // "dpa"
    float phase = 0.0f;      // "ppa"
};
PannerAmounts pannerAmounts(float binauralPercent, float spreadPercent);

// A line's output gain from its dB value.
float lineOutputGain(float decibels);

} // namespace engine_mapping
