// Each operation family of every kernel this processor runs against a plain scalar loop and GCC's
// own auto-vectorised loops of the same formula (for the SSE4.1 and the AVX target, for this very
// processor with -march=native, and for AVX-512F with 512-bit vectors where the processor has it),
// float and double, n from 32 to 4096, aligned and one element off. The figure is the el/ns
// counter: elements (or output samples) per nanosecond.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/QZVCPUDetect.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV_dazftzSentry.h"
#include "vector/bench/ReferenceLoops.h"

namespace {

template <typename T>
struct Buffers
{
    static constexpr unsigned kSlack = 64;
    QZVArray<T> storage[7];
    T *a, *b, *c, *d, *out, *out2, *table;
    unsigned n;

    Buffers(unsigned count, bool misaligned) : n(count)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> dist(0.0, 1.0);
        T* p[7];
        for (int k = 0; k < 7; ++k)
        {
            storage[k] = QZVArray<T>(2 * count + kSlack, false);
            for (unsigned i = 0; i < storage[k].size(); ++i)
                storage[k][i] = T(dist(rng));
            p[k] = storage[k].data() + (misaligned ? 1 : 0);
        }
        a = p[0], b = p[1], c = p[2], d = p[3], out = p[4], out2 = p[5], table = p[6];
        // The table doubles as biquad coefficients: a stable low-pass with a DC gain below one per
        // section, so repeated passes neither blow up nor matter to the other families.
        const T section[6] = {T(0.15), T(0.3), T(0.15), T(1), T(-0.5), T(0.25)};
        for (unsigned k = 0; k < 6 * 8; ++k)
            table[k] = section[k % 6];
    }
};

template <typename T>
using Op = std::function<void(Buffers<T>&)>;
template <typename T>
using KernelOp = std::function<void(const QZVSIMD&, Buffers<T>&)>;

// Every kernel class this processor runs, made once, whichever of them is current.
struct BenchKernel
{
    std::string name;
    std::unique_ptr<QZVSIMD> kernel;
};

const std::vector<BenchKernel>& benchKernels()
{
    static const std::vector<BenchKernel> kernels = [] {
        std::vector<BenchKernel> k;
        const int level = QZVCPUDetect::instrset_detect();
        if (level >= 5)
            k.push_back({"QZVSSE41", std::unique_ptr<QZVSIMD>(GetSIMDFor(5, false))});
        if (level >= 7)
            k.push_back({"QZVAVX", std::unique_ptr<QZVSIMD>(GetSIMDFor(7, false))});
        if (level >= 7 && QZVCPUDetect::hasFMA3())
            k.push_back({"QZVAVXFMA", std::unique_ptr<QZVSIMD>(GetSIMDFor(7, true))});
        if (level >= 8 && QZVCPUDetect::hasFMA3())
            k.push_back({"QZVAVX2FMA", std::unique_ptr<QZVSIMD>(GetSIMDFor(8, true))});
        if (level >= 9 && QZVCPUDetect::hasFMA3())
            k.push_back({"QZVAVX512F", std::unique_ptr<QZVSIMD>(GetSIMDFor(9, true))});
        return k;
    }();
    return kernels;
}

template <typename T>
void runOp(benchmark::State& state, const Op<T>& op, double elementsPerCall)
{
    Buffers<T> buf(unsigned(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
    {
        op(buf);
        benchmark::ClobberMemory();
    }
    state.counters["el/ns"] =
        benchmark::Counter(elementsPerCall * double(state.range(0)) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate);
}

// The same formula compiled five ways (see ReferenceLoops.h).
template <typename T>
struct RefOps
{
    Op<T> scalar, autovec, autovecAVX, native, autovecAVX512;
};

template <typename T>
void registerFamily(const std::string& family, KernelOp<T> kernel, const RefOps<T>& ref, double perElement = 1.0)
{
    const std::string type = std::is_same_v<T, float> ? "float" : "double";
    std::vector<std::pair<std::string, Op<T>>> impls;
    for (const BenchKernel& k : benchKernels())
        impls.push_back({k.name, [kernel, simd = k.kernel.get()](Buffers<T>& x) { kernel(*simd, x); }});
    impls.push_back({"scalar", ref.scalar});
    impls.push_back({"autovec-sse4.1", ref.autovec});
    if (QZVCPUDetect::instrset_detect() >= 7)
        impls.push_back({"autovec-avx", ref.autovecAVX});
    impls.push_back({"autovec-native", ref.native});
    if (QZVCPUDetect::instrset_detect() >= 9)
        impls.push_back({"autovec-avx512", ref.autovecAVX512});
    for (const auto& [name, op] : impls)
    {
        auto* b = benchmark::RegisterBenchmark((family + "/" + type + "/" + name).c_str(),
                                               [op = op, perElement](benchmark::State& s) { runOp<T>(s, op, perElement); });
        b->ArgNames({"n", "misaligned"});
        for (long n : {32L, 256L, 1024L, 4096L})
            for (long mis : {0L, 1L})
                b->Args({n, mis});
    }
}

// One call of the reference loops, in each compiled copy.
#define QZV_REFS(call)                                                                                \
    RefOps<T>                                                                                         \
    {                                                                                                 \
        [](Buffers<T>& x) { ref_scalar::call; }, [](Buffers<T>& x) { ref_autovec::call; },            \
            [](Buffers<T>& x) { ref_autovec_avx::call; }, [](Buffers<T>& x) { ref_autovec_native::call; }, \
            [](Buffers<T>& x) { ref_autovec_avx512::call; }                                           \
    }

constexpr unsigned kSections = 4;
constexpr unsigned kTaps = 32;
constexpr unsigned kPolyCoefficients = 4;
constexpr unsigned kTable = 64;

template <typename T>
void registerAll()
{
    registerFamily<T>(
        "elementwise.vAdd", [](const QZVSIMD& k, Buffers<T>& x) { k.vAdd(x.a, x.b, x.out, x.n); },
        QZV_REFS(add(x.a, x.b, x.out, x.n)));
    registerFamily<T>(
        "multiplyAdd.vMulAdd", [](const QZVSIMD& k, Buffers<T>& x) { k.vMulAdd(x.a, x.b, x.c, x.out, x.n); },
        QZV_REFS(mulAdd(x.a, x.b, x.c, x.out, x.n)));
    registerFamily<T>(
        "clipThreshold.vClip", [](const QZVSIMD& k, Buffers<T>& x) { k.vClip(x.a, T(0.2), T(0.8), x.out, x.n); },
        QZV_REFS(clip(x.a, T(0.2), T(0.8), x.out, x.n)));
    registerFamily<T>(
        "reduction.sumSq", [](const QZVSIMD& k, Buffers<T>& x) { k.sumSq(x.a, x.out, x.n); },
        QZV_REFS(sumSq(x.a, x.out, x.n)));
    registerFamily<T>(
        "reduction.dotProduct", [](const QZVSIMD& k, Buffers<T>& x) { k.dotProduct(x.a, x.b, x.out, x.n); },
        QZV_REFS(dot(x.a, x.b, x.out, x.n)));
    // Biquad: el/ns counts samples x sections.
    registerFamily<T>(
        "biquad.vBiquadProcess",
        [](const QZVSIMD& k, Buffers<T>& x) { k.vBiquadProcess(x.out, x.n, x.table, x.d, kSections); },
        QZV_REFS(biquad(x.out, x.n, x.table, x.d, kSections)), double(kSections));
    registerFamily<T>(
        "table.vTabi",
        [](const QZVSIMD& k, Buffers<T>& x) { k.vTabi(x.a, T(kTable - 1), T(0), x.table, kTable, x.out, x.n); },
        QZV_REFS(tabi(x.a, T(kTable - 1), T(0), x.table, kTable, x.out, x.n)));
    registerFamily<T>(
        "complex.zvMulAdd",
        [](const QZVSIMD& k, Buffers<T>& x) { k.zvMulAdd(x.a, x.b, x.c, x.d, x.out, x.out2, x.n); },
        QZV_REFS(complexMulAdd(x.a, x.b, x.c, x.d, x.out, x.out2, x.n)));
    // FIR decimation by 2 with 32 taps: el/ns counts output samples.
    registerFamily<T>(
        "fir.vDownsample", [](const QZVSIMD& k, Buffers<T>& x) { k.vDownsample(x.a, 2, x.table, kTaps, x.out, x.n / 2); },
        QZV_REFS(downsample(x.a, 2, x.table, kTaps, x.out, x.n / 2)), 0.5);
    registerFamily<T>(
        "polynomial.vPoly", [](const QZVSIMD& k, Buffers<T>& x) { k.vPoly(x.a, x.table, kPolyCoefficients, x.out, x.n); },
        QZV_REFS(poly(x.a, x.table, kPolyCoefficients, x.out, x.n)));
    registerFamily<T>(
        "waveform.vTriNorm", [](const QZVSIMD& k, Buffers<T>& x) { k.vTriNorm(x.a, x.out, x.n); },
        QZV_REFS(triNorm(x.a, x.out, x.n)));
}

#undef QZV_REFS

} // namespace

int main(int argc, char** argv)
{
    // As on the audio thread: denormals flushed, so decaying filters keep their speed.
    vQZV_dazftzSentry denormalGuard;
    registerAll<float>();
    registerAll<double>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
