#include "engine/FilterStage.h"

#include "platform/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "vector/QZVSilence.h"

namespace {

constexpr double kLevelFloor = 0.0002511886431509583; // -72 dB
constexpr double kMaxMakeUpDb = 12.0;

uint32_t atLeastOne(int32_t v)
{
    return static_cast<uint32_t>(std::max<int32_t>(v, 1));
}

int32_t windowFor(double rate)
{
    return static_cast<int32_t>(std::round(0.5 * rate));
}

// ratio[i] = max(in[i], floor) / max(out[i], floor), two samples a step: maxpd(floor, v) gives v
// where v is NaN, as std::max(v, floor) does, and the quotients are the same exact divisions.
void levelRatios(const double* in, const double* out, double* ratio, uint32_t n)
{
    const __m128d floor = _mm_set1_pd(kLevelFloor);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(ratio + i, _mm_div_pd(_mm_max_pd(floor, _mm_loadu_pd(in + i)),
                                            _mm_max_pd(floor, _mm_loadu_pd(out + i))));
    for (; i < n; ++i)
        ratio[i] = std::max(in[i], kLevelFloor) / std::max(out[i], kLevelFloor);
}

// Blends the filtered copy into x by the enable: per sample while it moves, else by its constant.
void blendByEnable(double* x, const double* wet, const QZVEasingFloat<double>& enable, uint32_t n)
{
    if (enable.isEasing())
    {
        const double* h = enable.mBuffer.data();
        for (uint32_t i = 0; i < n; ++i)
            x[i] = x[i] + h[i] * (wet[i] - x[i]);
        return;
    }
    const double h = enable.mValue;
    if (h == 0.0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        x[i] = x[i] + h * (wet[i] - x[i]);
}

void filterThroughEnable(QZVAudioBuffer<double>& x, uint32_t n, QZVBiquadS<double>& filter,
                         const QZVEasingFloat<double>& enable, QZVAudioBuffer<double>& scratch)
{
    const uint32_t channels = std::min(x.mNumChannels, scratch.mNumChannels);
    if (enable.isEasing() || enable.mValue != 1.0)
    {
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(scratch.getChannel(c), x.getChannel(c), size_t(n) * sizeof(double));
        filter.process(scratch, n);
        for (uint32_t c = 0; c < channels; ++c)
            blendByEnable(x.getChannel(c), scratch.getChannel(c), enable, n);
    }
    else
        filter.process(x, n);
}

// Both filters fully on and at rest, and both detectors' weightings on their guarded pass: the
// four filters' one-section cascades in one loop (the high-pass, the low-pass into x and the weighting
// after them in series, the weighting before them beside that chain), each with the bits of its own
// pass, where four passes would each wait on one recursion. The weighted copies go to the match's
// scratch (before) and to scratch (after, free with the enables at 1). Returns false, having done
// nothing, where any filter would take another path.
bool chainedFilters(QZVAudioBuffer<double>& x, uint32_t n, QZVBiquadS<double>& highPass, QZVBiquadS<double>& lowPass,
                    const QZVEasingFloat<double>& highPassOn, const QZVEasingFloat<double>& lowPassOn,
                    QZVAudioBuffer<double>& scratch, LevelMatch& match, bool& inPending, bool& outPending)
{
    const auto fullyOn = [](const QZVEasingFloat<double>& enable) {
        return !enable.isEasing() && enable.mValue == 1.0;
    };
    if (x.mNumChannels != 2 || scratch.mNumChannels < 2 || scratch.mNumFrames < n || !fullyOn(highPassOn) ||
        !fullyOn(lowPassOn) || !highPass.chainable(n) || !lowPass.chainable(n) ||
        !match.mDetectIn.weightingChainable(x, match.mMatchScratch, n) ||
        !match.mDetectOut.weightingChainable(x, scratch, n))
        return false;
    auto& before = match.mDetectIn.mWeighting.mFilters;
    auto& after = match.mDetectOut.mWeighting.mFilters;
    vQZV_biquad::Biquad<double>* cascades[8] = {&highPass.chainCascade(0), &highPass.chainCascade(1),
                                                &lowPass.chainCascade(0),  &lowPass.chainCascade(1),
                                                &after[0]->mCurrent,       &after[1]->mCurrent,
                                                &before[0]->mCurrent,      &before[1]->mCurrent};
    double* x0 = x.getChannel(0);
    double* x1 = x.getChannel(1);
    const double* in[4] = {x0, x1, x0, x1};
    double* out[8] = {nullptr,
                      nullptr,
                      x0,
                      x1,
                      scratch.getChannel(0),
                      scratch.getChannel(1),
                      match.mMatchScratch.getChannel(0),
                      match.mMatchScratch.getChannel(1)};
    unsigned bad = 0;
    if (!vQZV_biquad::Biquad<double>::processChainsGuarded(cascades, 3, 1, in, out, n, bad))
        return false;
    highPass.finishChained((bad & 0x3u) != 0);
    lowPass.finishChained((bad & 0xCu) != 0);
    after[0]->finishChained((bad & 0x10u) != 0);
    after[1]->finishChained((bad & 0x20u) != 0);
    before[0]->finishChained((bad & 0x40u) != 0);
    before[1]->finishChained((bad & 0x80u) != 0);
    inPending = match.mDetectIn.beginWeighted(2, match.mMatchScratch, 2, n);
    outPending = match.mDetectOut.beginWeighted(2, scratch, 2, n);
    return true;
}

} // namespace

LevelDetector::LevelDetector(const QZVAudioConfig& config, int32_t window)
    : mLevel(atLeastOne(config.blockSize), true), mWindow(std::max<int32_t>(window, 1)),
      // Read in runs of at most a block: a guard of one block keeps every run contiguous, with
      // each square stored once (not twice, as a guard of the whole window would).
      mSquares(1, static_cast<uint32_t>(mWindow) + atLeastOne(config.blockSize), true, atLeastOne(config.blockSize)),
      mWeighting(config, 1, false)
{
    QZVFilterSpec spec;
    spec.type = kQZVButterworthHighPass;
    spec.frequency = 500.0;
    spec.order = 1.0;
    for (auto& f : mWeighting.mFilters)
        f->setFilters(&spec, 1);
}

void LevelDetector::measureLevel(const QZVAudioBuffer<double>& x, QZVAudioBuffer<double>& scratch, uint32_t n)
{
    if (beginLevel(x, scratch, n))
        finishLevel();
}

bool LevelDetector::beginLevel(const QZVAudioBuffer<double>& x, QZVAudioBuffer<double>& scratch, uint32_t n)
{
    n = std::min(n, mLevel.size());
    const uint32_t channels = std::min<uint32_t>(static_cast<uint32_t>(mWeighting.mFilters.size()),
                                                 scratch.mNumChannels);
    mPendingFrames = 0;
    if (n == 0 || channels == 0 || x.mNumChannels == 0)
        return false;

    // Zeros into a window of silence, through weighting filters at rest: as below, the window and
    // every level stay 0 and the ring of zeros only moves on, found before the copies and filters.
    if (restsOnZeros())
    {
        bool zeros = true;
        for (uint32_t c = 0; c < channels && zeros; ++c)
            zeros = qzv::silence::isAllZero(x.getChannel(c < x.mNumChannels ? c : 0), n);
        if (zeros)
        {
            passZeros(n);
            return false;
        }
    }
    // Two channels' weighting filters side by side (the same bits as one after the other), from x
    // straight into the scratch.
    const auto from = [&](uint32_t c) { return x.getChannel(c < x.mNumChannels ? c : 0); };
    uint32_t paired = 0;
    for (; paired + 2 <= channels; paired += 2)
        QZVBiquad<double>::processPair(*mWeighting.mFilters[paired], *mWeighting.mFilters[paired + 1], from(paired),
                                       from(paired + 1), scratch.getChannel(paired), scratch.getChannel(paired + 1),
                                       n);
    for (; paired < channels; ++paired)
    {
        std::memcpy(scratch.getChannel(paired), from(paired), size_t(n) * sizeof(double));
        mWeighting.mFilters[paired]->process(scratch.getChannel(paired), n);
    }
    return beginWeighted(x.mNumChannels, scratch, channels, n);
}

bool LevelDetector::weightingChainable(const QZVAudioBuffer<double>& x, const QZVAudioBuffer<double>& out,
                                       uint32_t n) const
{
    // beginLevel's own path for these frames would be its two filters' guarded pass: two channels
    // in, two weighted, n within the block, and no silence shortcut ahead of the filters.
    return n > 0 && n <= mLevel.size() && x.mNumChannels == 2 && out.mNumChannels >= 2 &&
           mWeighting.mFilters.size() == 2 && !restsOnZeros() &&
           QZVBiquad<double>::chainable(*mWeighting.mFilters[0], *mWeighting.mFilters[1], n);
}

bool LevelDetector::beginWeighted(uint32_t inputChannels, QZVAudioBuffer<double>& scratch, uint32_t channels,
                                  uint32_t n)
{
    double* sum = scratch.getChannel(0);
    for (uint32_t i = 0; i < n; ++i)
        sum[i] *= sum[i];
    for (uint32_t c = 1; c < channels; ++c)
    {
        const double* s = scratch.getChannel(c);
        for (uint32_t i = 0; i < n; ++i)
            sum[i] += s[i] * s[i];
    }
    // An overflowing square would poison the running sum for the whole window.
    qzv::dsp::sanitize(sum, n);
    // Silence into a window of silence: the sum stays 0 and so does every level; the ring of zeros
    // only moves on.
    const bool zeros = qzv::silence::isAllZero(sum, n);
    if (zeros && mRunningSum == 0.0 && mSquaresZeroRun >= mSquares.getLength() && qzv::silence::enabled())
    {
        mSquares.appendHeld(n);
        vQZV_currentSIMD->vFill(mLevel.data(), 0.0, n);
        ++mSilentBlocks;
        return false;
    }
    const uint32_t window = static_cast<uint32_t>(mWindow);
    // Each square is rounded once as it enters the running sum and again as it leaves, so a window
    // that has fallen silent can leave a residue that nothing removes: it would hold a tiny level
    // and keep the shortcut above out for good. From the sample whose window holds zeros only, the
    // sum is exactly 0.
    uint32_t exactFrom = n;
    if (zeros)
        exactFrom = mSquaresZeroRun >= window ? 0 : std::min(window - 1 - mSquaresZeroRun, n);
    mSquares.write(&sum, 0, n);
    mSquaresZeroRun = zeros ? qzv::silence::extendRun(mSquaresZeroRun, n) : 0;

    mPendingFrames = n;
    mPendingExactFrom = exactFrom;
    mPendingNorm = 1.0 / (double(inputChannels) * double(window));
    return true;
}

const double* LevelDetector::squaresAt(uint32_t fromOldest) const
{
    // The run starts at this ring position; the guard holds its continuation past the ring's end.
    const uint32_t length = mSquares.getLength();
    return mSquares.getStorage(0) + (mSquares.getReadPosition() + fromOldest) % length;
}

double LevelDetector::runningSum(double running, uint32_t from, uint32_t to)
{
    // The ring is always full: the last n entries are the new squares, W entries before each lies
    // the one leaving the window.
    const uint32_t n = mPendingFrames;
    const uint32_t window = static_cast<uint32_t>(mWindow);
    const double* entering = squaresAt(mSquares.getLength() - n);
    const double* leaving = squaresAt(mSquares.getLength() - n - window);
    double* level = mLevel.data();
    for (uint32_t i = from; i < to; ++i)
    {
        running = std::max(running + entering[i] - leaving[i], 0.0);
        level[i] = running;
    }
    return running;
}

void LevelDetector::finishFrom(double running)
{
    const uint32_t n = mPendingFrames;
    double* level = mLevel.data();
    if (mPendingExactFrom < n)
    {
        running = 0.0;
        vQZV_currentSIMD->vFill(level + mPendingExactFrom, 0.0, n - mPendingExactFrom);
    }
    mRunningSum = running;
    // Square roots two at a time (exactly rounded, as one at a time).
    const __m128d norm = _mm_set1_pd(mPendingNorm);
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(level + i, _mm_sqrt_pd(_mm_mul_pd(_mm_loadu_pd(level + i), norm)));
    for (; i < n; ++i)
        level[i] = std::sqrt(level[i] * mPendingNorm);
    mPendingFrames = 0;
}

void LevelDetector::finishLevel()
{
    finishFrom(runningSum(mRunningSum, 0, mPendingExactFrom));
}

void LevelDetector::finishLevels(LevelDetector& a, LevelDetector& b)
{
    const uint32_t both = std::min(a.mPendingExactFrom, b.mPendingExactFrom);
    const uint32_t windowA = static_cast<uint32_t>(a.mWindow), windowB = static_cast<uint32_t>(b.mWindow);
    const double* enteringA = a.squaresAt(a.mSquares.getLength() - a.mPendingFrames);
    const double* enteringB = b.squaresAt(b.mSquares.getLength() - b.mPendingFrames);
    const double* leavingA = a.squaresAt(a.mSquares.getLength() - a.mPendingFrames - windowA);
    const double* leavingB = b.squaresAt(b.mSquares.getLength() - b.mPendingFrames - windowB);
    double* levelA = a.mLevel.data();
    double* levelB = b.mLevel.data();
    double runningA = a.mRunningSum, runningB = b.mRunningSum;
    for (uint32_t i = 0; i < both; ++i)
    {
        runningA = std::max(runningA + enteringA[i] - leavingA[i], 0.0);
        runningB = std::max(runningB + enteringB[i] - leavingB[i], 0.0);
        levelA[i] = runningA;
        levelB[i] = runningB;
    }
    a.finishFrom(a.runningSum(runningA, both, a.mPendingExactFrom));
    b.finishFrom(b.runningSum(runningB, both, b.mPendingExactFrom));
}

bool LevelDetector::restsOnZeros() const
{
    if (!(mRunningSum == 0.0 && mSquaresZeroRun >= mSquares.getLength() && qzv::silence::enabled()))
        return false;
    for (const auto& w : mWeighting.mFilters)
        if (w->mPending || !w->mCurrent.atRest())
            return false;
    return true;
}

void LevelDetector::passZeros(uint32_t n)
{
    n = std::min(n, mLevel.size());
    mSquares.appendHeld(n);
    vQZV_currentSIMD->vFill(mLevel.data(), 0.0, n);
    ++mSilentBlocks;
}

void LevelDetector::clear()
{
    mSquares.clear();
    mSquaresZeroRun = UINT32_MAX;
    mRunningSum = 0.0;
}

LevelMatch::LevelMatch(const QZVAudioConfig& config)
    : mMatchRate(config.sampleRate), mMatchWindow(windowFor(config.sampleRate)),
      mMatchScratch(std::max<uint32_t>(config.numChannels, 2u), atLeastOne(config.blockSize)),
      mDetectIn(config, mMatchWindow), mDetectOut(config, mMatchWindow)
{
    const double slow = 10.0 * mMatchRate;
    const double fast = 0.05 * mMatchRate;
    mMatchSpeedMap[0] = 0.0;
    mMatchSpeedMap[1] = 36.0;
    mMatchSpeedMap[2] = slow;
    mMatchSpeedMap[3] = fast;
    mMatchSpeedMap[4] = (fast - slow) / 36.0;
    mMatchSpeedMap[5] = slow;
}

void LevelMatch::applyMakeUp(QZVAudioBuffer<double>& x, uint32_t n)
{
    n = std::min({n, mDetectIn.mLevel.size(), mMatchScratch.mNumFrames});
    const double* in = mDetectIn.mLevel.data();
    const double* out = mDetectOut.mLevel.data();
    // Both levels silent and no make-up held: the last such block left the gain at exactly 1 and
    // the state at 0 (checked there, so the arithmetic's own bits decide), and this one would too.
    const bool silent = qzv::silence::isAllZero(in, n) && qzv::silence::isAllZero(out, n);
    if (silent && mSteady && mMatchDb == 0.0 && qzv::silence::enabled())
    {
        ++mSilentBlocks;
        return;
    }
    const double before = mMatchDb;
    double* gain = mMatchScratch.getChannel(0);
    double* difference = mMatchScratch.getChannel(1);
    const double slope = mMatchSpeedMap[4];
    const double intercept = mMatchSpeedMap[5];
    // The level differences and the gains take their logarithms and exponentials a block at a time
    // (vectorised); the smoothing coefficient depends on the running state, so it stays per sample.
    levelRatios(in, out, difference, n);
    qzv::accel::math::log(difference, difference, int(n));
    double matched = mMatchDb;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double d = std::clamp(difference[i] * 8.685889638065037, -kMaxMakeUpDb, kMaxMakeUpDb);
        const double e = d - matched;
        const double steps = std::min(e * e, 36.0) * slope + intercept;
        const double c = std::exp(-2.302585092994046 / steps);
        matched = (matched - d) * c + d;
        gain[i] = 0.11512925464970228 * matched;
    }
    qzv::accel::math::exp(gain, gain, int(n));
    // Levels are never NaN, but a state that went bad must not stay bad.
    mMatchDb = std::isfinite(matched) ? matched : 0.0;
    mSteady = silent && before == 0.0 && mMatchDb == 0.0;
    for (uint32_t i = 0; i < n && mSteady; ++i)
        mSteady = gain[i] == 1.0;
    for (uint32_t c = 0; c < x.mNumChannels; ++c)
    {
        double* s = x.getChannel(c);
        for (uint32_t i = 0; i < n; ++i)
            s[i] *= gain[i];
    }
}

bool LevelMatch::restsOnZeros() const
{
    return mSteady && mMatchDb == 0.0 && qzv::silence::enabled() && mDetectIn.restsOnZeros() &&
           mDetectOut.restsOnZeros();
}

void LevelMatch::passZeros(uint32_t n)
{
    mDetectIn.passZeros(n);
    mDetectOut.passZeros(n);
    ++mSilentBlocks;
}

void LevelMatch::rest()
{
    if (std::fabs(mMatchDb) < kRestDb)
        mMatchDb = 0.0;
}

void LevelMatch::clearDetectors()
{
    mDetectIn.clear();
    mDetectOut.clear();
}

void filterStage(QZVAudioBuffer<double>& x, uint32_t n, QZVBiquadS<double>& highPass, QZVBiquadS<double>& lowPass,
                 const QZVEasingFloat<double>& highPassOn, const QZVEasingFloat<double>& lowPassOn,
                 QZVAudioBuffer<double>& scratch, LevelMatch& match)
{
    n = std::min(n, scratch.mNumFrames);
    if (n == 0)
        return;
    // Zeros in with both filters and the level match at rest: every step would give zeros and
    // leave its state as it is (whatever the enables do, they blend zeros).
    if (match.restsOnZeros() && highPass.restsOnZeros() && lowPass.restsOnZeros())
    {
        bool zeros = true;
        for (uint32_t c = 0; c < x.mNumChannels && zeros; ++c)
            zeros = qzv::silence::isAllZero(x.getChannel(c), n);
        if (zeros)
        {
            match.passZeros(n);
            for (uint32_t c = 0; c < x.mNumChannels; ++c)
                vQZV_currentSIMD->vFill(x.getChannel(c), 0.0, n);
            return;
        }
    }
    // The level before the filters waits for the one after: their running sums go side by side.
    bool inPending, outPending;
    if (!chainedFilters(x, n, highPass, lowPass, highPassOn, lowPassOn, scratch, match, inPending, outPending))
    {
        inPending = match.mDetectIn.beginLevel(x, match.mMatchScratch, n);
        filterThroughEnable(x, n, highPass, highPassOn, scratch);
        filterThroughEnable(x, n, lowPass, lowPassOn, scratch);
        outPending = match.mDetectOut.beginLevel(x, match.mMatchScratch, n);
    }
    if (inPending && outPending)
        LevelDetector::finishLevels(match.mDetectIn, match.mDetectOut);
    else if (inPending)
        match.mDetectIn.finishLevel();
    else if (outPending)
        match.mDetectOut.finishLevel();
    match.applyMakeUp(x, n);
    for (uint32_t c = 0; c < x.mNumChannels; ++c)
        qzv::dsp::sanitize(x.getChannel(c), n);
}

FilterCorners filterCorners(float onOff, float amount, float frequency)
{
    FilterCorners corners;
    if (onOff != 1.0f || amount == 0.0f)
        return corners;
    const float x = (std::log(frequency) - 2.9957323f) * 0.14476483f;
    const float c = 9.465784f * x + 4.5719275f;
    const float a = 1.0f - amount / 100.0f;
    const float lp = std::exp2(a * (14.037712f - c) + c + 0.25f);
    const float hp = std::exp2(a * (4.5719275f - c) + c - 0.25f);
    corners.lowPass = std::round(lp / 0.1f) * 0.1f;
    corners.highPass = std::round(hp / 0.1f) * 0.1f;
    return corners;
}
