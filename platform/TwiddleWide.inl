// The wide twiddle loops of the real transforms, included once per instruction set inside a
// namespace that defines A<T>, the lane type, under that set's target pragma. Each lane does the
// scalar pass's operations in its order (no fused steps), so every copy gives the scalar bits.
// Blocks run from k up and from m - k down while their two ends don't meet; each returns the first
// k it left.

template <typename T>
size_t forwardTwiddleWide(const T* z, const T* wr, const T* wi, T* re, T* im, size_t m, T h, size_t k)
{
    using L = A<T>;
    using V = typename L::V;
    constexpr size_t w = L::count;
    const V hv = L::set1(h), nh = L::set1(-h);
    for (; k + w - 1 < m / 2; k += w)
    {
        const size_t j = m - k - (w - 1);
        V ar, ai, br, bi;
        L::loadComplex(z + 2 * k, ar, ai);
        L::loadComplex(z + 2 * j, br, bi);
        br = L::reverse(br);
        bi = L::reverse(bi);
        const V sr = L::add(ar, br), si = L::sub(ai, bi);
        const V dr = L::sub(ar, br), di = L::add(ai, bi);
        const V c = L::load(wr + k), s = L::load(wi + k);
        const V tr = L::sub(L::mul(c, dr), L::mul(s, di));
        const V ti = L::add(L::mul(c, di), L::mul(s, dr));
        L::store(re + k, L::mul(hv, L::add(sr, ti)));
        L::store(im + k, L::mul(hv, L::sub(si, tr)));
        L::store(re + j, L::reverse(L::mul(hv, L::sub(sr, ti))));
        L::store(im + j, L::reverse(L::mul(nh, L::add(si, tr))));
    }
    return k;
}

template <typename T>
size_t inverseTwiddleWide(const T* re, const T* im, const T* wr, const T* wi, T* z, size_t m, T scale, size_t k)
{
    using L = A<T>;
    using V = typename L::V;
    constexpr size_t w = L::count;
    const V sc = L::set1(scale);
    for (; k + w - 1 < m / 2; k += w)
    {
        const size_t j = m - k - (w - 1);
        const V ar = L::load(re + k), ai = L::load(im + k);
        const V br = L::reverse(L::load(re + j)), bi = L::reverse(L::load(im + j));
        const V sr = L::add(ar, br), si = L::sub(ai, bi);
        const V dr = L::sub(ar, br), di = L::add(ai, bi);
        const V c = L::load(wr + k), s = L::load(wi + k);
        const V vr = L::add(L::mul(c, dr), L::mul(s, di));
        const V vi = L::sub(L::mul(c, di), L::mul(s, dr));
        L::storeComplex(z + 2 * k, L::mul(sc, L::sub(sr, vi)), L::mul(sc, L::add(si, vr)));
        L::storeComplex(z + 2 * j, L::reverse(L::mul(sc, L::add(sr, vi))), L::reverse(L::mul(sc, L::sub(vr, si))));
    }
    return k;
}

