#pragma once

#include "vector/QZVSIMD.h"

// The kernel for processors with AVX-512F and FMA3: 512-bit vectors where they pay and keep the
// agreed results, 256-bit vectors with their 32-byte test elsewhere, 64-byte class alignment.
class QZVAVX512F final : public QZVSIMD
{
public:
#include "vector/simd/QZVKernelOverrides.inl"
};
