// Linked into every test program (qzv_add_test, qzv_add_rt_test); it acts as the program starts.
//
// Displays: a test reaches only an X server it started itself. JUCE opens ":0.0" when DISPLAY is
// empty, which would put a "headless" test on whatever server holds :0 at that moment (a
// developer's own session, or another program's server that may go away and take the test with
// it through Xlib's exit). DISPLAY names no server here ("none" has no display number, so Xlib
// does not even try); the window tests point it at their own Xvfb (ui/tests/harness/XvfbDisplay).
//
// Hangs: with QZV_TEST_WATCHDOG_SECONDS set (CTest sets it for every test, below the test's own
// timeout), a program still running after that long prints every thread's stack into its error
// output (gdb) and ends with status 124, so the log alone shows where it hung. The clock starts
// with the program and keeps running through the tests' tear-down and static destruction.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <utility>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// gdb reads the symbols of every library first (Mesa's llvmpipe brings LLVM's); on a loaded
// machine that takes a while.
constexpr int kDebuggerSeconds = 60;

int gWatchdogSeconds = 0;
timespec gDeadline{};

// Waits at most seconds for child (by the clock: a starved thread's sleeps overrun); kills it
// when it is still there then.
void reapWithin(pid_t child, int seconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += seconds;
    for (;;)
    {
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            break;
        const timespec step{0, 100'000'000};
        nanosleep(&step, nullptr);
    }
    // SIGTERM first: gdb then still writes out what it has.
    std::fprintf(stderr, "[watchdog] gdb did not finish within %d s\n", seconds);
    kill(child, SIGTERM);
    const timespec grace{5, 0};
    nanosleep(&grace, nullptr);
    kill(child, SIGKILL);
}

// What each thread is waiting in, as the kernel sees it: cheap, and there even when the debugger
// cannot attach or does not finish.
void printThreadStates()
{
    char path[320];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(getpid()));
    DIR* tasks = opendir(path);
    if (tasks == nullptr)
        return;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        char name[64] = "?", wchan[64] = "?";
        for (auto [file, text] : {std::pair{"comm", name}, std::pair{"wchan", wchan}})
        {
            std::snprintf(path, sizeof path, "/proc/%d/task/%s/%s", static_cast<int>(getpid()), task->d_name, file);
            if (FILE* f = std::fopen(path, "r"))
            {
                if (std::fgets(text, 64, f) == nullptr)
                    text[0] = 0;
                std::fclose(f);
                text[std::strcspn(text, "\n")] = 0;
            }
        }
        std::fprintf(stderr, "[watchdog] thread %s \"%s\" waits in %s\n", task->d_name, name, wchan);
    }
    closedir(tasks);
}

void printEveryStack()
{
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    // Where Yama restricts ptrace to ancestors, the debugger (our child) still may attach.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t gdb = fork();
    if (gdb == 0)
    {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        // A niced test program (a loaded machine's) would starve gdb too; where allowed, it runs
        // at normal priority.
        setpriority(PRIO_PROCESS, 0, 0);
        execlp("gdb", "gdb", "-nx", "-batch", "-p", pid, "-ex", "set pagination off", "-ex",
               "set print thread-events off", "-ex", "thread apply all bt", static_cast<char*>(nullptr));
        std::fprintf(stderr, "[watchdog] gdb could not be started\n");
        _exit(127);
    }
    if (gdb > 0)
        reapWithin(gdb, kDebuggerSeconds);
}

void* watch(void*)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &gDeadline, nullptr) == EINTR)
    {
    }
    std::fprintf(stderr, "\n[watchdog] the program is still running after %d s; every thread's stack:\n",
                 gWatchdogSeconds);
    printThreadStates();
    std::fflush(stderr);
    printEveryStack();
    std::fprintf(stderr, "[watchdog] ending the program\n");
    std::fflush(stderr);
    _exit(124);
}

struct TestProcessGuard
{
    TestProcessGuard()
    {
        setenv("DISPLAY", "none", 1);

        const char* seconds = std::getenv("QZV_TEST_WATCHDOG_SECONDS");
        gWatchdogSeconds = seconds != nullptr ? std::atoi(seconds) : 0;
        if (gWatchdogSeconds <= 0)
            return;
        clock_gettime(CLOCK_MONOTONIC, &gDeadline);
        gDeadline.tv_sec += gWatchdogSeconds;
        // The watchdog takes no signals meant for the program's own threads.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        pthread_t thread{};
        if (pthread_create(&thread, nullptr, watch, nullptr) == 0)
            pthread_detach(thread);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
};

const TestProcessGuard guard;
}  // namespace
