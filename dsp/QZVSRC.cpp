#include "dsp/QZVSRC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV_FFT.h"

namespace {

// Rates are floored into 32-bit integers for the ratio; larger values would not fit.
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 2147483647.0;

uint32_t gcd(uint32_t a, uint32_t b)
{
    while (b != 0)
    {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

template <typename S, typename D>
void convertCopy(const S* src, D* dst, uint32_t n)
{
    if constexpr (std::is_same_v<S, D>)
    {
        if (src != dst && n != 0)
            std::memmove(dst, src, n * sizeof(S));
    }
    else if constexpr (std::is_same_v<S, float>)
        qzv::accel::vspdp(src, 1, dst, 1, n);
    else
        qzv::accel::vdpsp(src, 1, dst, 1, n);
}

// Equal channel counts copy channel by channel; a one-channel source fills every destination
// channel; otherwise the first min(source, destination) channels are copied.
template <typename S, typename D>
void matchChannels(const QZVAudioBuffer<S>& src, QZVAudioBuffer<D>& dst, uint32_t n)
{
    if (src.mNumChannels == 1)
    {
        for (uint32_t c = 0; c < dst.mNumChannels; ++c)
            convertCopy(src.getChannel(0), dst.getChannel(c), n);
        return;
    }
    const uint32_t m = std::min(src.mNumChannels, dst.mNumChannels);
    for (uint32_t c = 0; c < m; ++c)
        convertCopy(src.getChannel(c), dst.getChannel(c), n);
}

struct Preset
{
    double stopbandDb, pass, stop;
};

Preset preset(uint32_t quality, double rMin)
{
    const auto clamp = [](double x) { return std::min(std::max(x, 0.75), 0.9); };
    switch (quality)
    {
    case 0: return {132.0, clamp(40000.0 / rMin * 0.9771), 1.02};
    case 1: return {120.0, clamp(38000.0 / rMin * 0.9771), 1.02};
    case 3: return {168.0, 0.93, 1.01};
    case 4: return {186.0, 0.93, 1.01};
    case 5: return {192.0, 0.93, 0.997};
    case 6: return {120.0, 0.9070294784580499, 1.09297052154195};
    case 7: return {100.0, 0.4985, 1.02};
    case 8: return {100.0, 10000.0 / (rMin * 0.5), 1.02};
    default: return {162.0, 0.93, 1.02};
    }
}

// Turns a linear-phase prototype into the minimum-phase filter with the same magnitudes: the real
// cepstrum of the log magnitude, folded onto positive time, exponentiated back. The grid is eight
// times the next power of two above the length, so the cepstrum's time aliasing stays far below
// the stopband. Long prototypes (over 10^5 taps between 44.1 kHz and 8, 16, 32 or 64 kHz) make that
// grid millions of points, where allocating and filling memory costs more than the arithmetic: so
// one forward transform object and two grid-sized arrays serve all four steps, the two inverses
// by the symmetries noted at each.
void makeMinimumPhase(std::vector<double>& proto)
{
    const uint32_t n = static_cast<uint32_t>(proto.size());
    uint32_t f = 1;
    while (f < n)
        f <<= 1;
    f *= 8;
    const uint32_t half = f / 2;
    const double scale = 1.0 / double(f);
    std::vector<double> re(f, 0.0), im(f, 0.0);
    std::copy(proto.begin(), proto.end(), re.begin());
    vQZV_FFT::Fwd_CtoC<double> transform(f);
    const auto forward = [&] { transform.execute(re.data(), im.data(), re.data(), im.data()); };

    // Log magnitudes, kept within +-300 dB so the logarithm stays finite; the Nyquist bin takes
    // the value of the bin below it. Deep in the stopband (below -200 dB) the magnitudes are mostly
    // rounding: the complex transform of the prototype keeps that rounding as it always was, so the
    // filter stays the one the embedded 44.1 kHz responses were made with.
    forward();
    for (uint32_t k = 0; k < half; ++k)
        re[k] = std::log(std::min(std::max(std::hypot(re[k], im[k]), 1.0000000000000013e-15), 999999999999998.9));
    for (uint32_t k = 1; k < half; ++k)
        re[f - k] = re[k];
    re[half] = re[half - 1];
    std::fill(im.begin(), im.end(), 0.0);

    // The log spectrum is real and even, so its inverse transform (the real cepstrum) is the
    // forward one divided by the length. Folding the anticausal half onto the causal one gives the
    // minimum-phase log spectrum.
    forward();
    re[0] *= scale;
    for (uint32_t k = 1; k < half; ++k)
        re[k] *= 2.0 * scale;
    std::fill(re.begin() + half, re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    forward();

    // Y = exp(A + iP) = a + ib over bins 0 .. half, with 0 Hz and Nyquist real. Its inverse y is
    // real: with H[k] = a[k] - b[k] over the whole circle (H[f - k] = a[k] + b[k]), f y[t] is the
    // real part of the forward transform of H minus its imaginary part.
    re[0] = std::exp(re[0]);
    re[half] = std::exp(re[half]);
    for (uint32_t k = 1; k < half; ++k)
    {
        const double magnitude = std::exp(re[k]);
        const double a = magnitude * std::cos(im[k]);
        const double b = magnitude * std::sin(im[k]);
        re[k] = a - b;
        re[f - k] = a + b;
    }
    std::fill(im.begin(), im.end(), 0.0);
    forward();
    for (uint32_t t = 0; t < n; ++t)
        proto[t] = (re[t] - im[t]) * scale;
}

// The fraction p / r nearest to x > 0 with p and r at most limit: the best of the continued
// fraction's convergents and semiconvergents within the limit.
std::pair<uint32_t, uint32_t> nearestFraction(double x, uint32_t limit)
{
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    std::pair<uint32_t, uint32_t> best{std::max<uint32_t>(1, uint32_t(std::min(std::round(x), double(limit)))), 1};
    double bestError = std::abs(double(best.first) / double(best.second) - x);
    const auto consider = [&](uint64_t p, uint64_t r) {
        if (p == 0 || r == 0 || p > limit || r > limit)
            return;
        const double error = std::abs(double(p) / double(r) - x);
        if (error < bestError)
        {
            bestError = error;
            best = {uint32_t(p), uint32_t(r)};
        }
    };
    for (int step = 0; step < 64; ++step)
    {
        const double a = std::floor(rest);
        const uint64_t ai = uint64_t(a);
        // Semiconvergents between the last two convergents, then the convergent itself.
        for (uint64_t k = std::max<uint64_t>(1, ai / 2); k <= ai; ++k)
        {
            const uint64_t p = k * p1 + p0, r = k * q1 + q0;
            if (p > limit || r > limit)
                break;
            consider(p, r);
        }
        const uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        if (p2 > limit || q2 > limit)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double frac = rest - a;
        if (frac < 1e-12)
            break;
        rest = 1.0 / frac;
    }
    return best;
}

// Ceiling of a / b for b > 0, exact for every 64-bit a.
int64_t ceilDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

} // namespace

template <typename T>
uint16_t QZVSRC<T>::setup(const uint32_t* maxSourceLength, const uint32_t* maxDestLength, uint32_t channels,
                          uint32_t quality, uint32_t minPhase, double sourceRate, double destRate)
{
    if (mSetupSuccess)
        throw std::runtime_error("QZVSRC: can't call setup twice");
    if (!(sourceRate >= kMinRate && sourceRate <= kMaxRate))
        throw std::runtime_error("QZVSRC: source Sr is out of bounds");
    if (!(destRate >= kMinRate && destRate <= kMaxRate))
        throw std::runtime_error("QZVSRC: dest Sr is out of bounds");
    const double sourceSr = std::floor(sourceRate);
    const double destSr = std::floor(destRate);

    // Check the ratio's terms before anything is stored, so a refused pair leaves the converter
    // untouched. Whole rates give the exact ratio of whole numbers, as always. A whole-number
    // factor between rates that are not whole (an oversampler at 44100.5 Hz) stays that factor;
    // any other ratio whose exact terms are too large for a filter is approximated by the nearest
    // fraction with terms within bounds (a pitch error of a few parts per million).
    const double exact = destRate / sourceRate;
    const bool wholeRates = sourceSr == sourceRate && destSr == destRate;
    double q = wholeRates ? destSr / sourceSr : exact;
    uint32_t g = 0, up = 0, down = 0;
    if (!wholeRates)
    {
        const double k = std::round(exact >= 1.0 ? exact : 1.0 / exact);
        if (std::abs((exact >= 1.0 ? exact : 1.0 / exact) - k) <= 1e-9 * k)
            q = exact >= 1.0 ? k : 1.0 / k;
    }
    double ratio = q >= 1.0 ? q : 1.0 / q;
    if (ratio > kMaxRatioTerm)
        throw std::runtime_error("QZVSRC: source Sr is out of bounds");
    bool fractional = q != 1.0 && ratio != std::floor(ratio);
    if (fractional && wholeRates)
    {
        g = gcd(static_cast<uint32_t>(sourceSr), static_cast<uint32_t>(destSr));
        up = static_cast<uint32_t>(std::round(destSr / g));
        down = static_cast<uint32_t>(std::round(sourceSr / g));
    }
    if (fractional && (!wholeRates || std::max(up, down) > kMaxRatioTerm))
    {
        const auto [p, r] = nearestFraction(exact, kMaxRatioTerm);
        up = p;
        down = r;
        g = 0;
        ratio = up >= down ? double(up) / double(down) : double(down) / double(up);
        if (up == 1 || down == 1)
        {
            // The nearest fraction is a whole-number factor (or 1): that mode serves it.
            q = double(up) / double(down);
            fractional = false;
        }
    }
    if (maxSourceLength && maxDestLength)
        return 1;

    mSourceSr = sourceSr;
    mDestSr = destSr;
    mChannels = channels;
    mSourcePos = mDestPos = 0;
    if (q == 1.0)
    {
        mMode = 0;
        mIsFractional = false;
        plan(maxSourceLength, maxDestLength);
        // Callers size their output by mDestCapacity in every mode.
        mDestCapacity = mMaxDestLength;
        mSetupSuccess = true;
        return 0;
    }
    mMode = q > 1.0 ? 1u : 2u;
    mRatio = ratio;
    // The positions wrap after a whole number of periods of the ratio: a second of each rate when
    // the ratio is theirs exactly, else as many periods of L outputs as make about a second.
    mWrapSource = sourceSr;
    mWrapDest = destSr;
    if (fractional && g == 0)
    {
        const double periods = std::max(1.0, std::floor(destSr / double(up)));
        mWrapSource = double(down) * periods;
        mWrapDest = double(up) * periods;
    }
    mIsFractional = fractional;
    mGcd = g;
    mUpFactor = up;
    mDownFactor = down;
    mMinPhase = minPhase;
    design(quality);
    plan(maxSourceLength, maxDestLength);

    const uint32_t ceilRatio = static_cast<uint32_t>(std::ceil(mRatio));
    mSourceWork = std::make_unique<QZVAudioBuffer<T>>(mChannels, mMaxSourceLength);
    mSourceCirc = std::make_unique<QZVCircularBuffer<T>>(mChannels, mPrefill + mMaxSourceLength + ceilRatio, false);
    mSourceCirc->writeConstant(mPrefill, T(0));
    mDestCapacity = ceilRatio + mMaxDestLength;
    mDestWork = std::make_unique<QZVAudioBuffer<T>>(mChannels, mDestCapacity);
    if (mMode == 1 && !mIsFractional)
        preparePhases();
    if (mIsFractional)
    {
        // Branch ph holds the taps ph, ph + L, ... below N; every tap belongs to one branch.
        const uint32_t l = mUpFactor, n = mFilterLength;
        // Each branch starts on a 64-byte boundary (the array is aligned), so its loads never
        // straddle two cache lines; the padding is never read as a tap.
        constexpr uint32_t kLine = 64 / sizeof(T);
        mRationalStride = ((n + l - 1) / l + kLine - 1) / kLine * kLine;
        mRationalTaps = QZVArray<T>(l * mRationalStride, true);
        for (uint32_t ph = 0; ph < l; ++ph)
            for (uint32_t t = 0; ph + t * l < n; ++t)
                mRationalTaps.data()[ph * mRationalStride + t] = mCoefficients.data()[ph + t * l];
        mRationalLength.assign(l, 0);
        for (uint32_t ph = 0; ph < l; ++ph)
            mRationalLength[ph] = (n - ph) / l;
        // L and M share no factor, so M has an inverse modulo L; output k of a call starting at
        // branch 0 has branch p when k = -p / M mod L.
        uint64_t inverse = 0;
        while ((inverse * mDownFactor) % l != 1 % l)
            ++inverse;
        mRationalFirstOutput.assign(l, 0);
        mRationalFirstSource.assign(l, 0);
        for (uint32_t ph = 0; ph < l; ++ph)
        {
            const uint64_t k = (uint64_t(l - ph) % l) * inverse % l;
            mRationalFirstOutput[ph] = static_cast<uint32_t>(k);
            mRationalFirstSource[ph] = static_cast<uint32_t>((k * mDownFactor + ph) / l);
        }
        for (auto* v : {&mDotBranch, &mDotSource, &mDotTaps, &mDotFrame})
            v->assign(mDestCapacity, 0);
        mDotWork = std::make_unique<QZVAudioBuffer<T>>(mChannels, mDestCapacity);
    }
    mIsSilent = false;
    mSilentCount = mPrefill;
    mSetupSuccess = true;
    return 0;
}

template <typename T>
void QZVSRC<T>::design(uint32_t quality)
{
    const double rMin = std::min(mSourceSr, mDestSr);
    const Preset p = preset(quality, rMin);
    const double gw = mIsFractional ? double(std::max(mUpFactor, mDownFactor)) : mRatio;
    const double h = mIsFractional ? double(mDownFactor) : std::floor(mRatio);
    double a = p.stopbandDb;
    if (mMinPhase == 1)
        a += 12.0; // the minimum-phase transform loses some of the stopband
    mStopbandDb = a;
    mCutoff = (p.pass + p.stop) * 0.5 / gw;
    const double w = p.stop / gw - mCutoff;
    const double k = (a - 7.95) / 14.357078426905355;
    const uint32_t n = static_cast<uint32_t>(std::ceil(k / w / (2.0 * h)) * 2.0 * h + 1.0);
    mFilterLength = n;
    mKaiserBeta = (a - 8.7) * 0.1102;

    std::vector<double> proto(n), window(n);
    const double half = (double(n) - 1.0) / 2.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double x = M_PI * mCutoff * (double(i) - half);
        proto[i] = (x == 0.0 ? 1.0 : std::sin(x) / x) * mCutoff;
    }
    makeKaiserWindow(window.data(), n, false, mKaiserBeta);
    vQZV_currentSIMD->vMul(window.data(), proto.data(), n);

    if (mMinPhase == 1)
        makeMinimumPhase(proto);

    std::reverse(proto.begin(), proto.end());
    double sum = 0.0;
    for (double v : proto)
        sum += v;
    // Unity gain at 0 Hz per polyphase branch (rational) or per input sample (whole-number up).
    double gain = 1.0 / sum;
    if (mIsFractional)
        gain *= double(mUpFactor);
    else if (mMode == 1)
        gain *= mRatio;
    mCoefficients = QZVArray<T>(n, true);
    for (uint32_t i = 0; i < n; ++i)
        mCoefficients.data()[i] = static_cast<T>(gain != 1.0 ? proto[i] * gain : proto[i]);
}

template <typename T>
void QZVSRC<T>::preparePhases()
{
    // Output o of the zero-stuffed filter is sum_t h[t] x_stuffed[o + t], where only every R-th
    // stuffed sample is a stored frame. For o = R i + p the taps that meet frames are
    // t = t0 + R q with t0 = (R - p) mod R, and they meet frames i + (p > 0) + q.
    const uint32_t r = static_cast<uint32_t>(mRatio);
    const uint32_t n = mFilterLength;
    mPhaseStride = (n + r - 1) / r;
    mPhaseTaps = QZVArray<T>(r * mPhaseStride, true);
    mPhaseLength.assign(r, 0);
    mPhaseStart.assign(r, 0);
    for (uint32_t p = 0; p < r; ++p)
    {
        const uint32_t t0 = (r - p) % r;
        const uint32_t taps = t0 < n ? (n - t0 + r - 1) / r : 0;
        for (uint32_t q = 0; q < taps; ++q)
            mPhaseTaps.data()[p * mPhaseStride + q] = mCoefficients.data()[t0 + r * q];
        mPhaseLength[p] = taps;
        mPhaseStart[p] = p > 0 ? 1 : 0;
    }
}

template <typename T>
void QZVSRC<T>::plan(const uint32_t* maxSourceLength, const uint32_t* maxDestLength)
{
    if (mMode == 0)
    {
        mMaxSourceLength = mMaxDestLength = maxSourceLength ? *maxSourceLength : *maxDestLength;
        return;
    }
    const double c = mIsFractional ? std::ceil(mRatio) : 0.0;
    const uint32_t n = mFilterLength;
    if (mMode == 1)
    {
        mPrefill = mIsFractional ? n / mUpFactor : static_cast<uint32_t>(std::ceil(double(n) / mRatio));
        if (maxSourceLength)
        {
            mMaxSourceLength = *maxSourceLength;
            mMaxDestLength = static_cast<uint32_t>(std::trunc(double(*maxSourceLength) * mRatio) + c);
        }
        else
        {
            mMaxSourceLength = static_cast<uint32_t>(std::ceil((double(*maxDestLength) + c) / mRatio));
            mMaxDestLength = *maxDestLength;
        }
    }
    else
    {
        mPrefill = mIsFractional ? n / mUpFactor : n;
        if (maxSourceLength)
        {
            mMaxSourceLength = *maxSourceLength;
            mMaxDestLength = static_cast<uint32_t>(std::ceil((double(*maxSourceLength) + c) / mRatio));
        }
        else
        {
            mMaxSourceLength = static_cast<uint32_t>(std::trunc(double(*maxDestLength) * mRatio) + c);
            mMaxDestLength = *maxDestLength;
        }
    }
}

template <typename T>
double QZVSRC<T>::getLatency() const
{
    if (!mSetupSuccess || mMode == 0 || mMinPhase == 1)
        return 0.0;
    const double n = mFilterLength;
    if (mIsFractional)
        return (double(mPrefill) * mUpFactor - (n - 1.0) / 2.0) / mDownFactor;
    if (mMode == 2)
        return ((n + 1.0) / 2.0 - kDownWindowStart) / mRatio;
    // The zero-stuffed history starts prefill x R samples back, R more than the filter's centre.
    return double(mPrefill) * mRatio - (n - 1.0) / 2.0;
}

template <typename T>
void QZVSRC<T>::reset(T value)
{
    if (!mSetupSuccess || mMode == 0)
        return;
    mSourceCirc->clear();
    mSourceCirc->writeConstant(mPrefill, value);
    mSourcePos = mDestPos = 0;
    mSilentCount = mPrefill;
    mIsSilent = false;
}

template <typename T>
int QZVSRC<T>::processSrc(const QZVAudioBuffer<float>& input, uint32_t sourceLength, QZVAudioBuffer<float>& output,
                          uint32_t& destLength)
{
    if (!mSetupSuccess)
        throw std::runtime_error("QZVSRC: mSetupSuccess != true");
    if (sourceLength > mMaxSourceLength)
        throw std::runtime_error("QZVSRC: sourceLength is too big");
    if (mMode == 0)
    {
        destLength = sourceLength;
        if (&input != &output)
            matchChannels(input, output, sourceLength);
        return 0;
    }
    matchChannels(input, *mSourceWork, sourceLength);
    if (mIsFractional)
        processRational(sourceLength, output, destLength);
    else if (mMode == 1)
        processUp(sourceLength, output, destLength);
    else
        processDown(sourceLength, output, destLength);
    return 0;
}

template <typename T>
void QZVSRC<T>::updateSilence(uint32_t sourceLength)
{
    if (!(mSilenceDetect && std::is_same_v<T, float>))
    {
        mIsSilent = false;
        return;
    }
    bool silent = true;
    for (uint32_t c = 0; c < mChannels && silent; ++c)
    {
        const T* x = mSourceWork->getChannel(c);
        for (uint32_t i = 0; i < sourceLength; ++i)
            if (!(x[i] == T(0))) // NaN counts as sound
            {
                silent = false;
                break;
            }
    }
    if (!silent)
    {
        mSilentCount = 0;
        mIsSilent = false;
        return;
    }
    mSilentCount += sourceLength;
    if (mSilentCount >= mSourceCirc->getFillCount())
    {
        mSilentCount = std::min(mSilentCount, mSourceCirc->getLength());
        mIsSilent = true;
    }
    else
        mIsSilent = false;
}

template <typename T>
void QZVSRC<T>::processRational(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength)
{
    if (mMode != 1 && mMode != 2)
        throw std::runtime_error("QZVSRC: Fractional conversion but not up/down.");
    mSourceCirc->write(mSourceWork->mChannels.data(), 0, sourceLength);
    mIsSilent = false;
    // 64-bit: L x S alone passes 2^32 within a second at high rates.
    const int64_t s = mSourcePos, dPos = mDestPos, c = mSourceCirc->getFillCount();
    const int64_t l = mUpFactor, m = mDownFactor, n = mFilterLength;
    const int64_t d = ceilDiv(l * s + l * c - n - m * dPos, m);
    if (d < 1)
    {
        destLength = 0;
        return;
    }
    if (d > int64_t(mDestCapacity))
        throw std::runtime_error("QZVSRC: processSrc(), destLength too big");
    orderRationalOutputs(s, dPos, static_cast<uint32_t>(d));
    // Channel pairs share each branch's loads.
    const uint32_t count = static_cast<uint32_t>(d);
    uint32_t j = 0;
    for (; j + 1 < mChannels; j += 2)
        vQZV_currentSIMD->dotProducts2(mRationalTaps.data(), mDotBranch.data(), mSourceCirc->getReadPointer(j),
                                       mSourceCirc->getReadPointer(j + 1), mDotSource.data(), mDotTaps.data(),
                                       mDotWork->getChannel(j), mDotWork->getChannel(j + 1), count);
    if (j < mChannels)
        vQZV_currentSIMD->dotProducts(mRationalTaps.data(), mDotBranch.data(), mSourceCirc->getReadPointer(j),
                                      mDotSource.data(), mDotTaps.data(), mDotWork->getChannel(j), count);
    // Back into frame order: straight into the caller's channels when nothing is to convert or
    // match, else through mDestWork.
    const auto unsort = [&](auto* const* to) {
        for (j = 0; j < mChannels; ++j)
        {
            const T* from = mDotWork->getChannel(j);
            auto* into = to[j];
            for (uint32_t e = 0; e < count; ++e)
                into[mDotFrame[e]] = from[e];
        }
    };
    bool direct = false;
    if constexpr (std::is_same_v<T, float>)
    {
        direct = output.mNumChannels == mChannels;
        if (direct)
            unsort(output.mChannels.data());
    }
    if (!direct)
        unsort(mDestWork->mChannels.data());
    mDestPos = static_cast<uint32_t>(dPos + d);
    const int64_t consumed = ceilDiv(m * (dPos + d), l) - s;
    mSourceCirc->consume(static_cast<uint32_t>(consumed));
    if (!direct)
        matchChannels(*mDestWork, output, static_cast<uint32_t>(d));
    destLength = static_cast<uint32_t>(d);
    mSourcePos = static_cast<uint32_t>(s + consumed);
    if (double(mDestPos) > mWrapDest)
    {
        mSourcePos %= static_cast<uint32_t>(mWrapSource);
        mDestPos %= static_cast<uint32_t>(mWrapDest);
    }
}

template <typename T>
void QZVSRC<T>::orderRationalOutputs(int64_t sourcePos, int64_t destPos, uint32_t count)
{
    const int64_t l = mUpFactor, m = mDownFactor;
    // Output q reads from stored frame v = ceil(q M / L) through branch ph = L v - q M. Output k
    // of this call has branch (ph0 - k M) mod L, so the outputs of branch p are k = (ph0 - p) / M
    // mod L and every L-th after it; each further output of a branch starts M frames later.
    // Stepping through the branches in order needs no sort, and the first frames come from the
    // table made at setup: L (v - v0) = k M + p - ph0 is exact, so v - v0 is the difference of
    // the two branches' first frames there, plus M when k wrapped around L.
    const int64_t v0 = ceilDiv(destPos * m, l);
    const int64_t ph0 = l * v0 - destPos * m;
    const int64_t base = mRationalFirstOutput[size_t(ph0)];
    const int64_t baseSource = mRationalFirstSource[size_t(ph0)];
    uint32_t e = 0;
    for (int64_t p = 0; p < l; ++p)
    {
        int64_t k = mRationalFirstOutput[size_t(p)] - base;
        int64_t source = v0 + int64_t(mRationalFirstSource[size_t(p)]) - baseSource - sourcePos;
        if (k < 0)
        {
            k += l;
            source += m;
        }
        if (k >= int64_t(count))
            continue;
        const auto branch = static_cast<uint32_t>(p * int64_t(mRationalStride));
        const uint32_t taps = mRationalLength[size_t(p)];
        for (; k < int64_t(count); k += l, source += m, ++e)
        {
            mDotBranch[e] = branch;
            mDotSource[e] = static_cast<uint32_t>(source);
            mDotTaps[e] = taps;
            mDotFrame[e] = static_cast<uint32_t>(k);
        }
    }
}

template <typename T>
void QZVSRC<T>::processUp(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength)
{
    mSourceCirc->write(mSourceWork->mChannels.data(), 0, sourceLength);
    updateSilence(sourceLength);
    const uint32_t r = static_cast<uint32_t>(mRatio);
    const uint64_t c = uint64_t(mSourceCirc->getFillCount() - mPrefill) * r;
    if (c < 1)
    {
        destLength = 0;
        return;
    }
    if (c > mDestCapacity)
        throw std::runtime_error("QZVSRC: processSrc(), destLength too big");
    const uint32_t count = static_cast<uint32_t>(c);
    destLength = count;
    if (mIsSilent)
    {
        for (uint32_t j = 0; j < mChannels; ++j)
            std::memset(output.getChannel(j), 0, count * sizeof(float));
        mSourceCirc->consume(count / r);
        return;
    }
    // Each branch's outputs go phase after phase into the work buffer, then interleave into the
    // caller's output: frame i of phase p is output R i + p.
    const uint32_t perPhase = count / r;
    const auto interleave = [&](const T* work, float* out) {
        for (uint32_t p = 0; p < r; ++p)
        {
            const T* y = work + uint64_t(p) * perPhase;
            for (uint32_t i = 0; i < perPhase; ++i)
                out[uint64_t(i) * r + p] = static_cast<float>(y[i]);
        }
    };
    uint32_t j = 0;
    for (; j + 1 < mChannels; j += 2)
    {
        T* w0 = mDestWork->getChannel(j);
        T* w1 = mDestWork->getChannel(j + 1);
        for (uint32_t p = 0; p < r; ++p)
            vQZV_currentSIMD->vDownsample2(mSourceCirc->getReadPointer(j) + mPhaseStart[p],
                                           mSourceCirc->getReadPointer(j + 1) + mPhaseStart[p], 1,
                                           mPhaseTaps.data() + uint64_t(p) * mPhaseStride, mPhaseLength[p],
                                           w0 + uint64_t(p) * perPhase, w1 + uint64_t(p) * perPhase, perPhase);
        interleave(w0, output.getChannel(j));
        interleave(w1, output.getChannel(j + 1));
    }
    if (j < mChannels)
    {
        T* w = mDestWork->getChannel(j);
        for (uint32_t p = 0; p < r; ++p)
            vQZV_currentSIMD->vDownsample(mSourceCirc->getReadPointer(j) + mPhaseStart[p], 1,
                                          mPhaseTaps.data() + uint64_t(p) * mPhaseStride, mPhaseLength[p],
                                          w + uint64_t(p) * perPhase, perPhase);
        interleave(w, output.getChannel(j));
    }
    mSourceCirc->consume(count / r);
}

template <typename T>
void QZVSRC<T>::processDown(uint32_t sourceLength, QZVAudioBuffer<float>& output, uint32_t& destLength)
{
    if (mSourceCirc->getFreeSpace() < sourceLength)
        throw std::runtime_error("QZVSRC: processSrc(), mSourceCirc not enough free space");
    mSourceCirc->write(mSourceWork->mChannels.data(), 0, sourceLength);
    updateSilence(sourceLength);
    const uint32_t r = static_cast<uint32_t>(mRatio);
    const int64_t c = (int64_t(mSourceCirc->getFillCount()) - int64_t(mFilterLength)) / int64_t(r);
    if (c < 1)
    {
        destLength = 0;
        return;
    }
    const uint32_t count = static_cast<uint32_t>(c);
    destLength = count;
    if (mIsSilent)
    {
        for (uint32_t j = 0; j < mChannels; ++j)
            std::memset(output.getChannel(j), 0, count * sizeof(float));
    }
    else
    {
        // Windows start one frame in: the last one then ends on the newest stored frame at most.
        const T* f = mCoefficients.data();
        const int step = static_cast<int>(r);
        uint32_t j = 0;
        for (; j + 1 < mChannels; j += 2)
            vQZV_currentSIMD->vDownsample2(mSourceCirc->getReadPointer(j) + kDownWindowStart,
                                           mSourceCirc->getReadPointer(j + 1) + kDownWindowStart, step, f,
                                           mFilterLength, mDestWork->getChannel(j), mDestWork->getChannel(j + 1), count);
        if (j < mChannels)
            vQZV_currentSIMD->vDownsample(mSourceCirc->getReadPointer(j) + kDownWindowStart, step, f, mFilterLength,
                                          mDestWork->getChannel(j), count);
        matchChannels(*mDestWork, output, count);
    }
    mSourceCirc->consume(r * count);
}

template class QZVSRC<float>;
template class QZVSRC<double>;
