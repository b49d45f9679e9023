// The two-channel biquad cascade against the one-channel cascade it stands in for: each channel,
// with its own coefficients and delays, must come out with the one-channel kernel's bits, samples
// and delays alike, on every kernel the processor runs and for every group split of the sections.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

// n sections of stable resonant filters, different for every seed: poles of radius below 0.99
// and random zeros, in the kernel's layout (b0, b1, b2, a0, a1, a2).
std::vector<double> sections(unsigned n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> c(6 * size_t(n));
    for (unsigned k = 0; k < n; ++k)
    {
        const double r = 0.5 + 0.49 * u(rng), theta = 3.0 * u(rng);
        double* s = c.data() + 6 * size_t(k);
        s[0] = 0.2 + u(rng);
        s[1] = 2.0 * u(rng) - 1.0;
        s[2] = 2.0 * u(rng) - 1.0;
        s[3] = 1.0;
        s[4] = -2.0 * r * std::cos(theta);
        s[5] = r * r;
    }
    return c;
}

TEST(BiquadPair, EachChannelGetsTheOneChannelCascadesBits)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    uint32_t seed = 5;
    for (const auto& live : kernels)
        for (unsigned nSections : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u})
            for (unsigned n : {0u, 1u, 2u, 3u, 17u, 256u})
                for (bool denormalInput : {false, true})
                {
                    SCOPED_TRACE(live.name + " sections=" + std::to_string(nSections) + " n=" + std::to_string(n) +
                                 " denormals=" + std::to_string(denormalInput));
                    const QZVSIMD& k = *live.kernel;
                    const auto c0 = sections(nSections, ++seed), c1 = sections(nSections, ++seed);
                    auto x0 = makeValues<double>(n, ++seed, false, 1.0);
                    auto x1 = makeValues<double>(n, ++seed, false, 1.0);
                    if (denormalInput)
                        for (unsigned i = 0; i < n; i += 3)
                            x1[i] = std::numeric_limits<double>::denorm_min() * double(i + 1);
                    // Running delays, as a cascade has them in the middle of a signal.
                    auto s0 = makeValues<double>(2 * nSections, ++seed, false, 0.5);
                    auto s1 = makeValues<double>(2 * nSections, ++seed, false, 0.5);
                    auto want0 = x0, want1 = x1, wantS0 = s0, wantS1 = s1;
                    k.vBiquadProcess(want0.data(), n, c0.data(), wantS0.data(), nSections);
                    k.vBiquadProcess(want1.data(), n, c1.data(), wantS1.data(), nSections);
                    Guarded<double> io0(x0, 0), io1(x1, 1);
                    k.vBiquadProcess2(io0.data(), io1.data(), n, c0.data(), c1.data(), s0.data(), s1.data(),
                                      nSections);
                    // An empty vector's data may be null, which memcmp must not see.
                    if (n > 0)
                    {
                        ASSERT_EQ(0, std::memcmp(io0.data(), want0.data(), n * sizeof(double)));
                        ASSERT_EQ(0, std::memcmp(io1.data(), want1.data(), n * sizeof(double)));
                    }
                    ASSERT_EQ(0, std::memcmp(s0.data(), wantS0.data(), s0.size() * sizeof(double)));
                    ASSERT_EQ(0, std::memcmp(s1.data(), wantS1.data(), s1.size() * sizeof(double)));
                    ASSERT_TRUE(io0.intact());
                    ASSERT_TRUE(io1.intact());
                }
}

// The output guard's rule, written out here: NaN, infinities and subnormals become +0; returns
// whether any value was not finite.
bool guardAll(std::vector<double>& x)
{
    bool bad = false;
    for (double& v : x)
    {
        const double a = std::fabs(v);
        bad = bad || !(a <= std::numeric_limits<double>::max());
        if (!(a >= std::numeric_limits<double>::min() && a <= std::numeric_limits<double>::max()))
            v = 0.0;
    }
    return bad;
}

// The guarded pair in one pass against guarding the inputs, the pair cascade and guarding the
// outputs: the same samples, the same delays and the same report of non-finite outputs, from
// inputs with NaNs, infinities, subnormals and negative zeros, into other arrays or in place, and
// with a design that blows up.
TEST(BiquadPair, GuardedPassGivesTheBitsOfGuardsAroundThePair)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    uint32_t seed = 77;
    for (const auto& live : kernels)
        for (unsigned nSections : {1u, 2u, 4u, 5u, 9u})
            for (unsigned n : {1u, 3u, 64u})
                for (int input : {0, 1, 2})
                    for (bool inPlace : {false, true})
                    {
                        SCOPED_TRACE(live.name + " sections=" + std::to_string(nSections) + " n=" +
                                     std::to_string(n) + " input=" + std::to_string(input) +
                                     " inPlace=" + std::to_string(inPlace));
                        const QZVSIMD& k = *live.kernel;
                        auto c0 = sections(nSections, ++seed), c1 = sections(nSections, ++seed);
                        if (input == 2)
                            c1[6 * (nSections - 1) + 5] = 4.0; // a pole far outside the unit circle
                        auto x0 = makeValues<double>(n, ++seed, false, 1.0);
                        auto x1 = makeValues<double>(n, ++seed, false, input == 2 ? 1e300 : 1.0);
                        if (input == 1)
                        {
                            const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::infinity(),
                                                  -std::numeric_limits<double>::denorm_min(), -0.0};
                            for (unsigned i = 0; i < n; ++i)
                                if (i % 2 == 0)
                                    x0[i] = odd[(i / 2) % 4];
                            x1[n - 1] = -std::numeric_limits<double>::infinity();
                        }
                        auto s0 = makeValues<double>(2 * nSections, ++seed, false, 0.5);
                        auto s1 = makeValues<double>(2 * nSections, ++seed, false, 0.5);
                        auto want0 = x0, want1 = x1, wantS0 = s0, wantS1 = s1;
                        guardAll(want0);
                        guardAll(want1);
                        k.vBiquadProcess2(want0.data(), want1.data(), n, c0.data(), c1.data(), wantS0.data(),
                                          wantS1.data(), nSections);
                        const unsigned wantBad = (guardAll(want0) ? 1u : 0u) | (guardAll(want1) ? 2u : 0u);
                        if (input == 2 && n >= 64)
                        {
                            ASSERT_NE(0u, wantBad & 2u) << "the blown-up design must reach infinity";
                        }
                        std::vector<double> out0(n, 7.0), out1(n, 7.0);
                        double* o0 = inPlace ? x0.data() : out0.data();
                        double* o1 = inPlace ? x1.data() : out1.data();
                        const unsigned bad = k.vBiquadProcess2Guarded(x0.data(), x1.data(), o0, o1, n, c0.data(),
                                                                      c1.data(), s0.data(), s1.data(), nSections);
                        ASSERT_EQ(wantBad, bad);
                        ASSERT_EQ(0, std::memcmp(o0, want0.data(), n * sizeof(double)));
                        ASSERT_EQ(0, std::memcmp(o1, want1.data(), n * sizeof(double)));
                        ASSERT_EQ(0, std::memcmp(s0.data(), wantS0.data(), s0.size() * sizeof(double)));
                        ASSERT_EQ(0, std::memcmp(s1.data(), wantS1.data(), s1.size() * sizeof(double)));
                    }
}

// Four channels as two guarded pairs in one loop against each pair guarded on its own, with
// outputs that are their own pair's inputs (the same input for both channels of a pair, as two
// filters of one signal have), odd values in the input and a design that blows up.
TEST(BiquadPair, FourChannelsGetTheBitsOfTheirPairs)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    uint32_t seed = 901;
    for (const auto& live : kernels)
        for (unsigned nSections : {1u, 2u, 5u})
            for (unsigned n : {1u, 2u, 64u})
                for (bool odd : {false, true})
                {
                    SCOPED_TRACE(live.name + " sections=" + std::to_string(nSections) + " n=" + std::to_string(n) +
                                 " odd=" + std::to_string(odd));
                    const QZVSIMD& k = *live.kernel;
                    std::vector<std::vector<double>> c(4), s(4);
                    for (unsigned ch = 0; ch < 4; ++ch)
                    {
                        c[ch] = sections(nSections, ++seed);
                        s[ch] = makeValues<double>(2 * nSections, ++seed, false, 0.5);
                    }
                    if (odd)
                        c[3][6 * (nSections - 1) + 5] = 4.0; // blows up
                    // Pair 0 filters x twice, pair 1 filters y twice; x's own array takes channel
                    // 0's output and y's channel 2's.
                    auto x = makeValues<double>(n, ++seed, false, 1.0);
                    auto y = makeValues<double>(n, ++seed, false, odd ? 1e300 : 1.0);
                    if (odd)
                        x[0] = std::numeric_limits<double>::quiet_NaN();
                    auto wantX = x, wantY = y;
                    std::vector<double> wantB0(n), wantB1(n);
                    auto wantS = s;
                    const unsigned want0 = k.vBiquadProcess2Guarded(wantX.data(), wantX.data(), wantX.data(),
                                                                    wantB0.data(), n, c[0].data(), c[1].data(),
                                                                    wantS[0].data(), wantS[1].data(), nSections);
                    const unsigned want1 = k.vBiquadProcess2Guarded(wantY.data(), wantY.data(), wantY.data(),
                                                                    wantB1.data(), n, c[2].data(), c[3].data(),
                                                                    wantS[2].data(), wantS[3].data(), nSections);
                    std::vector<double> b0(n, 5.0), b1(n, 5.0);
                    const double* in[4] = {x.data(), x.data(), y.data(), y.data()};
                    double* out[4] = {x.data(), b0.data(), y.data(), b1.data()};
                    const double* coefficients[4] = {c[0].data(), c[1].data(), c[2].data(), c[3].data()};
                    double* state[4] = {s[0].data(), s[1].data(), s[2].data(), s[3].data()};
                    const unsigned bad = k.vBiquadProcess4Guarded(in, out, n, coefficients, state, nSections);
                    ASSERT_EQ(want0 | (want1 << 2), bad);
                    ASSERT_EQ(0, std::memcmp(x.data(), wantX.data(), n * sizeof(double)));
                    ASSERT_EQ(0, std::memcmp(y.data(), wantY.data(), n * sizeof(double)));
                    ASSERT_EQ(0, std::memcmp(b0.data(), wantB0.data(), n * sizeof(double)));
                    ASSERT_EQ(0, std::memcmp(b1.data(), wantB1.data(), n * sizeof(double)));
                    for (unsigned ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(0, std::memcmp(s[ch].data(), wantS[ch].data(), s[ch].size() * sizeof(double)));
                }
}

// Chains of one-section cascades in series, two pairs in one loop, against each cascade run on
// its own through the guarded pair form one after the other: every kept output, the delays and the
// flags of outputs that were not finite, for every chain length, with odd values in the input, a
// design that blows up in the middle of a chain and outputs that are their own pair's input.
TEST(BiquadPair, ChainsGetTheBitsOfTheirCascadesInTurn)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    uint32_t seed = 1701;
    for (const auto& live : kernels)
        for (unsigned length0 : {1u, 2u, 3u})
            for (unsigned length1 : {0u, 1u})
                for (unsigned n : {1u, 3u, 64u})
                    for (bool odd : {false, true})
                    {
                        SCOPED_TRACE(live.name + " lengths=" + std::to_string(length0) + "," +
                                     std::to_string(length1) + " n=" + std::to_string(n) +
                                     " odd=" + std::to_string(odd));
                        const QZVSIMD& k = *live.kernel;
                        const unsigned length[2] = {length0, length1};
                        std::vector<std::vector<double>> c(12), st(12);
                        for (unsigned ch = 0; ch < 12; ++ch)
                        {
                            c[ch] = sections(1, ++seed);
                            st[ch] = makeValues<double>(2, ++seed, false, 0.5);
                        }
                        if (odd)
                        {
                            c[2 * 1 + 1][5] = 4.0; // pair 0's second cascade blows up on channel 1
                            c[2 * 3 + 1][5] = 4.0; // and pair 1's on channel 1
                        }
                        auto x = makeValues<double>(n, ++seed, false, odd ? 1e300 : 1.0);
                        auto y = makeValues<double>(n, ++seed, false, odd ? 1e300 : 1.0);
                        if (odd)
                        {
                            x[0] = std::numeric_limits<double>::quiet_NaN();
                            y[n - 1] = std::numeric_limits<double>::denorm_min();
                        }
                        // What the cascades give one after the other: pair 0 on x in place, its
                        // last cascade also into a buffer of its own; pair 1 from y into z.
                        std::vector<std::vector<double>> want(12, std::vector<double>(n, 7.0));
                        auto wantSt = st;
                        unsigned wantBad = 0;
                        std::vector<double> runX = x, runY = y;
                        for (unsigned p = 0; p < 2; ++p)
                            for (unsigned f = 0; f < length[p]; ++f)
                            {
                                const unsigned slot = 3 * p + f;
                                std::vector<double>& a = p == 0 ? runX : runY;
                                std::vector<double> second = p == 0 ? x : y;
                                if (f > 0)
                                    second = want[2 * (slot - 1) + 1];
                                std::vector<double> out1(n);
                                const unsigned bad = k.vBiquadProcess2Guarded(
                                    a.data(), second.data(), a.data(), out1.data(), n, c[2 * slot].data(),
                                    c[2 * slot + 1].data(), wantSt[2 * slot].data(), wantSt[2 * slot + 1].data(), 1);
                                wantBad |= bad << (2 * slot);
                                want[2 * slot] = a;
                                want[2 * slot + 1] = out1;
                            }
                        // Pair 0: channel 0 in place in x (every cascade's output goes there, the
                        // last one's stays), channel 1 into c1 after the last cascade only; pair 1:
                        // both channels from y into z0 and z1.
                        std::vector<double> c1(n, 5.0), z0(n, 5.0), z1(n, 5.0);
                        const double* in[4] = {x.data(), x.data(), y.data(), y.data()};
                        double* out[12] = {};
                        for (unsigned f = 0; f < length0; ++f)
                            out[2 * f] = x.data();
                        out[2 * (length0 - 1) + 1] = c1.data();
                        if (length1 > 0)
                        {
                            out[6] = z0.data();
                            out[7] = z1.data();
                        }
                        const double* coefficients[12];
                        double* state[12];
                        for (unsigned ch = 0; ch < 12; ++ch)
                        {
                            coefficients[ch] = c[ch].data();
                            state[ch] = st[ch].data();
                        }
                        const unsigned bad = k.vBiquadChainsGuarded(in, out, n, coefficients, state, length0, length1);
                        ASSERT_EQ(wantBad, bad);
                        const unsigned last = length0 - 1;
                        ASSERT_EQ(0, std::memcmp(x.data(), want[2 * last].data(), n * sizeof(double)));
                        ASSERT_EQ(0, std::memcmp(c1.data(), want[2 * last + 1].data(), n * sizeof(double)));
                        if (length1 > 0)
                        {
                            ASSERT_EQ(0, std::memcmp(z0.data(), want[6].data(), n * sizeof(double)));
                            ASSERT_EQ(0, std::memcmp(z1.data(), want[7].data(), n * sizeof(double)));
                        }
                        for (unsigned p = 0; p < 2; ++p)
                            for (unsigned f = 0; f < length[p]; ++f)
                                for (unsigned ch = 0; ch < 2; ++ch)
                                    ASSERT_EQ(0, std::memcmp(st[2 * (3 * p + f) + ch].data(),
                                                             wantSt[2 * (3 * p + f) + ch].data(), 2 * sizeof(double)));
                    }
}

} // namespace
} // namespace qzv::test
