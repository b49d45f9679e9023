// Index sort, scalar-operand and subtract forms, table lookups, thresholds, triangle waves and
// complex arithmetic.

namespace QZV_KERNEL_NS {

// ---------------------------------------------------------------------------------------------
// Index sort

// values[p] against values[q] in the requested direction, NaNs after every number either way, and
// ties (equal values, both zeros, two NaNs) by index. That is a strict weak ordering whatever the
// values hold, which the bare comparison is not once a NaN appears (std::sort may then run past
// the array), and it fixes one permutation, the same in every kernel.
template <typename T, bool Ascending>
struct IndexOrder
{
    const T* values;
    bool operator()(int p, int q) const
    {
        const T a = values[p];
        const T b = values[q];
        const bool nanA = a != a;
        const bool nanB = b != b;
        if (nanA || nanB)
            return nanA == nanB ? p < q : nanB;
        if (Ascending ? a < b : a > b)
            return true;
        if (Ascending ? b < a : b > a)
            return false;
        return p < q;
    }
};

// In place: std::sort allocates nothing.
template <typename T>
inline void sortIndex(const T* values, int* idx, unsigned n, bool ascending)
{
    if (n == 0)
        return;
    for (unsigned k = 0; k < n; ++k)
        idx[k] = int(k);
    if (ascending)
        std::sort(idx, idx + n, IndexOrder<T, true>{values});
    else
        std::sort(idx, idx + n, IndexOrder<T, false>{values});
}

// ---------------------------------------------------------------------------------------------
// Element-wise with scalar operands: one formula for the vector part and the remainder.

template <typename T>
inline void subtract(const T* a, const T* b, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(a + i) - s.ld(b + i)); }, a, b, out);
}

template <typename T>
inline void addScalar(const T* x, T v, T* out, unsigned n)
{
    forEach<T, Config::template scalarAddVecs<T>>(n, [&](auto s, int i) { s.st(out + i, s.ld(x + i) + s.set1(v)); }, x, out);
}

template <typename T>
inline void mulScalar(const T* x, T v, T* out, unsigned n)
{
    forEachWide<T, Config::template scalarMulVecs<T>>(n, [&](auto s, int i) { s.st(out + i, s.ld(x + i) * s.set1(v)); }, x, out);
}

// Two's complement wrap-around: 128-bit integer vectors, Config::intVecs a step, then the
// remainder in unsigned arithmetic, where overflow is defined.
template <bool Multiply>
inline void scalarInts(const int* x, int v, int* out, unsigned n)
{
    constexpr unsigned K = Config::intVecs;
    const int m = wholeBlocks(n, VI4::lanes * K);
    const VI4 s = VI4::set1(v);
    auto run = [&](auto step) {
        for (int i = 0; i < m; i += int(VI4::lanes * K))
            for (unsigned k = 0; k < K; ++k)
            {
                const int at = i + int(k * VI4::lanes);
                const VI4 a = step.ld(x + at);
                step.st(out + at, Multiply ? a * s : a + s);
            }
    };
    if (allAligned(x, out)) run(Step<VI4, true>{});
    else run(Step<VI4, false>{});
    const uint32_t u = uint32_t(v);
    for (int i = m; i < int(n); ++i)
        out[i] = int(Multiply ? uint32_t(x[i]) * u : uint32_t(x[i]) + u);
}

template <typename T>
inline void mulScalarAdd(const T* a, T v, const T* b, T* out, unsigned n)
{
    forEach<T, Config::template scalarMulAddVecs<T>>(n, [&](auto s, int i) {
        s.st(out + i, mulAdd(s.ld(a + i), s.set1(v), s.ld(b + i)));
    }, a, b, out);
}

template <typename T>
inline void mulScalarAddScalar(const T* a, T v, T w, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, mulAdd(s.ld(a + i), s.set1(v), s.set1(w)));
    }, a, out);
}

// a*v + b*w: b*w is rounded on its own, a*v is the product that fuses.
template <typename T>
inline void mulScalarMulScalarAdd(const T* a, T v, const T* b, T w, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, mulAdd(s.ld(a + i), s.set1(v), s.ld(b + i) * s.set1(w)));
    }, a, b, out);
}

template <typename T>
inline void subMul(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    forEach<T, Config::productPairVecs>(n, [&](auto s, int i) {
        s.st(out + i, (s.ld(a + i) - s.ld(b + i)) * s.ld(c + i));
    }, a, b, c, out);
}

template <typename T>
inline void subMulScalar(const T* a, const T* b, T v, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, (s.ld(a + i) - s.ld(b + i)) * s.set1(v));
    }, a, b, out);
}

template <typename T>
inline void square(const T* x, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto v = s.ld(x + i);
        s.st(out + i, v * v);
    }, x, out);
}

// Pair by pair in rising index order. Whole vectors only when the two ranges are apart: where
// they overlap, an exchange must see the results of the earlier ones.
template <typename T>
inline void swapArrays(T* a, T* b, unsigned n)
{
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
    const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = uintptr_t(n) * sizeof(T);
    if (pa + bytes <= pb || pb + bytes <= pa)
    {
        forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
            const auto u = s.ld(a + i);
            const auto v = s.ld(b + i);
            s.st(a + i, v);
            s.st(b + i, u);
        }, a, b);
        return;
    }
    for (unsigned i = 0; i < n; ++i)
    {
        const T u = a[i];
        a[i] = b[i];
        b[i] = u;
    }
}

// ---------------------------------------------------------------------------------------------
// Table lookups. Whole blocks of tabiBlock elements compute positions, clamps and fractions as
// vectors, fetch the entries lane by lane and interpolate as vectors; the remainder tests each
// position in turn. The two parts interpolate with different formulas (last-bit differences
// inside the table) and send a NaN position to opposite ends of a clamped table.
//
// No entry outside 0 .. M - 1 is ever read: an empty table reads nothing and gives +0 everywhere;
// a converted index is clamped to the last entry whatever the conversion gave (a float hi above
// 2^24 + 1 is not exact); the entry after the last is never fetched.

// Per block: for each vector k of the block, the clamped position c[k] and fraction f[k], and the
// entries at its lanes' indices and the next ones (the index itself at the last entry).
template <class W>
struct TableBlock
{
    static constexpr unsigned B = Config::template tabiBlock<typename W::Elem>;
    static constexpr unsigned K = B / W::lanes;
    static_assert(B % W::lanes == 0 && B != 0, "block must be whole vectors");
    W c[K], f[K], t0[K], t1[K];

    void fetch(const typename W::Elem* table, unsigned last)
    {
        using T = typename W::Elem;
        // Vectors with a gather fetch both entries of every lane at once, clamped the same way.
        if constexpr (requires(W w) { gatherClamped(table, w, last, w, w); })
        {
            for (unsigned k = 0; k < K; ++k)
                gatherClamped(table, c[k], last, t0[k], t1[k]);
            return;
        }
        int j[B];
        T e0[B], e1[B];
        for (unsigned k = 0; k < K; ++k)
            truncToInts(c[k], j + k * W::lanes);
        for (unsigned e = 0; e < B; ++e)
        {
            // Out-of-range conversions give INT_MIN, which as unsigned is clamped as well.
            const unsigned at = std::min(unsigned(j[e]), last);
            e0[e] = table[at];
            e1[e] = table[at + unsigned(at < last)];
        }
        for (unsigned k = 0; k < K; ++k)
        {
            t0[k] = W::loadu(e0 + k * W::lanes);
            t1[k] = W::loadu(e1 + k * W::lanes);
        }
    }
};

// Runs block(step, i) over the whole blocks, aligned when x and out are (the table is read entry
// by entry, so its address does not matter); returns where the remainder starts.
template <typename T, class Block>
inline int tableBlocks(unsigned n, const T* x, T* out, Block&& block)
{
    using W = WV<T>;
    constexpr unsigned B = Config::template tabiBlock<T>;
    const int m = wholeBlocks(n, B);
    if (alignedFor<W>(x, out))
        for (int i = 0; i < m; i += int(B))
            block(Step<W, true>{}, i);
    else
        for (int i = 0; i < m; i += int(B))
            block(Step<W, false>{}, i);
    return m;
}

// The two-weight interpolation of the remainder at 0 <= q < hi. The index is clamped below the
// last entry like the blocks' indices, so no conversion result can send j + 1 past the end.
template <typename T>
inline T interpolateWeights(T q, const T* table, unsigned last)
{
    using W = S<T>;
    const unsigned j = std::min(unsigned(truncToInt(q)), last - 1);
    const W f = W{q} - truncX(W{q});
    return mulAdd(W{T(1)} - f, W{table[j]}, f * W{table[j + 1]}).v;
}

// Held at table[0] below position 0 and at table[M - 1] from M - 1 up.
template <typename T>
inline void tableLookup(const T* x, T scale, T offset, const T* table, unsigned M, T* out, unsigned n)
{
    if (M == 0)
    {
        std::fill(out, out + n, T(0));
        return;
    }
    const unsigned last = M - 1;
    const T hi = T(last);
    const int m = tableBlocks(n, x, out, [&](auto s, int i) {
        using W = typename decltype(s)::Vec;
        constexpr unsigned L = W::lanes;
        TableBlock<W> b;
        const W zero = W::zero();
        const W top = W::set1(hi);
        for (unsigned k = 0; k < TableBlock<W>::K; ++k)
        {
            // A NaN position fails q > 0 and lands on 0.
            const W q = mulAdd(s.ld(x + i + int(k * L)), W::set1(scale), W::set1(offset));
            b.c[k] = minX(maxX(q, zero), top);
            b.f[k] = b.c[k] - truncX(b.c[k]);
        }
        b.fetch(table, last);
        for (unsigned k = 0; k < TableBlock<W>::K; ++k)
        {
            const W inside = mulAdd(b.t1[k] - b.t0[k], b.f[k], b.t0[k]);
            s.st(out + i + int(k * L), select(cmpLt(b.c[k], top), b.t0[k], inside));
        }
    });
    for (int i = m; i < int(n); ++i)
    {
        const T q = mulAdd(S<T>{x[i]}, S<T>{scale}, S<T>{offset}).v;
        if (q < T(0))
            out[i] = table[0];
        else if (q < hi)
            out[i] = interpolateWeights(q, table, last);
        else
            out[i] = table[last]; // also a NaN position
    }
}

// Extrapolated along the first and the last segment outside the table. A one-entry table is
// constant (both slopes 0) and reads only its entry; an empty one reads nothing and gives +0.
template <typename T>
inline void tableLookupExtrapolated(const T* x, T scale, T offset, const T* table, unsigned M, T* out, unsigned n)
{
    if (M == 0)
    {
        std::fill(out, out + n, T(0));
        return;
    }
    const unsigned last = M - 1;
    const T hi = T(last);
    const T first = table[0];
    const T end = table[last];
    const T slopeLo = M >= 2 ? table[1] - first : T(0);
    const T slopeHi = M >= 2 ? end - table[last - 1] : T(0);
    const T inf = std::numeric_limits<T>::infinity();
    const int m = tableBlocks(n, x, out, [&](auto s, int i) {
        using W = typename decltype(s)::Vec;
        constexpr unsigned L = W::lanes;
        TableBlock<W> b;
        W q[TableBlock<W>::K], below[TableBlock<W>::K], above[TableBlock<W>::K];
        const W zero = W::zero();
        const W top = W::set1(hi);
        for (unsigned k = 0; k < TableBlock<W>::K; ++k)
        {
            q[k] = mulAdd(s.ld(x + i + int(k * L)), W::set1(scale), W::set1(offset));
            const W lo = maxX(q[k], zero);
            b.c[k] = minX(lo, top);
            below[k] = q[k] - lo;
            above[k] = q[k] - minX(q[k], top);
            b.f[k] = b.c[k] - truncX(b.c[k]);
        }
        b.fetch(table, last);
        const W sLo = W::set1(slopeLo);
        const W sHi = W::set1(slopeHi);
        for (unsigned k = 0; k < TableBlock<W>::K; ++k)
        {
            // Above the table the slope's product fuses, below it is rounded by itself; one
            // of the two is always an exact 0, so the order shows in no value.
            const W outside = mulAdd(above[k], sHi, below[k] * sLo) + b.t0[k];
            // At the last entry the interpolation term is 0.
            const W step = andBits(cmpLt(b.c[k], top), b.t1[k] - b.t0[k]);
            const W r = mulAdd(step, b.f[k], outside);
            // An infinite position would give inf - inf in below or above: it takes the line
            // through the end entries as the remainder computes it, so its result does not
            // depend on where it lies in the array.
            const W line = select(cmpLt(q[k], zero), mulAdd(q[k] - top, sHi, W::set1(end)),
                                  mulAdd(q[k], sLo, W::set1(first)));
            s.st(out + i + int(k * L), select(cmpGe(absBits(q[k]), W::set1(inf)), r, line));
        }
    });
    for (int i = m; i < int(n); ++i)
    {
        using W = S<T>;
        const T q = mulAdd(W{x[i]}, W{scale}, W{offset}).v;
        if (q < T(0))
            out[i] = mulAdd(W{q}, W{slopeLo}, W{first}).v;
        else if (q < hi)
            out[i] = interpolateWeights(q, table, last);
        else
            out[i] = mulAdd(W{q} - W{hi}, W{slopeHi}, W{end}).v; // also a NaN position
    }
}

// ---------------------------------------------------------------------------------------------
// Thresholds: compares and blends, no branches.

// x where t <= x, else t: an x equal to t comes back as x, a NaN x as t.
template <typename T>
inline void threshold(const T* x, T t, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto th = s.set1(t);
        s.st(out + i, select(cmpLe(th, s.ld(x + i)), th, s.ld(x + i)));
    }, x, out);
}

// c where x >= t, -c (the sign bit flipped) elsewhere, in every position: a NaN x or t gives -c.
template <typename T>
inline void threshSignedConst(const T* x, T t, T c, T* out, unsigned n)
{
    constexpr unsigned K = Config::template threshSignedConstBlock<T> / V<T>::lanes;
    static_assert(K != 0 && K * V<T>::lanes == Config::template threshSignedConstBlock<T>, "block must be whole vectors");
    forEach<T, K>(n, [&](auto s, int i) {
        const auto plus = s.set1(c);
        s.st(out + i, select(cmpGe(s.ld(x + i), s.set1(t)), negBits(plus), plus));
    }, x, out);
}

// max(abs(x), t) with the sign bit of x, in every position: t compared with its sign, a NaN x
// gives t with the sign of x, a zero x with t = -0 gives a zero with the sign of x.
template <typename T>
inline void signedThreshold(const T* x, T t, T* out, unsigned n)
{
    constexpr unsigned K = Config::template signedThresholdBlock<T> / V<T>::lanes;
    static_assert(K != 0 && K * V<T>::lanes == Config::template signedThresholdBlock<T>, "block must be whole vectors");
    forEach<T, K>(n, [&](auto s, int i) {
        const auto v = s.ld(x + i);
        s.st(out + i, copySignBits(maxX(absBits(v), s.set1(t)), v));
    }, x, out);
}

// ---------------------------------------------------------------------------------------------
// Triangle waves

// abs(r - y)*(a + a), r the integer nearest to y = x*b. Ties to even everywhere: a tie gives
// abs(r - y) = 0.5 whichever way it is broken, so ties away from zero would change nothing.
template <typename T>
inline void triangle(const T* x, T a, T b, T* out, unsigned n)
{
    const T twoA = a + a;
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto y = s.ld(x + i) * s.set1(b);
        s.st(out + i, absBits(roundEvenX(y) - y) * s.set1(twoA));
    }, x, out);
}

// abs(2*(x - r)), r the integer nearest to x, rounded to nearest (a tie gives 1 either way).
// Kernels whose Config says so take r = floor(x + 0.5) in whole blocks instead, which gives 1
// just below a half-integer; from 1/epsilon up every value is already an integer and x + 0.5 may
// round up to the next one, so there r = x and the wave stays within [0, 1].
template <typename T>
inline void triangleNorm(const T* x, T* out, unsigned n)
{
    constexpr unsigned K = Config::template triNormBlock<T> / V<T>::lanes;
    static_assert(K != 0 && K * V<T>::lanes == Config::template triNormBlock<T>, "block must be whole vectors");
    const T integral = T(1) / std::numeric_limits<T>::epsilon();
    forEach<T, K>(n, [&](auto s, int i) {
        const auto v = s.ld(x + i);
        if constexpr (isRemainder<decltype(s), T> || !Config::triNormHalfUpInBlocks)
        {
            const auto d = roundEvenX(v) - v;
            s.st(out + i, absBits(d + d));
        }
        else
        {
            const auto r = select(cmpGe(absBits(v), s.set1(integral)), floorX(v + s.set1(T(0.5))), v);
            const auto d = v - r;
            s.st(out + i, absBits(d + d));
        }
    }, x, out);
}

// ---------------------------------------------------------------------------------------------
// Complex arithmetic. The first product of each product pair is the one that fuses:
// (ar*br) - (ai*bi) and (ar*bi) + (ai*br) round ai*bi and ai*br on their own.

template <class W>
inline W productRe(W ar, W ai, W br, W bi)
{
    return mulSub(ar, br, ai * bi);
}

template <class W>
inline W productIm(W ar, W ai, W br, W bi)
{
    return mulAdd(ar, bi, ai * br);
}

// The remainder's accumulation, shared by every multiply-accumulate form:
// re = ((ar*br) + re) - (ai*bi), im = ((ar*bi) + (ai*br)) + im.
template <class W>
inline void accumulateInOrder(W ar, W ai, W br, W bi, W& re, W& im)
{
    re = subProduct(mulAdd(ar, br, re), ai, bi);
    im = productIm(ar, ai, br, bi) + im;
}

// The split vector parts' accumulation: re = (ar*br) + (re - (ai*bi)), im = (ar*bi) + ((ai*br) + im).
template <class W>
inline void accumulateNested(W ar, W ai, W br, W bi, W& re, W& im)
{
    re = mulAdd(ar, br, subProduct(re, ai, bi));
    im = mulAdd(ar, bi, mulAdd(ai, br, im));
}

// Interleaved values (re, im, re, im, ...) multiplied pair by pair within vectors, with no
// de-interleaving: R = the real parts doubled, Q = the imaginary parts doubled times the second
// operand's swapped pairs, then R·y - Q in the real places and R·y + Q in the imaginary ones.
// Place by place that is productRe and productIm.
template <class W>
inline W productPairs(W x, W y)
{
    const W q = dupImag(x) * swapPairs(y);
    if constexpr (Config::fused) return fmaSubAddPairs(dupReal(x), y, q);
    else return subAddPairs(dupReal(x) * y, q);
}

// Steps of interleaved values: as many complex values as a vector has lanes (two vectors of T) in
// the body, one value in the remainder. f.pairs(x, y, o) gives a vector of results from vectors of
// pairs of a, of b and of what out held; f.scalar(ar, ai, br, bi, re, im) one value, re and im
// holding out's value on entry. Out is read only when the operation accumulates into it.
template <bool Accumulate, typename T, class F>
inline void forEachComplex(unsigned n, const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* out, F&& f)
{
    forEach<T, 1>(n, [&](auto s, int i) {
        using W = typename decltype(s)::Vec;
        const T* pa = reinterpret_cast<const T*>(a + i);
        const T* pb = reinterpret_cast<const T*>(b + i);
        T* po = reinterpret_cast<T*>(out + i);
        const auto held = [&](const T* p) { return Accumulate ? s.ld(p) : W::zero(); };
        if constexpr (W::lanes == 1)
        {
            W re = held(po), im = held(po + 1);
            f.scalar(s.ld(pa), s.ld(pa + 1), s.ld(pb), s.ld(pb + 1), re, im);
            s.st(po, re);
            s.st(po + 1, im);
        }
        else
        {
            // Both halves of every input read before either is written: out may be a or b.
            const W x0 = s.ld(pa), x1 = s.ld(pa + W::lanes);
            const W y0 = s.ld(pb), y1 = s.ld(pb + W::lanes);
            const W o0 = held(po), o1 = held(po + W::lanes);
            s.st(po, f.pairs(x0, y0, o0));
            s.st(po + W::lanes, f.pairs(x1, y1, o1));
        }
    }, a, b, out);
}

template <typename T>
inline void complexAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto re = s.ld(aRe + i) + s.ld(bRe + i);
        const auto im = s.ld(aIm + i) + s.ld(bIm + i);
        s.st(outRe + i, re);
        s.st(outIm + i, im);
    }, aRe, aIm, bRe, bIm, outRe, outIm);
}

// Every element's four inputs are read before its outputs are written, so out may be a or b.
template <typename T>
inline void complexMul(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto ar = s.ld(aRe + i), ai = s.ld(aIm + i), br = s.ld(bRe + i), bi = s.ld(bIm + i);
        s.st(outRe + i, productRe(ar, ai, br, bi));
        s.st(outIm + i, productIm(ar, ai, br, bi));
    }, aRe, aIm, bRe, bIm, outRe, outIm);
}

template <typename T>
inline void complexMul(const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* out, unsigned n)
{
    struct
    {
        void scalar(S<T> ar, S<T> ai, S<T> br, S<T> bi, S<T>& re, S<T>& im) const
        {
            re = productRe(ar, ai, br, bi);
            im = productIm(ar, ai, br, bi);
        }
        V<T> pairs(V<T> x, V<T> y, V<T>) const { return productPairs(x, y); }
    } product;
    forEachComplex<false>(n, a, b, out, product);
}

// Whole steps add the finished product to io; the remainder adds io in between.
template <typename T>
inline void complexMulAdd(const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* io, unsigned n)
{
    static_assert(Config::template zvMulAddInterleavedBlock<T> == V<T>::lanes,
                  "a step of interleaved data is one vector's lanes of complex values");
    struct
    {
        void scalar(S<T> ar, S<T> ai, S<T> br, S<T> bi, S<T>& re, S<T>& im) const
        {
            accumulateInOrder(ar, ai, br, bi, re, im);
        }
        V<T> pairs(V<T> x, V<T> y, V<T> acc) const { return acc + productPairs(x, y); }
    } accumulate;
    forEachComplex<true>(n, a, b, io, accumulate);
}

template <typename T>
inline void complexMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* ioRe, T* ioIm, unsigned n)
{
    constexpr unsigned B = Config::template zvMulAddSplitBlock<T>;
    static_assert(B % WV<T>::lanes == 0 && B != 0, "block must be whole vectors");
    forEachWide<T, B / WV<T>::lanes>(n, [&](auto s, int i) {
        const auto ar = s.ld(aRe + i), ai = s.ld(aIm + i), br = s.ld(bRe + i), bi = s.ld(bIm + i);
        auto re = s.ld(ioRe + i);
        auto im = s.ld(ioIm + i);
        if constexpr (isRemainder<decltype(s), T>)
            accumulateInOrder(ar, ai, br, bi, re, im);
        else
            accumulateNested(ar, ai, br, bi, re, im);
        s.st(ioRe + i, re);
        s.st(ioIm + i, im);
    }, aRe, aIm, bRe, bIm, ioRe, ioIm);
}

// The packed bin 0 of complexMulAddSum: two real values, each term put right after the vector
// part's product as the facade's packed complexMulAdd does, from the accumulator's old bin 0.
// One term of it: re0 and im0 move on by the term's bin 0. Always inlined: left to itself the
// compiler calls it, which costs more than the term (sums of sixty terms run it sixty times a call).
template <typename T>
[[gnu::always_inline]] inline void packedBinZeroTerm(S<T> ar, S<T> ai, S<T> br, S<T> bi, bool nested, S<T>& re0, S<T>& im0)
{
    const T p = ai.v * bi.v;
    S<T> re = re0, im = im0;
    if (nested)
        accumulateNested(ar, ai, br, bi, re, im);
    else
        accumulateInOrder(ar, ai, br, bi, re, im);
    re0 = S<T>{re.v + p};
    im0 = S<T>{im0.v + p};
}

template <typename T>
inline void packedBinZero(const T* const* aRe, const T* const* aIm, const T* const* bRe, const T* const* bIm,
                          unsigned count, bool nested, S<T> re0, S<T> im0, T* ioRe, T* ioIm)
{
    for (unsigned j = 0; j < count; ++j)
        packedBinZeroTerm(S<T>{aRe[j][0]}, S<T>{aIm[j][0]}, S<T>{bRe[j][0]}, S<T>{bIm[j][0]}, nested, re0, im0);
    ioRe[0] = re0.v;
    ioIm[0] = im0.v;
}

// io (or zero) plus the sum of count products a[j]*b[j], one pass over io. Every element takes the
// same operations in the same order as count successive complexMulAdd calls over the same n, so the
// results are those calls' bits; the accumulator is read and written once instead of once a term.
// Packed: bin 0 holds two real values and is put right after each term, as the facade's packed
// form of complexMulAdd does: re += its kernel product + ai*bi, im += ai*bi.
template <typename T>
inline void complexMulAddSum(const T* const* aRe, const T* const* aIm, const T* const* bRe, const T* const* bIm,
                             unsigned count, T* ioRe, T* ioIm, unsigned n, bool fromZero, bool packed)
{
    constexpr unsigned B = Config::template zvMulAddSplitBlock<T>;
    using W = WV<T>;
    static_assert(B % W::lanes == 0 && B != 0, "block must be whole vectors");
    if (n == 0)
        return;
    const int m = wholeBlocks(n, B);
    S<T> re0{fromZero ? T(0) : ioRe[0]};
    S<T> im0{fromZero ? T(0) : ioIm[0]};
    // Up to four vectors per pass keep their sums in registers while the terms go by, so each
    // term's four pointers are read once a pass. Unaligned loads throughout: the terms come from
    // many arrays, and neither the loads nor the grouping change the results.
    auto pass = [&](auto s, int i, auto vectors) {
        constexpr unsigned U = decltype(vectors)::value;
        constexpr int L = int(decltype(s)::lanes);
        using R = decltype(s.ld(ioRe));
        R re[U], im[U];
        for (unsigned u = 0; u < U; ++u)
        {
            re[u] = fromZero ? s.set1(T(0)) : s.ld(ioRe + i + int(u) * L);
            im[u] = fromZero ? s.set1(T(0)) : s.ld(ioIm + i + int(u) * L);
        }
        for (unsigned j = 0; j < count; ++j)
        {
            const T* const pr = aRe[j] + i;
            const T* const pi = aIm[j] + i;
            const T* const qr = bRe[j] + i;
            const T* const qi = bIm[j] + i;
#pragma GCC unroll 4
            for (unsigned u = 0; u < U; ++u)
            {
                const int o = int(u) * L;
                const auto ar = s.ld(pr + o), ai = s.ld(pi + o), br = s.ld(qr + o), bi = s.ld(qi + o);
                // The terms are many arrays read in step, more streams than the processor's
                // prefetchers follow: ask for the next block of each while this one is summed, one
                // request per 64-byte line.
                if (U == 4 && !isRemainder<decltype(s), T> && (o * sizeof(T)) % 64 == 0)
                {
                    __builtin_prefetch(pr + o + 4 * L);
                    __builtin_prefetch(pi + o + 4 * L);
                    __builtin_prefetch(qr + o + 4 * L);
                    __builtin_prefetch(qi + o + 4 * L);
                }
                if constexpr (isRemainder<decltype(s), T>)
                    accumulateInOrder(ar, ai, br, bi, re[u], im[u]);
                else
                    accumulateNested(ar, ai, br, bi, re[u], im[u]);
            }
        }
        for (unsigned u = 0; u < U; ++u)
        {
            s.st(ioRe + i + int(u) * L, re[u]);
            s.st(ioIm + i + int(u) * L, im[u]);
        }
    };
    constexpr int L = int(W::lanes);
    int i = 0;
    for (; i + 4 * L <= m; i += 4 * L)
        pass(Step<W, false>{}, i, std::integral_constant<unsigned, 4>{});
    for (; i < m; i += L)
        pass(Step<W, false>{}, i, std::integral_constant<unsigned, 1>{});
    for (; i < int(n); ++i)
        pass(Step<S<T>, false>{}, i, std::integral_constant<unsigned, 1>{});
    if (packed)
        packedBinZero(aRe, aIm, bRe, bIm, count, m > 0, re0, im0, ioRe, ioIm);
}

// complexMulAddSum for two accumulators at once whose terms share their second factors:
// io0 += sum a0[j]*b[j], io1 += sum a1[j]*b[j], each with complexMulAddSum's bits. Each b vector
// is loaded once for both, which is most of a pass's loads when the terms stream from memory.
template <typename T>
inline void complexMulAddSum2(const T* const* a0Re, const T* const* a0Im, const T* const* a1Re, const T* const* a1Im,
                              const T* const* bRe, const T* const* bIm, unsigned count, T* io0Re, T* io0Im,
                              T* io1Re, T* io1Im, unsigned n, bool fromZero, bool packed)
{
    constexpr unsigned B = Config::template zvMulAddSplitBlock<T>;
    using W = WV<T>;
    static_assert(B % W::lanes == 0 && B != 0, "block must be whole vectors");
    if (n == 0)
        return;
    const int m = wholeBlocks(n, B);
    const T* const* aRe[2] = {a0Re, a1Re};
    const T* const* aIm[2] = {a0Im, a1Im};
    T* ioRe[2] = {io0Re, io1Re};
    T* ioIm[2] = {io0Im, io1Im};
    S<T> re0[2], im0[2];
    for (unsigned c = 0; c < 2; ++c)
    {
        re0[c] = S<T>{fromZero ? T(0) : ioRe[c][0]};
        im0[c] = S<T>{fromZero ? T(0) : ioIm[c][0]};
    }
    // Two vectors per accumulator and pass: eight sums in registers while the terms go by.
    auto pass = [&](auto s, int i, auto vectors) {
        constexpr unsigned U = decltype(vectors)::value;
        constexpr int L = int(decltype(s)::lanes);
        using R = decltype(s.ld(io0Re));
        R re[2][U], im[2][U];
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned u = 0; u < U; ++u)
            {
                re[c][u] = fromZero ? s.set1(T(0)) : s.ld(ioRe[c] + i + int(u) * L);
                im[c][u] = fromZero ? s.set1(T(0)) : s.ld(ioIm[c] + i + int(u) * L);
            }
        for (unsigned j = 0; j < count; ++j)
        {
            const T* const qr = bRe[j] + i;
            const T* const qi = bIm[j] + i;
            const T* const p0r = a0Re[j] + i;
            const T* const p0i = a0Im[j] + i;
            const T* const p1r = a1Re[j] + i;
            const T* const p1i = a1Im[j] + i;
#pragma GCC unroll 2
            for (unsigned u = 0; u < U; ++u)
            {
                const int o = int(u) * L;
                const auto br = s.ld(qr + o), bi = s.ld(qi + o);
                const auto a0r = s.ld(p0r + o), a0i = s.ld(p0i + o);
                const auto a1r = s.ld(p1r + o), a1i = s.ld(p1i + o);
                if (U == 2 && u == 0 && !isRemainder<decltype(s), T>)
                {
                    // Many arrays read in step, more streams than the prefetchers follow: the next
                    // pass's lines of each.
                    __builtin_prefetch(qr + 2 * L);
                    __builtin_prefetch(qi + 2 * L);
                    __builtin_prefetch(p0r + 2 * L);
                    __builtin_prefetch(p0i + 2 * L);
                    __builtin_prefetch(p1r + 2 * L);
                    __builtin_prefetch(p1i + 2 * L);
                }
                if constexpr (isRemainder<decltype(s), T>)
                {
                    accumulateInOrder(a0r, a0i, br, bi, re[0][u], im[0][u]);
                    accumulateInOrder(a1r, a1i, br, bi, re[1][u], im[1][u]);
                }
                else
                {
                    accumulateNested(a0r, a0i, br, bi, re[0][u], im[0][u]);
                    accumulateNested(a1r, a1i, br, bi, re[1][u], im[1][u]);
                }
            }
        }
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned u = 0; u < U; ++u)
            {
                s.st(ioRe[c] + i + int(u) * L, re[c][u]);
                s.st(ioIm[c] + i + int(u) * L, im[c][u]);
            }
    };
    constexpr int L = int(W::lanes);
    int i = 0;
    for (; i + 2 * L <= m; i += 2 * L)
        pass(Step<W, false>{}, i, std::integral_constant<unsigned, 2>{});
    for (; i < m; i += L)
        pass(Step<W, false>{}, i, std::integral_constant<unsigned, 1>{});
    for (; i < int(n); ++i)
        pass(Step<S<T>, false>{}, i, std::integral_constant<unsigned, 1>{});
    if (packed)
        for (unsigned c = 0; c < 2; ++c)
            packedBinZero(aRe[c], aIm[c], bRe, bIm, count, m > 0, re0[c], im0[c], ioRe[c], ioIm[c]);
}

// complexMulAddSum for two channels of several blocks at once, the terms laid out as a convolver
// keeps its spectra: term j's second factor b[j] (real parts, then imaginary parts `stride`
// further) and its first factor for block k, x[k][j] (channel 0's real and imaginary parts, then
// channel 1's, `stride` apart). io: block 0's re0, im0, re1, im1, then block 1's, and so on. Each
// of the 4 x blocks sums has complexMulAddSum's bits; each b vector is loaded once for the blocks
// of a group, and the groups of a pass run one after the other over the same vectors of the
// terms, which the first left in the nearest cache. A group's sums stay in registers while the
// terms go by: four blocks (sixteen sums) where the register file holds them beside the terms
// (512-bit kernels, 32 registers), two elsewhere; two vectors per sum where the 512-bit file
// holds eight sums of a group of two, one elsewhere.
template <typename T>
inline void complexMulAddSumSlots(const T* const* const* x, unsigned blocks, const T* const* b, unsigned count,
                                  unsigned stride, T* const* io, unsigned n, bool fromZero, bool packed)
{
    constexpr unsigned B = Config::template zvMulAddSplitBlock<T>;
    using W = WV<T>;
    static_assert(B % W::lanes == 0 && B != 0, "block must be whole vectors");
    constexpr bool wideFile = sizeof(W) >= 64;
    constexpr unsigned G = wideFile ? 4 : 2; // blocks a group
    // At most this many blocks a call keep their sums' old bin 0 aside; more go in pieces.
    constexpr unsigned kMostBlocks = 8;
    if (n == 0 || blocks == 0)
        return;
    if (blocks > kMostBlocks)
    {
        complexMulAddSumSlots(x, kMostBlocks, b, count, stride, io, n, fromZero, packed);
        complexMulAddSumSlots(x + kMostBlocks, blocks - kMostBlocks, b, count, stride, io + 4 * kMostBlocks, n,
                              fromZero, packed);
        return;
    }
    const int m = wholeBlocks(n, B);
    // Each sum's old bin 0, real and imaginary, sum 2k + c for block k's channel c.
    S<T> oldBinZero[4 * kMostBlocks];
    if (packed)
        for (unsigned q = 0; q < 2 * blocks; ++q)
        {
            oldBinZero[2 * q] = S<T>{fromZero ? T(0) : io[2 * q][0]};
            oldBinZero[2 * q + 1] = S<T>{fromZero ? T(0) : io[2 * q + 1][0]};
        }
    const size_t s1 = stride, s2 = 2 * size_t(stride), s3 = 3 * size_t(stride);
    // The youngest block's first factors are the ones a convolver's sum reaches first (the older
    // blocks' are the youngest's of the terms before): the lines to ask for ahead.
    const T* const* const young = x[blocks - 1];
    // Sums kb .. kb + g - 1 over the U vectors from i.
    auto pass = [&](auto s, int i, auto vectors, auto group, unsigned kb) {
        constexpr unsigned U = decltype(vectors)::value;
        constexpr unsigned g = decltype(group)::value;
        constexpr int L = int(decltype(s)::lanes);
        using R = decltype(s.ld(b[0]));
        R re[2 * g][U], im[2 * g][U];
        for (unsigned q = 0; q < 2 * g; ++q)
            for (unsigned u = 0; u < U; ++u)
            {
                re[q][u] = fromZero ? s.set1(T(0)) : s.ld(io[4 * kb + 2 * q] + i + int(u) * L);
                im[q][u] = fromZero ? s.set1(T(0)) : s.ld(io[4 * kb + 2 * q + 1] + i + int(u) * L);
            }
        const T* const* rows[g];
        for (unsigned k = 0; k < g; ++k)
            rows[k] = x[kb + k];
        for (unsigned j = 0; j < count; ++j)
        {
            const T* const q = b[j] + i;
            if (!isRemainder<decltype(s), T> && kb == 0)
            {
                // Many arrays read in step, more streams than the prefetchers follow: the next
                // pass's first line of b and of the youngest block's.
                const T* const r = young[j] + i;
                __builtin_prefetch(q + U * L);
                __builtin_prefetch(q + s1 + U * L);
                __builtin_prefetch(r + U * L);
                __builtin_prefetch(r + s1 + U * L);
                __builtin_prefetch(r + s2 + U * L);
                __builtin_prefetch(r + s3 + U * L);
            }
#pragma GCC unroll 2
            for (unsigned u = 0; u < U; ++u)
            {
                const int o = int(u) * L;
                const auto br = s.ld(q + o), bi = s.ld(q + s1 + o);
                // Each pair of factors loaded where it is used: the sums, b and one pair fit the
                // register file without spilling.
                auto add = [&](const T* a, unsigned sum) {
                    const auto ar = s.ld(a + o), ai = s.ld(a + s1 + o);
                    if constexpr (isRemainder<decltype(s), T>)
                        accumulateInOrder(ar, ai, br, bi, re[sum][u], im[sum][u]);
                    else
                        accumulateNested(ar, ai, br, bi, re[sum][u], im[sum][u]);
                };
#pragma GCC unroll 4
                for (unsigned k = 0; k < g; ++k)
                {
                    const T* const p = rows[k][j] + i;
                    add(p, 2 * k);
                    add(p + s2, 2 * k + 1);
                }
            }
        }
        for (unsigned q = 0; q < 2 * g; ++q)
            for (unsigned u = 0; u < U; ++u)
            {
                s.st(io[4 * kb + 2 * q] + i + int(u) * L, re[q][u]);
                s.st(io[4 * kb + 2 * q + 1] + i + int(u) * L, im[q][u]);
            }
    };
    // Every group over the same vectors, the first group's blocks from 0.
    auto groups = [&](auto s, int i, auto vectors) {
        for (unsigned kb = 0; kb < blocks; kb += G)
        {
            const unsigned left = blocks - kb;
            if (left >= G)
                pass(s, i, vectors, std::integral_constant<unsigned, G>{}, kb);
            else if constexpr (G > 2)
            {
                if (left == 3)
                    pass(s, i, vectors, std::integral_constant<unsigned, 3>{}, kb);
                else if (left == 2)
                    pass(s, i, vectors, std::integral_constant<unsigned, 2>{}, kb);
                else
                    pass(s, i, vectors, std::integral_constant<unsigned, 1>{}, kb);
            }
            else
                pass(s, i, vectors, std::integral_constant<unsigned, 1>{}, kb);
        }
    };
    constexpr int L = int(W::lanes);
    // Two vectors a sum where a group's sums take half the wide register file.
    [[maybe_unused]] const bool two = blocks <= 2;
    int i = 0;
    if constexpr (wideFile)
        if (two)
            for (; i + 2 * L <= m; i += 2 * L)
                groups(Step<W, false>{}, i, std::integral_constant<unsigned, 2>{});
    for (; i < m; i += L)
        groups(Step<W, false>{}, i, std::integral_constant<unsigned, 1>{});
    for (; i < int(n); ++i)
        groups(Step<S<T>, false>{}, i, std::integral_constant<unsigned, 1>{});
    if (!packed)
        return;
    // The packed bin 0 of each sum, as packedBinZero puts it, from the accumulators' old bin 0
    // (the passes above wrote bin 0 too: their value there is replaced).
    const bool nested = m > 0;
    for (unsigned k = 0; k < blocks; ++k)
        for (unsigned c = 0; c < 2; ++c)
        {
            T* const ioRe = io[4 * k + 2 * c];
            T* const ioIm = io[4 * k + 2 * c + 1];
            S<T> r0 = oldBinZero[2 * (2 * k + c)], i0 = oldBinZero[2 * (2 * k + c) + 1];
            const size_t at = c != 0 ? s2 : 0;
            for (unsigned j = 0; j < count; ++j)
            {
                const T* const a = x[k][j] + at;
                packedBinZeroTerm(S<T>{a[0]}, S<T>{a[s1]}, S<T>{b[j][0]}, S<T>{b[j][s1]}, nested, r0, i0);
            }
            ioRe[0] = r0.v;
            ioIm[0] = i0.v;
        }
}

// o1 += a*c and o2 += b*c in one pass over c. The remainder stores o1 before it reads b and c for
// o2, which is why no output may be an input.
template <typename T>
inline void complexMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe, const T* cIm,
                           T* o1Re, T* o1Im, T* o2Re, T* o2Im, unsigned n)
{
    constexpr unsigned B = Config::template zvMulAdd2Block<T>;
    static_assert(B % WV<T>::lanes == 0 && B != 0, "block must be whole vectors");
    forEachWide<T, B / WV<T>::lanes>(n, [&](auto s, int i) {
        auto accumulate = [&](const T* xRe, const T* xIm, T* oRe, T* oIm) {
            const auto xr = s.ld(xRe + i), xi = s.ld(xIm + i), cr = s.ld(cRe + i), ci = s.ld(cIm + i);
            auto re = s.ld(oRe + i);
            auto im = s.ld(oIm + i);
            if constexpr (isRemainder<decltype(s), T>)
                accumulateInOrder(xr, xi, cr, ci, re, im);
            else
                accumulateNested(xr, xi, cr, ci, re, im);
            s.st(oRe + i, re);
            s.st(oIm + i, im);
        };
        accumulate(aRe, aIm, o1Re, o1Im);
        accumulate(bRe, bIm, o2Re, o2Im);
    }, aRe, aIm, bRe, bIm, cRe, cIm, o1Re, o1Im, o2Re, o2Im);
}

} // namespace QZV_KERNEL_NS

void QZV_KERNEL_CLASS::vSortIndex(const float* values, int* idx, unsigned n, bool ascending) const
{
    QZV_KERNEL_NS::sortIndex(values, idx, n, ascending);
}

void QZV_KERNEL_CLASS::vSortIndex(const double* values, int* idx, unsigned n, bool ascending) const
{
    QZV_KERNEL_NS::sortIndex(values, idx, n, ascending);
}

void QZV_KERNEL_CLASS::vSub(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::subtract(a, b, out, n);
}

void QZV_KERNEL_CLASS::vSub(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::subtract(a, b, out, n);
}

void QZV_KERNEL_CLASS::vsAdd(const float* x, float s, float* out, unsigned n) const
{
    QZV_KERNEL_NS::addScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsAdd(const double* x, double s, double* out, unsigned n) const
{
    QZV_KERNEL_NS::addScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsAdd(const int* x, int s, int* out, unsigned n) const
{
    QZV_KERNEL_NS::scalarInts<false>(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsMul(const float* x, float s, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsMul(const double* x, double s, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsMul(const int* x, int s, int* out, unsigned n) const
{
    QZV_KERNEL_NS::scalarInts<true>(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarAdd(a, s, b, out, n);
}

void QZV_KERNEL_CLASS::vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarAdd(a, s, b, out, n);
}

void QZV_KERNEL_CLASS::vsMulsAdd(const float* a, float s, float t, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarAddScalar(a, s, t, out, n);
}

void QZV_KERNEL_CLASS::vsMulsAdd(const double* a, double s, double t, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarAddScalar(a, s, t, out, n);
}

void QZV_KERNEL_CLASS::vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarMulScalarAdd(a, s, b, t, out, n);
}

void QZV_KERNEL_CLASS::vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulScalarMulScalarAdd(a, s, b, t, out, n);
}

void QZV_KERNEL_CLASS::vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::subMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::subMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vSubsMul(const float* a, const float* b, float s, float* out, unsigned n) const
{
    QZV_KERNEL_NS::subMulScalar(a, b, s, out, n);
}

void QZV_KERNEL_CLASS::vSubsMul(const double* a, const double* b, double s, double* out, unsigned n) const
{
    QZV_KERNEL_NS::subMulScalar(a, b, s, out, n);
}

void QZV_KERNEL_CLASS::vSq(float* io, unsigned n) const
{
    QZV_KERNEL_NS::square(io, io, n);
}

void QZV_KERNEL_CLASS::vSq(double* io, unsigned n) const
{
    QZV_KERNEL_NS::square(io, io, n);
}

void QZV_KERNEL_CLASS::vSq(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::square(x, out, n);
}

void QZV_KERNEL_CLASS::vSq(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::square(x, out, n);
}

void QZV_KERNEL_CLASS::vSwap(float* a, float* b, unsigned n) const
{
    QZV_KERNEL_NS::swapArrays(a, b, n);
}

void QZV_KERNEL_CLASS::vSwap(double* a, double* b, unsigned n) const
{
    QZV_KERNEL_NS::swapArrays(a, b, n);
}

void QZV_KERNEL_CLASS::vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out, unsigned n) const
{
    QZV_KERNEL_NS::tableLookup(x, scale, offset, table, tableLength, out, n);
}

void QZV_KERNEL_CLASS::vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out, unsigned n) const
{
    QZV_KERNEL_NS::tableLookup(x, scale, offset, table, tableLength, out, n);
}

void QZV_KERNEL_CLASS::vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out, unsigned n) const
{
    QZV_KERNEL_NS::tableLookupExtrapolated(x, scale, offset, table, tableLength, out, n);
}

void QZV_KERNEL_CLASS::vTabiExtrp(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out, unsigned n) const
{
    QZV_KERNEL_NS::tableLookupExtrapolated(x, scale, offset, table, tableLength, out, n);
}

void QZV_KERNEL_CLASS::vThreshold(const float* x, float t, float* out, unsigned n) const
{
    QZV_KERNEL_NS::threshold(x, t, out, n);
}

void QZV_KERNEL_CLASS::vThreshold(const double* x, double t, double* out, unsigned n) const
{
    QZV_KERNEL_NS::threshold(x, t, out, n);
}

void QZV_KERNEL_CLASS::vThreshSignedConst(const float* x, float t, float c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::threshSignedConst(x, t, c, out, n);
}

void QZV_KERNEL_CLASS::vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::threshSignedConst(x, t, c, out, n);
}

void QZV_KERNEL_CLASS::vSignedThreshold(const float* x, float t, float* out, unsigned n) const
{
    QZV_KERNEL_NS::signedThreshold(x, t, out, n);
}

void QZV_KERNEL_CLASS::vSignedThreshold(const double* x, double t, double* out, unsigned n) const
{
    QZV_KERNEL_NS::signedThreshold(x, t, out, n);
}

void QZV_KERNEL_CLASS::vTri(const float* x, float a, float b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::triangle(x, a, b, out, n);
}

void QZV_KERNEL_CLASS::vTri(const double* x, double a, double b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::triangle(x, a, b, out, n);
}

void QZV_KERNEL_CLASS::vTriNorm(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::triangleNorm(x, out, n);
}

void QZV_KERNEL_CLASS::vTriNorm(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::triangleNorm(x, out, n);
}

void QZV_KERNEL_CLASS::zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm, unsigned n) const
{
    QZV_KERNEL_NS::complexAdd(aRe, aIm, bRe, bIm, outRe, outIm, n);
}

void QZV_KERNEL_CLASS::zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe, double* outIm, unsigned n) const
{
    QZV_KERNEL_NS::complexAdd(aRe, aIm, bRe, bIm, outRe, outIm, n);
}

void QZV_KERNEL_CLASS::zvMul(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* out, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(a, b, out, n);
}

void QZV_KERNEL_CLASS::zvMul(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* out, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(a, b, out, n);
}

void QZV_KERNEL_CLASS::zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b, const QZVSplitComplex<float>* out, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(a->realp, a->imagp, b->realp, b->imagp, out->realp, out->imagp, n);
}

void QZV_KERNEL_CLASS::zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b, const QZVSplitComplex<double>* out, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(a->realp, a->imagp, b->realp, b->imagp, out->realp, out->imagp, n);
}

void QZV_KERNEL_CLASS::zvMul(QZVSplitComplex<float>* io, const QZVSplitComplex<float>* b, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(io->realp, io->imagp, b->realp, b->imagp, io->realp, io->imagp, n);
}

void QZV_KERNEL_CLASS::zvMul(QZVSplitComplex<double>* io, const QZVSplitComplex<double>* b, unsigned n) const
{
    QZV_KERNEL_NS::complexMul(io->realp, io->imagp, b->realp, b->imagp, io->realp, io->imagp, n);
}

void QZV_KERNEL_CLASS::zvMulAdd(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* io, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd(a, b, io, n);
}

void QZV_KERNEL_CLASS::zvMulAdd(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* io, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd(a, b, io, n);
}

void QZV_KERNEL_CLASS::zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* ioRe, float* ioIm, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd(aRe, aIm, bRe, bIm, ioRe, ioIm, n);
}

void QZV_KERNEL_CLASS::zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* ioRe, double* ioIm, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd(aRe, aIm, bRe, bIm, ioRe, ioIm, n);
}

void QZV_KERNEL_CLASS::zvMulAddSum(const float* const* aRe, const float* const* aIm, const float* const* bRe,
                                   const float* const* bIm, unsigned count, float* ioRe, float* ioIm, unsigned n,
                                   bool fromZero, bool packed) const
{
    QZV_KERNEL_NS::complexMulAddSum(aRe, aIm, bRe, bIm, count, ioRe, ioIm, n, fromZero, packed);
}

void QZV_KERNEL_CLASS::zvMulAddSum(const double* const* aRe, const double* const* aIm, const double* const* bRe,
                                   const double* const* bIm, unsigned count, double* ioRe, double* ioIm, unsigned n,
                                   bool fromZero, bool packed) const
{
    QZV_KERNEL_NS::complexMulAddSum(aRe, aIm, bRe, bIm, count, ioRe, ioIm, n, fromZero, packed);
}

void QZV_KERNEL_CLASS::zvMulAddSum2(const float* const* a0Re, const float* const* a0Im, const float* const* a1Re,
                                    const float* const* a1Im, const float* const* bRe, const float* const* bIm,
                                    unsigned count, float* io0Re, float* io0Im, float* io1Re, float* io1Im,
                                    unsigned n, bool fromZero, bool packed) const
{
    QZV_KERNEL_NS::complexMulAddSum2(a0Re, a0Im, a1Re, a1Im, bRe, bIm, count, io0Re, io0Im, io1Re, io1Im, n, fromZero,
                                     packed);
}

void QZV_KERNEL_CLASS::zvMulAddSumSlots(const float* const* const* x, unsigned blocks, const float* const* b,
                                        unsigned count, unsigned stride, float* const* io, unsigned n, bool fromZero,
                                        bool packed) const
{
    QZV_KERNEL_NS::complexMulAddSumSlots(x, blocks, b, count, stride, io, n, fromZero, packed);
}

void QZV_KERNEL_CLASS::zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* cRe, const float* cIm, float* o1Re, float* o1Im, float* o2Re, float* o2Im, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd2(aRe, aIm, bRe, bIm, cRe, cIm, o1Re, o1Im, o2Re, o2Im, n);
}

void QZV_KERNEL_CLASS::zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* cRe, const double* cIm, double* o1Re, double* o1Im, double* o2Re, double* o2Im, unsigned n) const
{
    QZV_KERNEL_NS::complexMulAdd2(aRe, aIm, bRe, bIm, cRe, cIm, o1Re, o1Im, o2Re, o2Im, n);
}
