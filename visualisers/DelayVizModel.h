#pragma once

#include <cstdint>
#include <optional>

#include "dsp/QZVCircularBuffer.h"
#include "vector/QZVArray.h"

// The numbers behind a delay-line visualiser: a ring of the line's samples drained at the audio
// rate once per frame, two envelopes of the squared signal and a peak follower giving a relative
// and an absolute level, and the position of the line's delay time on the time control's track.
// The element (QZV0052DelayViz) owns one and adds the layer and its drawing.
class QZVDelayVizModel
{
public:
    // What one frame asks to be drawn: ring centre x, the two shaped levels and the opacity.
    struct DrawState
    {
        float x = 0.0f;
        float rel2 = 0.0f;
        float abs4 = 0.0f;
        float opacity = 0.0f;
        float targetX = 0.0f;
        float targetY = 0.0f;
        friend bool operator==(const DrawState&, const DrawState&) = default;
    };

    // Ring and scratch are sized here, once: the block size times enough blocks for a thirtieth
    // of a second. A block size or sample rate that is not above 0 counts as 1 block of 1 sample
    // at 48 kHz would: the ring must exist for the handlers to be safe.
    QZVDelayVizModel(uint32_t blockSize, double sampleRate, float elementWidth);

    static uint32_t ringLength(uint32_t blockSize, double sampleRate) noexcept;

    // The three engine values: ms lengths of the time settings 125 and 1000, and the current
    // delay time in ms.
    void onValues(float ms125, float ms1000, float currentMs) noexcept;
    // A block of the line's samples; the oldest samples make room when it does not fit.
    void onBlock(const float* data, uint32_t count) noexcept;
    void setTarget(float x, float y) noexcept
    {
        mTargetX = x;
        mTargetY = y;
    }

    // Where a delay of d ms sits on the track in element pixels, or nothing while the two
    // reference lengths cannot make a scale (not yet received, not finite, or equal: the mapping
    // divides by their difference).
    std::optional<float> positionOf(float delayMs) const noexcept;
    bool hasScale() const noexcept;

    // One frame: drain dt * sample rate samples, follow the envelopes, place the ring. Returns true
    // when the drawing changed (the caller marks its layer dirty).
    bool update(float dt) noexcept;
    void resetVisualisation() noexcept;
    // Whether the last update left the envelopes, the levels and the drawing where they were:
    // then the picture moves again only with new samples, values or a new target.
    bool settled() const noexcept { return mSettled; }

    struct Target
    {
        float x = 0.0f, y = 0.0f;
    };
    Target target() const noexcept { return {mTargetX, mTargetY}; }
    const DrawState& drawn() const noexcept { return mDrawn; }
    bool hasDrawn() const noexcept { return mHasDrawn; }
    bool dataArrived() const noexcept { return mDataArrived; }
    float relativeLevel() const noexcept { return mRelative; }
    float absoluteLevel() const noexcept { return mAbsolute; }
    float peak() const noexcept { return mPeak; }
    uint32_t ringFill() const noexcept { return mRing.getFillCount(); }
    uint32_t ringSize() const noexcept { return mRing.getLength(); }

    // The slope of the time curve over its first standard step: how positions continue left of
    // the track's start (delays shorter than the 125 setting).
    static float slopeBelowStart() noexcept;

private:
    bool updateState(float dt) noexcept;
    bool restingOnWhatIsLeft() const noexcept;

    double mSampleRate;
    float mWidth;
    QZVCircularBuffer<float> mRing;
    QZVArray<float> mScratch;
    bool mDataArrived = false;
    float mMs125 = 0.0f, mMs1000 = 0.0f, mCurrentMs = 0.0f;
    bool mHaveValues = false;
    float mTargetX = 0.0f, mTargetY = 0.0f;
    float mFast = 0.0f, mSlow = 0.0f, mPeak = 0.0f;
    float mRelative = 0.0f, mAbsolute = 0.0f;
    DrawState mDrawn;
    bool mHasDrawn = false;
    bool mSettled = false;
};
