#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

namespace qzv::dsp {

// The last step of every unit's audio path: NaNs, infinities and subnormals become +0, so none of
// them leaves a unit whatever came in. Subnormals go too because they cost hundreds of cycles in
// every later stage that runs without flush-to-zero. Returns whether anything was not finite, so a
// recursive filter can also clear the state that would keep producing it.
//
// SSE2 (every x86-64 processor has it), so the guard costs well under a nanosecond per sample.
namespace detail {

// The SSE2 operations the guard needs, for 4 floats or 2 doubles.
template <typename T>
struct SanitizeLanes;

template <>
struct SanitizeLanes<float>
{
    using V = __m128;
    static constexpr uint32_t lanes = 4;
    static V absMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)); }
    static V set1(float v) { return _mm_set1_ps(v); }
    static V zero() { return _mm_setzero_ps(); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V andV(V a, V b) { return _mm_and_ps(a, b); }
    static V orV(V a, V b) { return _mm_or_ps(a, b); }
    static V ge(V a, V b) { return _mm_cmpge_ps(a, b); }
    static V le(V a, V b) { return _mm_cmple_ps(a, b); }
    static V notLe(V a, V b) { return _mm_cmpnle_ps(a, b); }
    static bool any(V m) { return _mm_movemask_ps(m) != 0; }
};

template <>
struct SanitizeLanes<double>
{
    using V = __m128d;
    static constexpr uint32_t lanes = 2;
    static V absMask() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)); }
    static V set1(double v) { return _mm_set1_pd(v); }
    static V zero() { return _mm_setzero_pd(); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V andV(V a, V b) { return _mm_and_pd(a, b); }
    static V orV(V a, V b) { return _mm_or_pd(a, b); }
    static V ge(V a, V b) { return _mm_cmpge_pd(a, b); }
    static V le(V a, V b) { return _mm_cmple_pd(a, b); }
    static V notLe(V a, V b) { return _mm_cmpnle_pd(a, b); }
    static bool any(V m) { return _mm_movemask_pd(m) != 0; }
};

template <typename T>
inline bool sanitizeBlock(T* x, uint32_t n)
{
    using L = SanitizeLanes<T>;
    const auto absMask = L::absMask();
    const auto smallest = L::set1(std::numeric_limits<T>::min());
    const auto largest = L::set1(std::numeric_limits<T>::max());
    auto bad = L::zero();
    uint32_t i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
    {
        const auto v = L::load(x + i);
        const auto a = L::andV(v, absMask);
        // Ordered comparisons: a NaN fails both.
        const auto keep = L::andV(L::ge(a, smallest), L::le(a, largest));
        bad = L::orV(bad, L::notLe(a, largest));
        L::store(x + i, L::andV(v, keep));
    }
    bool anyBad = L::any(bad);
    for (; i < n; ++i)
    {
        const T a = x[i] < T(0) ? -x[i] : x[i];
        if (!(a <= std::numeric_limits<T>::max()))
            anyBad = true;
        if (!(a >= std::numeric_limits<T>::min() && a <= std::numeric_limits<T>::max()))
            x[i] = T(0);
    }
    return anyBad;
}

} // namespace detail

inline bool sanitize(float* x, uint32_t n) { return detail::sanitizeBlock(x, n); }
inline bool sanitize(double* x, uint32_t n) { return detail::sanitizeBlock(x, n); }

// One value: NaN, infinities and subnormals become +0.
template <typename T>
inline T sanitized(T v)
{
    return std::isnormal(v) ? v : T(0);
}

// Whether a parameter can be used at all: units ignore requests with NaN or infinite values.
template <typename T>
inline bool isUsable(T v)
{
    return std::isfinite(v);
}

} // namespace qzv::dsp
