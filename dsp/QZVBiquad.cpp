/*
 * Filters audio through cascades of biquad sections, for single channels, banks of them, and a
 * multichannel filter whose parameters glide. setFilters writes coefficients and raises mPending;
 * process later loads them into mCurrent, or into mIncoming, which a crossfade then makes current.
 * Channels that are steady can share one kernel call, and otherwise fall back to narrower calls.
 * In the gliding filter setParameters aims the ramps and sets mMoving; process then redesigns and
 * filters with scalar cascades until the ramps rest, when settle hands the delays to the block
 * cascades. An output that trips the guard clears the delays.
 */
#include "dsp/QZVBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "vector/QZVKernel.h"

namespace {

// A pass-through record in the order b0, b1, b2, a0, a1, a2. Its a0 of 1 keeps the division in
// storeNormalised defined.
constexpr QZVFilterSection kIdentityRecord = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// Writes sections that return their input unchanged. Slots beyond a design's count must hold this,
// since QZVBiquadS interpolates over the full capacity and would otherwise blend in leftovers of
// an older design.
void setIdentity(double* c, uint32_t sections)
{
    for (uint32_t k = 0; k < sections; ++k)
    {
        double* s = c + 5 * k;
        s[0] = 1.0;
        s[1] = s[2] = s[3] = s[4] = 0.0;
    }
}

// The cascades take each section normalised to a0 = 1, as b0, b1, b2, a1, a2.
void storeNormalised(double* c, const QZVFilterSection& r)
{
    // r[3] is a0 and must not be zero. The record {2, 4, 2, 2, 1, 0.5} is stored as {1, 2, 1, 0.5,
    // 0.25}.
    c[0] = r[0] / r[3];
    c[1] = r[1] / r[3];
    c[2] = r[2] / r[3];
    c[3] = r[4] / r[3];
    c[4] = r[5] / r[3];
}

QZVAudioConfig unregistered(const QZVAudioBase& unit)
{
    return QZVAudioConfig{unit.mBlockSize, unit.mSampleRate, nullptr, 0};
}

// Keeps the work buffers at one element or more. The clamp comes before the cast because a block
// size of -1 would otherwise turn into 4294967295.
uint32_t blockCapacity(int32_t blockSize)
{
    return static_cast<uint32_t>(std::max<int32_t>(blockSize, 1));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QZVBiquad

template <typename T>
QZVBiquad<T>::QZVBiquad(const QZVAudioConfig& config, uint32_t sectionCapacity, bool smoothChanges)
    : QZVAudioBase(config), mSectionCapacity(sectionCapacity), mSmoothChanges(smoothChanges),
      mCoefficients(5 * sectionCapacity, true), mScratch(blockCapacity(config.blockSize), true),
      mDesignRecords(sectionCapacity, kIdentityRecord), mCurrent(sectionCapacity),
      mIncoming(smoothChanges ? sectionCapacity : 0)
{
    setIdentity(mCoefficients.data(), mSectionCapacity);
    if (mSmoothChanges)
    {
        // Not registered anywhere: this unit's own reset handles it.
        mCrossfade = std::make_unique<QZVEasingFloat<T>>(unregistered(*this));
        mCrossfade->mSpan = T(1);
        // At 48000 Hz this is about 0.000139 per sample, so the full ramp takes 7200 samples.
        mCrossfade->mSlope = static_cast<T>(6.666666666666667 / mSampleRate); // 0.15 s for 0 -> 1
        mCrossfade->mJumpNext = true;
    }
}

template <typename T>
void QZVBiquad<T>::setFilters(const QZVFilterSpec* specs, uint32_t count)
{
    // Only the waiting design is rewritten; mCurrent goes on with the coefficients it has until
    // process takes the new ones. From here until the handover mActiveSections describes the new
    // design, not the cascade that is sounding, so it may be read as mCurrent's count only when
    // steady() holds.
    setIdentity(mCoefficients.data(), mSectionCapacity);
    mActiveSections = 0;
    mPending = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const QZVFilterSpec& s = specs[i];
        // Each description is offered the room its predecessors left: with a capacity of 4 and 3
        // sections used, the next one gets 1. The records are scratch, filled from the start for
        // each description and copied out before the next.
        const uint32_t n = designFilterSections(mDesignRecords.data(), mSectionCapacity - mActiveSections, s.type,
                                                s.invert, mSampleRate, s.frequency, s.gain, s.q, s.order);
        for (uint32_t k = 0; k < n; ++k)
            storeNormalised(mCoefficients.data() + 5 * (mActiveSections + k), mDesignRecords[k]);
        mActiveSections += n;
    }
}

template <typename T>
void QZVBiquad<T>::clearStates()
{
    mCurrent.clear();
    if (mSmoothChanges)
        mIncoming.clear();
}

template <typename T>
void QZVBiquad<T>::process(T* x, uint32_t count)
{
    // Samples past the scratch size stay unfiltered, because mScratch must hold a full copy of the
    // block during a crossfade.
    count = std::min(count, mScratch.size());
    if (count == 0)
        return;
    // A NaN or infinity let in would stay in the state for good.
    qzv::dsp::sanitize(x, count);

    if (!mSmoothChanges)
    {
        // The delays were built up under the old coefficients, so they are cleared before the new
        // ones go in. reset leaves mPending and mCoefficients alone, which this order relies on.
        if (mPending)
        {
            reset();
            mCurrent.setCoefficients(mActiveSections, mCoefficients.data());
            mPending = false;
        }
        if (mActiveSections == 0)
            return; // x as guarded above: nothing for the output guard to find
        mCurrent.process(x, count);
    }
    else
    {
        QZVEasingFloat<T>& fade = *mCrossfade;
        bool started = false;
        // While a crossfade runs, mIncoming is already audible, and loading it again would change
        // its coefficients and clear its delays in mid-sound. mPending therefore stays set and the
        // test is repeated in the next block.
        if (mPending && !fade.isEasing())
        {
            mIncoming.setCoefficients(mActiveSections, mCoefficients.data());
            mIncoming.clear();
            fade.jumpTo(T(0));
            // Ramps 0 -> 1 in 0.15 s; right after construction or a reset it jumps to 1, and this
            // block hands over at once.
            fade.setTarget(T(1), T(0.25));
            mPending = false;
            started = true;
        }
        // started keeps this branch taken even if the fade jumped to its target and reports no
        // easing; without it the new design would sit in mIncoming and not reach mCurrent.
        if (started || fade.isEasing())
        {
            T* fresh = mScratch.data();
            // Both cascades need the same unfiltered input and work in place, so the copy is made
            // before mCurrent overwrites x.
            std::memcpy(fresh, x, size_t(count) * sizeof(T));
            mCurrent.process(x, count);
            mIncoming.process(fresh, count);
            // A broken design on either side fades as silence rather than spoiling the other.
            if (qzv::dsp::sanitize(x, count))
                mCurrent.clear();
            if (qzv::dsp::sanitize(fresh, count))
                mIncoming.clear();
            fade.process(count);
            // isEasing is asked again because fade.process may just have ended the ramp. While it
            // runs, each sample has its own gain: with g = 0.25, fresh = 2 and x = 1 the result is
            // 0.5 + 0.75 = 1.25.
            if (fade.isEasing())
            {
                const T* g = fade.mBuffer.data();
                for (uint32_t i = 0; i < count; ++i)
                    x[i] = fresh[i] * g[i] + x[i] * (T(1) - g[i]);
            }
            else
            {
                const T g = fade.mBuffer[0];
                // One gain serves the block here. The exact tests for 1 and 0 avoid arithmetic, so
                // a finished handover yields the incoming cascade's output bit for bit.
                if (g == T(1))
                    std::memcpy(x, fresh, size_t(count) * sizeof(T));
                else if (g != T(0))
                    for (uint32_t i = 0; i < count; ++i)
                        x[i] = x[i] + (fresh[i] - x[i]) * g;
                // Coefficients and delays move together, so the next block continues where the
                // incoming cascade stopped, and mIncoming is free for another design.
                mCurrent = mIncoming; // equal capacities: no allocation
            }
        }
        else
        {
            mCurrent.process(x, count);
            // The same bookkeeping as finishSteadyBlock. Dropping mJumpNext matters: once a steady
            // block has been heard, the next design has to fade in rather than jump.
            fade.mOutput = fade.mValue;
            fade.applyOperations(1);
            fade.mJumpNext = false;
            // A cascade without sections left x as guarded above: nothing for the output guard.
            if (mCurrent.getDelayLength() == 0)
                return;
        }
    }

    // An unstable design (a Q of zero or below) must not keep producing infinities.
    if (qzv::dsp::sanitize(x, count))
        clearStates();
}


// The shared kernel paths depend on this test: they run mCurrent alone and would pass over a
// waiting design or a half-done crossfade.
template <typename T>
bool QZVBiquad<T>::steady() const
{
    return !mPending && (!mSmoothChanges || !mCrossfade->isEasing());
}

// Callers that run mCurrent through a shared kernel call skip process, so they call this once per
// block to leave the crossfade as process would have left it.
template <typename T>
void QZVBiquad<T>::finishSteadyBlock()
{
    if (!mSmoothChanges)
        return;
    QZVEasingFloat<T>& fade = *mCrossfade;
    fade.mOutput = fade.mValue;
    fade.applyOperations(1);
    fade.mJumpNext = false;
}

template <typename T>
void QZVBiquad<T>::processPair(QZVBiquad& a, QZVBiquad& b, T* x0, T* x1, uint32_t count)
{
    processPair(a, b, x0, x1, x0, x1, count);
}

template <typename T>
void QZVBiquad<T>::processPair(QZVBiquad& a, QZVBiquad& b, const T* in0, const T* in1, T* out0, T* out1,
                               uint32_t count)
{
    // Equal scratch sizes let one clamp stand for both channels. With sizes 64 and 128 and a count
    // of 128, separate process calls would filter 64 and 128 samples, which a joint run could not
    // reproduce. Empty cascades are left to process, which has its own early return for them.
    const bool together = out0 != out1 && a.steady() && b.steady() && a.mActiveSections > 0 &&
                          b.mActiveSections > 0 && a.mScratch.size() == b.mScratch.size();
    if (together)
    {
        count = std::min(count, a.mScratch.size());
        if (count == 0)
            return;
        // The guards on both sides of the kernel: the input's as process has it, and the output's,
        // which tells an unstable design (a Q of zero or below) that must not keep producing
        // infinities.
        unsigned bad = 0;
        // A false result means the guarded kernel did not take the pair; control then falls
        // through to the copying form below, with together still true and count already clamped.
        if (vQZV_biquad::Biquad<T>::processPairGuarded(a.mCurrent, b.mCurrent, in0, in1, out0, out1, count, bad))
        {
            // Bit 0 stands for a and bit 1 for b, so bad = 2 clears b and leaves a's delays
            // running.
            if (bad & 1u)
                a.clearStates();
            if (bad & 2u)
                b.clearStates();
            a.finishSteadyBlock();
            b.finishSteadyBlock();
            return;
        }
    }
    // Each input to its output first; an output that is the other channel's input waits its turn.
    const auto copy = [count](const T* from, T* to) {
        if (from != to)
            std::memmove(to, from, size_t(count) * sizeof(T));
    };
    // If out0 is in1, writing out0 first would destroy the second input. With in0 = A, in1 = B,
    // out0 = B and out1 = C, B goes to C and then A goes to B. Swapped buffers have no valid order
    // here, so callers must not pass them.
    if (out0 == in1)
    {
        copy(in1, out1);
        copy(in0, out0);
    }
    else
    {
        copy(in0, out0);
        copy(in1, out1);
    }
    // process guards its own input and output and does its own bookkeeping, so nothing more is
    // needed after these two calls.
    if (!together)
    {
        a.process(out0, count);
        b.process(out1, count);
        return;
    }
    qzv::dsp::sanitize(out0, count);
    qzv::dsp::sanitize(out1, count);
    vQZV_biquad::Biquad<T>::processPair(a.mCurrent, b.mCurrent, out0, out1, count);
    // As in process: an unstable design must not keep producing infinities.
    if (qzv::dsp::sanitize(out0, count))
        a.clearStates();
    if (qzv::dsp::sanitize(out1, count))
        b.clearStates();
    a.finishSteadyBlock();
    b.finishSteadyBlock();
}

template <typename T>
void QZVBiquad<T>::processQuad(QZVBiquad* const* f, const T* const* in, T* const* out, uint32_t count)
{
    bool together = true;
    // The loop stops at the first filter that fails, and sizes are compared with f[0] so that its
    // clamp holds for all four.
    for (uint32_t c = 0; c < 4 && together; ++c)
        together = f[c]->steady() && f[c]->mActiveSections > 0 && f[c]->mScratch.size() == f[0]->mScratch.size();
    if (together)
    {
        count = std::min(count, f[0]->mScratch.size());
        if (count == 0)
            return;
        vQZV_biquad::Biquad<T>* cascades[4];
        for (uint32_t c = 0; c < 4; ++c)
            cascades[c] = &f[c]->mCurrent;
        unsigned bad = 0;
        if (vQZV_biquad::Biquad<T>::processQuadGuarded(cascades, in, out, count, bad))
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                // Bit c belongs to filter c: bad = 5 clears filters 0 and 2 and leaves 1 and 3 as
                // they are.
                if (bad & (1u << c))
                    f[c]->clearStates();
                f[c]->finishSteadyBlock();
            }
            return;
        }
    }
    // Each pair runs the test again for itself, so a crossfade in f[0] still lets f[2] and f[3]
    // share the kernel.
    processPair(*f[0], *f[1], in[0], in[1], out[0], out[1], count);
    processPair(*f[2], *f[3], in[2], in[3], out[2], out[3], count);
}

// A waiting design survives a reset: mPending and the coefficients are untouched. With smoothing,
// raising mJumpNext makes that design take over without a fade, as there is no earlier sound left
// to blend from.
template <typename T>
void QZVBiquad<T>::reset()
{
    clearStates();
    if (mSmoothChanges)
        mCrossfade->mJumpNext = true;
    QZVResettable::reset();
}

// ---------------------------------------------------------------------------------------------
// QZVBiquadM

template <typename T>
QZVBiquadM<T>::QZVBiquadM(const QZVAudioConfig& config, uint32_t sectionCapacity, bool smoothChanges)
    : QZVAudioBaseM(config)
{
    mFilters.reserve(mNumChannels);
    for (uint32_t c = 0; c < mNumChannels; ++c)
        mFilters.push_back(std::make_unique<QZVBiquad<T>>(getChildConfig(), sectionCapacity, smoothChanges));
}

// With a single filter x1 is left untouched, and with more than two the remaining filters are not
// run; their owner has to call them.
template <typename T>
void QZVBiquadM<T>::processPair(T* x0, T* x1, uint32_t count)
{
    if (mFilters.size() >= 2)
        QZVBiquad<T>::processPair(*mFilters[0], *mFilters[1], x0, x1, count);
    else if (!mFilters.empty())
        mFilters[0]->process(x0, count);
}

template <typename T>
void QZVBiquadM<T>::processPair(const T* in0, const T* in1, T* out0, T* out1, uint32_t count)
{
    if (mFilters.size() >= 2)
        QZVBiquad<T>::processPair(*mFilters[0], *mFilters[1], in0, in1, out0, out1, count);
    else if (!mFilters.empty())
    {
        // The filter works in place, so the input is moved to the output first. out1 is not
        // written in this case.
        if (in0 != out0)
            std::memmove(out0, in0, size_t(count) * sizeof(T));
        mFilters[0]->process(out0, count);
    }
}

// Destroys the filters from last to first, the reverse of their construction, an order the
// vector's own destructor does not promise.
template <typename T>
QZVBiquadM<T>::~QZVBiquadM()
{
    while (!mFilters.empty())
        mFilters.pop_back();
}

// ---------------------------------------------------------------------------------------------
// QZVBiquadS

template <typename T>
QZVBiquadS<T>::DesignState::DesignState(uint32_t numChannels, uint32_t capacity)
    : mA(5 * capacity, true), mB(5 * capacity, true), mC(5 * capacity, true), mNumChannels(numChannels),
      mCapacity(capacity)
{
    mVectorised.reserve(numChannels);
    mScalar.reserve(numChannels);
    for (uint32_t c = 0; c < numChannels; ++c)
    {
        mVectorised.emplace_back(capacity);
        mScalar.emplace_back(capacity);
    }
    // The section counts start at 1, so a state that has not been designed yet describes one
    // pass-through section.
    setIdentity(mA.data(), capacity);
    setIdentity(mB.data(), capacity);
    setIdentity(mC.data(), capacity);
}

template <typename T>
QZVBiquadS<T>::QZVBiquadS(const QZVAudioConfig& config, uint32_t sectionCapacity)
    : QZVAudioBaseM(config),
      // At least one section: the order rule below needs room for orders 1 and 2.
      mSectionCapacity(std::max<uint32_t>(sectionCapacity, 1)), mOrderValues(blockCapacity(config.blockSize), true),
      mWeights(blockCapacity(config.blockSize), true),
      mSecondPath(std::make_unique<QZVAudioBuffer<double>>(mNumChannels, blockCapacity(config.blockSize))),
      mState1(mNumChannels, mSectionCapacity), mState2(mNumChannels, mSectionCapacity),
      mDesignRecords(mSectionCapacity, kIdentityRecord)
{
    mFrequencyRamp = std::make_unique<QZVEasingFloat<double>>(getChildConfig(mNumChannels));
    mGainRamp = std::make_unique<QZVEasingFloat<double>>(getChildConfig(mNumChannels));
    mQRamp = std::make_unique<QZVEasingFloat<double>>(getChildConfig(mNumChannels));
    mOrderRamp = std::make_unique<QZVEasingFloat<double>>(getChildConfig(mNumChannels));

    // The ramp moves in ln(Hz) and its buffer delivers Hz, so equal steps are equal frequency
    // ratios: 100 Hz to 10 kHz and 10 Hz to 1 kHz both span ln(100).
    mFrequencyRamp->addUnaryOperation(QZVEasingFloat<double>::kExp);
    mFrequencyRamp->setRampTime(4.605170185988092, 500.0); // ln(100) per 0.5 s
    mGainRamp->setRampTime(18.0, 500.0);
    mQRamp->setRampTime(18.0, 500.0);
    // This ramp runs on ln(1 + order), which stays finite at order 0, and its buffer delivers
    // order + 1. The lower limit of 0 is order 0, and ln(17) is the distance from order 0 to 16.
    mOrderRamp->addUnaryOperation(QZVEasingFloat<double>::kExp);
    mOrderRamp->setLowerLimit(0.0);
    mOrderRamp->setRampTime(2.833213344056216, 1000.0); // ln(17) per second
    for (QZVEasingFloat<double>* ramp : {mFrequencyRamp.get(), mGainRamp.get(), mQRamp.get(), mOrderRamp.get()})
        ramp->mJumpNext = true;
}

template <typename T>
void QZVBiquadS<T>::setParameters(uint32_t type, double f, double gain, double q, double order)
{
    using qzv::dsp::isUsable;
    // One unusable value drops the whole call, so the earlier targets stay together as a set.
    if (!isUsable(f) || !isUsable(gain) || !isUsable(q) || !isUsable(order))
        return;
    order = std::max(order, 0.0);
    // At 48000 Hz the ceiling is 23760 Hz. Clamping before the comparison below means that
    // requests for 30000 and then 40000 Hz count as the same value and start no new glide.
    f = std::min(f, 0.99 * mSampleRate / 2.0);
    if (f == mLastFrequency && gain == mLastGain && order == mLastOrder && type == mLastType && q == mLastQ)
        return;
    // Has to be worked out before mLastType is overwritten.
    const bool typeChanged = type != mLastType;
    mLastFrequency = f;
    mLastGain = gain;
    mLastQ = q;
    mLastOrder = order;
    mLastType = type;

    const double logFrequency = std::log(std::max(f, 1.0)); // the glide floors at 1 Hz
    const double logOrder = std::log(order + 1.0);
    if (!typeChanged)
    {
        mFrequencyRamp->setTarget(logFrequency, 0.25);
        mGainRamp->setTarget(gain, 0.25);
        mQRamp->setTarget(q, 0.25);
        mOrderRamp->setTarget(logOrder, 0.25);
        // At rest the block cascades hold the live delays, so they are copied over. During a glide
        // the scalar cascades hold them, and copying then would bring back delays from before the
        // glide began.
        if (!mMoving)
        {
            // Per-sample filtering takes over where the block filters stand.
            for (DesignState* s : {&mState1, &mState2})
            {
                if (s == &mState2 && !mTwoOrderMode)
                    break;
                for (uint32_t c = 0; c < mNumChannels; ++c)
                {
                    s->mScalar[c].setCoefficients(s->mCountA, s->mA.data());
                    s->mScalar[c].copyDelays(s->mVectorised[c]);
                }
                s->mScalarStale = false;
            }
        }
    }
    else
    {
        // A glide between filter types has no meaningful middle, so the ramps jump and the scalar
        // delays start from zero. The block cascades' old delays need no clearing here, since
        // settle overwrites them.
        mFrequencyRamp->jumpTo(logFrequency);
        mGainRamp->jumpTo(gain);
        mQRamp->jumpTo(q);
        mOrderRamp->jumpTo(logOrder);
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            mState1.mScalar[c].clear();
            mState2.mScalar[c].clear();
        }
        mTwoOrderMode = !(type >= kQZVLowShelf && type <= kQZVNoFilter);
    }
    // Needed after a jump as well: the new design is made only on the moving path of process,
    // which drops back to rest once the ramps it uses are done.
    mMoving = true;
}

// Redesigns a state unless the parameters and the type equal those of its last design, which
// spares the costly step while the ramps stand still. The type comes from mLastType, not from an
// argument, so setParameters must have stored it first.
template <typename T>
bool QZVBiquadS<T>::designState(DesignState& s, double f, double gain, double q, double order)
{
    if (f == s.mLastFrequency && gain == s.mLastGain && q == s.mLastQ && order == s.mLastOrder
        && mLastType == s.mLastType)
        return false;
    // Delays collected under another order do not fit the new sections. In two-order mode designAt
    // arranges for the state that changes order to be the one with almost no weight, so the
    // clearing is not heard.
    if (order != s.mLastOrder)
        for (uint32_t c = 0; c < s.mNumChannels; ++c)
            s.mScalar[c].clear();
    setIdentity(s.mA.data(), s.mCapacity);
    s.mLastFrequency = f;
    s.mLastGain = gain;
    s.mLastQ = q;
    s.mLastOrder = order;
    s.mLastType = mLastType;
    const uint32_t n =
        designFilterSections(mDesignRecords.data(), s.mCapacity, mLastType, false, mSampleRate, f, gain, q, order);
    for (uint32_t k = 0; k < n; ++k)
        storeNormalised(s.mA.data() + 5 * k, mDesignRecords[k]);
    s.mCountA = n;
    // Only mA is new at this point; whoever filters next must load it into the scalar cascades and
    // lower this flag.
    s.mScalarStale = true;
    return true;
}

// Splits order p between an even-order state and an odd-order one, mWeight being the even one's
// share. For p = 2.25 they take orders 2 and 3 with weight 0.75; for p = 3.25, orders 4 and 3 with
// weight 0.25. Passing from 2.99 to 3.01 moves the even state from order 2 to 4 while its weight
// is 0.01.
template <typename T>
void QZVBiquadS<T>::designAt(double f, double gain, double q, double p)
{
    if (!mTwoOrderMode)
    {
        designState(mState1, f, gain, q, std::trunc(p));
        return;
    }
    // A section covers two orders, so the top order is twice the capacity. With a capacity of 2, p
    // = 5 gives n = 3 and a fraction cut from 2 to 1: the even state holds order 4 at full weight.
    const double n = p / 2.0 >= double(mSectionCapacity) ? 2.0 * mSectionCapacity - 1.0 : std::trunc(p);
    const double fraction = std::min(p - n, 1.0);
    if (std::fmod(n, 2.0) == 0.0)
    {
        designState(mState1, f, gain, q, n);
        designState(mState2, f, gain, q, n + 1.0);
        mWeight = 1.0 - fraction;
    }
    else
    {
        designState(mState1, f, gain, q, n + 1.0);
        designState(mState2, f, gain, q, n);
        mWeight = fraction;
    }
}

// Gives the odd-order cascades their own copy of the input. It must run before the even-order
// cascades filter the buffer in place.
template <typename T>
void QZVBiquadS<T>::copyIntoSecondPath(const QZVAudioBuffer<double>& buffer, uint32_t count)
{
    QZVAudioBuffer<double>& second = *mSecondPath;
    const size_t bytes = size_t(count) * sizeof(double);
    // A mono buffer is copied to all channels of the second path; otherwise only channels present
    // on both sides are copied.
    if (buffer.mNumChannels == 1)
        for (uint32_t c = 0; c < second.mNumChannels; ++c)
            std::memcpy(second.mChannels[c], buffer.mChannels[0], bytes);
    else
        for (uint32_t c = 0; c < std::min(second.mNumChannels, buffer.mNumChannels); ++c)
            std::memcpy(second.mChannels[c], buffer.mChannels[c], bytes);
}

// Ends a glide: the block cascades receive design A and the delays the scalar cascades have built
// up, so the sound continues without a break. setParameters makes the opposite move when a glide
// starts.
template <typename T>
void QZVBiquadS<T>::settle(DesignState& s, uint32_t numChannels)
{
    for (uint32_t c = 0; c < numChannels; ++c)
    {
        // The scalar cascade first drops any sections A no longer has, so no stale delay survives.
        s.mScalar[c].setCoefficients(s.mCountA, s.mA.data());
        s.mVectorised[c].setCoefficients(s.mCountA, s.mA.data());
        s.mVectorised[c].copyDelays(s.mScalar[c]);
    }
    s.mScalarStale = false;
}

// Clears both states in both forms, because mMoving and mTwoOrderMode decide which of them holds
// the live delays.
template <typename T>
void QZVBiquadS<T>::clearAll()
{
    for (DesignState* s : {&mState1, &mState2})
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            s->mVectorised[c].clear();
            s->mScalar[c].clear();
        }
}

template <typename T>
void QZVBiquadS<T>::process(QZVAudioBuffer<double>& buffer, uint32_t count)
{
    // The order, weight and second-path buffers share this block capacity, so one clamp covers
    // them.
    count = std::min(count, mOrderValues.size());
    const uint32_t channels = std::min(buffer.mNumChannels, mNumChannels);
    if (count == 0 || channels == 0)
        return;
    if (!mMoving && !mTwoOrderMode && channels == 2)
    {
        // At rest, a stereo buffer: both channels' cascades side by side with the guards on either
        // side in one pass, the bits of the per-channel form below.
        double* x0 = buffer.mChannels[0];
        double* x1 = buffer.mChannels[1];
        unsigned bad = 0;
        if (vQZV_biquad::Biquad<double>::processPairGuarded(mState1.mVectorised[0], mState1.mVectorised[1], x0, x1,
                                                            x0, x1, count, bad))
        {
            // A bad sample in either channel clears every channel, matching the end of this method
            // and unlike QZVBiquad::processPair, which clears per channel.
            if (bad != 0)
                clearAll();
            return;
        }
    }
    for (uint32_t c = 0; c < channels; ++c)
        qzv::dsp::sanitize(buffer.mChannels[c], count);
    double* const* second = mSecondPath->mChannels.data();

    if (mMoving)
    {
        mFrequencyRamp->process(count);
        mGainRamp->process(count);
        mQRamp->process(count);
        const double* f = mFrequencyRamp->mBuffer.data();
        const double* g = mGainRamp->mBuffer.data();
        const double* q = mQRamp->mBuffer.data();

        if (mTwoOrderMode)
        {
            copyIntoSecondPath(buffer, count);
            mOrderRamp->process(count);
            // Undoes the 1 added before the logarithm: order 2 is ramped as ln(3), comes back as 3
            // and becomes 2 here.
            vQZV_currentSIMD->vsAdd(mOrderRamp->mBuffer.data(), -1.0, mOrderValues.data(), count);
            // A full design every K + 1 samples, as in single-order mode.
            uint32_t counter = 0;
            for (uint32_t i = 0; i < count; ++i, ++counter)
            {
                // With K = 3 designs fall on samples 0, 4 and 8; with K = 0, on every sample. The
                // counter starts at 0 in each block, so the first sample of a block is a design
                // point too.
                if (counter > mDesignInterval)
                    counter = 0;
                if (counter == 0)
                    designAt(f[i], g[i], q[i], mOrderValues[i]);
                // Stored per sample because the two paths are mixed only after the whole block has
                // been filtered.
                mWeights[i] = mWeight;
                // Every channel of the unit, also those this buffer lacks, so that none keeps an
                // old design for a later call.
                for (DesignState* s : {&mState1, &mState2})
                    if (s->mScalarStale)
                    {
                        for (uint32_t c = 0; c < mNumChannels; ++c)
                            s->mScalar[c].setCoefficients(s->mCountA, s->mA.data());
                        s->mScalarStale = false;
                    }
                for (uint32_t c = 0; c < channels; ++c)
                {
                    mState1.mScalar[c].processSample(buffer.mChannels[c] + i);
                    mState2.mScalar[c].processSample(second[c] + i);
                }
            }
            for (uint32_t c = 0; c < channels; ++c)
            {
                double* x = buffer.mChannels[c];
                const double* y = second[c];
                for (uint32_t i = 0; i < count; ++i)
                    x[i] = x[i] * mWeights[i] + y[i] * (1.0 - mWeights[i]);
            }
            if (!mFrequencyRamp->isEasing() && !mGainRamp->isEasing() && !mQRamp->isEasing()
                && !mOrderRamp->isEasing())
            {
                mMoving = false;
                settle(mState1, mNumChannels);
                settle(mState2, mNumChannels);
            }
        }
        else
        {
            DesignState& s = mState1;
            const uint32_t k = mDesignInterval;
            uint32_t counter = 0;
            for (uint32_t i = 0; i < count; ++i, ++counter)
            {
                if (k == 0)
                {
                    // The order is fixed at 0, so a glide in this mode does not set off the delay
                    // clearing that designState does on a change of order.
                    designState(s, f[i], g[i], q[i], 0.0);
                    if (s.mScalarStale)
                    {
                        for (uint32_t c = 0; c < mNumChannels; ++c)
                            s.mScalar[c].setCoefficients(s.mCountA, s.mA.data());
                        s.mScalarStale = false;
                    }
                }
                else
                {
                    if (counter > k)
                        counter = 0;
                    if (counter == 0)
                    {
                        // The old design must be saved before designState overwrites mA. This
                        // sample still plays the old design, and the following ones move towards
                        // the new one, so the sound trails the ramps by one interval.
                        s.mB = s.mA; // equal sizes: no allocation
                        s.mCountB = s.mCountA;
                        s.mC = s.mA;
                        s.mCountC = s.mCountA;
                        designState(s, f[i], g[i], q[i], 0.0);
                    }
                    else
                    {
                        // The coefficients glide linearly from one full design to the next.
                        const double t = double(counter) / (double(k) + 1.0);
                        // With K = 3, t takes 0.25, 0.5 and 0.75, and the next design point
                        // completes the step. The loop spans the full capacity so that a section
                        // found in only one of the two designs glides from or to pass-through.
                        for (uint32_t j = 0; j < 5 * s.mCapacity; ++j)
                            s.mC[j] = s.mB[j] + (s.mA[j] - s.mB[j]) * t;
                        // The larger count keeps a section running until it has faded to
                        // pass-through: from 2 sections to 1, both stay in use.
                        s.mCountC = std::max(s.mCountA, s.mCountB);
                    }
                    for (uint32_t c = 0; c < mNumChannels; ++c)
                        s.mScalar[c].setCoefficients(s.mCountC, s.mC.data());
                    s.mScalarStale = true; // they hold C, not A
                }
                for (uint32_t c = 0; c < channels; ++c)
                    s.mScalar[c].processSample(buffer.mChannels[c] + i);
            }
            // mOrderRamp is left out because this mode does not advance it; waiting for it could
            // keep mMoving set for good.
            if (!mFrequencyRamp->isEasing() && !mGainRamp->isEasing() && !mQRamp->isEasing())
            {
                mMoving = false;
                settle(s, mNumChannels);
            }
        }
    }
    else if (mTwoOrderMode)
    {
        // At rest the block cascades do the work, and mWeight keeps the value the last designAt
        // gave it.
        copyIntoSecondPath(buffer, count);
        // A stereo buffer's two channels through each order's cascades side by side (each channel
        // with its own bits).
        uint32_t filtered = 0;
        if (channels == 2)
        {
            vQZV_biquad::Biquad<double>::processPair(mState1.mVectorised[0], mState1.mVectorised[1],
                                                     buffer.mChannels[0], buffer.mChannels[1], count);
            vQZV_biquad::Biquad<double>::processPair(mState2.mVectorised[0], mState2.mVectorised[1], second[0],
                                                     second[1], count);
            // Tells the loop below that the first two channels are already filtered and need only
            // the mix.
            filtered = 2;
        }
        for (uint32_t c = 0; c < channels; ++c)
        {
            double* x = buffer.mChannels[c];
            const double* y = second[c];
            if (c >= filtered)
            {
                mState1.mVectorised[c].process(x, count);
                mState2.mVectorised[c].process(second[c], count);
            }
            for (uint32_t i = 0; i < count; ++i)
                x[i] = y[i] + (x[i] - y[i]) * mWeight;
        }
    }
    else
        for (uint32_t c = 0; c < channels; ++c)
            mState1.mVectorised[c].process(buffer.mChannels[c], count);

    bool unstable = false;
    // The |= has no short cut, so every channel is guarded even after an earlier one proved bad.
    for (uint32_t c = 0; c < channels; ++c)
        unstable |= qzv::dsp::sanitize(buffer.mChannels[c], count);
    if (unstable)
        clearAll();
}

// The design and mMoving are kept, so a glide interrupted by a reset is still finished by process,
// with the ramps jumping instead of easing.
template <typename T>
void QZVBiquadS<T>::reset()
{
    clearAll();
    for (QZVEasingFloat<double>* ramp : {mFrequencyRamp.get(), mGainRamp.get(), mQRamp.get(), mOrderRamp.get()})
        ramp->mJumpNext = true;
    QZVResettable::reset();
}

// The member definitions live in this source file, so these instantiations supply the code that
// the extern template lines in the header refer to. Another sample type needs a line in both
// places.
template class QZVBiquad<float>;
template class QZVBiquad<double>;
template class QZVBiquadM<float>;
template class QZVBiquadM<double>;
template class QZVBiquadS<double>;
