/*
 * Gives a filter a fractional order by blending the outputs of two filters of neighbouring whole
 * orders. setParameters turns the slope into two orders and a weight target, and design writes the
 * coefficients into the filters of every channel. For audio, process or processTwo advances the
 * weight on channel 0, leaves one output in the samples and the other in the scratch, and mix
 * joins them. The weight and the scratch are shared by all channels, so each channel must be mixed
 * before the next is filtered.
 */
#include "dsp/QZVVSButterworth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"

// A negative block size gives an empty scratch, and process then returns with the samples
// untouched.
template <typename T>
QZVVSButterworth<T>::QZVVSButterworth(QZVAudioConfig config)
    : QZVAudioBaseM(config),
      mScratch(static_cast<uint32_t>(std::max(mBlockSize, int32_t(0))), true)
{
    const QZVAudioConfig child = getChildConfig(mNumChannels);
    mWeight = std::make_unique<QZVEasingFloat<T>>(child);
    mFilterA = std::make_unique<QZVBiquadM<T>>(child, 1, true);
    mFilterB = std::make_unique<QZVBiquadM<T>>(child, 1, true);
    // 0 to 1 in 150 ms; targets set before the first block are taken at once.
    mWeight->setRampTime(T(1), T(150));
    mWeight->reset();
}

template <typename T>
void QZVVSButterworth<T>::design(QZVBiquadM<T>& filter, double frequency, double gainDb, uint32_t order)
{
    if (filter.mFilters.empty())
        return;
    QZVBiquad<T>& first = *filter.mFilters[0];
    QZVFilterSpec spec;
    spec.frequency = frequency;
    spec.gain = gainDb;
    spec.q = 0.0;
    spec.order = double(order);
    spec.type = mFilterType;
    // Order 0 designs no section, which leaves the identity: a pass-through.
    first.setFilters(&spec, 1);
    // The design is calculated once and copied, so all channels get identical coefficients. The
    // copy length comes from the first filter, so the other arrays must be at least as long.
    for (size_t c = 1; c < filter.mFilters.size(); ++c)
    {
        QZVBiquad<T>& other = *filter.mFilters[c];
        std::memcpy(other.mCoefficients.data(), first.mCoefficients.data(),
                    size_t(first.mCoefficients.size()) * sizeof(double));
        other.mActiveSections = first.mActiveSections;
        other.mPending = true;
    }
}

template <typename T>
void QZVVSButterworth<T>::setParameters(double frequency, double slope, double gainDb)
{
    // A NaN slope would make the order below meaningless; keep the current design.
    if (!std::isfinite(slope) || !std::isfinite(frequency) || !std::isfinite(gainDb))
        return;
    slope = std::max(slope, 0.0);
    // The limit is tested before the cast, so a huge slope never overflows the integer. Slope 5
    // gives d = 1 and a fraction capped at 1, which is plain order 2.
    const uint32_t d = slope >= double(mMaximumOrder) ? mMaximumOrder - 1 : static_cast<uint32_t>(slope);
    const double fraction = std::min(slope - double(d), 1.0);
    double target;
    // Filter A takes the even order and B the odd one. Slope 0.75 gives A order 0 at weight 0.25;
    // slope 1.25 gives A order 2 at weight 0.25. B stays at order 1 in both.
    if (d % 2 == 1)
    {
        design(*mFilterA, frequency, gainDb, d + 1);
        design(*mFilterB, frequency, gainDb, d);
        target = fraction;
    }
    else
    {
        design(*mFilterA, frequency, gainDb, d);
        design(*mFilterB, frequency, gainDb, d + 1);
        target = 1.0 - fraction;
    }
    mWeight->setTarget(T(target), T(0.25));
}

template <typename T>
void QZVVSButterworth<T>::process(T* samples, uint32_t channel, uint32_t n)
{
    n = std::min(n, mScratch.size());
    if (n == 0 || channel >= mFilterA->mFilters.size())
        return;
    if (channel == 0)
        mWeight->process(n);
    // The two cascades hear the same input and are independent: run side by side where their shapes
    // allow (one register for both), the same bits as one after the other; B's output goes to the
    // scratch.
    QZVBiquad<T>::processPair(*mFilterA->mFilters[channel], *mFilterB->mFilters[channel], samples, samples, samples,
                              mScratch.data(), n);
    mix(samples, n);
}

template <typename T>
void QZVVSButterworth<T>::processTwo(QZVVSButterworth& p, T* x, QZVVSButterworth& q, T* y, uint32_t channel,
                                     uint32_t n)
{
    // Unequal clamped lengths cannot share one loop. When x equals y, q must filter p's result,
    // which only the sequential calls provide.
    const uint32_t frames = std::min(n, p.mScratch.size());
    if (frames != std::min(n, q.mScratch.size()) || frames == 0 || x == y || channel >= p.mFilterA->mFilters.size() ||
        channel >= q.mFilterA->mFilters.size())
    {
        p.process(x, channel, n);
        q.process(y, channel, n);
        return;
    }
    if (channel == 0)
    {
        p.mWeight->process(frames);
        q.mWeight->process(frames);
    }
    QZVBiquad<T>* filters[4] = {p.mFilterA->mFilters[channel].get(), p.mFilterB->mFilters[channel].get(),
                                q.mFilterA->mFilters[channel].get(), q.mFilterB->mFilters[channel].get()};
    // Each input is listed twice because A and B both need the unfiltered signal, although A's
    // output overwrites it.
    const T* in[4] = {x, x, y, y};
    T* out[4] = {x, p.mScratch.data(), y, q.mScratch.data()};
    QZVBiquad<T>::processQuad(filters, in, out, frames);
    p.mix(x, frames);
    q.mix(y, frames);
}

template <typename T>
void QZVVSButterworth<T>::mix(T* samples, uint32_t n)
{
    if (mWeight->isEasing())
    {
        // samples = B + w (A - B), per sample.
        vQZV_currentSIMD->vCrossfade(samples, mScratch.data(), mWeight->mBuffer.data(), samples, n);
        qzv::dsp::sanitize(samples, n);
        return;
    }
    // At weight 1 the samples already hold A's output, so nothing is done. In between, w = 0.25
    // with A = 1 and B = 0.2 gives 0.4.
    const T w = mWeight->mValue;
    if (w == T(0))
        std::memcpy(samples, mScratch.data(), size_t(n) * sizeof(T));
    else if (w != T(1))
    {
        qzv::accel::vintb(mScratch.data(), 1, samples, 1, &w, samples, 1, n);
        qzv::dsp::sanitize(samples, n);
    }
}

template class QZVVSButterworth<double>;
