#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "processor/WYNSignals.h"

// One animated value of a painter. The message thread restarts it and reads its progress; the
// render thread advances it once per paint. Clients smooth towards a target with `factor`, the
// share of the distance left after one frame (the residual after one duration, spread over its
// frames), or read the linear `progress`.
class WYNPainterAnimation
{
public:
    WYNPainterAnimation();

    // Milliseconds; the per-frame step and factor follow a change.
    void setDuration(float ms);
    float getDuration() const noexcept { return duration.load(); }
    // Running again from the start (at the end at once while instant-once is set or animate is off).
    void restart();
    // Render thread: one frame forward.
    void advance();
    bool isRunning() const noexcept { return running.load(); }
    float getProgress() const noexcept { return progress.load(); }
    float getFactor() const noexcept { return factor.load(); }

    WYNSignals::Signal<void()> finished;
    std::atomic<bool> running{false};
    std::atomic<float> progress{1.0f};
    std::atomic<float> duration{150.0f};
    std::atomic<float> step{1.0f / 9.0f};
    std::atomic<float> residual;
    bool instantOnce = true;
    bool animate = true;
    float frameRate = 60.0f;
    std::atomic<float> factor;
    std::int32_t repeats = 0;
    std::int32_t repeatIncrement = 1;
    std::atomic<bool> stop{false};
    std::int32_t repeatCounter = 0;
    std::atomic<bool> restartPending{false};
    std::atomic<bool> finishedPending{false};
};

// A painter with animations: the text button's and the controls' painters. The vector is sized
// once, at construction, and never grows (its elements are not movable).
class WYNAnimatedPainter : public WYNSkiaComponent::PainterBase
{
public:
    explicit WYNAnimatedPainter(std::size_t animationCount) : mAnimations(animationCount) {}

    WYNPainterAnimation& animation(std::size_t i) { return mAnimations.at(i); }
    const WYNPainterAnimation& animation(std::size_t i) const { return mAnimations.at(i); }
    std::size_t animationCount() const noexcept { return mAnimations.size(); }
    bool anyAnimationRunning() const noexcept;
    // Render thread: every animation one frame forward.
    void advanceAnimations();

protected:
    std::vector<WYNPainterAnimation> mAnimations;
};
