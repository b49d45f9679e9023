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
// From four values on out of line, in an AVX-512 form (eight doubles or sixteen floats a step, the
// remainder in one masked step) or an AVX2 form (four doubles or eight floats) where the processor
// has them, else in the SSE2 form every x86-64 processor runs; all give the same bits.
namespace detail {
// The out-of-line forms, chosen once per processor.
bool sanitizeDispatch(float* x, uint32_t n);
bool sanitizeDispatch(double* x, uint32_t n);

// A few values in line, by the same rule: hosts that call with a handful of frames at a time run
// the guard dozens of times per call, where the call and the vector set-up cost more than the
// values themselves.
template <typename T>
inline bool sanitizeFew(T* x, uint32_t n)
{
    bool anyBad = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const T a = std::fabs(x[i]);
        // Ordered comparisons: a NaN fails both.
        const bool finite = a <= std::numeric_limits<T>::max();
        anyBad = anyBad || !finite;
        if (!(finite && a >= std::numeric_limits<T>::min()))
            x[i] = T(0);
    }
    return anyBad;
}
constexpr uint32_t kFewValues = 4;

// The forms, for tests; call the AVX2 form only where hasAvx2(), the AVX-512 one where hasAvx512().
bool sanitizeSse2(float* x, uint32_t n);
bool sanitizeSse2(double* x, uint32_t n);
bool sanitizeAvx2(float* x, uint32_t n);
bool sanitizeAvx2(double* x, uint32_t n);
bool sanitizeAvx512(float* x, uint32_t n);
bool sanitizeAvx512(double* x, uint32_t n);
bool hasAvx2();
bool hasAvx512();
// widenGuarded's and narrowGuarded's SSE2 forms (the others take AVX2 where it is present).
void widenGuardedSse2(const float* in, double* out, uint32_t n);
void narrowGuardedSse2(double* x, float* out, uint32_t n);
} // namespace detail

inline bool sanitize(float* x, uint32_t n)
{
    return n < detail::kFewValues ? detail::sanitizeFew(x, n) : detail::sanitizeDispatch(x, n);
}

inline bool sanitize(double* x, uint32_t n)
{
    return n < detail::kFewValues ? detail::sanitizeFew(x, n) : detail::sanitizeDispatch(x, n);
}

// The guard fused with a change of precision, one pass instead of two, the same bits as the
// passes they replace. widenGuarded: out = the guarded double of each float (as converting, then
// sanitize(out, n)). narrowGuarded: x guarded in place, then out = the guarded float of each (as
// sanitize(x, n), converting, then sanitize(out, n)).
void widenGuarded(const float* in, double* out, uint32_t n);
void narrowGuarded(double* x, float* out, uint32_t n);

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
