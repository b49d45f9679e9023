// zvMulAddSum against what it replaces: clearing the accumulator (or not) and then one
// zvMulAdd per term, with the packed bin 0 put right after each term as the facade does. The sum
// must give those calls' bits exactly, on every kernel the processor runs; so must the sums of two
// accumulators, and of two channels of several blocks, whose terms share their second factors.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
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

// One case of the sums' table: the length, the accumulators' misalignment, the number of terms,
// the form, and the kernel's step (what the misalignments run up to).
struct SumCase
{
    unsigned n, offset, count;
    bool packed, fromZero;
    unsigned step;
};

// Runs body on every length, misalignment, term count of counts and form, each case traced;
// stops at the first fatal failure, as an ASSERT in the loop itself would.
template <typename T, typename Body>
void forEachSumCase(const LiveKernel& live, std::initializer_list<unsigned> counts, Body&& body)
{
    const unsigned step = live.shape.zvMulAddSplitBlock[KernelShape::ix<T>];
    for (unsigned n : testLengths(step))
        for (unsigned offset : testOffsets<T>(live.shape))
            for (unsigned count : counts)
                for (bool packed : {false, true})
                    for (bool fromZero : {false, true})
                    {
                        SCOPED_TRACE(live.name + " n=" + std::to_string(n) + " offset=" + std::to_string(offset) +
                                     " count=" + std::to_string(count) + " packed=" + std::to_string(packed) +
                                     " fromZero=" + std::to_string(fromZero));
                        body(SumCase{n, offset, count, packed, fromZero, step});
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }
}

// A case's term arrays, each at its own misalignment: the terms need not share one.
template <typename T>
std::vector<Guarded<T>> termArrays(const SumCase& c, unsigned arrays, uint32_t& seed)
{
    std::vector<Guarded<T>> storage;
    storage.reserve(arrays);
    for (unsigned t = 0; t < arrays; ++t)
        storage.emplace_back(termValues<T>(c.n, ++seed), (c.offset + t) % (c.step + 1));
    return storage;
}

template <typename T>
void checkKernel(const LiveKernel& live)
{
    const QZVSIMD& k = *live.kernel;
    uint32_t seed = 11;
    forEachSumCase<T>(live, {1u, 3u, 9u}, [&](const SumCase& c) {
        const unsigned n = c.n, count = c.count;
        std::vector<Guarded<T>> storage = termArrays<T>(c, 4 * count, seed);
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
        // The accumulator's old contents are garbage-like values when it starts from zero: they
        // must not leak in.
        const auto re0 = termValues<T>(n, ++seed);
        const auto im0 = termValues<T>(n, ++seed);
        Guarded<T> re(re0, c.offset), im(im0, c.offset), wantRe(re0, 0), wantIm(im0, 0);
        reference(k, terms, count, wantRe.data(), wantIm.data(), n, c.fromZero, c.packed);
        k.zvMulAddSum(aRe.data(), aIm.data(), bRe.data(), bIm.data(), count, re.data(), im.data(), n, c.fromZero,
                      c.packed);
        ASSERT_EQ(0, std::memcmp(re.data(), wantRe.data(), n * sizeof(T)));
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ(0, std::memcmp(im.data() + i, wantIm.data() + i, sizeof(T)))
                << "element " << i << ": " << im.data()[i] << " against " << wantIm.data()[i];
        ASSERT_TRUE(re.intact());
        ASSERT_TRUE(im.intact());
    });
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

// The two-accumulator sum against two single sums over the same second factors: each
// accumulator with the single sum's bits, every length, misalignment, term count and form.
void checkPairedKernel(const LiveKernel& live)
{
    using T = float;
    const QZVSIMD& k = *live.kernel;
    uint32_t seed = 411;
    forEachSumCase<T>(live, {1u, 4u, 9u}, [&](const SumCase& c) {
        const unsigned n = c.n, count = c.count, offset = c.offset;
        const bool fromZero = c.fromZero, packed = c.packed;
        // Per term: a0 re, a0 im, a1 re, a1 im, b re, b im.
        std::vector<Guarded<T>> storage = termArrays<T>(c, 6 * count, seed);
        std::vector<const T*> a0Re, a0Im, a1Re, a1Im, bRe, bIm;
        for (unsigned j = 0; j < count; ++j)
        {
            a0Re.push_back(storage[6 * j].data());
            a0Im.push_back(storage[6 * j + 1].data());
            a1Re.push_back(storage[6 * j + 2].data());
            a1Im.push_back(storage[6 * j + 3].data());
            bRe.push_back(storage[6 * j + 4].data());
            bIm.push_back(storage[6 * j + 5].data());
        }
        const auto re0 = termValues<T>(n, ++seed), im0 = termValues<T>(n, ++seed);
        const auto re1 = termValues<T>(n, ++seed), im1 = termValues<T>(n, ++seed);
        Guarded<T> gotRe0(re0, offset), gotIm0(im0, offset), gotRe1(re1, offset + 1), gotIm1(im1, offset + 1);
        Guarded<T> wantRe0(re0, 0), wantIm0(im0, 0), wantRe1(re1, 0), wantIm1(im1, 0);
        k.zvMulAddSum(a0Re.data(), a0Im.data(), bRe.data(), bIm.data(), count, wantRe0.data(), wantIm0.data(), n,
                      fromZero, packed);
        k.zvMulAddSum(a1Re.data(), a1Im.data(), bRe.data(), bIm.data(), count, wantRe1.data(), wantIm1.data(), n,
                      fromZero, packed);
        k.zvMulAddSum2(a0Re.data(), a0Im.data(), a1Re.data(), a1Im.data(), bRe.data(), bIm.data(), count,
                       gotRe0.data(), gotIm0.data(), gotRe1.data(), gotIm1.data(), n, fromZero, packed);
        ASSERT_EQ(0, std::memcmp(gotRe0.data(), wantRe0.data(), n * sizeof(T)));
        ASSERT_EQ(0, std::memcmp(gotIm0.data(), wantIm0.data(), n * sizeof(T)));
        ASSERT_EQ(0, std::memcmp(gotRe1.data(), wantRe1.data(), n * sizeof(T)));
        ASSERT_EQ(0, std::memcmp(gotIm1.data(), wantIm1.data(), n * sizeof(T)));
        ASSERT_TRUE(gotRe0.intact() && gotIm0.intact() && gotRe1.intact() && gotIm1.intact());
    });
}

TEST(ComplexSum, TwoAccumulatorsGetTheBitsOfTwoSums)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    for (const auto& live : kernels)
        checkPairedKernel(live);
}

// The two-channel sum of several blocks against four single sums a block over the same second
// factors, each with the single sum's bits, for one block up to more than the kernel takes in one
// piece, at strides longer than the length too; and a sum cut in two (the first term, then the
// rest onto what it left), which is how a convolver finishes a block's sum in later calls, with
// the bits of the whole.
void checkSlotKernel(const LiveKernel& live)
{
    using T = float;
    const QZVSIMD& k = *live.kernel;
    uint32_t seed = 977;
    forEachSumCase<T>(live, {1u, 2u, 7u}, [&](const SumCase& c) {
        const unsigned n = c.n, count = c.count;
        // Blocks and stride: every group size the kernels have (one to four blocks), groups one
        // after another, and more blocks than one piece.
        struct Shape
        {
            unsigned blocks, stride;
        };
        for (const Shape shape : {Shape{2, n}, Shape{2, n + 3}, Shape{1, n + 3}, Shape{3, n}, Shape{4, n + 3},
                                  Shape{9, n}})
        {
            const unsigned blocks = shape.blocks, stride = shape.stride;
            SCOPED_TRACE("blocks " + std::to_string(blocks) + " stride " + std::to_string(stride));
            const unsigned sums = 2 * blocks;
            // Per term: each block's slot (4 x stride) and b (2 x stride).
            std::vector<Guarded<T>> storage;
            storage.reserve((blocks + 1) * count);
            for (unsigned t = 0; t < (blocks + 1) * count; ++t)
                storage.emplace_back(termValues<T>(4 * stride, ++seed), (c.offset + t) % (c.step + 1));
            std::vector<std::vector<const T*>> x(blocks), aRe(sums), aIm(sums);
            std::vector<const T*> b, bRe, bIm;
            for (unsigned j = 0; j < count; ++j)
            {
                for (unsigned q = 0; q < blocks; ++q)
                    x[q].push_back(storage[(blocks + 1) * j + q].data());
                b.push_back(storage[(blocks + 1) * j + blocks].data());
                for (unsigned q = 0; q < sums; ++q)
                {
                    const T* slot = x[q / 2][j];
                    aRe[q].push_back(slot + (q % 2) * 2 * stride);
                    aIm[q].push_back(slot + (q % 2) * 2 * stride + stride);
                }
                bRe.push_back(b[j]);
                bIm.push_back(b[j] + stride);
            }
            std::vector<const T* const*> rows;
            for (unsigned q = 0; q < blocks; ++q)
                rows.push_back(x[q].data());
            std::vector<Guarded<T>> got, want, cut;
            for (unsigned q = 0; q < 2 * sums; ++q)
            {
                const auto v = termValues<T>(n, ++seed);
                got.emplace_back(v, c.offset + q % 3);
                want.emplace_back(v, 0);
                cut.emplace_back(v, 0);
            }
            std::vector<T*> io, cutIo;
            for (unsigned q = 0; q < 2 * sums; ++q)
            {
                io.push_back(got[q].data());
                cutIo.push_back(cut[q].data());
            }
            for (unsigned q = 0; q < sums; ++q)
                k.zvMulAddSum(aRe[q].data(), aIm[q].data(), bRe.data(), bIm.data(), count, want[2 * q].data(),
                              want[2 * q + 1].data(), n, c.fromZero, c.packed);
            k.zvMulAddSumSlots(rows.data(), blocks, b.data(), count, stride, io.data(), n, c.fromZero, c.packed);
            for (unsigned q = 0; q < 2 * sums; ++q)
            {
                SCOPED_TRACE("accumulator " + std::to_string(q));
                ASSERT_EQ(0, std::memcmp(got[q].data(), want[q].data(), n * sizeof(T)));
                ASSERT_TRUE(got[q].intact());
            }
            k.zvMulAddSumSlots(rows.data(), blocks, b.data(), 1, stride, cutIo.data(), n, c.fromZero, c.packed);
            for (unsigned q = 0; q < sums; ++q)
            {
                k.zvMulAddSum(aRe[q].data() + 1, aIm[q].data() + 1, bRe.data() + 1, bIm.data() + 1, count - 1,
                              cut[2 * q].data(), cut[2 * q + 1].data(), n, false, c.packed);
                SCOPED_TRACE("cut, sum " + std::to_string(q));
                ASSERT_EQ(0, std::memcmp(cut[2 * q].data(), want[2 * q].data(), n * sizeof(T)));
                ASSERT_EQ(0, std::memcmp(cut[2 * q + 1].data(), want[2 * q + 1].data(), n * sizeof(T)));
            }
        }
    });
}

TEST(ComplexSum, TwoChannelsOfSeveralBlocksGetTheBitsOfSingleSums)
{
    const auto kernels = liveKernels();
    ASSERT_FALSE(kernels.empty());
    for (const auto& live : kernels)
        checkSlotKernel(live);
}

} // namespace
} // namespace qzv::test
