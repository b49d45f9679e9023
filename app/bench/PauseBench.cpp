// What a pause between blocks costs the next block on this machine, whatever the plug-in: a
// working set read in a random order (each read waits for the one before, as scattered state
// does), back to back, after a 5 ms sleep (what a host's audio thread does between blocks of 256 at
// 48 kHz) and after 5 ms of spinning on the same core. The counter is nanoseconds per 64-byte line.
// Where the paused passes cost what memory costs (about 100 ns), nothing of the set survived the
// pause in any cache, and a paced block pays for every line it touches that no prefetch brought.
//
//   qzv_pause_bench --benchmark_filter=BM_ReadAfterPause

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
