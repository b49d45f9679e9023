#pragma once

#include <cmath>

// Declarations of the compiled copies of the reference loops: ref_scalar (vectoriser off),
// ref_autovec (GCC -O3 for the SSE4.1 kernel's instruction set), ref_autovec_avx (GCC -O3 for
// AVX, the AVX kernels' set), ref_autovec_native (GCC -O3 -march=native) and ref_autovec_avx512
// (GCC -O3 for AVX-512F with 512-bit vectors).
#define QZV_REF_DECLARE(NS)                                                                               \
    namespace NS {                                                                                        \
    template <typename T> void add(const T*, const T*, T*, unsigned);                                     \
    template <typename T> void mulAdd(const T*, const T*, const T*, T*, unsigned);                        \
    template <typename T> void clip(const T*, T, T, T*, unsigned);                                        \
    template <typename T> void sumSq(const T*, T*, unsigned);                                             \
    template <typename T> void dot(const T*, const T*, T*, unsigned);                                     \
    template <typename T> void biquad(T*, unsigned, const T*, T*, unsigned);                              \
    template <typename T> void tabi(const T*, T, T, const T*, unsigned, T*, unsigned);                    \
    template <typename T> void complexMulAdd(const T*, const T*, const T*, const T*, T*, T*, unsigned);   \
    template <typename T> void downsample(const T*, int, const T*, unsigned, T*, unsigned);               \
    template <typename T> void poly(const T*, const T*, unsigned, T*, unsigned);                          \
    template <typename T> void triNorm(const T*, T*, unsigned);                                           \
    }

QZV_REF_DECLARE(ref_scalar)
QZV_REF_DECLARE(ref_autovec)
QZV_REF_DECLARE(ref_autovec_avx)
QZV_REF_DECLARE(ref_autovec_native)
QZV_REF_DECLARE(ref_autovec_avx512)
#undef QZV_REF_DECLARE
