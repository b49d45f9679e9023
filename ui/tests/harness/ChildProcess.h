#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Ending a child process a test harness started (an X server, a program under test) with every
// wait bounded, so a child that will not go cannot hold the test program in its tear-down.

// True once child has ended and been reaped, waiting at most timeout for it.
inline bool reapedWithin(pid_t child, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(10'000);
    }
}

// SIGTERM, then SIGKILL when the child is still there after the grace period. A child that does
// not end even then (stuck in the kernel) is left behind with a note on the error output.
inline void endChildProcess(pid_t child, const char* what, std::chrono::milliseconds grace = std::chrono::seconds(5))
{
    kill(child, SIGTERM);
    if (reapedWithin(child, grace))
        return;
    std::fprintf(stderr, "%s (pid %d) still running after SIGTERM and a grace period; killing it\n", what,
                 int(child));
    kill(child, SIGKILL);
    if (!reapedWithin(child, std::chrono::seconds(10)))
        std::fprintf(stderr, "%s (pid %d) did not end after SIGKILL; left behind\n", what, int(child));
}
