/*
 * Chooses a fine step by looking at the step size on both sides of a move. It tries the step valid
 * at the start, compares it with the one valid at the landing point, and walks back towards the
 * start when neither settles the matter.
 */
#include "controls/WYNFineStep.h"

#include <algorithm>
#include <cmath>

namespace
{
// The fine pair at a value: decade-scaled numerators, tenths below ten.
WYStepPair fineStepAt(const WYDSPParameterSpec& e, float v)
{
    WYStepPair s = e.fineStep;
    if (e.decadeScaledSteps)
        s.numerator = wy_detail::scaleSaturated(s.numerator, wy_detail::decadeFactor(v));
    if (e.tenthStepsBelowTen && std::fabs(v) < 10.0f)
        s.denominator = wy_detail::scaleSaturated(s.denominator, 10);
    return s;
}

float move(const WYDSPParameterSpec& e, float x, WYStepPair s, bool upwards)
{
    const float d = static_cast<float>(s.value());
    const float n = std::clamp(upwards ? x + d : x - d, e.minimum, e.maximum);
    return snapPlainValue(e, n);
}
}  // namespace

WYStepPair fineStepFrom(std::int32_t index, bool upwards, float x)
{
    const WYDSPParameterSpec& e = dspParameterSpecs.at(static_cast<std::size_t>(index));
    x = snapPlainValue(e, x);
    const WYStepPair s = fineStepAt(e, x);
    const float n = move(e, x, s, upwards);
    const WYStepPair t = fineStepAt(e, n);
    // Down from 10 with step 1 and tenths below ten: the move lands on 9, where the step is 0.1,
    // so 0.1 is returned and 9.9 comes next.
    if (t.value() < s.value())
    {
        const float m = move(e, x, t, upwards);
        if (m != x && !(fineStepAt(e, m).value() < t.value()))
            return t;
    }
    else if (n != x)
    {
        return s;
    }
    // Walk back from one coarse-ish step beyond x until the step no longer passes x.
    float a = move(e, x, s, upwards);
    WYStepPair last = s;
    // Ends at once if the limits kept a at x; the guard bounds the walk.
    for (int guard = 0; guard < 1000 && (upwards ? a > x : a < x); ++guard)
    {
        last = fineStepAt(e, a);
        const float back = move(e, a, last, !upwards);
        if (back == a)
            break;
        a = back;
    }
    return last;
}
