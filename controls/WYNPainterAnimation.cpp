/*
 * Moves a painter's animated values one frame at a time: restart resets progress, and advance adds
 * step until it reaches 1, then begins the next repeat or ends the run and sets finishedPending.
 */
#include "controls/WYNPainterAnimation.h"

#include <cmath>

#include "ui/text/WYNTaylorExp.h"

WYNPainterAnimation::WYNPainterAnimation()
{
    // Five time constants per duration: what is left after one duration is e^-5.
    residual.store(taylorExp(-5.0f));
    factor.store(std::pow(residual.load(), step.load()));
}

void WYNPainterAnimation::setDuration(float ms)
{
    if (duration.exchange(ms) == ms)
        return;
    // At 60 frames per second, 150 ms gives a step of 1/9, and factor becomes e^(-5/9), about
    // 0.57.
    step.store(1.0f / (frameRate * ms * 0.001f));
    factor.store(std::pow(residual.load(), step.load()));
}

void WYNPainterAnimation::restart()
{
    running.store(true);
    restartPending.store(true);
    progress.store(instantOnce || !animate ? 1.0f : 0.0f);
}

void WYNPainterAnimation::advance()
{
    if (!running.load())
        return;
    float p = progress.load();
    if (p < 1.0f)
    {
        p = stop.load() ? 1.0f : std::fmin(p + step.load(), 1.0f);
        progress.store(p);
    }
    if (p < 1.0f)
        return;
    // repeats counts extra passes: with repeats 2 and an increment of 1, progress climbs to 1
    // three times before the run ends.
    if (repeatCounter >= repeats || stop.load())
    {
        // A restart since the last update keeps it running for one more frame.
        running.store(restartPending.exchange(false));
        repeatCounter = 0;
        finishedPending.store(true);
        stop.store(false);
    }
    else
    {
        repeatCounter += repeatIncrement;
        progress.store(0.0f);
    }
}

bool WYNAnimatedPainter::anyAnimationRunning() const noexcept
{
    for (const auto& a : mAnimations)
        if (a.isRunning())
            return true;
    return false;
}

void WYNAnimatedPainter::advanceAnimations()
{
    for (auto& a : mAnimations)
        a.advance();
}
