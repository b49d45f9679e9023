#include "platform/VectorMath.h"

#include <sleef.h>

#include "platform/SseLanes.h"

#include <cstring>

// The element-wise functions on SLEEF's 1-ulp functions (the "_u10" family), four floats or two
// doubles per call through SLEEF's 128-bit entry points, which pick the best code for the
// processor (SSE2, SSE4.1, or AVX2's FMA at 128 bits) at the first call. A short tail is padded to
// a whole vector, so every element goes through the same function: the same input gives the same
// bits wherever it falls in a block. Each loop reads an element before it writes its output, so
// the output may be the input.

namespace qzv::accel::math {

namespace {

using qzv::accel::Lanes;

// y = f(x) for n elements; the tail runs through a zero-padded vector.
template <typename T, typename F>
void unaryLoop(T* y, const T* x, int n, F&& f)
{
    using S = Lanes<T>;
    constexpr int lanes = int(S::count);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        S::store(y + i, f(S::load(x + i)));
    if (i < n)
    {
        T in[lanes] = {}, out[lanes];
        std::memcpy(in, x + i, sizeof(T) * size_t(n - i));
        S::store(out, f(S::load(in)));
        std::memcpy(y + i, out, sizeof(T) * size_t(n - i));
    }
}

// z = f(a, b) for n elements.
template <typename T, typename F>
void binaryLoop(T* z, const T* a, const T* b, int n, F&& f)
{
    using S = Lanes<T>;
    constexpr int lanes = int(S::count);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        S::store(z + i, f(S::load(a + i), S::load(b + i)));
    if (i < n)
    {
        T inA[lanes] = {}, inB[lanes] = {}, out[lanes];
        std::memcpy(inA, a + i, sizeof(T) * size_t(n - i));
        std::memcpy(inB, b + i, sizeof(T) * size_t(n - i));
        S::store(out, f(S::load(inA), S::load(inB)));
        std::memcpy(z + i, out, sizeof(T) * size_t(n - i));
    }
}

// s = sin(x), c = cos(x) for n elements.
template <typename T, typename F>
void sinCosLoop(T* s, T* c, const T* x, int n, F&& f)
{
    using S = Lanes<T>;
    constexpr int lanes = int(S::count);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto r = f(S::load(x + i));
        S::store(s + i, r.x);
        S::store(c + i, r.y);
    }
    if (i < n)
    {
        T in[lanes] = {}, outS[lanes], outC[lanes];
        std::memcpy(in, x + i, sizeof(T) * size_t(n - i));
        const auto r = f(S::load(in));
        S::store(outS, r.x);
        S::store(outC, r.y);
        std::memcpy(s + i, outS, sizeof(T) * size_t(n - i));
        std::memcpy(c + i, outC, sizeof(T) * size_t(n - i));
    }
}

} // namespace

void exp(float* y, const float* x, int n) { unaryLoop(y, x, n, [](__m128 v) { return Sleef_expf4_u10(v); }); }
void exp(double* y, const double* x, int n) { unaryLoop(y, x, n, [](__m128d v) { return Sleef_expd2_u10(v); }); }
void log(float* y, const float* x, int n) { unaryLoop(y, x, n, [](__m128 v) { return Sleef_logf4_u10(v); }); }
void log(double* y, const double* x, int n) { unaryLoop(y, x, n, [](__m128d v) { return Sleef_logd2_u10(v); }); }
void sin(float* y, const float* x, int n) { unaryLoop(y, x, n, [](__m128 v) { return Sleef_sinf4_u10(v); }); }
void sin(double* y, const double* x, int n) { unaryLoop(y, x, n, [](__m128d v) { return Sleef_sind2_u10(v); }); }
void cos(float* y, const float* x, int n) { unaryLoop(y, x, n, [](__m128 v) { return Sleef_cosf4_u10(v); }); }
void cos(double* y, const double* x, int n) { unaryLoop(y, x, n, [](__m128d v) { return Sleef_cosd2_u10(v); }); }
void atan(float* y, const float* x, int n) { unaryLoop(y, x, n, [](__m128 v) { return Sleef_atanf4_u10(v); }); }
void atan(double* y, const double* x, int n) { unaryLoop(y, x, n, [](__m128d v) { return Sleef_atand2_u10(v); }); }

void sincos(float* s, float* c, const float* x, int n)
{
    sinCosLoop(s, c, x, n, [](__m128 v) { return Sleef_sincosf4_u10(v); });
}
void sincos(double* s, double* c, const double* x, int n)
{
    sinCosLoop(s, c, x, n, [](__m128d v) { return Sleef_sincosd2_u10(v); });
}

void atan2(float* z, const float* y, const float* x, int n)
{
    binaryLoop(z, y, x, n, [](__m128 a, __m128 b) { return Sleef_atan2f4_u10(a, b); });
}
void atan2(double* z, const double* y, const double* x, int n)
{
    binaryLoop(z, y, x, n, [](__m128d a, __m128d b) { return Sleef_atan2d2_u10(a, b); });
}

void pow(float* z, const float* base, const float* exponent, int n)
{
    binaryLoop(z, base, exponent, n, [](__m128 a, __m128 b) { return Sleef_powf4_u10(a, b); });
}
void pow(double* z, const double* base, const double* exponent, int n)
{
    binaryLoop(z, base, exponent, n, [](__m128d a, __m128d b) { return Sleef_powd2_u10(a, b); });
}

} // namespace qzv::accel::math
