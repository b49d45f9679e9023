// Worked examples of QZVAVX2FMA and QZVAVX512F: values chosen so that one rounding more or less,
// one lane pairing or one block boundary shows. Where the two classes differ, each table row
// gives both answers.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

// Scaling 1 by a power of two is exact, so expected values built from p2 carry no rounding of
// their own.
template <typename T> T p2(int e) { return std::ldexp(T(1), e); }
template <typename T> T above(T x) { return std::nextafter(x, std::numeric_limits<T>::infinity()); }

// T appears in no argument of the callback and cannot be deduced, so the call operator is named
// explicitly with its type. Each callback therefore has to be a lambda with a template parameter
// list.
template <class F>
void forBothTypes(F f)
{
    f.template operator()<float>();
    f.template operator()<double>();
}

// The two classes as far as this processor runs them.
std::vector<LiveKernel> wideKernels()
{
    // Stays empty when neither class is among the live kernels, which QZV_REQUIRE_AVX2 turns into
    // a skip.
    std::vector<LiveKernel> k;
    for (auto& live : liveKernels())
        if (live.name == "QZVAVX2FMA" || live.name == "QZVAVX512F")
            k.push_back(std::move(live));
    return k;
}

// Selects the expected column by class name, so renaming the class would silently select the
// 256-bit answers.
bool is512(const LiveKernel& k) { return k.name == "QZVAVX512F"; }

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body and not
// in a helper or lambda. The caller's semicolon ends the statement.
#define QZV_REQUIRE_AVX2(kernels)                                                                         \
    if ((kernels).empty())                                                                                \
    GTEST_SKIP() << "this processor has no AVX2 with FMA3"

// Checks the half-open range from..to and reports the first mismatch. An empty range succeeds,
// which lets the tables describe calls that have no block or no tail.
template <typename T>
::testing::AssertionResult runIs(const std::vector<T>& got, T want, unsigned from, unsigned to)
{
    for (unsigned i = from; i < to; ++i)
        if (!sameBits(got[i], want))
            return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << " want " << want;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Class constants and the control word

TEST(AVX2AVX512Classes, AlignmentAndLanes)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    alignas(64) float buffer[32];
    for (auto& k : kernels)
    {
        // The 64-byte class holds 16 floats or 8 doubles in a vector, the 32-byte class half of
        // each.
        const unsigned align = is512(k) ? 64 : 32, floats = is512(k) ? 16 : 8;
        EXPECT_EQ(k.kernel->getAlignment(), align) << k.name;
        EXPECT_EQ(k.kernel->getNumParallel(static_cast<const float*>(nullptr)), floats) << k.name;
        EXPECT_EQ(k.kernel->getNumParallel(static_cast<const double*>(nullptr)), floats / 2) << k.name;
        // Address zero is a multiple of every alignment, so a null pointer counts as aligned.
        EXPECT_TRUE(k.kernel->getIsAligned(static_cast<const float*>(nullptr))) << k.name;
        EXPECT_FALSE(k.kernel->getIsAligned(buffer + 1)) << k.name;
        // 32 bytes past a 64-byte boundary: aligned for the 256-bit class only.
        EXPECT_EQ(k.kernel->getIsAligned(buffer + 8), !is512(k)) << k.name;
        // 32832 is 0x8040: bit 15 flushes denormal results to zero and bit 6 reads denormal inputs
        // as zero.
        EXPECT_EQ(k.kernel->getDAZFTZMask(), 32832) << k.name;
    }
}

TEST(AVX2AVX512Classes, DenormalControlWords)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    struct Row { unsigned start; bool on; unsigned after; };
    // Switching on ORs in 0x8040 and switching off clears those two bits, leaving the rest alone:
    // 0x1F80 | 0x8040 = 0x9FC0. The 0x7F80 rows show that the rounding mode survives, and the last
    // row that a bit already set is not toggled.
    const Row rows[] = {
        {0x1F80, true, 0x9FC0},  // power-on value
        {0x9FC0, false, 0x1F80},
        {0x7F80, true, 0xFFC0},  // rounding toward zero
        {0xFFC0, false, 0x7F80},
        {0x1FC0, true, 0x9FC0},  // DAZ alone already set
    };
    // The control word belongs to the thread and outlives the test. The checks below are non-fatal
    // expectations, so a mismatch still reaches the restore at the end; without it, later tests
    // could run with flushed denormals or another rounding mode.
    const unsigned saved = _mm_getcsr();
    for (auto& k : kernels)
        for (const Row& r : rows)
        {
            _mm_setcsr(r.start);
            k.kernel->setDAZFTZ(r.on);
            EXPECT_EQ(_mm_getcsr(), r.after) << k.name << " from " << std::hex << r.start;
            k.kernel->setCSR(k.kernel->getCSR());
            EXPECT_EQ(_mm_getcsr(), r.after) << k.name << ": getCSR written back changes nothing";
        }
    _mm_setcsr(saved);
}

// ---------------------------------------------------------------------------------------------
// Integer forms

TEST(AVX2AVX512Classes, IntegerMultiplyCases)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row { int a; double b; int asFloat, asDouble; };
    // Products are truncated toward zero: 3 * -0.5 = -1.5 gives -1, and 6.993 gives 6. 2^30 * 4 =
    // 2^32 does not fit an int, and like NaN it yields INT32_MIN, the value the x86 conversions
    // return for unrepresentable input.
    const Row rows[] = {
        {3, -0.5, -1, -1},
        {7, 0.999, 6, 6},
        {16777217, 1.0, 16777216, 16777217}, // the float conversion rounds
        {1073741824, 4.0, INT32_MIN, INT32_MIN},
        {5, nan, INT32_MIN, INT32_MIN},
    };
    for (auto& k : kernels)
        for (const Row& r : rows)
            for (unsigned n : {1u, 17u, 40u}) // tail alone, and among whole vectors
            {
                std::vector<int> a(n, r.a), outF(n), outD(n);
                std::vector<float> bf(n, float(r.b));
                std::vector<double> bd(n, r.b);
                k.kernel->vMul(a.data(), bf.data(), outF.data(), n);
                k.kernel->vMul(a.data(), bd.data(), outD.data(), n);
                for (unsigned i = 0; i < n; ++i)
                {
                    EXPECT_EQ(outF[i], r.asFloat) << k.name << " " << r.a << " * " << r.b << " float, element " << i;
                    EXPECT_EQ(outD[i], r.asDouble) << k.name << " " << r.a << " * " << r.b << " double, element " << i;
                }
            }
    struct Wrap { int x, s; bool multiply; int want; };
    // Integer results keep the low 32 bits. INT32_MAX + 1 wraps to INT32_MIN, 65536 * 65536 = 2^32
    // leaves 0, and negating INT32_MIN gives 2^31, which wraps back to INT32_MIN.
    const Wrap wraps[] = {{INT32_MAX, 1, false, INT32_MIN}, {65536, 65536, true, 0}, {INT32_MIN, -1, true, INT32_MIN}};
    for (auto& k : kernels)
        for (const Wrap& w : wraps)
            for (unsigned n : {3u, 33u})
            {
                std::vector<int> x(n, w.x), out(n);
                if (w.multiply) k.kernel->vsMul(x.data(), w.s, out.data(), n);
                else k.kernel->vsAdd(x.data(), w.s, out.data(), n);
                for (unsigned i = 0; i < n; ++i)
                    EXPECT_EQ(out[i], w.want) << k.name << " " << w.x << (w.multiply ? " * " : " + ") << w.s;
            }
}

// ---------------------------------------------------------------------------------------------
// Crossfade: the block rounds b + a·c first, the tail c·b first.

TEST(AVX2AVX512Classes, CrossfadeBodyAgainstTail)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    forBothTypes([&]<typename T>() {
        // Must equal the crossfadeBlock of both classes, since it decides which elements are
        // expected to take the block's rounding.
        const unsigned step = std::is_same_v<T, float> ? 16 : 8;
        // With a = b = 0.1 and c = 0.5 the exact answer is 0.1. The block rounds 0.1 + 0.05 upward
        // before taking 0.05 away and lands one value above 0.1. In the tail the two equal
        // products cancel, so b comes back unchanged.
        const T tenth = T(0.1);
        struct Row { unsigned n, bodyEnd; };
        // One element short of a block is all tail, an exact block has no tail, and one element
        // more has both.
        const Row rows[] = {{step - 1, 0}, {step, step}, {step + 1, step}};
        for (auto& k : kernels)
            for (const Row& r : rows)
            {
                std::vector<T> a(r.n, tenth), b(r.n, tenth), c(r.n, T(0.5)), out(r.n);
                k.kernel->vCrossfade(a.data(), b.data(), c.data(), out.data(), r.n);
                EXPECT_TRUE(runIs(out, above(tenth), 0, r.bodyEnd)) << k.name << " n=" << r.n;
                EXPECT_TRUE(runIs(out, tenth, r.bodyEnd, r.n)) << k.name << " n=" << r.n;
            }
    });
}

// ---------------------------------------------------------------------------------------------
// Decimating filters, every tap 1 and step 0: each output sums one window, in the block order of
// its class or in the tail's sequential chain.

TEST(AVX2AVX512Classes, DecimatingFilterSummationOrder)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    forBothTypes([&]<typename T>() {
        const bool isFloat = std::is_same_v<T, float>;
        // The first power of two at which adding 1 is lost: big + 1 is a tie that rounds back to
        // big, while big + 2 is exact. The sum thus reveals which ones met big before it was
        // cancelled.
        const T big = isFloat ? p2<T>(24) : p2<T>(53);
        struct Row { std::vector<T> window; unsigned nOut; T body256, tail256, body512, tail512; };
        std::vector<Row> rows;
        if (isFloat)
        {
            // Pairing eight lanes gives (2^24 + 2) + (-2^24 + 3) = 5. The sequential chain loses
            // three ones to big, cancels it and keeps the last three. Eight taps do not fill a
            // 512-bit vector, so that class gives 3 as well.
            rows.push_back({{big, 1, 1, 1, -big, 1, 1, 1}, 9, 5, 3, 3, 3});
            // The ninth tap is added after the paired lanes, so each answer grows by one.
            rows.push_back({{big, 1, 1, 1, -big, 1, 1, 1, 1}, 9, 6, 4, 4, 4});
            std::vector<T> w(16, T(0));
            w[0] = big, w[1] = w[2] = w[3] = 1, w[8] = -big;
            // 256 bits: two tap vectors, lane 0 gets big - big; 512 bits: the fold pairs lanes 0 and 8.
            rows.push_back({w, 17, 3, 0, 3, 0});
        }
        else
        {
            // Four lanes pair as (2^53 + 1) + (1 - 2^53) = 1, whereas the chain loses both ones
            // and ends at 0.
            rows.push_back({{big, 1, 1, -big}, 5, 1, 0, 0, 0});
            // Two 256-bit tap vectors, or one 512-bit vector folded in half, both add -big to big
            // in lane 0 and leave 2 in each other lane, hence 6. The chain gives 3.
            rows.push_back({{big, 1, 1, 1, -big, 1, 1, 1}, 9, 6, 3, 6, 3});
        }
        for (auto& k : kernels)
            for (const Row& r : rows)
            {
                const unsigned nF = unsigned(r.window.size());
                const std::vector<T> f(nF, T(1));
                std::vector<T> out1(r.nOut), out2(r.nOut);
                // Passing one window as both signals makes the two outputs comparable with the
                // same expected values.
                k.kernel->vDownsample2(r.window.data(), r.window.data(), 0, f.data(), nF, out1.data(), out2.data(), r.nOut);
                const unsigned lanes = is512(k) ? (isFloat ? 16 : 8) : (isFloat ? 8 : 4);
                // Outputs are computed in groups of one vector, so this is where the tail starts.
                // With 9 float outputs the 512-bit class has no full group, and its body answer
                // goes unchecked for that row.
                const unsigned blockEnd = r.nOut / lanes * lanes;
                const T body = is512(k) ? r.body512 : r.body256, tail = is512(k) ? r.tail512 : r.tail256;
                EXPECT_TRUE(runIs(out1, body, 0, blockEnd)) << k.name << " nF=" << nF;
                EXPECT_TRUE(runIs(out1, tail, blockEnd, r.nOut)) << k.name << " nF=" << nF;
                EXPECT_TRUE(runIs(out2, body, 0, blockEnd)) << k.name << " second signal";
                EXPECT_TRUE(runIs(out2, tail, blockEnd, r.nOut)) << k.name << " second signal";
            }
    });
}

// ---------------------------------------------------------------------------------------------
// Table lookups: the block interpolates from table[i] by the difference, the tail by two weights.

TEST(AVX2AVX512Classes, TableLookupSteps)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    forBothTypes([&]<typename T>() {
        const bool isFloat = std::is_same_v<T, float>;
        // The block computes 1 + 0.2·2, which rounds to 1.4. The tail adds 0.8·1 and 0.2·3; with
        // the second product already rounded, the float sum is a tie that goes to the even
        // neighbour, one value above.
        const T near = T(1.4), up = above(near);
        const T table[2] = {1, 3};
        // At position -0.1 the slope is 10. The rounded product is exactly -1, so the block gives
        // 0. A fused step keeps what 0.1 exceeds one tenth by, times ten: 2^-26 for float and
        // 2^-54 for double.
        const T line[2] = {1, 11};
        struct Row { unsigned n; unsigned body256, body512; };
        // Float steps by 32 in both classes; double by 16 and 32.
        const Row rows[] = {{17, isFloat ? 0u : 16u, 0}, {33, 32, 32}};
        for (auto& k : kernels)
            for (const Row& r : rows)
            {
                const unsigned bodyEnd = is512(k) ? r.body512 : r.body256;
                std::vector<T> x(r.n, T(0.2)), out(r.n), outX(r.n), outLine(r.n), below(r.n, T(-0.1));
                k.kernel->vTabi(x.data(), T(1), T(0), table, 2, out.data(), r.n);
                k.kernel->vTabiExtrp(x.data(), T(1), T(0), table, 2, outX.data(), r.n);
                k.kernel->vTabiExtrp(below.data(), T(1), T(0), line, 2, outLine.data(), r.n);
                EXPECT_TRUE(runIs(out, near, 0, bodyEnd)) << k.name << " n=" << r.n;
                EXPECT_TRUE(runIs(out, up, bodyEnd, r.n)) << k.name << " n=" << r.n;
                EXPECT_TRUE(runIs(outX, near, 0, bodyEnd)) << k.name << " n=" << r.n;
                EXPECT_TRUE(runIs(outX, up, bodyEnd, r.n)) << k.name << " n=" << r.n;
                // Below the table: 1 + (10·-0.1 rounded) in the block, one fused step in the tail.
                EXPECT_TRUE(runIs(outLine, T(0), 0, bodyEnd)) << k.name << " n=" << r.n;
                EXPECT_TRUE(runIs(outLine, isFloat ? -p2<T>(-26) : -p2<T>(-54), bodyEnd, r.n)) << k.name << " n=" << r.n;
            }
    });
}

TEST(AVX2AVX512Classes, TableLookupAtFourThousandEntries)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    // 4097 entries span 4096 intervals. Scale 1024 and offset 2048 map x = -2 to position 0 and x
    // = 2 to position 4096, the very last entry.
    std::vector<double> table(4097);
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = std::sin(double(k) * 0.01);
    // Slopes of the first and last interval. x = ±2.5 lies 512 positions outside the table, so the
    // extrapolated value moves by 512 of these steps.
    const double sL = table[4096] - table[4095], s0 = table[1] - table[0];
    struct Row { double x, clamped, extrapolated; };
    const Row rows[] = {{-2, table[0], table[0]}, {2, table[4096], table[4096]},
                        {2.5, table[4096], table[4096] + 512 * sL}, {-2.5, table[0], table[0] - 512 * s0}};
    for (auto& k : kernels)
        for (const Row& r : rows)
            for (unsigned n : {1u, 64u})
            {
                std::vector<double> x(n, r.x), out(n), outX(n);
                k.kernel->vTabi(x.data(), 1024, 2048, table.data(), 4097, out.data(), n);
                k.kernel->vTabiExtrp(x.data(), 1024, 2048, table.data(), 4097, outX.data(), n);
                EXPECT_TRUE(runIs(out, r.clamped, 0, n)) << k.name << " x=" << r.x;
                // Clamped results must match an entry exactly, but extrapolation rounds
                // differently in block and tail, so it gets a tolerance.
                for (unsigned i = 0; i < n; ++i)
                    EXPECT_NEAR(outX[i], r.extrapolated, 1e-12) << k.name << " x=" << r.x;
            }
}

// ---------------------------------------------------------------------------------------------
// Reductions: the two classes' different results where the wide dot product shows.

TEST(AVX2AVX512Classes, ReductionOrders)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    for (auto& k : kernels)
    {
        const bool wide = is512(k);
        {
            std::vector<float> a(16, 0.0f);
            // The squares are 2^24, 1, 1, 1. Sixteen floats fill a block of the 256-bit class,
            // whose lanes pair to 2^24 + 2. The 512-bit block takes 32, so there all elements go
            // to the remainder, where each 1 is lost in turn.
            a[0] = p2<float>(12), a[1] = a[2] = a[3] = 1;
            float out = -1;
            k.kernel->dotProduct(a.data(), a.data(), &out, 16);
            EXPECT_EQ(out, wide ? p2<float>(24) : p2<float>(24) + 2) << k.name;
        }
        {
            std::vector<double> a(16, 0.0), b(16, 0.0);
            // The same contrast in double: the first product is 2^53, and 16 elements make a block
            // at 256 bits but only half of one at 512.
            a[0] = p2<double>(27), b[0] = p2<double>(26);
            a[1] = a[2] = a[3] = b[1] = b[2] = b[3] = 1;
            double out = -1;
            k.kernel->dotProduct(a.data(), b.data(), &out, 16);
            EXPECT_EQ(out, wide ? p2<double>(53) : p2<double>(53) + 2) << k.name;
        }
        {
            // Lanes 0 and 8 cancel in both trees.
            std::vector<float> a(32, 0.0f), b(32, 0.0f);
            a[0] = b[0] = p2<float>(12);
            a[1] = a[2] = a[3] = b[1] = b[2] = b[3] = 1;
            // The product here is -2^24. It meets element 0 when accumulators merge or the upper
            // half is folded down, before the lanes holding ones are added, so all three survive.
            a[8] = -p2<float>(12), b[8] = p2<float>(12);
            float out = -1, out1 = -1, out2 = -1;
            k.kernel->dotProduct(a.data(), b.data(), &out, 32);
            EXPECT_EQ(out, 3.0f) << k.name;
            k.kernel->dotProduct2(a.data(), a.data(), b.data(), &out1, &out2, 32);
            EXPECT_EQ(out1, 3.0f) << k.name;
            EXPECT_EQ(out2, 3.0f) << k.name;
        }
        {
            std::vector<float> x(34, 0.0f);
            // The body sum is 2^24 and the two remainder squares are added up separately to 2,
            // which then survives. Added singly, each 1 would round away.
            x[0] = p2<float>(12), x[32] = x[33] = 1;
            float sum = -1, mean = -1;
            k.kernel->sumSq(x.data(), &sum, 34);
            EXPECT_EQ(sum, p2<float>(24) + 2) << k.name;
            k.kernel->meanSq(x.data(), &mean, 34);
            EXPECT_EQ(mean, sum / 34.0f) << k.name;
        }
        {
            // Unlike sumSq, mean continues its remainder on top of the body sum: 1 + 2^24 rounds
            // to 2^24, and taking 2^24 away leaves 0. A separate remainder would have kept the 1
            // and given 0.1.
            const std::vector<float> x = {1, 0, 0, 0, 0, 0, 0, 0, p2<float>(24), -p2<float>(24)};
            float out = -1;
            k.kernel->mean(x.data(), &out, 10);
            EXPECT_EQ(out, 0.0f) << k.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Index sort

TEST(AVX2AVX512Classes, IndexSort)
{
    const auto kernels = wideKernels();
    QZV_REQUIRE_AVX2(kernels);
    // want[i] is the position in values of the element that comes i-th: for {3, 1, 2} ascending,
    // the smallest is at index 1, then 2, then 0. No row holds equal values, so the order of ties
    // is not fixed here.
    struct Row { std::vector<double> values; bool ascending; std::vector<int> want; };
    const std::vector<Row> rows = {
        {{3, 1, 2}, true, {1, 2, 0}},
        {{3, 1, 2}, false, {0, 2, 1}},
        {{-1, 0.5, 2, 7}, true, {0, 1, 2, 3}},
        {{5}, true, {0}},
    };
    for (auto& k : kernels)
        for (const Row& r : rows)
        {
            const unsigned n = unsigned(r.values.size());
            // -1 is no valid index, so a position the sort failed to write shows up in the
            // comparison.
            std::vector<int> idx(n, -1), idxF(n, -1);
            // Each value is exact in float, so both types must give the same order.
            std::vector<float> valuesF(r.values.begin(), r.values.end());
            k.kernel->vSortIndex(r.values.data(), idx.data(), n, r.ascending);
            k.kernel->vSortIndex(valuesF.data(), idxF.data(), n, r.ascending);
            EXPECT_EQ(idx, r.want) << k.name;
            EXPECT_EQ(idxF, r.want) << k.name;
        }
}

} // namespace
} // namespace qzv::test
