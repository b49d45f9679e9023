#pragma once

// Scalar model of the index sort, scalar-operand forms, table lookups, thresholds, triangle waves
// and complex arithmetic. Written straight from the formulas, element by element, independent of
// the kernels' code; KernelShape supplies the block lengths that decide which formula an element
// gets, and whether product-and-sum pairs are fused (fusedMulAdd). Compiled with -ffp-contract=off,
// so everything else rounds as written.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "vector/QZVComplex.h"
#include "vector/tests/KernelHarness.h"

namespace qzv::test::model {

namespace tables {

// a*b + c, a*b - c and c - a*b, rounded once when the kernel fuses.
template <typename T>
T mad(const KernelShape& s, T a, T b, T c)
{
    return s.fused ? fusedMulAdd(a, b, c) : a * b + c;
}
template <typename T>
T msub(const KernelShape& s, T a, T b, T c)
{
    return s.fused ? fusedMulAdd(a, b, -c) : a * b - c;
}
template <typename T>
T subFrom(const KernelShape& s, T c, T a, T b)
{
    return s.fused ? fusedMulAdd(-a, b, c) : c - a * b;
}

template <typename T>
unsigned block(const unsigned (&perType)[2])
{
    return perType[KernelShape::ix<T>];
}

// A maximum's operand as the processor sees it: with denormals-are-zero on, a subnormal counts as
// the zero of its sign, and that zero is what the maximum returns.
template <typename T>
T asCompared(T x)
{
    if ((_mm_getcsr() & 0x40u) && std::fpclassify(x) == FP_SUBNORMAL)
        return std::signbit(x) ? -T(0) : T(0);
    return x;
}

// Elements before this index are in whole blocks of length b.
inline unsigned blockEnd(unsigned n, unsigned b)
{
    return n / b * b;
}

} // namespace tables

// Ascending or descending by value; NaNs last either way; ties in index order.
template <typename T>
void vSortIndex(const T* values, int* idx, unsigned n, bool ascending)
{
    std::vector<int> numbers, nans;
    for (unsigned k = 0; k < n; ++k)
        (std::isnan(values[k]) ? nans : numbers).push_back(int(k));
    std::stable_sort(numbers.begin(), numbers.end(), [&](int p, int q) {
        return ascending ? values[p] < values[q] : values[p] > values[q];
    });
    std::copy(numbers.begin(), numbers.end(), idx);
    std::copy(nans.begin(), nans.end(), idx + numbers.size());
}

template <typename T>
void vSub(const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] - b[i];
}

template <typename T>
void vsAdd(const T* x, T s, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] + s;
}

template <typename T>
void vsMul(const T* x, T s, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] * s;
}

// The low 32 bits of the exact 64-bit result.
inline void vsAddInt(const int* x, int s, int* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = int32_t(uint32_t(uint64_t(int64_t(x[i]) + int64_t(s))));
}

inline void vsMulInt(const int* x, int s, int* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = int32_t(uint32_t(uint64_t(int64_t(x[i]) * int64_t(s))));
}

template <typename T>
void vsMulAdd(const KernelShape& sh, const T* a, T s, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = tables::mad(sh, a[i], s, b[i]);
}

template <typename T>
void vsMulsAdd(const KernelShape& sh, const T* a, T s, T t, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = tables::mad(sh, a[i], s, t);
}

template <typename T>
void vsMulsMulAdd(const KernelShape& sh, const T* a, T s, const T* b, T t, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = tables::mad(sh, a[i], s, b[i] * t);
}

template <typename T>
void vSubMul(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (a[i] - b[i]) * c[i];
}

template <typename T>
void vSubsMul(const T* a, const T* b, T s, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (a[i] - b[i]) * s;
}

template <typename T>
void vSq(const T* x, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] * x[i];
}

template <typename T>
void vSwap(T* a, T* b, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Clamped lookup. An empty table gives +0.
template <typename T>
void vTabi(const KernelShape& sh, const T* x, T scale, T offset, const T* table, unsigned M, T* out, unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.tabiBlock));
    if (M == 0)
    {
        std::fill(out, out + n, T(0));
        return;
    }
    const T hi = T(M - 1);
    for (unsigned i = 0; i < n; ++i)
    {
        const T q = mad(sh, x[i], scale, offset);
        if (i < m)
        {
            T c = q > 0 ? q : T(0);
            c = c < hi ? c : hi;
            const auto j = static_cast<uint64_t>(std::trunc(c));
            const T f = c - std::trunc(c);
            out[i] = j < M - 1 ? mad(sh, table[j + 1] - table[j], f, table[j]) : table[M - 1];
        }
        else if (q < 0)
            out[i] = table[0];
        else if (q < hi)
        {
            const auto j = static_cast<uint64_t>(std::trunc(q));
            const T f = q - std::trunc(q);
            out[i] = mad(sh, T(1) - f, table[j], f * table[j + 1]);
        }
        else
            out[i] = table[M - 1];
    }
}

// Extrapolating lookup. An empty table gives +0, a one-entry table is constant (slopes 0), and an
// infinite position takes the end line as the remainder computes it, wherever it lies.
template <typename T>
void vTabiExtrp(const KernelShape& sh, const T* x, T scale, T offset, const T* table, unsigned M, T* out, unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.tabiBlock));
    if (M == 0)
    {
        std::fill(out, out + n, T(0));
        return;
    }
    const T hi = T(M - 1);
    const T sLo = M >= 2 ? table[1] - table[0] : T(0);
    const T sHi = M >= 2 ? table[M - 1] - table[M - 2] : T(0);
    for (unsigned i = 0; i < n; ++i)
    {
        const T q = mad(sh, x[i], scale, offset);
        if (i < m && !std::isinf(q))
        {
            const T lo = q > 0 ? q : T(0);
            const T c = lo < hi ? lo : hi;
            const T below = q - lo;
            const T above = q - (q < hi ? q : hi);
            const auto j = static_cast<uint64_t>(std::trunc(c));
            const T f = c - std::trunc(c);
            const T step = j < M - 1 ? table[j + 1] - table[j] : T(0);
            out[i] = mad(sh, step, f, mad(sh, above, sHi, below * sLo) + table[j]);
        }
        else if (q < 0)
            out[i] = mad(sh, q, sLo, table[0]);
        else if (q < hi)
        {
            const auto j = static_cast<uint64_t>(std::trunc(q));
            const T f = q - std::trunc(q);
            out[i] = mad(sh, T(1) - f, table[j], f * table[j + 1]);
        }
        else
            out[i] = mad(sh, q - hi, sHi, table[M - 1]);
    }
}

template <typename T>
void vThreshold(const T* x, T t, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = t <= x[i] ? x[i] : t;
}

// A NaN fails x >= t and gives -c, in every position.
template <typename T>
void vThreshSignedConst(const T* x, T t, T c, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] >= t ? c : -c;
}

template <typename T>
void vSignedThreshold(const T* x, T t, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T mag = tables::asCompared(std::fabs(x[i]));
        const T th = tables::asCompared(t);
        out[i] = std::copysign(mag > th ? mag : th, x[i]);
    }
}

// Rounds ties away from zero throughout; the kernels may break ties either way.
template <typename T>
void vTri(const T* x, T a, T b, T* out, unsigned n)
{
    const T twoA = a + a;
    for (unsigned i = 0; i < n; ++i)
    {
        const T y = x[i] * b;
        out[i] = std::fabs(std::round(y) - y) * twoA;
    }
}

// x rounded to nearest, ties away from zero; in whole blocks of the kernels that round half up
// there, r = floor(x + 0.5), or x itself from 1/epsilon up.
template <typename T>
void vTriNorm(const KernelShape& sh, const T* x, T* out, unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.triNormBlock));
    const T integral = T(1) / std::numeric_limits<T>::epsilon();
    for (unsigned i = 0; i < n; ++i)
    {
        if (i < m && sh.triNormHalfUpInBlocks)
        {
            const T r = std::fabs(x[i]) >= integral ? x[i] : std::floor(x[i] + T(0.5));
            out[i] = std::fabs((x[i] - r) + (x[i] - r));
        }
        else
        {
            const T r = std::round(x[i]);
            out[i] = std::fabs((r - x[i]) + (r - x[i]));
        }
    }
}

template <typename T>
void zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T re = aRe[i] + bRe[i];
        const T im = aIm[i] + bIm[i];
        outRe[i] = re;
        outIm[i] = im;
    }
}

// Split arrays; every element's inputs are read before its outputs are written.
template <typename T>
void zvMul(const KernelShape& sh, const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm,
           unsigned n)
{
    using namespace tables;
    for (unsigned i = 0; i < n; ++i)
    {
        const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
        outRe[i] = msub(sh, ar, br, ai * bi);
        outIm[i] = mad(sh, ar, bi, ai * br);
    }
}

template <typename T>
void zvMul(const KernelShape& sh, const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* out, unsigned n)
{
    using namespace tables;
    for (unsigned i = 0; i < n; ++i)
    {
        const QZVComplex<T> x = a[i], y = b[i];
        out[i].re = msub(sh, x.re, y.re, x.im * y.im);
        out[i].im = mad(sh, x.re, y.im, x.im * y.re);
    }
}

namespace tables {

// re = ((ar*br) + re) - (ai*bi), im = ((ar*bi) + (ai*br)) + im.
template <typename T>
void accumulateInOrder(const KernelShape& sh, T ar, T ai, T br, T bi, T& re, T& im)
{
    re = subFrom(sh, mad(sh, ar, br, re), ai, bi);
    im = mad(sh, ar, bi, ai * br) + im;
}

// re = (ar*br) + (re - (ai*bi)), im = (ar*bi) + ((ai*br) + im).
template <typename T>
void accumulateNested(const KernelShape& sh, T ar, T ai, T br, T bi, T& re, T& im)
{
    re = mad(sh, ar, br, subFrom(sh, re, ai, bi));
    im = mad(sh, ar, bi, mad(sh, ai, br, im));
}

} // namespace tables

// Interleaved: whole blocks add the finished product, the remainder accumulates in order.
template <typename T>
void zvMulAdd(const KernelShape& sh, const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* io, unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.zvMulAddInterleavedBlock));
    for (unsigned i = 0; i < n; ++i)
    {
        const T ar = a[i].re, ai = a[i].im, br = b[i].re, bi = b[i].im;
        T re = io[i].re, im = io[i].im;
        if (i < m)
        {
            re = re + msub(sh, ar, br, ai * bi);
            im = im + mad(sh, ar, bi, ai * br);
        }
        else
            accumulateInOrder(sh, ar, ai, br, bi, re, im);
        io[i].re = re;
        io[i].im = im;
    }
}

template <typename T>
void zvMulAdd(const KernelShape& sh, const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* ioRe, T* ioIm,
              unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.zvMulAddSplitBlock));
    for (unsigned i = 0; i < n; ++i)
    {
        const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
        T re = ioRe[i], im = ioIm[i];
        if (i < m)
            accumulateNested(sh, ar, ai, br, bi, re, im);
        else
            accumulateInOrder(sh, ar, ai, br, bi, re, im);
        ioRe[i] = re;
        ioIm[i] = im;
    }
}

template <typename T>
void zvMulAdd2(const KernelShape& sh, const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe,
               const T* cIm, T* o1Re, T* o1Im, T* o2Re, T* o2Im, unsigned n)
{
    using namespace tables;
    const unsigned m = blockEnd(n, block<T>(sh.zvMulAdd2Block));
    for (unsigned i = 0; i < n; ++i)
    {
        auto accumulate = [&](T xr, T xi, T& re, T& im) {
            if (i < m)
                accumulateNested(sh, xr, xi, cRe[i], cIm[i], re, im);
            else
                accumulateInOrder(sh, xr, xi, cRe[i], cIm[i], re, im);
        };
        accumulate(aRe[i], aIm[i], o1Re[i], o1Im[i]);
        accumulate(bRe[i], bIm[i], o2Re[i], o2Im[i]);
    }
}

} // namespace qzv::test::model
