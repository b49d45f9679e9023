#pragma once

#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVSpringLoader.h"
#include "dsp/QZVVBConv.h"

// The engine's convolution spring reverb: a short and a long response per line (line A takes the
// left responses, line B the right ones), blended by the decay, sent into the lines and optionally
// into the dry path.
//
// The responses are read, decoded and resampled by a loader thread that the engine starts once.
// The real-time audio thread never waits for it: until the loader has published its slots (the
// area's `loaded`, read with acquire order) the reverb contributes silence, exactly as a response
// that could not be loaded does. An offline render waits for it instead (waitForLoader), so that
// every render of the same input has the same spring. Destruction asks the loader to stop and lets
// go of it without waiting: the loader shares the area, so its slots outlive the reverb as long as
// it needs them.
//
// The reverb enters the configuration's registry, so the engine's reset also clears the
// convolvers' tails: a reset must not leave the old signal ringing out.
class SpringReverb : public QZVResettable
{
public:
    // config: the host block size and rate and the engine's registry (the reverb and its four
    // values are reset with the engine).
    explicit SpringReverb(const QZVAudioConfig& config);
    ~SpringReverb() override;

    SpringReverb(const SpringReverb&) = delete;
    SpringReverb& operator=(const SpringReverb&) = delete;

    // Starts the loader for the given rate. Once per instance; a second call does nothing.
    void startLoader(double sampleRate);
    // Waits until the loader has finished. Never on the real-time audio thread: for offline
    // renders and tests.
    void waitForLoader();
    bool isLoaded() const { return mArea->loaded.load(std::memory_order_acquire); }

    // Clears the loaded convolvers (their only wait is for their own workers); before the loader
    // has published the slots they are the loader's and are left alone. Then the registered units.
    void reset() override;

    // Advances the four values by n frames and runs lines 0 and 1 (channels 0 and 1 of lines and
    // dry, n frames at most the block size): the send crossfades each line input towards its wet
    // signal, the add-dry value each dry channel.
    void process(QZVAudioBuffer<float>& lines, QZVAudioBuffer<float>& dry, uint32_t n);

    // Channel 0 wet of line A, 1 wet of line B, 2 scratch.
    QZVAudioBuffer<float> mBuffer;
    std::shared_ptr<QZVSpringArea> mArea;
    QZVEasingFloat<float> mSend;
    QZVEasingFloat<float> mAddDry;
    QZVEasingFloat<float> mShortGain;
    QZVEasingFloat<float> mLongGain;
    QZVSpringLoader mLoader;

    // Calls in which silence let the four convolvers leave out level 0's work (see
    // QZVVBConv::silentShortcuts), so far; 0 before the responses are loaded.
    uint64_t silentCalls() const;

private:
    // Convolves n frames of input into out with the slot's convolver, in pieces of its block
    // length; silence when the slot is empty or not ready.
    // twinSlot names a convolver that has just convolved the same input (see QZVVBConv::process);
    // one past the slots for none.
    void convolve(uint32_t slot, const float* input, float* out, uint32_t n, uint32_t twinSlot = 4);
    static void applyGain(const QZVEasingFloat<float>& gain, float* x, uint32_t n);
};
