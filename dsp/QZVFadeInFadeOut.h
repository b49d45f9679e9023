#pragma once

#include <cstdint>
#include <vector>

#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"

// Fades a signal to silence so that its owner can make a change that cannot be made on a running
// signal, and fades it back in once every requester has made its change.
//
// Each requester has an entry: requestSilence starts the fade-out, isWaiting reports when the signal
// is silent, release marks the change done; the fade-in starts only when every entry is released.
// Call these once per block on the audio thread in the order requestSilence, isWaiting / release,
// process: then the block in which the gain reaches 0 ends silent, and the next block lets the owner
// change and already begins the fade-in. Nothing allocates after construction.
template <typename T>
class QZVFadeInFadeOut : public QZVAudioBase
{
public:
    enum State : int32_t
    {
        kFadingOut = 0,
        kFadingIn = 1,
        kSilent = 2,
        kOpen = 3,
    };
    enum Request : int32_t
    {
        kWaitingForSilence = 2,
        kDone = 3,
    };

    // numRequesters entries, all waiting: the first block lets every owner make its change, and the
    // gain then jumps to 1, so that block is not faded.
    explicit QZVFadeInFadeOut(const QZVAudioConfig& config, uint32_t numRequesters = 1);

    // Out-of-range indices are ignored.
    void requestSilence(uint32_t index);
    bool isWaiting(uint32_t index) const;
    void release(uint32_t index);
    // Advances the gain by n samples (at most the block size) and applies it to every channel.
    void process(T* const* channels, uint32_t numChannels, uint32_t n);
    // The next request jumps instead of fading.
    void reset() override;

    State mState = kSilent;
    // Built with no registry: this unit resets it itself.
    QZVEasingFloat<T> mGain;
    std::vector<int32_t> mRequests;
};

extern template class QZVFadeInFadeOut<double>;
