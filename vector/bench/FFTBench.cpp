// The FFT classes against FFTW called directly for the same job, float and double, n from 64 to
// 16384. Both sides plan with FFTW_ESTIMATE | FFTW_PRESERVE_INPUT, as our setups do, each FFTW
// plan from a planner that has forgotten every earlier plan of the process (so it is the plan a
// standalone program gets). The wrapper's overhead is the ratio of the two times; the ratio_*
// benchmarks time both in alternation inside one loop and report it directly ("ours_over_fftw"),
// which other load on the machine disturbs far less than two separate runs.
//
//   real forward:  Fwd_RtoC::execute (samples to the packed split half spectrum) against FFTW's
//                  real-to-complex transform (samples to n/2 + 1 interleaved bins);
//   real inverse:  Inv_CtoR::execute (packed split half spectrum to samples, with the 1/n) against
//                  FFTW's complex-to-real transform (n/2 + 1 interleaved bins to samples, unscaled);
//   complex:       Fwd_CtoC::execute (split to split) against FFTW on the same split arrays, and
//                  against FFTW on interleaved arrays, its fastest layout.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/AccelerateFFT.h"
#include "vector/QZVArray.h"
#include "vector/vQZV_FFT.h"

namespace {

template <typename T>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan r2c(int n, float* in, Complex* out)
    {
        fftwf_forget_wisdom();
        return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    static Plan c2r(int n, Complex* in, float* out)
    {
        fftwf_forget_wisdom();
        return fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    static Plan split(int n, float* ri, float* ii, float* ro, float* io)
    {
        fftwf_iodim dim{n, 1, 1};
        fftwf_forget_wisdom();
        return fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, FFTW_ESTIMATE);
    }
    static Plan interleaved(int n, Complex* in, Complex* out)
    {
        fftwf_forget_wisdom();
        return fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    static void execute(Plan p) { fftwf_execute(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void* malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void* p) { fftwf_free(p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan r2c(int n, double* in, Complex* out)
    {
        fftw_forget_wisdom();
        return fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    static Plan c2r(int n, Complex* in, double* out)
    {
        fftw_forget_wisdom();
        return fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    static Plan split(int n, double* ri, double* ii, double* ro, double* io)
    {
        fftw_iodim dim{n, 1, 1};
        fftw_forget_wisdom();
        return fftw_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, FFTW_ESTIMATE);
    }
    static Plan interleaved(int n, Complex* in, Complex* out)
    {
        fftw_forget_wisdom();
        return fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    static void execute(Plan p) { fftw_execute(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void* malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void free(void* p) { fftw_free(p); }
};

template <typename T>
std::vector<T> signal(size_t n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<T> v(n);
    for (T& x : v)
        x = T(d(rng));
    return v;
}

// A buffer of FFTW's own allocation, filled with a test signal.
template <typename T>
struct FftwBuffer
{
    T* p;
    explicit FftwBuffer(size_t n) : p(static_cast<T*>(Fftw<T>::malloc(sizeof(T) * n)))
    {
        const std::vector<T> s = signal<T>(n);
        std::copy(s.begin(), s.end(), p);
    }
    ~FftwBuffer() { Fftw<T>::free(p); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
};

template <typename T>
QZVArray<T> array(unsigned n)
{
    const std::vector<T> s = signal<T>(n);
    QZVArray<T> a(n, false);
    std::copy(s.begin(), s.end(), a.data());
    return a;
}

void setCounters(benchmark::State& state)
{
    state.counters["n"] = double(state.range(0));
}

template <typename T>
void ourRealForward(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    vQZV_FFT::Fwd_RtoC<T> fft(n);
    QZVArray<T> in = array<T>(n), re(n / 2, true), im(n / 2, true);
    for (auto _ : state)
    {
        fft.execute(in.data(), re.data(), im.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

template <typename T>
void fftwRealForward(benchmark::State& state)
{
    const int n = int(state.range(0));
    FftwBuffer<T> in{size_t(n)}, out{size_t(n) + 2};
    auto* bins = reinterpret_cast<typename Fftw<T>::Complex*>(out.p);
    const auto plan = Fftw<T>::r2c(n, in.p, bins);
    for (auto _ : state)
    {
        Fftw<T>::execute(plan);
        benchmark::ClobberMemory();
    }
    Fftw<T>::destroy(plan);
    setCounters(state);
}

template <typename T>
void ourRealInverse(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    vQZV_FFT::Inv_CtoR<T> fft(n);
    QZVArray<T> re = array<T>(n / 2), im = array<T>(n / 2), out(n, true);
    for (auto _ : state)
    {
        fft.execute(re.data(), im.data(), out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

template <typename T>
void fftwRealInverse(benchmark::State& state)
{
    const int n = int(state.range(0));
    FftwBuffer<T> in{size_t(n) + 2}, out{size_t(n)};
    auto* bins = reinterpret_cast<typename Fftw<T>::Complex*>(in.p);
    const auto plan = Fftw<T>::c2r(n, bins, out.p);
    for (auto _ : state)
    {
        Fftw<T>::execute(plan);
        benchmark::ClobberMemory();
    }
    Fftw<T>::destroy(plan);
    setCounters(state);
}

template <typename T>
void ourComplex(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    vQZV_FFT::Fwd_CtoC<T> fft(n);
    QZVArray<T> inRe = array<T>(n), inIm = array<T>(n), outRe(n, true), outIm(n, true);
    for (auto _ : state)
    {
        fft.execute(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

template <typename T>
void fftwComplexSplit(benchmark::State& state)
{
    const int n = int(state.range(0));
    FftwBuffer<T> ri{size_t(n)}, ii{size_t(n)}, ro{size_t(n)}, io{size_t(n)};
    const auto plan = Fftw<T>::split(n, ri.p, ii.p, ro.p, io.p);
    for (auto _ : state)
    {
        Fftw<T>::execute(plan);
        benchmark::ClobberMemory();
    }
    Fftw<T>::destroy(plan);
    setCounters(state);
}

template <typename T>
void fftwComplexInterleaved(benchmark::State& state)
{
    const int n = int(state.range(0));
    FftwBuffer<T> in{2 * size_t(n)}, out{2 * size_t(n)};
    using C = typename Fftw<T>::Complex;
    const auto plan = Fftw<T>::interleaved(n, reinterpret_cast<C*>(in.p), reinterpret_cast<C*>(out.p));
    for (auto _ : state)
    {
        Fftw<T>::execute(plan);
        benchmark::ClobberMemory();
    }
    Fftw<T>::destroy(plan);
    setCounters(state);
}

// Ours and FFTW's real transform of one direction in alternation, a burst of each per iteration,
// each burst timed on the thread's CPU clock; the counter is our time over FFTW's.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Thread CPU seconds of a burst of calls, each followed by a memory clobber.
template <typename F>
double burstSeconds(F&& call)
{
    constexpr int kBurst = 16;
    const double t0 = threadSeconds();
    for (int k = 0; k < kBurst; ++k)
    {
        call();
        benchmark::ClobberMemory();
    }
    return threadSeconds() - t0;
}

template <typename T, bool forward>
void ratioReal(benchmark::State& state)
{
    const int n = int(state.range(0));
    vQZV_FFT::Fwd_RtoC<T> ourForward{unsigned(n)};
    vQZV_FFT::Inv_CtoR<T> ourInverse{unsigned(n)};
    QZVArray<T> x = array<T>(unsigned(n)), re = array<T>(unsigned(n) / 2), im = array<T>(unsigned(n) / 2);
    FftwBuffer<T> samples{size_t(n)}, bins{size_t(n) + 2};
    auto* spectrum = reinterpret_cast<typename Fftw<T>::Complex*>(bins.p);
    const auto plan = forward ? Fftw<T>::r2c(n, samples.p, spectrum) : Fftw<T>::c2r(n, spectrum, samples.p);
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        ours += burstSeconds([&] {
            if constexpr (forward)
                ourForward.execute(x.data(), re.data(), im.data());
            else
                ourInverse.execute(re.data(), im.data(), x.data());
        });
        theirs += burstSeconds([&] { Fftw<T>::execute(plan); });
    }
    Fftw<T>::destroy(plan);
    setCounters(state);
    state.counters["ours_over_fftw"] = theirs > 0.0 ? ours / theirs : 0.0;
}

// The twiddle passes' 512-bit blocks raced against the 256-bit ones they replace where AVX-512 runs
// (the same bits either way): both widths timed in alternating bursts inside one loop, like the
// ratio above, over the real transform of the given direction. Where the processor has no AVX-512
// both sides run the 256-bit blocks and the ratio is 1.
template <typename T, bool forward>
void ratioTwiddleWidth(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    vQZV_FFT::Fwd_RtoC<T> ourForward{n};
    vQZV_FFT::Inv_CtoR<T> ourInverse{n};
    QZVArray<T> x = array<T>(n), re = array<T>(n / 2), im = array<T>(n / 2);
    auto burst = [&](unsigned width) {
        qzv::accel::detail::limitTwiddleWidth(width);
        return burstSeconds([&] {
            if constexpr (forward)
                ourForward.execute(x.data(), re.data(), im.data());
            else
                ourInverse.execute(re.data(), im.data(), x.data());
        });
    };
    double wide = 0.0, narrow = 0.0;
    for (auto _ : state)
    {
        wide += burst(512);
        narrow += burst(256);
    }
    qzv::accel::detail::limitTwiddleWidth(512);
    setCounters(state);
    state.counters["w512_over_w256"] = narrow > 0.0 ? wide / narrow : 0.0;
}

#define QZV_FFT_BENCH(fn)                                                                             \
    BENCHMARK_TEMPLATE(fn, float)->RangeMultiplier(4)->Range(64, 16384);                              \
    BENCHMARK_TEMPLATE(fn, double)->RangeMultiplier(4)->Range(64, 16384);

QZV_FFT_BENCH(ourRealForward)
QZV_FFT_BENCH(fftwRealForward)
QZV_FFT_BENCH(ourRealInverse)
QZV_FFT_BENCH(fftwRealInverse)
QZV_FFT_BENCH(ourComplex)
QZV_FFT_BENCH(fftwComplexSplit)
QZV_FFT_BENCH(fftwComplexInterleaved)
BENCHMARK_TEMPLATE(ratioReal, float, true)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK_TEMPLATE(ratioReal, float, false)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK_TEMPLATE(ratioReal, double, true)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK_TEMPLATE(ratioReal, double, false)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK_TEMPLATE(ratioTwiddleWidth, float, true)->RangeMultiplier(2)->Range(2048, 8192);
BENCHMARK_TEMPLATE(ratioTwiddleWidth, float, false)->RangeMultiplier(2)->Range(2048, 8192);

} // namespace

BENCHMARK_MAIN();
