#pragma once

// Hot loops that only need wider vectors (no fused multiply-adds, so every lane computes the same
// bits as the scalar code) are compiled twice: for AVX and for the x86-64 baseline. The loader
// picks the clone once. ThreadSanitizer instruments the loader's resolver, which then runs before
// the sanitizer's runtime is up, so its builds take the default clone only.
#if defined(__SANITIZE_THREAD__)
#define QZV_AVX_CLONES
#define QZV_AVX512_CLONES
#else
#define QZV_AVX_CLONES __attribute__((target_clones("avx", "default")))
#define QZV_AVX512_CLONES __attribute__((target_clones("avx512f", "avx", "default")))
#endif
