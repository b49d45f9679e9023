// The two-channel biquad cascade against the one-channel cascade it stands in for: each channel,
// with its own coefficients and delays, must come out with the one-channel kernel's bits, samples
// and delays alike, on every kernel the processor runs and for every group split of the sections.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

} // namespace
} // namespace qzv::test
