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

// True once child has ended and been reaped, waiting at most timeout for it; its wait status goes
// to status when given (left alone when the child was reaped elsewhere).
inline bool reapedWithin(pid_t child, std::chrono::milliseconds timeout, int* status = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int s = 0;
        const pid_t r = waitpid(child, &s, WNOHANG);
        if (r == child && status != nullptr)
            *status = s;
        if (r == child || (r < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(10'000);
    }
}

// SIGTERM, repeated every 100 ms, then SIGKILL when the child is still there after the grace
// period. Returns the child's wait status, or -1 when it was reaped elsewhere or never ended.
//
// Repeated because Xvfb can sleep through a single SIGTERM: its handler only raises a flag, and a
// signal that lands between the dispatch loop's look at the flag and its epoll_wait leaves the
// server asleep until its next timer, the screen saver's, ten minutes on (seen about once in 2,400
// stops under load; it was the test programs' rare hang in their tear-down). A second signal
// interrupts that wait and the server sees the flag. To a child that ends on the first, the
// repeats make no difference.
inline int endChildProcess(pid_t child, const char* what, std::chrono::milliseconds grace = std::chrono::seconds(5))
{
    using namespace std::chrono;
    int status = -1;
    const auto deadline = steady_clock::now() + grace;
    for (;;)
    {
        kill(child, SIGTERM);
        if (reapedWithin(child, milliseconds(100), &status))
            return status;
        if (steady_clock::now() >= deadline)
            break;
    }
    std::fprintf(stderr, "%s (pid %d) still running after SIGTERM and a grace period; killing it\n", what,
                 int(child));
    kill(child, SIGKILL);
    if (!reapedWithin(child, seconds(10), &status))
        std::fprintf(stderr, "%s (pid %d) did not end after SIGKILL; left behind\n", what, int(child));
    return status;
}
