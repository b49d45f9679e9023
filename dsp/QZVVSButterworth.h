#pragma once

#include <cstdint>
#include <memory>

#include "dsp/QZVBiquad.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// A Butterworth low- or high-pass whose slope (order) is any real number from 0 to 2 and glides.
//
// Two one-section filters of the orders around the slope run side by side and are mixed by the
// fractional part. The filter whose order has to change when the slope crosses a whole number is
// always the one whose weight is zero there, so sweeping the slope never makes a jump; the weight
// itself glides (a full change in 150 ms). Slope 0 passes the signal unchanged.
template <typename T>
class QZVVSButterworth : public QZVAudioBaseM
{
    static_assert(std::is_same_v<T, double>, "QZVVSButterworth exists for double");

public:
    explicit QZVVSButterworth(QZVAudioConfig config);

    // Designs both filters and aims the weight. gainDb raises the resonance of the second-order
    // section (order 1 ignores it). Set mFilterType first.
    void setParameters(double frequency, double slope, double gainDb);
    // Filters one channel in place. Per block call it once per channel with the same n, channel 0
    // first: the weight advances on channel 0.
    void process(T* samples, uint32_t channel, uint32_t n);
    // p.process(x, channel, n) and then q.process(y, channel, n) (x and y distinct), their bits,
    // with the four filters' recursions in one loop.
    static void processTwo(QZVVSButterworth& p, T* x, QZVVSButterworth& q, T* y, uint32_t channel, uint32_t n);
    // Fed zeros, process would leave the channel's zeros and this unit as they are: the weight
    // still and both of the channel's filters at rest.
    bool restsOnZeros(uint32_t channel) const
    {
        return !mWeight->isEasing() && !mWeight->mJumpNext && mWeight->mOutput == mWeight->mValue &&
               mWeight->mPreviousValue == mWeight->mValue && channel < mFilterA->mFilters.size() &&
               channel < mFilterB->mFilters.size() && mFilterA->mFilters[channel]->restsOnZeros() &&
               mFilterB->mFilters[channel]->restsOnZeros();
    }

    QZVArray<T> mScratch; // the copy of the channel that filter B runs on
    // Members registered in this unit's child registry, so its default reset reaches them.
    std::unique_ptr<QZVEasingFloat<T>> mWeight; // filter A's share of the output
    std::unique_ptr<QZVBiquadM<T>> mFilterA;
    std::unique_ptr<QZVBiquadM<T>> mFilterB;
    uint32_t mMaximumOrder = 2; // what one biquad section per filter can realise
    uint32_t mFilterType = kQZVButterworthHighPass;

private:
    // process's mix of A's output (samples) and B's (the scratch) by the weight.
    void mix(T* samples, uint32_t n);
    void design(QZVBiquadM<T>& filter, double frequency, double gainDb, uint32_t order);
};

extern template class QZVVSButterworth<double>;
