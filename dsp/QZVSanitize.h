#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace qzv::dsp {

// The last step of every unit's audio path: NaNs, infinities and subnormals become +0, so none of
// them leaves a unit whatever came in. Subnormals go too because they cost hundreds of cycles in
// every later stage that runs without flush-to-zero. Returns whether anything was not finite, so a
// recursive filter can also clear the state that would keep producing it.
//
// SSE2 (every x86-64 processor has it), so the guard costs well under a nanosecond per sample.
inline bool sanitize(float* x, uint32_t n)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 smallest = _mm_set1_ps(FLT_MIN);
    const __m128 largest = _mm_set1_ps(FLT_MAX);
    __m128 bad = _mm_setzero_ps();
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 a = _mm_and_ps(v, absMask);
        // Ordered comparisons: a NaN fails both.
        const __m128 keep = _mm_and_ps(_mm_cmpge_ps(a, smallest), _mm_cmple_ps(a, largest));
        bad = _mm_or_ps(bad, _mm_cmpnle_ps(a, largest));
        _mm_storeu_ps(x + i, _mm_and_ps(v, keep));
    }
    bool anyBad = _mm_movemask_ps(bad) != 0;
    for (; i < n; ++i)
    {
        const float a = x[i] < 0.0f ? -x[i] : x[i];
        if (!(a <= FLT_MAX))
            anyBad = true;
        if (!(a >= FLT_MIN && a <= FLT_MAX))
            x[i] = 0.0f;
    }
    return anyBad;
}

inline bool sanitize(double* x, uint32_t n)
{
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d smallest = _mm_set1_pd(DBL_MIN);
    const __m128d largest = _mm_set1_pd(DBL_MAX);
    __m128d bad = _mm_setzero_pd();
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const __m128d v = _mm_loadu_pd(x + i);
        const __m128d a = _mm_and_pd(v, absMask);
        const __m128d keep = _mm_and_pd(_mm_cmpge_pd(a, smallest), _mm_cmple_pd(a, largest));
        bad = _mm_or_pd(bad, _mm_cmpnle_pd(a, largest));
        _mm_storeu_pd(x + i, _mm_and_pd(v, keep));
    }
    bool anyBad = _mm_movemask_pd(bad) != 0;
    for (; i < n; ++i)
    {
        const double a = x[i] < 0.0 ? -x[i] : x[i];
        if (!(a <= DBL_MAX))
            anyBad = true;
        if (!(a >= DBL_MIN && a <= DBL_MAX))
            x[i] = 0.0;
    }
    return anyBad;
}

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
