#pragma once

#include "vector/QZVSIMD.h"

// The kernel for processors with AVX and FMA3 but no AVX2: the vectors of QZVAVX, with the
// product-and-sum pairs that each operation names computed with a single rounding.
class QZVAVXFMA final : public QZVSIMD
{
public:
#include "vector/simd/QZVKernelOverrides.inl"
};
