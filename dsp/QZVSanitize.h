#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qzv::dsp {

// The last step of every unit's audio path: NaNs, infinities and subnormals become +0, so none of
// them leaves a unit whatever came in. Subnormals go too because they cost hundreds of cycles in
// every later stage that runs without flush-to-zero. Returns whether anything was not finite, so a
// recursive filter can also clear the state that would keep producing it.
//
// Out of line, in an AVX2 form (four doubles or eight floats a step) where the processor has it,
// else in the SSE2 form every x86-64 processor runs; both give the same bits.
bool sanitize(float* x, uint32_t n);
bool sanitize(double* x, uint32_t n);

namespace detail {
// The two forms, for tests; call the AVX2 form only where hasAvx2().
bool sanitizeSse2(float* x, uint32_t n);
bool sanitizeSse2(double* x, uint32_t n);
bool sanitizeAvx2(float* x, uint32_t n);
bool sanitizeAvx2(double* x, uint32_t n);
bool hasAvx2();
} // namespace detail

// One value: NaN, infinities and subnormals become +0.
template <typename T>
inline T sanitized(T v)
{
    return std::isnormal(v) ? v : T(0);
}

// Whether a parameter can be used at all: units ignore requests with NaN or infinite values.
template <typename T>
inline bool isUsable(T v)
{
    return std::isfinite(v);
}

} // namespace qzv::dsp
