#pragma once

#include "vector/QZVSIMD.h"

// The kernel for processors with AVX and no FMA3: 256-bit float and double vectors, 128-bit
// integer vectors, every product rounded before it is added.
class QZVAVX final : public QZVSIMD
{
public:
#include "vector/simd/QZVKernelOverrides.inl"
};
