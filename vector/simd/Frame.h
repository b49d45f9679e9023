// The loop frame shared by every kernel operation: whole vectors first, on the aligned path when
// every array the vector part touches is aligned, then a scalar remainder in index order.
// Included inside a kernel's namespace after its Config; no include guard on purpose.
//
// Config provides:
//   template <typename T> using Vec     the vector wrapper for T (VF4, VD2, ...)
//   alignMask                            getAlignment() - 1
//   fused                                whether multiply-adds contract into one rounding
//   the block shapes the operations fix (see each Ops header), which decide last bits,
//   and the vectors per step of the loops whose body and remainder agree, which decide speed.

template <typename T> using V = typename Config::template Vec<T>;
// The widest vectors the kernel has; V<T> unless the kernel runs some operations wider than others.
template <typename T> using WV = typename Config::template Wide<T>;
template <typename T> using S = Scalar<T>;

// Alignment to the kernel's own boundary (what getIsAligned reports).
template <typename... P>
inline bool allAligned(const P*... p)
{
    return ((reinterpret_cast<uintptr_t>(p) | ... | uintptr_t(0)) & Config::alignMask) == 0;
}

// Alignment to one vector of W: the test a loop over W vectors makes, which in a kernel with two
// widths can be looser than the kernel's own boundary.
template <class W, typename... P>
inline bool alignedFor(const P*... p)
{
    constexpr uintptr_t mask = W::lanes * sizeof(typename W::Elem) - 1;
    return ((reinterpret_cast<uintptr_t>(p) | ... | uintptr_t(0)) & mask) == 0;
}

// One access policy: the wrapper type W and whether its loads and stores may assume alignment.
// Formulas are written once as generic lambdas over a Step and serve the vector body and the
// scalar remainder alike.
template <class W, bool Aligned>
struct Step
{
    using Vec = W;
    using Elem = typename W::Elem;
    static constexpr unsigned lanes = W::lanes;
    static W ld(const Elem* p)
    {
        if constexpr (Aligned) return W::load(p);
        else return W::loadu(p);
    }
    static void st(Elem* p, W a)
    {
        if constexpr (Aligned) W::store(p, a);
        else W::storeu(p, a);
    }
    static W set1(Elem x) { return W::set1(x); }
};

// Elements covered by the vector part: counts are sized in signed 32-bit arithmetic.
inline int wholeBlocks(unsigned n, unsigned blockLength)
{
    const int b = int(blockLength);
    return int(n) / b * b;
}

// Runs body(step, i) over whole vectors of W, VecsPerBlock at a time, then over single elements.
template <class W, unsigned VecsPerBlock, class Body, class... P>
inline void forEachOf(unsigned n, Body&& body, const P*... arrays)
{
    using T = typename W::Elem;
    constexpr unsigned L = W::lanes;
    const int m = wholeBlocks(n, L * VecsPerBlock);
    if (alignedFor<W>(arrays...))
    {
        for (int i = 0; i < m; i += int(L * VecsPerBlock))
            for (unsigned k = 0; k < VecsPerBlock; ++k)
                body(Step<W, true>{}, i + int(k * L));
    }
    else
    {
        for (int i = 0; i < m; i += int(L * VecsPerBlock))
            for (unsigned k = 0; k < VecsPerBlock; ++k)
                body(Step<W, false>{}, i + int(k * L));
    }
    for (int i = m; i < int(n); ++i)
        body(Step<S<T>, false>{}, i);
}

// The same over the kernel's ordinary vectors.
template <typename T, unsigned VecsPerBlock, class Body, class... P>
inline void forEach(unsigned n, Body&& body, const P*... arrays)
{
    forEachOf<V<T>, VecsPerBlock>(n, std::forward<Body>(body), arrays...);
}

// The same over the kernel's widest vectors.
template <typename T, unsigned VecsPerBlock, class Body, class... P>
inline void forEachWide(unsigned n, Body&& body, const P*... arrays)
{
    forEachOf<WV<T>, VecsPerBlock>(n, std::forward<Body>(body), arrays...);
}

// Runs body(step, i) one element at a time over all n, in index order: the operations that give
// a forward loop's results even when out overlaps an input at another offset.
template <typename T, class Body>
inline void forEachElement(unsigned n, Body&& body)
{
    for (int i = 0; i < int(n); ++i)
        body(Step<S<T>, false>{}, i);
}

// Vectors per step of the element-wise operations whose step the kernel leaves free.
constexpr unsigned kElementwiseVecs = Config::elementwiseVecs;

// a*b + c and a*b - c: separately rounded, or one rounding when the kernel fuses multiply-adds.
template <class W>
inline W mulAdd(W a, W b, W c)
{
    if constexpr (Config::fused) return fmaX(a, b, c);
    else return a * b + c;
}
template <class W>
inline W mulSub(W a, W b, W c)
{
    if constexpr (Config::fused) return fmsX(a, b, c);
    else return a * b - c;
}
