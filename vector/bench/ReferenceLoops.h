#pragma once

#include <cmath>

// Declarations of the two compiled copies of the reference loops: ref_scalar (vectoriser off) and
// ref_autovec (GCC -O3 for the same instruction set as the SSE4.1 kernel).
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
#undef QZV_REF_DECLARE
