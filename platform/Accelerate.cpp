#include "platform/Accelerate.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qzv::accel {

namespace {

// Element i of a strided array.
template <typename P>
inline P* at(P* p, ptrdiff_t stride, size_t i)
{
    return p + ptrdiff_t(i) * stride;
}

// Applies f(i) for i = 0 .. n - 1. When every stride is 1 the loop has no multiplications left,
// which is what lets the compiler vectorise the common case.
template <typename F>
inline void each(size_t n, F&& f)
{
    for (size_t i = 0; i < n; ++i)
        f(i);
}

template <typename T>
void maxvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    T m = -std::numeric_limits<T>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (*at(a, sa, i) > m)
            m = *at(a, sa, i);
    *c = m;
}

template <typename T>
void minvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    T m = std::numeric_limits<T>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (*at(a, sa, i) < m)
            m = *at(a, sa, i);
    *c = m;
}

template <typename T>
void maxmgvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    T m = 0;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(*at(a, sa, i)) > m)
            m = std::fabs(*at(a, sa, i));
    *c = m;
}

template <typename T>
T sumT(const T* a, ptrdiff_t sa, size_t n)
{
    T s = 0;
    for (size_t i = 0; i < n; ++i)
        s += *at(a, sa, i);
    return s;
}

template <typename T>
void meanvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    *c = n == 0 ? T(0) : sumT(a, sa, n) / T(n);
}

template <typename T>
void rmsqvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    if (n == 0)
    {
        *c = 0;
        return;
    }
    T s = 0;
    for (size_t i = 0; i < n; ++i)
        s += *at(a, sa, i) * *at(a, sa, i);
    *c = std::sqrt(s / T(n));
}

template <typename T>
void vswsumT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n, size_t w)
{
    if (n == 0)
        return;
    T s = 0;
    for (size_t p = 0; p < w; ++p)
        s += *at(a, sa, p);
    *c = s;
    for (size_t i = 1; i < n; ++i)
    {
        s = s + *at(a, sa, i + w - 1) - *at(a, sa, i - 1);
        *at(c, sc, i) = s;
    }
}

template <typename T>
void convT(const T* a, ptrdiff_t sa, const T* f, ptrdiff_t sf, T* c, ptrdiff_t sc, size_t n, size_t nF)
{
    for (size_t k = 0; k < n; ++k)
    {
        T s = 0;
        for (size_t p = 0; p < nF; ++p)
            s += *at(a, sa, k + p) * *at(f, sf, p);
        *at(c, sc, k) = s;
    }
}

template <typename T>
void zvmulT(const SplitComplex<T>* a, ptrdiff_t sa, const SplitComplex<T>* b, ptrdiff_t sb,
            const SplitComplex<T>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    const T sign = conjugate == -1 ? T(-1) : T(1);
    for (size_t i = 0; i < n; ++i)
    {
        const T ar = *at(a->realp, sa, i), ai = sign * *at(a->imagp, sa, i);
        const T br = *at(b->realp, sb, i), bi = *at(b->imagp, sb, i);
        *at(c->realp, sc, i) = ar * br - ai * bi;
        *at(c->imagp, sc, i) = ar * bi + ai * br;
    }
}

// Truncation to int without undefined behaviour outside the int range.
template <typename T>
int fix32(T x)
{
    // -2^31 is exact in both types; 2^31 too, and every value below it truncates into range.
    if (!(x > T(-2147483649.0)) || !(x < T(2147483648.0)))
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

template <typename T, typename F>
void unary(T* y, const T* x, const int* n, F&& f)
{
    for (int i = 0; i < *n; ++i)
        y[i] = f(x[i]);
}

template <typename T, typename F>
void binary(T* z, const T* y, const T* x, const int* n, F&& f)
{
    for (int i = 0; i < *n; ++i)
        z[i] = f(y[i], x[i]);
}

template <typename T>
void blasCopy(int n, const T* x, int incx, T* y, int incy)
{
    if (n <= 0)
        return;
    // A negative increment starts at the far end of its array.
    const T* px = incx < 0 ? x + ptrdiff_t(1 - n) * incx : x;
    T* py = incy < 0 ? y + ptrdiff_t(1 - n) * incy : y;
    for (int i = 0; i < n; ++i)
        py[ptrdiff_t(i) * incy] = px[ptrdiff_t(i) * incx];
}

template <typename T>
void vdivT(const T* b, ptrdiff_t sb, const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) / *at(b, sb, i); });
}

template <typename T>
void vsdivT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    const T d = *b;
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) / d; });
}

template <typename T>
void vnegT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = -*at(a, sa, i); });
}

template <typename T>
void vabsT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = std::fabs(*at(a, sa, i)); });
}

template <typename T>
void vmaxT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = x > y ? x : y;
    });
}

template <typename T>
void vminT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = x < y ? x : y;
    });
}

template <typename T>
void vmaxmgT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = std::fabs(*at(a, sa, i)), y = std::fabs(*at(b, sb, i));
        *at(c, sc, i) = x > y ? x : y;
    });
}

template <typename T>
void vdistT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = std::sqrt(x * x + y * y);
    });
}

template <typename T>
void vasmT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, T* d, ptrdiff_t sd,
          size_t n)
{
    const T s = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = (*at(a, sa, i) + *at(b, sb, i)) * s; });
}

template <typename T>
void vsmsaT(const T* a, ptrdiff_t sa, const T* b, const T* c, T* d, ptrdiff_t sd, size_t n)
{
    const T s = *b, t = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) * s + t; });
}

template <typename T>
void vmsbT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, ptrdiff_t sc, T* d,
          ptrdiff_t sd, size_t n)
{
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) * *at(b, sb, i) - *at(c, sc, i); });
}

template <typename T>
void vintbT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, T* d, ptrdiff_t sd,
           size_t n)
{
    const T s = *c;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(d, sd, i) = x + s * (*at(b, sb, i) - x);
    });
}

template <typename T>
void vaddT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) + *at(b, sb, i); });
}

template <typename T>
void vthrT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    const T t = *b;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x >= t ? x : t;
    });
}

template <typename T>
void vthresT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    const T t = *b;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x >= t ? x : T(0);
    });
}

template <typename T>
void vthrscT(const T* a, ptrdiff_t sa, const T* b, const T* c, T* d, ptrdiff_t sd, size_t n)
{
    const T t = *b, v = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) >= t ? v : -v; });
}

template <typename T>
void vclipT(const T* a, ptrdiff_t sa, const T* lo, const T* hi, T* d, ptrdiff_t sd, size_t n)
{
    const T l = *lo, h = *hi;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(d, sd, i) = x < l ? l : (x > h ? h : x);
    });
}

template <typename T>
void vfracT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x - std::trunc(x);
    });
}

template <typename T>
void vrvrsT(T* c, ptrdiff_t sc, size_t n)
{
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j)
    {
        const T t = *at(c, sc, i);
        *at(c, sc, i) = *at(c, sc, j - 1);
        *at(c, sc, j - 1) = t;
    }
}

template <typename T>
void vindexT(const T* a, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = a[static_cast<ptrdiff_t>(*at(b, sb, i))]; });
}

template <typename T>
void vrampT(const T* start, const T* step, T* c, ptrdiff_t sc, size_t n)
{
    const T a = *start, b = *step;
    each(n, [&](size_t i) { *at(c, sc, i) = a + T(i) * b; });
}

template <typename T>
void vclrT(T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = T(0); });
}

template <typename T>
void zvabsT(const SplitComplex<T>* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    const T* re = a->realp;
    const T* im = a->imagp;
    each(n, [&](size_t i) {
        const T x = *at(re, sa, i), y = *at(im, sa, i);
        *at(c, sc, i) = std::sqrt(x * x + y * y);
    });
}

template <typename T>
void ztocT(const SplitComplex<T>* z, ptrdiff_t sz, T* c, ptrdiff_t sc, size_t n)
{
    const T* re = z->realp;
    const T* im = z->imagp;
    each(n, [&](size_t i) {
        at(c, sc, i)[0] = *at(re, sz, i);
        at(c, sc, i)[1] = *at(im, sz, i);
    });
}

template <typename T>
void ctozT(const T* c, ptrdiff_t sc, const SplitComplex<T>* z, ptrdiff_t sz, size_t n)
{
    T* re = z->realp;
    T* im = z->imagp;
    each(n, [&](size_t i) {
        *at(re, sz, i) = at(c, sc, i)[0];
        *at(im, sz, i) = at(c, sc, i)[1];
    });
}

template <typename T>
void vvexpT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::exp(v); }); }

template <typename T>
void vvlogT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::log(v); }); }

template <typename T>
void vvsinT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::sin(v); }); }

template <typename T>
void vvcosT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::cos(v); }); }

template <typename T>
void vvsincosT(T* z, T* y, const T* x, const int* n)
{
    for (int i = 0; i < *n; ++i)
    {
        const T v = x[i];
        z[i] = std::sin(v);
        y[i] = std::cos(v);
    }
}

template <typename T>
void vvatanT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::atan(v); }); }

template <typename T>
void vvatan2T(T* z, const T* y, const T* x, const int* n)
{
    binary(z, y, x, n, [](T a, T b) { return std::atan2(a, b); });
}

template <typename T>
void vvpowT(T* z, const T* y, const T* x, const int* n)
{
    binary(z, y, x, n, [](T e, T b) { return std::pow(b, e); });
}

template <typename T>
void vvsqrtT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::sqrt(v); }); }

template <typename T>
void vvrsqrtT(T* y, const T* x, const int* n)
{
    unary(y, x, n, [](T v) { return T(1) / std::sqrt(v); });
}

template <typename T>
void vvfloorT(T* y, const T* x, const int* n)
{
    unary(y, x, n, [](T v) { return std::floor(v); });
}

template <typename T>
void vvnintT(T* y, const T* x, const int* n)
{
    unary(y, x, n, [](T v) { return std::nearbyint(v); });
}

template <typename T>
void vvcopysignT(T* z, const T* y, const T* x, const int* n)
{
    binary(z, y, x, n, [](T mag, T sgn) { return std::copysign(mag, sgn); });
}

} // namespace

void vfilli(const int* value, int* out, ptrdiff_t stride, size_t n)
{
    const int v = *value;
    if (stride == 1)
    {
        for (size_t k = 0; k < n; ++k)
            out[k] = v;
        return;
    }
    for (size_t k = 0; k < n; ++k)
        out[ptrdiff_t(k) * stride] = v;
}

// Reductions -----------------------------------------------------------------------------------

void maxv(const float* a, ptrdiff_t sa, float* c, size_t n) { maxvT(a, sa, c, n); }
void maxv(const double* a, ptrdiff_t sa, double* c, size_t n) { maxvT(a, sa, c, n); }
void minv(const float* a, ptrdiff_t sa, float* c, size_t n) { minvT(a, sa, c, n); }
void minv(const double* a, ptrdiff_t sa, double* c, size_t n) { minvT(a, sa, c, n); }
void maxmgv(const float* a, ptrdiff_t sa, float* c, size_t n) { maxmgvT(a, sa, c, n); }
void maxmgv(const double* a, ptrdiff_t sa, double* c, size_t n) { maxmgvT(a, sa, c, n); }
void meanv(const float* a, ptrdiff_t sa, float* c, size_t n) { meanvT(a, sa, c, n); }
void meanv(const double* a, ptrdiff_t sa, double* c, size_t n) { meanvT(a, sa, c, n); }
void rmsqv(const float* a, ptrdiff_t sa, float* c, size_t n) { rmsqvT(a, sa, c, n); }
void rmsqv(const double* a, ptrdiff_t sa, double* c, size_t n) { rmsqvT(a, sa, c, n); }
void sve(const float* a, ptrdiff_t sa, float* c, size_t n) { *c = sumT(a, sa, n); }
void sve(const double* a, ptrdiff_t sa, double* c, size_t n) { *c = sumT(a, sa, n); }

// Element-wise arithmetic ---------------------------------------------------------------------

void vdiv(const float* b, ptrdiff_t sb, const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    vdivT(b, sb, a, sa, c, sc, n);
}
void vdiv(const double* b, ptrdiff_t sb, const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    vdivT(b, sb, a, sa, c, sc, n);
}
void vsdiv(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vsdivT(a, sa, b, c, sc, n);
}
void vsdiv(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vsdivT(a, sa, b, c, sc, n);
}
void vneg(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vnegT(a, sa, c, sc, n); }
void vneg(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vnegT(a, sa, c, sc, n); }
void vabs(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vabsT(a, sa, c, sc, n); }
void vabs(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vabsT(a, sa, c, sc, n); }
void vmax(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vmaxT(a, sa, b, sb, c, sc, n);
}
void vmax(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vmaxT(a, sa, b, sb, c, sc, n);
}
void vmin(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vminT(a, sa, b, sb, c, sc, n);
}
void vmin(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vminT(a, sa, b, sb, c, sc, n);
}
void vmaxmg(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vmaxmgT(a, sa, b, sb, c, sc, n);
}
void vmaxmg(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vmaxmgT(a, sa, b, sb, c, sc, n);
}
void vdist(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vdistT(a, sa, b, sb, c, sc, n);
}
void vdist(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vdistT(a, sa, b, sb, c, sc, n);
}
void vasm(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
          size_t n)
{
    vasmT(a, sa, b, sb, c, d, sd, n);
}
void vasm(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d, ptrdiff_t sd,
          size_t n)
{
    vasmT(a, sa, b, sb, c, d, sd, n);
}
void vsmsa(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n)
{
    vsmsaT(a, sa, b, c, d, sd, n);
}
void vsmsa(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n)
{
    vsmsaT(a, sa, b, c, d, sd, n);
}
void vmsb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, ptrdiff_t sc, float* d,
          ptrdiff_t sd, size_t n)
{
    vmsbT(a, sa, b, sb, c, sc, d, sd, n);
}
void vmsb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, ptrdiff_t sc, double* d,
          ptrdiff_t sd, size_t n)
{
    vmsbT(a, sa, b, sb, c, sc, d, sd, n);
}
void vintb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
           size_t n)
{
    vintbT(a, sa, b, sb, c, d, sd, n);
}
void vintb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d, ptrdiff_t sd,
           size_t n)
{
    vintbT(a, sa, b, sb, c, d, sd, n);
}
void vadd(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vaddT(a, sa, b, sb, c, sc, n);
}
void vadd(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vaddT(a, sa, b, sb, c, sc, n);
}

void vaddi(const int* a, ptrdiff_t sa, const int* b, ptrdiff_t sb, int* c, ptrdiff_t sc, size_t n)
{
    // Wrap-around addition: add as unsigned, then convert back (modular since C++20).
    each(n, [&](size_t i) {
        *at(c, sc, i) = static_cast<int>(static_cast<uint32_t>(*at(a, sa, i)) + static_cast<uint32_t>(*at(b, sb, i)));
    });
}

// Conversions ----------------------------------------------------------------------------------

void vflt32(const int* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<float>(*at(a, sa, i)); });
}
void vflt32(const int* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<double>(*at(a, sa, i)); });
}
void vfix32(const float* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(*at(a, sa, i)); });
}
void vfix32(const double* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(*at(a, sa, i)); });
}
void vdpsp(const double* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<float>(*at(a, sa, i)); });
}
void vspdp(const float* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<double>(*at(a, sa, i)); });
}

// Thresholds, clipping, fractions, order and lookup -------------------------------------------

void vthr(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vthrT(a, sa, b, c, sc, n);
}
void vthr(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vthrT(a, sa, b, c, sc, n);
}
void vthres(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vthresT(a, sa, b, c, sc, n);
}
void vthres(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vthresT(a, sa, b, c, sc, n);
}
void vthrsc(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n)
{
    vthrscT(a, sa, b, c, d, sd, n);
}
void vthrsc(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n)
{
    vthrscT(a, sa, b, c, d, sd, n);
}
void vclip(const float* a, ptrdiff_t sa, const float* lo, const float* hi, float* d, ptrdiff_t sd, size_t n)
{
    vclipT(a, sa, lo, hi, d, sd, n);
}
void vclip(const double* a, ptrdiff_t sa, const double* lo, const double* hi, double* d, ptrdiff_t sd, size_t n)
{
    vclipT(a, sa, lo, hi, d, sd, n);
}
void vfrac(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vfracT(a, sa, c, sc, n); }
void vfrac(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vfracT(a, sa, c, sc, n); }
void vrvrs(float* c, ptrdiff_t sc, size_t n) { vrvrsT(c, sc, n); }
void vrvrs(double* c, ptrdiff_t sc, size_t n) { vrvrsT(c, sc, n); }
void vindex(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vindexT(a, b, sb, c, sc, n);
}
void vindex(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vindexT(a, b, sb, c, sc, n);
}
void vswsum(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n, size_t w) { vswsumT(a, sa, c, sc, n, w); }
void vswsum(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n, size_t w) { vswsumT(a, sa, c, sc, n, w); }
void conv(const float* a, ptrdiff_t sa, const float* f, ptrdiff_t sf, float* c, ptrdiff_t sc, size_t n, size_t nF)
{
    convT(a, sa, f, sf, c, sc, n, nF);
}
void conv(const double* a, ptrdiff_t sa, const double* f, ptrdiff_t sf, double* c, ptrdiff_t sc, size_t n, size_t nF)
{
    convT(a, sa, f, sf, c, sc, n, nF);
}
void vramp(const float* start, const float* step, float* c, ptrdiff_t sc, size_t n) { vrampT(start, step, c, sc, n); }
void vramp(const double* start, const double* step, double* c, ptrdiff_t sc, size_t n)
{
    vrampT(start, step, c, sc, n);
}
void vclr(float* c, ptrdiff_t sc, size_t n) { vclrT(c, sc, n); }
void vclr(double* c, ptrdiff_t sc, size_t n) { vclrT(c, sc, n); }

// Complex arrays ------------------------------------------------------------------------------

void zvabs(const SplitComplex<float>* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { zvabsT(a, sa, c, sc, n); }
void zvabs(const SplitComplex<double>* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { zvabsT(a, sa, c, sc, n); }
void ztoc(const SplitComplex<float>* z, ptrdiff_t sz, float* c, ptrdiff_t sc, size_t n) { ztocT(z, sz, c, sc, n); }
void ztoc(const SplitComplex<double>* z, ptrdiff_t sz, double* c, ptrdiff_t sc, size_t n) { ztocT(z, sz, c, sc, n); }
void ctoz(const float* c, ptrdiff_t sc, const SplitComplex<float>* z, ptrdiff_t sz, size_t n)
{
    ctozT(c, sc, z, sz, n);
}
void ctoz(const double* c, ptrdiff_t sc, const SplitComplex<double>* z, ptrdiff_t sz, size_t n)
{
    ctozT(c, sc, z, sz, n);
}
void zvmul(const SplitComplex<float>* a, ptrdiff_t sa, const SplitComplex<float>* b, ptrdiff_t sb,
           const SplitComplex<float>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    zvmulT(a, sa, b, sb, c, sc, n, conjugate);
}
void zvmul(const SplitComplex<double>* a, ptrdiff_t sa, const SplitComplex<double>* b, ptrdiff_t sb,
           const SplitComplex<double>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    zvmulT(a, sa, b, sb, c, sc, n, conjugate);
}

// Element-wise functions ----------------------------------------------------------------------

void vvexp(float* y, const float* x, const int* n) { vvexpT(y, x, n); }
void vvexp(double* y, const double* x, const int* n) { vvexpT(y, x, n); }
void vvlog(float* y, const float* x, const int* n) { vvlogT(y, x, n); }
void vvlog(double* y, const double* x, const int* n) { vvlogT(y, x, n); }
void vvsin(float* y, const float* x, const int* n) { vvsinT(y, x, n); }
void vvsin(double* y, const double* x, const int* n) { vvsinT(y, x, n); }
void vvcos(float* y, const float* x, const int* n) { vvcosT(y, x, n); }
void vvcos(double* y, const double* x, const int* n) { vvcosT(y, x, n); }
void vvsincos(float* z, float* y, const float* x, const int* n) { vvsincosT(z, y, x, n); }
void vvsincos(double* z, double* y, const double* x, const int* n) { vvsincosT(z, y, x, n); }
void vvatan(float* y, const float* x, const int* n) { vvatanT(y, x, n); }
void vvatan(double* y, const double* x, const int* n) { vvatanT(y, x, n); }
void vvatan2(float* z, const float* y, const float* x, const int* n) { vvatan2T(z, y, x, n); }
void vvatan2(double* z, const double* y, const double* x, const int* n) { vvatan2T(z, y, x, n); }
void vvpow(float* z, const float* y, const float* x, const int* n) { vvpowT(z, y, x, n); }
void vvpow(double* z, const double* y, const double* x, const int* n) { vvpowT(z, y, x, n); }
void vvsqrt(float* y, const float* x, const int* n) { vvsqrtT(y, x, n); }
void vvsqrt(double* y, const double* x, const int* n) { vvsqrtT(y, x, n); }
void vvrsqrt(float* y, const float* x, const int* n) { vvrsqrtT(y, x, n); }
void vvrsqrt(double* y, const double* x, const int* n) { vvrsqrtT(y, x, n); }
void vvfloor(float* y, const float* x, const int* n) { vvfloorT(y, x, n); }
void vvfloor(double* y, const double* x, const int* n) { vvfloorT(y, x, n); }
void vvnint(float* y, const float* x, const int* n) { vvnintT(y, x, n); }
void vvnint(double* y, const double* x, const int* n) { vvnintT(y, x, n); }
void vvcopysign(float* z, const float* y, const float* x, const int* n) { vvcopysignT(z, y, x, n); }
void vvcopysign(double* z, const double* y, const double* x, const int* n) { vvcopysignT(z, y, x, n); }

// BLAS -----------------------------------------------------------------------------------------

void cblas_scopy(int n, const float* x, int incx, float* y, int incy) { blasCopy(n, x, incx, y, incy); }
void cblas_dcopy(int n, const double* x, int incx, double* y, int incy) { blasCopy(n, x, incx, y, incy); }

} // namespace qzv::accel
