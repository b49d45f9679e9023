#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/QZVEasingFloat.h"
#include "platform/Accelerate.h"
#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"

// The request side of a switch: which setting is in force, which was asked for last, and whether a
// change waits. Only QZVCrossfaded uses it.
template <typename T, typename U>
class QZVSwitcheroo
{
public:
    virtual ~QZVSwitcheroo() = default;
    virtual void reset(U v) = 0;
    virtual void setCrossfadeTime(T milliseconds) = 0;

    // A change requested during a crossfade is compared with the crossfade's goal, so the running
    // fade is never interrupted; the latest request simply waits for the next one.
    void setValue(U v)
    {
        const U& reference = crossfading ? target : current;
        if (v != reference)
            pending = true;
        if (pending)
            target = v;
    }

    U current{};
    U target{};
    bool crossfading = false;
    bool pending = false;
};

// A discrete setting whose changes are heard as a short crossfade between two renderings of the
// block, the old setting's and the new one's, instead of as a click. The owner renders twice only
// while a crossfade runs. The fade is a resettable unit; the switch's own state is reset by reset.
template <typename T, typename U>
class QZVCrossfaded : public QZVSwitcheroo<T, U>
{
public:
    enum Curve : int32_t
    {
        kLinear = 0,
        kEqualPower = 1, // keeps the power of uncorrelated renderings constant
    };

    QZVCrossfaded(const QZVAudioConfig& config, int32_t curveType) : curve(curveType), fade(config)
    {
        fade.setLowerLimit(T(0));
        fade.setUpperLimit(T(1));
        fade.jumpTo(T(0));
        // A request made before the first block switches at once: there is nothing to fade from yet.
        fade.mJumpNext = true;
        if (curve == kEqualPower)
            equalPowerScratch = QZVArray<T>(static_cast<unsigned>(config.blockSize > 0 ? config.blockSize : 1), true);
        setCrossfadeTime(T(100));
    }

    void reset(U v) override
    {
        this->current = this->target = next = v;
        this->crossfading = false;
        this->pending = false;
        fade.jumpTo(T(0));
    }

    // One unit of fade per crossfade time; 0 ms completes a crossfade within its first block.
    void setCrossfadeTime(T milliseconds) override
    {
        crossfadeTimeMs = milliseconds;
        fade.mSpan = T(1);
        fade.mSlope = static_cast<T>(1000.0 / double(milliseconds) / fade.mSampleRate);
    }

    // Once per block, before rendering. A crossfade's end and the start of the next are handled in
    // separate calls, so a new crossfade always starts from a settled fade at 0.
    void update(uint32_t n)
    {
        if (this->crossfading && !fade.isEasing())
        {
            this->crossfading = false;
            this->current = next;
            fade.jumpTo(T(0));
        }
        else if (!this->crossfading && this->pending)
        {
            this->crossfading = true;
            this->pending = false;
            next = this->target;
            fade.setTarget(T(1), T(0.25));
        }
        fade.process(n);
    }

    // out = blend of from (rendered with current) and to (rendered with next). out may be from or to.
    void crossfade(const T* from, const T* to, T* out, uint32_t n)
    {
        if (curve == kEqualPower)
        {
            fade.crossfadeEqualPower(equalPowerScratch.data(), to, from, out, n);
            return;
        }
        if (fade.isEasing())
        {
            vQZV_currentSIMD->vCrossfade(to, from, fade.mBuffer.data(), out, n);
            return;
        }
        const T g = fade.mBuffer.data()[0];
        if (g == T(0))
            copy(from, out, n);
        else if (g == T(1))
            copy(to, out, n);
        else
            qzv::accel::vintb(from, 1, to, 1, &g, out, 1, n);
    }

    const U& getCurrent() const { return this->current; }
    const U& getNext() const { return next; }
    bool isCrossfading() const { return this->crossfading; }
    const T* getFadeBuffer() const { return fade.mBuffer.data(); }
    T getFadeValue() const { return fade.mValue; }

    T crossfadeTimeMs = T(0);
    int32_t curve;
    QZVEasingFloat<T> fade;
    QZVArray<T> equalPowerScratch;
    U next{};

private:
    static void copy(const T* src, T* out, uint32_t n)
    {
        if (src != out && n != 0)
            std::memmove(out, src, n * sizeof(T));
    }
};
