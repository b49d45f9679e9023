#include "dsp/QZVLatencySanitizer.h"

#include <algorithm>

template <typename T>
QZVLatencySanitizer<T>::QZVLatencySanitizer(const QZVAudioConfig& config, uint32_t factor)
    : QZVAudioBaseM(config), mFactor(factor)
{
    mLine.setup(mNumChannels, static_cast<uint32_t>(std::max(mBlockSize, int32_t(0))), factor > 0 ? factor - 1 : 0);
}

template <typename T>
void QZVLatencySanitizer<T>::setDelay(uint32_t delay)
{
    mDelay = std::min(delay, mFactor > 0 ? mFactor - 1 : 0u);
}

template <typename T>
void QZVLatencySanitizer<T>::process(QZVAudioBuffer<T>& buffer, uint32_t n)
{
    // A refused write (too few channels, too many samples) leaves the buffer as it is rather than
    // reading samples the line never received.
    if (!mLine.write(buffer, n))
        return;
    mLine.read(mDelay, buffer, n);
}

template <typename T>
void QZVLatencySanitizer<T>::reset()
{
    mLine.clear();
    QZVResettable::reset();
}

template class QZVLatencySanitizer<float>;
