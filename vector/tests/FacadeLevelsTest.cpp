/*
 * Checks the level, power, logarithm, angle, rounding and denormal functions, in float and double,
 * mostly at the inputs where they change behaviour: zeros of both signs, negatives, NaN,
 * infinities and overflow. Many tests are tables of cases: apply binds an input array to a call,
 * check runs it into a prefilled output and compares each element within the row's ulps, or
 * exactly if the row gives none. That comparison takes +0 and -0 as equal and any NaN as a match,
 * so the signs of zeros and the bits of a NaN are tested separately. Other tests cover calls in
 * place, round trips over a sweep of levels, and an element count of zero.
 */
#include "vector/vQZV.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "vector/tests/FacadeCases.h"

// Level conversions, exponentials and logarithms to fixed and given bases, angle conversion,
// rounding conversions to integers and the denormal flush.

namespace {

using namespace qzv::facadetest;

template <typename T>
class FacadeLevels : public ::testing::Test
{
};
TYPED_TEST_SUITE(FacadeLevels, FloatTypes);

// Logarithms give -infinity at 0 and NaN below it, and the way back maps -infinity to 0. The
// overflow input depends on the type: 1000 dB is 10^50, beyond float's range of about 3.4e38,
// while double needs 7000 dB, or 10^350, to pass 1.8e308.
TYPED_TEST(FacadeLevels, LevelAndLogarithmEdgeCases)
{
    using T = TypeParam;
    const T n = nan<T>(), i = inf<T>();
    check<T>({
        {"AmpToDecibels of 1, 10, 0.5, 0, -1",
         apply<T>({1, 10, 0.5, 0, -1}, [](const T* x, T* o, unsigned c) { vQZV_vAmpToDecibels(x, o, c); }),
         {0, 20, T(-6.020599913279624), -i, n}, 4},
        {"DecibelsToAmp of -6.0206, -inf, 0, 20, 40",
         apply<T>({T(-6.0206), -i, 0, 20, 40}, [](const T* x, T* o, unsigned c) { vQZV_vDecibelsToAmp(x, o, c); }),
         {T(std::pow(10.0, -6.0206 / 20)), 0, 1, 10, 100}, 8},
        {"DecibelsToAmp overflows to infinity",
         apply<T>({T(std::is_same_v<T, float> ? 1000 : 7000)}, [](const T* x, T* o, unsigned c) { vQZV_vDecibelsToAmp(x, o, c); }),
         {i}},
        {"Exp2", apply<T>({3, -1, 0, 0.5}, [](const T* x, T* o, unsigned c) { vQZV_vExp2(x, o, c); }),
         {8, 0.5, 1, T(1.4142135623730951)}, 4},
        {"Log2", apply<T>({8, 0.25, 1, 0, -2}, [](const T* x, T* o, unsigned c) { vQZV_vLog2(x, o, c); }),
         {3, -2, 0, -i, n}, 4},
        {"Rad2Deg", apply<T>({T(3.141592653589793), T(-1.5707963267948966)}, [](const T* x, T* o, unsigned c) { vQZV_vRad2Deg(x, o, c); }),
         {180, -90}, 4},
    });
}

TYPED_TEST(FacadeLevels, PowersToAConstantBase)
{
    using T = TypeParam;
    const T n = nan<T>(), i = inf<T>();
    // The exponents mix even, odd, negative, zero and fractional values, because a zero or
    // negative base treats these differently.
    const V<T> x = {2, 0, -1, 3, 0.5, -2};
    // b is captured by value because apply stores the inner lambda in a std::function that runs
    // later, when base has already returned.
    auto base = [&](T b) {
        return apply<T>(x, [b](const T* v, T* o, unsigned c) { vQZV_vExpConstBase(b, v, o, c); });
    };
    // Base 0 has its own rule at x = 0: the result is NaN, unlike std::pow(0, 0), which is 1.
    // Negative exponents of 0 give infinity. For base -2, x = 3 gives -8 and x = -1 gives -0.5,
    // while x = 0.5 has no real value. The rows for bases 1, 0 and -1 carry no ulps and must match
    // exactly.
    check<T>({
        {"base 10", base(10), {100, 1, 0.1, 1000, T(3.1622776601683795), 0.01}, 16},
        {"base 1 is 1 for finite x", base(1), {1, 1, 1, 1, 1, 1}},
        {"base 0", base(0), {0, n, i, 0, 0, i}},
        // A negative base: the real power where x is integral, NaN where it is not.
        {"base -2", base(-2), {4, 1, -0.5, -8, n, 0.25}, 4},
        {"base -1", base(-1), {1, 1, -1, -1, n, 1}},
    });
}

TYPED_TEST(FacadeLevels, PowersToAConstantExponent)
{
    using T = TypeParam;
    const T n = nan<T>(), i = inf<T>();
    // Both zeros are included because negative powers tell them apart: with p = -1, 0 gives
    // +infinity and -0 gives -infinity, whereas p = -0.5 gives +infinity for both.
    const V<T> x = {0, -3, n, 4, T(-0.0), -2, 2};
    auto power = [&](T p) {
        return apply<T>(x, [p](const T* v, T* o, unsigned c) { vQZV_vConstantPow(v, p, o, c); });
    };
    check<T>({
        {"p = 0 is 1 even for 0, negatives and NaN", power(0), {1, 1, 1, 1, 1, 1, 1}},
        {"p = 1 copies", power(1), {0, -3, n, 4, 0, -2, 2}},
        // A negative x with an integral p gets its real power.
        {"p = 2", power(2), {0, 9, n, 16, 0, 4, 4}, 16},
        {"p = 3", power(3), {0, -27, n, 64, 0, -8, 8}, 16},
        {"p = -1", power(-1), {i, T(-1.0 / 3), n, 0.25, -i, -0.5, 0.5}, 16},
        {"p = 0.5: negatives have no real root", power(0.5), {0, n, n, 2, 0, n, T(1.4142135623730951)}, 4},
        {"p = -0.5", power(-0.5), {i, n, n, 0.5, i, n, T(0.7071067811865476)}, 4},
        {"p = NaN", power(n), {n, n, n, n, n, n, n}},
    });

    // Odd powers keep the sign of a negative zero, as pow does.
    const T negativeZero = T(-0.0);
    // The table above cannot see the sign of a zero, so it is read with signbit here. Starting r
    // at 1 shows that the call really wrote the zero.
    T r = 1;
    vQZV_vConstantPow(&negativeZero, T(3), &r, 1);
    EXPECT_TRUE(r == T(0) && std::signbit(r));
    vQZV_vConstantPow(&negativeZero, T(2), &r, 1);
    EXPECT_TRUE(r == T(0) && !std::signbit(r));
}

TYPED_TEST(FacadeLevels, PowersInPlace)
{
    using T = TypeParam;
    // p = 1 on the same array does nothing at all: even a NaN's payload survives.
    V<T> io = {T(2.5), nan<T>()};
    // Compared as bytes, since a NaN is unequal to itself and == would also accept a changed
    // payload.
    const V<T> before = io;
    vQZV_vConstantPow(io.data(), T(1), io.data(), 2);
    EXPECT_EQ(std::memcmp(io.data(), before.data(), sizeof(T) * 2), 0);

    // Odd power in place: the result needs the sign of x, so it fails if x is overwritten before
    // its sign has been used. The bounds are relative errors turned absolute, 27 * 16 epsilon for
    // -27.
    V<T> cube = {-3, 5};
    vQZV_vConstantPow(cube.data(), T(3), cube.data(), 2);
    EXPECT_NEAR(cube[0], -27, 27 * 16 * std::numeric_limits<T>::epsilon());
    EXPECT_NEAR(cube[1], 125, 125 * 16 * std::numeric_limits<T>::epsilon());
    V<T> b = {3, -1};
    // The exponents are overwritten by the results, yet whether each is odd decides the sign:
    // (-2)^3 = -8 and (-2)^-1 = -0.5.
    vQZV_vExpConstBase(T(-2), b.data(), b.data(), 2);
    EXPECT_NEAR(b[0], -8, 8 * 4 * std::numeric_limits<T>::epsilon());
    EXPECT_NEAR(b[1], -0.5, 4 * std::numeric_limits<T>::epsilon());
}

// The decibel constants are reciprocal, so the conversions undo each other, and both follow
// their defining formulas over the whole audible range of levels.
TYPED_TEST(FacadeLevels, DecibelConversionsFollowTheirFormulasAndInvertEachOther)
{
    using T = TypeParam;
    V<T> amp;
    // Steps by a constant ratio, about 2.7 dB, from -140 dB to just under 60 dB, so each decade
    // gets equal coverage. The sweep runs in double and each value is cast on its own, which keeps
    // float rounding from piling up.
    for (double a = 1e-7; a < 1e3; a *= 1.37)
        amp.push_back(T(a));
    const unsigned n = unsigned(amp.size());
    V<T> db(n), back(n), two(n), log2(n);
    vQZV_vAmpToDecibels(amp.data(), db.data(), n);
    vQZV_vDecibelsToAmp(db.data(), back.data(), n);
    vQZV_vLog2(amp.data(), log2.data(), n);
    vQZV_vExp2(log2.data(), two.data(), n);
    // An error of d decibels changes the amplitude by a relative d * ln(10) / 20, or about d /
    // 8.7, which is where the divisor in the decibel round trip comes from. Near -140 dB the bound
    // is therefore about 16 times wider than at 0 dB.
    const double eps = double(std::numeric_limits<T>::epsilon());
    for (unsigned k = 0; k < n; ++k)
    {
        // Computed from the stored amp[k], not from the sweep value, so rounding the input to T is
        // not counted as an error of the function.
        const double want = 20.0 * std::log10(double(amp[k]));
        EXPECT_NEAR(db[k], want, 4 * eps * std::max(1.0, std::fabs(want))) << amp[k];
        EXPECT_NEAR(log2[k], std::log2(double(amp[k])), 4 * eps * std::max(1.0, std::fabs(double(log2[k])))) << amp[k];
        // The round trips amplify the rounding of the logarithm by its size.
        EXPECT_NEAR(back[k] / amp[k], 1.0, 8 * eps * std::max(1.0, std::fabs(double(db[k])) / 8.7)) << amp[k];
        EXPECT_NEAR(two[k] / amp[k], 1.0, 8 * eps * std::max(1.0, std::fabs(double(log2[k])))) << amp[k];
    }
}

TYPED_TEST(FacadeLevels, RoundingConversionsToIntAndShort)
{
    using T = TypeParam;
    // Chosen per rule: 2.5 and -0.5 are ties, 40000 fits an int but not a short, and -1e10 fits
    // neither.
    const V<T> x = {2.7, -2.7, 2.5, -0.5, 40000, T(-1e10), nan<T>()};
    struct Row
    {
        const char* name;
        vQZV_RoundingMode mode;
        std::vector<int> toInt;
        std::vector<short> toShort;
    };
    // Ties go to the even neighbour, so 2.5 becomes 2 while 2.7 becomes 3. Out-of-range values
    // saturate: 40000 gives 32767 as a short. NaN differs by target, INT_MIN for int but 0 for
    // short.
    const Row rows[] = {
        {"toward zero", vQZV_RoundingMode::TowardZero, {2, -2, 2, 0, 40000, INT_MIN, INT_MIN}, {2, -2, 2, 0, 32767, -32768, 0}},
        {"to nearest, ties to even", vQZV_RoundingMode::ToNearest, {3, -3, 2, 0, 40000, INT_MIN, INT_MIN},
         {3, -3, 2, 0, 32767, -32768, 0}},
        {"any other mode rounds", static_cast<vQZV_RoundingMode>(7), {3, -3, 2, 0, 40000, INT_MIN, INT_MIN},
         {3, -3, 2, 0, 32767, -32768, 0}},
    };
    for (const Row& r : rows)
    {
        // One element more than is converted: the trailing 99 must survive, which catches a write
        // past the requested count.
        std::vector<int> i(x.size() + 1, 99);
        std::vector<short> s(x.size() + 1, 99);
        vQZV_vCopy(x.data(), i.data(), unsigned(x.size()), r.mode);
        vQZV_vCopy(x.data(), s.data(), unsigned(x.size()), r.mode);
        EXPECT_EQ(std::vector<int>(i.begin(), i.end() - 1), r.toInt) << r.name;
        EXPECT_EQ(std::vector<short>(s.begin(), s.end() - 1), r.toShort) << r.name;
        EXPECT_EQ(i.back(), 99) << r.name;
        EXPECT_EQ(s.back(), 99) << r.name;
    }

    // Short to floating values: the integers themselves, not scaled.
    const std::vector<short> pcm = {32767, -32768, 0, -1};
    // Four values are converted into five slots, and the last has to keep its -99. The later call
    // with count 0 must leave the first result standing.
    V<T> f(5, T(-99));
    vQZV_vCopy(pcm.data(), f.data(), 4);
    EXPECT_EQ(f, (V<T>{32767, -32768, 0, -1, -99}));
    vQZV_vCopy(pcm.data(), f.data(), 0);
    EXPECT_EQ(f[0], T(32767));
}

TYPED_TEST(FacadeLevels, UndenormalizeFlushesZerosAndDenormalsToPositiveZero)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    // The order matters to the checks below: indexes 0 to 4 must be flushed, 5 to 10 must pass
    // through unchanged. The smallest normal value belongs to the second group, so the flush
    // applies strictly below it.
    const V<T> x = {L::denorm_min(), -L::denorm_min(), L::min() / 2, T(-0.0), 0, L::min(), -L::min(), 1, nan<T>(),
                    inf<T>(), -inf<T>()};
    V<T> out(x.size());
    vQZV_vUndenormalize(x.data(), out.data(), unsigned(x.size()));
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(out[k], T(0)) << k;
        // Needed next to the equality check, because -0 == 0 would let an unflushed negative zero
        // through.
        EXPECT_FALSE(std::signbit(out[k])) << k;
    }
    EXPECT_EQ(out[5], L::min());
    EXPECT_EQ(out[6], -L::min());
    EXPECT_EQ(out[7], T(1));
    EXPECT_TRUE(std::isnan(out[8]));
    EXPECT_EQ(out[9], inf<T>());
    EXPECT_EQ(out[10], -inf<T>());

    // Float only, since 1e-40 is denormal there but an ordinary value in double. 1.2e-38 lies just
    // above the smallest normal float, about 1.175e-38, and must be kept.
    if constexpr (std::is_same_v<T, float>)
    {
        const V<T> edges = {1e-40f, -1e-40f, 1.2e-38f};
        vQZV_vUndenormalize(edges.data(), out.data(), 3);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_FALSE(std::signbit(out[1]));
        EXPECT_EQ(out[2], 1.2e-38f);
    }
}

TYPED_TEST(FacadeLevels, NoElementsWritesNothing)
{
    using T = TypeParam;
    const V<T> x = {2};
    // The two power functions appear several times with bases 3 and -3 and exponents 0, 1, 2 and
    // 2.5, as these values may be handled by separate branches and each has to respect a count of
    // 0.
    const std::vector<std::function<void(T*)>> calls = {
        [&](T* o) { vQZV_vAmpToDecibels(x.data(), o, 0); },
        [&](T* o) { vQZV_vDecibelsToAmp(x.data(), o, 0); },
        [&](T* o) { vQZV_vExp2(x.data(), o, 0); },
        [&](T* o) { vQZV_vLog2(x.data(), o, 0); },
        [&](T* o) { vQZV_vExpConstBase(T(3), x.data(), o, 0); },
        [&](T* o) { vQZV_vExpConstBase(T(-3), x.data(), o, 0); },
        [&](T* o) { vQZV_vConstantPow(x.data(), T(0), o, 0); },
        [&](T* o) { vQZV_vConstantPow(x.data(), T(1), o, 0); },
        [&](T* o) { vQZV_vConstantPow(x.data(), T(2), o, 0); },
        [&](T* o) { vQZV_vConstantPow(x.data(), T(2.5), o, 0); },
        [&](T* o) { vQZV_vRad2Deg(x.data(), o, 0); },
        [&](T* o) { vQZV_vUndenormalize(x.data(), o, 0); },
    };
    // filled hands each call one element preset to -99, so an unchanged -99 means that nothing was
    // written.
    for (size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(filled<T>(1, calls[k]), V<T>{-99}) << "call " << k;
}

} // namespace
