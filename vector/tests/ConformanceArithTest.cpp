// The biquad, reduction and element-wise operations of every kernel against the scalar model.

#include "vector/tests/ModelArith.h"

#include <optional>
#include <utility>

namespace qzv::test {
namespace {

// Calls f once per floating-point type by naming the template argument explicitly. The lambdas
// passed in take no parameters, so T could not be deduced, and the word template is needed because
// F is itself a template parameter.
template <class F>
void forBothTypes(F f)
{
    f.template operator()<float>();
    f.template operator()<double>();
}

// How one operation is driven. step picks the block length that lengths run around; by default
// four vectors, which spans the free blocks of the element-wise operations.
struct Drive
{
    // Each pair stands for one run per edge setting and range. With a non-empty list every run
    // made by conform has its aliasing set from a pair; with an empty list the harness's own
    // defaults stay in place.
    std::vector<std::pair<int, int>> inPlace{}; // (input that output 0 is, input that output 1 is)
    unsigned inputScale = 1;
    unsigned outputFixed = 0;
    // Left empty, it tests false and conform falls back to four vectors. An operation whose block
    // differs must set it, or the lengths tried would not gather around the lengths where its
    // block body hands over to its tail.
    std::function<unsigned(const KernelShape&, bool isFloat)> step{};
    // One full set of runs is made for each entry, so {false, true} compares ordinary values alone
    // and then values with the edge cases among them.
    std::vector<bool> edges{true};
    std::vector<double> ranges{4.0};
};

// Runs call on every live kernel against model, over the full product of aliasings, edge settings
// and ranges. T, NIn and NOut must be spelled out by the caller; the two callables are deduced.
// The pair of callables takes the same arrays in the same order, which is what makes their outputs
// comparable. Two aliasings, two edge settings and one range give 2 * 2 * 1 = 4 runs per kernel.
template <typename T, size_t NIn, size_t NOut, class Call, class Model>
void conform(Call call, Model model, const Drive& d = {})
{
    for (auto& k : liveKernels())
    {
        std::vector<std::optional<std::pair<int, int>>> aliasings;
        // One empty entry keeps the loop below running once when no aliasing is asked for; without
        // it such an operation would not be tested at all.
        if (d.inPlace.empty())
            aliasings.push_back(std::nullopt);
        for (auto& p : d.inPlace)
            aliasings.push_back(p);
        for (auto& aliasing : aliasings)
            for (bool edges : d.edges)
                for (double range : d.ranges)
                {
                    // A fresh object for each combination, so no setting carries over from the run
                    // before.
                    Conformance<T, NIn, NOut> c;
                    c.call = call;
                    c.model = model;
                    // The step depends on the kernel as well as the type. A kernel with 8 float
                    // lanes and no step of its own gets 4 * 8 = 32.
                    c.step = d.step ? d.step(k.shape, std::is_same_v<T, float>) : 4 * k.shape.lanes<T>();
                    c.inputScale = d.inputScale;
                    c.outputFixed = d.outputFixed;
                    c.withEdges = edges;
                    c.range = T(range);
                    // Both fields are set together. A single-output operation passes none for the
                    // second, which must stay a value that is no valid input index.
                    if (aliasing)
                    {
                        c.inPlaceInput = aliasing->first;
                        c.inPlaceInput1 = aliasing->second;
                    }
                    c.run(k);
                }
    }
}

// Stands for "this output is no input" in the second place of an inPlace pair. Indexes start at 0,
// so a negative number cannot be mistaken for one.
constexpr int none = -1;

// ---------------------------------------------------------------------------------------------
// Element-wise, one input

TEST(ConformanceArith, OneInput)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 1>;
        using Out = std::array<T*, 1>;
        // The range of 1e12 matters for floor and frac: it lies beyond a 32-bit integer, so
        // rounding by way of one would show, and beyond 2^24, from where every float is already
        // whole. A double of that size can still have a fraction.
        const Drive d{.inPlace = {{0, none}}, .ranges = {4.0, 1e12}};
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vAbs(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::abs(s, i[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vNeg(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::neg(s, i[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vRec(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::rec(s, i[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vFloor(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::floor(s, i[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vFrac(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::frac(s, i[0], o[0], n); }, d);
    });
}

TEST(ConformanceArith, ScalarOperand)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 1>;
        using Out = std::array<T*, 1>;
        const Drive d{.inPlace = {{0, none}}};
        // Scalars that matter: an ordinary value, a zero of each sign, a value whose reciprocal
        // is inexact (so a multiplication by 1/s would show), an infinity and a NaN.
        for (T s : {T(3), T(0), -T(0), T(-7), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()})
        {
            // The scalar is captured by value in both lambdas, so the kernel and the model divide
            // with the same bits, including the sign of a zero. The two forms differ in which side
            // the scalar stands on, and each has its own model.
            conform<T, 1, 1>([s](const QZVSIMD& k, In i, Out o, unsigned n) { k.svDiv(s, i[0], o[0], n); },
                             [s](const KernelShape& sh, In i, Out o, unsigned n) { model::svDiv(sh, s, i[0], o[0], n); }, d);
            conform<T, 1, 1>([s](const QZVSIMD& k, In i, Out o, unsigned n) { k.vsDiv(i[0], s, o[0], n); },
                             [s](const KernelShape& sh, In i, Out o, unsigned n) { model::vsDiv(sh, i[0], s, o[0], n); }, d);
        }
        const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
        // Most pairs are chosen so that the order of the two comparisons shows. With the bounds
        // reversed as {1, -1}, raising to 1 first and then limiting to -1 gives -1, while the
        // other order gives 1. Zeros of opposite sign compare equal, so the sign that comes out
        // tells which operand was kept, and a NaN bound does the same for unordered comparisons.
        // An infinite bound leaves one side open.
        const std::pair<T, T> bounds[] = {{T(-1), T(1)}, {T(1), T(-1)}, {-T(0), T(0)}, {T(0), -T(0)},
                                          {T(-2.5), inf}, {-inf, T(0.5)}, {nan, T(1)}, {T(-1), nan}};
        for (auto [lo, hi] : bounds)
            conform<T, 1, 1>([lo, hi](const QZVSIMD& k, In i, Out o, unsigned n) { k.vClip(i[0], lo, hi, o[0], n); },
                             [lo, hi](const KernelShape& sh, In i, Out o, unsigned n) { model::clip(sh, i[0], lo, hi, o[0], n); }, d);
    });
}

TEST(ConformanceArith, FillAndClear)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 0>;
        using Out = std::array<T*, 1>;
        // Built from raw bits because a signalling NaN cannot be relied on to survive a conversion
        // or an arithmetic step, either of which may turn it quiet.
        T nanPayload;
        // Both constants have all exponent bits set, the top fraction bit clear and other fraction
        // bits set, which makes them signalling, and the lowest bit gives a payload to follow.
        // Both arms are compiled for either type, but only the one matching T is used.
        const model::Bits<T> payloadBits = std::is_same_v<T, float> ? model::Bits<T>(0x7FA00001u) : model::Bits<T>(0x7FF4000000000001ull);
        std::memcpy(&nanPayload, &payloadBits, sizeof nanPayload);
        // A signalling NaN and a subnormal must arrive with their bits intact.
        for (T v : {T(1.5), -T(0), std::numeric_limits<T>::denorm_min(), nanPayload})
            conform<T, 0, 1>([v](const QZVSIMD& k, In, Out o, unsigned n) { k.vFill(o[0], v, n); },
                             [v](const KernelShape& s, In, Out o, unsigned n) { model::fill(s, o[0], v, n); });
        // Clearing is held to a model of its own rather than to a fill with zero.
        conform<T, 0, 1>([](const QZVSIMD& k, In, Out o, unsigned n) { k.vClr(o[0], n); },
                         [](const KernelShape& s, In, Out o, unsigned n) { model::clr(s, o[0], n); });
    });
}

// ---------------------------------------------------------------------------------------------
// Element-wise, two inputs

TEST(ConformanceArith, TwoInputs)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 2>;
        using Out = std::array<T*, 1>;
        // Each operand in turn is also the destination. Both are needed because division and
        // copySign treat their operands differently, so overwriting the first is not the same case
        // as overwriting the second.
        const Drive d{.inPlace = {{0, none}, {1, none}}};
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vAdd(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::add(s, i[0], i[1], o[0], n); }, d);
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMul(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mul(s, i[0], i[1], o[0], n); }, d);
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vDiv(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::div(s, i[0], i[1], o[0], n); }, d);
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMax(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::max(s, i[0], i[1], o[0], n); }, d);
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMaxMag(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::maxMag(s, i[0], i[1], o[0], n); }, d);
        conform<T, 2, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vCopySign(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::copySign(s, i[0], i[1], o[0], n); }, d);
    });
}

// The forms that accumulate into io.
TEST(ConformanceArith, IntoInputOutput)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 1>;
        using Out = std::array<T*, 1>;
        // The result depends on what the output holds before the call. The model has no two-array
        // form, so o[0] is passed to it twice, as second operand and as destination.
        const Drive d{.inPlace = {{0, none}}}; // x is io: io = io op io
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vAdd(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::add(s, i[0], o[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMul(i[0], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mul(s, i[0], o[0], o[0], n); }, d);
    });
}

TEST(ConformanceArith, MidSide)
{
    // With both outputs lying on the inputs, an element of a and the matching one of b must both
    // be read before either result is stored. The crosswise pair catches a kernel that gets away
    // with the wrong order when the sum lands on a.
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 2>;
        using Out = std::array<T*, 2>;
        // sum and diff over a and b, and crosswise.
        const Drive d{.inPlace = {{0, 1}, {1, 0}}};
        for (bool halve : {true, false})
            conform<T, 2, 2>(
                [halve](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMidSide(i[0], i[1], o[0], o[1], n, halve); },
                [halve](const KernelShape& s, In i, Out o, unsigned n) { model::midSide(s, i[0], i[1], o[0], o[1], n, halve); },
                d);
    });
}

TEST(ConformanceArith, SignSplit)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 1>;
        using Out = std::array<T*, 2>;
        // Outputs in the order (neg, pos): neg is the one that may be x itself.
        const Drive d{.inPlace = {{0, none}}};
        // Here o[1] goes before o[0] in both calls, because the aliasing pair can only name
        // outputs by position and the output that may be x has to be number 0.
        for (bool negate : {false, true})
            conform<T, 1, 2>(
                [negate](const QZVSIMD& k, In i, Out o, unsigned n) { k.vSignSplit(i[0], o[1], o[0], n, negate); },
                [negate](const KernelShape& s, In i, Out o, unsigned n) { model::signSplit(s, i[0], o[1], o[0], n, negate); },
                d);
    });
}

TEST(ConformanceArith, ComplexToReal)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 1>;
        using Out = std::array<T*, 2>;
        // Each element takes two consecutive values of the input, so n = 5 reads 10 values and
        // writes 5 to each output. No aliasing is driven, since the input and the outputs differ
        // in length.
        const Drive d{.inputScale = 2};
        conform<T, 1, 2>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vComplexToReal(i[0], o[0], o[1], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::complexToReal(s, i[0], o[0], o[1], n); }, d);
        conform<T, 1, 2>(
            [](const QZVSIMD& k, In i, Out o, unsigned n) {
                // The overload taking complex elements is given the same memory and held to the
                // same model, so the two overloads must agree bit for bit. This relies on a
                // complex element being laid out as two adjacent values of T.
                k.vComplexToReal(reinterpret_cast<const QZVComplex<T>*>(i[0]), o[0], o[1], n);
            },
            [](const KernelShape& s, In i, Out o, unsigned n) { model::complexToReal(s, i[0], o[0], o[1], n); }, d);
    });
}

// ---------------------------------------------------------------------------------------------
// Three and four inputs

TEST(ConformanceArith, ThreeInputs)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 3>;
        using Out = std::array<T*, 1>;
        // The first and the last operand are the ones driven as the output, and the four-input
        // forms below follow the same pattern with inputs 0 and 3.
        const Drive d{.inPlace = {{0, none}, {2, none}}};
        conform<T, 3, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vAddMul(i[0], i[1], i[2], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::addMul(s, i[0], i[1], i[2], o[0], n); }, d);
        conform<T, 3, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMulMul(i[0], i[1], i[2], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mulMul(s, i[0], i[1], i[2], o[0], n); }, d);
        conform<T, 3, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMulAdd(i[0], i[1], i[2], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mulAdd(s, i[0], i[1], i[2], o[0], n); }, d);
        conform<T, 3, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMulSub(i[0], i[1], i[2], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mulSub(s, i[0], i[1], i[2], o[0], n); }, d);
    });
}

TEST(ConformanceArith, FourInputs)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 4>;
        using Out = std::array<T*, 1>;
        const Drive d{.inPlace = {{0, none}, {3, none}}};
        conform<T, 4, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMulMulAdd(i[0], i[1], i[2], i[3], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mulMulAdd(s, i[0], i[1], i[2], i[3], o[0], n); }, d);
        conform<T, 4, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vMulMulSub(i[0], i[1], i[2], i[3], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::mulMulSub(s, i[0], i[1], i[2], i[3], o[0], n); }, d);
    });
}

// The block body and the tail use different formulas, so the block length shows in the bits.
TEST(ConformanceArith, Crossfade)
{
    forBothTypes([]<typename T>() {
        using In = std::array<const T*, 3>;
        using Out = std::array<T*, 1>;
        // The step comes from the kernel's own block length, so lengths fall around the change of
        // formula; a wrong block length in the shape would make the model switch at another
        // element. The first two inputs are driven as the output, the third is not.
        const Drive d{.inPlace = {{0, none}, {1, none}},
                      .step = [](const KernelShape& s, bool isFloat) { return s.crossfadeBlock[isFloat ? 0 : 1]; },
                      .edges = {false, true}};
        conform<T, 3, 1>([](const QZVSIMD& k, In i, Out o, unsigned n) { k.vCrossfade(i[0], i[1], i[2], o[0], n); },
                         [](const KernelShape& s, In i, Out o, unsigned n) { model::crossfade(s, i[0], i[1], i[2], o[0], n); }, d);
    });
}

// ---------------------------------------------------------------------------------------------
// Reductions: ordinary values show the order of summation; edge values the propagation.

unsigned reductionBlock(const KernelShape& s, bool isFloat, const unsigned (&accumulators)[2], bool wide = false)
{
    // The shape's tables hold the float entry at index 0 and the double entry at index 1.
    const int t = isFloat ? 0 : 1;
    // A full block feeds one vector to each accumulator, so its length is accumulators times
    // lanes: 4 accumulators of 8 lanes make 32. With wide set, the lane count comes from wide<T>()
    // in place of the plain vector's. The model and the lengths tried both hinge on these shape
    // values.
    return accumulators[t] * (wide ? (isFloat ? s.wide<float>() : s.wide<double>()) : (isFloat ? s.floatLanes : s.doubleLanes));
}

TEST(ConformanceArith, Reductions)
{
    forBothTypes([]<typename T>() {
        using In1 = std::array<const T*, 1>;
        using In2 = std::array<const T*, 2>;
        using In3 = std::array<const T*, 3>;
        using Out1 = std::array<T*, 1>;
        using Out2 = std::array<T*, 2>;
        // Not const, because the step is replaced before each group of calls below; conform
        // finishes its runs before it returns, so each group sees its own step. An outputFixed of
        // 1 says that an output is one value however long the input is.
        Drive d{.outputFixed = 1, .edges = {false, true}};

        d.step = [](const KernelShape& s, bool f) { return reductionBlock(s, f, s.meanAccumulators); };
        conform<T, 1, 1>([](const QZVSIMD& k, In1 i, Out1 o, unsigned n) { k.mean(i[0], o[0], n); },
                         [](const KernelShape& s, In1 i, Out1 o, unsigned n) { model::mean(s, i[0], o[0], n); }, d);

        // The sum and the mean of squares are driven around the same accumulator count, so this
        // step serves both calls.
        d.step = [](const KernelShape& s, bool f) { return reductionBlock(s, f, s.sumSqAccumulators); };
        conform<T, 1, 1>([](const QZVSIMD& k, In1 i, Out1 o, unsigned n) { k.sumSq(i[0], o[0], n); },
                         [](const KernelShape& s, In1 i, Out1 o, unsigned n) { model::sumSq(s, i[0], o[0], n); }, d);
        conform<T, 1, 1>([](const QZVSIMD& k, In1 i, Out1 o, unsigned n) { k.meanSq(i[0], o[0], n); },
                         [](const KernelShape& s, In1 i, Out1 o, unsigned n) { model::meanSq(s, i[0], o[0], n); }, d);

        // The last argument selects the wide lane count, which the dot products use and the
        // reductions above do not. Setting the step must come before the two calls that need it.
        d.step = [](const KernelShape& s, bool f) { return reductionBlock(s, f, s.dotAccumulators, true); };
        conform<T, 2, 1>([](const QZVSIMD& k, In2 i, Out1 o, unsigned n) { k.dotProduct(i[0], i[1], o[0], n); },
                         [](const KernelShape& s, In2 i, Out1 o, unsigned n) { model::dotProduct(s, i[0], i[1], o[0], n); }, d);
        conform<T, 3, 2>(
            [](const QZVSIMD& k, In3 i, Out2 o, unsigned n) { k.dotProduct2(i[0], i[1], i[2], o[0], o[1], n); },
            [](const KernelShape& s, In3 i, Out2 o, unsigned n) { model::dotProduct2(s, i[0], i[1], i[2], o[0], o[1], n); }, d);
    });
}

// ---------------------------------------------------------------------------------------------
// Integer product

template <typename T>
void checkMulInt(const LiveKernel& k, unsigned n, unsigned off, bool inPlace, uint32_t seed)
{
    // Seeded per case, so a failing case has the same data on each run of the test.
    std::mt19937 rng(seed);
    // Integers of every size, the extremes and a float's first inexact integer; factors that push
    // products past the int range, fractions that truncate, and the specials.
    const int ints[] = {0, 1, -1, 7, -7, 16777217, -16777217, INT_MAX, INT_MIN, 123456789, 46341, -46341};
    // 46341 is the smallest integer whose square leaves the int range: 46341 * 46341 = 2147488281,
    // against a largest int of 2147483647. It therefore probes just past the limit, while 1e10
    // goes far beyond it.
    const T factors[] = {T(1), T(-0.5), T(0.5), T(2), T(-2), T(0.999), T(-1.001), T(46341), T(1e10), -T(1e10),
                         T(0), -T(0), std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()};
    std::vector<int> a(n), out(n);
    std::vector<T> b(n);
    for (unsigned i = 0; i < n; ++i)
    {
        // About half the integers come from the table and the rest are full 32-bit patterns,
        // negative ones included; the factors are mixed the same way, so special values meet
        // ordinary ones within one vector.
        a[i] = rng() % 2 ? ints[rng() % std::size(ints)] : int(rng());
        b[i] = rng() % 2 ? factors[rng() % std::size(factors)] : T(std::uniform_real_distribution<double>(-3, 3)(rng));
        // The destination starts with random contents, so an element the kernel fails to write
        // stands out instead of matching by luck.
        out[i] = int(rng());
    }
    // The model starts from the same old contents as the kernel, so anything it leaves alone must
    // also be left alone by the kernel.
    std::vector<int> expected = out;
    model::mulInt(k.shape, a.data(), b.data(), expected.data(), n);

    Guarded<int> ga(a, off), gout(out, off);
    Guarded<T> gb(b, off);
    // In place, the integer products overwrite the integer input; gout is then untouched but its
    // guards are still checked below.
    int* dst = inPlace ? ga.data() : gout.data();
    k.kernel->vMul(ga.data(), gb.data(), dst, n);
    const std::vector<int> got = inPlace ? ga.values() : gout.values();
    EXPECT_EQ(expected, got) << k.name << " " << typeName(T{}) << " n=" << n << " offset=" << off
                             << (inPlace ? " in place" : "");
    EXPECT_TRUE(ga.intact() && gb.intact() && gout.intact()) << k.name << " wrote out of bounds, n=" << n;
}

TEST(ConformanceArith, MulInt)
{
    forBothTypes([]<typename T>() {
        // The seed moves on with every case, so lengths, offsets and kernels each get data of
        // their own. It restarts at 1 for the second type.
        uint32_t seed = 1;
        for (auto& k : liveKernels())
            for (unsigned n : testLengths(4 * k.shape.lanes<T>()))
                for (unsigned off : testOffsets<T>(k.shape))
                    for (bool inPlace : {false, true})
                        checkMulInt<T>(k, n, off, inPlace, seed++);
    });
}

// ---------------------------------------------------------------------------------------------
// Biquad cascade

// Stable sections: poles inside the unit circle, so long runs stay finite and every bit counts.
template <typename T>
std::vector<T> stableCoefficients(unsigned sections, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T> c;
    for (unsigned k = 0; k < sections; ++k)
    {
        // The radius r lies between 0.3 and 0.95 and the angle between 0 and 3 radians. A
        // conjugate pole pair at that place gives the last two coefficients, -2r cos(theta) and r
        // * r: r = 0.5 with theta = 0 gives -1 and 0.25. Keeping r below 1 is what makes the
        // section stable.
        const double r = 0.3 + 0.65 * std::abs(u(rng)), theta = 3.0 * std::abs(u(rng));
        // a0 is never read: fill it with a NaN so that reading it would show.
        c.insert(c.end(), {T(u(rng)), T(u(rng)), T(u(rng)), std::numeric_limits<T>::quiet_NaN(),
                           T(-2.0 * r * std::cos(theta)), T(r * r)});
    }
    return c;
}

TEST(ConformanceArith, Biquad)
{
    forBothTypes([]<typename T>() {
        uint32_t seed = 1;
        for (auto& k : liveKernels())
            for (bool ftz : {false, true})
            {
                // Created before the inputs are made and alive until the end of the iteration, so
                // the model and the kernel both compute under the same mode. Setting it around the
                // kernel alone would make tiny results differ for no fault of the kernel.
                FlushToZero mode(ftz);
                for (unsigned sections : {1u, 2u, 5u})
                    for (unsigned n : testLengths(4 * k.shape.lanes<T>()))
                        for (unsigned off : testOffsets<T>(k.shape))
                        {
                            std::mt19937 rng(seed++);
                            // The data below is made from the seed already advanced here, and the
                            // state from that seed plus 7, so the two arrays do not repeat each
                            // other.
                            const auto coeffs = stableCoefficients<T>(sections, rng);
                            // Small values so that flushing matters in the decaying tails.
                            auto io = makeValues<T>(n, seed, false, T(1));
                            // The second half shrinks to around the smallest normal number,
                            // letting what the first half left in the filter die away through the
                            // subnormal range. With n = 9 this covers elements 4 to 8.
                            for (unsigned i = n / 2; i < n; ++i)
                                io[i] = io[i] * std::numeric_limits<T>::min() * T(64);
                            auto state = makeValues<T>(2 * sections, seed + 7, false, T(1));

                            // The filter changes both the samples and the state, so the model
                            // works on copies and the kernel still starts from the original
                            // values.
                            auto mIo = io, mState = state;
                            model::biquad(k.shape, mIo.data(), n, coeffs.data(), mState.data(), sections);

                            // The coefficients are placed at the misalignment too, since a kernel
                            // may not assume alignment for any of the three arrays.
                            Guarded<T> gIo(io, off), gState(state, off), gCoeffs(coeffs, off);
                            k.kernel->vBiquadProcess(gIo.data(), n, gCoeffs.data(), gState.data(), sections);
                            EXPECT_TRUE(sameArrays(mIo, gIo.values()))
                                << k.name << " " << typeName(T{}) << " io, sections=" << sections << " n=" << n;
                            // The state is compared as well as the samples: an error in it might
                            // not reach this block's output but would spoil the next one. It holds
                            // two values per section.
                            EXPECT_TRUE(sameArrays(mState, gState.values()))
                                << k.name << " " << typeName(T{}) << " state, sections=" << sections << " n=" << n;
                            EXPECT_TRUE(gIo.intact() && gState.intact() && gCoeffs.intact()) << k.name << " n=" << n;
                        }
            }
    });
}

// A block split across calls continues the filter from its state, bit for bit.
TEST(ConformanceArith, BiquadSplitBlocks)
{
    forBothTypes([]<typename T>() {
        std::mt19937 rng(42);
        // The length of 257 lets the cuts reach both extremes: a cut at 1 makes the first call a
        // single sample, and a cut at 256 leaves a single sample for the second.
        const unsigned sections = 3, n = 257;
        const auto coeffs = stableCoefficients<T>(sections, rng);
        const auto input = makeValues<T>(n, 9, false, T(1));
        for (auto& k : liveKernels())
        {
            // The reference is the same kernel run over the whole input in one call, not the
            // model, so this test asks only for consistency between ways of splitting.
            auto whole = input;
            std::vector<T> stateWhole(2 * sections, T(0));
            k.kernel->vBiquadProcess(whole.data(), n, coeffs.data(), stateWhole.data(), sections);
            for (unsigned cut : {1u, 5u, 100u, 256u})
            {
                auto split = input;
                std::vector<T> state(2 * sections, T(0));
                k.kernel->vBiquadProcess(split.data(), cut, coeffs.data(), state.data(), sections);
                // The second call gets the state exactly as the first left it. Anything a kernel
                // still holds for later samples must therefore be written into that state before
                // it returns.
                k.kernel->vBiquadProcess(split.data() + cut, n - cut, coeffs.data(), state.data(), sections);
                EXPECT_TRUE(sameArrays(whole, split)) << k.name << " " << typeName(T{}) << " cut " << cut;
                // The final states must match too, or a further call would drift apart from the
                // unsplit run.
                EXPECT_TRUE(sameArrays(stateWhole, state)) << k.name << " " << typeName(T{}) << " cut " << cut;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Reads stay inside the arrays: an input that ends (or starts) against an inaccessible page
// faults on the first element read beyond it.

TEST(ConformanceArith, ReadsStayInBounds)
{
    forBothTypes([]<typename T>() {
        using Op = std::function<void(const QZVSIMD&, const T* x, T* out, unsigned n)>;
        // Every operation is reduced to one input and one output area, with x standing in for all
        // inputs so that one fenced array serves each read. A second output goes at o + n, or at o
        // + 1 for the pair of dot products, so the area needs 2n elements and at least two when n
        // is 0. The complex form gets n / 2, as each of its elements takes two values of x.
        const Op ops[] = {
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.mean(x, o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.meanSq(x, o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.dotProduct(x, x, o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.dotProduct2(x, x, x, o, o + 1, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vCrossfade(x, x, x, o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vMulMulAdd(x, x, x, x, o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vMidSide(x, x, o, o + n, n, true); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vSignSplit(x, o, o + n, n, true); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vClip(x, T(-1), T(1), o, n); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) { k.vComplexToReal(x, o, o + n, n / 2); },
            [](const QZVSIMD& k, const T* x, T* o, unsigned n) {
                // One section of six coefficients. The filter works in place, so the samples are
                // first copied to o, and the state starts from zero on each call so that the two
                // runs being compared begin alike.
                const T coeffs[6] = {T(0.5), T(0.1), T(0.1), T(1), T(0.2), T(0.1)};
                std::copy(x, x + n, o);
                T state[2] = {};
                k.vBiquadProcess(o, n, coeffs, state, 1);
            },
        };
        // Lengths run around sixteen vectors, four times the usual step, so that longer unrolled
        // loops are entered and left as well.
        for (auto& k : liveKernels())
            for (unsigned n : testLengths(16 * k.shape.lanes<T>()))
                for (auto side : {ReadFenced<T>::Side::Before, ReadFenced<T>::Side::After})
                {
                    // Ordinary values are enough here, as the question is where the kernel reads.
                    // The length doubles as the seed.
                    const auto values = makeValues<T>(n, n, false);
                    const ReadFenced<T> x(values, side);
                    for (const Op& op : ops)
                    {
                        // Same results as from an ordinary array: the fence changes nothing else.
                        std::vector<T> fenced(2 * n + 2), plain(2 * n + 2);
                        // Both areas start as zeros, so elements that an operation does not write
                        // compare equal and only real differences in the results are reported.
                        op(*k.kernel, x.data(), fenced.data(), n);
                        op(*k.kernel, values.data(), plain.data(), n);
                        EXPECT_TRUE(sameArrays(plain, fenced)) << k.name << " n=" << n;
                    }
                }
    });
}

} // namespace
} // namespace qzv::test
