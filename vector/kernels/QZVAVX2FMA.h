#pragma once

#include "vector/QZVSIMD.h"

// The kernel for processors with AVX2 and FMA3: the 256-bit vectors and block shapes of QZVAVXFMA,
// so that the two give the same bits for every operation and input.
class QZVAVX2FMA final : public QZVSIMD
{
public:
#include "vector/simd/QZVKernelOverrides.inl"
};
