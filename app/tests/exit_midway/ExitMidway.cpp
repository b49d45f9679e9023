// Preloaded into qzv_host by the exit tests (LD_PRELOAD): a thread of its own calls exit() while
// the main thread renders, as a host may end its process while its audio thread is inside the
// plug-in's process call, or as Xlib's I/O error handler does on a message thread when the X
// server goes away. It waits until the file QZV_EXIT_WHEN_GROWN names holds QZV_EXIT_AT_BYTES
// bytes (the render is under way), then exits with status 7. The exit then lingers for half a
// second after the plug-in's exit-time destruction (this library is loaded first, so its exit
// handler runs last), as a host's own tear-down may: the main thread renders on meanwhile, with
// whatever that destruction left behind.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr int kExitStatus = 7;
std::atomic<bool> gExiting{false};

void lingerAtExit()
{
    if (gExiting.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void exitOnceGrown(std::string path, long long bytes)
{
    for (;;)
    {
        struct stat info{};
        if (stat(path.c_str(), &info) == 0 && static_cast<long long>(info.st_size) >= bytes)
        {
            gExiting.store(true);
            std::exit(kExitStatus);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct ExitMidway
{
    ExitMidway()
    {
        const char* path = std::getenv("QZV_EXIT_WHEN_GROWN");
        const char* bytes = std::getenv("QZV_EXIT_AT_BYTES");
        if (path == nullptr || bytes == nullptr)
            return;
        std::atexit(lingerAtExit);
        std::thread(exitOnceGrown, std::string(path), std::atoll(bytes)).detach();
    }
};

const ExitMidway exitMidway;
}  // namespace
