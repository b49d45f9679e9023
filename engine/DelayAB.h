#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCrossfaded.h"
#include "dsp/QZVDelay.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVResettable.h"
#include "engine/TrackedValue.h"

// One mono delay line of the dual-delay engine.
//
// A new delay time is reached either by gliding the read position (the repeats bend in pitch) or
// by an equal-power crossfade between reads at the old and the new delay; while glide is switched
// on or off both are computed and mixed by the glide mix. A second buffer receives only the dry
// input, so killing the feedback crossfades to a history without repeats. Kill All fades the
// output out and clears both buffers once the fade has reached 0.
//
// Delay targets are relative to mMinDelay, the smallest delay the line can produce. The engine
// writes the public members between calls, on the audio thread. Everything is built at
// construction; process allocates nothing.
//
// The buffers hold seconds of history (tens of megabytes in HQ), so neither the copy a finished
// buffer switch makes nor the clear of Kill All is done at once: each buffer keeps, per chunk of
// its ring, whether the chunk holds its samples, should hold zeros, or should hold what the other
// buffer holds there. A chunk is brought up to date before anything reads or writes it (a read
// touches the chunks its delays reach, a write the chunks of the next sub-block), and a few more
// each sub-block in the background, so the work of one sub-block stays bounded by its length and
// the output is the same as with the whole copy or clear done at once.
class DelayAB : public QZVAudioBase
{
public:
    // config: the sub-block length and the working rate, and the registry the line enters.
    DelayAB(const QZVAudioConfig& config, int32_t hostBlockSize, int32_t oversampling, uint32_t latency,
            float minimumDelay, float maximumDelay);
    ~DelayAB() override = default;

    // io: the line input on entry, the delayed output on return; modulation: n per-sample delay
    // offsets in frames. n is at most the sub-block length.
    void process(double* io, const double* modulation, uint32_t n);
    void reset() override;

    // Asks the buffer switch for the buffer that is not active (the rising edge of Kill Feedback);
    // nothing happens when that is already the switch's current or ongoing target.
    void requestBufferSwitch() { mBufferSwitch.setValue(1u - mActiveBuffer); }

    // Shared by both buffers: the registry all of the line's own units are reset through.
    std::shared_ptr<QZVResetter> mOwnResetter;
    float mSampleRateF;
    float mHostRateF;
    float mMinDelay;
    float mGlideRange;
    float mDelayLimitsMs[2] = {0.0f, 0.0f};
    uint8_t mRelativeGlide = 1;
    uint8_t mContentJumped = 0;
    uint8_t mKillPending = 0;
    uint32_t mActiveBuffer = 0;
    float mGlideTimeMs = 0.0f;
    float mOn = 1.0f;
    TrackedValue mDelayTarget{.changed = true, .takeAsIs = true};
    QZVAudioBuffer<double> mCrossfadeScratch;
    QZVAudioBuffer<double> mInputScratch;
    // A one-channel view that process points at its io, so the ring is written from it directly.
    QZVAudioBuffer<double> mInputView;
    QZVAudioBuffer<double> mReadDelays;
    QZVEasingFloat<float> mInputMode;
    QZVEasingFloat<float> mOutputGain;
    QZVEasingFloat<double> mInputGain;
    QZVEasingFloat<double> mHoldGain;
    QZVEasingFloat<double> mKillGain;
    QZVEasingFloat<double> mFeedbackGain;
    QZVEasingFloat<double> mDelay;
    QZVEasingFloat<double> mGlideMix;
    QZVCrossfaded<double, double> mDelaySwitch;
    QZVCrossfaded<double, unsigned int> mBufferSwitch;
    std::array<QZVInterpolatedDelay<double>, 2> mBuffers;

    // Frames each buffer can delay: the longest delay plus the wobble's largest excursion.
    uint32_t mCapacity = 0;
    uint32_t mInterpolationLatency = 0;

    // Chunks of ring positions (of either buffer) not brought up to date yet.
    uint32_t pendingChunks() const noexcept { return mPending[0] + mPending[1]; }
    // Brings every chunk of both buffers up to date at once, for a reader of the rings themselves:
    // work proportional to the history, not for the audio thread's blocks.
    void finishHistoryWork();

private:
    // What a chunk of a buffer's ring holds: its own samples, or (not brought up to date yet) zeros,
    // or the other buffer's samples there.
    enum ChunkState : uint8_t
    {
        kCurrent = 0,
        kZeros = 1,
        kOther = 2,
    };
    // Ring positions per chunk: 8 kB of samples (and, for the first, its copy in the ring's guard).
    static constexpr uint32_t kChunk = 1024;
    // Chunks each buffer brings up to date per sub-block beyond those it touches.
    static constexpr uint32_t kBackgroundChunks = 2;
    // Chunk states looked at per sub-block when looking for those.
    static constexpr uint32_t kBackgroundScan = 64;

    void applyNewDelay(bool glideEasing, double glideMix);
    // The buffer switch has completed: the standby buffer is to hold the new active one's history.
    void takeActiveHistory();
    // Kill All has completed: both buffers are to hold zeros only.
    void clearBothBuffers();
    void bringUpToDate(uint32_t index, uint32_t chunk);
    // Every chunk of ring positions first .. first + count - 1 (taken round the ring), both buffers.
    void bringRangeUpToDate(uint32_t index, uint32_t first, uint32_t count);
    // The chunks a read of n samples at these delays reaches.
    void prepareRead(uint32_t index, const double* delays, uint32_t n);
    void backgroundWork();
    double* storage(uint32_t index);
    // Returns whether out is guarded already: a plain read is (the delay's own guard), a
    // crossfade of two reads is not.
    bool readBuffer(uint32_t index, double* out, uint32_t n, bool glideEasing, double glideMix);

    std::array<std::vector<uint8_t>, 2> mChunkStates;
    std::array<uint32_t, 2> mPending{0, 0};
    std::array<uint32_t, 2> mCursor{0, 0};
    uint32_t mRingLength = 0;
    // Ring positions stored twice (QZVCircularBuffer's guard), from position 0.
    uint32_t mGuard = 0;
};
