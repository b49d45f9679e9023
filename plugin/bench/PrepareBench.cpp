// Preparing and the first blocks at every rate a host may set, through the processor the plug-in
// formats wrap: for each rate and block size, the wall time of prepareToPlay on a fresh processor,
// of preparing again after a block-size change, and the longest block among the first ones (the
// first block included), in real-time mode, against the block's real-time budget. The blocks are
// not paced: the spring loader and the host frame's worker run beside them as they would in a host.
//
// Every case runs once (a fresh processor per case); the table at the end gives all of them.
// --prepare_rates=44100,48000 and --prepare_blocks=64,512 narrow the table; --prepare_hq=1 turns
// "HQ Mode" on; --prepare_seconds=8 plays that much audio instead of a quarter of a second. After
// the table, the machine's own stalls as a reference for the longest blocks.
//
// The table also counts the page faults the audio thread took inside the blocks (the first one and
// all of them): each is a wait in the system that a real-time block should never make.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <exception>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/WYNAudioProcessor.h"

namespace {

const std::vector<double> kRates = {1000.0,   8000.0,   22050.0,   44100.25,  44100.5,  47999.99,
                                    48000.5,  88200.5,  96000.5,   88111.888, 176223.776, 44144.1,
                                    176576.4, 44100.0,  48000.0,   96000.0,   192000.0, 384000.0,
                                    768000.0};
const std::vector<int> kBlocks = {1, 17, 64, 512, 4096};

struct Row
{
    double rate = 0.0;
    int block = 0;
    double prepareMs = 0.0;
    double prepareCpuMs = 0.0; // the preparing thread's CPU time (the loaders' work runs beside it)
    double reprepareMs = 0.0;
    double worstBlockMs = 0.0;
    double firstBlockMs = 0.0;
    double meanBlockMs = 0.0;
    double meanBlockCpuMs = 0.0; // the steady cost, as the thread computed it, whatever the load
    double worstBlockCpuMs = 0.0;
    int worstBlockIndex = -1; // of the worst in thread CPU time; 0 is the first block
    long firstBlockFaults = 0;
    long blockFaults = 0; // page faults taken inside all the blocks
    double budgetMs = 0.0;
    bool finite = true;
    std::string error;
};
std::vector<Row> gRows;

bool gHighQuality = false;

// CPU time of the calling thread: what the block itself computed, without the time the system
// gave other threads on a loaded machine.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Page faults the calling thread has taken so far: a block that takes one may wait in the system.
long threadPageFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double gSeconds = 0.25;

// The first blocks a host runs: a quarter of a second of audio (or --prepare_seconds), at least 64
// blocks, at most 20000 (or enough for the seconds asked for).
int blocksToRun(double rate, int block)
{
    const int wanted = int(std::ceil(gSeconds * rate / block));
    return std::clamp(wanted, 64, std::max(20000, wanted));
}

void BM_PrepareAndFirstBlocks(benchmark::State& state, double rate, int block)
{
    Row row;
    row.rate = rate;
    row.block = block;
    row.budgetMs = 1000.0 * block / rate;
    for (auto _ : state)
    {
        try
        {
            WYNAudioProcessor processor;
            processor.setNonRealtime(false);
            // Spring fully on, HQ as asked.
            processor.getParameterByIndex(48)->setValue(gHighQuality ? 1.0f : 0.0f);
            processor.getParameterByIndex(15)->setValue(1.0f);
            auto t0 = std::chrono::steady_clock::now();
            const double prepareCpu0 = threadCpuMs();
            processor.prepareToPlay(rate, block);
            row.prepareCpuMs = threadCpuMs() - prepareCpu0;
            row.prepareMs = msSince(t0);

            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            const int blocks = blocksToRun(rate, block);
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.02f * float(b * block + i) + float(c)));
                const long faults0 = threadPageFaults();
                const double cpu0 = threadCpuMs();
                t0 = std::chrono::steady_clock::now();
                processor.processBlock(buffer, midi);
                const double ms = msSince(t0);
                const double cpuMs = threadCpuMs() - cpu0;
                const long faults = threadPageFaults() - faults0;
                row.blockFaults += faults;
                if (b == 0)
                    row.firstBlockFaults = faults;
                if (cpuMs > row.worstBlockCpuMs)
                {
                    row.worstBlockCpuMs = cpuMs;
                    row.worstBlockIndex = b;
                }
                row.meanBlockMs += ms / blocks;
                row.meanBlockCpuMs += cpuMs / blocks;
                if (b == 0)
                    row.firstBlockMs = ms;
                row.worstBlockMs = std::max(row.worstBlockMs, ms);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        row.finite = row.finite && std::isfinite(buffer.getSample(c, i));
            }

            // The host changes its block size: a new configuration, built again.
            t0 = std::chrono::steady_clock::now();
            processor.prepareToPlay(rate, block == 512 ? 256 : 512);
            row.reprepareMs = msSince(t0);
        }
        catch (const std::exception& e)
        {
            row.error = e.what();
        }
        catch (...)
        {
            row.error = "unknown exception";
        }
    }
    state.counters["prepare_ms"] = row.prepareMs;
    state.counters["prepare_cpu_ms"] = row.prepareCpuMs;
    state.counters["reprepare_ms"] = row.reprepareMs;
    state.counters["first_block_ms"] = row.firstBlockMs;
    state.counters["worst_block_ms"] = row.worstBlockMs;
    state.counters["worst_block_cpu_ms"] = row.worstBlockCpuMs;
    state.counters["mean_block_ms"] = row.meanBlockMs;
    state.counters["mean_block_cpu_ms"] = row.meanBlockCpuMs;
    state.counters["budget_ms"] = row.budgetMs;
    state.counters["first_block_faults"] = double(row.firstBlockFaults);
    state.counters["block_faults"] = double(row.blockFaults);
    if (!row.error.empty())
        state.SkipWithError(row.error.c_str());
    gRows.push_back(row);
}

std::vector<double> parseList(const char* text)
{
    std::vector<double> values;
    std::string s(text);
    std::size_t at = 0;
    while (at < s.size())
    {
        const std::size_t comma = s.find(',', at);
        values.push_back(std::stod(s.substr(at, comma - at)));
        at = comma == std::string::npos ? s.size() : comma + 1;
    }
    return values;
}

} // namespace

// The reference for the longest blocks: the longest stretch of a loop that does nothing but a few
// thousand dependent multiply-adds (a few microseconds), timed the same way, over windows of two
// seconds. On a machine shared with other work this shows the stalls no code can avoid (a virtual
// machine's processor taken away is counted as the thread's time).
std::vector<double> machineStallsMs(int windows)
{
    std::vector<double> worst;
    volatile double x = 1.0;
    for (int w = 0; w < windows; ++w)
    {
        double longest = 0.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
        {
            const double cpu0 = threadCpuMs();
            for (int i = 0; i < 2000; ++i)
                x = x * 1.0000001 + 1e-9;
            longest = std::max(longest, threadCpuMs() - cpu0);
        }
        worst.push_back(longest);
    }
    return worst;
}

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<double> rates = kRates;
    std::vector<int> blocks = kBlocks;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--prepare_rates=", 16) == 0)
            rates = parseList(argv[i] + 16);
        else if (std::strncmp(argv[i], "--prepare_blocks=", 17) == 0)
        {
            blocks.clear();
            for (double b : parseList(argv[i] + 17))
                blocks.push_back(int(b));
        }
        else if (std::strncmp(argv[i], "--prepare_seconds=", 18) == 0)
            gSeconds = std::stod(argv[i] + 18);
        else if (std::strcmp(argv[i], "--prepare_hq=1") == 0)
            gHighQuality = true;
        else
            rest.push_back(argv[i]);
    }
    for (double rate : rates)
        for (int block : blocks)
        {
            char name[96];
            std::snprintf(name, sizeof(name), "PrepareAndFirstBlocks/%.3f/%d", rate, block);
            benchmark::RegisterBenchmark(name, BM_PrepareAndFirstBlocks, rate, block)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nHQ Mode %s, Spring Amount 100 %%, %g s played\n| rate (Hz) | block | prepare ms | prepare ms (thread CPU) | prepare again ms | "
                "first block ms | worst block ms (wall) | worst block ms (thread CPU) | mean block ms | mean block ms (thread CPU) | "
                "budget ms | worst CPU / budget | mean CPU / budget | worst CPU block | page faults first block | "
                "page faults all blocks | result |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
                gHighQuality ? "on" : "off", gSeconds);
    for (const Row& r : gRows)
        std::printf("| %.3f | %d | %.1f | %.1f | %.1f | %.3f | %.3f | %.3f | %.4f | %.4f | %.4f | %.2f | %.2f | %d | %ld | %ld | %s |\n",
                    r.rate, r.block, r.prepareMs, r.prepareCpuMs, r.reprepareMs, r.firstBlockMs, r.worstBlockMs, r.worstBlockCpuMs,
                    r.meanBlockMs, r.meanBlockCpuMs, r.budgetMs, r.worstBlockCpuMs / r.budgetMs,
                    r.meanBlockCpuMs / r.budgetMs, r.worstBlockIndex, r.firstBlockFaults,
                    r.blockFaults,
                    !r.error.empty() ? ("threw: " + r.error).c_str() : (r.finite ? "finite" : "NOT FINITE"));
    std::printf("\nThe machine itself, for the longest blocks: the longest few-microsecond stretch of a bare "
                "multiply-add loop in each of three 2 s windows (thread CPU):");
    for (double ms : machineStallsMs(3))
        std::printf(" %.3f ms", ms);
    std::printf("\n");
    return 0;
}
