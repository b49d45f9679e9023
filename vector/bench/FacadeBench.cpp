// The facade functions that run per block in the DSP, each against the plain loop a caller would
// otherwise write, float and double, blocks of 64 to 4096 elements. The figure is the smp/ns
// counter: elements per nanosecond.
//
//   level conversions: vQZV_vAmpToDecibels (loop: 20 log10(x)) and vQZV_vDecibelsToAmp
//                      (loop: pow(10, x / 20));
//   interpolation:     vQZV_vInterp linear and quadratic on a 1024-entry table at random positions,
//                      and vQZV_vTabi through spans (loops: the formulas written out);
//   windows:           vQZV_vHann (loop: 0.5 (1 - cos(2 pi k / n)) for every k).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/vQZV.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// Interpolation positions are drawn from [1, 1022), so entries k - 1 to k + 1 stay inside the
// table. Even a draw that rounds up to 1022 in float reads no further than entry 1023, the last.
constexpr unsigned kTableLength = 1024;

// The fixed seed gives a facade function and its loop identical inputs, and the draws are made in
// double, so float and double runs differ only by rounding.
template <typename T>
QZVArray<T> uniform(unsigned n, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    QZVArray<T> a(n, false);
    for (unsigned i = 0; i < n; ++i)
        a[i] = T(d(rng));
    return a;
}

// kIsRate divides by the elapsed seconds, and the 1e-9 turns that into nanoseconds: 4096 elements
// times 1e6 iterations in one second come out as 4.096.
void count(benchmark::State& state, unsigned n)
{
    state.counters["smp/ns"] =
        benchmark::Counter(double(n) * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

// Runs body(in, out, n) over a block of inputs drawn from [lo, hi).
template <typename T, typename Body>
void run(benchmark::State& state, double lo, double hi, Body body)
{
    const unsigned n = unsigned(state.range(0));
    // Lives until run returns, so the whole timed loop, facade or plain, runs in the same
    // floating-point mode.
    vQZV_dazftzSentry sentry;
    const QZVArray<T> in = uniform<T>(n, lo, hi, 5);
    QZVArray<T> out(n, false);
    for (auto _ : state)
    {
        body(in.data(), out.data(), n);
        // Publishing the output pointer and then clobbering memory makes the stores count as
        // observed. Without the pair the compiler could drop or merge the work of an inlined plain
        // loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    count(state, n);
}

// Level conversions ------------------------------------------------------------------------------

template <typename T>
void ampToDecibels(benchmark::State& state)
{
    // Amplitudes from 1e-5 to 2 are -100 dB to about +6 dB; zero and negative values stay out, so
    // every logarithm is finite.
    run<T>(state, 1e-5, 2, [](const T* x, T* o, unsigned n) { vQZV_vAmpToDecibels(x, o, n); });
}
template <typename T>
void ampToDecibelsLoop(benchmark::State& state)
{
    // The constant is cast to T and the argument is a T, so the float run uses the float logarithm
    // and is not slowed by a detour through double.
    run<T>(state, 1e-5, 2, [](const T* x, T* o, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            o[i] = T(20) * std::log10(x[i]);
    });
}
template <typename T>
void decibelsToAmp(benchmark::State& state)
{
    // The same span as the amplitude benchmark, seen from the other side: 10^(-100/20) is 1e-5 and
    // 10^(6/20) is about 1.995.
    run<T>(state, -100, 6, [](const T* x, T* o, unsigned n) { vQZV_vDecibelsToAmp(x, o, n); });
}
template <typename T>
void decibelsToAmpLoop(benchmark::State& state)
{
    run<T>(state, -100, 6, [](const T* x, T* o, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            o[i] = std::pow(T(10), x[i] / T(20));
    });
}

// Interpolation ---------------------------------------------------------------------------------

template <typename T>
const QZVArray<T>& table()
{
    // Built on the first call for each T and kept until the program ends, so the pointers the
    // lambdas capture stay valid. Callers fetch it before run starts its loop, which keeps the
    // filling out of the timing.
    static const QZVArray<T> t = uniform<T>(kTableLength, -1, 1, 9);
    return t;
}

template <typename T>
void interpLinear(benchmark::State& state)
{
    const T* t = table<T>().data();
    // The last argument picks the method: 0 here for linear, 1 in the quadratic benchmark.
    run<T>(state, 1, kTableLength - 2, [t](const T* p, T* o, unsigned n) { vQZV_vInterp(t, p, o, n, 0); });
}
template <typename T>
void interpLinearLoop(benchmark::State& state)
{
    const T* t = table<T>().data();
    run<T>(state, 1, kTableLength - 2, [t](const T* p, T* o, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
        {
            // Truncation equals floor because positions are positive. Position 10.25 gives k = 10
            // and f = 0.25, a quarter of the way from t[10] to t[11].
            const int k = int(p[i]);
            const T f = p[i] - T(k);
            o[i] = t[k] + f * (t[k + 1] - t[k]);
        }
    });
}
template <typename T>
void interpQuadratic(benchmark::State& state)
{
    const T* t = table<T>().data();
    run<T>(state, 1, kTableLength - 2, [t](const T* p, T* o, unsigned n) { vQZV_vInterp(t, p, o, n, 1); });
}
template <typename T>
void interpQuadraticLoop(benchmark::State& state)
{
    const T* t = table<T>().data();
    run<T>(state, 1, kTableLength - 2, [t](const T* p, T* o, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
        {
            const int k = int(p[i]);
            const T f = p[i] - T(k), ff = f * f;
            // The parabola through the three neighbours at offsets -1, 0 and 1. For f = 0.5 the
            // weights are -0.125, 0.75 and 0.375, which add up to 1.
            o[i] = t[k - 1] * ((ff - f) / T(2)) + t[k] * (T(1) - ff) + t[k + 1] * ((ff + f) / T(2));
        }
    });
}
template <typename T>
void tableLookup(benchmark::State& state)
{
    const T* t = table<T>().data();
    // Inputs reach 0.1 past both ends of [0, 1], so about one in twelve falls off each side and
    // the end handling is part of the measured work.
    run<T>(state, -0.1, 1.1, [t](const T* x, T* o, unsigned n) {
        vQZV_vTabi(x, QZVRange<T>{0, 1}, QZVRange<T>{0, T(kTableLength - 1)}, t, kTableLength, o, n);
    });
}
template <typename T>
void tableLookupLoop(benchmark::State& state)
{
    const T* t = table<T>().data();
    run<T>(state, -0.1, 1.1, [t](const T* x, T* o, unsigned n) {
        const T top = T(kTableLength - 1);
        for (unsigned i = 0; i < n; ++i)
        {
            // Maps [0, 1] onto entries 0 to 1023: x = 0.5 gives q = 511.5, halfway between t[511]
            // and t[512].
            const T q = x[i] * top;
            // The ends are settled before the conversion to int. What remains has 0 < q < 1023, so
            // k is at most 1022 and t[k + 1] exists.
            if (q <= T(0))
                o[i] = t[0];
            else if (q >= top)
                o[i] = t[kTableLength - 1];
            else
            {
                const int k = int(q);
                o[i] = t[k] + (q - T(k)) * (t[k + 1] - t[k]);
            }
        }
    });
}

// Windows ---------------------------------------------------------------------------------------

template <typename T>
void hann(benchmark::State& state)
{
    // A window needs no input; run still draws one, but before the timed loop, so it costs nothing
    // in the figure.
    run<T>(state, 0, 1, [](const T*, T* w, unsigned n) { vQZV_vHann(w, n, vQZV_vHann_Type::Plain); });
}
template <typename T>
void hannLoop(benchmark::State& state)
{
    run<T>(state, 0, 1, [](const T*, T* w, unsigned n) {
        // Dividing by n, not n - 1, gives the periodic window: for n = 64, w[0] is 0, w[32] is 1,
        // and the closing zero would fall at k = 64, which is not stored.
        const T step = T(6.283185307179586) / T(n);
        for (unsigned k = 0; k < n; ++k)
            w[k] = T(0.5) * (T(1) - std::cos(step * T(k)));
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("n");
    for (long n : {64L, 512L, 4096L})
        b->Arg(n);
}

// Registers each function directly beside its plain loop for the same type. A name passed here
// must therefore have a twin template called name##Loop.
#define QZV_FACADE_BENCH(name)                                                                         \
    BENCHMARK_TEMPLATE(name, float)->Apply(sizes);                                                     \
    BENCHMARK_TEMPLATE(name##Loop, float)->Apply(sizes);                                               \
    BENCHMARK_TEMPLATE(name, double)->Apply(sizes);                                                    \
    BENCHMARK_TEMPLATE(name##Loop, double)->Apply(sizes);

QZV_FACADE_BENCH(ampToDecibels)
QZV_FACADE_BENCH(decibelsToAmp)
QZV_FACADE_BENCH(interpLinear)
QZV_FACADE_BENCH(interpQuadratic)
QZV_FACADE_BENCH(tableLookup)
QZV_FACADE_BENCH(hann)

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
