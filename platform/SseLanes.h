#pragma once

#include <emmintrin.h>

#include <cstddef>

namespace qzv::accel {

// One SSE2 vector of T (every x86-64 processor has SSE2) with the few operations the platform's
// vectorised loops need, so one loop body serves float (four lanes) and double (two).
template <typename T>
struct Lanes;

template <>
struct Lanes<float>
{
    using V = __m128;
    static constexpr size_t count = 4;
    static V set1(float x) { return _mm_set1_ps(x); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    // Lane order reversed.
    static V reverse(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
};

template <>
struct Lanes<double>
{
    using V = __m128d;
    static constexpr size_t count = 2;
    static V set1(double x) { return _mm_set1_pd(x); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V reverse(V v) { return _mm_shuffle_pd(v, v, 1); }
};

} // namespace qzv::accel
