// The AVX kernel. Compiled on its own with -mavx -ffp-contract=off, so that no multiplication and
// addition contract into one rounding and no instruction beyond AVX appears.

#include "vector/kernels/QZVAVX.h"

#if !defined(__AVX__) || defined(__FMA__) || defined(__AVX2__) || defined(__AVX512F__)
#error "QZVAVX.cpp must be compiled for AVX alone (-mavx)"
#endif

#define QZV_KERNEL_NS qzv_avx
#define QZV_KERNEL_CLASS QZVAVX
#define QZV_KERNEL_FUSED false

#include "vector/kernels/AVXKernelBody.inl"
