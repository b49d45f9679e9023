#pragma once

#include <cstddef>

// Our stand-in for the platform vector routines the vector library calls. Each function keeps the
// argument order, stride and result conventions of the routine it stands for, written as plain
// loops the compiler vectorises. Strides are in elements.
namespace qzv::accel {

// out[k * stride] = *value, for k = 0 .. n - 1.
void vfilli(const int* value, int* out, ptrdiff_t stride, size_t n);

} // namespace qzv::accel
