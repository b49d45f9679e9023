/*
 * Computes, one element at a time, the values a kernel's output is compared with. The control flow
 * is the same throughout: KernelShape comes in first, madd, msub and subProduct turn its fused
 * flag into one rounding or two, and its lane and accumulator counts fix the order of additions in
 * the reductions. Those run whole blocks through blocked, which folds its lanes with combineLanes,
 * and then handle the leftover elements themselves. Selections and roundings pass inputs through
 * operand, which reads the live control word, so model and kernel must run under the same denormal
 * settings.
 */
#pragma once

// Scalar model of the biquad, reduction and element-wise operations. Written straight from the
// formulas, independent of the kernels' code; KernelShape supplies what the kernel's block shapes
// decide. Compiled with -ffp-contract=off, so every operation rounds as written; fusedMulAdd stands
// for the steps a fused kernel contracts.

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test::model {

// ---------------------------------------------------------------------------------------------
// Helpers

template <typename T>
using Bits = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;

template <typename T>
Bits<T> toBits(T x)
{
    // Copying the bytes keeps the access defined, which a pointer cast between unrelated types
    // would not, and involves no arithmetic that could alter a NaN or a subnormal.
    Bits<T> u;
    std::memcpy(&u, &x, sizeof x);
    return u;
}

template <typename T>
T fromBits(Bits<T> u)
{
    T x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

template <typename T> constexpr Bits<T> signBit = Bits<T>(1) << (sizeof(T) * 8 - 1);

// Sign changes act on the bits alone, so NaN payloads survive and subnormals are not flushed
// whatever the control word says.
template <typename T> T clearSign(T x) { return fromBits<T>(toBits(x) & ~signBit<T>); }
template <typename T> T flipSign(T x) { return fromBits<T>(toBits(x) ^ signBit<T>); }
template <typename T> T withSignOf(T mag, T sgn) { return fromBits<T>((toBits(mag) & ~signBit<T>) | (toBits(sgn) & signBit<T>)); }

// With denormals-are-zero on, a subnormal operand of a comparison, minimum, maximum or rounding
// counts as a zero of its sign, and that zero is what a selection returns.
template <typename T>
T operand(T x)
{
    // 0x40 is the denormals-are-zero bit of MXCSR. It is read on each call, so a mode set for a
    // scope takes effect at once.
    if ((_mm_getcsr() & 0x40u) && std::fpclassify(x) == FP_SUBNORMAL)
        return std::signbit(x) ? -T(0) : T(0);
    return x;
}

// p*q + r, rounded once when the kernel fuses and twice otherwise.
template <typename T>
T madd(const KernelShape& s, T p, T q, T r)
{
    // The two forms differ in the last bits. For float p = q = 1 + 2^-12 and r = -(1 + 2^-11), the
    // fused form gives 2^-24, while the plain one rounds that bit away in the product and gives 0.
    return s.fused ? fusedMulAdd(p, q, r) : p * q + r;
}

// p*q - r.
template <typename T>
T msub(const KernelShape& s, T p, T q, T r)
{
    // Negation is exact, so the fused form still rounds just once.
    return s.fused ? fusedMulAdd(p, q, -r) : p * q - r;
}

// t - p*q.
template <typename T>
T subProduct(const KernelShape& s, T t, T p, T q)
{
    return s.fused ? fusedMulAdd(-p, q, t) : t - p * q;
}

// Lanes combine in adjacent pairs, pairs of pairs and so on: (l0 + l1) + (l2 + l3) for four. A
// vector wider than 256 bits first adds its upper half onto its lower half, lane by lane.
template <typename T>
T combineLanes(const T* lane, unsigned count)
{
    // 32 bytes are 256 bits: sixteen floats fold to eight sums l0 + l8, l1 + l9 and so on, which
    // then combine in pairs. The count must be at least 1, or the halving below would not end.
    if (count * sizeof(T) > 32)
    {
        const unsigned half = count / 2;
        std::vector<T> folded(half);
        for (unsigned l = 0; l < half; ++l)
            folded[l] = lane[l] + lane[l + half];
        return combineLanes(folded.data(), half);
    }
    if (count == 1)
        return lane[0];
    const unsigned half = count / 2;
    return combineLanes(lane, half) + combineLanes(lane + half, count - half);
}

// A blocked reduction: K accumulators of L lanes, element i of the vector part goes to
// accumulator (i mod K*L) / L, lane i mod L; accumulators combine as ((A0 + A1) + A2) + ...
// step(acc, i) returns acc with element i added in. Returns the combined total and sets m.
template <typename T, class F>
T blocked(unsigned lanes, unsigned accumulators, unsigned n, unsigned& m, F step)
{
    // With 4 lanes, 2 accumulators and n = 21, the block is 8 and m becomes 16; element 13 lands
    // in slot 5, which is accumulator 1, lane 1. The caller must add elements 16 to 20. When n is
    // below one block, m is 0 and the total is +0.
    const unsigned block = lanes * accumulators;
    m = n / block * block;
    std::vector<T> acc(block, T(0));
    for (unsigned i = 0; i < m; ++i)
        acc[i % block] = step(acc[i % block], i);
    std::vector<T> lane(lanes);
    for (unsigned l = 0; l < lanes; ++l)
    {
        // Accumulators merge lane by lane before any lanes are added to each other; the reverse
        // order would round differently.
        lane[l] = acc[l];
        for (unsigned k = 1; k < accumulators; ++k)
            lane[l] = lane[l] + acc[k * lanes + l];
    }
    return combineLanes(lane.data(), lanes);
}

// ---------------------------------------------------------------------------------------------
// Reductions

template <typename T>
void mean(const KernelShape& s, const T* x, T* out, unsigned n)
{
    unsigned m;
    T total = blocked<T>(s.lanes<T>(), s.meanAccumulators[KernelShape::ix<T>], n, m,
                         [&](T acc, unsigned i) { return acc + x[i]; });
    // The remainder goes directly onto the combined total, unlike in sumSq and dotProduct, which
    // sum theirs apart. With n = 0 the division below is 0/0, a NaN.
    for (unsigned i = m; i < n; ++i)
        total = total + x[i];
    out[0] = total / T(n);
}

template <typename T>
void sumSq(const KernelShape& s, const T* x, T* out, unsigned n)
{
    unsigned m;
    const T total = blocked<T>(s.lanes<T>(), s.sumSqAccumulators[KernelShape::ix<T>], n, m,
                               [&](T acc, unsigned i) { return madd(s, x[i], x[i], acc); });
    // The remainder starts its own sum from zero and joins the total in a single last addition;
    // continuing from total would change the roundings.
    T r = T(0);
    for (unsigned i = m; i < n; ++i)
        r = madd(s, x[i], x[i], r);
    out[0] = total + r;
}

template <typename T>
void meanSq(const KernelShape& s, const T* x, T* out, unsigned n)
{
    sumSq(s, x, out, n);
    out[0] = out[0] / T(n);
}

template <typename T>
void dotProduct(const KernelShape& s, const T* a, const T* b, T* out, unsigned n)
{
    unsigned m;
    // Uses the wide lanes, which may exceed the kernel's own. With 16 float lanes and 2
    // accumulators, n = 40 puts 32 elements in blocks and 8 in the remainder.
    const T total = blocked<T>(s.wide<T>(), s.dotAccumulators[KernelShape::ix<T>], n, m,
                               [&](T acc, unsigned i) { return madd(s, a[i], b[i], acc); });
    T r = T(0);
    for (unsigned i = m; i < n; ++i)
        r = madd(s, a[i], b[i], r);
    out[0] = total + r;
}

// Both results round exactly as two separate dot products against c. The first is stored before
// the second is computed, so out1 must not overlap b or c.
template <typename T>
void dotProduct2(const KernelShape& s, const T* a, const T* b, const T* c, T* out1, T* out2, unsigned n)
{
    dotProduct(s, a, c, out1, n);
    dotProduct(s, b, c, out2, n);
}

// ---------------------------------------------------------------------------------------------
// Biquad cascade, sample by sample through every section.

template <typename T>
void biquad(const KernelShape& s, T* io, unsigned nFrames, const T* coeffs, T* state, unsigned nSections)
{
    for (unsigned t = 0; t < nFrames; ++t)
    {
        T x = io[t];
        for (unsigned k = 0; k < nSections; ++k)
        {
            // Six coefficients and two state values per section; c[3] is never read.
            const T* c = coeffs + 6 * k;
            T& s0 = state[2 * k];
            T& s1 = state[2 * k + 1];
            // Transposed direct form II. With c[0] = 1, c[4] = -0.5, the other coefficients 0 and
            // cleared state, the input 1, 0, 0 gives 1, 0.5, 0.25.
            const T y = madd(s, c[0], x, s0);
            // Must come before s1 is overwritten, since it needs the value left by the previous
            // sample.
            s0 = subProduct(s, madd(s, c[1], x, s1), c[4], y);
            // c[5] * y rounds on its own even in a fused kernel; c[2] * x is the product that
            // fuses.
            s1 = msub(s, c[2], x, c[5] * y);
            io[t] = y;
            x = y;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Element-wise

template <typename T>
void add(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

template <typename T>
void mul(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

template <typename T>
void div(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] / b[i];
}

template <typename T>
void svDiv(const KernelShape&, T num, const T* x, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = num / x[i];
}

template <typename T>
void vsDiv(const KernelShape&, const T* x, T den, T* out, unsigned n)
{
    // Divides each element, since multiplying by a precomputed 1 / den would round twice.
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] / den;
}

template <typename T>
void rec(const KernelShape&, const T* x, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = T(1) / x[i];
}

template <typename T>
void abs(const KernelShape&, const T* x, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = clearSign(x[i]);
}

template <typename T>
void neg(const KernelShape&, const T* x, T* out, unsigned n)
{
    // Flipping the bit turns +0 into -0, which subtracting from zero would not do.
    for (unsigned i = 0; i < n; ++i)
        out[i] = flipSign(x[i]);
}

template <typename T>
void copySign(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = withSignOf(a[i], b[i]);
}

template <typename T>
void floor(const KernelShape&, const T* x, T* out, unsigned n)
{
    // The operand step matters for a negative subnormal: its floor is -1 normally, but -0 with
    // denormals-are-zero on.
    for (unsigned i = 0; i < n; ++i)
        out[i] = std::floor(operand(x[i]));
}

template <typename T>
void frac(const KernelShape&, const T* x, T* out, unsigned n)
{
    // Truncation keeps the sign, so -2.75 gives -0.75. An infinity gives a NaN, from infinity
    // minus infinity.
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] - std::trunc(operand(x[i]));
}

template <typename T>
void max(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T p = operand(a[i]), q = operand(b[i]);
        // A false comparison selects q, as the SSE maximum does: a NaN on either side or two zeros
        // return the second operand, so (NaN, 1) gives 1 and (1, NaN) gives NaN.
        out[i] = p > q ? p : q;
    }
}

template <typename T>
void maxMag(const KernelShape&, const T* a, const T* b, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T p = operand(clearSign(a[i])), q = operand(clearSign(b[i]));
        // The result is the magnitude, without the original sign: -3 and 2 give 3.
        out[i] = p > q ? p : q;
    }
}

template <typename T>
void clip(const KernelShape&, const T* x, T lo, T hi, T* out, unsigned n)
{
    const T l = operand(lo), h = operand(hi);
    for (unsigned i = 0; i < n; ++i)
    {
        const T v = operand(x[i]);
        // A NaN input fails this comparison and becomes the lower bound. The upper bound is
        // applied last, so it wins if lo exceeds hi.
        const T t = v > l ? v : l;
        out[i] = t < h ? t : h;
    }
}

template <typename T>
void fill(const KernelShape&, T* out, T value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = value;
}

template <typename T>
void clr(const KernelShape&, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = fromBits<T>(0);
}

template <typename T>
void complexToReal(const KernelShape&, const T* z, T* re, T* im, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        re[i] = z[2 * i];
        im[i] = z[2 * i + 1];
    }
}

template <typename T>
void addMul(const KernelShape&, const T* a, const T* b, const T* c, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (a[i] + b[i]) * c[i];
}

template <typename T>
void mulMul(const KernelShape&, const T* a, const T* b, const T* c, T* out, unsigned n)
{
    // The grouping shows in overflow: float 1e30, 1e30, 1e-30 gives infinity because a * b
    // overflows first.
    for (unsigned i = 0; i < n; ++i)
        out[i] = (a[i] * b[i]) * c[i];
}

template <typename T>
void mulAdd(const KernelShape& s, const T* a, const T* b, const T* c, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = madd(s, a[i], b[i], c[i]);
}

template <typename T>
void mulSub(const KernelShape& s, const T* a, const T* b, const T* c, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = msub(s, a[i], b[i], c[i]);
}

// c*d rounds on its own; a*b is the product that fuses.
template <typename T>
void mulMulAdd(const KernelShape& s, const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = madd(s, a[i], b[i], c[i] * d[i]);
}

template <typename T>
void mulMulSub(const KernelShape& s, const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    // In a fused kernel equal products need not cancel: what remains is the rounding error of c *
    // d.
    for (unsigned i = 0; i < n; ++i)
        out[i] = msub(s, a[i], b[i], c[i] * d[i]);
}

template <typename T>
void crossfade(const KernelShape& s, const T* a, const T* b, const T* c, T* out, unsigned n)
{
    const unsigned block = s.crossfadeBlock[KernelShape::ix<T>];
    const unsigned m = n / block * block;
    for (unsigned i = 0; i < n; ++i)
    {
        const T x = a[i], y = b[i], w = c[i];
        // Both forms blend from y at w = 0 to x at w = 1 but round differently. With a block of 8
        // and n = 21, elements 0 to 15 use the first and 16 to 20 the second.
        out[i] = i < m ? subProduct(s, madd(s, x, w, y), y, w) : msub(s, w, x, w * y) + y;
    }
}

template <typename T>
void midSide(const KernelShape&, const T* a, const T* b, T* sum, T* diff, unsigned n, bool halve)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T x = a[i], y = b[i];
        // Halving follows the addition, so a sum that overflows stays infinite.
        sum[i] = halve ? (x + y) * T(0.5) : x + y;
        diff[i] = halve ? (x - y) * T(0.5) : x - y;
    }
}

template <typename T>
void signSplit(const KernelShape&, const T* x, T* pos, T* neg, unsigned n, bool negate)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T v = x[i];
        // -0 passes this test and keeps its sign in pos, while a NaN fails it and goes to neg.
        // With denormals-are-zero on, a negative subnormal compares equal to zero and also goes to
        // pos, unchanged.
        if (v >= T(0))
        {
            pos[i] = v;
            neg[i] = T(0);
        }
        else
        {
            pos[i] = T(0);
            neg[i] = negate ? flipSign(v) : v;
        }
    }
}

// T(a)*b truncated towards zero; a product outside the int range (or a NaN) gives INT_MIN.
template <typename T>
void mulInt(const KernelShape&, const int* a, const T* b, int* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T p = T(a[i]) * b[i];
        // Tested before the cast because converting an out-of-range value is undefined in C++. A
        // NaN fails both comparisons, and a product of exactly -2^31 fails the strict lower one
        // but yields INT_MIN all the same.
        const bool inRange = p > T(-2147483648.0) && p < T(2147483648.0);
        out[i] = inRange ? int(p) : INT_MIN;
    }
}

} // namespace qzv::test::model
