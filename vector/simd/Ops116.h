// Convolution, decimation, quadratic table interpolation and polynomials.

namespace QZV_KERNEL_NS {

// ---------------------------------------------------------------------------------------------
// Finite impulse responses

// Filter read forwards: tap p is f[p].
template <typename T>
struct TapsForward
{
    const T* f;
    template <class W> W block(ptrdiff_t p0) const { return W::loadu(&f[p0]); }
    T tap(ptrdiff_t p) const { return f[p]; }
};

// Filter read backwards from its last coefficient: tap p is f[-p]. A tap vector is the L elements
// below and at f[-p0], lanes reversed so that lane m holds tap p0 + m.
template <typename T>
struct TapsBackward
{
    const T* f;
    template <class W> W block(ptrdiff_t p0) const { return reverseLanes(W::loadu(&f[-p0 - ptrdiff_t(W::lanes - 1)])); }
    T tap(ptrdiff_t p) const { return f[-p]; }
};

// Any other filter stride: tap p is f[p·stride] in the tap vectors as in the single taps, so the
// filter is the same one whichever part of the walk meets a tap. A tap vector is gathered lane by
// lane.
template <typename T>
struct TapsStrided
{
    const T* f;
    ptrdiff_t stride;
    template <class W> W block(ptrdiff_t p0) const
    {
        T l[W::lanes];
        for (unsigned m = 0; m < W::lanes; ++m)
            l[m] = f[(p0 + ptrdiff_t(m)) * stride];
        return fromArray(l);
    }
    T tap(ptrdiff_t p) const { return f[p * stride]; }
};

// Vectors that hsumBatch sums at once: one 256-bit register of results.
template <class W>
constexpr int kHsumBatch = int(std::min<size_t>(W::lanes, 32 / sizeof(typename W::Elem)));

// out[s][k] = sum over p < nF of x[s][k·step + p]·F[p], for NSig signals sharing one filter.
// Outputs come in groups that share every filter vector. Within a group each output keeps one
// vector of partial sums over the whole tap vectors, folds its lanes, then takes the leftover
// taps one at a time; outputs after the last whole group take every tap one at a time. The
// order decides the last bits, so it is the same for every signal and every caller.
// W is the vector type: its lanes fix the outputs of a group and the taps of a tap vector, and its
// hsum the fold of each output's partial sums.
// How the work is scheduled does not touch those bits: a group runs as batches of outputs whose
// folds share their additions (hsumBatch), and each batch as runs of outputs few enough that all
// their accumulators stay in registers (half the register file, whatever the signal count). A
// step known at compile time (KStep > 0) addresses every window from one pointer per signal.
template <class W, size_t NSig, int KStep, class Taps, typename T = typename W::Elem>
inline void fir(const T* const (&x)[NSig], ptrdiff_t runtimeStep, const Taps& taps, T* const (&out)[NSig],
                unsigned nOut, unsigned nF)
{
    constexpr int L = int(W::lanes);
    constexpr int G = L;
    constexpr int H = kHsumBatch<W>;
    constexpr int kRegisters = sizeof(W) == 64 ? 16 : 8;
    constexpr int R = std::min(H, kRegisters / int(NSig));
    static_assert(G % H == 0 && H % R == 0, "a group splits into whole batches and runs");
    const ptrdiff_t step = KStep > 0 ? ptrdiff_t(KStep) : runtimeStep;
    const int grouped = wholeBlocks(nOut, unsigned(G));
    const int blockTaps = wholeBlocks(nF, unsigned(L));

    // Windows are addressed by index so that nothing is formed from the pointers when nothing is
    // read (nF = 0 allows null inputs).
    const auto takeTaps = [&](const T* signal, ptrdiff_t base, int from, T sum) {
        for (int p = from; p < int(nF); ++p)
            sum = mulAdd(S<T>{signal[base + p]}, S<T>{taps.tap(p)}, S<T>{sum}).v;
        return sum;
    };

    for (int k0 = 0; k0 < grouped; k0 += H)
    {
        W totals[NSig][H];
        for (int r0 = 0; r0 < H; r0 += R)
        {
            W acc[NSig][R];
            for (auto& row : acc)
                for (W& a : row)
                    a = W::zero();
            const ptrdiff_t first = ptrdiff_t(k0 + r0) * step;
            for (int p0 = 0; p0 < blockTaps; p0 += L)
            {
                const W fv = taps.template block<W>(p0);
                for (size_t s = 0; s < NSig; ++s)
                {
                    const T* window = &x[s][first + p0];
                    for (int j = 0; j < R; ++j)
                        acc[s][j] = mulAdd(W::loadu(window + ptrdiff_t(j) * step), fv, acc[s][j]);
                }
            }
            for (size_t s = 0; s < NSig; ++s)
                for (int j = 0; j < R; ++j)
                    totals[s][r0 + j] = acc[s][j];
        }
        for (size_t s = 0; s < NSig; ++s)
        {
            T sums[H];
            hsumBatch(totals[s], sums);
            if constexpr (KStep == 1)
            {
                // Consecutive windows: the batch's leftover taps meet consecutive samples, so
                // one vector takes each tap for all of them, with the lanes' own roundings.
                using U = V<T>;
                static_assert(int(U::lanes) == H, "a batch of sums fills one vector");
                U sum = U::loadu(sums);
                for (int p = blockTaps; p < int(nF); ++p)
                    sum = mulAdd(U::loadu(&x[s][k0 + p]), U::set1(taps.tap(p)), sum);
                U::storeu(&out[s][k0], sum);
            }
            else
                for (int j = 0; j < H; ++j)
                    out[s][k0 + j] = takeTaps(x[s], ptrdiff_t(k0 + j) * step, blockTaps, sums[j]);
        }
    }
    for (int k = grouped; k < int(nOut); ++k)
        for (size_t s = 0; s < NSig; ++s)
            out[s][k] = takeTaps(x[s], ptrdiff_t(k) * step, 0, T(0));
}

// The decimating filters at the steps the converters and oversamplers use, each compiled for its
// step; any other step runs the general form, which gives the same bits.
template <class W, size_t NSig, typename T = typename W::Elem>
inline void downsample(const T* const (&x)[NSig], int step, const T* f, T* const (&out)[NSig], unsigned nOut,
                       unsigned nF)
{
    const TapsForward<T> taps{f};
    switch (step)
    {
    case 1: fir<W, NSig, 1>(x, step, taps, out, nOut, nF); break;
    case 2: fir<W, NSig, 2>(x, step, taps, out, nOut, nF); break;
    case 4: fir<W, NSig, 4>(x, step, taps, out, nOut, nF); break;
    case 8: fir<W, NSig, 8>(x, step, taps, out, nOut, nF); break;
    default: fir<W, NSig, 0>(x, step, taps, out, nOut, nF); break;
    }
}

template <typename T>
inline void conv(const T* a, const T* f, int strideF, T* out, unsigned nOut, unsigned nF)
{
    if (strideF == 1)
        fir<V<T>, 1, 1>({a}, 1, TapsForward<T>{f}, {out}, nOut, nF);
    else if (strideF == -1)
        fir<V<T>, 1, 1>({a}, 1, TapsBackward<T>{f}, {out}, nOut, nF);
    else
        fir<V<T>, 1, 1>({a}, 1, TapsStrided<T>{f, strideF}, {out}, nOut, nF);
}

// ---------------------------------------------------------------------------------------------
// Quadratic interpolation

// The centre index j = max(trunc(p), 1), as a value of T. A NaN position gives 1 (x86 max picks
// the second operand). Centres at or past 2^31 would convert to the integer-indefinite value and
// address memory far before the table; no table reaches them, so they read the first three
// entries instead, like the positions below 1.
template <class W>
inline W quadCentre(W p)
{
    using T = typename W::Elem;
    const W one = W::set1(T(1));
    const W j = maxX(truncX(p), one);
    return select(cmpGe(j, W::set1(T(2147483648.0))), j, one);
}

// Fetches table[j - 1], table[j] and table[j + 1] lane by lane: there is no gather.
template <class W>
inline void quadFetch(const typename W::Elem* table, W centre, W& tm, W& t0, W& tp)
{
    using T = typename W::Elem;
    constexpr unsigned L = W::lanes;
    if constexpr (L == 1)
    {
        const T* c = table + truncToInt(centre.v);
        tm = {c[-1]};
        t0 = {c[0]};
        tp = {c[1]};
    }
    else
    {
        int idx[L];
        T m[L], z[L], p[L];
        truncToInts(centre, idx);
        for (unsigned l = 0; l < L; ++l)
        {
            const T* c = table + idx[l];
            m[l] = c[-1];
            z[l] = c[0];
            p[l] = c[1];
        }
        tm = fromArray(m);
        t0 = fromArray(z);
        tp = fromArray(p);
    }
}

// c - a·b: separately rounded, or one rounding when the kernel fuses multiply-adds.
template <class W>
inline W subMulFrom(W c, W a, W b)
{
    if constexpr (Config::fused)
        return mulAdd(negBits(a), b, c);
    else
        return c - a * b;
}

// The Lagrange parabola through (-1, tm), (0, t0), (1, tp) at f. The blocked part weights the
// centre as t0 - f²·t0, the rest as (1 - f²)·t0; the two differ only by rounding and each part
// keeps its own.
template <bool Blocked, class W>
inline W quadEval(W f, W tm, W t0, W tp)
{
    using T = typename W::Elem;
    const W f2 = f * f;
    const W outer = mulAdd(f2 - f, tm, (f + f2) * tp);
    if constexpr (Blocked)
        return mulAdd(outer, W::set1(T(0.5)), subMulFrom(t0, f2, t0));
    else
        return mulAdd(outer, W::set1(T(0.5)), (W::set1(T(1)) - f2) * t0);
}

template <typename T>
inline void interpQuad(const T* table, const T* pos, T* out, unsigned n)
{
    constexpr unsigned vecs = Config::template interpQuadBlock<T> / V<T>::lanes;
    forEach<T, vecs>(
        n,
        [&](auto s, int i) {
            using W = typename decltype(s)::Vec;
            const W p = s.ld(pos + i);
            const W centre = quadCentre(p);
            W tm, t0, tp;
            quadFetch(table, centre, tm, t0, tp);
            s.st(out + i, quadEval<std::is_same_v<W, V<T>>>(p - centre, tm, t0, tp));
        },
        // The table, though read entry by entry, takes part in the choice of path.
        table, pos, out);
}

// ---------------------------------------------------------------------------------------------
// Polynomials

// Coefficients broadcast once per call into a table on the stack; a polynomial longer than the
// table broadcasts the rest as it goes, which gives the same values.
constexpr int kPolyTable = 64;

// out = sum over k < N of coeffs[N - 1 - k]·x^k, in ascending powers, each power the previous one
// times x (not Horner's scheme, which rounds differently). No coefficients: the empty sum, +0.
template <typename T>
inline void poly(const T* x, const T* coeffs, unsigned nCoeffs, T* out, unsigned n)
{
    using W = WV<T>;
    constexpr unsigned vecs = Config::template polyBlock<T> / W::lanes;
    const int nc = int(nCoeffs);
    if (nc == 0)
    {
        forEachWide<T, vecs>(n, [&](auto s, int i) { s.st(out + i, decltype(s)::Vec::zero()); }, out);
        return;
    }
    const int tabled = std::min(nc, kPolyTable);
    W table[kPolyTable];
    for (int k = 0; k < tabled; ++k)
        table[k] = W::set1(coeffs[nc - 1 - k]);

    forEachWide<T, vecs>(
        n,
        [&](auto s, int i) {
            using U = typename decltype(s)::Vec;
            const auto broadcast = [&](int k) {
                if constexpr (std::is_same_v<U, W>)
                    return table[k];
                else
                    return U::set1(coeffs[nc - 1 - k]);
            };
            const U v = s.ld(x + i);
            U acc = broadcast(0);
            U w = v;
            for (int k = 1; k < tabled; ++k)
            {
                acc = mulAdd(w, broadcast(k), acc);
                w = v * w;
            }
            for (int k = tabled; k < nc; ++k)
            {
                acc = mulAdd(w, U::set1(coeffs[nc - 1 - k]), acc);
                w = v * w;
            }
            s.st(out + i, acc);
        },
        x, out);
}

} // namespace QZV_KERNEL_NS

// strideA and strideOut are part of the interface but signal and output always have unit stride.
void QZV_KERNEL_CLASS::vConv(const float* a, int, const float* f, int strideF, float* out, int, unsigned nOut, unsigned nF) const
{
    QZV_KERNEL_NS::conv(a, f, strideF, out, nOut, nF);
}

void QZV_KERNEL_CLASS::vConv(const double* a, int, const double* f, int strideF, double* out, int, unsigned nOut, unsigned nF) const
{
    QZV_KERNEL_NS::conv(a, f, strideF, out, nOut, nF);
}

void QZV_KERNEL_CLASS::vDownsample(const float* x, int step, const float* f, unsigned nF, float* out, unsigned nOut) const
{
    QZV_KERNEL_NS::downsample<QZV_KERNEL_NS::WV<float>, 1>({x}, step, f, {out}, nOut, nF);
}

void QZV_KERNEL_CLASS::vDownsample(const double* x, int step, const double* f, unsigned nF, double* out, unsigned nOut) const
{
    QZV_KERNEL_NS::downsample<QZV_KERNEL_NS::WV<double>, 1>({x}, step, f, {out}, nOut, nF);
}

void QZV_KERNEL_CLASS::vDownsample2(const float* x1, const float* x2, int step, const float* f, unsigned nF, float* out1, float* out2, unsigned nOut) const
{
    QZV_KERNEL_NS::downsample<QZV_KERNEL_NS::WV<float>, 2>({x1, x2}, step, f, {out1, out2}, nOut, nF);
}

void QZV_KERNEL_CLASS::vDownsample2(const double* x1, const double* x2, int step, const double* f, unsigned nF, double* out1, double* out2, unsigned nOut) const
{
    QZV_KERNEL_NS::downsample<QZV_KERNEL_NS::WV<double>, 2>({x1, x2}, step, f, {out1, out2}, nOut, nF);
}

void QZV_KERNEL_CLASS::vInterpQuad(const float* table, const float* pos, float* out, unsigned n) const
{
    QZV_KERNEL_NS::interpQuad(table, pos, out, n);
}

void QZV_KERNEL_CLASS::vInterpQuad(const double* table, const double* pos, double* out, unsigned n) const
{
    QZV_KERNEL_NS::interpQuad(table, pos, out, n);
}

void QZV_KERNEL_CLASS::vPoly(const float* x, const float* coefficients, unsigned nCoefficients, float* out, unsigned n) const
{
    QZV_KERNEL_NS::poly(x, coefficients, nCoefficients, out, n);
}

void QZV_KERNEL_CLASS::vPoly(const double* x, const double* coefficients, unsigned nCoefficients, double* out, unsigned n) const
{
    QZV_KERNEL_NS::poly(x, coefficients, nCoefficients, out, n);
}
