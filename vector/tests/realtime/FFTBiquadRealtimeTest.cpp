// The audio-path calls of the FFT classes, the biquad cascade and the packed-spectrum functions,
// run inside the realtime sanitizer's real-time bracket. The sanitizer is the check: any
// allocation, free, lock or blocking call inside the bracket ends the program with a report and a
// failing exit status. Everything is built before the bracket, as for the audio thread.

#include <gtest/gtest.h>

#include <vector>

#include "platform/RealtimeCheck.h"
#include "vector/QZVArray.h"
#include "vector/vQZV.h"
#include "vector/vQZV_FFT.h"
#include "vector/vQZV_biquad.h"

namespace {

using RealtimeBracket = qzv::rt::RealtimeScope;

template <typename T>
class RealtimeTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RealtimeTyped, FloatTypes);

TYPED_TEST(RealtimeTyped, TransformsAllocateAndLockNothing)
{
    using T = TypeParam;
    for (unsigned log2n = 0; log2n <= 16; ++log2n)
    {
        const unsigned n = 1u << log2n;
        vQZV_FFT::Fwd_RtoC<T> rf(n);
        vQZV_FFT::Inv_CtoR<T> ri(n);
        vQZV_FFT::Fwd_CtoC<T> cf(n);
        vQZV_FFT::Inv_CtoC<T> ci(n);
        // One element of slack, so that the second pass can run on arrays off the alignment.
        std::vector<T> x(n + 1, T(0.25)), re(n + 1), im(n + 1), out(n + 1), zRe(n + 1), zIm(n + 1);
        RealtimeBracket bracket;
        for (unsigned offset : {0u, 1u})
        {
            T* in = x.data() + offset;
            rf.execute(in, re.data() + offset, im.data() + offset);
            rf.executeTrue(in, re.data(), im.data());
            rf.execute(in);
            ri.execute(re.data(), im.data(), out.data() + offset);
            ri.executeRaw(re.data(), im.data(), out.data());
            vQZV_FFT::Fwd_RtoC_execute(rf.getData(), in, re.data(), im.data());
            vQZV_FFT::Inv_CtoR_execute(ri.getData(), re.data(), im.data(), out.data() + offset);
            cf.execute(in, x.data(), zRe.data() + offset, zIm.data());
            cf.executeTrue(zRe.data(), zIm.data(), zRe.data(), zIm.data());
            ci.execute(zRe.data(), zIm.data(), zRe.data() + offset, zIm.data() + offset);
            ci.executeRaw(zRe.data(), zIm.data(), out.data(), re.data());
        }
    }
}

TYPED_TEST(RealtimeTyped, CascadeAllocatesAndLocksNothing)
{
    using T = TypeParam;
    const double c[] = {0.2, 0.4, 0.2, -0.5, 0.1, 0.3, 0.1, 0.0, -0.2, 0.05, 1, 0, 0, 0, 0};
    vQZV_biquad::Vectorized<T> a(3), b(3);
    vQZV_biquad::Scalar<T> sweep(3);
    QZVArray<T> block(256, true), delays(6, true);
    block[0] = T(1);
    RealtimeBracket bracket;
    for (unsigned sections : {3u, 1u, 0u, 2u, 5u})
    {
        a.setCoefficients(sections, c);
        a.process(block.data(), 256);
        sweep.setCoefficients(sections, c);
        for (unsigned i = 0; i < 16; ++i)
            sweep.processSample(&block[i]);
        b.copyDelays(sweep);
        a.getDelays(delays.data());
        b = a; // equal capacity: no allocation
        b.clear();
        // Two channels together (the two-channel kernel for double, one after the other for float).
        vQZV_biquad::Biquad<T>::processPair(a, b, block.data(), block.data() + 128, 128);
    }
}

TYPED_TEST(RealtimeTyped, PackedSpectrumFunctionsAllocateAndLockNothing)
{
    using T = TypeParam;
    const unsigned n = 64;
    QZVArray<T> aRe(n, true), aIm(n, true), bRe(n, true), bIm(n, true), o1Re(n, true), o1Im(n, true), o2Re(n, true),
        o2Im(n, true);
    RealtimeBracket bracket;
    vQZV_zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), o1Re.data(), o1Im.data(), n, true);
    vQZV_zvMulAdd2(aRe.data(), aIm.data(), bRe.data(), bIm.data(), aRe.data(), aIm.data(), o1Re.data(), o1Im.data(),
                   o2Re.data(), o2Im.data(), n, true);
    const T* terms[3] = {aRe.data(), aIm.data(), bRe.data()};
    vQZV_zvMulAddSum(terms, terms, terms, terms, 3, o1Re.data(), o1Im.data(), n, true, true);
    vQZV_zvMulAddSum(terms, terms, terms, terms, 3, o1Re.data(), o1Im.data(), n, false, false);
    vQZV_vCartToPolar(aRe.data(), aIm.data(), o1Re.data(), o1Im.data(), n);
    vQZV_vPolarToCart(o1Re.data(), o1Im.data(), o2Re.data(), o2Im.data(), n);
    vQZV_vMidSide(aRe.data(), bRe.data(), o1Re.data(), o1Im.data(), n, vQZV_vMidSide_Mode::Encode);
}

} // namespace
