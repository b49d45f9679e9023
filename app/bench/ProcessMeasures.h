#pragma once
// What the instance benchmarks read of their own process: resident memory, threads and CPU time
// from /proc and getrusage, the one thread's CPU time and a monotonic clock.
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace qzv::bench
{

// VmRSS, VmHWM (kB) and Threads of this process.
struct ProcessStatus
{
    long rssKb = 0;
    long peakKb = 0;
    long threads = 0;
};

inline ProcessStatus readStatus()
{
    ProcessStatus s;
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key)
    {
        if (key == "VmRSS:")
            in >> s.rssKb;
        else if (key == "VmHWM:")
            in >> s.peakKb;
        else if (key == "Threads:")
            in >> s.threads;
        std::getline(in, key);
    }
    return s;
}

inline double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace qzv::bench
