/*
 * Produces uniform random doubles from two generators and fills a noise table with them. Single
 * and block calls on either generator advance the same state, so mixing them continues one
 * sequence. The noise table draws from its own Mersenne Twister, and reseeding it restarts both
 * values and position.
 */
#include "dsp/QZVRandom.h"

#include "platform/Accelerate.h"

QZVRandom::QZVRandom() : mEngine(33333u) {}

double QZVRandom::uniform(double lo, double hi)
{
    return uniformInline(lo, hi);
}

void QZVRandom::fill(double* out, uint32_t n, double lo, double hi)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uniform(lo, hi);
}

void QZVRandom::seed(uint32_t s)
{
    mEngine.seed(s);
}

QZVFastRandom::QZVFastRandom()
{
    std::random_device device("/dev/urandom");
    seed(static_cast<uint32_t>(device()));
}

double QZVFastRandom::uniform(double lo, double hi)
{
    step();
    return lo + (double(mState) * (hi - lo)) / double(mDivisor);
}

void QZVFastRandom::fill(double* out, uint32_t n, double lo, double hi)
{
    // Written as negated equalities so that a NaN bound always rebuilds the map.
    const bool same = mCachedRawMin == mRawMin && mCachedRawMax == mRawMax && mCachedLo == lo && mCachedHi == hi;
    if (!same)
    {
        mScale = (hi - lo) / (mRawMax - mRawMin);
        // Places mRawMin on lo: for a range of -1 to 1 the scale is 2 / 4294967295 and the offset
        // -1.
        mOffset = lo - mRawMin * mScale;
        mCachedRawMin = mRawMin;
        mCachedRawMax = mRawMax;
        mCachedLo = lo;
        mCachedHi = hi;
    }
    uint32_t s = mState;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s = s * kMultiplier + kIncrement;
        out[i] = double(s);
        s = s * kMultiplier + kIncrement;
        out[i + 1] = double(s);
        s = s * kMultiplier + kIncrement;
        out[i + 2] = double(s);
        s = s * kMultiplier + kIncrement;
        out[i + 3] = double(s);
    }
    for (; i < n; ++i)
    {
        s = s * kMultiplier + kIncrement;
        out[i] = double(s);
    }
    // Without this write-back the next call would repeat the same values.
    mState = s;
    qzv::accel::vsmsa(out, 1, &mScale, &mOffset, out, 1, n);
}

void QZVFastRandom::seed(uint32_t s)
{
    mState = s;
    uint32_t steps = s % 10u + 3u;
    // Steps run from 3 to 12: seed 7 gives 10, one jump of eight and two single steps.
    if (steps >= 8)
    {
        mState = mState * kMultiplier8 + kIncrement8;
        steps -= 8;
    }
    for (uint32_t i = 0; i < steps; ++i)
        step();
}

// Members initialise in declaration order, so mGain already holds 1.0 when mMuted reads it, and
// mChannels is set before it sizes the arrays.
QZVNoiseTable::QZVNoiseTable(uint32_t blockSize, uint32_t stereo)
    : mBlockSize(blockSize), mStereo(stereo), mChannels(stereo ? 2u : 1u), mMuted(mGain == 0.0),
      mOutput(blockSize * mChannels, true), mTable(blockSize * mChannels, true)
{
    mRandom.seed(33333u);
    reseed(33333u);
}

void QZVNoiseTable::reseed(uint32_t s)
{
    mRandom.seed(s);
    const uint32_t n = mBlockSize * mChannels;
    double* table = mTable.data();
    for (uint32_t i = 0; i < n; ++i)
        table[i] = mRandom.uniformInline(0.0, 2147483647.0);
    mPosition = 0;
}
