#include "platform/AccelerateFFT.h"

#include "platform/QZVCPUDetect.h"
#include "platform/QZVSharedTable.h"
#include "platform/SseLanes.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>

// How the transforms map onto FFTW.
//
// FFTW runs fastest on interleaved complex data, and a plan may be re-run on other arrays only when
// they keep the planned alignment and, for split data, the same distance between the real and the
// imaginary array. Callers' split arrays keep no such distance, so every split array is read into
// or written from the setup's own interleaved buffers in a pass of ours (for the real transforms it
// is the twiddle step they need anyway; for the complex ones a copy each way), and FFTW sees only
// those buffers and the callers' interleaved real signals.
//
// A real signal of n = 2m samples, read as m complex values z[j] = x[2j] + i x[2j+1], has the DFT
//   X[k] = (Z[k] + conj Z[m-k]) / 2 - (i/2) W^k (Z[k] - conj Z[m-k]),  W = e^(-2 pi i / n),
// from the m-point DFT Z of z; the inverse runs the same relation backwards. Each pass handles the
// bins k and m - k together, so it needs no scratch beyond the setup's buffers.

namespace qzv::accel {

namespace {

// FFTW's planner and plan destruction are not thread-safe; execution is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

template <typename T>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void* p) { fftwf_free(p); }
    static Plan plan(int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftwf_plan_dft_1d(n, in, out, sign, flags);
    }
    static void execute(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static int alignmentOf(float* p) { return fftwf_alignment_of(p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void free(void* p) { fftw_free(p); }
    static Plan plan(int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftw_plan_dft_1d(n, in, out, sign, flags);
    }
    static void execute(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static int alignmentOf(double* p) { return fftw_alignment_of(p); }
};

constexpr unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

// Split to interleaved and back, four floats or two doubles at a time (SSE2, which every x86-64
// processor has). z is one of the setup's buffers, aligned by FFTW's allocator; the split arrays are
// the caller's, at any alignment. Each returns how many values it did; the caller does the rest.
size_t interleave(const float* re, const float* im, float* z, size_t count)
{
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 r = _mm_loadu_ps(re + k), i = _mm_loadu_ps(im + k);
        _mm_store_ps(z + 2 * k, _mm_unpacklo_ps(r, i));
        _mm_store_ps(z + 2 * k + 4, _mm_unpackhi_ps(r, i));
    }
    return k;
}

size_t interleave(const double* re, const double* im, double* z, size_t count)
{
    size_t k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d r = _mm_loadu_pd(re + k), i = _mm_loadu_pd(im + k);
        _mm_store_pd(z + 2 * k, _mm_unpacklo_pd(r, i));
        _mm_store_pd(z + 2 * k + 2, _mm_unpackhi_pd(r, i));
    }
    return k;
}

size_t deinterleave(const float* z, float* re, float* im, size_t count, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 a = _mm_load_ps(z + 2 * k), b = _mm_load_ps(z + 2 * k + 4);
        _mm_storeu_ps(re + k, _mm_mul_ps(s, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
        _mm_storeu_ps(im + k, _mm_mul_ps(s, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    return k;
}

size_t deinterleave(const double* z, double* re, double* im, size_t count, double scale)
{
    const __m128d s = _mm_set1_pd(scale);
    size_t k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d a = _mm_load_pd(z + 2 * k), b = _mm_load_pd(z + 2 * k + 2);
        _mm_storeu_pd(re + k, _mm_mul_pd(s, _mm_unpacklo_pd(a, b)));
        _mm_storeu_pd(im + k, _mm_mul_pd(s, _mm_unpackhi_pd(a, b)));
    }
    return k;
}

// The twiddle passes of the real transforms, four bins (float) or two (double) at a time from each
// end of the spectrum. Each lane does the scalar pass's own operations in its order, so the
// results are the same bits; k runs up from k0 and j = m - k down from m - k0, over blocks whose
// two ends don't meet. Each returns the first k it left for the scalar loop.

// Four (float) or two (double) interleaved complex values at z as real and imaginary lanes, lane i
// holding z[i], and back.
inline void loadComplex(const float* z, __m128& re, __m128& im)
{
    const __m128 a = _mm_loadu_ps(z), b = _mm_loadu_ps(z + 4);
    re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void storeComplex(float* z, __m128 re, __m128 im)
{
    _mm_storeu_ps(z, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(z + 4, _mm_unpackhi_ps(re, im));
}

inline void loadComplex(const double* z, __m128d& re, __m128d& im)
{
    const __m128d a = _mm_loadu_pd(z), b = _mm_loadu_pd(z + 2);
    re = _mm_unpacklo_pd(a, b);
    im = _mm_unpackhi_pd(a, b);
}

inline void storeComplex(double* z, __m128d re, __m128d im)
{
    _mm_storeu_pd(z, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(z + 2, _mm_unpackhi_pd(re, im));
}

// Forward: z is the m-point DFT (interleaved), re/im the packed output with stride 1.
template <typename T>
size_t forwardTwiddleLanes(const T* z, const T* wr, const T* wi, T* re, T* im, size_t m, T h, size_t k)
{
    using L = Lanes<T>;
    using V = typename L::V;
    constexpr size_t w = L::count;
    const V hv = L::set1(h), nh = L::set1(-h);
    for (; k + w - 1 < m / 2; k += w)
    {
        const size_t j = m - k - (w - 1); // lowest j of the block; lane i has m - k - i
        V ar, ai, br, bi;
        loadComplex(z + 2 * k, ar, ai);
        loadComplex(z + 2 * j, br, bi);
        br = L::reverse(br);
        bi = L::reverse(bi);
        const V sr = L::add(ar, br), si = L::sub(ai, bi);
        const V dr = L::sub(ar, br), di = L::add(ai, bi);
        const V c = L::load(wr + k), s = L::load(wi + k);
        const V tr = L::sub(L::mul(c, dr), L::mul(s, di));
        const V ti = L::add(L::mul(c, di), L::mul(s, dr));
        L::store(re + k, L::mul(hv, L::add(sr, ti)));
        L::store(im + k, L::mul(hv, L::sub(si, tr)));
        L::store(re + j, L::reverse(L::mul(hv, L::sub(sr, ti))));
        L::store(im + j, L::reverse(L::mul(nh, L::add(si, tr))));
    }
    return k;
}

// Inverse: re/im the packed spectrum with stride 1, z the m-point spectrum (interleaved) to invert.
template <typename T>
size_t inverseTwiddleLanes(const T* re, const T* im, const T* wr, const T* wi, T* z, size_t m, T scale, size_t k)
{
    using L = Lanes<T>;
    using V = typename L::V;
    constexpr size_t w = L::count;
    const V sc = L::set1(scale);
    for (; k + w - 1 < m / 2; k += w)
    {
        const size_t j = m - k - (w - 1);
        const V ar = L::load(re + k), ai = L::load(im + k);
        const V br = L::reverse(L::load(re + j)), bi = L::reverse(L::load(im + j));
        const V sr = L::add(ar, br), si = L::sub(ai, bi);
        const V dr = L::sub(ar, br), di = L::add(ai, bi);
        const V c = L::load(wr + k), s = L::load(wi + k);
        const V vr = L::add(L::mul(c, dr), L::mul(s, di));
        const V vi = L::sub(L::mul(c, di), L::mul(s, dr));
        storeComplex(z + 2 * k, L::mul(sc, L::sub(sr, vi)), L::mul(sc, L::add(si, vr)));
        storeComplex(z + 2 * j, L::reverse(L::mul(sc, L::add(sr, vi))), L::reverse(L::mul(sc, L::sub(vr, si))));
    }
    return k;
}

// The passes eight float or four double bins at a time from each end where AVX2 runs, before the
// 128-bit loops take over: again each lane does the scalar pass's operations in its order (no
// fused steps), so the bits are the same. Each returns the first k it left.
const bool kAvx2 = qzv::cpu::hasAvx2();

// And sixteen floats or eight doubles where AVX-512F runs, before the AVX2 blocks.
const bool kAvx512 = qzv::cpu::hasAvx512F();

// One 256-bit register of T under AVX2: eight floats or four doubles.
template <typename T>
struct Avx;

template <>
struct Avx<float>
{
    using V = __m256;
    static constexpr size_t count = 8;
    __attribute__((target("avx2"))) static V load(const float* p) { return _mm256_loadu_ps(p); }
    __attribute__((target("avx2"))) static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    __attribute__((target("avx2"))) static V set1(float v) { return _mm256_set1_ps(v); }
    __attribute__((target("avx2"))) static V add(V a, V b) { return _mm256_add_ps(a, b); }
    __attribute__((target("avx2"))) static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    __attribute__((target("avx2"))) static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    __attribute__((target("avx2"))) static V reverse(V v)
    {
        return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    // Eight interleaved complex values at z as real and imaginary lanes, lane i holding z[i], and
    // back. Within each 128-bit half lanes 0, 1 come from a and 2, 3 from b; the middle quarters
    // then swap.
    __attribute__((target("avx2"))) static void loadComplex(const float* z, V& re, V& im)
    {
        const V a = _mm256_loadu_ps(z), b = _mm256_loadu_ps(z + 8);
        const V r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const V i = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
        im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(i), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    __attribute__((target("avx2"))) static void storeComplex(float* z, V re, V im)
    {
        const V lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(z, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(z + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};

template <>
struct Avx<double>
{
    using V = __m256d;
    static constexpr size_t count = 4;
    __attribute__((target("avx2"))) static V load(const double* p) { return _mm256_loadu_pd(p); }
    __attribute__((target("avx2"))) static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    __attribute__((target("avx2"))) static V set1(double v) { return _mm256_set1_pd(v); }
    __attribute__((target("avx2"))) static V add(V a, V b) { return _mm256_add_pd(a, b); }
    __attribute__((target("avx2"))) static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    __attribute__((target("avx2"))) static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    __attribute__((target("avx2"))) static V reverse(V v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(0, 1, 2, 3)); }
    __attribute__((target("avx2"))) static void loadComplex(const double* z, V& re, V& im)
    {
        const V a = _mm256_loadu_pd(z), b = _mm256_loadu_pd(z + 4);
        re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    __attribute__((target("avx2"))) static void storeComplex(double* z, V re, V im)
    {
        const V lo = _mm256_unpacklo_pd(re, im), hi = _mm256_unpackhi_pd(re, im);
        _mm256_storeu_pd(z, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(z + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
};

// One 512-bit register of T under AVX-512F: sixteen floats or eight doubles. The same operations
// as the 256-bit lanes, so each lane still does the scalar pass's steps in its order.
template <typename T>
struct Avx512;

template <>
struct Avx512<float>
{
    using V = __m512;
    static constexpr size_t count = 16;
    __attribute__((target("avx512f"))) static V load(const float* p) { return _mm512_loadu_ps(p); }
    __attribute__((target("avx512f"))) static void store(float* p, V v) { _mm512_storeu_ps(p, v); }
    __attribute__((target("avx512f"))) static V set1(float v) { return _mm512_set1_ps(v); }
    __attribute__((target("avx512f"))) static V add(V a, V b) { return _mm512_add_ps(a, b); }
    __attribute__((target("avx512f"))) static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    __attribute__((target("avx512f"))) static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    __attribute__((target("avx512f"))) static V reverse(V v)
    {
        // The two-source form: GCC 12's one-source form warns of an undefined value it never reads.
        return _mm512_permutex2var_ps(v, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }
    // Sixteen interleaved complex values at z as real and imaginary lanes, lane i holding z[i], and
    // back: the even and odd elements of the 32 floats, picked across the two registers.
    __attribute__((target("avx512f"))) static void loadComplex(const float* z, V& re, V& im)
    {
        const V a = _mm512_loadu_ps(z), b = _mm512_loadu_ps(z + 16);
        re = _mm512_permutex2var_ps(
            a, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), b);
        im = _mm512_permutex2var_ps(
            a, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), b);
    }
    __attribute__((target("avx512f"))) static void storeComplex(float* z, V re, V im)
    {
        _mm512_storeu_ps(z, _mm512_permutex2var_ps(
                                re, _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23), im));
        _mm512_storeu_ps(z + 16, _mm512_permutex2var_ps(re,
                                                        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                                          13, 29, 14, 30, 15, 31),
                                                        im));
    }
};

template <>
struct Avx512<double>
{
    using V = __m512d;
    static constexpr size_t count = 8;
    __attribute__((target("avx512f"))) static V load(const double* p) { return _mm512_loadu_pd(p); }
    __attribute__((target("avx512f"))) static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    __attribute__((target("avx512f"))) static V set1(double v) { return _mm512_set1_pd(v); }
    __attribute__((target("avx512f"))) static V add(V a, V b) { return _mm512_add_pd(a, b); }
    __attribute__((target("avx512f"))) static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    __attribute__((target("avx512f"))) static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    __attribute__((target("avx512f"))) static V reverse(V v)
    {
        return _mm512_permutex2var_pd(v, _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), v);
    }
    __attribute__((target("avx512f"))) static void loadComplex(const double* z, V& re, V& im)
    {
        const V a = _mm512_loadu_pd(z), b = _mm512_loadu_pd(z + 8);
        re = _mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b);
        im = _mm512_permutex2var_pd(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b);
    }
    __attribute__((target("avx512f"))) static void storeComplex(double* z, V re, V im)
    {
        _mm512_storeu_pd(z, _mm512_permutex2var_pd(re, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), im));
        _mm512_storeu_pd(z + 8, _mm512_permutex2var_pd(re, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), im));
    }
};

// The wide loops, written once (TwiddleWide.inl) and compiled per instruction set: A names the
// lane type, and each copy carries its own target so that no AVX-512 code reaches the AVX2 copy.
namespace wide256 {
#pragma GCC push_options
#pragma GCC target("avx2")
template <typename T>
using A = Avx<T>;
#include "platform/TwiddleWide.inl"
#pragma GCC pop_options
} // namespace wide256

namespace wide512 {
#pragma GCC push_options
#pragma GCC target("avx512f")
template <typename T>
using A = Avx512<T>;
#include "platform/TwiddleWide.inl"
#pragma GCC pop_options
} // namespace wide512

// The widest blocks allowed, in bits (detail::limitTwiddleWidth); the processor decides the rest.
std::atomic<unsigned> twiddleWidthLimit{512};

// Where the scalar loop starts: past the 512-bit blocks where AVX-512 runs, the 256-bit ones where
// AVX2 runs (the few bins the wider blocks leave near the middle) and the 128-bit ones.
template <typename T>
size_t forwardTwiddleBlocks(const T* z, const T* wr, const T* wi, T* re, T* im, size_t m, T h)
{
    const unsigned limit = twiddleWidthLimit.load(std::memory_order_relaxed);
    size_t k = 1;
    if (kAvx512 && limit >= 512)
        k = wide512::forwardTwiddleWide(z, wr, wi, re, im, m, h, k);
    if (kAvx2 && limit >= 256)
        k = wide256::forwardTwiddleWide(z, wr, wi, re, im, m, h, k);
    return limit >= 128 ? forwardTwiddleLanes(z, wr, wi, re, im, m, h, k) : k;
}

template <typename T>
size_t inverseTwiddleBlocks(const T* re, const T* im, const T* wr, const T* wi, T* z, size_t m, T scale)
{
    const unsigned limit = twiddleWidthLimit.load(std::memory_order_relaxed);
    size_t k = 1;
    if (kAvx512 && limit >= 512)
        k = wide512::inverseTwiddleWide(re, im, wr, wi, z, m, scale, k);
    if (kAvx2 && limit >= 256)
        k = wide256::inverseTwiddleWide(re, im, wr, wi, z, m, scale, k);
    return limit >= 128 ? inverseTwiddleLanes(re, im, wr, wi, z, m, scale, k) : k;
}

} // namespace

// The twiddles of the real transforms of one length, W^k = wr[k] + i wi[k] for k = 0 .. quarter:
// read-only once made, so every setup of that length and type in the process shares one table,
// released with the last setup that uses it. Made in long double (tens of thousands of extended
// sines and cosines at the longest lengths), which is most of what a setup costs.
namespace fft_tables {
template <typename T>
struct Twiddles
{
    using F = Fftw<T>;
    T* wr = nullptr;
    T* wi = nullptr;

    Twiddles(const Twiddles&) = delete;
    Twiddles& operator=(const Twiddles&) = delete;
    explicit Twiddles(size_t n)
    {
        const size_t quarter = n / 4;
        wr = static_cast<T*>(F::malloc(sizeof(T) * (quarter + 1)));
        wi = static_cast<T*>(F::malloc(sizeof(T) * (quarter + 1)));
        if (wr == nullptr || wi == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
        // In long double, so that the rounding to T is the only error a twiddle carries.
        const long double pi = 3.141592653589793238462643383279502884L;
        for (size_t k = 0; k <= quarter; ++k)
        {
            const long double angle = 2.0L * pi * static_cast<long double>(k) / static_cast<long double>(n);
            wr[k] = static_cast<T>(std::cos(angle));
            wi[k] = static_cast<T>(-std::sin(angle));
        }
    }
    ~Twiddles() { release(); }

    void release() noexcept
    {
        F::free(wr);
        F::free(wi);
        wr = wi = nullptr;
    }

    // The table for n samples: the one in use if any, else made now. Null when memory cannot be had.
    static std::shared_ptr<const Twiddles> forLength(size_t n)
    {
        try
        {
            return QZVSharedTable<Twiddles, size_t>::get(n, [n] { return std::make_shared<const Twiddles>(n); });
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
};
// An FFTW plan for one point count and direction, out of place. FFTW runs a plan on any arrays
// of the alignment it was made for (its new-array interface), from any number of threads at once,
// so every setup that needs this transform uses one plan per process, made once (planning, even
// by estimate, is most of what a setup costs after the twiddles), released with the last setup.
template <typename T>
struct SharedPlan
{
    using F = Fftw<T>;
    using Plan = typename F::Plan;
    using Complex = typename F::Complex;
    Plan plan = nullptr;
    int alignment = 0; // FFTW's alignment class of the arrays it was made on

    SharedPlan() = default;
    SharedPlan(const SharedPlan&) = delete;
    SharedPlan& operator=(const SharedPlan&) = delete;
    ~SharedPlan()
    {
        if (plan == nullptr)
            return;
        std::lock_guard<std::mutex> lock(plannerMutex());
        F::destroy(plan);
    }

    // Null when memory or a plan cannot be had (and nothing is remembered then).
    static std::shared_ptr<const SharedPlan> forTransform(int points, int sign)
    {
        return QZVSharedTable<SharedPlan, std::pair<int, int>>::get({points, sign}, [points, sign] {
            auto made = std::make_shared<SharedPlan>();
            // Planned on arrays of its own from FFTW's allocator, the alignment every setup's
            // buffers have; planning by estimate reads and writes neither.
            Complex* in = static_cast<Complex*>(F::malloc(sizeof(Complex) * size_t(points)));
            Complex* out = static_cast<Complex*>(F::malloc(sizeof(Complex) * size_t(points)));
            if (in != nullptr && out != nullptr)
            {
                std::lock_guard<std::mutex> planning(plannerMutex());
                made->plan = F::plan(points, in, out, sign, kPlanFlags);
                made->alignment = F::alignmentOf(reinterpret_cast<T*>(in));
            }
            F::free(in);
            F::free(out);
            return made->plan != nullptr ? std::shared_ptr<const SharedPlan>(made) : nullptr;
        });
    }
};
} // namespace fft_tables

template <typename T>
struct FFTSetupData
{
    using F = Fftw<T>;
    using Plan = typename F::Plan;
    using Complex = typename F::Complex;

    size_t log2n = 0;
    size_t n = 0;    // complex points of the complex transforms, samples of the real ones
    size_t half = 0; // n / 2: complex points of the FFT inside a real transform

    // Interleaved complex buffers of n values each; the real transforms use their first n/2.
    Complex* bufA = nullptr;
    Complex* bufB = nullptr;

    // Twiddles of the real transforms: W^k = wr[k] + i wi[k], k = 0 .. half / 2, shared.
    std::shared_ptr<const fft_tables::Twiddles<T>> twiddles;
    const T* wr = nullptr;
    const T* wi = nullptr;

    // The plans, shared per process (fft_tables::SharedPlan), always run on this setup's own
    // buffers or a caller's signal in their alignment.
    std::shared_ptr<const fft_tables::SharedPlan<T>> plans[4];
    Plan complexForward = nullptr; // n points, bufA to bufB
    Plan complexInverse = nullptr; // n points, bufA to bufB
    Plan halfForward = nullptr;    // n/2 points, a caller's signal (or bufA) to bufB
    Plan halfInverse = nullptr;    // n/2 points, bufA to a caller's signal (or bufB)
    int alignedSignal = 0;         // FFTW's alignment class of the buffers the plans were made on

    ~FFTSetupData()
    {
        F::free(bufA);
        F::free(bufB);
    }

    static Complex* asComplex(T* p) { return reinterpret_cast<Complex*>(p); }
    static Complex* asComplex(const T* p) { return reinterpret_cast<Complex*>(const_cast<T*>(p)); }

    bool build(size_t log2nIn)
    {
        log2n = log2nIn;
        n = size_t(1) << log2n;
        half = n / 2;

        bufA = static_cast<Complex*>(F::malloc(sizeof(Complex) * n));
        bufB = static_cast<Complex*>(F::malloc(sizeof(Complex) * n));
        if (bufA == nullptr || bufB == nullptr)
            return false;

        if (half > 0)
        {
            twiddles = fft_tables::Twiddles<T>::forLength(n);
            if (twiddles == nullptr)
                return false;
            wr = twiddles->wr;
            wi = twiddles->wi;
        }

        // The buffers must be in the class the shared plans were made for (FFTW's allocator
        // gives every block the same); a plan never runs on arrays of another.
        auto take = [this](int points, int sign, std::shared_ptr<const fft_tables::SharedPlan<T>>& into) -> Plan {
            into = fft_tables::SharedPlan<T>::forTransform(points, sign);
            if (into == nullptr || into->alignment != F::alignmentOf(reinterpret_cast<T*>(bufA)) ||
                into->alignment != F::alignmentOf(reinterpret_cast<T*>(bufB)))
                return nullptr;
            return into->plan;
        };
        const int points = static_cast<int>(n);
        complexForward = take(points, FFTW_FORWARD, plans[0]);
        complexInverse = take(points, FFTW_BACKWARD, plans[1]);
        if (complexForward == nullptr || complexInverse == nullptr)
            return false;
        if (half == 0)
            return true;

        // A caller's signal in the alignment class of FFTW's own allocations goes straight to the
        // plans; any other is copied through a buffer. (Plans for unaligned arrays would spare the
        // copy, but FFTW allocates inside some of them when they run.)
        alignedSignal = F::alignmentOf(reinterpret_cast<T*>(bufA));
        const int m = static_cast<int>(half);
        halfForward = take(m, FFTW_FORWARD, plans[2]);
        halfInverse = take(m, FFTW_BACKWARD, plans[3]);
        return halfForward != nullptr && halfInverse != nullptr;
    }

    // ---- the passes around FFTW ----

    // Packed forward spectrum from the m-point DFT in bufB: c = scale * DFT(signal).
    void forwardTwiddle(T* re, T* im, ptrdiff_t s, T scale) const
    {
        const T* z = reinterpret_cast<const T*>(bufB);
        const size_t m = half;
        const T h = scale * T(0.5);
        re[0] = scale * (z[0] + z[1]);
        im[0] = scale * (z[0] - z[1]);
        const size_t first = s == 1 ? forwardTwiddleBlocks(z, wr, wi, re, im, m, h) : 1;
        for (size_t k = first; k <= m / 2; ++k)
        {
            const size_t j = m - k;
            const T ar = z[2 * k], ai = z[2 * k + 1];
            const T br = z[2 * j], bi = z[2 * j + 1];
            const T sr = ar + br, si = ai - bi; // Z[k] + conj Z[m-k]
            const T dr = ar - br, di = ai + bi; // Z[k] - conj Z[m-k]
            const T tr = wr[k] * dr - wi[k] * di;
            const T ti = wr[k] * di + wi[k] * dr; // W^k times the difference
            re[ptrdiff_t(k) * s] = h * (sr + ti);
            im[ptrdiff_t(k) * s] = h * (si - tr);
            re[ptrdiff_t(j) * s] = h * (sr - ti);
            im[ptrdiff_t(j) * s] = -h * (si + tr);
        }
    }

    // The m-point spectrum in bufA whose inverse DFT is scale * n * (the packed signal of c).
    void inverseTwiddle(const T* re, const T* im, ptrdiff_t s, T scale) const
    {
        T* z = reinterpret_cast<T*>(bufA);
        const size_t m = half;
        const T r0 = re[0], i0 = im[0];
        z[0] = scale * (r0 + i0);
        z[1] = scale * (r0 - i0);
        const size_t first = s == 1 ? inverseTwiddleBlocks(re, im, wr, wi, z, m, scale) : 1;
        for (size_t k = first; k <= m / 2; ++k)
        {
            const size_t j = m - k;
            const T ar = re[ptrdiff_t(k) * s], ai = im[ptrdiff_t(k) * s];
            const T br = re[ptrdiff_t(j) * s], bi = im[ptrdiff_t(j) * s];
            const T sr = ar + br, si = ai - bi; // X[k] + conj X[m-k]
            const T dr = ar - br, di = ai + bi; // X[k] - conj X[m-k]
            const T vr = wr[k] * dr + wi[k] * di;
            const T vi = wr[k] * di - wi[k] * dr; // conj(W^k) times the difference
            z[2 * k] = scale * (sr - vi);
            z[2 * k + 1] = scale * (si + vr);
            z[2 * j] = scale * (sr + vi);
            z[2 * j + 1] = scale * (vr - si);
        }
    }

    // bufA = the split array (re, im) with stride s, count values.
    void gather(const T* re, const T* im, ptrdiff_t s, size_t count) const
    {
        T* z = reinterpret_cast<T*>(bufA);
        const size_t done = s == 1 ? interleave(re, im, z, count) : 0;
        for (size_t k = done; k < count; ++k)
        {
            z[2 * k] = re[ptrdiff_t(k) * s];
            z[2 * k + 1] = im[ptrdiff_t(k) * s];
        }
    }

    // (re, im) with stride s = scale * bufB, count values.
    void scatter(T* re, T* im, ptrdiff_t s, size_t count, T scale) const
    {
        const T* z = reinterpret_cast<const T*>(bufB);
        const size_t done = s == 1 ? deinterleave(z, re, im, count, scale) : 0;
        for (size_t k = done; k < count; ++k)
        {
            re[ptrdiff_t(k) * s] = scale * z[2 * k];
            im[ptrdiff_t(k) * s] = scale * z[2 * k + 1];
        }
    }

    // ---- the transforms ----

    void realForward(const T* x, T* re, T* im, ptrdiff_t s, T scale) const
    {
        if (half == 0)
            return;
        if (F::alignmentOf(const_cast<T*>(x)) == alignedSignal)
        {
            F::execute(halfForward, asComplex(x), bufB);
        }
        else
        {
            std::memcpy(bufA, x, sizeof(T) * n);
            F::execute(halfForward, bufA, bufB);
        }
        forwardTwiddle(re, im, s, scale);
    }

    void realInverse(const T* re, const T* im, ptrdiff_t s, T* x, T scale) const
    {
        if (half == 0)
            return;
        inverseTwiddle(re, im, s, scale);
        if (F::alignmentOf(x) == alignedSignal)
        {
            F::execute(halfInverse, bufA, asComplex(x));
        }
        else
        {
            F::execute(halfInverse, bufA, bufB);
            std::memcpy(x, bufB, sizeof(T) * n);
        }
    }

    void complexTransform(const SplitComplex<T>& a, ptrdiff_t sa, const SplitComplex<T>& c, ptrdiff_t sc, T scale,
                          FFTDirection direction) const
    {
        gather(a.realp, a.imagp, sa, n);
        F::execute(direction == FFT_INVERSE ? complexInverse : complexForward, bufA, bufB);
        scatter(c.realp, c.imagp, sc, n, scale);
    }

    // The packed real transform, from the split pairs a to the split pairs c.
    void realPacked(const SplitComplex<T>& a, ptrdiff_t sa, const SplitComplex<T>& c, ptrdiff_t sc,
                    FFTDirection direction) const
    {
        if (half == 0)
            return;
        if (direction == FFT_INVERSE)
        {
            inverseTwiddle(a.realp, a.imagp, sa, T(1));
            F::execute(halfInverse, bufA, bufB);
            scatter(c.realp, c.imagp, sc, half, T(1));
            return;
        }
        gather(a.realp, a.imagp, sa, half);
        F::execute(halfForward, bufA, bufB);
        forwardTwiddle(c.realp, c.imagp, sc, T(2));
    }
};

namespace {

template <typename T>
FFTSetupData<T>* createSetup(size_t log2n, FFTRadix radix)
{
    if (radix != FFT_RADIX2 || log2n > 30)
        return nullptr;
    FFTSetupData<T>* setup = new (std::nothrow) FFTSetupData<T>();
    if (setup == nullptr)
        return nullptr;
    bool built = false;
    try
    {
        built = setup->build(log2n);
    }
    catch (const std::bad_alloc&)
    {
        built = false;
    }
    if (!built)
    {
        delete setup;
        return nullptr;
    }
    return setup;
}

template <typename T>
bool usable(const FFTSetupData<T>* setup, size_t log2n)
{
    return setup != nullptr && setup->log2n == log2n;
}

} // namespace

FFTSetup create_fftsetup(size_t log2n, FFTRadix radix) { return createSetup<float>(log2n, radix); }
FFTSetupD create_fftsetupD(size_t log2n, FFTRadix radix) { return createSetup<double>(log2n, radix); }
void destroy_fftsetup(FFTSetup setup) { delete setup; }
void destroy_fftsetupD(FFTSetupD setup) { delete setup; }

#define QZV_FFT_ROUTINES(T, Setup)                                                                    \
    void fft_zopt(Setup setup, const SplitComplex<T>* a, ptrdiff_t sa, const SplitComplex<T>* c,       \
                  ptrdiff_t sc, const SplitComplex<T>*, size_t log2n, FFTDirection direction)          \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->complexTransform(*a, sa, *c, sc, T(1), direction);                                 \
    }                                                                                                 \
    void fft_zript(Setup setup, const SplitComplex<T>* c, ptrdiff_t sc, const SplitComplex<T>*,        \
                   size_t log2n, FFTDirection direction)                                              \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->realPacked(*c, sc, *c, sc, direction);                                             \
    }                                                                                                 \
    void fft_zropt(Setup setup, const SplitComplex<T>* a, ptrdiff_t sa, const SplitComplex<T>* c,      \
                   ptrdiff_t sc, const SplitComplex<T>*, size_t log2n, FFTDirection direction)         \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->realPacked(*a, sa, *c, sc, direction);                                             \
    }                                                                                                 \
    void fft_real_forward(Setup setup, const T* x, const SplitComplex<T>* c, T scale, size_t log2n)   \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->realForward(x, c->realp, c->imagp, 1, scale);                                      \
    }                                                                                                 \
    void fft_real_inverse(Setup setup, const SplitComplex<T>* c, T* x, T scale, size_t log2n)         \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->realInverse(c->realp, c->imagp, 1, x, scale);                                      \
    }                                                                                                 \
    void fft_complex(Setup setup, const SplitComplex<T>* a, const SplitComplex<T>* c, T scale,         \
                     size_t log2n, FFTDirection direction)                                            \
    {                                                                                                 \
        if (usable(setup, log2n))                                                                     \
            setup->complexTransform(*a, 1, *c, 1, scale, direction);                                  \
    }

void detail::limitTwiddleWidth(unsigned bits)
{
    twiddleWidthLimit.store(bits, std::memory_order_relaxed);
}

QZV_FFT_ROUTINES(float, FFTSetup)
QZV_FFT_ROUTINES(double, FFTSetupD)
#undef QZV_FFT_ROUTINES

} // namespace qzv::accel
