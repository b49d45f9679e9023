#pragma once

#include <cstdint>

#include "vector/QZVKernel.h"

// Turns on flush-to-zero and denormals-are-zero for the calling thread while it lives, and puts
// back the whole control word it found. Costs nothing when both bits are on already. Keep it on
// the stack of the thread whose work it protects; guards nest.
class vQZV_dazftzSentry
{
public:
    vQZV_dazftzSentry() noexcept
        : saved(vQZV_currentSIMD->getCSR()), applied(saved | vQZV_currentSIMD->getDAZFTZMask())
    {
        if (applied != saved)
            vQZV_currentSIMD->setCSR(applied);
    }

    ~vQZV_dazftzSentry()
    {
        if (saved != applied)
            vQZV_currentSIMD->setCSR(saved);
    }

    vQZV_dazftzSentry(const vQZV_dazftzSentry&) = delete;
    vQZV_dazftzSentry& operator=(const vQZV_dazftzSentry&) = delete;

private:
    int64_t saved;
    int64_t applied;
};
