// Many short dot products against one table of filter branches, as the converter's rational mode
// runs them (44.1 to 48 kHz: 160 branches of about 130 taps, two channels): one dotProduct call
// per output and channel (what dotProducts2 replaced) against dotProducts2, which runs outputs side
// by side and folds their sums together, on the kernel this processor selects. Outputs are taken
// in branch order in both, as the converter orders them. Counter: multiply-adds per nanosecond.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"

namespace {

// Branch rows of 131 taps at most, each starting on a 64-byte line as the converter lays them out.
constexpr unsigned kBranches = 160, kStride = 144, kHistory = 1024;

struct Outputs
{
    explicit Outputs(unsigned count)
        : table(kBranches * kStride, false), left(kHistory, false), right(kHistory, false), outLeft(count, true),
          outRight(count, true)
    {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (unsigned i = 0; i < kBranches * kStride; ++i)
            table[i] = dist(rng);
        for (unsigned i = 0; i < kHistory; ++i)
            left[i] = dist(rng), right[i] = dist(rng);
        for (unsigned k = 0; k < count; ++k)
        {
            const unsigned branch = k * kBranches / count;
            branchOffset.push_back(branch * kStride);
            sourceOffset.push_back((k * 147 / 160 + branch * 7) % (kHistory - kStride));
            taps.push_back(branch < 76 ? 130 : 129);
            multiplyAdds += 2.0 * taps.back();
        }
    }
    QZVArray<float> table, left, right, outLeft, outRight;
    std::vector<unsigned> branchOffset, sourceOffset, taps;
    double multiplyAdds = 0.0;
};

void report(benchmark::State& state, const Outputs& o)
{
    state.counters["mac/ns"] =
        benchmark::Counter(o.multiplyAdds * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

void DotProductPerOutput(benchmark::State& state)
{
    Outputs o(unsigned(state.range(0)));
    const QZVSIMD& k = *vQZV_currentSIMD.get();
    for (auto _ : state)
    {
        for (size_t j = 0; j < o.taps.size(); ++j)
        {
            const float* branch = o.table.data() + o.branchOffset[j];
            k.dotProduct(branch, o.left.data() + o.sourceOffset[j], o.outLeft.data() + j, o.taps[j]);
            k.dotProduct(branch, o.right.data() + o.sourceOffset[j], o.outRight.data() + j, o.taps[j]);
        }
        benchmark::DoNotOptimize(o.outLeft.data());
        benchmark::ClobberMemory();
    }
    report(state, o);
}

void DotProducts2(benchmark::State& state)
{
    Outputs o(unsigned(state.range(0)));
    const QZVSIMD& k = *vQZV_currentSIMD.get();
    for (auto _ : state)
    {
        k.dotProducts2(o.table.data(), o.branchOffset.data(), o.left.data(), o.right.data(), o.sourceOffset.data(),
                       o.taps.data(), o.outLeft.data(), o.outRight.data(), unsigned(o.taps.size()));
        benchmark::DoNotOptimize(o.outLeft.data());
        benchmark::ClobberMemory();
    }
    report(state, o);
}

// 160 outputs: a 147-frame block at 44.1 to 48 kHz; 557: a 512-frame block.
BENCHMARK(DotProductPerOutput)->Arg(160)->Arg(557);
BENCHMARK(DotProducts2)->Arg(160)->Arg(557);

} // namespace

BENCHMARK_MAIN();
