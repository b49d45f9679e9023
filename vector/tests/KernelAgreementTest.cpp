// Kernels compared with each other directly, on the same inputs, where they must agree: bit for
// bit where neither lanes nor fusion can show, and within a rounding bound that scales with the
// terms where a fused kernel meets an unfused one.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vector/tests/KernelHarness.h"

namespace qzv::test {
namespace {

// Runs f for float and then for double. The type has to be named explicitly because the call
// passes no argument from which it could be deduced. A failed ASSERT inside f returns from that
// one call only, so a float failure does not keep double from being tested.
template <class F>
void forBothTypes(F f)
{
    f.template operator()<float>();
    f.template operator()<double>();
}

// Which kernels must give the same bits for an operation.
enum class Agree
{
    Every,    // nothing of lanes, steps or fusion shows
    Unfused,  // the kernels that never fuse: the same forms, and lanes that do not show
    SameShape // the same lanes and blocks: only fusion could differ, and the operation has none
};

// The rule is symmetric in a and b, so a pair needs checking in one order only. Under Unfused a
// single fused kernel is enough to excuse the pair.
bool mustAgree(Agree rule, const LiveKernel& a, const LiveKernel& b)
{
    switch (rule)
    {
    case Agree::Every: return true;
    case Agree::Unfused: return !a.shape.fused && !b.shape.fused;
    // Lanes are compared by the float count alone, for double operations too.
    case Agree::SameShape: return a.shape.floatLanes == b.shape.floatLanes;
    }
    // Reached only by a value outside the three enumerators; such a pair is not compared.
    return false;
}

// One row of the operation tables. outputsOf() calls run with pointers to private copies of the
// arrays. Output arrays hold values before the call, so an in-place operation finds an operand
// there and overwrites it.
template <typename T>
struct Op
{
    std::string name;
    // Read through mustAgree() in the first test only; outputsOf() and the other tests ignore it.
    Agree rule;
    // nIn is 0 for operations that work on their outputs alone, such as vSwap; their run must not
    // touch in.
    unsigned nIn, nOut;
    // With n = 8, a scale of 2 gives an array of 16 values. An outScale of 0 marks a reduction:
    // its output array holds one value whatever n is.
    unsigned inScale = 1, outScale = 1; // 2 for interleaved complex arrays
    // n counts elements, not array values: for interleaved complex data it is the number of
    // complex numbers.
    std::function<void(const QZVSIMD&, const T* const* in, T* const* out, unsigned n)> run;
};

template <typename T>
std::vector<Op<T>> operations()
{
    using K = const QZVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    using C = QZVComplex<T>;
    // The lambdas that use these capture them by copy, which they must, because the returned table
    // outlives this function.
    const T s = T(1.75), t = T(-0.3);
    // Views an interleaved array of 2n values as n complex numbers, which is why its users set the
    // scales to 2.
    auto cx = [](const T* p) { return reinterpret_cast<const C*>(p); };
    std::vector<Op<T>> ops = {
        // Element-wise arithmetic, bit and sign operations.
        {"vAdd", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vAdd(i[0], i[1], o[0], n); }},
        {"vAdd in place", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vAdd(i[0], o[0], n); }},
        {"vSub", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vSub(i[0], i[1], o[0], n); }},
        {"vMul", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMul(i[0], i[1], o[0], n); }},
        {"vMul in place", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMul(i[0], o[0], n); }},
        {"vDiv", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vDiv(i[0], i[1], o[0], n); }},
        {"svDiv", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.svDiv(s, i[0], o[0], n); }},
        {"vsDiv", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsDiv(i[0], t, o[0], n); }},
        {"vRec", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vRec(i[0], o[0], n); }},
        {"vsAdd", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsAdd(i[0], s, o[0], n); }},
        {"vsMul", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsMul(i[0], s, o[0], n); }},
        {"vSq", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vSq(i[0], o[0], n); }},
        {"vAbs", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vAbs(i[0], o[0], n); }},
        {"vNeg", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vNeg(i[0], o[0], n); }},
        {"vSwap", Agree::Every, 0, 2, 1, 1, [](K k, I, O o, unsigned n) { k.vSwap(o[0], o[1], n); }},
        // Multiply-adds without a product-and-sum pair.
        {"vAddMul", Agree::Every, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vAddMul(i[0], i[1], i[2], o[0], n); }},
        {"vMulMul", Agree::Every, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMulMul(i[0], i[1], i[2], o[0], n); }},
        {"vSubMul", Agree::Every, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vSubMul(i[0], i[1], i[2], o[0], n); }},
        {"vSubsMul", Agree::Every, 2, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vSubsMul(i[0], i[1], s, o[0], n); }},
        // Clipping, thresholds, signs, rounding, triangle.
        {"vClip", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vClip(i[0], T(-1), T(2), o[0], n); }},
        {"vThreshold", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vThreshold(i[0], t, o[0], n); }},
        {"vThreshSignedConst", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vThreshSignedConst(i[0], t, s, o[0], n); }},
        {"vSignedThreshold", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vSignedThreshold(i[0], T(0.5), o[0], n); }},
        {"vMax", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMax(i[0], i[1], o[0], n); }},
        {"vMaxMag", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMaxMag(i[0], i[1], o[0], n); }},
        {"vCopySign", Agree::Every, 2, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vCopySign(i[0], i[1], o[0], n); }},
        {"vSignSplit", Agree::Every, 1, 2, 1, 1, [](K k, I i, O o, unsigned n) { k.vSignSplit(i[0], o[0], o[1], n, true); }},
        {"vMidSide", Agree::Every, 2, 2, 1, 1, [](K k, I i, O o, unsigned n) { k.vMidSide(i[0], i[1], o[0], o[1], n, true); }},
        {"vFloor", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vFloor(i[0], o[0], n); }},
        {"vFrac", Agree::Every, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vFrac(i[0], o[0], n); }},
        {"vTri", Agree::Every, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vTri(i[0], s, T(0.3), o[0], n); }},
        // Complex addition and de-interleaving.
        {"zvAdd", Agree::Every, 4, 2, 1, 1, [](K k, I i, O o, unsigned n) { k.zvAdd(i[0], i[1], i[2], i[3], o[0], o[1], n); }},
        {"vComplexToReal", Agree::Every, 1, 2, 2, 1, [](K k, I i, O o, unsigned n) { k.vComplexToReal(i[0], o[0], o[1], n); }},
        // The product-and-sum pairs, biquads, polynomials and complex products of the kernels
        // that never fuse: the same forms, and no lanes that show.
        {"vMulAdd", Agree::Unfused, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMulAdd(i[0], i[1], i[2], o[0], n); }},
        {"vMulSub", Agree::Unfused, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMulSub(i[0], i[1], i[2], o[0], n); }},
        {"vMulMulAdd", Agree::Unfused, 4, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMulMulAdd(i[0], i[1], i[2], i[3], o[0], n); }},
        {"vMulMulSub", Agree::Unfused, 4, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vMulMulSub(i[0], i[1], i[2], i[3], o[0], n); }},
        {"vsMulAdd", Agree::Unfused, 2, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsMulAdd(i[0], s, i[1], o[0], n); }},
        {"vsMulsAdd", Agree::Unfused, 1, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsMulsAdd(i[0], s, t, o[0], n); }},
        {"vsMulsMulAdd", Agree::Unfused, 2, 1, 1, 1, [=](K k, I i, O o, unsigned n) { k.vsMulsMulAdd(i[0], s, i[1], t, o[0], n); }},
        {"vPoly", Agree::Unfused, 1, 1, 1, 1,
         [](K k, I i, O o, unsigned n) {
             // Five coefficients, matching the count in the call. They live in the lambda, so each
             // kernel gets the same ones.
             const T coeffs[5] = {T(0.5), T(-1.25), T(2), T(0.125), T(-3)};
             k.vPoly(i[0], coeffs, 5, o[0], n);
         }},
        {"vBiquadProcess", Agree::Unfused, 0, 1, 1, 1,
         [](K k, I, O o, unsigned n) {
             // The signal is filtered in place: the samples are what o[0] held before the call,
             // hence no inputs in this row.
             const T coeffs[12] = {T(0.2), T(0.4), T(0.2), T(1), T(-0.6), T(0.2), T(1), T(-1.5), T(0.7), T(1), T(0.3), T(0.1)};
             // Set up anew on every call, so that no kernel starts from a state another one left
             // behind. Only the samples are compared afterwards, not this array.
             T state[4] = {T(0.01), T(-0.02), T(0.03), T(0)};
             k.vBiquadProcess(o[0], n, coeffs, state, 2);
         }},
        {"zvMul interleaved", Agree::Unfused, 2, 1, 2, 2,
         [=](K k, I i, O o, unsigned n) { k.zvMul(cx(i[0]), cx(i[1]), reinterpret_cast<C*>(o[0]), n); }},
        {"zvMul split", Agree::Unfused, 4, 2, 1, 1,
         [](K k, I i, O o, unsigned n) {
             // The split type holds non-const pointers, so the constness of the inputs has to be
             // cast away to fill it. a and b are the factors; only out refers to output arrays.
             const QZVSplitComplex<T> a{const_cast<T*>(i[0]), const_cast<T*>(i[1])}, b{const_cast<T*>(i[2]), const_cast<T*>(i[3])},
                 out{o[0], o[1]};
             k.zvMul(&a, &b, &out, n);
         }},
        {"zvMul in place", Agree::Unfused, 2, 2, 1, 1,
         [](K k, I i, O o, unsigned n) {
             // io is both first factor and destination: the product replaces the values the two
             // output arrays were filled with.
             QZVSplitComplex<T> io{o[0], o[1]};
             const QZVSplitComplex<T> b{const_cast<T*>(i[0]), const_cast<T*>(i[1])};
             k.zvMul(&io, &b, n);
         }},
        // With the same lanes and blocks: a sum without products, and the unit triangle.
        {"mean", Agree::SameShape, 1, 1, 1, 0, [](K k, I i, O o, unsigned n) { k.mean(i[0], o[0], n); }},
        {"vTriNorm", Agree::SameShape, 1, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vTriNorm(i[0], o[0], n); }},
    };
    return ops;
}

// Outputs of one operation on one kernel, from inputs and output contents shared by every kernel.
template <typename T>
std::vector<std::vector<T>> outputsOf(const LiveKernel& k, const Op<T>& op, const std::vector<std::vector<T>>& in,
                                      const std::vector<std::vector<T>>& out, unsigned n, unsigned off)
{
    // Each array gets its own heap object, so the pointers gathered in pin and pout stay valid
    // while these vectors grow. The copies are made per call: an in-place operation changes only
    // its own copy, and the next kernel starts from the same contents.
    std::vector<std::unique_ptr<Guarded<T>>> gin, gout;
    std::vector<const T*> pin;
    std::vector<T*> pout;
    for (const auto& v : in)
    {
        // The same off is given to every input and output of the call, so arrays are not offset
        // against each other.
        gin.push_back(std::make_unique<Guarded<T>>(v, off));
        pin.push_back(gin.back()->data());
    }
    for (const auto& v : out)
    {
        gout.push_back(std::make_unique<Guarded<T>>(v, off));
        pout.push_back(gout.back()->data());
    }
    // Without inputs pin is empty and its data() must not be dereferenced.
    op.run(*k.kernel, pin.data(), pout.data(), n);
    std::vector<std::vector<T>> r;
    // The results are collected into vectors of their own before the guarded arrays are destroyed
    // on return.
    for (auto& g : gout)
        r.push_back(g->values());
    return r;
}

TEST(KernelAgreement, BitForBitWhereNothingCanShow)
{
    const auto kernels = liveKernels();
    // With a single kernel there is no pair, and the loops below would pass without having
    // compared anything.
    if (kernels.size() < 2)
        GTEST_SKIP() << "one kernel on this processor";
    forBothTypes([&]<typename T>() {
        std::vector<unsigned> lengths = testLengths(32);
        // 4127 is a long run that also ends in a remainder: 4096 is a multiple of 32, and 31 = 16
        // + 8 + 4 + 2 + 1 leaves something over at each vector width down to two lanes.
        lengths.push_back(4096 + 31);
        // Incremented before each array, so arrays of one case differ while a rerun repeats the
        // same data. It starts again at 1 for double.
        uint32_t seed = 1;
        for (const Op<T>& op : operations<T>())
            for (bool ftz : {false, true})
            {
                // Lives for the whole pass, so generating the values, running the kernels and
                // comparing the results all happen within its scope.
                FlushToZero mode(ftz);
                for (unsigned n : lengths)
                    for (unsigned off : {0u, 1u})
                    {
                        // Built once per case and handed to every kernel; the comparison would
                        // mean nothing if the kernels had different data.
                        std::vector<std::vector<T>> in, out;
                        for (unsigned j = 0; j < op.nIn; ++j)
                            in.push_back(makeValues<T>(n * op.inScale, ++seed));
                        // Outputs are filled with values instead of zeros because in-place
                        // operations read them. A reduction gets one value, since n * 0 would
                        // leave it no room for its result.
                        for (unsigned j = 0; j < op.nOut; ++j)
                            out.push_back(makeValues<T>(op.outScale ? n * op.outScale : 1, ++seed));
                        // Indexed by kernel, then output. Every kernel runs once per case before
                        // any comparison: five kernels need five runs for their ten pairs.
                        std::vector<std::vector<std::vector<T>>> results;
                        for (const auto& k : kernels)
                            results.push_back(outputsOf(k, op, in, out, n, off));
                        // b starts behind a, so each pair is visited once and no kernel is
                        // compared with itself.
                        for (size_t a = 0; a < kernels.size(); ++a)
                            for (size_t b = a + 1; b < kernels.size(); ++b)
                            {
                                if (!mustAgree(op.rule, kernels[a], kernels[b]))
                                    continue;
                                // The first mismatch ends the run for this type. The message
                                // carries operation, type, length, offset and mode, which together
                                // identify the case.
                                for (size_t j = 0; j < results[a].size(); ++j)
                                    ASSERT_TRUE(sameArrays(results[a][j], results[b][j]))
                                        << op.name << " " << typeName(T{}) << ": " << kernels[a].name << " against "
                                        << kernels[b].name << ", output " << j << " n=" << n << " offset " << off
                                        << (ftz ? " ftz" : "");
                            }
                    }
            }
    });
}

// ---------------------------------------------------------------------------------------------
// The fused kernels from AVX up: QZVAVX2FMA is QZVAVXFMA on every operation; QZVAVX512F is
// QZVAVX2FMA except where its wider vectors change the order of sums or which elements take a
// block's rounding (wideMayDiffer).

// The operations that the bit-for-bit list above leaves to the fused kernels, with inputs shaped
// to what each needs (table positions, windows); every other operation comes from that list.
template <typename T>
std::vector<Op<T>> fusedOperations()
{
    using K = const QZVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    using C = QZVComplex<T>;
    // Captured by copy in the interleaved row below, as the table outlives this call.
    auto cx = [](const T* p) { return reinterpret_cast<const C*>(p); };
    // Static, so the lambdas can use it without capturing it and it stays alive after the return;
    // there is one table per type. Its 64 entries sweep the sine over 0.37 * 63 = 23.3 radians,
    // between -3 and 3, so neighbouring entries differ and a wrong index changes the result.
    static const std::vector<T> table = [] {
        std::vector<T> t(64);
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = T(std::sin(0.37 * double(k)) * 3.0);
        return t;
    }();
    // The filters take 20, 21 and 37 of these 40 values. A longer filter needs a larger array
    // here.
    static const std::vector<T> taps = makeValues<T>(40, 77, false);
    // A window of count samples drawn cyclically from the n inputs.
    const auto window = [](const T* in, unsigned n, size_t count) {
        // With n = 0 there is nothing to draw from: the loop does not start, which also avoids the
        // modulo by zero, and the window stays at 0.5. With n = 3 and count = 5 it holds in[0],
        // in[1], in[2], in[0], in[1].
        std::vector<T> w(count, T(0.5));
        for (size_t j = 0; n != 0 && j < count; ++j)
            w[j] = in[j % n];
        return w;
    };
    return {
        {"vCrossfade", Agree::Every, 3, 1, 1, 1, [](K k, I i, O o, unsigned n) { k.vCrossfade(i[0], i[1], i[2], o[0], n); }},
        {"sumSq", Agree::Every, 1, 1, 1, 0, [](K k, I i, O o, unsigned n) { k.sumSq(i[0], o[0], n); }},
        {"meanSq", Agree::Every, 1, 1, 1, 0, [](K k, I i, O o, unsigned n) { k.meanSq(i[0], o[0], n); }},
        {"dotProduct", Agree::Every, 2, 1, 1, 0, [](K k, I i, O o, unsigned n) { k.dotProduct(i[0], i[1], o[0], n); }},
        {"dotProduct2", Agree::Every, 3, 2, 1, 0,
         [](K k, I i, O o, unsigned n) { k.dotProduct2(i[0], i[1], i[2], o[0], o[1], n); }},
        {"vTabi", Agree::Every, 1, 1, 1, 1,
         [](K k, I i, O o, unsigned n) { k.vTabi(i[0], T(7.5), T(31), table.data(), unsigned(table.size()), o[0], n); }},
        {"vTabiExtrp", Agree::Every, 1, 1, 1, 1,
         [](K k, I i, O o, unsigned n) { k.vTabiExtrp(i[0], T(7.5), T(31), table.data(), unsigned(table.size()), o[0], n); }},
        {"vInterpQuad", Agree::Every, 1, 1, 1, 1,
         [](K k, I i, O o, unsigned n) {
             // Turns samples into table positions: -10 becomes 70 and then 10. Infinities and NaN
             // have no finite remainder, so they take 2.5. The modulus of 60 stays below the 64
             // table entries, leaving room for the neighbours that interpolation reads.
             std::vector<T> pos(i[0], i[0] + n);
             for (T& p : pos)
                 p = std::isfinite(p) ? std::fmod(std::fabs(p) * T(7), T(60)) : T(2.5);
             k.vInterpQuad(table.data(), pos.data(), o[0], n);
         }},
        {"vConv", Agree::Every, 1, 1, 1, 1,
         [=](K k, I i, O o, unsigned n) {
             // 20 taps at each of n positions reach 19 samples past the last position, hence n +
             // 19. The filter pointer starts at taps[19] and steps by -1, so it ends exactly at
             // taps[0].
             const auto a = window(i[0], n, n + 19);
             k.vConv(a.data(), 1, taps.data() + 19, -1, o[0], 1, n, 20);
         }},
        {"vDownsample", Agree::Every, 1, 1, 1, 1,
         [=](K k, I i, O o, unsigned n) {
             // The last output starts at 2(n - 1) and spans 21 taps. For n = 100 that is samples
             // 198 to 218, within the 220 provided. n is widened first so that the product is
             // formed in size_t.
             const auto x = window(i[0], n, 2 * size_t(n) + 20);
             k.vDownsample(x.data(), 2, taps.data(), 21, o[0], n);
         }},
        {"vDownsample2", Agree::Every, 2, 2, 1, 1,
         [=](K k, I i, O o, unsigned n) {
             // The same reckoning with step 3 and 37 taps: for n = 10 the last output reads
             // samples 27 to 63 of 70. Raising the step or the tap count means enlarging both
             // windows.
             const auto x1 = window(i[0], n, 3 * size_t(n) + 40), x2 = window(i[1], n, 3 * size_t(n) + 40);
             k.vDownsample2(x1.data(), x2.data(), 3, taps.data(), 37, o[0], o[1], n);
         }},
        {"zvMulAdd interleaved", Agree::Every, 2, 1, 2, 2,
         [=](K k, I i, O o, unsigned n) { k.zvMulAdd(cx(i[0]), cx(i[1]), reinterpret_cast<C*>(o[0]), n); }},
        {"zvMulAdd split", Agree::Every, 4, 2, 1, 1,
         [](K k, I i, O o, unsigned n) { k.zvMulAdd(i[0], i[1], i[2], i[3], o[0], o[1], n); }},
        {"zvMulAdd2", Agree::Every, 6, 4, 1, 1,
         [](K k, I i, O o, unsigned n) { k.zvMulAdd2(i[0], i[1], i[2], i[3], i[4], i[5], o[0], o[1], o[2], o[3], n); }},
    };
}

// Where the 512-bit kernel may give other last bits than the 256-bit one.
template <typename T>
bool wideMayDiffer(const std::string& op)
{
    // Matched by name against the tables, so renaming an operation there without changing it here
    // puts it under the strict comparison. vTabi and vTabiExtrp are excepted for double only.
    // sumSq and meanSq are not listed and must agree bit for bit, although they are sums too.
    return op == "dotProduct" || op == "dotProduct2" || op == "vDownsample" || op == "vDownsample2" ||
           op == "zvMulAdd split" || op == "zvMulAdd2" ||
           (std::is_same_v<T, double> && (op == "vTabi" || op == "vTabiExtrp"));
}

TEST(KernelAgreement, FusedKernelsFromAVXUpAgreeWhereTheirShapesDo)
{
    const auto kernels = liveKernels();
    // These point into kernels, which is const and outlives every use of them. A kernel that is
    // not live leaves its pointer null.
    const LiveKernel *avxfma = nullptr, *avx2 = nullptr, *avx512 = nullptr;
    for (auto& k : kernels)
    {
        if (k.name == "QZVAVXFMA") avxfma = &k;
        if (k.name == "QZVAVX2FMA") avx2 = &k;
        if (k.name == "QZVAVX512F") avx512 = &k;
    }
    // The 512-bit kernel is not required: without it the test still compares the two 256-bit ones.
    if (!avxfma || !avx2)
        GTEST_SKIP() << "no AVX2 with FMA3 on this processor";
    forBothTypes([&]<typename T>() {
        std::vector<unsigned> lengths = testLengths(64);
        lengths.push_back(4096 + 31);
        // Both tables are run, including rows marked Unfused. That rule excuses fused kernels from
        // matching unfused ones; here all three are fused, so it is not consulted.
        std::vector<Op<T>> ops = operations<T>();
        for (auto& op : fusedOperations<T>())
            ops.push_back(op);
        uint32_t seed = 900;
        for (const Op<T>& op : ops)
        {
            // Collected over both modes, all lengths and all offsets of one operation: a single
            // difference anywhere is enough.
            bool wideDiffered = false;
            for (bool ftz : {false, true})
            {
                FlushToZero mode(ftz);
                for (unsigned n : lengths)
                    for (unsigned off : {0u, 1u, 8u})
                    {
                        std::vector<std::vector<T>> in, out;
                        for (unsigned j = 0; j < op.nIn; ++j)
                            in.push_back(makeValues<T>(n * op.inScale, ++seed, !ftz));
                        for (unsigned j = 0; j < op.nOut; ++j)
                            out.push_back(makeValues<T>(op.outScale ? n * op.outScale : 1, ++seed, !ftz));
                        // One set of inputs and initial outputs serves all three kernels, as
                        // outputsOf() works on copies.
                        const auto a = outputsOf(*avxfma, op, in, out, n, off);
                        const auto b = outputsOf(*avx2, op, in, out, n, off);
                        for (size_t j = 0; j < a.size(); ++j)
                            ASSERT_TRUE(sameArrays(a[j], b[j])) << op.name << " " << typeName(T{}) << ": QZVAVXFMA against "
                                                                << "QZVAVX2FMA, output " << j << " n=" << n << " offset " << off;
                        if (!avx512)
                            continue;
                        const auto c = outputsOf(*avx512, op, in, out, n, off);
                        for (size_t j = 0; j < b.size(); ++j)
                        {
                            if (wideMayDiffer<T>(op.name))
                            {
                                // Recorded instead of asserted, since a difference is allowed
                                // here. Once one has been seen, the arrays are no longer compared.
                                wideDiffered = wideDiffered || !sameArrays(b[j], c[j]);
                                continue;
                            }
                            ASSERT_TRUE(sameArrays(b[j], c[j]))
                                << op.name << " " << typeName(T{}) << ": QZVAVX2FMA against QZVAVX512F, output " << j
                                << " n=" << n << " offset " << off << (ftz ? " ftz" : "");
                        }
                    }
            }
            // The exceptions are real: somewhere the wider shape shows.
            if (avx512 && wideMayDiffer<T>(op.name))
            {
                // Keeps the exception list tight: an entry whose results always match fails here
                // and belongs back under the strict check. EXPECT lets the remaining operations
                // run.
                EXPECT_TRUE(wideDiffered) << op.name << " " << typeName(T{}) << ": never differed between the widths";
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Fused against unfused: the difference is bounded by a few units in the last place of the terms'
// magnitudes, not of the result, which cancellation can make arbitrarily small (2^-24 against 0).

template <typename T>
struct BoundedOp
{
    const char* name;
    unsigned nIn, nOut;
    // vMulAdd counts 2, the product and the sum; vMulMulSub counts 3, two products and the
    // subtraction.
    unsigned roundings; // roundings an element's result passes through, in either kernel
    std::function<void(const QZVSIMD&, const T* const* in, T* const* out, unsigned n)> run;
    // Σ|terms| of output j at element i.
    std::function<T(const T* const* in, unsigned j, unsigned i)> terms;
};

template <typename T>
std::vector<BoundedOp<T>> boundedOperations()
{
    using K = const QZVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    // Magnitude of one product. The terms below add such magnitudes, so they cannot cancel as the
    // signed results can. vCrossfade is taken in expanded form, with both products and the second
    // input as separate terms.
    const auto m = [](T x, T y) { return std::fabs(x * y); };
    return {
        {"vMulAdd", 3, 1, 2, [](K k, I i, O o, unsigned n) { k.vMulAdd(i[0], i[1], i[2], o[0], n); },
         [=](I i, unsigned, unsigned e) { return m(i[0][e], i[1][e]) + std::fabs(i[2][e]); }},
        {"vMulMulSub", 4, 1, 3, [](K k, I i, O o, unsigned n) { k.vMulMulSub(i[0], i[1], i[2], i[3], o[0], n); },
         [=](I i, unsigned, unsigned e) { return m(i[0][e], i[1][e]) + m(i[2][e], i[3][e]); }},
        {"vCrossfade", 3, 1, 4, [](K k, I i, O o, unsigned n) { k.vCrossfade(i[0], i[1], i[2], o[0], n); },
         [=](I i, unsigned, unsigned e) { return m(i[2][e], i[0][e]) + m(i[2][e], i[1][e]) + std::fabs(i[1][e]); }},
        {"zvMul split re, im", 4, 2, 3,
         [](K k, I i, O o, unsigned n) {
             const QZVSplitComplex<T> a{const_cast<T*>(i[0]), const_cast<T*>(i[1])}, b{const_cast<T*>(i[2]), const_cast<T*>(i[3])},
                 out{o[0], o[1]};
             k.zvMul(&a, &b, &out, n);
         },
         [=](I i, unsigned j, unsigned e) {
             // Output 0 is the real part, output 1 the imaginary part, and they have different
             // terms. For (1 + 2i)(3 + 4i) the real part is 3 - 8 = -5 but its terms add up to 11;
             // for the imaginary part both are 4 + 6 = 10.
             return j == 0 ? m(i[0][e], i[2][e]) + m(i[1][e], i[3][e]) : m(i[0][e], i[3][e]) + m(i[1][e], i[2][e]);
         }},
    };
}

TEST(KernelAgreement, FusedAndUnfusedWithinABoundOfTheTerms)
{
    const auto kernels = liveKernels();
    // Both kernels take their shape from avxShape() and differ only in its fused argument, so
    // lanes do not enter into the comparison.
    const LiveKernel *plain = nullptr, *fused = nullptr;
    for (auto& k : kernels)
    {
        if (k.name == "QZVAVX")
            plain = &k;
        if (k.name == "QZVAVXFMA")
            fused = &k;
    }
    if (!plain || !fused)
        GTEST_SKIP() << "no AVX with FMA3 on this processor";
    forBothTypes([&]<typename T>() {
        // The largest relative error of one rounding to nearest: 2^-24 for float, 2^-53 for
        // double.
        const T unit = std::numeric_limits<T>::epsilon() / 2;
        uint32_t seed = 5;
        for (const auto& op : boundedOperations<T>())
            for (unsigned n : {1u, 7u, 33u, 1000u})
            {
                std::vector<std::vector<T>> in, out;
                for (unsigned j = 0; j < op.nIn; ++j)
                    in.push_back(makeValues<T>(n, ++seed, false));
                // Zeros will do here, because none of these operations reads its outputs.
                for (unsigned j = 0; j < op.nOut; ++j)
                    out.push_back(std::vector<T>(n, T(0)));
                // Wraps the row so that outputsOf() can run it. The rule is only a filler, as no
                // pair is selected by it.
                Op<T> asOp{op.name, Agree::Every, op.nIn, op.nOut, 1, 1, op.run};
                const auto a = outputsOf(*plain, asOp, in, out, n, 0);
                const auto b = outputsOf(*fused, asOp, in, out, n, 0);
                // The terms are computed from the original inputs; the kernels worked on copies.
                std::vector<const T*> pin;
                for (auto& v : in)
                    pin.push_back(v.data());
                size_t differing = 0;
                for (unsigned j = 0; j < op.nOut; ++j)
                    for (unsigned i = 0; i < n; ++i)
                    {
                        differing += a[j][i] != b[j][i];
                        // Each kernel may be off by roundings * unit * terms, in opposite
                        // directions, hence the factor 2. For vMulAdd in float with terms adding
                        // up to 3, the bound is 2 * 2 * 2^-24 * 3, about 7.2e-7. If all terms are
                        // zero the bound is zero, and the results must be equal.
                        const T bound = T(2 * op.roundings) * unit * op.terms(pin.data(), j, i);
                        // A NaN in either result fails as well, since no comparison with NaN
                        // holds.
                        ASSERT_LE(std::fabs(a[j][i] - b[j][i]), bound)
                            << op.name << " " << typeName(T{}) << " output " << j << " element " << i << ": " << a[j][i]
                            << " against " << b[j][i];
                    }
                // Checked on the longest arrays only, as a handful of elements may round alike by
                // chance. Without it the test would also pass if both kernels ran the same unfused
                // code.
                if (n == 1000)
                {
                    EXPECT_GT(differing, 0u) << op.name << " " << typeName(T{}) << ": fusing changed no value";
                }
            }
    });
}

} // namespace
} // namespace qzv::test
