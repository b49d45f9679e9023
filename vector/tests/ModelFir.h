#pragma once

// Scalar model of the convolution, decimation, quadratic interpolation and polynomial operations.
// Written straight from their formulas and orders of evaluation, independent of the kernels'
// code; KernelShape supplies lanes, groups, blocks and fusion. Compiled with -ffp-contract=off,
// so every operation rounds as written and fusedMulAdd stands for a fused step.

#include <cmath>
#include <cstddef>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test::model {

// sum + a·b, with the product rounded first unless the kernel fuses.
template <typename T>
T takeIn(const KernelShape& s, T sum, T a, T b)
{
    return s.fused ? fusedMulAdd(a, b, sum) : sum + a * b;
}

// Lanes of one vector summed as a balanced pairwise tree: (l0 + l1) + (l2 + l3) at four lanes. A
// vector wider than 256 bits first adds its upper half onto its lower half, lane by lane.
template <typename T>
T pairwise(const T* l, size_t n)
{
    if (n * sizeof(T) > 32)
    {
        std::vector<T> folded(n / 2);
        for (size_t m = 0; m < n / 2; ++m)
            folded[m] = l[m] + l[m + n / 2];
        return pairwise(folded.data(), n / 2);
    }
    return n == 1 ? l[0] : pairwise(l, n / 2) + pairwise(l + n / 2, n - n / 2);
}

// The grouped order shared by the filters. sig(k, p) is the sample tap p meets at output k, tap(p)
// the filter's tap p.
template <typename T, class Sig, class Tap>
void firOrder(const KernelShape& s, unsigned lanes, Sig sig, Tap tap, T* out, unsigned nOut, unsigned nF)
{
    const unsigned group = lanes;
    const unsigned grouped = nOut / group * group;
    const unsigned blockTaps = nF / lanes * lanes;
    for (unsigned k = 0; k < nOut; ++k)
    {
        T sum = T(0);
        unsigned from = 0;
        if (k < grouped)
        {
            std::vector<T> partial(lanes, T(0));
            for (unsigned p = 0; p < blockTaps; ++p)
                partial[p % lanes] = takeIn(s, partial[p % lanes], sig(k, p), tap(p));
            sum = pairwise(partial.data(), lanes);
            from = blockTaps;
        }
        for (unsigned p = from; p < nF; ++p)
            sum = takeIn(s, sum, sig(k, p), tap(p));
        out[k] = sum;
    }
}

// Tap p is f[p·strideF], whichever part of the walk meets it.
template <typename T>
void conv(const KernelShape& s, const T* a, const T* f, int strideF, T* out, unsigned nOut, unsigned nF)
{
    const auto tap = [&](unsigned p) { return f[ptrdiff_t(p) * strideF]; };
    firOrder<T>(s, s.lanes<T>(), [&](unsigned k, unsigned p) { return a[k + p]; }, tap, out, nOut, nF);
}

template <typename T>
void downsample(const KernelShape& s, const T* x, int step, const T* f, unsigned nF, T* out, unsigned nOut)
{
    const auto tap = [&](unsigned p) { return f[p]; };
    firOrder<T>(s, s.wide<T>(), [&](unsigned k, unsigned p) { return x[ptrdiff_t(k) * step + p]; }, tap, out, nOut, nF);
}

// Three-point quadratic through table[j - 1 .. j + 1] at pos, j = max(trunc(pos), 1). Centres
// at or beyond 2^31 fall back to j = 1, as do NaN positions.
template <typename T>
void interpQuad(const KernelShape& s, const T* table, const T* pos, T* out, unsigned n)
{
    const unsigned block = s.interpQuadBlock[KernelShape::ix<T>];
    const unsigned blocked = n / block * block;
    for (unsigned i = 0; i < n; ++i)
    {
        const T p = pos[i];
        T j = std::trunc(p);
        if (!(j > T(1)) || j >= T(2147483648.0))
            j = T(1);
        const ptrdiff_t c = ptrdiff_t(j);
        const T tm = table[c - 1], t0 = table[c], tp = table[c + 1];
        const T f = p - j;
        const T f2 = f * f;
        const T a = f2 - f, b = f + f2;
        T r;
        if (i < blocked)
            r = s.fused ? fusedMulAdd(fusedMulAdd(a, tm, b * tp), T(0.5), fusedMulAdd(-f2, t0, t0))
                        : (b * tp + a * tm) * T(0.5) + (t0 - f2 * t0);
        else
            r = s.fused ? fusedMulAdd(fusedMulAdd(a, tm, b * tp), T(0.5), (T(1) - f2) * t0)
                        : (a * tm + b * tp) * T(0.5) + (T(1) - f2) * t0;
        out[i] = r;
    }
}

// coeffs[0] multiplies the highest power. Ascending powers, each the previous one times x.
template <typename T>
void poly(const KernelShape& s, const T* x, const T* coeffs, unsigned nC, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        if (nC == 0)
        {
            out[i] = T(0);
            continue;
        }
        const T v = x[i];
        T acc = coeffs[nC - 1];
        T w = v;
        for (unsigned k = 1; k < nC; ++k)
        {
            acc = takeIn(s, acc, w, coeffs[nC - 1 - k]);
            w = v * w;
        }
        out[i] = acc;
    }
}

} // namespace qzv::test::model
