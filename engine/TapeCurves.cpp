/*
 * Turns a tape amount and a lofi setting into a dB response per frequency, and reads the
 * saturation residual from its table. blendedCurve gets a curve pair from curveBlend and a dB
 * scale from amountFactor, then mixes two lookups. Scratch comes from the caller, so the design
 * worker and the audio thread each use their own.
 */
#include "engine/TapeCurves.h"

#include <algorithm>
#include <cmath>

#include "vector/QZVKernel.h"

namespace tape {

CurveBlend curveBlend(double lofi)
{
    // A NaN lofi reads as 0: the first curve.
    if (!(lofi > 0.0))
        lofi = 0.0;
    CurveBlend b{};
    // Stays 1 until lofi 2/3, where beta reaches curve 2, then narrows: lofi 1 gives 0.6667, so 10
    // kHz reads the 15 kHz entry.
    b.bandwidth = std::min(1.6666666666666665 - lofi, 1.0);
    if (lofi <= 0.3333333333333333)
    {
        b.lower = 0;
        b.upper = 1;
        b.beta = 3.0 * lofi;
    }
    else
    {
        b.lower = 1;
        b.upper = 2;
        b.beta = std::min((lofi - 0.3333333333333333) * 3.0, 1.0);
    }
    return b;
}

double amountFactor(double amount)
{
    // Both pieces give 1 at amount 1, so the scale doesn't jump.
    return amount <= 1.0 ? amount : 1.7034609349399998 * amount - 0.7034609349399998;
}

void blendedCurve(double amount, double lofi, const double* frequencies, double* lowerScratch,
                  double* upperScratch, double* out, uint32_t n)
{
    const CurveBlend b = curveBlend(lofi);
    const double factor = amountFactor(amount);
    // The grid is 48 kHz / 8192; a bandwidth below 1 reads higher entries at the same frequency,
    // pulling the response down towards the low end.
    const double scale = double(kCurvePoints) / (b.bandwidth * 48000.0);
    vQZV_currentSIMD->vTabi(frequencies, scale, 0.0, kEqualiserCurves[b.lower], kCurvePoints, lowerScratch, n);
    vQZV_currentSIMD->vTabi(frequencies, scale, 0.0, kEqualiserCurves[b.upper], kCurvePoints, upperScratch, n);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = (lowerScratch[k] + b.beta * (upperScratch[k] - lowerScratch[k])) * factor;
}

void residual(const double* table, const double* x, double* out, uint32_t n)
{
    // x = 0.5 reads entry 0.5 * 1024 + 2048 = 2560.
    vQZV_currentSIMD->vTabiExtrp(x, kResidualScale, kResidualOffset, table, kResidualPoints, out, n);
}

void residual(const float* table, const float* x, float* out, uint32_t n)
{
    vQZV_currentSIMD->vTabiExtrp(x, float(kResidualScale), float(kResidualOffset), table, kResidualPoints, out, n);
}

} // namespace tape
