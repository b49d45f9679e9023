#include "ui/tests/harness/XvfbDisplay.h"

#include "ui/tests/harness/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace
{
// A bare server has no window manager, so some of the atoms JUCE asks for do not exist and the
// requests naming them fail. JUCE only installs its forgiving error handler in applications of its
// own; a test program is none, and Xlib's default handler would end it.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

std::string XvfbDisplay::startServer(int display, const char* screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    mPid = fork();
    if (mPid == 0)
    {
        close(fds[0]);
        // The server goes when the test program goes, however it ends, and keeps none of the
        // program's output streams open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        // Appended rather than ":" + to_string(...): GCC 12 warns falsely (-Wrestrict) about that
        // form where it inlines it.
        std::string name = ":";
        name += std::to_string(display);
        execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               screen, "+extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (mPid < 0)
    {
        close(fds[0]);
        return {};
    }
    // The server writes the display number and a newline once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
        endChildProcess(mPid, "Xvfb");
        mPid = -1;
    }
    return number;
}

XvfbDisplay::XvfbDisplay(const char* screen)
{
    if (const char* d = std::getenv("DISPLAY"))
    {
        mHadDisplay = true;
        mPreviousDisplay = d;
    }
    // Our servers take display numbers far from the low ones: a program that finds no DISPLAY lets
    // JUCE fall back to ":0", and would lose its connection (and end) when a server of ours that
    // took ":0" for a test running in parallel goes away. A number already taken makes the server
    // exit before it reports; the next one is tried.
    std::string number;
    for (int attempt = 0; attempt < 32 && number.empty(); ++attempt)
    {
        const int display = 200 + static_cast<int>((static_cast<unsigned>(getpid()) * 7u + attempt * 29u) % 4000u);
        number = startServer(display, screen);
    }
    if (number.empty())
        return;
    mName = ":" + number;
    setenv("DISPLAY", mName.c_str(), 1);
    // The OpenGL thread and the message thread share the display connection.
    XInitThreads();
    XSetErrorHandler(ignoreXError);
}

XvfbDisplay::~XvfbDisplay()
{
    if (mPid > 0)
        endChildProcess(mPid, "Xvfb");
    if (mHadDisplay)
        setenv("DISPLAY", mPreviousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
