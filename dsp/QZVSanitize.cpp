#include "dsp/QZVSanitize.h"

#include "platform/QZVCPUDetect.h"

#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace qzv::dsp {

namespace {

// One pass over x in vectors of one register (GCC's generic vectors), two vectors a step, then
// the remainder one value at a time. Inlined into each form, so each is compiled for its own
// instruction set. The guard runs on every unit's output, so its loop is kept lean: a pointer walk,
// and the non-finite lanes tracked by clearing an all-ones mask rather than by a blend per vector.
template <typename T, typename V, typename M>
[[gnu::always_inline]] inline bool sanitizeLanes(T* x, uint32_t n)
{
    static_assert(sizeof(V) == sizeof(M));
    constexpr uint32_t lanes = sizeof(V) / sizeof(T);
    using Lane = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;
    const M absMask = ~(M{} + std::numeric_limits<Lane>::min()); // every bit but the sign
    const V smallest = V{} + std::numeric_limits<T>::min();
    const V largest = V{} + std::numeric_limits<T>::max();
    M allFinite = ~M{};
    const auto guard = [&](T* p) {
        V v;
        std::memcpy(&v, p, sizeof(V));
        const V a = (V)((M)v & absMask);
        // Ordered comparisons: a NaN fails both.
        const M below = (M)(a <= largest);
        allFinite &= below;
        const M keep = (M)(a >= smallest) & below;
        v = (V)((M)v & keep);
        std::memcpy(p, &v, sizeof(V));
    };
    T* p = x;
    T* const end = x + n;
    T* const pairsEnd = x + size_t(n) / (2 * lanes) * (2 * lanes);
    for (; p != pairsEnd; p += 2 * lanes)
    {
        guard(p);
        guard(p + lanes);
    }
    if (size_t(end - p) >= lanes)
    {
        guard(p);
        p += lanes;
    }
    bool anyBad = false;
    for (uint32_t k = 0; k < lanes; ++k)
        anyBad = anyBad || allFinite[k] == 0;
    for (; p != end; ++p)
    {
        const T a = *p < T(0) ? -*p : *p;
        if (!(a <= std::numeric_limits<T>::max()))
            anyBad = true;
        if (!(a >= std::numeric_limits<T>::min() && a <= std::numeric_limits<T>::max()))
            *p = T(0);
    }
    return anyBad;
}

// One register of each instruction set: 16 bytes for SSE2, 32 for AVX2.
using Floats4 = float __attribute__((vector_size(16)));
using Mask32x4 = int32_t __attribute__((vector_size(16)));
using Doubles2 = double __attribute__((vector_size(16)));
using Mask64x2 = int64_t __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Mask32x8 = int32_t __attribute__((vector_size(32)));
using Doubles4 = double __attribute__((vector_size(32)));
using Mask64x4 = int64_t __attribute__((vector_size(32)));

// Decided once at load; a unit sanitizing during another file's static initialisation before this
// runs takes the SSE2 form, which gives the same bits.
const bool kAvx2 = qzv::cpu::hasAvx2();
const bool kAvx512 = qzv::cpu::hasAvx512F();

// The AVX-512 form: the comparisons land in mask registers, which zero the dropped lanes and keep
// the finite flags directly, and the remainder is one masked step instead of a scalar loop.
template <typename T>
struct Avx512Lanes;

template <>
struct Avx512Lanes<double>
{
    static constexpr uint32_t lanes = 8;
    using Mask = __mmask8;
    template <bool full>
    __attribute__((target("avx512f"), always_inline)) static Mask guard(double* p, Mask active)
    {
        const __m512d v = full ? _mm512_loadu_pd(p) : _mm512_maskz_loadu_pd(active, p);
        const __m512d a = _mm512_castsi512_pd(
            _mm512_and_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(std::numeric_limits<int64_t>::max())));
        // Ordered comparisons: a NaN fails both.
        const Mask below = _mm512_mask_cmp_pd_mask(active, a, _mm512_set1_pd(std::numeric_limits<double>::max()),
                                                   _CMP_LE_OQ);
        const Mask keep = _mm512_mask_cmp_pd_mask(below, a, _mm512_set1_pd(std::numeric_limits<double>::min()),
                                                  _CMP_GE_OQ);
        if (full)
            _mm512_storeu_pd(p, _mm512_maskz_mov_pd(keep, v));
        else
            _mm512_mask_storeu_pd(p, active, _mm512_maskz_mov_pd(keep, v));
        return Mask(active & ~below);
    }
};

template <>
struct Avx512Lanes<float>
{
    static constexpr uint32_t lanes = 16;
    using Mask = __mmask16;
    template <bool full>
    __attribute__((target("avx512f"), always_inline)) static Mask guard(float* p, Mask active)
    {
        const __m512 v = full ? _mm512_loadu_ps(p) : _mm512_maskz_loadu_ps(active, p);
        const __m512 a = _mm512_castsi512_ps(
            _mm512_and_epi32(_mm512_castps_si512(v), _mm512_set1_epi32(std::numeric_limits<int32_t>::max())));
        const Mask below = _mm512_mask_cmp_ps_mask(active, a, _mm512_set1_ps(std::numeric_limits<float>::max()),
                                                   _CMP_LE_OQ);
        const Mask keep = _mm512_mask_cmp_ps_mask(below, a, _mm512_set1_ps(std::numeric_limits<float>::min()),
                                                  _CMP_GE_OQ);
        if (full)
            _mm512_storeu_ps(p, _mm512_maskz_mov_ps(keep, v));
        else
            _mm512_mask_storeu_ps(p, active, _mm512_maskz_mov_ps(keep, v));
        return Mask(active & ~below);
    }
};

template <typename T>
__attribute__((target("avx512f"))) bool sanitizeAvx512Lanes(T* x, uint32_t n)
{
    using L = Avx512Lanes<T>;
    using Mask = typename L::Mask;
    constexpr Mask all = Mask(~Mask(0));
    Mask bad = 0;
    uint32_t i = 0;
    for (; i + 2 * L::lanes <= n; i += 2 * L::lanes)
    {
        bad |= L::template guard<true>(x + i, all);
        bad |= L::template guard<true>(x + i + L::lanes, all);
    }
    if (i + L::lanes <= n)
    {
        bad |= L::template guard<true>(x + i, all);
        i += L::lanes;
    }
    // Masked loads and stores only for the last few values: they touch nothing outside the array.
    if (i < n)
        bad |= L::template guard<false>(x + i, Mask((1u << (n - i)) - 1u));
    return bad != 0;
}

} // namespace

namespace {

// The guard's rule on one value, written so that the loops around it vectorise: ordered
// comparisons, so a NaN fails both.
template <typename T>
[[gnu::always_inline]] inline T guardOne(T v)
{
    const T a = std::fabs(v);
    return a >= std::numeric_limits<T>::min() && a <= std::numeric_limits<T>::max() ? v : T(0);
}

} // namespace

namespace {

// The rule on a register of doubles or floats (SSE2, which every x86-64 processor has, or AVX2),
// in place: by reference, so no vector crosses a call.
template <typename V, typename F>
[[gnu::always_inline]] inline void guardLanes(V& v, F lowest, F highest)
{
    using M = decltype(v < v);
    using Lane = std::remove_cv_t<std::remove_reference_t<decltype(M{}[0])>>;
    const M absMask = ~(M{} + std::numeric_limits<Lane>::min()); // every bit but the sign
    const V a = (V)((M)v & absMask);
    // Ordered comparisons: a NaN fails both.
    const M keep = (a >= V{} + lowest) & (a <= V{} + highest);
    v = (V)((M)v & keep);
}

// Doubles and the floats of as many lanes.
using Doubles2 = double __attribute__((vector_size(16)));
using Floats2 = float __attribute__((vector_size(8)));
using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

template <typename D, typename FL>
[[gnu::always_inline]] inline void widenLanes(const float* in, double* out, uint32_t n)
{
    constexpr uint32_t L = sizeof(D) / sizeof(double);
    static_assert(sizeof(FL) == L * sizeof(float));
    uint32_t i = 0;
    for (; i + L <= n; i += L)
    {
        FL f;
        std::memcpy(&f, in + i, sizeof(f));
        D d = __builtin_convertvector(f, D);
        guardLanes(d, std::numeric_limits<double>::min(), std::numeric_limits<double>::max());
        std::memcpy(out + i, &d, sizeof(d));
    }
    for (; i < n; ++i)
        out[i] = guardOne(double(in[i]));
}

template <typename D, typename FL>
[[gnu::always_inline]] inline void narrowLanes(double* x, float* out, uint32_t n)
{
    constexpr uint32_t L = sizeof(D) / sizeof(double);
    static_assert(sizeof(FL) == L * sizeof(float));
    uint32_t i = 0;
    for (; i + L <= n; i += L)
    {
        D d;
        std::memcpy(&d, x + i, sizeof(d));
        guardLanes(d, std::numeric_limits<double>::min(), std::numeric_limits<double>::max());
        std::memcpy(x + i, &d, sizeof(d));
        FL f = __builtin_convertvector(d, FL);
        guardLanes(f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max());
        std::memcpy(out + i, &f, sizeof(f));
    }
    for (; i < n; ++i)
    {
        const double v = guardOne(x[i]);
        x[i] = v;
        out[i] = guardOne(float(v));
    }
}

__attribute__((target("avx2"))) void widenAvx2(const float* in, double* out, uint32_t n)
{
    widenLanes<Doubles4, Floats4>(in, out, n);
}

__attribute__((target("avx2"))) void narrowAvx2(double* x, float* out, uint32_t n)
{
    narrowLanes<Doubles4, Floats4>(x, out, n);
}

} // namespace

void detail::widenGuardedSse2(const float* in, double* out, uint32_t n)
{
    widenLanes<Doubles2, Floats2>(in, out, n);
}

void detail::narrowGuardedSse2(double* x, float* out, uint32_t n)
{
    narrowLanes<Doubles2, Floats2>(x, out, n);
}

void widenGuarded(const float* in, double* out, uint32_t n)
{
    if (kAvx2)
        widenAvx2(in, out, n);
    else
        detail::widenGuardedSse2(in, out, n);
}

void narrowGuarded(double* x, float* out, uint32_t n)
{
    if (kAvx2)
        narrowAvx2(x, out, n);
    else
        detail::narrowGuardedSse2(x, out, n);
}

namespace detail {

bool sanitizeSse2(float* x, uint32_t n)
{
    return sanitizeLanes<float, Floats4, Mask32x4>(x, n);
}

bool sanitizeSse2(double* x, uint32_t n)
{
    return sanitizeLanes<double, Doubles2, Mask64x2>(x, n);
}

__attribute__((target("avx2"))) bool sanitizeAvx2(float* x, uint32_t n)
{
    return sanitizeLanes<float, Floats8, Mask32x8>(x, n);
}

__attribute__((target("avx2"))) bool sanitizeAvx2(double* x, uint32_t n)
{
    return sanitizeLanes<double, Doubles4, Mask64x4>(x, n);
}

bool sanitizeAvx512(float* x, uint32_t n)
{
    return sanitizeAvx512Lanes(x, n);
}

bool sanitizeAvx512(double* x, uint32_t n)
{
    return sanitizeAvx512Lanes(x, n);
}

bool hasAvx2()
{
    return kAvx2;
}

bool hasAvx512()
{
    return kAvx512;
}

bool sanitizeDispatch(float* x, uint32_t n)
{
    if (kAvx512)
        return detail::sanitizeAvx512(x, n);
    return kAvx2 ? detail::sanitizeAvx2(x, n) : detail::sanitizeSse2(x, n);
}

bool sanitizeDispatch(double* x, uint32_t n)
{
    if (kAvx512)
        return detail::sanitizeAvx512(x, n);
    return kAvx2 ? detail::sanitizeAvx2(x, n) : detail::sanitizeSse2(x, n);
}

} // namespace detail

} // namespace qzv::dsp
