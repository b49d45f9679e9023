// The AVX2 kernel with FMA3. Compiled on its own with -mavx2 -mfma -ffp-contract=off: the fused
// steps are the ones written with fmaX and friends, never ones the compiler contracts. It shares
// the body of the AVX kernels, so its results are those of QZVAVXFMA bit for bit.

#include "vector/kernels/QZVAVX2FMA.h"

#if !defined(__AVX2__) || !defined(__FMA__) || defined(__AVX512F__)
#error "QZVAVX2FMA.cpp must be compiled for AVX2 and FMA3 alone (-mavx2 -mfma)"
#endif

#define QZV_KERNEL_NS qzv_avx2fma
#define QZV_KERNEL_CLASS QZVAVX2FMA
#define QZV_KERNEL_FUSED true

#include "vector/kernels/AVXKernelBody.inl"
