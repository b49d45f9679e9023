#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// The saturation path's curve and units.
//
// The residual curve R(x) = S(x) - x of a soft, slightly asymmetric saturation S is stored at
// x = (k - 2048) / 1024, k = 0 .. 4096 (x from -2 to +2); beyond both ends it continues along its end
// segments, so S keeps rising very slowly instead of clipping.
namespace tape {

constexpr uint32_t kResidualPoints = 4097;
constexpr double kResidualScale = 1024.0;
constexpr double kResidualOffset = 2048.0;

// out = R(x), linear between entries, extended along the end segments.
void residual(const double* table, const double* x, double* out, uint32_t n);
void residual(const float* table, const float* x, float* out, uint32_t n);

} // namespace tape

// The bias added before the residual curve: amount x enable, both smoothed (a full swing in
// 250 ms). It also keeps R of the bias alone, which is subtracted again so that a constant bias
// never shows up as an offset at the output.
class TapeBias
{
public:
    explicit TapeBias(const QZVAudioConfig& config);

    // Advances both values by n and forms the bias: per sample while either eases, else one value.
    void process(uint32_t n);
    bool isEasing() const;

    // The residual of the bias alone for n samples (see the tape stage); rampingNow keeps it dirty.
    void updateResidual(const double* table, uint32_t n, bool rampingNow);

    std::unique_ptr<QZVEasingFloat<double>> mBiasAmount;
    std::unique_ptr<QZVEasingFloat<double>> mBiasEnable;
    QZVArray<double> mValues;     // per-sample bias, valid while mPerSample
    double mValue = 0.0;          // the constant bias otherwise
    bool mPerSample = false;
    QZVArray<double> mResidual;   // R(bias), per sample while mDirty
    double mLastResidual = 0.0;
    bool mDirty = true;
};

// A per-channel peak limiter that holds |x| at or below the threshold; the gain falls with an
// attack and rises with a release whose times shrink as the needed reduction grows.
class TapeLimiter
{
public:
    TapeLimiter(double sampleRate, uint32_t channels);

    // gain[i] for the signal sum[i] of one channel; the channel's state carries over.
    void computeGain(const double* sum, double* gain, uint32_t channel, uint32_t n);
    void reset();

    double mRate;
    uint32_t mChannels;
    uint8_t mLinked = 0;
    std::vector<double> mGainState;
    double mThreshold = 1.659586907437561; // +4.4 dB
    double mAttackSlow = 0.013;
    double mAttackFast = 0.00025;
    double mReleaseSlow = 0.295;
    double mReleaseFast = 0.0025;
    double mAttackShape = 18.861169701161398;
    double mReleaseShape = 8.382742089405065;
};
