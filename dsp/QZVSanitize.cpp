#include "dsp/QZVSanitize.h"

#include <cstring>
#include <type_traits>

namespace qzv::dsp {

namespace {

// One pass over x in vectors of one register (GCC's generic vectors), two vectors a step, then
// the remainder one value at a time. Inlined into each form, so each is compiled for its own
// instruction set. The guard runs on every unit's output, so its loop is kept lean: a pointer walk,
// and the non-finite lanes tracked by clearing an all-ones mask rather than by a blend per vector.
template <typename T, typename V, typename M>
[[gnu::always_inline]] inline bool sanitizeLanes(T* x, uint32_t n)
{
    static_assert(sizeof(V) == sizeof(M));
    constexpr uint32_t lanes = sizeof(V) / sizeof(T);
    using Lane = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;
    const M absMask = ~(M{} + std::numeric_limits<Lane>::min()); // every bit but the sign
    const V smallest = V{} + std::numeric_limits<T>::min();
    const V largest = V{} + std::numeric_limits<T>::max();
    M allFinite = ~M{};
    const auto guard = [&](T* p) {
        V v;
        std::memcpy(&v, p, sizeof(V));
        const V a = (V)((M)v & absMask);
        // Ordered comparisons: a NaN fails both.
        const M below = (M)(a <= largest);
        allFinite &= below;
        const M keep = (M)(a >= smallest) & below;
        v = (V)((M)v & keep);
        std::memcpy(p, &v, sizeof(V));
    };
    T* p = x;
    T* const end = x + n;
    T* const pairsEnd = x + size_t(n) / (2 * lanes) * (2 * lanes);
    for (; p != pairsEnd; p += 2 * lanes)
    {
        guard(p);
        guard(p + lanes);
    }
    if (size_t(end - p) >= lanes)
    {
        guard(p);
        p += lanes;
    }
    bool anyBad = false;
    for (uint32_t k = 0; k < lanes; ++k)
        anyBad = anyBad || allFinite[k] == 0;
    for (; p != end; ++p)
    {
        const T a = *p < T(0) ? -*p : *p;
        if (!(a <= std::numeric_limits<T>::max()))
            anyBad = true;
        if (!(a >= std::numeric_limits<T>::min() && a <= std::numeric_limits<T>::max()))
            *p = T(0);
    }
    return anyBad;
}

// One register of each instruction set: 16 bytes for SSE2, 32 for AVX2.
using Floats4 = float __attribute__((vector_size(16)));
using Mask32x4 = int32_t __attribute__((vector_size(16)));
using Doubles2 = double __attribute__((vector_size(16)));
using Mask64x2 = int64_t __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Mask32x8 = int32_t __attribute__((vector_size(32)));
using Doubles4 = double __attribute__((vector_size(32)));
using Mask64x4 = int64_t __attribute__((vector_size(32)));

// Decided once at load; a unit sanitizing during another file's static initialisation before this
// runs takes the SSE2 form, which gives the same bits.
const bool kAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace

namespace detail {

bool sanitizeSse2(float* x, uint32_t n)
{
    return sanitizeLanes<float, Floats4, Mask32x4>(x, n);
}

bool sanitizeSse2(double* x, uint32_t n)
{
    return sanitizeLanes<double, Doubles2, Mask64x2>(x, n);
}

__attribute__((target("avx2"))) bool sanitizeAvx2(float* x, uint32_t n)
{
    return sanitizeLanes<float, Floats8, Mask32x8>(x, n);
}

__attribute__((target("avx2"))) bool sanitizeAvx2(double* x, uint32_t n)
{
    return sanitizeLanes<double, Doubles4, Mask64x4>(x, n);
}

bool hasAvx2()
{
    return kAvx2;
}

} // namespace detail

bool sanitize(float* x, uint32_t n)
{
    return kAvx2 ? detail::sanitizeAvx2(x, n) : detail::sanitizeSse2(x, n);
}

bool sanitize(double* x, uint32_t n)
{
    return kAvx2 ? detail::sanitizeAvx2(x, n) : detail::sanitizeSse2(x, n);
}

} // namespace qzv::dsp
