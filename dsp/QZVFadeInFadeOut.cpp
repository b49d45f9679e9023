/*
 * Moves one gain between 1 and 0 as owners ask for silence and release it, and multiplies every
 * channel by it. requestSilence and release only set the state and the gain's target; process
 * advances the gain and is where a fade is found to have ended. A running fade-out therefore makes
 * isWaiting true only once process has brought the gain to exactly 0.
 */
#include "dsp/QZVFadeInFadeOut.h"

#include "dsp/QZVSanitize.h"
#include "vector/QZVKernel.h"

template <typename T>
QZVFadeInFadeOut<T>::QZVFadeInFadeOut(const QZVAudioConfig& config, uint32_t numRequesters)
    : QZVAudioBase(config),
      mGain(QZVAudioConfig{config.blockSize, config.sampleRate, nullptr, 0}),
      mRequests(numRequesters, kWaitingForSilence)
{
    mGain.setLowerLimit(T(0));
    mGain.setUpperLimit(T(1));
    // A full fade in either direction takes 100 ms.
    mGain.setRampTime(T(1), T(100));
    mGain.reset();
}

template <typename T>
void QZVFadeInFadeOut<T>::requestSilence(uint32_t index)
{
    if (index >= mRequests.size())
        return;
    // A repeated request in silence must not touch the state: going back to kFadingOut would make
    // isWaiting false until the next process.
    if (mState == kSilent && mRequests[index] == kWaitingForSilence)
        return;
    mRequests[index] = kWaitingForSilence;
    mState = kFadingOut;
    // Also restarts a fade-out already under way from the current value.
    mGain.setTarget(T(0), T(0.25));
}

template <typename T>
bool QZVFadeInFadeOut<T>::isWaiting(uint32_t index) const
{
    return index < mRequests.size() && mState == kSilent && mRequests[index] == kWaitingForSilence;
}

template <typename T>
void QZVFadeInFadeOut<T>::release(uint32_t index)
{
    if (index >= mRequests.size())
        return;
    mRequests[index] = kDone;
    for (int32_t request : mRequests)
        if (request != kDone)
            return;
    mState = kFadingIn;
    // The state is not checked first, so a release during a fade-out turns the gain back up before
    // silence is reached.
    mGain.setTarget(T(1), T(0.25));
}

template <typename T>
void QZVFadeInFadeOut<T>::process(T* const* channels, uint32_t numChannels, uint32_t n)
{
    mGain.process(n);
    const T value = mGain.mValue;
    if (mState == kFadingIn && value == T(1))
        mState = kOpen;
    else if (mState == kFadingOut && value == T(0))
        mState = kSilent;

    // The per-sample gains matter only while easing; a resting gain of 0 is applied as a constant,
    // and a resting 1 leaves the samples untouched.
    if (mGain.isEasing())
    {
        for (uint32_t c = 0; c < numChannels; ++c)
            vQZV_currentSIMD->vMul(mGain.mBuffer.data(), channels[c], n);
    }
    else if (value != T(1))
    {
        for (uint32_t c = 0; c < numChannels; ++c)
            vQZV_currentSIMD->vsMul(channels[c], value, channels[c], n);
    }
    else
        return;
    // Scaling a small sample down can make it subnormal.
    for (uint32_t c = 0; c < numChannels; ++c)
        qzv::dsp::sanitize(channels[c], n);
}

template <typename T>
void QZVFadeInFadeOut<T>::reset()
{
    mGain.reset();
    QZVResettable::reset();
}

template class QZVFadeInFadeOut<double>;
