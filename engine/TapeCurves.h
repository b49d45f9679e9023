#pragma once

#include <cstdint>

#include "engine/TapeSaturation.h"

// The tape stage's constant curves (engine/generated/TapeCurveData.cpp, written by
// engine/tools/generate_tape_curves.py) and the constants that go with them.
namespace tape {

// Three measured tape responses in dB: entry i belongs to i x 48000 / 8192 Hz. Curve 0 and 1 have
// a low bump and a gentle high roll-off, curve 2 rolls off steeply above 10 kHz.
constexpr uint32_t kCurvePoints = 8192;
constexpr double kCurveGridHz = 48000.0 / 8192.0;
extern const double kEqualiserCurves[3][kCurvePoints];

// Per curve: the level correction (dB) and the exponent of the drive the saturation path divides
// out again.
constexpr double kCurveLevelDb[3] = {-0.1304774731397629, -0.3735321462154388, -0.0256595779210329};
constexpr double kCurveExponent[3] = {0.9814889499460898, 0.9465427186586959, 0.9683138072039934};

// The saturation residual R(x) = S(x) - x, kResidualPoints entries (see TapeSaturation.h).
extern const double kResidualCurve[kResidualPoints];

// The blend of the curves for a lofi amount: which pair, and how far from the lower to the upper.
struct CurveBlend
{
    uint32_t lower;
    uint32_t upper;
    double beta;
    double bandwidth; // frequencies are read at f / bandwidth
};
CurveBlend curveBlend(double lofi);

// The dB scale for a tape amount: the amount itself up to 1, then steeper (2.7069 at 2).
double amountFactor(double amount);

// out[k] = the blended curve at frequencies[k], scaled by amountFactor(amount); n values.
void blendedCurve(double amount, double lofi, const double* frequencies, double* lowerScratch,
                  double* upperScratch, double* out, uint32_t n);

} // namespace tape
