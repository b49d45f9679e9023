#pragma once

#include <cstdint>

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
