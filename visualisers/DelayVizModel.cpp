/*
 * Drains the samples queued by onBlock at the audio rate, follows their squared level with two
 * envelopes and a peak follower, and combines the levels with the delay's track position into a
 * DrawState. onValues and setTarget only store; the work happens in update, which reports a redraw
 * when the new state differs from the last one. Nothing is drawn until a block has arrived and the
 * reference lengths form a scale.
 */
#include "visualisers/DelayVizModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"
#include "productdef/generated/WYParameterIndices.h"
#include "vector/vQZV.h"
#include "visualisers/WYNMeterBlock.h"

namespace {

constexpr int kTimeA = wy_parameter::kATime;

uint32_t safeBlock(uint32_t blockSize) noexcept { return blockSize > 0 ? blockSize : 1; }
double safeRate(double sampleRate) noexcept { return sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0; }

float dB(float x) noexcept { return 20.0f * std::log10(x); }

} // namespace

uint32_t QZVDelayVizModel::ringLength(uint32_t blockSize, double sampleRate) noexcept
{
    // With blocks of 512 at 48 kHz, a thirtieth of a second is 1600 samples or 3.125 blocks,
    // rounded up to 4, so the ring holds 2048.
    const uint32_t block = safeBlock(blockSize);
    const double blocks = std::ceil(safeRate(sampleRate) / 30.0 / double(block));
    return block * uint32_t(std::max(1.0, blocks));
}

QZVDelayVizModel::QZVDelayVizModel(uint32_t blockSize, double sampleRate, float elementWidth)
    : mSampleRate(safeRate(sampleRate)), mWidth(elementWidth), mRing(1, ringLength(blockSize, sampleRate), false),
      mScratch(ringLength(blockSize, sampleRate), true)
{
}

void QZVDelayVizModel::onValues(float ms125, float ms1000, float currentMs) noexcept
{
    mMs125 = ms125;
    mMs1000 = ms1000;
    mCurrentMs = currentMs;
    mHaveValues = true;
}

void QZVDelayVizModel::onBlock(const float* data, uint32_t count) noexcept
{
    const uint32_t length = mRing.getLength();
    if (count > length)
    {
        // Only the newest samples of an oversized block can be kept.
        data += count - length;
        count = length;
    }
    const uint32_t free = mRing.getFreeSpace();
    // Drops just as many of the oldest samples as there is room lacking: 300 new samples with 100
    // free consume 200.
    if (count > free)
        mRing.consume(std::min(mRing.getFillCount(), count - free));
    const float* channels[1] = {data};
    mRing.write(channels, 0, count);
    mDataArrived = true;
}

bool QZVDelayVizModel::hasScale() const noexcept
{
    return mHaveValues && std::isfinite(mMs125) && std::isfinite(mMs1000) && mMs1000 != mMs125;
}

float QZVDelayVizModel::slopeBelowStart() noexcept
{
    const float q = float(dspParameterSpecs[kTimeA].standardStep.value());
    // The curve's exponent is below 1, so its tangent at the start is infinitely steep; the secant
    // over one standard step gives a finite slope.
    return std::pow(q / 875.0f, 0.8180679f) / q;
}

std::optional<float> QZVDelayVizModel::positionOf(float delayMs) const noexcept
{
    if (!hasScale() || !std::isfinite(delayMs))
        return std::nullopt;
    // Maps the two reference lengths linearly to 125 and 1000; a delay halfway between them gives
    // t = 562.5 and, through the curve, n of about 0.57.
    const float t = (delayMs - mMs125) * 875.0f / (mMs1000 - mMs125) + 125.0f;
    if (!std::isfinite(t))
        return std::nullopt;
    // A negative base with a fractional exponent would give NaN, hence the max; below 125 the
    // power term is 0 and the straight line alone sets n.
    float n = std::pow((std::max(t, 125.0f) - 125.0f) / 875.0f, 0.8180679f);
    if (t < 125.0f)
        n += (t - 125.0f) * slopeBelowStart();
    const WYParameterSpec& time = parameterSpecs[kTimeA];
    return time.mValueArea.mX + n * time.mValueArea.mWidth;
}

bool QZVDelayVizModel::update(float dt) noexcept
{
    const float before[5] = {mFast, mSlow, mPeak, mRelative, mAbsolute};
    const bool changed = updateState(dt);
    const float after[5] = {mFast, mSlow, mPeak, mRelative, mAbsolute};
    // Bit-wise: a NaN that stays NaN is no change, and -0 against 0 is one (it may print).
    mSettled = !changed && std::memcmp(before, after, sizeof before) == 0 && restingOnWhatIsLeft();
    return changed;
}

bool QZVDelayVizModel::restingOnWhatIsLeft() const noexcept
{
    // Samples still waiting move the envelopes in later frames, unless they are silence and the
    // envelopes have already fallen to nothing.
    const uint32_t waiting = mRing.getFillCount();
    if (waiting == 0)
        return true;
    if (mFast != 0.0f || mSlow != 0.0f || mPeak != 0.0f)
        return false;
    const float* samples = mRing.getReadPointer(0);
    return std::all_of(samples, samples + waiting, [](float x) { return x == 0.0f; });
}

bool QZVDelayVizModel::updateState(float dt) noexcept
{
    const double sr = mSampleRate;
    const double want = std::floor(double(dt) * sr);
    // The scratch is as long as the ring, so limiting k to the fill count also keeps the copy
    // within it.
    const uint32_t k = want > 0.0 ? uint32_t(std::min<double>(want, mRing.getFillCount())) : 0u;
    if (k > 0)
    {
        std::copy_n(mRing.getReadPointer(0), k, mScratch.data());
        mRing.consume(k);
        vQZV_vSq(mScratch.data(), k);
        // 4.60517 is ln 100: after 0.1 s (a) or 0.3 s (r) of steady input 1 % of the difference
        // remains, whatever the sample rate.
        const float a = float(std::exp(-4.60517 / (0.1 * sr)));
        const float r = float(std::exp(-4.60517 / (0.3 * sr)));
        float fast = mFast, slow = mSlow;
        for (uint32_t i = 0; i < k; ++i)
        {
            float s = mScratch[i];
            if (!std::isfinite(s))
            {
                // As every meter reads samples: NaN passed over, infinity at full scale.
                if (std::isnan(s))
                    continue;
                s = WYNMeterBlock::kFullScale * WYNMeterBlock::kFullScale;
            }
            fast = (fast < s ? a : r) * (fast - s) + s;
            slow = r * (slow - s) + s;
        }
        mFast = fast;
        mSlow = slow;
        const float rmsFast = std::sqrt(mFast), rmsSlow = std::sqrt(mSlow);
        // These factors apply once per update that drains samples, not per sample. The faster one
        // needs rmsFast above about 1.41 times mPeak.
        const float c = rmsFast / std::sqrt(2.0f) > mPeak ? 0.8576959f : 0.98476666f;
        mPeak = (mPeak - rmsFast) * c + rmsFast;
        // The relative window is 51 dB wide and moves with the peak: at g = -12 it runs from -57
        // to -6 dB. The absolute one is fixed at -45 to -12 dB. Silence gives minus infinity,
        // which clamps to 0.
        const float g = std::clamp(dB(mPeak), -48.0f, 0.0f);
        mRelative = std::clamp((dB(rmsFast) - (g - 45.0f)) / 51.0f, 0.0f, 1.0f);
        mAbsolute = std::clamp((dB(rmsSlow) + 45.0f) / 33.0f, 0.0f, 1.0f);
    }

    const std::optional<float> pos = positionOf(mCurrentMs);
    if (!mDataArrived || !pos)
        return false;
    DrawState s;
    s.x = std::clamp(*pos, -5.0f, mWidth + 5.0f);
    s.rel2 = mRelative * mRelative;
    s.abs4 = mAbsolute * mAbsolute * mAbsolute * mAbsolute;
    const float glow = std::pow(s.rel2, 0.1f);
    // One pixel or more from the target gives full opacity; nearer, the larger of distance and
    // glow counts, where rel2 = 0.25 glows at about 0.87.
    const float offset = std::min(1.0f, std::fabs(mTargetX - s.x));
    s.opacity = std::max(glow, std::isfinite(offset) ? offset : 0.0f);
    s.targetX = mTargetX;
    s.targetY = mTargetY;
    if (mHasDrawn && s == mDrawn)
        return false;
    mDrawn = s;
    mHasDrawn = true;
    return true;
}

void QZVDelayVizModel::resetVisualisation() noexcept
{
    // The ring's samples, the engine's values and the target are kept; drawing resumes only after
    // another onBlock.
    mFast = mSlow = mPeak = 0.0f;
    mDataArrived = false;
    mHasDrawn = false;
    mSettled = false;
}
