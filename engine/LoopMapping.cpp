#include "engine/LoopMapping.h"

#include <algorithm>
#include <cmath>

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
    const double g = std::exp(-6.9077554 / (-6.9077554 / std::log(fb) * ratio));
    const double matched = std::isfinite(g) ? g : 0.0;
    if (targetB > targetA)
        return {fb, matched};
    return {matched, fb};
}
