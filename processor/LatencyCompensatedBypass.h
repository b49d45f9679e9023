#pragma once

#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCrossfaded.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVEasingFloat.h"

// Turns "Master On/Off" into a smooth switch between the processed signal and the dry input: a
// 50 ms linear crossfade, with the dry signal delayed by the engine's latency so that both paths
// stay aligned.
//
// Per block: pushDry with the input before any processing, advance, then, after processing, mix.
// setProcessing may come at any time before pushDry. Audio thread only, except reset. All storage
// is allocated at construction.
class LatencyCompensatedBypass
{
public:
    LatencyCompensatedBypass(int32_t numChannels, int32_t latency, int32_t blockSize, double sampleRate);

    // on: the processed signal, off: the dry one. A change during a crossfade waits until it ends.
    void setProcessing(bool on);
    void pushDry(const QZVAudioBuffer<float>& input, uint32_t n);
    void advance(uint32_t n);
    void mix(QZVAudioBuffer<float>& output, uint32_t n, int32_t latency);
    // The next change jumps instead of fading; the delayed dry signal is cleared.
    void reset();

    bool isProcessing() const noexcept { return mCrossfader.getCurrent(); }
    bool isCrossfading() const noexcept { return mCrossfader.isCrossfading(); }
    int32_t latency() const noexcept { return mLatency; }

private:
    int32_t mNumChannels;
    int32_t mLatency;
    QZVAudioBuffer<float> mDry;
    // Current: true while the processed signal is heard; a change fades linearly to its next.
    QZVCrossfaded<float, bool> mCrossfader;
    std::unique_ptr<QZVDelay<float>> mDelay;
};

// Copies n samples from one buffer's channels to another's: channel by channel when the counts
// are equal, a one-channel source into every channel, otherwise the first min(source,
// destination) channels.
void qzvCopyChannels(const QZVAudioBuffer<float>& from, QZVAudioBuffer<float>& to, uint32_t n);
