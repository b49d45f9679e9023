#include "platform/VectorMath.h"

#include <sleef.h>

#include "platform/QZVCPUDetect.h"
#include "platform/SseLanes.h"

#include <cstring>
#include <immintrin.h>

// The element-wise functions on SLEEF's 1-ulp functions (the "_u10" family), four floats or two
// doubles per call through SLEEF's 128-bit entry points, which pick the best code for the
// processor (SSE2, SSE4.1, or AVX2's FMA at 128 bits) at the first call. A short tail is padded to
// a whole vector, so every element goes through the same function: the same input gives the same
// bits wherever it falls in a block. Each loop reads an element before it writes its output, so
// the output may be the input.
//
// On processors with AVX2 and FMA the one-argument functions first run SLEEF's 256-bit AVX2 code
// over whole vectors of eight floats or four doubles: the same formulas with the same fused steps
// as its AVX2 code at 128 bits, which then takes the rest, so the bits stay those of an element
// anywhere else in a block (tested), for half the calls.
//
// Where AVX-512 runs, exp, log and atan first take whole vectors of sixteen floats or eight doubles
// through SLEEF's AVX-512 code, which gives their AVX2 code's bits for every finite and infinite
// input (checked on every class of value, also by the tests here). Its logarithm differs only in
// the sign of the NaN it returns for a negative input or a NaN: a vector holding such a result is
// taken again through the AVX2 code, so the bits stay the same everywhere. SLEEF's AVX-512 sine
// and cosine round some results the other way, so those two stay at 256 bits.

// SLEEF's header declares its 256-bit AVX2 functions only to translation units compiled for AVX;
// here only the loops that call them are, so they are declared for those loops' target.
#define QZV_SLEEF_AVX2(f, V) extern "C" __attribute__((target("avx2,fma"))) V f(V);
QZV_SLEEF_AVX2(Sleef_expf8_u10avx2, __m256)
QZV_SLEEF_AVX2(Sleef_expd4_u10avx2, __m256d)
QZV_SLEEF_AVX2(Sleef_logf8_u10avx2, __m256)
QZV_SLEEF_AVX2(Sleef_logd4_u10avx2, __m256d)
QZV_SLEEF_AVX2(Sleef_sinf8_u10avx2, __m256)
QZV_SLEEF_AVX2(Sleef_sind4_u10avx2, __m256d)
QZV_SLEEF_AVX2(Sleef_cosf8_u10avx2, __m256)
QZV_SLEEF_AVX2(Sleef_cosd4_u10avx2, __m256d)
QZV_SLEEF_AVX2(Sleef_atanf8_u10avx2, __m256)
QZV_SLEEF_AVX2(Sleef_atand4_u10avx2, __m256d)
#undef QZV_SLEEF_AVX2
#define QZV_SLEEF_AVX512(f, V) extern "C" __attribute__((target("avx512f"))) V f(V);
QZV_SLEEF_AVX512(Sleef_expf16_u10avx512f, __m512)
QZV_SLEEF_AVX512(Sleef_expd8_u10avx512f, __m512d)
QZV_SLEEF_AVX512(Sleef_logf16_u10avx512f, __m512)
QZV_SLEEF_AVX512(Sleef_logd8_u10avx512f, __m512d)
QZV_SLEEF_AVX512(Sleef_atanf16_u10avx512f, __m512)
QZV_SLEEF_AVX512(Sleef_atand8_u10avx512f, __m512d)
#undef QZV_SLEEF_AVX512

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

// Whether SLEEF's 128-bit dispatch runs its AVX2 code here, so the 256-bit code gives the same bits.
const bool kWide = qzv::cpu::hasAvx2Fma();

// y = F(x) over the whole 256-bit vectors of n elements; returns how many elements it did.
template <__m256 (*F)(__m256)>
__attribute__((target("avx2,fma"))) int wideLoop(float* y, const float* x, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, F(_mm256_loadu_ps(x + i)));
    return i;
}

template <__m256d (*F)(__m256d)>
__attribute__((target("avx2,fma"))) int wideLoop(double* y, const double* x, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(y + i, F(_mm256_loadu_pd(x + i)));
    return i;
}

// Whether the AVX-512 code may run (it needs the AVX2 code's dispatch above as well).
const bool kWidest = kWide && qzv::cpu::hasAvx512F();

// y = F(x) over the whole 512-bit vectors of n elements; returns how many elements it did. With
// kRedoNaN, a vector whose result holds a NaN is computed again by Redo, 256 bits at a time.
template <__m512 (*F)(__m512), __m256 (*Redo)(__m256), bool kRedoNaN>
__attribute__((target("avx512f,avx2,fma"))) int widestLoop(float* y, const float* x, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m512 v = _mm512_loadu_ps(x + i);
        const __m512 r = F(v);
        if constexpr (kRedoNaN)
            if (_mm512_cmp_ps_mask(r, r, _CMP_UNORD_Q) != 0)
            {
                // Both halves read before either is written: y may be x.
                const __m256 lo = _mm256_loadu_ps(x + i), hi = _mm256_loadu_ps(x + i + 8);
                _mm256_storeu_ps(y + i, Redo(lo));
                _mm256_storeu_ps(y + i + 8, Redo(hi));
                continue;
            }
        _mm512_storeu_ps(y + i, r);
    }
    return i;
}

template <__m512d (*F)(__m512d), __m256d (*Redo)(__m256d), bool kRedoNaN>
__attribute__((target("avx512f,avx2,fma"))) int widestLoop(double* y, const double* x, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d v = _mm512_loadu_pd(x + i);
        const __m512d r = F(v);
        if constexpr (kRedoNaN)
            if (_mm512_cmp_pd_mask(r, r, _CMP_UNORD_Q) != 0)
            {
                const __m256d lo = _mm256_loadu_pd(x + i), hi = _mm256_loadu_pd(x + i + 4);
                _mm256_storeu_pd(y + i, Redo(lo));
                _mm256_storeu_pd(y + i + 4, Redo(hi));
                continue;
            }
        _mm512_storeu_pd(y + i, r);
    }
    return i;
}

// The wide loop where it runs, then the 128-bit loop over the rest.
template <auto Wide, typename T, typename F>
void unary(T* y, const T* x, int n, F&& narrow)
{
    const int done = kWide && n > 0 ? wideLoop<Wide>(y, x, n) : 0;
    unaryLoop(y + done, x + done, n - done, narrow);
}

// The widest loop where it runs, then unary over the rest; with kRedoNaN a NaN result's vector is
// taken again through Wide.
template <auto Widest, auto Wide, bool kRedoNaN, typename T, typename F>
void unaryWidest(T* y, const T* x, int n, F&& narrow)
{
    const int done = kWidest && n > 0 ? widestLoop<Widest, Wide, kRedoNaN>(y, x, n) : 0;
    unary<Wide>(y + done, x + done, n - done, narrow);
}

} // namespace

void exp(float* y, const float* x, int n)
{
    unaryWidest<Sleef_expf16_u10avx512f, Sleef_expf8_u10avx2, false>(y, x, n, [](__m128 v) { return Sleef_expf4_u10(v); });
}
void exp(double* y, const double* x, int n)
{
    unaryWidest<Sleef_expd8_u10avx512f, Sleef_expd4_u10avx2, false>(y, x, n, [](__m128d v) { return Sleef_expd2_u10(v); });
}
void log(float* y, const float* x, int n)
{
    unaryWidest<Sleef_logf16_u10avx512f, Sleef_logf8_u10avx2, true>(y, x, n, [](__m128 v) { return Sleef_logf4_u10(v); });
}
void log(double* y, const double* x, int n)
{
    unaryWidest<Sleef_logd8_u10avx512f, Sleef_logd4_u10avx2, true>(y, x, n, [](__m128d v) { return Sleef_logd2_u10(v); });
}
void sin(float* y, const float* x, int n)
{
    unary<Sleef_sinf8_u10avx2>(y, x, n, [](__m128 v) { return Sleef_sinf4_u10(v); });
}
void sin(double* y, const double* x, int n)
{
    unary<Sleef_sind4_u10avx2>(y, x, n, [](__m128d v) { return Sleef_sind2_u10(v); });
}
void cos(float* y, const float* x, int n)
{
    unary<Sleef_cosf8_u10avx2>(y, x, n, [](__m128 v) { return Sleef_cosf4_u10(v); });
}
void cos(double* y, const double* x, int n)
{
    unary<Sleef_cosd4_u10avx2>(y, x, n, [](__m128d v) { return Sleef_cosd2_u10(v); });
}
void atan(float* y, const float* x, int n)
{
    unaryWidest<Sleef_atanf16_u10avx512f, Sleef_atanf8_u10avx2, false>(y, x, n, [](__m128 v) { return Sleef_atanf4_u10(v); });
}
void atan(double* y, const double* x, int n)
{
    unaryWidest<Sleef_atand8_u10avx512f, Sleef_atand4_u10avx2, false>(y, x, n, [](__m128d v) { return Sleef_atand2_u10(v); });
}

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
