#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"
#include "vector/vQZV_biquad.h"

// One filter description as QZVBiquad::setFilters reads it.
struct QZVFilterSpec
{
    double frequency = 1000.0; // Hz
    double gain = 0.0;         // dB
    double q = 0.7071067811865476;
    double order = 2.0;
    uint32_t type = kQZVNoFilter;
    bool invert = false;
};

// One channel filtered by a cascade designed from a list of filter descriptions.
//
// With smoothing, a new design runs beside the old one and a crossfade of 0.15 s hands over to it,
// so a change never clicks; changes arriving meanwhile wait, and only the latest is loaded when the
// crossfade ends. The first design after construction or a reset takes effect at once. Without
// smoothing a new design restarts the filter from silence in the next block: cheaper, for filters
// that change only while nothing plays.
//
// setFilters and process run on the audio thread and allocate nothing.
template <typename T>
class QZVBiquad : public QZVAudioBase
{
public:
    QZVBiquad(const QZVAudioConfig& config, uint32_t sectionCapacity, bool smoothChanges);

    // Designs the whole cascade anew from the descriptions, in order. Sections that would not fit
    // the capacity are left out.
    void setFilters(const QZVFilterSpec* specs, uint32_t count);
    // Filters one channel in place; count at most the block size.
    void process(T* samples, uint32_t count);
    // Filters two channels in place, a on x0 and b on x1 (distinct), as a.process and b.process
    // would, bit for bit; while neither changes its design they run through the kernel together.
    static void processPair(QZVBiquad& a, QZVBiquad& b, T* x0, T* x1, uint32_t count);
    // The same from in0/in1 into out0/out1 (distinct outputs, each may be an input, but not the
    // two swapped): the bits of copying each input to its output and processPair there, in one
    // pass over the samples where the pair runs together (no copy, the guards beside the kernel).
    static void processPair(QZVBiquad& a, QZVBiquad& b, const T* in0, const T* in1, T* out0, T* out1,
                            uint32_t count);
    // processPair(f[0], f[1], ...) and processPair(f[2], f[3], ...) from in into out, their bits,
    // both pairs' recursions in one loop where all four run together. Outputs distinct; an output
    // may be an input of its own pair only.
    static void processQuad(QZVBiquad* const* f, const T* const* in, T* const* out, uint32_t count);
    // Whether a and b may run as one cascade pair of a chain (vQZV_biquad::Biquad's
    // processChainsGuarded) for count frames, where processPair would take its guarded pass: no
    // design waiting, no crossfade, sections in use, equal blocks of at least count frames.
    // finishChained then does what processPair does after that pass (bad: the output was not finite).
    static bool chainable(const QZVBiquad& a, const QZVBiquad& b, uint32_t count)
    {
        return a.steady() && b.steady() && a.mActiveSections > 0 && b.mActiveSections > 0 &&
               a.mScratch.size() == b.mScratch.size() && count <= a.mScratch.size();
    }
    void finishChained(bool bad)
    {
        if (bad)
            clearStates();
        finishSteadyBlock();
    }
    void reset() override;
    // No sections, no design waiting, no crossfade and nothing left to settle from one: process
    // would leave the samples and this filter as they are (a finite input assumed).
    bool passesThroughAtRest() const { return mActiveSections == 0 && settled(); }
    // The delays to zero; the design and any crossfade are left as they are.
    void clearHistories() { clearStates(); }
    // Delays all zero, no design waiting, no crossfade and nothing left to settle from one: fed
    // zeros, process would leave them and this filter as they are.
    bool restsOnZeros() const { return mCurrent.atRest() && settled(); }

    uint32_t mSectionCapacity;
    bool mSmoothChanges;
    // A design waits to be taken. Beside mSmoothChanges: the per-block tests (steady, settled)
    // read both, and with many instances every cache line they touch is likely a miss.
    bool mPending = true;
    uint32_t mActiveSections = 0;
    // 5 per section: b0, b1, b2, a1, a2 normalised by a0; unused sections are the identity.
    QZVArray<double> mCoefficients;
    QZVArray<T> mScratch;
    std::vector<QZVFilterSection> mDesignRecords;
    vQZV_biquad::Vectorized<T> mCurrent;
    vQZV_biquad::Vectorized<T> mIncoming;
    std::unique_ptr<QZVEasingFloat<T>> mCrossfade;

private:
    void clearStates();
    // Whether process would only run the current cascade: no design waiting, no crossfade.
    bool steady() const;
    // Steady, and a steady block's bookkeeping of the crossfade would change nothing.
    bool settled() const
    {
        // The crossfade's buffer holds its value when its fill cache says so (the cache's fields
        // lie beside the value's; the buffer is a line of its own elsewhere).
        const auto holdsValue = [](const QZVEasingFloat<T>& f) {
            return f.mCacheValid && !f.mHasChain && f.mCachedCount >= 1 ? f.mCachedConstant == f.mValue
                                                                          : f.mBuffer[0] == f.mValue;
        };
        return steady() && (!mSmoothChanges || (!mCrossfade->mJumpNext && mCrossfade->mOutput == mCrossfade->mValue &&
                                                holdsValue(*mCrossfade)));
    }
    // What process does besides filtering when it is steady.
    void finishSteadyBlock();
};

// One QZVBiquad per channel, registered in this unit's child registry so they reset with it.
// Owners reach the per-channel filters directly.
template <typename T>
class QZVBiquadM : public QZVAudioBaseM
{
public:
    QZVBiquadM(const QZVAudioConfig& config, uint32_t sectionCapacity, bool smoothChanges);
    ~QZVBiquadM() override;
    // The first two channels' filters on x0 and x1 (distinct), as QZVBiquad::processPair.
    void processPair(T* x0, T* x1, uint32_t count);
    // From in0/in1 into out0/out1, as QZVBiquad::processPair's form with outputs.
    void processPair(const T* in0, const T* in1, T* out0, T* out1, uint32_t count);

    std::vector<std::unique_ptr<QZVBiquad<T>>> mFilters;
};

// A multichannel filter whose type, frequency, gain, Q and order glide.
//
// While its parameters move it redesigns its sections per sample (or every K + 1 samples with
// linear coefficient interpolation between, where K is the design interval) and filters sample by
// sample; once they rest it returns to block processing. For the Butterworth and Linkwitz-Riley
// types it realises a continuous order by mixing two cascades of neighbouring orders, each of which
// only ever switches between orders of its own parity while its weight is zero. A type change
// jumps to the new values.
template <typename T>
class QZVBiquadS : public QZVAudioBaseM
{
    static_assert(std::is_same_v<T, double>, "QZVBiquadS exists for double");

public:
    QZVBiquadS(const QZVAudioConfig& config, uint32_t sectionCapacity);

    // Non-finite values are ignored; a negative order counts as 0.
    void setParameters(uint32_t type, double frequency, double gain, double q, double order);
    // Filters every channel of the buffer that this unit has, in place.
    void process(QZVAudioBuffer<double>& buffer, uint32_t count);
    void reset() override;
    // Every cascade's delays to zero, the design and its ramps left as they are.
    void clearHistories() { clearAll(); }
    // Whether the first two channels may run as one cascade pair of a chain (vQZV_biquad::Biquad's
    // processChainsGuarded) for count frames, where process on a two-channel buffer takes its
    // guarded pass at rest: not moving, one order, count within the block. Their cascades are
    // chainCascade(0) and (1); finishChained then does what process does after that pass.
    bool chainable(uint32_t count) const
    {
        return !mMoving && !mTwoOrderMode && mNumChannels >= 2 && count <= mOrderValues.size();
    }
    vQZV_biquad::Vectorized<double>& chainCascade(uint32_t c) { return mState1.mVectorised[c]; }
    void finishChained(bool bad)
    {
        if (bad)
            clearAll();
    }
    // Not moving and every cascade in use at rest: fed zeros, process would leave them and this
    // filter as they are.
    bool restsOnZeros() const
    {
        if (mMoving)
            return false;
        for (uint32_t c = 0; c < mNumChannels; ++c)
            if (!mState1.mVectorised[c].atRest() || (mTwoOrderMode && !mState2.mVectorised[c].atRest()))
                return false;
        return true;
    }

    struct DesignState
    {
        DesignState(uint32_t numChannels, uint32_t capacity);

        std::vector<vQZV_biquad::Vectorized<double>> mVectorised; // per channel
        std::vector<vQZV_biquad::Scalar<double>> mScalar;         // per channel
        QZVArray<double> mA, mB, mC; // latest design, the one before, an interpolation of the two
        uint32_t mCountA = 1, mCountB = 1, mCountC = 1;
        double mLastFrequency = 0.0, mLastGain = 0.0, mLastQ = 0.0, mLastOrder = 0.0;
        uint32_t mLastType = kQZVNoFilter;
        uint32_t mNumChannels;
        uint32_t mCapacity;
        // The scalar cascades do not hold A yet.
        bool mScalarStale = true;
    };

    bool mMoving = true;
    bool mTwoOrderMode = true;
    uint32_t mDesignInterval = 0; // K
    uint32_t mSectionCapacity;
    QZVArray<double> mOrderValues;
    QZVArray<double> mWeights;
    double mWeight = 1.0;
    std::unique_ptr<QZVAudioBuffer<double>> mSecondPath;
    std::unique_ptr<QZVEasingFloat<double>> mFrequencyRamp; // in ln(Hz)
    std::unique_ptr<QZVEasingFloat<double>> mGainRamp;      // in dB
    std::unique_ptr<QZVEasingFloat<double>> mQRamp;
    std::unique_ptr<QZVEasingFloat<double>> mOrderRamp;     // in ln(1 + order)
    double mLastFrequency = 0.0, mLastGain = 0.0, mLastQ = 0.0, mLastOrder = 0.0;
    uint32_t mLastType = kQZVNoFilter;
    DesignState mState1; // in two-order mode always an even order
    DesignState mState2; // in two-order mode always an odd order
    std::vector<QZVFilterSection> mDesignRecords;

private:
    // Returns whether A changed.
    bool designState(DesignState& state, double f, double gain, double q, double order);
    void designAt(double f, double gain, double q, double order);
    void copyIntoSecondPath(const QZVAudioBuffer<double>& buffer, uint32_t count);
    void settle(DesignState& state, uint32_t numChannels);
    void clearAll();
};

extern template class QZVBiquad<float>;
extern template class QZVBiquad<double>;
extern template class QZVBiquadM<float>;
extern template class QZVBiquadM<double>;
extern template class QZVBiquadS<double>;
