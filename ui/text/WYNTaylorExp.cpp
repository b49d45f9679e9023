#include "ui/text/WYNTaylorExp.h"

#include <cmath>
#include <limits>

namespace
{

constexpr float kEpsilon = 1.1920929e-7f; // 2^-23
constexpr float kE = 2.7182817f;          // the single-precision value nearest to e

// The series for x in [0, 1) (or any x >= 0): the sum stops when a term changes it by 2^-23 or
// less, and the sum before that term is the result.
float seriesExp(float x)
{
    const float s = 1.0f + x;
    if (std::fabs(1.0f - s) <= kEpsilon)
        return 1.0f;
    float sum = s;
    float power = x;
    float factorial = 1.0f;
    int n = 2;
    for (;;)
    {
        factorial = factorial * float(n);
        ++n;
        power = power * x;
        const float next = power / factorial + sum;
        // Once the factorial overflows every term is 0 or NaN; both end the loop here.
        if (!(std::fabs(sum - next) > kEpsilon))
            return sum;
        sum = next;
    }
}

} // namespace

float taylorExp(float x)
{
    // A negative argument is raised by 1 per level until it is not negative, and the result is
    // divided by e once per level. Done as a loop, so a large negative argument cannot exhaust
    // the stack; a NaN (which would never become non-negative) gives NaN.
    if (std::isnan(x))
        return std::numeric_limits<float>::quiet_NaN();
    int levels = 0;
    while (!(x >= 0.0f))
    {
        x = 1.0f + x;
        ++levels;
        if (levels > 200) // e^-200 is far below the smallest float: the result is 0
            return 0.0f;
    }
    float r = seriesExp(x);
    for (int i = 0; i < levels; ++i)
        r = r / kE;
    return r;
}
