// The whole product engine, stereo, at 44.1, 48 and 96 kHz, in blocks of 32 to 1024 frames, with
// high quality and the tape stage each off and on. One iteration processes one second of audio
// in blocks of the given size, so the time per iteration is the time per second of audio; the
// counters give the same as a share of real time (CPU and wall clock; the spring convolvers' and
// other worker threads count in the process CPU time).
//
// Settings: the defaults (feedback 50 %, mix 50 %, filter on, spring on at amount 0, line A at
// 900 and line B at 500 thousandths of a beat at 120 BPM), with "Tape On/Off" as given. The
// spring responses are loaded before timing starts. Input: steady noise at -10 dBFS.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// Args: rate in Hz, block size, high quality (0/1), tape (0/1).
void BM_ProductEngine(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const auto block = uint32_t(state.range(1));
    const auto hq = uint32_t(state.range(2));
    const float tape = float(state.range(3));

    QZV0052DSP dsp(qzv::test::hostConfig(rate, int32_t(block)), hq);
    dsp.reset();
    dsp.mSpring.waitForLoader();
    dsp.setParameter(23, true, tape);

    QZVAudioBuffer<float> in(2, block), out(2, block), sidechain(0, 0);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block; ++i)
            in.getChannel(c)[i] = noise(rng);

    const auto framesPerSecond = uint32_t(rate);
    auto oneSecond = [&] {
        vQZV_dazftzSentry guard;
        for (uint32_t done = 0; done < framesPerSecond; done += block)
        {
            dsp.updateActiveState();
            dsp.process(in, out, sidechain, block, false);
            dsp.postProcess(out, block);
            dsp.clearBlockFlags();
            benchmark::DoNotOptimize(out.getChannel(0)[0]);
        }
    };
    // Past the parameter ramps of the first blocks.
    oneSecond();

    for (auto _ : state)
        oneSecond();

    // Seconds of processing per second of audio: iterations inverted per measured second.
    state.counters["rt_share_cpu"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_s"] = double(state.iterations());
}

void engineArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t rate : {44100, 48000, 96000})
        for (int64_t hq : {0, 1})
            for (int64_t tape : {0, 1})
                for (int64_t block : {32, 64, 128, 256, 512, 1024})
                    b->Args({rate, block, hq, tape});
}

BENCHMARK(BM_ProductEngine)
    ->ArgNames({"rate", "block", "hq", "tape"})
    ->Apply(engineArguments)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->MeasureProcessCPUTime();


// Many engines on one thread, as a host runs many instances: each cycle, every engine processes one
// block of 256 frames at 48 kHz at the defaults, each with its own noise. The counter gives
// microseconds per engine block: against one engine alone it shows what the engines' memory costs
// once the caches no longer hold them all.
class EnginesOnOneThread
{
public:
    static constexpr uint32_t kBlock = 256;

    explicit EnginesOnOneThread(size_t count)
    {
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (size_t k = 0; k < count; ++k)
        {
            engines.push_back(std::make_unique<QZV0052DSP>(qzv::test::hostConfig(48000.0, int32_t(kBlock)), 0));
            engines.back()->reset();
            engines.back()->mSpring.waitForLoader();
            inputs.emplace_back(2, kBlock);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                    inputs.back().getChannel(c)[i] = noise(rng);
        }
        // Past the parameter ramps of the first blocks.
        for (int i = 0; i < 200; ++i)
            cycle();
    }

    void cycle()
    {
        vQZV_dazftzSentry guard;
        for (size_t k = 0; k < engines.size(); ++k)
        {
            QZV0052DSP& dsp = *engines[k];
            dsp.updateActiveState();
            dsp.process(inputs[k], out, sidechain, kBlock, false);
            dsp.postProcess(out, kBlock);
            dsp.clearBlockFlags();
            benchmark::DoNotOptimize(out.getChannel(0)[0]);
        }
    }

    // Each engine's list of small state to prefetch emptied: its blocks then prefetch nothing.
    void dropHotState()
    {
        for (auto& e : engines)
            e->mHotState = QZVHotState();
    }

    size_t count() const { return engines.size(); }
    const QZV0052DSP& engine(size_t k) const { return *engines[k]; }

private:
    std::vector<std::unique_ptr<QZV0052DSP>> engines;
    std::vector<QZVAudioBuffer<float>> inputs;
    QZVAudioBuffer<float> out{2, kBlock};
    QZVAudioBuffer<float> sidechain{0, 0};
};

void BM_EnginesOnOneThread(benchmark::State& state)
{
    EnginesOnOneThread run(size_t(state.range(0)));
    for (auto _ : state)
        run.cycle();
    state.counters["us_per_engine_block"] = benchmark::Counter(
        double(state.iterations() * run.count()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EnginesOnOneThread)->ArgName("engines")->Arg(1)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Writes one byte in every line of `bytes` (more than every cache level holds together), so that
// the next cycle starts from cold caches; pass makes each eviction write new values.
void evictCaches(uint8_t* memory, size_t bytes, uint32_t pass)
{
    for (size_t k = 0; k < bytes; k += 64)
        memory[k] = uint8_t(memory[k] + pass);
    benchmark::ClobberMemory();
}

// Each kind's median and longest cycle, as the counters "<name>_median_us" and "<name>_max_us".
void countMedianAndLongest(benchmark::State& state, const char* const* names, std::vector<double>* us, int kinds)
{
    for (int k = 0; k < kinds; ++k)
    {
        std::sort(us[k].begin(), us[k].end());
        state.counters[std::string(names[k]) + "_median_us"] = us[k][us[k].size() / 2];
        state.counters[std::string(names[k]) + "_max_us"] = us[k].back();
    }
}

// The same cycle from cold caches, as in a host whose other work between two blocks (other
// plug-ins, the host itself, other programs) leaves none of an engine in the caches: before each
// timed cycle, untimed, 64 MB are written (more than every cache level of the machine holds
// together). Each iteration is one cycle after one eviction, 300 of them (a few seconds with the
// evictions). On a shared machine the other programs' memory traffic makes single cycles vary by
// tens of percent, so besides the mean (the time column, through manual timing) the counters give
// the median and the lowest cycle, per engine block, in microseconds.
void BM_EnginesOnOneThreadCold(benchmark::State& state)
{
    EnginesOnOneThread run(size_t(state.range(0)));
    std::vector<uint8_t> evict(size_t(64) << 20, 1);
    std::vector<double> cycleUs;
    cycleUs.reserve(size_t(state.max_iterations));
    uint8_t pass = 0;
    for (auto _ : state)
    {
        ++pass;
        evictCaches(evict.data(), evict.size(), pass);
        const auto t0 = std::chrono::steady_clock::now();
        run.cycle();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        cycleUs.push_back(seconds * 1e6 / double(run.count()));
    }
    std::sort(cycleUs.begin(), cycleUs.end());
    state.counters["median_us_per_engine_block"] = cycleUs[cycleUs.size() / 2];
    state.counters["min_us_per_engine_block"] = cycleUs.front();
    // The lines each engine asks for at its block's start.
    state.counters["prefetched_lines"] = double(run.engine(0).mHotState.lines());
}

BENCHMARK(BM_EnginesOnOneThreadCold)
    ->ArgName("engines")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

// The code lines one engine block runs, found by single-stepping it: with the processor's trap flag
// set, every instruction raises SIGTRAP, and the handler records the line of the instruction's
// address. A bench-only tool (a few seconds for one block; the flag is the calling thread's own);
// the lines include the shared libraries' code (libc, FFTW, SLEEF, libm) as well as ours.
class BlockCodeLines
{
public:
    static constexpr uintptr_t kLineBytes = 64;

    explicit BlockCodeLines(EnginesOnOneThread& run)
    {
        std::vector<uintptr_t> executed(size_t(1) << 22);
        sBuffer = executed.data();
        sCapacity = executed.size();
        sCount = 0;
        struct sigaction action = {}, previous = {};
        action.sa_sigaction = &onTrap;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTRAP, &action, &previous);
        // The flags word is pushed below the red zone, which the compiler may be using.
        asm volatile("sub $128, %%rsp\n\tpushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tadd $128, %%rsp" ::: "cc", "memory");
        run.cycle();
        asm volatile("sub $128, %%rsp\n\tpushfq\n\tandq $-257, (%%rsp)\n\tpopfq\n\tadd $128, %%rsp" ::: "cc", "memory");
        sigaction(SIGTRAP, &previous, nullptr);
        instructions = sCount;
        executed.resize(sCount);
        std::sort(executed.begin(), executed.end());
        executed.erase(std::unique(executed.begin(), executed.end()), executed.end());
        for (const uintptr_t line : executed)
        {
            lines.push_back(line * kLineBytes);
            if (pages.empty() || pages.back() != line * kLineBytes / 4096)
                pages.push_back(line * kLineBytes / 4096);
        }
    }

    std::vector<uintptr_t> lines;
    std::vector<uintptr_t> pages;
    size_t instructions = 0;

private:
    static void onTrap(int, siginfo_t*, void* context)
    {
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (sCount < sCapacity)
            sBuffer[sCount++] = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]) / kLineBytes;
    }

    static inline uintptr_t* sBuffer = nullptr;
    static inline size_t sCapacity = 0;
    static inline size_t sCount = 0;
};

// What the code of a block costs a cold cycle, and what fetching it ahead could save. The engines
// share their code and the read-only tables made once per process; after a pause both are as cold
// as the engines' own state, but only the first engine of a cycle pays for them. Kinds of cycle,
// in turn (so that the machine's other load falls on all alike), each after the eviction of the
// cold cycle above:
// - "cold": nothing more;
// - "shared_warm": one block of a separate engine before the timing (its own state and buffers):
//   the code and the shared tables warm, the engines' state cold (the bound on all that is
//   shared);
// - "code_read_before": the code lines one engine block runs (recorded once by single-stepping)
//   read before the timing (the bound on the code alone);
// - "code_read_timed", "code_prefetch_t0_timed", "code_prefetch_t1_timed": the same lines read,
//   or prefetched with the hint for every level or for L2, at the start of the timed cycle: what a
//   remedy that fetches the code ahead once per cycle could save, the fetch itself included;
// - "code_prefetch_t0_before", "code_prefetch_t1_before": prefetched before the timing, with 200 us
//   to arrive (whether the prefetch brings code lines in at all);
// - "cold_tlb_kept": the eviction through 2 MB pages, so that it empties the caches but leaves the
//   engines' address translations in the TLB (what the translations cost a cold cycle).
// Counters, per cycle in microseconds: the median and the longest cycle of each kind; and the
// block's code lines, their pages and its instructions.
void BM_EnginesOnOneThreadColdCode(benchmark::State& state)
{
    EnginesOnOneThread run(size_t(state.range(0)));
    EnginesOnOneThread probe(1);
    const BlockCodeLines code(probe);
    const auto readCode = [&] {
        uint8_t sum = 0;
        for (const uintptr_t line : code.lines)
            sum = uint8_t(sum + *reinterpret_cast<const volatile uint8_t*>(line));
        benchmark::DoNotOptimize(sum);
    };
    const auto prefetchCode = [&](bool everyLevel) {
        for (const uintptr_t line : code.lines)
            if (everyLevel)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
            else
                __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 2);
    };
    const auto letArrive = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    };

    std::vector<uint8_t> evict(size_t(64) << 20, 1);
    constexpr size_t kHugeEvictBytes = size_t(64) << 20;
    auto* hugeEvict = static_cast<uint8_t*>(std::aligned_alloc(size_t(2) << 20, kHugeEvictBytes));
    madvise(hugeEvict, kHugeEvictBytes, MADV_HUGEPAGE);
    std::fill(hugeEvict, hugeEvict + kHugeEvictBytes, uint8_t(1));

    enum Kind
    {
        kCold,
        kSharedWarm,
        kCodeReadBefore,
        kCodeReadTimed,
        kCodePrefetchT0Timed,
        kCodePrefetchT1Timed,
        kCodePrefetchT0Before,
        kCodePrefetchT1Before,
        kColdTlbKept,
        kKinds
    };
    const char* names[kKinds] = {"cold",
                                 "shared_warm",
                                 "code_read_before",
                                 "code_read_timed",
                                 "code_prefetch_t0_timed",
                                 "code_prefetch_t1_timed",
                                 "code_prefetch_t0_before",
                                 "code_prefetch_t1_before",
                                 "cold_tlb_kept"};
    std::vector<double> us[kKinds];
    for (auto& u : us)
        u.reserve(size_t(state.max_iterations) / kKinds + 1);
    uint32_t pass = 0;
    for (auto _ : state)
    {
        const auto kind = Kind(pass % kKinds);
        ++pass;
        if (kind == kColdTlbKept)
            evictCaches(hugeEvict, kHugeEvictBytes, pass);
        else
            evictCaches(evict.data(), evict.size(), pass);
        if (kind == kSharedWarm)
            probe.cycle();
        if (kind == kCodeReadBefore)
            readCode();
        if (kind == kCodePrefetchT0Before || kind == kCodePrefetchT1Before)
        {
            prefetchCode(kind == kCodePrefetchT0Before);
            letArrive();
        }
        const auto t0 = std::chrono::steady_clock::now();
        if (kind == kCodeReadTimed)
            readCode();
        if (kind == kCodePrefetchT0Timed || kind == kCodePrefetchT1Timed)
            prefetchCode(kind == kCodePrefetchT0Timed);
        run.cycle();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        us[kind].push_back(seconds * 1e6);
    }
    std::free(hugeEvict);
    countMedianAndLongest(state, names, us, kKinds);
    state.counters["code_lines"] = double(code.lines.size());
    state.counters["code_pages"] = double(code.pages.size());
    state.counters["block_instructions"] = double(code.instructions);
}

BENCHMARK(BM_EnginesOnOneThreadColdCode)
    ->ArgName("engines")
    ->Arg(1)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1800);

// What the engines' prefetch of their small state at block start saves a cold cycle: two sets of
// engines alike but for that prefetch (the second set's lists emptied), one cold cycle of each in
// turn. Counters per cycle in microseconds: the median and the longest of each.
void BM_EnginesOnOneThreadColdHotState(benchmark::State& state)
{
    EnginesOnOneThread withPrefetch(size_t(state.range(0)));
    EnginesOnOneThread without(size_t(state.range(0)));
    without.dropHotState();
    std::vector<uint8_t> evict(size_t(64) << 20, 1);
    std::vector<double> us[2];
    uint8_t pass = 0;
    for (auto _ : state)
    {
        ++pass;
        const int kind = pass & 1;
        evictCaches(evict.data(), evict.size(), pass);
        const auto t0 = std::chrono::steady_clock::now();
        (kind == 0 ? withPrefetch : without).cycle();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        us[kind].push_back(seconds * 1e6);
    }
    const char* names[2] = {"state_prefetched", "no_prefetch"};
    countMedianAndLongest(state, names, us, 2);
}

BENCHMARK(BM_EnginesOnOneThreadColdHotState)
    ->ArgName("engines")
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(600);

} // namespace

// The program's main is the folder's one BENCHMARK_MAIN (all engine benchmarks link into one).
