// dotProducts and dotProducts2 against what they replace: one dotProduct call per output. Each
// output must give that call's bits exactly, on every kernel the processor runs, whatever the mix
// of lengths and offsets in one call (outputs run side by side and fold their sums together).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

struct Entries
{
    std::vector<unsigned> aOffset, bOffset, n;
};

// count outputs of lengths drawn from the lengths that split blocks and remainder every way (or
// all of one length), at random offsets into arrays of `space` elements.
Entries makeEntries(unsigned count, const std::vector<unsigned>& lengths, bool oneLength, unsigned space,
                    uint32_t seed)
{
    std::mt19937 rng(seed);
    Entries e;
    const unsigned common = lengths[rng() % lengths.size()];
    for (unsigned k = 0; k < count; ++k)
    {
        const unsigned n = oneLength ? common : lengths[rng() % lengths.size()];
        e.n.push_back(n);
        e.aOffset.push_back(unsigned(rng() % (space - n + 1)));
        e.bOffset.push_back(unsigned(rng() % (space - n + 1)));
    }
    return e;
}

template <typename T>
void checkKernel(const LiveKernel& live)
{
    const QZVSIMD& k = *live.kernel;
    const unsigned block = live.shape.dotAccumulators[KernelShape::ix<T>] * live.shape.wide<T>();
    std::vector<unsigned> lengths;
    for (unsigned n : testLengths(block))
        if (n < 1000)
            lengths.push_back(n);
    constexpr unsigned kSpace = 1200;
    uint32_t seed = 5;
    for (unsigned count : {0u, 1u, 3u, 4u, 8u, 9u, 17u, 40u})
        for (bool oneLength : {true, false})
            for (bool flush : {false, true})
            {
                SCOPED_TRACE(live.name + " " + typeName(T()) + " count=" + std::to_string(count) +
                             " oneLength=" + std::to_string(oneLength) + " flush=" + std::to_string(flush));
                FlushToZero ftz(flush);
                const Entries e = makeEntries(count, lengths, oneLength, kSpace, ++seed);
                // Misaligned arrays, edge values (infinities, NaNs, denormals, signed zeros) among
                // ordinary ones.
                Guarded<T> a(makeValues<T>(kSpace, ++seed), 1), b1(makeValues<T>(kSpace, ++seed), 3),
                    b2(makeValues<T>(kSpace, ++seed), 2);
                std::vector<T> want1(count), want2(count);
                for (unsigned j = 0; j < count; ++j)
                {
                    k.dotProduct(a.data() + e.aOffset[j], b1.data() + e.bOffset[j], &want1[j], e.n[j]);
                    k.dotProduct(a.data() + e.aOffset[j], b2.data() + e.bOffset[j], &want2[j], e.n[j]);
                }
                Guarded<T> out(count, 1), out1(count, 0), out2(count, 2);
                k.dotProducts(a.data(), e.aOffset.data(), b1.data(), e.bOffset.data(), e.n.data(), out.data(), count);
                k.dotProducts2(a.data(), e.aOffset.data(), b1.data(), b2.data(), e.bOffset.data(), e.n.data(),
                               out1.data(), out2.data(), count);
                EXPECT_TRUE(sameArrays(want1, out.values())) << "dotProducts";
                EXPECT_TRUE(sameArrays(want1, out1.values())) << "dotProducts2, first signal";
                EXPECT_TRUE(sameArrays(want2, out2.values())) << "dotProducts2, second signal";
                EXPECT_TRUE(out.intact() && out1.intact() && out2.intact());
            }
}

TEST(DotProducts, EachOutputIsItsOwnDotProduct)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    for (const auto& live : kernels)
    {
        checkKernel<float>(live);
        checkKernel<double>(live);
    }
}

// A changed fold would show on values chosen so that every pairing of lanes rounds differently:
// powers of two far apart, each lane of a block holding a different one.
TEST(DotProducts, FoldsLanesInTheSameOrderAsDotProduct)
{
    for (const auto& live : liveKernels())
        for (unsigned n : {16u, 32u, 64u, 65u, 128u, 131u})
        {
            std::vector<float> a(n), b(n, 1.0f);
            for (unsigned i = 0; i < n; ++i)
                a[i] = std::ldexp(1.0f + float(i % 7) / 8.0f, int((i * 11) % 50) - 25) * (i % 3 == 0 ? -1.0f : 1.0f);
            std::vector<unsigned> aOffset(8, 0), bOffset(8, 0), lengths(8, n);
            std::vector<float> out(8), out2(8);
            float want = 0.0f;
            live.kernel->dotProduct(a.data(), b.data(), &want, n);
            live.kernel->dotProducts(a.data(), aOffset.data(), b.data(), bOffset.data(), lengths.data(), out.data(), 8);
            live.kernel->dotProducts2(a.data(), aOffset.data(), b.data(), b.data(), bOffset.data(), lengths.data(),
                                      out.data(), out2.data(), 8);
            for (unsigned j = 0; j < 8; ++j)
            {
                EXPECT_TRUE(sameBits(want, out[j])) << live.name << " n=" << n << " output " << j;
                EXPECT_TRUE(sameBits(want, out2[j])) << live.name << " n=" << n << " output " << j;
            }
        }
}

} // namespace
} // namespace qzv::test
