// What a pause between blocks costs the next block on this machine, whatever the plug-in: a
// working set read in a random order (each read waits for the one before, as scattered state
// does), back to back, after a 5 ms sleep (what a host's audio thread does between blocks of 256 at
// 48 kHz) and after 5 ms of spinning on the same core. The counter is nanoseconds per 64-byte line.
// Where the paused passes cost what memory costs (about 100 ns), nothing of the set survived the
// pause in any cache, and a paced block pays for every line it touches that no prefetch brought.
//
//   qzv_pause_bench --benchmark_filter=BM_ReadAfterPause
//
// BM_HeldWhileSpinning: a thread that does nothing but read the clock for a second, and how often
// and how long it saw the clock jump (the machine held it: another task, the hypervisor, an
// interrupt). A block cycle that meets a hold longer than its spare time is late whatever the
// plug-ins do; the instance benches show each late cycle beside its longest block for that reason.
//
//   qzv_pause_bench --benchmark_filter=BM_HeldWhileSpinning

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr auto kPause = std::chrono::microseconds(5333);
constexpr std::size_t kLine = 64;

struct alignas(kLine) Line
{
    std::size_t next;
    char rest[kLine - sizeof(std::size_t)];
};

// Args: working set in KB, pause (0 none, 1 sleep, 2 spin).
void BM_ReadAfterPause(benchmark::State& state)
{
    const auto lines = std::size_t(state.range(0)) * 1024 / kLine;
    const auto pause = state.range(1);
    std::vector<Line> set(lines);
    std::vector<std::size_t> order(lines);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (std::size_t i = 0; i < lines; ++i)
        set[order[i]].next = order[(i + 1) % lines];

    std::size_t at = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (pause == 1)
            std::this_thread::sleep_for(kPause);
        else if (pause == 2)
            for (const auto end = std::chrono::steady_clock::now() + kPause; std::chrono::steady_clock::now() < end;)
                benchmark::DoNotOptimize(at);
        state.ResumeTiming();
        for (std::size_t i = 0; i < lines; ++i)
            at = set[at].next;
        benchmark::DoNotOptimize(at);
    }
    state.counters["ns_per_line"] =
        benchmark::Counter(double(state.iterations() * lines) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReadAfterPause)
    ->ArgNames({"kb", "pause"})
    ->ArgsProduct({{64, 256, 600}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

// Holds are counted from half a millisecond: the clock read itself takes tens of nanoseconds, and
// the guest's own timer interrupt stops a thread for a few microseconds only.
void BM_HeldWhileSpinning(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kSpin = std::chrono::seconds(1);
    constexpr double kCounted = 0.5e-3, kMillisecond = 1e-3, kThreeMilliseconds = 3e-3;
    double heldOver1 = 0.0, heldOver3 = 0.0, counted = 0.0, longest = 0.0, seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto last = start;
        for (auto t = start; t - start < kSpin; t = Clock::now())
        {
            const double gap = std::chrono::duration<double>(t - last).count();
            last = t;
            if (gap < kCounted)
                continue;
            counted += 1.0;
            heldOver1 += gap > kMillisecond ? 1.0 : 0.0;
            heldOver3 += gap > kThreeMilliseconds ? 1.0 : 0.0;
            longest = std::max(longest, gap);
        }
        seconds += std::chrono::duration<double>(kSpin).count();
    }
    state.counters["holds_over_0.5ms_per_s"] = counted / seconds;
    state.counters["holds_over_1ms_per_s"] = heldOver1 / seconds;
    state.counters["holds_over_3ms_per_s"] = heldOver3 / seconds;
    state.counters["longest_hold_ms"] = 1000.0 * longest;
}

BENCHMARK(BM_HeldWhileSpinning)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
