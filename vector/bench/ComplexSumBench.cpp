// The sum of several split complex products into one accumulator, as the convolver's long tail
// runs it: clearing the accumulator and one zvMulAdd per term (what zvMulAddSum replaced) against
// zvMulAddSum, which reads and writes the accumulator once, on the kernel this processor selects.
// Counters: bins x terms per nanosecond.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV.h"

namespace {

struct Terms
{
    Terms(unsigned count, unsigned bins) : n(bins)
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        auto fill = [&](QZVArray<float>& a) {
            a = QZVArray<float>(bins, false);
            for (unsigned i = 0; i < bins; ++i)
                a[i] = dist(rng);
        };
        arrays.resize(4 * count);
        for (auto& a : arrays)
            fill(a);
        fill(re);
        fill(im);
        for (unsigned j = 0; j < count; ++j)
        {
            aRe.push_back(arrays[4 * j].data());
            aIm.push_back(arrays[4 * j + 1].data());
            bRe.push_back(arrays[4 * j + 2].data());
            bIm.push_back(arrays[4 * j + 3].data());
        }
    }
    unsigned n;
    std::vector<QZVArray<float>> arrays;
    QZVArray<float> re, im;
    std::vector<const float*> aRe, aIm, bRe, bIm;
};

void ClearThenMulAddPerTerm(benchmark::State& state)
{
    const auto count = unsigned(state.range(0));
    Terms t(count, unsigned(state.range(1)));
    for (auto _ : state)
    {
        std::memset(t.re.data(), 0, t.n * sizeof(float));
        std::memset(t.im.data(), 0, t.n * sizeof(float));
        for (unsigned j = 0; j < count; ++j)
            vQZV_zvMulAdd(t.aRe[j], t.aIm[j], t.bRe[j], t.bIm[j], t.re.data(), t.im.data(), t.n, true);
        benchmark::DoNotOptimize(t.re.data());
        benchmark::ClobberMemory();
    }
    state.counters["el/ns"] = benchmark::Counter(double(count) * t.n * double(state.iterations()) * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

void MulAddSum(benchmark::State& state)
{
    const auto count = unsigned(state.range(0));
    Terms t(count, unsigned(state.range(1)));
    for (auto _ : state)
    {
        vQZV_zvMulAddSum(t.aRe.data(), t.aIm.data(), t.bRe.data(), t.bIm.data(), count, t.re.data(), t.im.data(),
                         t.n, true, true);
        benchmark::DoNotOptimize(t.re.data());
        benchmark::ClobberMemory();
    }
    state.counters["el/ns"] = benchmark::Counter(double(count) * t.n * double(state.iterations()) * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

// The convolver's whole long tail as its background stage runs it: 69 segments of 4096 bins summed
// in passes of `perPass` terms (the first from zero), for each of four convolvers in turn, so that,
// as in the plug-in, the spectra come from the outer caches rather than L1 or L2 (4.5 MB a tail).
// Second argument: the kernel level (9 AVX-512, 8 AVX2 with FMA), to race the kernels on one
// processor.
void WholeTail(benchmark::State& state)
{
    const auto perPass = unsigned(state.range(0));
    if (!vQZV_vSSETestInit(int(state.range(1)), true))
    {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    constexpr unsigned kSegments = 69;
    constexpr unsigned kBins = 4096;
    constexpr unsigned kTails = 4;
    std::vector<Terms> tails;
    tails.reserve(kTails);
    for (unsigned c = 0; c < kTails; ++c)
        tails.emplace_back(kSegments, kBins);
    unsigned next = 0;
    for (auto _ : state)
    {
        Terms& t = tails[next];
        next = (next + 1) % kTails;
        bool fromZero = true;
        for (unsigned j = 0; j < kSegments; j += perPass)
        {
            const unsigned count = std::min(perPass, kSegments - j);
            vQZV_zvMulAddSum(t.aRe.data() + j, t.aIm.data() + j, t.bRe.data() + j, t.bIm.data() + j, count,
                             t.re.data(), t.im.data(), t.n, fromZero, true);
            fromZero = false;
        }
        benchmark::DoNotOptimize(t.re.data());
        benchmark::ClobberMemory();
    }
    state.counters["el/ns"] = benchmark::Counter(double(kSegments) * kBins * double(state.iterations()) * 1e-9,
                                                 benchmark::Counter::kIsRate);
    vQZV_wrapperReset();
}

// One term is the convolver's short levels; eight its long tail per pass.
BENCHMARK(ClearThenMulAddPerTerm)->ArgsProduct({{1, 8}, {256, 2048}});
BENCHMARK(MulAddSum)->ArgsProduct({{1, 8}, {256, 2048}});
BENCHMARK(WholeTail)->ArgsProduct({{8, 69}, {9, 8}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
