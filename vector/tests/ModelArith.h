#pragma once

// Scalar model of the biquad, reduction and element-wise operations. Written straight from the
// formulas, independent of the kernels' code; KernelShape supplies what the kernel's block shapes
// decide. Compiled with -ffp-contract=off, so every operation rounds as written.

#include "vector/tests/KernelHarness.h"

namespace qzv::test::model {

template <typename T>
void add(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

} // namespace qzv::test::model
