#include "engine/LoopMapping.h"
#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

float tempoMultiplier(float multiplierMode, float discrete, float continuous)
{
    if (multiplierMode != 0.0f)
    {
        if (std::isnan(continuous))
            return 1.0f;
        return std::clamp(continuous, 0.25f, 4.0f);
    }
    static constexpr float kSteps[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
    if (std::isnan(discrete))
        return 1.0f;
    // Truncated like the parameter's index; a value beyond the list takes its nearest end.
    const float k = std::clamp(std::trunc(discrete), 0.0f, 4.0f);
    return kSteps[static_cast<int>(k)];
}

float beatLengthFrames(float tempoMode, double hostBpm, float tempoBpm, float tempoMs, float multiplier,
                       double workingRate)
{
    float bpm;
    if (tempoMode == 2.0f)
        bpm = 60000.0f / tempoMs;
    else
    {
        bpm = tempoMode == 0.0f ? static_cast<float>(hostBpm) : tempoBpm;
        if (!(bpm > 30.0f))
            bpm = 30.0f;
        else if (bpm >= 300.0f)
            bpm = 300.0f;
    }
    return 60000.0f / (bpm * multiplier) * (static_cast<float>(workingRate) / 1000.0f);
}

namespace {

// ln 0.001, a 60 dB decay, to eight digits (the value the loop was tuned with).
constexpr double kSixtyDbDecayLn = -6.9077554;

} // namespace

FeedbackPair matchFeedbackDecay(double fb, double targetA, double targetB)
{
    const double lo = std::min(targetA, targetB);
    const double hi = std::max(targetA, targetB);
    // Both at 0 would give 0 / 0; a target below 0 has no decay rate of its own.
    double ratio = 1.0;
    if (lo > 0.0 && std::isfinite(hi))
        ratio = lo / hi;
    else if (hi > 0.0 && std::isfinite(hi) && lo == 0.0)
        ratio = 0.0;
    // fb ^ (1 / ratio), the long way: the passes a 60 dB decay takes at fb, stretched by the ratio,
    // and the gain that decays 60 dB in that many passes. Kept in this form for its exact bits
    // (std::pow rounds differently, and every repeat of the longer line would change).
    const double passes = kSixtyDbDecayLn / std::log(fb) * ratio;
    const double g = std::exp(kSixtyDbDecayLn / passes);
    const double matched = std::isfinite(g) ? g : 0.0;
    if (targetB > targetA)
        return {fb, matched};
    return {matched, fb};
}

EchoTailSettings echoTailSettings(const float* v, double hostBpm)
{
    using namespace engine_parameter;
    EchoTailSettings s;
    s.feedbackPercent = v[kFeedback];
    s.infiniteHold = v[kInfiniteHold];
    s.springHold = v[kSpringHold];
    s.springOnOff = v[kSpringOnOff];
    s.springAmount = v[kSpringAmount];
    s.tempoMode = v[kTempoMode];
    s.tempoBpm = v[kTempoBpm];
    s.tempoMs = v[kTempoMs];
    s.multiplierMode = v[kMultiplierMode];
    s.multiplierDiscrete = v[kMultiplierDiscrete];
    s.multiplierContinuous = v[kMultiplierContinuous];
    s.hostBpm = hostBpm;
    return s;
}

double echoTailSeconds(const EchoTailSettings& s)
{
    constexpr double infinite = std::numeric_limits<double>::infinity();
    const double feedback = double(s.feedbackPercent) / 100.0;
    if (s.infiniteHold != 0.0f || s.springHold != 0.0f || !(feedback < 1.0))
        return infinite;

    // A line's time is at most 1000 thousandths of the beat, and quantisation moves it at most to a
    // quarter note: one beat.
    const float multiplier = tempoMultiplier(s.multiplierMode, s.multiplierDiscrete, s.multiplierContinuous);
    const double beat = double(beatLengthFrames(s.tempoMode, s.hostBpm, s.tempoBpm, s.tempoMs, multiplier, 1.0));
    const double spring = s.springOnOff != 0.0f && s.springAmount > 0.0f ? kSpringResponseSeconds : 0.0;
    const double pass = beat + spring;

    // Both lines fall by the feedback per the shorter line's delay (the longer one's gain matches that
    // rate), so after n passes of at most a beat each every repeat is below -120 dB.
    constexpr double floorLevel = 1e-6;
    const double repeats = feedback > 0.0 ? std::ceil(std::log(floorLevel) / std::log(feedback)) : 0.0;
    const double seconds = (repeats + 1.0) * pass;
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : infinite;
}
