#pragma once

#include "vector/QZVSIMD.h"

// The reference kernel: 128-bit SSE4.1 vectors, every product rounded before it is added.
class QZVSSE41 final : public QZVSIMD
{
public:
#include "vector/simd/QZVKernelOverrides.inl"
};
