// The AVX kernel with FMA3. Compiled on its own with -mavx -mfma -ffp-contract=off: the fused
// steps are the ones written with fmaX and friends, never ones the compiler contracts.

#include "vector/kernels/QZVAVXFMA.h"

#if !defined(__AVX__) || !defined(__FMA__) || defined(__AVX2__) || defined(__AVX512F__)
#error "QZVAVXFMA.cpp must be compiled for AVX and FMA3 alone (-mavx -mfma)"
#endif

#define QZV_KERNEL_NS qzv_avxfma
#define QZV_KERNEL_CLASS QZVAVXFMA
#define QZV_KERNEL_FUSED true

#include "vector/kernels/AVXKernelBody.inl"
