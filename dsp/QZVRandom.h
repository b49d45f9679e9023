#pragma once

#include <cstdint>
#include <random>

#include "vector/QZVArray.h"

// Uniform random values behind one interface, so a unit can take either generator.
class QZVRandomGeneric
{
public:
    virtual ~QZVRandomGeneric() = default;
    // A value in [lo, hi] (each generator states which ends it reaches).
    virtual double uniform(double lo, double hi) = 0;
    virtual void fill(double* out, uint32_t n, double lo, double hi) = 0;
    virtual void seed(uint32_t s) = 0;
};

// Mersenne Twister: slow but reproducible across platforms, for sequences that must come out the
// same every time (seeded with 33333 at construction).
class QZVRandom : public QZVRandomGeneric
{
public:
    QZVRandom();
    // [lo, hi), from two 32-bit outputs (first in the low half): the standard 64-bit canonical value.
    double uniform(double lo, double hi) override;
    void fill(double* out, uint32_t n, double lo, double hi) override;
    void seed(uint32_t s) override;

    // The same value as uniform without the virtual call, for inner loops.
    double uniformInline(double lo, double hi)
    {
        const uint32_t a = mEngine();
        const uint32_t b = mEngine();
        double u = (double(a) + double(b) * 4294967296.0) * 0x1p-64;
        // The sum rounds up to 2^64 for the largest draws; the interval stays half-open.
        if (u >= 1.0)
            u = 0x1.fffffffffffffp-1;
        return lo + u * (hi - lo);
    }

    std::mt19937 mEngine;
};

// One multiply-add per value: a 32-bit linear congruential generator with a fresh seed per instance.
// Its low bits are poor, which does not matter for the noise it makes.
class QZVFastRandom : public QZVRandomGeneric
{
public:
    static constexpr uint32_t kMultiplier = 2147483659u; // 2^31 + 11
    static constexpr uint32_t kIncrement = 2147483649u;  // 2^31 + 1
    // Eight steps composed into one, so seeding costs at most five multiplies.
    static constexpr uint32_t kMultiplier8 = 214358881u;
    static constexpr uint32_t kIncrement8 = 21435888u;

    QZVFastRandom();
    // [lo, hi], both ends reachable.
    double uniform(double lo, double hi) override;
    // Raw states in a tight loop, then one multiply-add maps them; the map is rebuilt only when the
    // range changes.
    void fill(double* out, uint32_t n, double lo, double hi) override;
    // Advances (s mod 10) + 3 steps so nearby seeds do not start on nearby values.
    void seed(uint32_t s) override;

    uint32_t step()
    {
        mState = mState * kMultiplier + kIncrement;
        return mState;
    }

    uint32_t mDivisor = 4294967295u;
    double mRawMin = 0.0, mRawMax = 4294967295.0;
    uint32_t mState = 0;
    double mCachedRawMin = 0.0, mCachedRawMax = 4294967295.0;
    double mCachedLo = 0.0, mCachedHi = 1.0;
    double mScale = 2.3283064370807974e-10;
    double mOffset = 0.0;
};

// One block of random values per channel; the engine turns it into modulation noise and reseeds it
// from its settings, so the same settings give the same noise.
class QZVNoiseTable
{
public:
    QZVNoiseTable(uint32_t blockSize, uint32_t stereo);
    // Refills the table, element 0 first, with values in [0, 2^31 - 1).
    void reseed(uint32_t s);

    uint32_t mBlockSize;
    uint32_t mStereo;
    QZVRandom mRandom;
    uint32_t mChannels;
    double mScale = 9.313225754828403e-10; // 1 / (2^30 - 1)
    double mGain = 1.0;
    bool mMuted;
    uint32_t mPosition = 0;
    QZVArray<double> mOutput;
    QZVArray<double> mTable;
};
