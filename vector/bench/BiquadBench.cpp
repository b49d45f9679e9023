// The biquad cascade against a plain scalar loop of the same recursion (transposed direct form II,
// one sample at a time through every section), float and double, 1 to 8 sections, blocks of 64 to
// 1024 samples. The figure is the smp*sec/ns counter: samples times sections per nanosecond.
//
//   cascade:   vQZV_biquad::Vectorized::process, through the kernel's block operation;
//   perSample: vQZV_biquad::Scalar::processSample, called for every sample;
//   loop:      the recursion written out here, on the same coefficient and state layout;
//   stereoApart / stereoTogether: two channels' double cascades, one after the other through the
//              kernel's block operation (what processPair replaced) or through its two-channel
//              form; the counter counts both channels' samples.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vector/QZVArray.h"
#include "vector/vQZV_biquad.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// A stable low-pass section, repeated; b0, b1, b2, a1, a2.
std::vector<double> sections(unsigned count)
{
    std::vector<double> c;
    for (unsigned k = 0; k < count; ++k)
        c.insert(c.end(), {0.0675, 0.135, 0.0675, -1.143, 0.413});
    return c;
}

template <typename T>
QZVArray<T> noise(unsigned n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1, 1);
    QZVArray<T> a(n, false);
    for (unsigned i = 0; i < n; ++i)
        a[i] = T(d(rng));
    return a;
}

template <typename T>
void count(benchmark::State& state, unsigned n, unsigned nSections)
{
    state.counters["smp*sec/ns"] = benchmark::Counter(double(n) * nSections * double(state.iterations()) * 1e-9,
                                                      benchmark::Counter::kIsRate);
}

template <typename T>
void cascade(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0)), nSections = unsigned(state.range(1));
    vQZV_dazftzSentry sentry;
    vQZV_biquad::Vectorized<T> filter(nSections);
    filter.setCoefficients(nSections, sections(nSections).data());
    QZVArray<T> block = noise<T>(n);
    for (auto _ : state)
    {
        filter.process(block.data(), n);
        benchmark::ClobberMemory();
    }
    count<T>(state, n, nSections);
}

template <typename T>
void perSample(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0)), nSections = unsigned(state.range(1));
    vQZV_dazftzSentry sentry;
    vQZV_biquad::Scalar<T> filter(nSections);
    filter.setCoefficients(nSections, sections(nSections).data());
    QZVArray<T> block = noise<T>(n);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < n; ++i)
            filter.processSample(&block[i]);
        benchmark::ClobberMemory();
    }
    count<T>(state, n, nSections);
}

template <typename T>
void loop(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0)), nSections = unsigned(state.range(1));
    vQZV_dazftzSentry sentry;
    const std::vector<double> c = sections(nSections);
    std::vector<T> coefficients(6 * nSections), delays(2 * nSections, T(0));
    for (unsigned k = 0; k < nSections; ++k)
    {
        coefficients[6 * k] = T(c[5 * k]);
        coefficients[6 * k + 1] = T(c[5 * k + 1]);
        coefficients[6 * k + 2] = T(c[5 * k + 2]);
        coefficients[6 * k + 3] = T(1);
        coefficients[6 * k + 4] = T(c[5 * k + 3]);
        coefficients[6 * k + 5] = T(c[5 * k + 4]);
    }
    QZVArray<T> block = noise<T>(n);
    for (auto _ : state)
    {
        T* io = block.data();
        const T* cf = coefficients.data();
        T* s = delays.data();
        for (unsigned t = 0; t < n; ++t)
        {
            T x = io[t];
            for (unsigned k = 0; k < nSections; ++k)
            {
                const T* q = cf + 6 * k;
                const T y = q[0] * x + s[2 * k];
                s[2 * k] = (q[1] * x + s[2 * k + 1]) - q[4] * y;
                s[2 * k + 1] = q[2] * x - q[5] * y;
                x = y;
            }
            io[t] = x;
        }
        benchmark::ClobberMemory();
    }
    count<T>(state, n, nSections);
}

void stereo(benchmark::State& state, bool together)
{
    const unsigned n = unsigned(state.range(0)), nSections = unsigned(state.range(1));
    vQZV_dazftzSentry sentry;
    vQZV_biquad::Vectorized<double> left(nSections), right(nSections);
    left.setCoefficients(nSections, sections(nSections).data());
    right.setCoefficients(nSections, sections(nSections).data());
    QZVArray<double> a = noise<double>(n), b = noise<double>(n);
    for (auto _ : state)
    {
        if (together)
            vQZV_biquad::Biquad<double>::processPair(left, right, a.data(), b.data(), n);
        else
        {
            left.process(a.data(), n);
            right.process(b.data(), n);
        }
        benchmark::ClobberMemory();
    }
    count<double>(state, 2 * n, nSections);
}

void stereoApart(benchmark::State& state) { stereo(state, false); }
void stereoTogether(benchmark::State& state) { stereo(state, true); }

void shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "sections"});
    for (long n : {64L, 256L, 1024L})
        for (long s : {1L, 2L, 4L, 8L})
            b->Args({n, s});
}

BENCHMARK_TEMPLATE(cascade, float)->Apply(shapes);
BENCHMARK_TEMPLATE(perSample, float)->Apply(shapes);
BENCHMARK_TEMPLATE(loop, float)->Apply(shapes);
BENCHMARK_TEMPLATE(cascade, double)->Apply(shapes);
BENCHMARK_TEMPLATE(perSample, double)->Apply(shapes);
BENCHMARK_TEMPLATE(loop, double)->Apply(shapes);
BENCHMARK(stereoApart)->Apply(shapes);
BENCHMARK(stereoTogether)->Apply(shapes);

} // namespace

BENCHMARK_MAIN();
