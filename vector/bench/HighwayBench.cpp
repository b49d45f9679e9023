// Our AVX2-with-FMA and AVX-512 kernels beside Google Highway compiled for the same instruction
// sets, on the operations both offer. The figure is el/ns; each target only runs where the
// processor has it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vector/QZVArray.h"
#include "vector/QZVCPUDetect.h"
#include "vector/QZVKernel.h"

// Only declarations: the definitions are compiled in other translation units, which must
// instantiate them explicitly for float and double with exactly these signatures, or the program
// does not link.
#define QZV_HWY_DECLARE(NS)                                                                               \
    namespace NS {                                                                                        \
    template <typename T> void add(const T*, const T*, T*, size_t);                                       \
    template <typename T> void mulAdd(const T*, const T*, const T*, T*, size_t);                          \
    template <typename T> T dot(const T*, const T*, size_t);                                              \
    }
QZV_HWY_DECLARE(qzv_hwy_avx2)
QZV_HWY_DECLARE(qzv_hwy_avx3)
#undef QZV_HWY_DECLARE

namespace {

// Both sides take their operands from this struct, so they work on the same values and array
// layout. The values are powers of two, exact in float and double.
template <typename T>
struct Arrays
{
    QZVArray<T> a, b, c, out;
    explicit Arrays(unsigned n) : a(n, T(0.5)), b(n, T(0.25)), c(n, T(0.125)), out(n, true) {}
};

void rate(benchmark::State& s, unsigned n)
{
    // Counts n elements per call whatever the operation, so a multiply-add scores the same as a
    // plain addition.
    s.counters["el/ns"] = benchmark::Counter(double(n) * double(s.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

// Used as a template argument, so if constexpr settles the choice at compile time and the timed
// loops carry no branch for it.
enum class Op { Add, MulAdd, Dot };

template <typename T, Op op>
void ours(benchmark::State& s, int level)
{
    const unsigned n = unsigned(s.range(0));
    // Asks for the kernel of a given level instead of the one currently selected, and frees it on
    // return. The level must be one this processor runs; registerOp sees to that by its flags.
    std::unique_ptr<QZVSIMD> k(GetSIMDFor(level, true));
    Arrays<T> x(n);
    T r = 0;
    for (auto _ : s)
    {
        if constexpr (op == Op::Add) k->vAdd(x.a.data(), x.b.data(), x.out.data(), n);
        if constexpr (op == Op::MulAdd) k->vMulAdd(x.a.data(), x.b.data(), x.c.data(), x.out.data(), n);
        if constexpr (op == Op::Dot) k->dotProduct(x.a.data(), x.b.data(), &r, n);
        benchmark::ClobberMemory();
    }
    // Keeps the dot product's result in use after the loop; for the other operations r simply
    // stays 0.
    benchmark::DoNotOptimize(r);
    rate(s, n);
}

// A namespace cannot be a template parameter, so the avx3 flag chooses between the two sets of
// Highway functions at compile time.
template <typename T, Op op, bool avx3>
void highway(benchmark::State& s)
{
    const unsigned n = unsigned(s.range(0));
    Arrays<T> x(n);
    T r = 0;
    for (auto _ : s)
    {
        if constexpr (avx3)
        {
            if constexpr (op == Op::Add) qzv_hwy_avx3::add(x.a.data(), x.b.data(), x.out.data(), n);
            if constexpr (op == Op::MulAdd) qzv_hwy_avx3::mulAdd(x.a.data(), x.b.data(), x.c.data(), x.out.data(), n);
            if constexpr (op == Op::Dot) r = qzv_hwy_avx3::dot(x.a.data(), x.b.data(), n);
        }
        else
        {
            if constexpr (op == Op::Add) qzv_hwy_avx2::add(x.a.data(), x.b.data(), x.out.data(), n);
            if constexpr (op == Op::MulAdd) qzv_hwy_avx2::mulAdd(x.a.data(), x.b.data(), x.c.data(), x.out.data(), n);
            if constexpr (op == Op::Dot) r = qzv_hwy_avx2::dot(x.a.data(), x.b.data(), n);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(r);
    rate(s, n);
}

// Registers our kernel and its Highway counterpart as a pair under names such as
// vAdd/float/QZVAVX2FMA, or neither when the flag is false.
template <typename T, Op op>
void registerOp(const std::string& name, bool hasAVX2, bool hasAVX3)
{
    const std::string type = std::is_same_v<T, float> ? "/float" : "/double";
    auto sizes = [](benchmark::internal::Benchmark* b) {
        for (long n : {256L, 1024L, 4096L})
            b->Arg(n);
    };
    if (hasAVX2)
    {
        // ours takes a level as well as the state, so a lambda supplies it: 8 for AVX2, and 9 for
        // AVX-512 below. The highway function already has the signature the library expects.
        sizes(benchmark::RegisterBenchmark((name + type + "/QZVAVX2FMA").c_str(), [](benchmark::State& s) { ours<T, op>(s, 8); }));
        sizes(benchmark::RegisterBenchmark((name + type + "/highway-avx2").c_str(), highway<T, op, false>));
    }
    if (hasAVX3)
    {
        sizes(benchmark::RegisterBenchmark((name + type + "/QZVAVX512F").c_str(), [](benchmark::State& s) { ours<T, op>(s, 9); }));
        sizes(benchmark::RegisterBenchmark((name + type + "/highway-avx3").c_str(), highway<T, op, true>));
    }
}

} // namespace

// Benchmarks are registered at run time because the choice depends on the processor, and this must
// happen before RunSpecifiedBenchmarks, which only sees what is registered by then.
int main(int argc, char** argv)
{
    const int level = QZVCPUDetect::instrset_detect();
    const bool fma = QZVCPUDetect::hasFMA3();
    // Highway's AVX2 target also uses BMI2. The test guards both sides, so a processor without it
    // runs neither half of the pair.
    const bool hasAVX2 = level >= 8 && fma && __builtin_cpu_supports("bmi2");
    // Highway's AVX-512 target also needs the VL, DQ and BW extensions.
    const bool hasAVX3 = level >= 9 && fma && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
                         && __builtin_cpu_supports("avx512bw");
    registerOp<float, Op::Add>("vAdd", hasAVX2, hasAVX3);
    registerOp<double, Op::Add>("vAdd", hasAVX2, hasAVX3);
    registerOp<float, Op::MulAdd>("vMulAdd", hasAVX2, hasAVX3);
    registerOp<double, Op::MulAdd>("vMulAdd", hasAVX2, hasAVX3);
    registerOp<float, Op::Dot>("dotProduct", hasAVX2, hasAVX3);
    registerOp<double, Op::Dot>("dotProduct", hasAVX2, hasAVX3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
