// Biquad cascade, reductions and element-wise arithmetic.

namespace QZV_KERNEL_NS {

// ---------------------------------------------------------------------------------------------
// Multiply-add shapes beyond Frame.h's a*b + c and a*b - c.

// t - b*c with the product as the part that fuses (the separately rounded form subtracts).
template <class W>
inline W subProduct(W t, W b, W c)
{
    if constexpr (Config::fused) return mulAdd(negBits(b), c, t);
    else return t - b * c;
}

// True when a formula runs on the scalar remainder rather than on whole vectors.
template <class Step, typename T>
constexpr bool isRemainder = std::is_same_v<typename Step::Vec, S<T>>;

// ---------------------------------------------------------------------------------------------
// Element-wise arithmetic: one formula for the vector part and the remainder.

template <typename T>
inline void addInPlace(const T* x, T* io, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(io + i, s.ld(x + i) + s.ld(io + i)); }, x, io);
}

template <typename T>
inline void add(const T* a, const T* b, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(a + i) + s.ld(b + i)); }, a, b, out);
}

template <typename T>
inline void mulInPlace(const T* x, T* io, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(io + i, s.ld(x + i) * s.ld(io + i)); }, x, io);
}

template <typename T>
inline void mul(const T* a, const T* b, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(a + i) * s.ld(b + i)); }, a, b, out);
}

template <typename T>
inline void div(const T* a, const T* b, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(a + i) / s.ld(b + i)); }, a, b, out);
}

template <typename T>
inline void scalarDiv(T num, const T* x, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.set1(num) / s.ld(x + i)); }, x, out);
}

// A true division by den: multiplying by 1/den would round twice.
template <typename T>
inline void divScalar(const T* x, T den, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(x + i) / s.set1(den)); }, x, out);
}

template <typename T>
inline void reciprocal(const T* x, T* out, unsigned n)
{
    scalarDiv(T(1), x, out, n);
}

// Sign operations touch the sign bit alone, so zeros, infinities, NaNs and subnormals pass
// through whatever the control word says.
template <typename T>
inline void absolute(const T* x, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, absBits(s.ld(x + i))); }, x, out);
}

template <typename T>
inline void negate(const T* x, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, negBits(s.ld(x + i))); }, x, out);
}

template <typename T>
inline void copySign(const T* a, const T* b, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, copySignBits(s.ld(a + i), s.ld(b + i))); }, a, b, out);
}

// Round-to-integral, never a conversion to integers: exact for every finite value.
template <typename T>
inline void floorOf(const T* x, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, floorX(s.ld(x + i))); }, x, out);
}

template <typename T>
inline void fraction(const T* x, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        const auto v = s.ld(x + i);
        s.st(out + i, v - truncX(v));
    }, x, out);
}

// The x86 max/min operand order is the contract: a NaN or a tie selects the second operand.
template <typename T>
inline void maximum(const T* a, const T* b, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, maxX(s.ld(a + i), s.ld(b + i))); }, a, b, out);
}

template <typename T>
inline void maxMagnitude(const T* a, const T* b, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, maxX(absBits(s.ld(a + i)), absBits(s.ld(b + i))));
    }, a, b, out);
}

template <typename T>
inline void clip(const T* x, T lo, T hi, T* out, unsigned n)
{
    forEach<T, Config::clipVecs>(n, [&](auto s, int i) {
        s.st(out + i, minX(maxX(s.ld(x + i), s.set1(lo)), s.set1(hi)));
    }, x, out);
}

template <typename T>
inline void fill(T* out, T value, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.set1(value)); }, out);
}

template <typename T>
inline void clear(T* out, unsigned n)
{
    if (n != 0)
        std::memset(out, 0, size_t(n) * sizeof(T));
}

template <typename T>
inline void addMul(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    forEachWide<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, (s.ld(a + i) + s.ld(b + i)) * s.ld(c + i));
    }, a, b, c, out);
}

template <typename T>
inline void mulMul(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    forEach<T, Config::productPairVecs>(n, [&](auto s, int i) {
        s.st(out + i, (s.ld(a + i) * s.ld(b + i)) * s.ld(c + i));
    }, a, b, c, out);
}

template <typename T>
inline void mulAddArrays(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, mulAdd(s.ld(a + i), s.ld(b + i), s.ld(c + i)));
    }, a, b, c, out);
}

// A plain forward loop: each result is stored before the next element is read, so an out that
// overlaps an input at another offset sees the results already written.
template <typename T>
inline void mulSubArrays(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    forEachElement<T>(n, [&](auto s, int i) { s.st(out + i, mulSub(s.ld(a + i), s.ld(b + i), s.ld(c + i))); });
}

// a*b + c*d and a*b - c*d: c*d is rounded on its own, a*b is the product that fuses.
template <typename T>
inline void mulMulAdd(const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) {
        s.st(out + i, mulAdd(s.ld(a + i), s.ld(b + i), s.ld(c + i) * s.ld(d + i)));
    }, a, b, c, d, out);
}

// A plain forward loop, as mulSubArrays.
template <typename T>
inline void mulMulSub(const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    forEachElement<T>(n, [&](auto s, int i) {
        s.st(out + i, mulSub(s.ld(a + i), s.ld(b + i), s.ld(c + i) * s.ld(d + i)));
    });
}

// Sum and difference are formed before halving, so a mid/side round trip stays exact where the
// operands allow. Both inputs are read before either output is written: either output may be
// either input.
template <typename T, bool Halve>
inline void midSideWith(const T* a, const T* b, T* sum, T* diff, unsigned n)
{
    forEachWide<T, Config::midSideVecs>(n, [&](auto s, int i) {
        const auto x = s.ld(a + i);
        const auto y = s.ld(b + i);
        auto p = x + y;
        auto q = x - y;
        if constexpr (Halve)
        {
            p = p * s.set1(T(0.5));
            q = q * s.set1(T(0.5));
        }
        s.st(sum + i, p);
        s.st(diff + i, q);
    }, a, b, sum, diff);
}

template <typename T>
inline void midSide(const T* a, const T* b, T* sum, T* diff, unsigned n, bool halve)
{
    if (halve) midSideWith<T, true>(a, b, sum, diff, n);
    else midSideWith<T, false>(a, b, sum, diff, n);
}

// x >= 0 (which takes -0 and +inf, and rejects NaN) goes to pos, everything else to neg; the
// other output gets +0. Masks, not branches, so the vector part runs straight through.
template <typename T, bool Negate>
inline void signSplitWith(const T* x, T* pos, T* neg, unsigned n)
{
    forEach<T, Config::signSplitVecs>(n, [&](auto s, int i) {
        using W = typename decltype(s)::Vec;
        const W v = s.ld(x + i);
        const W zero = W::zero();
        const W nonNegative = cmpGe(v, zero);
        W below = v;
        if constexpr (Negate) below = negBits(v);
        s.st(pos + i, select(nonNegative, zero, v));
        s.st(neg + i, select(nonNegative, below, zero));
    }, x, pos, neg);
}

template <typename T>
inline void signSplit(const T* x, T* pos, T* neg, unsigned n, bool negateNeg)
{
    if (negateNeg) signSplitWith<T, true>(x, pos, neg, n);
    else signSplitWith<T, false>(x, pos, neg, n);
}

// out = b + c*(a - b) in two orders fixed by position: ((a*c) + b) - (b*c) over whole blocks of
// crossfadeBlock elements, ((c*a) - (c*b)) + b for the rest. Callers run it in place on a or b.
template <typename T>
inline void crossfade(const T* a, const T* b, const T* c, T* out, unsigned n)
{
    constexpr unsigned L = V<T>::lanes;
    static_assert(Config::template crossfadeBlock<T> % L == 0, "crossfade block must be whole vectors");
    forEach<T, Config::template crossfadeBlock<T> / L>(n, [&](auto s, int i) {
        const auto x = s.ld(a + i);
        const auto y = s.ld(b + i);
        const auto w = s.ld(c + i);
        if constexpr (isRemainder<decltype(s), T>)
            s.st(out + i, mulSub(w, x, w * y) + y);
        else
            s.st(out + i, subProduct(mulAdd(x, w, y), y, w));
    }, a, b, c, out);
}

// Copies only; kept as element loops since a lane shuffle would be the only vector gain.
template <typename T>
inline void deinterleave(const T* z, T* re, T* im, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        re[i] = z[2 * size_t(i)];
        im[i] = z[2 * size_t(i) + 1];
    }
}

template <typename T>
inline void deinterleave(const QZVComplex<T>* z, T* re, T* im, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        re[i] = z[i].re;
        im[i] = z[i].im;
    }
}

// The product in T, truncated by the processor's conversion: out of range (and NaN) gives the
// integer-indefinite value INT_MIN rather than the undefined behaviour of a C++ cast.
template <typename T>
inline void mulInts(const int* a, const T* b, int* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = truncToInt(T(a[i]) * b[i]);
}

// ---------------------------------------------------------------------------------------------
// Reductions: K accumulator vectors take consecutive vectors of each block of K * lanes elements;
// they combine as ((A0 + A1) + A2) + A3, then across lanes. term(step, sums, i) adds element (or
// vector) i into each of the NOut running sums, in the step's own type.

template <class W, unsigned K, size_t NOut, class Term, class... P>
inline int blockSums(unsigned n, std::array<typename W::Elem, NOut>& combined, Term&& term, const P*... arrays)
{
    constexpr unsigned L = W::lanes;
    constexpr unsigned B = K * L;
    const int m = wholeBlocks(n, B);
    std::array<std::array<W, NOut>, K> acc;
    for (auto& perVec : acc)
        perVec.fill(W::zero());
    // The accumulators are unrolled at compile time so that they stay in registers.
    auto run = [&](auto s) {
        for (int i = 0; i < m; i += int(B))
            [&]<unsigned... k>(std::integer_sequence<unsigned, k...>) {
                (term(s, acc[k], i + int(k * L)), ...);
            }(std::make_integer_sequence<unsigned, K>{});
    };
    if (alignedFor<W>(arrays...)) run(Step<W, true>{});
    else run(Step<W, false>{});
    for (size_t j = 0; j < NOut; ++j)
    {
        W total = acc[0][j];
        for (unsigned k = 1; k < K; ++k)
            total = total + acc[k][j];
        combined[j] = hsum(total);
    }
    return m;
}

// Runs term over elements m .. n - 1 in order, onto sums that start as given.
template <typename T, size_t NOut, class Term>
inline std::array<S<T>, NOut> remainderSums(int m, unsigned n, std::array<S<T>, NOut> sums, Term&& term)
{
    for (int i = m; i < int(n); ++i)
        term(Step<S<T>, false>{}, sums, i);
    return sums;
}

// mean adds its remainder onto the combined total; the others below sum it apart.
template <typename T>
inline void mean(const T* x, T* out, unsigned n)
{
    auto term = [&](auto s, auto& sums, int i) { sums[0] = sums[0] + s.ld(x + i); };
    std::array<T, 1> total{};
    const int m = blockSums<V<T>, Config::template meanAccumulators<T>>(n, total, term, x);
    const auto sums = remainderSums<T, 1>(m, n, {S<T>{total[0]}}, term);
    out[0] = sums[0].v / T(n);
}

template <typename T>
inline void sumSq(const T* x, T* out, unsigned n)
{
    auto term = [&](auto s, auto& sums, int i) {
        const auto v = s.ld(x + i);
        sums[0] = mulAdd(v, v, sums[0]);
    };
    std::array<T, 1> total{};
    const int m = blockSums<V<T>, Config::template sumSqAccumulators<T>>(n, total, term, x);
    const auto r = remainderSums<T, 1>(m, n, {S<T>::zero()}, term);
    out[0] = total[0] + r[0].v;
}

template <typename T>
inline void dot(const T* a, const T* b, T* out, unsigned n)
{
    auto term = [&](auto s, auto& sums, int i) { sums[0] = mulAdd(s.ld(a + i), s.ld(b + i), sums[0]); };
    std::array<T, 1> total{};
    const int m = blockSums<WV<T>, Config::template dotAccumulators<T>>(n, total, term, a, b);
    const auto r = remainderSums<T, 1>(m, n, {S<T>::zero()}, term);
    out[0] = total[0] + r[0].v;
}

// Both sums in one pass over c; each output keeps its own accumulators and remainder.
template <typename T>
inline void dot2(const T* a, const T* b, const T* c, T* out1, T* out2, unsigned n)
{
    auto term = [&](auto s, auto& sums, int i) {
        const auto w = s.ld(c + i);
        sums[0] = mulAdd(s.ld(a + i), w, sums[0]);
        sums[1] = mulAdd(s.ld(b + i), w, sums[1]);
    };
    std::array<T, 2> total{};
    const int m = blockSums<WV<T>, Config::template dotAccumulators<T>>(n, total, term, a, b, c);
    const auto r = remainderSums<T, 2>(m, n, {S<T>::zero(), S<T>::zero()}, term);
    out1[0] = total[0] + r[0].v;
    out2[0] = total[1] + r[1].v;
}

// Many dot products, each in dot's own order: K accumulators over blocks of K vectors, summed in
// order and folded by hsum, the remainder summed apart from zero and added last. Only the schedule
// differs: runs of outputs go through their blocks side by side (their chains of multiply-adds
// overlap instead of waiting on each other), and a batch of outputs shares the additions of its
// folds (hsumBatch). NSig signals share each output's a and offsets, so a is loaded once for all.
template <typename T, size_t NSig>
inline void dots(const T* a, const unsigned* aOffset, const T* const (&b)[NSig], const unsigned* bOffset,
                 const unsigned* n, T* const (&out)[NSig], unsigned count)
{
    using W = WV<T>;
    constexpr unsigned K = Config::template dotAccumulators<T>;
    constexpr unsigned L = W::lanes;
    constexpr int B = int(K * L);
    constexpr int H = int(std::min<size_t>(L, 32 / sizeof(T)));
    constexpr int kRegisters = sizeof(W) == 64 ? 16 : 8;
    // Run length: every accumulator in a register, and few enough outputs that their pointers
    // stay in general registers too.
    constexpr int R = std::max(1, std::min({H, kRegisters / int(K * NSig), 4}));
    static_assert(H % R == 0, "a batch splits into whole runs");

    const auto remainder = [&](size_t s, int k, int from) {
        const T* x = a + aOffset[k];
        const T* y = b[s] + bOffset[k];
        S<T> r = S<T>::zero();
        for (int i = from; i < int(n[k]); ++i)
            r = mulAdd(S<T>{x[i]}, S<T>{y[i]}, r);
        return r.v;
    };

    const int batched = wholeBlocks(count, unsigned(H));
    for (int k0 = 0; k0 < batched; k0 += H)
    {
        W totals[NSig][H];
        for (int r0 = k0; r0 < k0 + H; r0 += R)
        {
            W acc[R][NSig][K];
            int blocks[R];
            int common = std::numeric_limits<int>::max();
            for (int j = 0; j < R; ++j)
            {
                for (auto& perSignal : acc[j])
                    for (W& v : perSignal)
                        v = W::zero();
                blocks[j] = wholeBlocks(n[r0 + j], unsigned(B));
                common = std::min(common, blocks[j]);
            }
            const auto step = [&](int j, int i) {
                const T* x = a + aOffset[r0 + j] + i;
                const ptrdiff_t at = ptrdiff_t(bOffset[r0 + j]) + i;
                for (unsigned q = 0; q < K; ++q)
                {
                    const W w = W::loadu(x + q * L);
                    for (size_t s = 0; s < NSig; ++s)
                        acc[j][s][q] = mulAdd(w, W::loadu(b[s] + at + q * L), acc[j][s][q]);
                }
            };
            for (int i = 0; i < common; i += B)
                for (int j = 0; j < R; ++j)
                    step(j, i);
            for (int j = 0; j < R; ++j)
            {
                for (int i = common; i < blocks[j]; i += B)
                    step(j, i);
                for (size_t s = 0; s < NSig; ++s)
                {
                    W total = acc[j][s][0];
                    for (unsigned q = 1; q < K; ++q)
                        total = total + acc[j][s][q];
                    totals[s][r0 - k0 + j] = total;
                }
            }
        }
        for (size_t s = 0; s < NSig; ++s)
        {
            T sums[H];
            hsumBatch(totals[s], sums);
            for (int j = 0; j < H; ++j)
                out[s][k0 + j] = sums[j] + remainder(s, k0 + j, wholeBlocks(n[k0 + j], unsigned(B)));
        }
    }
    for (int k = batched; k < int(count); ++k)
        for (size_t s = 0; s < NSig; ++s)
            dot(a + aOffset[k], b[s] + bOffset[k], out[s] + k, n[k]);
}

// ---------------------------------------------------------------------------------------------
// Biquad cascade, transposed direct form II. Every section computes exactly its own formula, so
// the loop order is free: sections go in groups of up to four, sample by sample through the group,
// so the processor overlaps one section's recursion with the next section's instead of waiting on
// a single section's feedback chain. Coefficients and state of a group stay in registers.

// One section's step: its output, and its two delays moved on.
template <class W>
inline W biquadSection(W x, W b0, W b1, W b2, W a1, W a2, W& s0, W& s1)
{
    const W y = mulAdd(b0, x, s0);
    s0 = subProduct(mulAdd(b1, x, s1), a1, y);
    s1 = mulSub(b2, x, a2 * y);
    return y;
}

template <typename T, unsigned G>
inline void biquadGroup(T* io, unsigned nFrames, const T* coeffs, T* state)
{
    using W = S<T>;
    W b0[G], b1[G], b2[G], a1[G], a2[G], s0[G], s1[G];
#pragma GCC unroll 4
    for (unsigned k = 0; k < G; ++k)
    {
        const T* c = coeffs + 6 * size_t(k);
        b0[k] = W{c[0]}, b1[k] = W{c[1]}, b2[k] = W{c[2]}, a1[k] = W{c[4]}, a2[k] = W{c[5]};
        s0[k] = W{state[2 * size_t(k)]}, s1[k] = W{state[2 * size_t(k) + 1]};
    }
    for (unsigned t = 0; t < nFrames; ++t)
    {
        W x{io[t]};
#pragma GCC unroll 4
        for (unsigned k = 0; k < G; ++k)
            x = biquadSection(x, b0[k], b1[k], b2[k], a1[k], a2[k], s0[k], s1[k]);
        io[t] = x.v;
    }
    for (unsigned k = 0; k < G; ++k)
    {
        state[2 * size_t(k)] = s0[k].v;
        state[2 * size_t(k) + 1] = s1[k].v;
    }
}

template <typename T>
inline void biquad(T* io, unsigned nFrames, const T* coeffs, T* state, unsigned nSections)
{
    if (nFrames == 0 || nSections == 0)
        return;
    unsigned k = 0;
    for (; k + 4 <= nSections; k += 4)
        biquadGroup<T, 4>(io, nFrames, coeffs + 6 * size_t(k), state + 2 * size_t(k));
    switch (nSections - k)
    {
    case 3: biquadGroup<T, 3>(io, nFrames, coeffs + 6 * size_t(k), state + 2 * size_t(k)); break;
    case 2: biquadGroup<T, 2>(io, nFrames, coeffs + 6 * size_t(k), state + 2 * size_t(k)); break;
    case 1: biquadGroup<T, 1>(io, nFrames, coeffs + 6 * size_t(k), state + 2 * size_t(k)); break;
    default: break;
    }
}

// Two channels' cascades in the two lanes of one SSE2 register, channel 0 in the low lane. Each
// lane runs the same operations as the one-channel cascade above (the same multiply-add shapes,
// fused exactly where this kernel fuses), so each channel gets that cascade's bits; the pair
// halves the instructions of a stereo filter, whose recursion leaves the wide vectors no room.
struct ChannelPair
{
    __m128d v;
    friend ChannelPair operator+(ChannelPair a, ChannelPair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend ChannelPair operator-(ChannelPair a, ChannelPair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend ChannelPair operator*(ChannelPair a, ChannelPair b) { return {_mm_mul_pd(a.v, b.v)}; }
};
inline ChannelPair negBits(ChannelPair a) { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
// Templates, so that only the kernels that fuse ever compile the FMA3 instructions.
template <class P, std::enable_if_t<std::is_same_v<P, ChannelPair>, int> = 0>
inline P fmaX(P a, P b, P c) { return {_mm_fmadd_pd(a.v, b.v, c.v)}; }
template <class P, std::enable_if_t<std::is_same_v<P, ChannelPair>, int> = 0>
inline P fmsX(P a, P b, P c) { return {_mm_fmsub_pd(a.v, b.v, c.v)}; }

inline ChannelPair pairOf(double channel0, double channel1) { return {_mm_set_pd(channel1, channel0)}; }

// The output guard's rule on one pair of values (QZVSanitize's): NaN, infinities and subnormals
// become +0; bad collects the lanes that were not finite.
inline ChannelPair guardPair(ChannelPair x, __m128d& bad)
{
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x.v);
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    // Ordered comparisons keep a NaN out of keep; the unordered "not below" catches it as bad.
    bad = _mm_or_pd(bad, _mm_cmpnle_pd(a, largest));
    const __m128d keep = _mm_and_pd(_mm_cmpge_pd(a, _mm_set1_pd(std::numeric_limits<double>::min())),
                                    _mm_cmple_pd(a, largest));
    return {_mm_and_pd(x.v, keep)};
}

// One group of P pair cascades (channels 2p and 2p + 1 in pair p's register) from in to out
// (either may be its input), each input value guarded as it is read when guardIn, each output
// value as it is written when guardOut. The guards sit beside the recursions, not in them: the
// delays take the unguarded outputs, as they do when the guard runs over the block afterwards.
// Two pairs' recursions in one loop fill each other's waits.
template <unsigned G, unsigned P, bool guardIn, bool guardOut>
inline void biquadGroupPairsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                    const double* const* coeffs, double* const* state, unsigned first,
                                    __m128d* bad)
{
    using W = ChannelPair;
    W b0[P][G], b1[P][G], b2[P][G], a1[P][G], a2[P][G], s0[P][G], s1[P][G];
    for (unsigned p = 0; p < P; ++p)
    {
#pragma GCC unroll 4
        for (unsigned k = 0; k < G; ++k)
        {
            const double* c = coeffs[2 * p] + 6 * size_t(first + k);
            const double* d = coeffs[2 * p + 1] + 6 * size_t(first + k);
            const double* u = state[2 * p] + 2 * size_t(first + k);
            const double* v = state[2 * p + 1] + 2 * size_t(first + k);
            b0[p][k] = pairOf(c[0], d[0]), b1[p][k] = pairOf(c[1], d[1]), b2[p][k] = pairOf(c[2], d[2]);
            a1[p][k] = pairOf(c[4], d[4]), a2[p][k] = pairOf(c[5], d[5]);
            s0[p][k] = pairOf(u[0], v[0]);
            s1[p][k] = pairOf(u[1], v[1]);
        }
    }
    const double* from[2 * P];
    double* to[2 * P];
    for (unsigned c = 0; c < 2 * P; ++c)
    {
        from[c] = in[c];
        to[c] = out[c];
    }
    // What the input guard finds is not reported: the cascade's own output decides.
    [[maybe_unused]] __m128d inBad = _mm_setzero_pd();
    for (unsigned t = 0; t < nFrames; ++t)
    {
        W x[P];
        // Every channel's input of this sample is read before any output of it is written: an
        // output may be another channel's input.
#pragma GCC unroll 2
        for (unsigned p = 0; p < P; ++p)
        {
            x[p] = pairOf(from[2 * p][t], from[2 * p + 1][t]);
            if constexpr (guardIn)
                x[p] = guardPair(x[p], inBad);
        }
#pragma GCC unroll 4
        for (unsigned k = 0; k < G; ++k)
#pragma GCC unroll 2
            for (unsigned p = 0; p < P; ++p)
                x[p] = biquadSection(x[p], b0[p][k], b1[p][k], b2[p][k], a1[p][k], a2[p][k], s0[p][k], s1[p][k]);
#pragma GCC unroll 2
        for (unsigned p = 0; p < P; ++p)
        {
            if constexpr (guardOut)
                x[p] = guardPair(x[p], bad[p]);
            _mm_storel_pd(to[2 * p] + t, x[p].v);
            _mm_storeh_pd(to[2 * p + 1] + t, x[p].v);
        }
    }
    for (unsigned p = 0; p < P; ++p)
        for (unsigned k = 0; k < G; ++k)
        {
            double* u = state[2 * p] + 2 * size_t(first + k);
            double* v = state[2 * p + 1] + 2 * size_t(first + k);
            _mm_storel_pd(u, s0[p][k].v);
            _mm_storeh_pd(v, s0[p][k].v);
            _mm_storel_pd(u + 1, s1[p][k].v);
            _mm_storeh_pd(v + 1, s1[p][k].v);
        }
}

// P pair cascades (2P channels of nSections sections each) between the output guard on their
// input and on their output, in one pass over the samples while the sections fit one group (the
// guards cost nothing beside the recursions' waits). Returns bit c set when channel c's output
// was not finite.
template <unsigned P>
inline unsigned biquadPairsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                   const double* const* coeffs, double* const* state, unsigned nSections)
{
    __m128d bad[P];
    for (unsigned p = 0; p < P; ++p)
        bad[p] = _mm_setzero_pd();
    if (nFrames == 0)
        return 0;
    const auto group = [&](unsigned first, unsigned count, bool guardIn, bool guardOut) {
        // Later groups run in place on what the earlier ones wrote.
        const double* const* from = guardIn ? in : static_cast<const double* const*>(out);
        const auto run = [&](auto g) {
            constexpr unsigned G = decltype(g)::value;
            if (guardIn && guardOut)
                biquadGroupPairsGuarded<G, P, true, true>(from, out, nFrames, coeffs, state, first, bad);
            else if (guardIn)
                biquadGroupPairsGuarded<G, P, true, false>(from, out, nFrames, coeffs, state, first, bad);
            else if (guardOut)
                biquadGroupPairsGuarded<G, P, false, true>(from, out, nFrames, coeffs, state, first, bad);
            else
                biquadGroupPairsGuarded<G, P, false, false>(from, out, nFrames, coeffs, state, first, bad);
        };
        switch (count)
        {
        case 4: run(std::integral_constant<unsigned, 4>{}); break;
        case 3: run(std::integral_constant<unsigned, 3>{}); break;
        case 2: run(std::integral_constant<unsigned, 2>{}); break;
        default: run(std::integral_constant<unsigned, 1>{}); break;
        }
    };
    if (nSections == 0)
    {
        // No sections: the guard alone, from in to out.
        for (unsigned t = 0; t < nFrames; ++t)
            for (unsigned p = 0; p < P; ++p)
            {
                __m128d inBad = _mm_setzero_pd();
                const ChannelPair x = guardPair(guardPair(pairOf(in[2 * p][t], in[2 * p + 1][t]), inBad), bad[p]);
                _mm_storel_pd(out[2 * p] + t, x.v);
                _mm_storeh_pd(out[2 * p + 1] + t, x.v);
            }
    }
    else
        for (unsigned k = 0; k < nSections; k += 4)
        {
            const unsigned count = std::min(4u, nSections - k);
            group(k, count, k == 0, k + count == nSections);
        }
    unsigned mask = 0;
    for (unsigned p = 0; p < P; ++p)
        mask |= unsigned(_mm_movemask_pd(bad[p])) << (2 * p);
    return mask;
}

// Two pairs, each through a chain of one-section cascades in series (pair 0 through L0, pair 1
// through L1), every cascade between the guard on its input and on its output, in one pass over
// the samples: the bits of vBiquadProcess2Guarded for each cascade in turn (the guard is
// idempotent, so one guard between two cascades is the output's and the next input's). A chain's
// cascades wait on their own previous samples only, so one loop keeps them all busy where calls
// one after the other would wait on each in turn. Slot (p, f) = 3 p + f: out[2 slot + c] takes
// channel c after cascade f of pair p (or nothing, when null); bit 2 slot + c of the result is set
// when that output was not finite.
template <unsigned L0, unsigned L1>
inline unsigned biquadChainsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                    const double* const* coeffs, double* const* state)
{
    using W = ChannelPair;
    constexpr unsigned L[2] = {L0, L1};
    constexpr unsigned kSlots = 6;
    W b0[kSlots], b1[kSlots], b2[kSlots], a1[kSlots], a2[kSlots], s0[kSlots], s1[kSlots];
    __m128d bad[kSlots];
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned f = 0; f < L[p]; ++f)
        {
            const unsigned k = 3 * p + f;
            const double* c = coeffs[2 * k];
            const double* d = coeffs[2 * k + 1];
            b0[k] = pairOf(c[0], d[0]), b1[k] = pairOf(c[1], d[1]), b2[k] = pairOf(c[2], d[2]);
            a1[k] = pairOf(c[4], d[4]), a2[k] = pairOf(c[5], d[5]);
            s0[k] = pairOf(state[2 * k][0], state[2 * k + 1][0]);
            s1[k] = pairOf(state[2 * k][1], state[2 * k + 1][1]);
            bad[k] = _mm_setzero_pd();
        }
    [[maybe_unused]] __m128d inBad = _mm_setzero_pd();
    for (unsigned t = 0; t < nFrames; ++t)
    {
        // Both pairs' inputs of this sample are read before any output of it is written.
        W x[2];
        x[0] = guardPair(pairOf(in[0][t], in[1][t]), inBad);
        if constexpr (L1 > 0)
            x[1] = guardPair(pairOf(in[2][t], in[3][t]), inBad);
#pragma GCC unroll 2
        for (unsigned p = 0; p < 2; ++p)
#pragma GCC unroll 3
            for (unsigned f = 0; f < L[p]; ++f)
            {
                const unsigned k = 3 * p + f;
                x[p] = guardPair(biquadSection(x[p], b0[k], b1[k], b2[k], a1[k], a2[k], s0[k], s1[k]), bad[k]);
                if (out[2 * k] != nullptr)
                    _mm_storel_pd(out[2 * k] + t, x[p].v);
                if (out[2 * k + 1] != nullptr)
                    _mm_storeh_pd(out[2 * k + 1] + t, x[p].v);
            }
    }
    unsigned mask = 0;
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned f = 0; f < L[p]; ++f)
        {
            const unsigned k = 3 * p + f;
            _mm_storel_pd(state[2 * k], s0[k].v);
            _mm_storeh_pd(state[2 * k + 1], s0[k].v);
            _mm_storel_pd(state[2 * k] + 1, s1[k].v);
            _mm_storeh_pd(state[2 * k + 1] + 1, s1[k].v);
            mask |= unsigned(_mm_movemask_pd(bad[k])) << (2 * k);
        }
    return mask;
}

template <unsigned G>
inline void biquadGroupPair(double* io0, double* io1, unsigned nFrames, const double* coeffs0, const double* coeffs1,
                            double* state0, double* state1)
{
    using W = ChannelPair;
    W b0[G], b1[G], b2[G], a1[G], a2[G], s0[G], s1[G];
#pragma GCC unroll 4
    for (unsigned k = 0; k < G; ++k)
    {
        const double* c = coeffs0 + 6 * size_t(k);
        const double* d = coeffs1 + 6 * size_t(k);
        b0[k] = pairOf(c[0], d[0]), b1[k] = pairOf(c[1], d[1]), b2[k] = pairOf(c[2], d[2]);
        a1[k] = pairOf(c[4], d[4]), a2[k] = pairOf(c[5], d[5]);
        s0[k] = pairOf(state0[2 * size_t(k)], state1[2 * size_t(k)]);
        s1[k] = pairOf(state0[2 * size_t(k) + 1], state1[2 * size_t(k) + 1]);
    }
    for (unsigned t = 0; t < nFrames; ++t)
    {
        W x = pairOf(io0[t], io1[t]);
#pragma GCC unroll 4
        for (unsigned k = 0; k < G; ++k)
            x = biquadSection(x, b0[k], b1[k], b2[k], a1[k], a2[k], s0[k], s1[k]);
        _mm_storel_pd(io0 + t, x.v);
        _mm_storeh_pd(io1 + t, x.v);
    }
    for (unsigned k = 0; k < G; ++k)
    {
        _mm_storel_pd(state0 + 2 * size_t(k), s0[k].v);
        _mm_storeh_pd(state1 + 2 * size_t(k), s0[k].v);
        _mm_storel_pd(state0 + 2 * size_t(k) + 1, s1[k].v);
        _mm_storeh_pd(state1 + 2 * size_t(k) + 1, s1[k].v);
    }
}

inline void biquadPair(double* io0, double* io1, unsigned nFrames, const double* coeffs0, const double* coeffs1,
                       double* state0, double* state1, unsigned nSections)
{
    if (nFrames == 0 || nSections == 0)
        return;
    unsigned k = 0;
    const auto at = [&](unsigned first, auto group) {
        constexpr unsigned G = decltype(group)::value;
        biquadGroupPair<G>(io0, io1, nFrames, coeffs0 + 6 * size_t(first), coeffs1 + 6 * size_t(first),
                           state0 + 2 * size_t(first), state1 + 2 * size_t(first));
    };
    for (; k + 4 <= nSections; k += 4)
        at(k, std::integral_constant<unsigned, 4>{});
    switch (nSections - k)
    {
    case 3: at(k, std::integral_constant<unsigned, 3>{}); break;
    case 2: at(k, std::integral_constant<unsigned, 2>{}); break;
    case 1: at(k, std::integral_constant<unsigned, 1>{}); break;
    default: break;
    }
}

} // namespace QZV_KERNEL_NS

unsigned QZV_KERNEL_CLASS::vBiquadProcess2Guarded(const double* in0, const double* in1, double* out0, double* out1,
                                                  unsigned nFrames, const double* coefficients0,
                                                  const double* coefficients1, double* state0, double* state1,
                                                  unsigned nSections) const
{
    const double* const in[2] = {in0, in1};
    double* const out[2] = {out0, out1};
    const double* const coefficients[2] = {coefficients0, coefficients1};
    double* const state[2] = {state0, state1};
    return QZV_KERNEL_NS::biquadPairsGuarded<1>(in, out, nFrames, coefficients, state, nSections);
}

unsigned QZV_KERNEL_CLASS::vBiquadProcess4Guarded(const double* const* in, double* const* out, unsigned nFrames,
                                                  const double* const* coefficients, double* const* state,
                                                  unsigned nSections) const
{
    return QZV_KERNEL_NS::biquadPairsGuarded<2>(in, out, nFrames, coefficients, state, nSections);
}

unsigned QZV_KERNEL_CLASS::vBiquadChainsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                                const double* const* coefficients, double* const* state,
                                                unsigned length0, unsigned length1) const
{
    if (nFrames == 0)
        return 0;
    using QZV_KERNEL_NS::biquadChainsGuarded;
    switch (length0 * 2 + std::min(length1, 1u))
    {
    case 2: return biquadChainsGuarded<1, 0>(in, out, nFrames, coefficients, state);
    case 3: return biquadChainsGuarded<1, 1>(in, out, nFrames, coefficients, state);
    case 4: return biquadChainsGuarded<2, 0>(in, out, nFrames, coefficients, state);
    case 5: return biquadChainsGuarded<2, 1>(in, out, nFrames, coefficients, state);
    case 6: return biquadChainsGuarded<3, 0>(in, out, nFrames, coefficients, state);
    case 7: return biquadChainsGuarded<3, 1>(in, out, nFrames, coefficients, state);
    default: return 0;
    }
}

void QZV_KERNEL_CLASS::vBiquadProcess(double* io, unsigned nFrames, const double* coefficients, double* state, unsigned nSections) const
{
    QZV_KERNEL_NS::biquad(io, nFrames, coefficients, state, nSections);
}

void QZV_KERNEL_CLASS::vBiquadProcess2(double* io0, double* io1, unsigned nFrames, const double* coefficients0,
                                       const double* coefficients1, double* state0, double* state1,
                                       unsigned nSections) const
{
    QZV_KERNEL_NS::biquadPair(io0, io1, nFrames, coefficients0, coefficients1, state0, state1, nSections);
}

void QZV_KERNEL_CLASS::vBiquadProcess(float* io, unsigned nFrames, const float* coefficients, float* state, unsigned nSections) const
{
    QZV_KERNEL_NS::biquad(io, nFrames, coefficients, state, nSections);
}

void QZV_KERNEL_CLASS::mean(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mean(x, out, n);
}

void QZV_KERNEL_CLASS::mean(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mean(x, out, n);
}

void QZV_KERNEL_CLASS::meanSq(const float* x, float* out, unsigned n) const
{
    // Through this object's own sumSq, so the two always agree.
    sumSq(x, out, n);
    out[0] = out[0] / float(n);
}

void QZV_KERNEL_CLASS::meanSq(const double* x, double* out, unsigned n) const
{
    // Through this object's own sumSq, so the two always agree.
    sumSq(x, out, n);
    out[0] = out[0] / double(n);
}

void QZV_KERNEL_CLASS::sumSq(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::sumSq(x, out, n);
}

void QZV_KERNEL_CLASS::sumSq(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::sumSq(x, out, n);
}

void QZV_KERNEL_CLASS::svDiv(float s, const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::scalarDiv(s, x, out, n);
}

void QZV_KERNEL_CLASS::svDiv(double s, const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::scalarDiv(s, x, out, n);
}

void QZV_KERNEL_CLASS::vAbs(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::absolute(x, out, n);
}

void QZV_KERNEL_CLASS::vAbs(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::absolute(x, out, n);
}

void QZV_KERNEL_CLASS::vAdd(const float* x, float* io, unsigned n) const
{
    QZV_KERNEL_NS::addInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vAdd(const double* x, double* io, unsigned n) const
{
    QZV_KERNEL_NS::addInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vAdd(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::add(a, b, out, n);
}

void QZV_KERNEL_CLASS::vAdd(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::add(a, b, out, n);
}

void QZV_KERNEL_CLASS::vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::addMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::addMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vComplexToReal(const float* interleaved, float* re, float* im, unsigned n) const
{
    QZV_KERNEL_NS::deinterleave(interleaved, re, im, n);
}

void QZV_KERNEL_CLASS::vComplexToReal(const double* interleaved, double* re, double* im, unsigned n) const
{
    QZV_KERNEL_NS::deinterleave(interleaved, re, im, n);
}

void QZV_KERNEL_CLASS::vComplexToReal(const QZVComplex<float>* z, float* re, float* im, unsigned n) const
{
    QZV_KERNEL_NS::deinterleave(z, re, im, n);
}

void QZV_KERNEL_CLASS::vComplexToReal(const QZVComplex<double>* z, double* re, double* im, unsigned n) const
{
    QZV_KERNEL_NS::deinterleave(z, re, im, n);
}

void QZV_KERNEL_CLASS::vCopySign(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::copySign(a, b, out, n);
}

void QZV_KERNEL_CLASS::vCopySign(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::copySign(a, b, out, n);
}

void QZV_KERNEL_CLASS::vCrossfade(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::crossfade(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vCrossfade(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::crossfade(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vDiv(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::div(a, b, out, n);
}

void QZV_KERNEL_CLASS::vDiv(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::div(a, b, out, n);
}

void QZV_KERNEL_CLASS::dotProduct(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::dot(a, b, out, n);
}

void QZV_KERNEL_CLASS::dotProduct(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::dot(a, b, out, n);
}

void QZV_KERNEL_CLASS::dotProduct2(const float* a, const float* b, const float* c, float* out1, float* out2, unsigned n) const
{
    QZV_KERNEL_NS::dot2(a, b, c, out1, out2, n);
}

void QZV_KERNEL_CLASS::dotProduct2(const double* a, const double* b, const double* c, double* out1, double* out2, unsigned n) const
{
    QZV_KERNEL_NS::dot2(a, b, c, out1, out2, n);
}

void QZV_KERNEL_CLASS::dotProducts(const float* a, const unsigned* aOffset, const float* b, const unsigned* bOffset,
                                   const unsigned* n, float* out, unsigned count) const
{
    QZV_KERNEL_NS::dots<float, 1>(a, aOffset, {b}, bOffset, n, {out}, count);
}

void QZV_KERNEL_CLASS::dotProducts(const double* a, const unsigned* aOffset, const double* b, const unsigned* bOffset,
                                   const unsigned* n, double* out, unsigned count) const
{
    QZV_KERNEL_NS::dots<double, 1>(a, aOffset, {b}, bOffset, n, {out}, count);
}

void QZV_KERNEL_CLASS::dotProducts2(const float* a, const unsigned* aOffset, const float* b1, const float* b2,
                                    const unsigned* bOffset, const unsigned* n, float* out1, float* out2, unsigned count) const
{
    QZV_KERNEL_NS::dots<float, 2>(a, aOffset, {b1, b2}, bOffset, n, {out1, out2}, count);
}

void QZV_KERNEL_CLASS::dotProducts2(const double* a, const unsigned* aOffset, const double* b1, const double* b2,
                                    const unsigned* bOffset, const unsigned* n, double* out1, double* out2, unsigned count) const
{
    QZV_KERNEL_NS::dots<double, 2>(a, aOffset, {b1, b2}, bOffset, n, {out1, out2}, count);
}

void QZV_KERNEL_CLASS::vClip(const float* x, float lo, float hi, float* out, unsigned n) const
{
    QZV_KERNEL_NS::clip(x, lo, hi, out, n);
}

void QZV_KERNEL_CLASS::vClip(const double* x, double lo, double hi, double* out, unsigned n) const
{
    QZV_KERNEL_NS::clip(x, lo, hi, out, n);
}

void QZV_KERNEL_CLASS::vClr(float* out, unsigned n) const
{
    QZV_KERNEL_NS::clear(out, n);
}

void QZV_KERNEL_CLASS::vClr(double* out, unsigned n) const
{
    QZV_KERNEL_NS::clear(out, n);
}

void QZV_KERNEL_CLASS::vFill(float* out, float value, unsigned n) const
{
    QZV_KERNEL_NS::fill(out, value, n);
}

void QZV_KERNEL_CLASS::vFill(double* out, double value, unsigned n) const
{
    QZV_KERNEL_NS::fill(out, value, n);
}

void QZV_KERNEL_CLASS::vFloor(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::floorOf(x, out, n);
}

void QZV_KERNEL_CLASS::vFloor(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::floorOf(x, out, n);
}

void QZV_KERNEL_CLASS::vFrac(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::fraction(x, out, n);
}

void QZV_KERNEL_CLASS::vFrac(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::fraction(x, out, n);
}

void QZV_KERNEL_CLASS::vMax(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::maximum(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMax(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::maximum(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMaxMag(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::maxMagnitude(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMaxMag(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::maxMagnitude(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMidSide(const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve) const
{
    QZV_KERNEL_NS::midSide(a, b, sum, diff, n, halve);
}

void QZV_KERNEL_CLASS::vMidSide(const double* a, const double* b, double* sum, double* diff, unsigned n, bool halve) const
{
    QZV_KERNEL_NS::midSide(a, b, sum, diff, n, halve);
}

void QZV_KERNEL_CLASS::vMul(const float* x, float* io, unsigned n) const
{
    QZV_KERNEL_NS::mulInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vMul(const double* x, double* io, unsigned n) const
{
    QZV_KERNEL_NS::mulInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vMul(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mul(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMul(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mul(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMul(const int* a, const float* b, int* out, unsigned n) const
{
    QZV_KERNEL_NS::mulInts(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMul(const int* a, const double* b, int* out, unsigned n) const
{
    QZV_KERNEL_NS::mulInts(a, b, out, n);
}

void QZV_KERNEL_CLASS::vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulAddArrays(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulAddArrays(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMul(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMulAdd(a, b, c, d, out, n);
}

void QZV_KERNEL_CLASS::vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMulAdd(a, b, c, d, out, n);
}

void QZV_KERNEL_CLASS::vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMulSub(a, b, c, d, out, n);
}

void QZV_KERNEL_CLASS::vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulMulSub(a, b, c, d, out, n);
}

void QZV_KERNEL_CLASS::vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_KERNEL_NS::mulSubArrays(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_KERNEL_NS::mulSubArrays(a, b, c, out, n);
}

void QZV_KERNEL_CLASS::vNeg(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::negate(x, out, n);
}

void QZV_KERNEL_CLASS::vNeg(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::negate(x, out, n);
}

void QZV_KERNEL_CLASS::vRec(const float* x, float* out, unsigned n) const
{
    QZV_KERNEL_NS::reciprocal(x, out, n);
}

void QZV_KERNEL_CLASS::vRec(const double* x, double* out, unsigned n) const
{
    QZV_KERNEL_NS::reciprocal(x, out, n);
}

void QZV_KERNEL_CLASS::vsDiv(const float* x, float s, float* out, unsigned n) const
{
    QZV_KERNEL_NS::divScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vsDiv(const double* x, double s, double* out, unsigned n) const
{
    QZV_KERNEL_NS::divScalar(x, s, out, n);
}

void QZV_KERNEL_CLASS::vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const
{
    QZV_KERNEL_NS::signSplit(x, pos, neg, n, negate);
}

void QZV_KERNEL_CLASS::vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const
{
    QZV_KERNEL_NS::signSplit(x, pos, neg, n, negate);
}

