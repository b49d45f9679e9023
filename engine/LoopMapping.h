#pragma once

#include <cstdint>
#include <limits>

// The parts of the per-block parameter mapping that set the feedback loop's timing and feedback:
// the beat length the delay times are measured in, and the feedback gains that make both lines
// decay at the same rate per frame of delay.

// The tempo multiplier: "Tempo Multiplier Discrete" ("1/4", "1/2", "1", "2", "4") unless the
// continuous mode is on, then "Tempo Multiplier Continuous" (0.25..4). Values outside those ranges
// are pulled to the nearest end and a NaN reads as 1, so the beat length stays finite.
float tempoMultiplier(float multiplierMode, float discrete, float continuous);

// One beat in frames at the working rate. tempoMode 2 ("MS") takes the beat from "Tempo MS";
// otherwise the host tempo (mode 0) or "Tempo BPM" (mode 1), clamped to 30..300 BPM (NaN gives 30).
float beatLengthFrames(float tempoMode, double hostBpm, float tempoBpm, float tempoMs, float multiplier,
                       double workingRate);

// Feedback gains of lines A and B for a feedback fb below 1, given their delay targets a and b: the
// line with the longer target gets fb raised to (longer / shorter), the other fb, so both fall by
// 60 dB over the same number of frames. Both targets at 0 (which would be 0 / 0), a negative or a
// non-finite target count as equal targets, so the gains stay finite; one target at 0 and the
// other above gives the longer line no feedback (the limit of the rule).
struct FeedbackPair
{
    double a;
    double b;
};
FeedbackPair matchFeedbackDecay(double fb, double targetA, double targetB);

// How long the plug-in keeps sounding after its input falls silent, for hosts that suspend a
// plug-in once its input is silent or size a render by it (VST3 tail samples).

// The settings the tail depends on, as the engine reads them (plain values).
struct EchoTailSettings
{
    float feedbackPercent = 50.0f;
    float infiniteHold = 0.0f;
    float springHold = 0.0f;
    float springOnOff = 1.0f;
    float springAmount = 0.0f;
    float tempoMode = 0.0f;
    float tempoBpm = 120.0f;
    float tempoMs = 500.0f;
    float multiplierMode = 0.0f;
    float multiplierDiscrete = 2.0f;
    float multiplierContinuous = 1.0f;
    // The host's tempo (host-tempo mode); not a number when the host has not given one, which
    // counts as the slowest tempo.
    double hostBpm = std::numeric_limits<double>::quiet_NaN();
};

// The settings from the parameters' plain values (all 71, by index) and the host's tempo.
EchoTailSettings echoTailSettings(const float* plainValues, double hostBpm);

// The longest response of the spring reverb, in seconds (the long responses last 6 s).
inline constexpr double kSpringResponseSeconds = 6.0;

// Seconds until the repeats and the spring have fallen below -120 dB; infinity while a hold can
// keep the loop sounding (Infinite Hold, Spring Hold) or the feedback is 100 % or more. A bound,
// not an estimate: every line's delay counts as one whole beat (its longest), and every pass
// through the loop as one beat plus the spring's whole response when the spring is sent into it.
double echoTailSeconds(const EchoTailSettings& settings);
