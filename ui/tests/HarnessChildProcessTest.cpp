// The test harness's end of a child process (an X server, a program under test): whichever way
// the child takes a SIGTERM, the harness's wait for it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "ui/tests/harness/ChildProcess.h"

namespace
{
volatile sig_atomic_t gTerms = 0;
void countTerm(int)
{
    gTerms = gTerms + 1;
}

enum class OnTerm
{
    Dies,           // the default action
    SleepsThrough,  // handled, but asleep until a further signal, as an X server that lost the race
    Ignores,
};

// A child that takes SIGTERM as told and otherwise waits for signals; returns once it is ready.
pid_t startChild(OnTerm onTerm)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        // Only async-signal-safe calls from here on: the test program has threads.
        struct sigaction sa{};
        sa.sa_handler = onTerm == OnTerm::Ignores ? SIG_IGN : countTerm;
        if (onTerm != OnTerm::Dies)
            sigaction(SIGTERM, &sa, nullptr);
        const char c = 1;
        [[maybe_unused]] const auto n = write(ready[1], &c, 1);
        while (onTerm != OnTerm::SleepsThrough || gTerms < 2)
            pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    const bool started = child > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}
}  // namespace

TEST(TestHarness, EveryChildEndsWhicheverWayItTakesSigterm)
{
    struct Case
    {
        OnTerm onTerm;
        bool exits;   // ends by its own exit, status 0
        int signal;   // else the signal that ended it
        std::chrono::milliseconds grace;
    };
    const Case cases[] = {
        {OnTerm::Dies, false, SIGTERM, std::chrono::seconds(5)},
        // Ends by itself once a second SIGTERM wakes it, long before the grace period is over.
        {OnTerm::SleepsThrough, true, 0, std::chrono::seconds(5)},
        {OnTerm::Ignores, false, SIGKILL, std::chrono::milliseconds(500)},
    };
    for (const Case& c : cases)
    {
        const pid_t child = startChild(c.onTerm);
        ASSERT_GT(child, 0);
        const int status = endChildProcess(child, "test child", c.grace);
        ASSERT_NE(status, -1) << int(c.onTerm);
        if (c.exits)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << int(c.onTerm) << " status " << status;
        }
        else
        {
            ASSERT_TRUE(WIFSIGNALED(status)) << int(c.onTerm) << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << int(c.onTerm);
        }
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "reaped";
    }
}
