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
template <typename T> using S = Scalar<T>;

template <typename... P>
inline bool allAligned(const P*... p)
{
    return ((reinterpret_cast<uintptr_t>(p) | ... | uintptr_t(0)) & Config::alignMask) == 0;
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

// Runs body(step, i) over whole vectors, VecsPerBlock at a time, then over single elements.
template <typename T, unsigned VecsPerBlock, class Body, class... P>
inline void forEach(unsigned n, Body&& body, const P*... arrays)
{
    using W = V<T>;
    constexpr unsigned L = W::lanes;
    const int m = wholeBlocks(n, L * VecsPerBlock);
    if (allAligned(arrays...))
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
