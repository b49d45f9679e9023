// The index sort, scalar-operand, table, threshold, waveform and complex operations of every kernel
// against the scalar model: every length up to three blocks and beyond, misaligned arrays, in-place
// use, flush-to-zero on and off, edge values, canaries around every array.

#include "vector/tests/ModelTables.h"

namespace qzv::test {
namespace {

using BlockOf = unsigned (KernelShape::*)[2];

// Runs one operation on every live kernel. block, when given, names the operation's block
// length, so the lengths cover three whole blocks and a remainder on wide kernels too.
template <typename T, size_t NIn, size_t NOut, class Call, class Model>
void conform(Call call, Model model, int inPlace0 = -1, int inPlace1 = -1, BlockOf block = nullptr,
             T range = T(4), unsigned inputScale = 1)
{
    // One object serves every live kernel. The callables, aliasing and scales are fixed here, and
    // only c.step changes in the loop, so anything that depends on a kernel's shape has to be set
    // there, before c.run.
    Conformance<T, NIn, NOut> c;
    c.call = call;
    c.model = model;
    // Each index names the input array that an output shares in the in-place runs: inPlace0 goes
    // with the first output and inPlace1 with the second. The default -1 names no input, so that
    // output is never laid over one.
    c.inPlaceInput = inPlace0;
    c.inPlaceInput1 = inPlace1;
    c.range = range;
    // Array elements per unit of n. Interleaved complex operations pass 2, so a run with n = 5
    // works on arrays of 10 values. Inputs and outputs share the one factor, so an operation whose
    // outputs are scaled differently from its inputs can't go through this helper.
    c.inputScale = inputScale;
    c.outputScale = inputScale;
    for (auto& k : liveKernels())
    {
        // The block member is an array of two, indexed by element type. The floor of 16 keeps the
        // sweep from shrinking on narrow kernels: a block of 8 still gives a step of 16, a block
        // of 32 gives 32, and a null block gives 16.
        c.step = std::max(16u, block ? (k.shape.*block)[KernelShape::ix<T>] : 0u);
        c.run(k);
    }
}

// Scalar operands worth a run each: ordinary, a negative zero, an infinity and a NaN.
template <typename T>
std::vector<T> scalarOperands()
{
    // Negative zero is the one operand that leaves every addend's bits alone: -0 + -0 stays -0,
    // while -0 + 0 becomes +0. Infinity turns a zero factor into a NaN, and a NaN operand has to
    // come through as the model says.
    return {T(1.75), -T(0), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()};
}

// ---------------------------------------------------------------------------------------------
// Index sort

template <typename T>
void checkSortIndex()
{
    // Few distinct values, so ties, both zeros and NaNs all occur often.
    const T pool[] = {T(1), T(-1), T(0), -T(0), T(2.5), std::numeric_limits<T>::quiet_NaN(),
                      std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(), T(1e-3)};
    // Every length from 0 to 40, so the empty sort, the single element and all short remainders
    // are covered.
    std::vector<unsigned> lengths;
    for (unsigned n = 0; n <= 40; ++n)
        lengths.push_back(n);
    // One long run. With so few distinct values, a thousand elements are bound to hold long
    // stretches of ties.
    lengths.push_back(1000);
    // The fixed seed makes a run repeatable, but the generator is shared by all kernels, lengths
    // and directions. Each case sees different data, and adding or removing one shifts the values
    // of all that follow.
    std::mt19937 rng(7);
    for (auto& k : liveKernels())
        for (unsigned n : lengths)
            for (bool ascending : {true, false})
            {
                std::vector<T> values(n);
                // About a third of the values come from the pool and the rest are integers from
                // -10 to 10. The cast to int has to come before the subtraction: a draw of 3 gives
                // 3 - 10 = -7, where unsigned arithmetic would wrap to a huge positive number.
                for (auto& v : values)
                    v = rng() % 3 == 0 ? pool[rng() % std::size(pool)] : T(int(rng() % 21) - 10);
                std::vector<int> expected(n);
                model::vSortIndex(values.data(), expected.data(), n, ascending);
                Guarded<T> in(values, 1);
                Guarded<int> idx(n, 1);
                k.kernel->vSortIndex(in.data(), idx.data(), n, ascending);
                // The sort may write only indices, so the values have to come back untouched. A
                // plain == on the vectors wouldn't do, because a NaN is unequal to itself.
                EXPECT_TRUE(sameArrays(values, in.values())) << "values changed, n=" << n;
                // Index lists are compared exactly, not just the order of the values they select.
                // Equal elements must therefore come out in the model's order too, and a kernel
                // that breaks ties differently fails.
                EXPECT_EQ(expected, idx.values()) << k.name << " " << typeName(T{}) << " n=" << n
                                                  << (ascending ? " ascending" : " descending");
                EXPECT_TRUE(idx.intact()) << k.name << " wrote outside idx, n=" << n;
            }
}

TEST(ConformanceTables, SortIndex)
{
    checkSortIndex<float>();
    checkSortIndex<double>();
}

// ---------------------------------------------------------------------------------------------
// Subtraction and scalar-operand forms

template <typename T>
void checkScalarForms()
{
    using I1 = std::array<const T*, 1>;
    using I2 = std::array<const T*, 2>;
    using I3 = std::array<const T*, 3>;
    using O1 = std::array<T*, 1>;
    // The last argument lays the output over the first input here and over the second in the next
    // call. Each overlay is a hazard of its own, since a kernel may load the two inputs at
    // different moments. Models that ignore the KernelShape expect the same result from every
    // kernel.
    conform<T, 2, 1>([](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.vSub(in[0], in[1], out[0], n); },
                     [](const KernelShape&, I2 in, O1 out, unsigned n) { model::vSub(in[0], in[1], out[0], n); }, 0);
    conform<T, 2, 1>([](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.vSub(in[0], in[1], out[0], n); },
                     [](const KernelShape&, I2 in, O1 out, unsigned n) { model::vSub(in[0], in[1], out[0], n); }, 1);
    conform<T, 3, 1>(
        [](const QZVSIMD& k, I3 in, O1 out, unsigned n) { k.vSubMul(in[0], in[1], in[2], out[0], n); },
        [](const KernelShape&, I3 in, O1 out, unsigned n) { model::vSubMul(in[0], in[1], in[2], out[0], n); }, 2);
    conform<T, 1, 1>([](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vSq(in[0], out[0], n); },
                     [](const KernelShape&, I1 in, O1 out, unsigned n) { model::vSq(in[0], out[0], n); }, 0);
    // The overload without a separate output has no input arrays: its operand is whatever the
    // output array holds before the call. The model gets the same array as source and destination.
    conform<T, 0, 1>([](const QZVSIMD& k, std::array<const T*, 0>, O1 io, unsigned n) { k.vSq(io[0], n); },
                     [](const KernelShape&, std::array<const T*, 0>, O1 io, unsigned n) { model::vSq(io[0], io[0], n); });

    // Each special value of s runs through every form below, while t stays ordinary, so a wrong
    // result can be traced to one scalar.
    for (T s : scalarOperands<T>())
    {
        // Not exactly representable in binary, so operations with it usually round and a
        // difference in rounding can show.
        const T t = T(-0.3);
        conform<T, 1, 1>([s](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vsAdd(in[0], s, out[0], n); },
                         [s](const KernelShape&, I1 in, O1 out, unsigned n) { model::vsAdd(in[0], s, out[0], n); }, 0);
        conform<T, 1, 1>([s](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vsMul(in[0], s, out[0], n); },
                         [s](const KernelShape&, I1 in, O1 out, unsigned n) { model::vsMul(in[0], s, out[0], n); }, 0);
        conform<T, 2, 1>(
            [s](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.vsMulAdd(in[0], s, in[1], out[0], n); },
            [s](const KernelShape& sh, I2 in, O1 out, unsigned n) { model::vsMulAdd(sh, in[0], s, in[1], out[0], n); }, 1);
        conform<T, 1, 1>(
            [s, t](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vsMulsAdd(in[0], s, t, out[0], n); },
            [s, t](const KernelShape& sh, I1 in, O1 out, unsigned n) { model::vsMulsAdd(sh, in[0], s, t, out[0], n); }, 0);
        // The two scalars change places, so the infinity, NaN and negative zero also reach the
        // second scalar position. This run names no in-place input, as the previous one has
        // covered it.
        conform<T, 1, 1>(
            [s, t](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vsMulsAdd(in[0], t, s, out[0], n); },
            [s, t](const KernelShape& sh, I1 in, O1 out, unsigned n) { model::vsMulsAdd(sh, in[0], t, s, out[0], n); });
        conform<T, 2, 1>(
            [s, t](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.vsMulsMulAdd(in[0], s, in[1], t, out[0], n); },
            [s, t](const KernelShape& sh, I2 in, O1 out, unsigned n) {
                model::vsMulsMulAdd(sh, in[0], s, in[1], t, out[0], n);
            },
            0);
        conform<T, 2, 1>(
            [s](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.vSubsMul(in[0], in[1], s, out[0], n); },
            [s](const KernelShape&, I2 in, O1 out, unsigned n) { model::vSubsMul(in[0], in[1], s, out[0], n); }, 1);
    }
}

TEST(ConformanceTables, SubtractAndScalarForms)
{
    checkScalarForms<float>();
    checkScalarForms<double>();
}

// The int forms wrap around: values near both ends of the range, scalars that overflow them.
TEST(ConformanceTables, IntScalarFormsWrap)
{
    // Chosen to overflow in both operations: 46341 squared is 2147488281, which wraps to
    // -2147479015, and 65536 squared wraps to 0. Adding -1 to the minimum gives the maximum, and
    // multiplying the minimum by -1 gives the minimum again.
    const int pool[] = {0, 1, -1, 2, 65536, -65536, 46341, std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1};
    std::mt19937 rng(11);
    for (auto& k : liveKernels())
        for (int s : pool)
            for (unsigned n : testLengths(16))
                for (unsigned off : {0u, 1u, 2u})
                    for (bool inPlace : {false, true})
                    {
                        // Drawn once for both operations, and kept apart from the guarded buffers
                        // so that each pass starts from unspoilt input.
                        std::vector<int> x(n);
                        // Half the draws come from the pool and half are arbitrary 32-bit
                        // patterns, so overflowing and ordinary elements sit side by side in one
                        // vector.
                        for (auto& v : x)
                            v = rng() % 2 ? pool[rng() % std::size(pool)] : int(rng());
                        for (bool mul : {false, true})
                        {
                            // Computed from x and not from the guarded input, which the in-place
                            // run overwrites.
                            std::vector<int> expected(n);
                            if (mul)
                                model::vsMulInt(x.data(), s, expected.data(), n);
                            else
                                model::vsAddInt(x.data(), s, expected.data(), n);
                            // Both buffers are rebuilt for each operation. In the in-place case
                            // out is never passed to the kernel, but it keeps the checks below the
                            // same for both cases.
                            Guarded<int> in(x, off), out(n, off);
                            int* dst = inPlace ? in.data() : out.data();
                            if (mul)
                                k.kernel->vsMul(in.data(), s, dst, n);
                            else
                                k.kernel->vsAdd(in.data(), s, dst, n);
                            // Plain equality is already bit for bit here, since ints have no NaN
                            // and only one zero.
                            EXPECT_EQ(expected, inPlace ? in.values() : out.values())
                                << k.name << (mul ? " vsMul" : " vsAdd") << " s=" << s << " n=" << n;
                            EXPECT_TRUE(in.intact() && out.intact()) << k.name << " wrote out of bounds, n=" << n;
                        }
                    }
}

template <typename T>
void checkSwap()
{
    using O2 = std::array<T*, 2>;
    // Both arrays take output places because each is read and written, so both are compared with
    // the model after the swap.
    conform<T, 0, 2>([](const QZVSIMD& k, std::array<const T*, 0>, O2 io, unsigned n) { k.vSwap(io[0], io[1], n); },
                     [](const KernelShape&, std::array<const T*, 0>, O2 io, unsigned n) { model::vSwap(io[0], io[1], n); });
}

TEST(ConformanceTables, Swap)
{
    checkSwap<float>();
    checkSwap<double>();
}

// ---------------------------------------------------------------------------------------------
// Table lookups. Every table sits against an inaccessible page on one side and then the other,
// so a read of one entry outside it crashes the test. Positions run from below the table to
// above it, and out to where an integer conversion overflows.

template <typename T>
void checkTables(bool extrapolate)
{
    using I1 = std::array<const T*, 1>;
    using O1 = std::array<T*, 1>;
    using Side = typename ReadFenced<T>::Side;
    // Entries: ordinary ones, edge values sprinkled in, and ends that show an interpolation term
    // computed where the end entry alone belongs (-0 + 0 is +0, inf - inf is a NaN).
    enum class Entries { Plain, Edges, NegativeZeroEnds, InfiniteEnds };
    // The small sizes are the special ones: 0 has no entry to read, 1 has a single entry that is
    // both ends, and 2 has just one interval to interpolate in.
    for (unsigned M : {0u, 1u, 2u, 3u, 17u, 300u})
        for (Entries kind : {Entries::Plain, Entries::Edges, Entries::NegativeZeroEnds, Entries::InfiniteEnds})
            for (Side side : {Side::Before, Side::After})
            {
                // front() and back() on an empty vector are undefined, and the kinds differ only
                // in their entries, so an empty table runs once for each side.
                if (M == 0 && kind != Entries::Plain)
                    continue;
                std::vector<T> entries = makeValues<T>(M, 900 + M, kind == Entries::Edges);
                if (kind == Entries::NegativeZeroEnds)
                    entries.front() = entries.back() = -T(0);
                if (kind == Entries::InfiniteEnds)
                {
                    // The order matters when M is 1: both lines write the same entry, and the
                    // table ends up holding plus infinity.
                    entries.front() = -std::numeric_limits<T>::infinity();
                    entries.back() = std::numeric_limits<T>::infinity();
                }
                // The lambdas below copy only the raw table pointer, so this object has to outlive
                // each conform call. Conform does all its runs before it returns, which keeps that
                // true.
                const ReadFenced<T> fenced(entries, side);
                const T* table = fenced.data();
                struct Positions { T scale, offset, range; };
                // An input x in [-range, range] looks up x * scale + offset. For M = 17 the second
                // set has scale 10.5 and offset 8, so x = -1 gives -2.5 and x = 1 gives 18.5,
                // around entries 0 to 16. M is converted to T before 1 is subtracted, because 0 -
                // 1 in unsigned would wrap. The third set's 6e9 is past the largest 32-bit
                // integer, signed or unsigned.
                const Positions sets[] = {
                    {T(1), T(0), T(M + 2)},                                // integers and halves hit exactly
                    {T(M + 4) / T(2), (T(M) - T(1)) / T(2), T(1)},         // spread from -2.5 to M + 1.5
                    {T(1), T(0.5), T(6e9)},                                // far beyond both ends
                };
                for (const Positions& p : sets)
                {
                    auto call = [=](const QZVSIMD& k, I1 in, O1 out, unsigned n) {
                        if (extrapolate) k.vTabiExtrp(in[0], p.scale, p.offset, table, M, out[0], n);
                        else k.vTabi(in[0], p.scale, p.offset, table, M, out[0], n);
                    };
                    auto mod = [=](const KernelShape& sh, I1 in, O1 out, unsigned n) {
                        if (extrapolate) model::vTabiExtrp(sh, in[0], p.scale, p.offset, table, M, out[0], n);
                        else model::vTabi(sh, in[0], p.scale, p.offset, table, M, out[0], n);
                    };
                    // Both lookups take their lengths from the same block member, tabiBlock, and
                    // both run in place over the positions.
                    conform<T, 1, 1>(call, mod, 0, -1, &KernelShape::tabiBlock, p.range);
                }
            }
}

TEST(ConformanceTables, ClampedLookup)
{
    checkTables<float>(false);
    checkTables<double>(false);
}

TEST(ConformanceTables, ExtrapolatingLookup)
{
    checkTables<float>(true);
    checkTables<double>(true);
}

// ---------------------------------------------------------------------------------------------
// Thresholds and waveforms

template <typename T>
void checkThresholds()
{
    using I1 = std::array<const T*, 1>;
    using O1 = std::array<T*, 1>;
    // The two zeros compare equal, so only the bits of a result can tell them apart. Every ordered
    // comparison with NaN is false, which makes a kernel that tests x >= t differ from one that
    // tests !(x < t).
    for (T t : {T(0.5), T(0), -T(0), T(-1), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()})
    {
        conform<T, 1, 1>([t](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vThreshold(in[0], t, out[0], n); },
                         [t](const KernelShape&, I1 in, O1 out, unsigned n) { model::vThreshold(in[0], t, out[0], n); }, 0);
        conform<T, 1, 1>(
            [t](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vSignedThreshold(in[0], t, out[0], n); },
            [t](const KernelShape&, I1 in, O1 out, unsigned n) { model::vSignedThreshold(in[0], t, out[0], n); }, 0,
            -1, &KernelShape::signedThresholdBlock);
        // Every constant meets every threshold, 24 pairs for each type. Both zeros are worth a run
        // because results are compared by bits: negating +0 gives -0, while 0 - 0 gives +0.
        for (T c : {T(2), T(0), -T(0), std::numeric_limits<T>::quiet_NaN()})
            conform<T, 1, 1>(
                [t, c](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vThreshSignedConst(in[0], t, c, out[0], n); },
                [t, c](const KernelShape&, I1 in, O1 out, unsigned n) {
                    model::vThreshSignedConst(in[0], t, c, out[0], n);
                },
                0, -1, &KernelShape::threshSignedConstBlock);
    }
}

TEST(ConformanceTables, Thresholds)
{
    checkThresholds<float>();
    checkThresholds<double>();
}

template <typename T>
void checkWaveforms()
{
    using I1 = std::array<const T*, 1>;
    using O1 = std::array<T*, 1>;
    // Small values, and values around 1/epsilon where every float is an integer.
    const T big = T(2) / std::numeric_limits<T>::epsilon();
    // For float, big is 2^24 = 16777216, and from 2^23 up to there neighbouring values are exactly
    // 1 apart, so no fraction is left. For double the same holds between 2^52 and 2^53.
    for (T range : {T(4), big})
    {
        conform<T, 1, 1>([](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vTriNorm(in[0], out[0], n); },
                         [](const KernelShape& sh, I1 in, O1 out, unsigned n) { model::vTriNorm(sh, in[0], out[0], n); },
                         0, -1, &KernelShape::triNormBlock, range);
        // Both signs of a, and values of b above and below 1, each at both ranges. The null block
        // leaves the lengths on the default step of 16.
        for (auto [a, b] : {std::pair{T(1), T(1)}, std::pair{T(0.75), T(2)}, std::pair{T(-2), T(0.3)}})
            conform<T, 1, 1>([a, b](const QZVSIMD& k, I1 in, O1 out, unsigned n) { k.vTri(in[0], a, b, out[0], n); },
                             [a, b](const KernelShape&, I1 in, O1 out, unsigned n) { model::vTri(in[0], a, b, out[0], n); },
                             0, -1, nullptr, range);
    }
}

TEST(ConformanceTables, Waveforms)
{
    checkWaveforms<float>();
    checkWaveforms<double>();
}

// ---------------------------------------------------------------------------------------------
// Complex arithmetic

template <typename T>
void checkComplex()
{
    using I2 = std::array<const T*, 2>;
    using I4 = std::array<const T*, 4>;
    using I6 = std::array<const T*, 6>;
    using O1 = std::array<T*, 1>;
    using O2 = std::array<T*, 2>;
    using O4 = std::array<T*, 4>;
    using C = QZVComplex<T>;
    // Views an array of 2n values as n complex ones. This holds only while QZVComplex<T> is
    // exactly two T with no padding.
    auto cx = [](const T* p) { return reinterpret_cast<const C*>(p); };
    auto cxOut = [](T* p) { return reinterpret_cast<C*>(p); };

    // With alias 0 the two outputs overwrite in[0] and in[1], with alias 2 they overwrite in[2]
    // and in[3], so each operand is replaced as a pair.
    for (int alias : {0, 2})
        conform<T, 4, 2>(
            [](const QZVSIMD& k, I4 in, O2 out, unsigned n) { k.zvAdd(in[0], in[1], in[2], in[3], out[0], out[1], n); },
            [](const KernelShape&, I4 in, O2 out, unsigned n) {
                model::zvAdd(in[0], in[1], in[2], in[3], out[0], out[1], n);
            },
            alias, alias + 1);

    // Interleaved arrays: 2n values each.
    for (int alias : {0, 1})
    {
        // In place, both parts of a product have to be computed before either is stored.
        // (1+2i)(3+4i) is -5+10i, but storing -5 over the 1 first would make the imaginary part
        // -5*4 + 2*3 = -14. T(4) repeats the default range only to reach the scale argument after
        // it.
        conform<T, 2, 1>(
            [=](const QZVSIMD& k, I2 in, O1 out, unsigned n) { k.zvMul(cx(in[0]), cx(in[1]), cxOut(out[0]), n); },
            [=](const KernelShape& sh, I2 in, O1 out, unsigned n) {
                model::zvMul(sh, cx(in[0]), cx(in[1]), cxOut(out[0]), n);
            },
            alias, -1, nullptr, T(4), 2);
        conform<T, 2, 1>(
            [=](const QZVSIMD& k, I2 in, O1 io, unsigned n) { k.zvMulAdd(cx(in[0]), cx(in[1]), cxOut(io[0]), n); },
            [=](const KernelShape& sh, I2 in, O1 io, unsigned n) {
                model::zvMulAdd(sh, cx(in[0]), cx(in[1]), cxOut(io[0]), n);
            },
            alias, -1, &KernelShape::zvMulAddInterleavedBlock, T(4), 2);
    }

    // Split arrays, with the records' arrays aliased to a's and then to b's.
    for (int alias : {0, 2})
    {
        conform<T, 4, 2>(
            [](const QZVSIMD& k, I4 in, O2 out, unsigned n) {
                // The record holds mutable pointers while the harness hands out const ones, hence
                // the casts. Inputs are still only to be read, except where the in-place run makes
                // them the output as well.
                const QZVSplitComplex<T> a{const_cast<T*>(in[0]), const_cast<T*>(in[1])};
                const QZVSplitComplex<T> b{const_cast<T*>(in[2]), const_cast<T*>(in[3])};
                const QZVSplitComplex<T> o{out[0], out[1]};
                k.zvMul(&a, &b, &o, n);
            },
            [](const KernelShape& sh, I4 in, O2 out, unsigned n) {
                model::zvMul(sh, in[0], in[1], in[2], in[3], out[0], out[1], n);
            },
            alias, alias + 1);
        conform<T, 4, 2>(
            [](const QZVSIMD& k, I4 in, O2 io, unsigned n) { k.zvMulAdd(in[0], in[1], in[2], in[3], io[0], io[1], n); },
            [](const KernelShape& sh, I4 in, O2 io, unsigned n) {
                model::zvMulAdd(sh, in[0], in[1], in[2], in[3], io[0], io[1], n);
            },
            alias, alias + 1, &KernelShape::zvMulAddSplitBlock);
    }
    // Here the first factor is also the result, so it travels in the output places and only the
    // second factor is an input. The model gets io as both factor and destination to match.
    conform<T, 2, 2>(
        [](const QZVSIMD& k, I2 in, O2 io, unsigned n) {
            QZVSplitComplex<T> z{io[0], io[1]};
            const QZVSplitComplex<T> b{const_cast<T*>(in[0]), const_cast<T*>(in[1])};
            k.zvMul(&z, &b, n);
        },
        [](const KernelShape& sh, I2 in, O2 io, unsigned n) {
            model::zvMul(sh, io[0], io[1], in[0], in[1], io[0], io[1], n);
        });

    // No output may be an input here.
    conform<T, 6, 4>(
        [](const QZVSIMD& k, I6 in, O4 o, unsigned n) {
            // The two -1 arguments below turn the in-place runs off and hold the places before the
            // block length.
            k.zvMulAdd2(in[0], in[1], in[2], in[3], in[4], in[5], o[0], o[1], o[2], o[3], n);
        },
        [](const KernelShape& sh, I6 in, O4 o, unsigned n) {
            model::zvMulAdd2(sh, in[0], in[1], in[2], in[3], in[4], in[5], o[0], o[1], o[2], o[3], n);
        },
        -1, -1, &KernelShape::zvMulAdd2Block);
}

TEST(ConformanceTables, Complex)
{
    checkComplex<float>();
    checkComplex<double>();
}

} // namespace
} // namespace qzv::test
