// Exact values at the edges of the index sort, table lookups, thresholds, triangle waves, integer
// and complex operations, in whole blocks and in the remainder.

#include "vector/tests/ModelTables.h"

namespace qzv::test {
namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Runs op over block + 1 copies of x: element 0 lies in a whole block, the last one in the
// remainder. Returns both results.
template <typename T, class Op>
std::pair<T, T> blockAndRemainder(unsigned block, T x, Op op)
{
    Guarded<T> in(std::vector<T>(block + 1, x), 0);
    Guarded<T> out(block + 1, 0);
    op(in.data(), out.data(), block + 1);
    EXPECT_TRUE(out.intact());
    const auto v = out.values();
    return {v.front(), v.back()};
}

// Runs op over an array of copies of x long enough to hold three blocks of any element-wise
// operation and a remainder, misaligned, and returns every result.
template <typename T, class Op>
std::vector<T> everyPosition(T x, Op op)
{
    const unsigned n = 3 * 64 + 1;
    Guarded<T> in(std::vector<T>(n, x), 1);
    Guarded<T> out(n, 1);
    op(in.data(), out.data(), n);
    EXPECT_TRUE(out.intact());
    return out.values();
}

// Same bits (any NaN matches any NaN) in every element.
template <typename T>
::testing::AssertionResult allAre(const std::vector<T>& v, T expected)
{
    return sameArrays(std::vector<T>(v.size(), expected), v);
}

template <typename T>
::testing::AssertionResult same(T expected, T actual)
{
    if (sameBits(expected, actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << " (" << std::signbit(expected) << ") got "
                                         << actual << " (" << std::signbit(actual) << ")";
}

// ---------------------------------------------------------------------------------------------
// Index sort

TEST(TablesEdge, SortIndexOrdersNaNsLastAndTiesByIndex)
{
    const float nan = kNaNf;
    struct Case { std::vector<float> values; bool ascending; std::vector<int> expected; };
    const Case cases[] = {
        {{3, 1, 2}, true, {1, 2, 0}},
        {{3, 1, 2}, false, {0, 2, 1}},
        {{5, 5}, true, {0, 1}},
        {{5, 5}, false, {0, 1}},
        {{0.0f, -0.0f, 0.0f}, true, {0, 1, 2}},
        {{nan, 1, -kInff, nan, 0}, true, {2, 4, 1, 0, 3}},
        {{nan, 1, -kInff, nan, 0}, false, {1, 4, 2, 0, 3}},
        {{nan, nan, nan}, false, {0, 1, 2}},
    };
    for (auto& k : liveKernels())
        for (const Case& c : cases)
        {
            std::vector<int> idx(c.values.size(), -7);
            k.kernel->vSortIndex(c.values.data(), idx.data(), unsigned(c.values.size()), c.ascending);
            EXPECT_EQ(c.expected, idx) << k.name << (c.ascending ? " ascending" : " descending");
            std::vector<double> d(c.values.begin(), c.values.end());
            k.kernel->vSortIndex(d.data(), idx.data(), unsigned(d.size()), c.ascending);
            EXPECT_EQ(c.expected, idx) << k.name << " double" << (c.ascending ? " ascending" : " descending");
        }
}

// A comparison that is not a strict weak ordering can send std::sort past the array; NaNs
// scattered through a long array must still give a permutation with the NaNs at the end.
TEST(TablesEdge, SortIndexWithManyNaNsIsAPermutation)
{
    std::vector<float> values(5000);
    std::mt19937 rng(3);
    for (auto& v : values)
        v = rng() % 2 ? kNaNf : float(rng() % 100);
    for (auto& k : liveKernels())
        for (bool ascending : {true, false})
        {
            Guarded<int> idx(unsigned(values.size()), 0);
            k.kernel->vSortIndex(values.data(), idx.data(), unsigned(values.size()), ascending);
            auto got = idx.values();
            EXPECT_TRUE(idx.intact());
            size_t firstNaN = 0;
            while (firstNaN < got.size() && !std::isnan(values[size_t(got[firstNaN])]))
                ++firstNaN;
            for (size_t i = firstNaN; i < got.size(); ++i)
                EXPECT_TRUE(std::isnan(values[size_t(got[i])])) << "number after a NaN at " << i;
            for (size_t i = 1; i < firstNaN; ++i)
            {
                const float a = values[size_t(got[i - 1])], b = values[size_t(got[i])];
                EXPECT_TRUE(ascending ? a <= b : a >= b) << "out of order at " << i;
            }
            std::sort(got.begin(), got.end());
            std::vector<int> identity(values.size());
            std::iota(identity.begin(), identity.end(), 0);
            EXPECT_EQ(identity, got) << k.name << " not a permutation";
        }
}

// ---------------------------------------------------------------------------------------------
// Table lookups

using Side = ReadFenced<float>::Side;

struct Lookup { float x, expected; };

// Each position in a whole block and in the remainder, on a table that ends (then starts) at an
// inaccessible page.
void expectLookups(bool extrapolate, const std::vector<float>& entries, std::initializer_list<Lookup> cases)
{
    for (auto& k : liveKernels())
        for (Side side : {Side::Before, Side::After})
        {
            const ReadFenced<float> table(entries, side);
            const unsigned M = unsigned(entries.size());
            for (const Lookup& c : cases)
            {
                const auto [inBlock, inRemainder] = blockAndRemainder(k.shape.tabiBlock[0], c.x, [&](auto in, auto out, unsigned n) {
                    if (extrapolate) k.kernel->vTabiExtrp(in, 1.0f, 0.0f, table.data(), M, out, n);
                    else k.kernel->vTabi(in, 1.0f, 0.0f, table.data(), M, out, n);
                });
                EXPECT_TRUE(same(c.expected, inBlock)) << k.name << " block, x=" << c.x << " M=" << M;
                EXPECT_TRUE(same(c.expected, inRemainder)) << k.name << " remainder, x=" << c.x << " M=" << M;
            }
        }
}

TEST(TablesEdge, ClampedLookupHoldsBothEnds)
{
    // Positions at and above the end read nothing past the last entry (the fence would fault).
    expectLookups(false, {0, 10, 20}, {{-1, 0}, {0, 0}, {0.5f, 5}, {1.5f, 15}, {2, 20}, {7, 20}, {kInff, 20}, {-kInff, 0}});
    // At and above the end: the end entry itself, not an interpolation that would turn -0 into +0
    // or an infinity into a NaN.
    expectLookups(false, {0, 10, -0.0f}, {{2, -0.0f}, {7, -0.0f}});
    expectLookups(false, {0, 10, kInff}, {{2, kInff}, {7, kInff}});
    // One entry: that entry everywhere, a NaN position included.
    expectLookups(false, {4}, {{-1, 4}, {0, 4}, {0.5f, 4}, {3, 4}, {kInff, 4}, {-kInff, 4}, {kNaNf, 4}});
    // No entries: +0, reading nothing.
    expectLookups(false, {}, {{-1, 0}, {0, 0}, {5, 0}, {kNaNf, 0}});
}

TEST(TablesEdge, ExtrapolatingLookupFollowsTheEndSegments)
{
    // Infinite positions follow the end lines wherever they lie; a NaN position gives a NaN.
    expectLookups(true, {0, 10, 20}, {{-1, -10}, {0.5f, 5}, {2, 20}, {3, 30}, {kInff, kInff}, {-kInff, -kInff}, {kNaNf, kNaNf}});
    expectLookups(true, {0, 10, 5}, {{4, -5}, {kInff, -kInff}, {-kInff, -kInff}});
    // A flat end line times an infinite distance is a NaN, in both parts alike.
    expectLookups(true, {3, 3, 7}, {{-2, 3}, {kInff, kInff}, {-kInff, kNaNf}});
    // At the end entry the interpolation term is 0, not (inf - inf) times 0: a constant table
    // holding an infinity gives it back.
    expectLookups(true, {kInff}, {{0, kInff}, {5, kInff}, {-5, kInff}});
    // One entry is a constant table, reading only that entry; no entries give +0.
    expectLookups(true, {4}, {{-1, 4}, {0, 4}, {0.5f, 4}, {3, 4}, {kNaNf, kNaNf}});
    expectLookups(true, {}, {{-1, 0}, {5, 0}, {kNaNf, 0}});
}

TEST(TablesEdge, LookupBlocksAndRemainderInterpolateDifferently)
{
    const std::vector<float> entries{0.1f, 10.0f};
    for (auto& k : liveKernels())
    {
        if (k.shape.fused)
            continue; // these last bits are those of separately rounded products
        auto run = [&](float x, bool extrapolate) {
            return blockAndRemainder(k.shape.tabiBlock[0], x, [&](auto in, auto out, unsigned n) {
                if (extrapolate) k.kernel->vTabiExtrp(in, 1.0f, 0.0f, entries.data(), 2, out, n);
                else k.kernel->vTabi(in, 1.0f, 0.0f, entries.data(), 2, out, n);
            });
        };
        for (bool extrapolate : {false, true})
        {
            const auto [block, rest] = run(0.25f, extrapolate);
            EXPECT_TRUE(same(2.57499981f, block)) << k.name;
            EXPECT_TRUE(same(2.57500005f, rest)) << k.name;
        }
        // A NaN position: the clamps of whole blocks send it to the first entry, the remainder's
        // tests to the last.
        const auto [block, rest] = run(kNaNf, false);
        EXPECT_TRUE(same(0.1f, block)) << k.name;
        EXPECT_TRUE(same(10.0f, rest)) << k.name;
    }
}

// Above 2^24 + 1 entries the last index M - 1 does not convert exactly to float; here it rounds
// up to M. Positions there must still read nothing past the last entry.
TEST(TablesEdge, FloatTableWhoseLastIndexRoundsUpReadsNothingPastTheEnd)
{
    const unsigned M = (1u << 25) + 4;
    ASSERT_EQ(float(M - 1), float(M));
    ReadFenced<float> table(size_t(M), Side::After);
    table.at(M - 2) = 5.0f;
    table.at(M - 1) = 7.0f;
    for (auto& k : liveKernels())
        for (bool extrapolate : {false, true})
        {
            const auto [block, rest] = blockAndRemainder(k.shape.tabiBlock[0], float(M), [&](auto in, auto out, unsigned n) {
                if (extrapolate) k.kernel->vTabiExtrp(in, 1.0f, 0.0f, table.data(), M, out, n);
                else k.kernel->vTabi(in, 1.0f, 0.0f, table.data(), M, out, n);
            });
            EXPECT_TRUE(same(7.0f, block)) << k.name << (extrapolate ? " extrapolating" : "");
            EXPECT_TRUE(same(7.0f, rest)) << k.name << (extrapolate ? " extrapolating" : "");
        }
}

// ---------------------------------------------------------------------------------------------
// Thresholds

struct Threshold { float x, t, expected; };

TEST(TablesEdge, Thresholds)
{
    const Threshold lower[] = {{-1, 0, 0}, {2, 0, 2}, {kNaNf, 0, 0}, {-0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, 0.0f}};
    // A NaN x, and a zero x with t = -0, follow the same formula in every position.
    const Threshold signedMin[] = {{0.2f, 0.5f, 0.5f},   {-0.2f, 0.5f, -0.5f}, {-3, 0.5f, -3},
                                   {-0.0f, 0.5f, -0.5f}, {-7, -1, -7},         {0.25f, -1, 0.25f},
                                   {-0.0f, -0.0f, -0.0f}, {0.0f, -0.0f, 0.0f}, {-kNaNf, 0.5f, -0.5f}};
    for (auto& k : liveKernels())
    {
        for (const Threshold& c : lower)
            EXPECT_TRUE(allAre(everyPosition(c.x, [&](auto in, auto out, unsigned n) { k.kernel->vThreshold(in, c.t, out, n); }),
                               c.expected))
                << k.name << " vThreshold x=" << c.x << " t=" << c.t;
        for (const Threshold& c : signedMin)
            EXPECT_TRUE(allAre(everyPosition(c.x, [&](auto in, auto out, unsigned n) { k.kernel->vSignedThreshold(in, c.t, out, n); }),
                               c.expected))
                << k.name << " vSignedThreshold x=" << c.x << " t=" << c.t;
    }
}

TEST(TablesEdge, ThreshSignedConstInEveryPosition)
{
    // x >= t gives c, anything else (a NaN too) gives c with its sign bit flipped.
    const Threshold cases[] = {{1, 1, 2}, {0.5f, 1, -2}, {3, 1, 2}, {kNaNf, 1, -2}};
    for (auto& k : liveKernels())
    {
        for (const Threshold& c : cases)
        {
            std::vector<float> x(20, c.x), out(20);
            k.kernel->vThreshSignedConst(x.data(), c.t, 2.0f, out.data(), 20);
            EXPECT_TRUE(allAre(out, c.expected)) << k.name << " x=" << c.x;
        }
        const auto zeroC = everyPosition(0.0f, [&](auto in, auto out, unsigned n) { k.kernel->vThreshSignedConst(in, 1.0f, 0.0f, out, n); });
        EXPECT_TRUE(allAre(zeroC, -0.0f)) << k.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Triangle waves

TEST(TablesEdge, Triangle)
{
    struct Case { float x, b, expected; };
    const Case cases[] = {{0, 1, 0},        {0.25f, 1, 0.5f}, {0.5f, 1, 1},  {0.75f, 1, 0.5f}, {1, 1, 0},
                          {-0.25f, 1, 0.5f}, {0.25f, 2, 1},   {2.5f, 1, 1},  {-3.5f, 1, 1}};
    for (auto& k : liveKernels())
        for (const Case& c : cases)
            EXPECT_TRUE(allAre(everyPosition(c.x, [&](auto in, auto out, unsigned n) { k.kernel->vTri(in, 1.0f, c.b, out, n); }),
                               c.expected))
                << k.name << " x=" << c.x << " b=" << c.b;
}

TEST(TablesEdge, UnitTriangleStaysWithinZeroAndOne)
{
    struct Case { double x, inBlock, inRemainder; };
    // Just below a half-integer, x + 0.5 rounds up to the next integer: whole blocks of the kernels
    // that round half up there give 1; the others round to nearest in blocks as in the remainder.
    // From 2^23 (2^52) up every value is an integer and the wave is 0 in both parts.
    const Case floats[] = {{0, 0, 0}, {0.25, 0.5, 0.5}, {0.5, 1, 1}, {-0.25, 0.5, 0.5}, {1.5, 1, 1},
                           {0.49999997, 1, 0.99999994}, {8388609, 0, 0}, {16777215, 0, 0}, {-8388609, 0, 0},
                           {8388607.5, 1, 1}};
    const Case doubles[] = {{0.5, 1, 1}, {4503599627370497.0, 0, 0}, {-4503599627370497.0, 0, 0}, {2251799813685247.5, 1, 1}};
    for (auto& k : liveKernels())
    {
        for (const Case& c : floats)
        {
            const auto [block, rest] = blockAndRemainder(k.shape.triNormBlock[0], float(c.x), [&](auto in, auto out, unsigned n) {
                k.kernel->vTriNorm(in, out, n);
            });
            EXPECT_TRUE(same(float(k.shape.triNormHalfUpInBlocks ? c.inBlock : c.inRemainder), block))
                << k.name << " float x=" << float(c.x);
            EXPECT_TRUE(same(float(c.inRemainder), rest)) << k.name << " float x=" << float(c.x);
        }
        for (const Case& c : doubles)
        {
            const auto [block, rest] = blockAndRemainder(k.shape.triNormBlock[1], c.x, [&](auto in, auto out, unsigned n) {
                k.kernel->vTriNorm(in, out, n);
            });
            EXPECT_TRUE(same(k.shape.triNormHalfUpInBlocks ? c.inBlock : c.inRemainder, block))
                << k.name << " double x=" << c.x;
            EXPECT_TRUE(same(c.inRemainder, rest)) << k.name << " double x=" << c.x;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Integer wrap-around, exchange

TEST(TablesEdge, IntFormsWrapAround)
{
    for (auto& k : liveKernels())
    {
        const std::vector<int> x(37, std::numeric_limits<int>::max());
        std::vector<int> out(37);
        k.kernel->vsAdd(x.data(), 1, out.data(), 37);
        EXPECT_EQ(std::vector<int>(37, std::numeric_limits<int>::min()), out) << k.name;
        const std::vector<int> y(37, 65536);
        k.kernel->vsMul(y.data(), 65536, out.data(), 37);
        EXPECT_EQ(std::vector<int>(37, 0), out) << k.name;
        k.kernel->vsMul(y.data(), -32769, out.data(), 37);
        EXPECT_EQ(std::vector<int>(37, 2147418112), out) << k.name; // -2^31 - 2^16, wrapped
    }
}

TEST(TablesEdge, SwapOfOverlappingArraysGoesInIndexOrder)
{
    for (auto& k : liveKernels())
    {
        std::vector<float> v{1, 2, 3};
        k.kernel->vSwap(v.data(), v.data() + 1, 2);
        EXPECT_EQ((std::vector<float>{2, 3, 1}), v) << k.name;
        std::vector<double> w(41);
        std::iota(w.begin(), w.end(), 0.0);
        k.kernel->vSwap(w.data(), w.data() + 1, 40); // carries element 0 to the end
        std::vector<double> expected(41);
        std::iota(expected.begin(), expected.end() - 1, 1.0);
        expected.back() = 0;
        EXPECT_EQ(expected, w) << k.name;
        std::vector<float> same3{4, 5, 6};
        k.kernel->vSwap(same3.data(), same3.data(), 3);
        EXPECT_EQ((std::vector<float>{4, 5, 6}), same3) << k.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Complex arithmetic: each form in whole blocks and in the remainder.

struct Cx { float re, im; };

enum class Form { MulInterleaved, MulSplit, MulInPlace, MulAddInterleaved, MulAddSplit, MulAdd2First, MulAdd2Second };

// n copies of a, b and c, with io or the outputs starting at acc. Returns element 0 and element
// n - 1 of the result the form names.
std::pair<Cx, Cx> runComplex(const QZVSIMD& k, Form form, unsigned n, Cx a, Cx b, Cx acc, Cx c = {0, 0})
{
    std::vector<float> aRe(n, a.re), aIm(n, a.im), bRe(n, b.re), bIm(n, b.im), cRe(n, c.re), cIm(n, c.im);
    std::vector<float> oRe(n, acc.re), oIm(n, acc.im), pRe(n, acc.re), pIm(n, acc.im);
    std::vector<QZVComplex<float>> za(n, {a.re, a.im}), zb(n, {b.re, b.im}), zo(n, {acc.re, acc.im});
    QZVSplitComplex<float> sa{aRe.data(), aIm.data()}, sb{bRe.data(), bIm.data()}, so{oRe.data(), oIm.data()};
    bool interleaved = false;
    switch (form)
    {
    case Form::MulInterleaved: k.zvMul(za.data(), zb.data(), zo.data(), n); interleaved = true; break;
    case Form::MulSplit: k.zvMul(&sa, &sb, &so, n); break;
    case Form::MulInPlace:
        std::copy(aRe.begin(), aRe.end(), oRe.begin());
        std::copy(aIm.begin(), aIm.end(), oIm.begin());
        k.zvMul(&so, &sb, n);
        break;
    case Form::MulAddInterleaved: k.zvMulAdd(za.data(), zb.data(), zo.data(), n); interleaved = true; break;
    case Form::MulAddSplit: k.zvMulAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), oRe.data(), oIm.data(), n); break;
    case Form::MulAdd2First:
    case Form::MulAdd2Second:
        k.zvMulAdd2(aRe.data(), aIm.data(), bRe.data(), bIm.data(), cRe.data(), cIm.data(), oRe.data(), oIm.data(),
                    pRe.data(), pIm.data(), n);
        if (form == Form::MulAdd2Second)
            return {{pRe.front(), pIm.front()}, {pRe.back(), pIm.back()}};
        break;
    }
    if (interleaved)
        return {{zo.front().re, zo.front().im}, {zo.back().re, zo.back().im}};
    return {{oRe.front(), oIm.front()}, {oRe.back(), oIm.back()}};
}

TEST(TablesEdge, ComplexProducts)
{
    struct Case { Form form; Cx a, b, c, acc, inBlock, inRemainder; };
    const Cx zero{0, 0};
    // zvMulAdd2's shared factor is c; a accumulates into the first outputs, b into the second.
    const Case cases[] = {
        {Form::MulInterleaved, {1, 2}, {3, 4}, zero, zero, {-5, 10}, {-5, 10}},
        {Form::MulSplit, {1, 2}, {3, 4}, zero, zero, {-5, 10}, {-5, 10}},
        {Form::MulInPlace, {1, 2}, {3, 4}, zero, zero, {-5, 10}, {-5, 10}},
        {Form::MulAddInterleaved, {1, 2}, {3, 4}, zero, {1, 1}, {-4, 11}, {-4, 11}},
        {Form::MulAddSplit, {1, 2}, {3, 4}, zero, {1, 1}, {-4, 11}, {-4, 11}},
        {Form::MulAdd2First, {1, 2}, {0, 1}, {3, 4}, zero, {-5, 10}, {-5, 10}},
        {Form::MulAdd2Second, {1, 2}, {0, 1}, {3, 4}, zero, {-4, 3}, {-4, 3}},
        // Whole blocks add the finished product to io; the remainder adds io to ar*br first.
        {Form::MulAddInterleaved, {1, 1}, {1, 1}, zero, {1e-8f, 0}, {1e-8f, 2}, {0, 2}},
        {Form::MulAddSplit, {1, 1}, {1, 1}, zero, {1e-8f, 0}, {0, 2}, {0, 2}},
    };
    for (auto& k : liveKernels())
        for (const Case& c : cases)
        {
            unsigned block = k.shape.floatLanes;
            if (c.form == Form::MulAddInterleaved) block = k.shape.zvMulAddInterleavedBlock[0];
            if (c.form == Form::MulAddSplit) block = k.shape.zvMulAddSplitBlock[0];
            if (c.form == Form::MulAdd2First || c.form == Form::MulAdd2Second) block = k.shape.zvMulAdd2Block[0];
            const auto [first, last] = runComplex(*k.kernel, c.form, block + 1, c.a, c.b, c.acc, c.c);
            EXPECT_TRUE(same(c.inBlock.re, first.re) && same(c.inBlock.im, first.im))
                << k.name << " form " << int(c.form) << " block: " << first.re << " + " << first.im << "i";
            EXPECT_TRUE(same(c.inRemainder.re, last.re) && same(c.inRemainder.im, last.im))
                << k.name << " form " << int(c.form) << " remainder: " << last.re << " + " << last.im << "i";
        }
}

} // namespace
} // namespace qzv::test
