// zvMulAddSum against what it replaces: clearing the accumulator (or not) and then one
// zvMulAdd per term, with the packed bin 0 put right after each term as the facade does. The sum
// must give those calls' bits exactly, on every kernel the processor runs.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

// Ordinary values with signed zeros among them (a zero product's sign is where a changed order
// would show first); no NaN, whose payload choice is the hardware's, not the kernel's.
template <typename T>
std::vector<T> termValues(unsigned n, uint32_t seed)
{
    auto v = makeValues<T>(n, seed, false);
    for (unsigned i = 0; i < n; i += 7)
        v[i] = (i / 7) % 2 == 0 ? T(0) : -T(0);
    return v;
}

template <typename T>
void reference(const QZVSIMD& k, const std::vector<Guarded<T>*>& terms, unsigned count, T* re, T* im, unsigned n,
               bool fromZero, bool packed)
{
    if (fromZero)
        for (unsigned i = 0; i < n; ++i)
            re[i] = im[i] = T(0);
    for (unsigned j = 0; j < count; ++j)
    {
        const T* aRe = terms[4 * j]->data();
        const T* aIm = terms[4 * j + 1]->data();
        const T* bRe = terms[4 * j + 2]->data();
        const T* bIm = terms[4 * j + 3]->data();
        if (!packed || n == 0)
        {
            k.zvMulAdd(aRe, aIm, bRe, bIm, re, im, n);
            continue;
        }
        const T p = aIm[0] * bIm[0];
        const T v = im[0];
        k.zvMulAdd(aRe, aIm, bRe, bIm, re, im, n);
        re[0] = re[0] + p;
        im[0] = v + p;
    }
}

template <typename T>
void checkKernel(const LiveKernel& live)
{
    const QZVSIMD& k = *live.kernel;
    const unsigned step = live.shape.zvMulAddSplitBlock[KernelShape::ix<T>];
    uint32_t seed = 11;
    for (unsigned n : testLengths(step))
        for (unsigned offset : testOffsets<T>(live.shape))
            for (unsigned count : {1u, 3u, 9u})
                for (bool packed : {false, true})
                    for (bool fromZero : {false, true})
                    {
                        SCOPED_TRACE(live.name + " n=" + std::to_string(n) + " offset=" + std::to_string(offset) +
                                     " count=" + std::to_string(count) + " packed=" + std::to_string(packed) +
                                     " fromZero=" + std::to_string(fromZero));
                        std::vector<Guarded<T>> storage;
                        storage.reserve(4 * count);
                        for (unsigned t = 0; t < 4 * count; ++t)
                            // Each array at its own misalignment: the terms need not share one.
                            storage.emplace_back(termValues<T>(n, ++seed), (offset + t) % (step + 1));
                        std::vector<Guarded<T>*> terms;
                        std::vector<const T*> aRe, aIm, bRe, bIm;
                        for (unsigned j = 0; j < count; ++j)
                        {
                            for (unsigned q = 0; q < 4; ++q)
                                terms.push_back(&storage[4 * j + q]);
                            aRe.push_back(storage[4 * j].data());
                            aIm.push_back(storage[4 * j + 1].data());
                            bRe.push_back(storage[4 * j + 2].data());
                            bIm.push_back(storage[4 * j + 3].data());
                        }
                        // The accumulator's old contents are garbage-like values when it starts
                        // from zero: they must not leak in.
                        const auto re0 = termValues<T>(n, ++seed);
                        const auto im0 = termValues<T>(n, ++seed);
                        Guarded<T> re(re0, offset), im(im0, offset), wantRe(re0, 0), wantIm(im0, 0);
                        reference(k, terms, count, wantRe.data(), wantIm.data(), n, fromZero, packed);
                        k.zvMulAddSum(aRe.data(), aIm.data(), bRe.data(), bIm.data(), count, re.data(), im.data(),
                                      n, fromZero, packed);
                        ASSERT_EQ(0, std::memcmp(re.data(), wantRe.data(), n * sizeof(T)));
                        for (unsigned i = 0; i < n; ++i)
                            ASSERT_EQ(0, std::memcmp(im.data() + i, wantIm.data() + i, sizeof(T)))
                                << "element " << i << ": " << im.data()[i] << " against " << wantIm.data()[i];
                        ASSERT_TRUE(re.intact());
                        ASSERT_TRUE(im.intact());
                    }
}

TEST(ComplexSum, GivesTheBitsOfOneMultiplyAddPerTerm)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    for (const auto& live : kernels)
    {
        checkKernel<float>(live);
        checkKernel<double>(live);
    }
}

} // namespace
} // namespace qzv::test
