#pragma once
// What the instance benchmarks read of their own process: resident memory, threads and CPU time
// from /proc and getrusage, the one thread's CPU time and a monotonic clock; and the summary both
// print of a run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// Each instance's block time and each cycle's, so that a run's late cycles can be read beside what
// its cycles usually take: a cycle several times the usual one, with its blocks the usual ones but
// for one held for milliseconds, is the machine stopping the thread (this virtual machine does so to
// a thread that only reads the clock, see qzv_pause_bench's BM_HeldWhileSpinning), not the work.
// The run's busy time, longest cycle and late count come from it too. Room for the whole run is
// reserved before it, so recording allocates nothing inside the cycles.
class CycleLog
{
public:
    CycleLog(std::size_t cycles, std::size_t blocksPerCycle)
    {
        blocks.reserve(cycles * blocksPerCycle);
        cyclesTimed.reserve(cycles);
    }

    void block(double seconds)
    {
        if (blocks.size() < blocks.capacity())
            blocks.push_back(seconds);
        longestInCycle = std::max(longestInCycle, seconds);
    }

    void cycle(double seconds)
    {
        if (cyclesTimed.size() < cyclesTimed.capacity())
            cyclesTimed.push_back({seconds, longestInCycle});
        longestInCycle = 0.0;
    }

    static constexpr std::size_t kLateShown = 6;

    // Seconds. The late cycles shown are the first kLateShown, each with its longest block.
    struct Summary
    {
        double busy = 0.0, longestCycle = 0.0;
        unsigned long long late = 0;
        double medianBlock = 0.0, longestBlock = 0.0;
        double medianCycle = 0.0, cycle99 = 0.0, cycle999 = 0.0;
        std::vector<std::pair<double, double>> lateShown;
    };

    Summary summarise(double blockSeconds) const
    {
        Summary s;
        if (blocks.empty() || cyclesTimed.empty())
            return s;
        const auto at = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
        };
        s.medianBlock = at(blocks, 0.5);
        s.longestBlock = *std::max_element(blocks.begin(), blocks.end());
        std::vector<double> cycles;
        for (const Timed& c : cyclesTimed)
        {
            cycles.push_back(c.seconds);
            s.busy += c.seconds;
            s.longestCycle = std::max(s.longestCycle, c.seconds);
            if (c.seconds <= blockSeconds)
                continue;
            ++s.late;
            if (s.lateShown.size() < kLateShown)
                s.lateShown.emplace_back(c.seconds, c.longestBlock);
        }
        s.medianCycle = at(cycles, 0.5);
        s.cycle99 = at(cycles, 0.99);
        s.cycle999 = at(cycles, 0.999);
        return s;
    }

private:
    struct Timed
    {
        double seconds, longestBlock;
    };
    std::vector<double> blocks;
    std::vector<Timed> cyclesTimed;
    double longestInCycle = 0.0;
};

// One paced run of N instances on one thread, as both benchmarks measure it.
struct InstancesRun
{
    const char* plugin = "";
    unsigned instances = 0;
    double rate = 0.0;
    unsigned block = 0;
    // The process before loading, after the first instance, with all loaded, and at the end.
    ProcessStatus base, afterOne, loaded, end;
    // Each instance's start, in milliseconds, in order; what was timed ("instantiate + first block").
    std::vector<double> instantiateMs;
    const char* instantiateWhat = "";
    // Seconds: audio played, CPU of the process and of the processing thread, and a block's time.
    double audioSeconds = 0.0, cpu = 0.0, threadCpu = 0.0, blockSeconds = 0.0;
    unsigned long long cycles = 0;
    // The processing thread's cycles: busy time, longest, late ones, spread.
    CycleLog::Summary cycleSpread;
};

// The run's summary lines; the last, "bench: ...", is the one instances.sh reads. Per instance is
// the resident memory beyond what the first instance brings.
inline void printInstancesSummary(const InstancesRun& r)
{
    std::vector<double> others(r.instantiateMs.begin() + (r.instantiateMs.size() > 1 ? 1 : 0), r.instantiateMs.end());
    std::sort(others.begin(), others.end());
    const double first = r.instantiateMs.empty() ? 0.0 : r.instantiateMs[0];
    const double second = r.instantiateMs.size() > 1 ? r.instantiateMs[1] : 0.0;
    const double n = double(r.instances);
    const double perInstanceMb = n > 1 ? double(r.loaded.rssKb - r.afterOne.rssKb) / 1024.0 / (n - 1) : 0.0;
    const double sharedMb = double(r.afterOne.rssKb - r.base.rssKb) / 1024.0 - perInstanceMb;
    const double threadsPerInstance = double(r.loaded.threads - r.base.threads) / n;
    const double cpuPerInstance = 1000.0 * r.cpu / n / r.audioSeconds;
    const CycleLog::Summary& c = r.cycleSpread;
    const double busyPct = 100.0 * c.busy / r.audioSeconds;
    std::printf("plugin=%s instances=%u rate=%.0f block=%u seconds=%.1f\n", r.plugin, r.instances, r.rate, r.block,
                r.audioSeconds);
    std::printf("resident: host %.1f MB, all %.1f MB, peak %.1f MB, per instance %.1f MB (beyond a shared %.1f MB)\n",
                double(r.base.rssKb) / 1024.0, double(r.end.rssKb) / 1024.0, double(r.end.peakKb) / 1024.0,
                perInstanceMb, sharedMb);
    std::printf("threads: host %ld, all %ld, per instance %.2f\n", r.base.threads, r.loaded.threads,
                threadsPerInstance);
    std::printf("%s: first %.1f ms, second %.1f ms, median of the others %.1f ms\n", r.instantiateWhat, first, second,
                others.empty() ? 0.0 : others[others.size() / 2]);
    std::printf("CPU per instance %.2f ms per s (all threads); processing thread busy %.1f %% of real time "
                "(its CPU %.1f %%), longest cycle %.2f ms of %.2f, late cycles %llu of %llu\n",
                cpuPerInstance, busyPct, 100.0 * r.threadCpu / r.audioSeconds, 1000.0 * c.longestCycle,
                1000.0 * r.blockSeconds, c.late, r.cycles);
    std::printf("cycles: median %.2f ms, 99 %% %.2f, 99.9 %% %.2f; instance blocks: median %.3f ms, longest %.2f",
                1000.0 * c.medianCycle, 1000.0 * c.cycle99, 1000.0 * c.cycle999, 1000.0 * c.medianBlock,
                1000.0 * c.longestBlock);
    if (!c.lateShown.empty())
    {
        std::printf("; late cycles (their longest block):");
        for (const auto& [cycle, block] : c.lateShown)
            std::printf(" %.2f (%.2f)", 1000.0 * cycle, 1000.0 * block);
    }
    std::printf("\n");
    std::printf("bench: instances=%u rss_mb=%.1f peak_mb=%.1f per_instance_mb=%.1f shared_mb=%.1f "
                "threads_per_instance=%.2f cpu_ms_per_s_per_instance=%.3f dsp_share_pct=%.1f "
                "instantiate_first_ms=%.1f instantiate_second_ms=%.1f late=%llu cycle_median_ms=%.2f "
                "cycle_p999_ms=%.2f\n",
                r.instances, double(r.end.rssKb) / 1024.0, double(r.end.peakKb) / 1024.0, perInstanceMb, sharedMb,
                threadsPerInstance, cpuPerInstance, busyPct, first, second, c.late, 1000.0 * c.medianCycle,
                1000.0 * c.cycle999);
}

} // namespace qzv::bench
