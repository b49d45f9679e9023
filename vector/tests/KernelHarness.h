#pragma once

// Shared machinery of the kernel conformance tests: the kernels under test with their shapes,
// guarded buffers at chosen misalignments, edge values, lengths and control-word settings.
// Every kernel is checked against a scalar model (KernelModel.h) that reproduces its block and
// remainder split, bit for bit.

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vector/QZVSIMD.h"

namespace qzv::test {

// What decides the last bits of a kernel's results: lanes, fusion and the block shapes of its
// operations. Mirrors the Config of each kernel translation unit.
struct KernelShape
{
    unsigned floatLanes = 4, doubleLanes = 2, alignment = 16;
    bool fused = false;
    unsigned meanAccumulators[2] = {1, 1}; // [float, double]
    unsigned sumSqAccumulators[2] = {4, 4};
    unsigned dotAccumulators[2] = {2, 4};
    unsigned crossfadeBlock[2] = {8, 4};
    unsigned tabiBlock[2] = {16, 8};
    unsigned triNormBlock[2] = {4, 2};
    unsigned zvMulAddInterleavedBlock[2] = {4, 2};
    unsigned zvMulAddSplitBlock[2] = {4, 4};
    unsigned zvMulAdd2Block[2] = {4, 2};
    unsigned signedThresholdBlock[2] = {4, 2};
    unsigned threshSignedConstBlock[2] = {16, 8};
    unsigned interpQuadBlock[2] = {16, 8};
    unsigned polyBlock[2] = {4, 2};
    bool triNormHalfUpInBlocks = true; // whole blocks of vTriNorm round by floor(x + 0.5)
    // Lanes of the vectors that the dot products and the decimating filters run on, [float,
    // double]; 0 means the kernel's own lanes. Above 8 float or 4 double lanes a reduction first
    // adds the upper half of the vector onto the lower half.
    unsigned wideLanes[2] = {0, 0};

    template <typename T> static constexpr int ix = std::is_same_v<T, float> ? 0 : 1;
    template <typename T> unsigned lanes() const { return std::is_same_v<T, float> ? floatLanes : doubleLanes; }
    template <typename T> unsigned wide() const { return wideLanes[ix<T>] != 0 ? wideLanes[ix<T>] : lanes<T>(); }
};

inline KernelShape sse41Shape() { return KernelShape{}; }

// QZVAVX and QZVAVXFMA: twice the lanes, the same accumulators, and a nearest rounding in the
// blocks of vTriNorm as in its remainder.
inline KernelShape avxShape(bool fused)
{
    KernelShape s;
    s.floatLanes = 8;
    s.doubleLanes = 4;
    s.alignment = 32;
    s.fused = fused;
    const auto set = [](unsigned (&field)[2], unsigned f, unsigned d) {
        field[0] = f;
        field[1] = d;
    };
    set(s.crossfadeBlock, 16, 8);
    set(s.tabiBlock, 32, 16);
    set(s.triNormBlock, 8, 4);
    set(s.zvMulAddInterleavedBlock, 8, 4);
    set(s.zvMulAddSplitBlock, 8, 8);
    set(s.zvMulAdd2Block, 8, 4);
    set(s.signedThresholdBlock, 8, 4);
    set(s.threshSignedConstBlock, 32, 16);
    set(s.interpQuadBlock, 32, 16);
    set(s.polyBlock, 8, 4);
    s.triNormHalfUpInBlocks = false;
    return s;
}

// QZVAVX2FMA: QZVAVXFMA's shape exactly.
inline KernelShape avx2fmaShape() { return avxShape(true); }

// QZVAVX512F: QZVAVX2FMA's 256-bit shapes (lanes 8 and 4 outside the wide operations), with 512-bit dot products, decimating filters, table
// steps of 32 for double too, and split complex multiply-adds of 16 (and zvMulAdd2 of 16 / 8).
inline KernelShape avx512Shape()
{
    KernelShape s = avx2fmaShape();
    s.alignment = 64;
    s.wideLanes[0] = 16;
    s.wideLanes[1] = 8;
    s.tabiBlock[1] = 32;
    s.zvMulAddSplitBlock[0] = 16;
    s.zvMulAddSplitBlock[1] = 16;
    s.zvMulAdd2Block[0] = 16;
    s.zvMulAdd2Block[1] = 8;
    return s;
}

struct KernelUnderTest
{
    std::string name;
    std::function<QZVSIMD*()> make; // null when the processor cannot run it
    KernelShape shape;
};

// Every kernel class that exists, whether or not this processor runs it.
std::vector<KernelUnderTest> allKernels();

// The kernels this processor can run, made fresh.
struct LiveKernel
{
    std::string name;
    std::unique_ptr<QZVSIMD> kernel;
    KernelShape shape;
};
std::vector<LiveKernel> liveKernels();

// ---------------------------------------------------------------------------------------------
// Values

template <typename T>
std::vector<T> edgeValues()
{
    using L = std::numeric_limits<T>;
    T nanPayload;
    if constexpr (std::is_same_v<T, float>)
    {
        const uint32_t bits = 0x7FC12345u;
        std::memcpy(&nanPayload, &bits, sizeof bits);
    }
    else
    {
        const uint64_t bits = 0x7FF8000000012345ull;
        std::memcpy(&nanPayload, &bits, sizeof bits);
    }
    return {T(0),         -T(0),       L::infinity(), -L::infinity(), L::quiet_NaN(), nanPayload,
            L::denorm_min(), -L::denorm_min(), L::min() / T(2), L::max(), -L::max(), L::lowest(),
            T(1) + L::epsilon(), T(1) - L::epsilon() / T(2), T(1), -T(1), T(0.5), -T(0.5), T(2.5),
            T(-3.5), T(3), T(1e-3), T(123456.75)};
}

// n values: mostly ordinary numbers in [-range, range], with edge values sprinkled in when asked.
template <typename T>
std::vector<T> makeValues(unsigned n, uint32_t seed, bool withEdges = true, T range = T(4))
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-double(range), double(range));
    const auto edges = edgeValues<T>();
    std::vector<T> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = (withEdges && rng() % 5 == 0) ? edges[rng() % edges.size()] : T(dist(rng));
    return v;
}

// Lengths that cover an empty call, every split of blocks and remainder up to 3 blocks + 1, and
// a few large counts.
inline std::vector<unsigned> testLengths(unsigned step)
{
    std::vector<unsigned> n;
    for (unsigned i = 0; i <= 3 * step + 1; ++i)
        n.push_back(i);
    for (unsigned extra : {97u, 1000u, 4099u})
        n.push_back(extra);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Buffers

// An array placed at a chosen offset (in elements) from a 64-byte boundary, with canaries on both
// sides to catch writes out of bounds.
template <typename T>
class Guarded
{
public:
    static constexpr unsigned kCanary = 16;

    Guarded(unsigned n, unsigned offsetElements) : count(n), offset(offsetElements)
    {
        storage.reset(static_cast<unsigned char*>(std::aligned_alloc(64, bytesFor(n, offsetElements))));
        std::memset(storage.get(), kFillByte, bytesFor(n, offsetElements));
    }

    Guarded(const std::vector<T>& values, unsigned offsetElements) : Guarded(unsigned(values.size()), offsetElements)
    {
        if (!values.empty())
            std::memcpy(data(), values.data(), values.size() * sizeof(T));
    }

    T* data() { return reinterpret_cast<T*>(storage.get() + 64 * ((kCanary * sizeof(T) + 63) / 64)) + offset; }
    unsigned size() const { return count; }
    std::vector<T> values() { return std::vector<T>(data(), data() + count); }

    // True when nothing outside the array was written.
    bool intact()
    {
        const unsigned char* base = storage.get();
        const unsigned char* first = reinterpret_cast<unsigned char*>(data());
        const unsigned char* last = reinterpret_cast<unsigned char*>(data() + count);
        const unsigned char* end = base + bytesFor(count, offset);
        for (const unsigned char* p = base; p < first; ++p)
            if (*p != kFillByte) return false;
        for (const unsigned char* p = last; p < end; ++p)
            if (*p != kFillByte) return false;
        return true;
    }

private:
    static constexpr unsigned char kFillByte = 0xA5;
    static size_t bytesFor(unsigned n, unsigned off)
    {
        const size_t head = 64 * ((kCanary * sizeof(T) + 63) / 64);
        const size_t bytes = head + (off + n + kCanary) * sizeof(T);
        return (bytes + 63) / 64 * 64;
    }
    struct Free { void operator()(unsigned char* p) const { std::free(p); } };
    unsigned count, offset;
    std::unique_ptr<unsigned char, Free> storage;
};

// Offsets to try: aligned, one element off, and half a vector off.
template <typename T>
std::vector<unsigned> testOffsets(const KernelShape& s)
{
    const unsigned half = std::max(1u, s.lanes<T>() / 2);
    std::vector<unsigned> o{0, 1};
    if (half != 1) o.push_back(half);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Control word

// Sets FTZ and DAZ on or off for the scope, restoring the word afterwards.
class FlushToZero
{
public:
    explicit FlushToZero(bool on) : saved(_mm_getcsr())
    {
        _mm_setcsr(on ? (saved | 0x8040u) : (saved & ~0x8040u));
    }
    ~FlushToZero() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

// ---------------------------------------------------------------------------------------------
// Comparison

// Same bits, except that any two NaNs match: which NaN an operation propagates depends on operand
// order the compiler may swap in the model.
template <typename T>
bool sameBits(T a, T b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
::testing::AssertionResult sameArrays(const std::vector<T>& expected, const std::vector<T>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " vs " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (!sameBits(expected[i], actual[i]))
            return ::testing::AssertionFailure() << "element " << i << " of " << expected.size() << ": expected "
                                                 << expected[i] << " got " << actual[i];
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// The fused step of the models

// a*b + c with one rounding, as the FMA3 instruction of a fused kernel computes it: built for FMA3
// here, since std::fma would otherwise be a library call whose software path need not treat
// denormals-are-zero and flush-to-zero as the instruction does. Only processors with FMA3 run a
// fused kernel, so only they reach this.
__attribute__((target("fma"))) inline float fusedMulAdd(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
__attribute__((target("fma"))) inline double fusedMulAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }

inline const char* typeName(float) { return "float"; }
inline const char* typeName(double) { return "double"; }

} // namespace qzv::test

namespace qzv::test {

// Drives one operation through every length, offset and control-word setting, against the model.
// call(kernel, inputs, outputs, n) runs the kernel; model(shape, inputs, outputs, n) the model.
// Each input has n * inputScale elements (2 for interleaved complex data), each output n * outputScale.
// Outputs start as a copy of fresh values so that accumulating operations are covered too.
template <typename T, size_t NIn, size_t NOut>
struct Conformance
{
    using Inputs = std::array<const T*, NIn>;
    using Outputs = std::array<T*, NOut>;
    std::function<void(const QZVSIMD&, Inputs, Outputs, unsigned)> call;
    std::function<void(const KernelShape&, Inputs, Outputs, unsigned)> model;
    unsigned step = 16;       // a block length of the operation: lengths run to 3 * step + 1
    unsigned inputScale = 1;
    unsigned outputScale = 1;
    bool withEdges = true;    // sprinkle edge values among the inputs
    T range = T(4);
    int inPlaceInput = -1;    // when >= 0, also run with output 0 being this very input array
    int inPlaceInput1 = -1;   // when >= 0, the in-place run also makes output 1 this input array
    unsigned outputFixed = 0; // when > 0, every output holds this many elements whatever n (reductions)

    void run(const LiveKernel& k) const
    {
        uint32_t seed = 1;
        for (bool ftz : {false, true})
        {
            FlushToZero mode(ftz);
            for (unsigned n : testLengths(step))
                for (unsigned off : testOffsets<T>(k.shape))
                    for (bool inPlace : {false, true})
                    {
                        if (inPlace && inPlaceInput < 0 && inPlaceInput1 < 0)
                            continue;
                        runOnce(k, n, off, inPlace, seed++, ftz);
                    }
        }
    }

private:
    void runOnce(const LiveKernel& k, unsigned n, unsigned off, bool inPlace, uint32_t seed, bool ftz) const
    {
        std::vector<std::vector<T>> in(NIn), out(NOut);
        for (size_t j = 0; j < NIn; ++j)
            in[j] = makeValues<T>(n * inputScale, seed * 31 + uint32_t(j), withEdges, range);
        const unsigned outCount = outputFixed > 0 ? outputFixed : n * outputScale;
        for (size_t j = 0; j < NOut; ++j)
            out[j] = makeValues<T>(outCount, seed * 37 + 100 + uint32_t(j), withEdges, range);
        // Which output (if any) is each input, in the in-place run.
        std::array<int, NIn> aliasOf;
        aliasOf.fill(-1);
        if (inPlace)
            for (size_t j = 0; j < NOut && j < 2; ++j)
            {
                const int input = j == 0 ? inPlaceInput : inPlaceInput1;
                if (input < 0 || size_t(input) >= NIn)
                    continue;
                out[j] = in[size_t(input)];
                aliasOf[size_t(input)] = int(j);
            }

        // Model on plain vectors.
        auto mIn = in;
        auto mOut = out;
        Inputs mi{};
        Outputs mo{};
        for (size_t j = 0; j < NIn; ++j) mi[j] = mIn[j].data();
        for (size_t j = 0; j < NOut; ++j) mo[j] = mOut[j].data();
        for (size_t j = 0; j < NIn; ++j)
            if (aliasOf[j] >= 0) mi[j] = mo[size_t(aliasOf[j])];
        model(k.shape, mi, mo, n);

        // Kernel on guarded, offset buffers.
        std::vector<std::unique_ptr<Guarded<T>>> gin, gout;
        Inputs ki{};
        Outputs ko{};
        for (size_t j = 0; j < NIn; ++j)
        {
            gin.push_back(std::make_unique<Guarded<T>>(in[j], off));
            ki[j] = gin.back()->data();
        }
        for (size_t j = 0; j < NOut; ++j)
        {
            gout.push_back(std::make_unique<Guarded<T>>(out[j], off));
            ko[j] = gout.back()->data();
        }
        for (size_t j = 0; j < NIn; ++j)
            if (aliasOf[j] >= 0) ki[j] = ko[size_t(aliasOf[j])];
        call(*k.kernel, ki, ko, n);

        for (size_t j = 0; j < NOut; ++j)
        {
            EXPECT_TRUE(sameArrays(mOut[j], gout[j]->values()))
                << k.name << " " << typeName(T{}) << " output " << j << " n=" << n << " offset=" << off
                << (inPlace ? " in place" : "") << (ftz ? " ftz" : "");
            EXPECT_TRUE(gout[j]->intact()) << k.name << " wrote outside output " << j << " n=" << n;
        }
        for (size_t j = 0; j < NIn; ++j)
            EXPECT_TRUE(gin[j]->intact()) << k.name << " wrote outside input " << j;
    }
};

} // namespace qzv::test

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace qzv::test {

// An array placed against an inaccessible page, directly before its first element or
// directly after its last: reading one element outside it faults at once. Canaries only show
// writes; this shows out-of-bounds reads, whatever value they would have fetched.
template <typename T>
class ReadFenced
{
public:
    enum class Side { Before, After };

    ReadFenced(const std::vector<T>& values, Side side, size_t count = 0)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = std::max(values.size(), count) * sizeof(T);
        const size_t pages = (bytes + page - 1) / page;
        length = (pages + 2) * page;
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("ReadFenced: mmap failed");
        base = static_cast<unsigned char*>(p);
        unsigned char* body = base + page;
        first = reinterpret_cast<T*>(side == Side::Before ? body : body + pages * page - bytes);
        if (!values.empty())
            std::memcpy(first, values.data(), values.size() * sizeof(T));
        mprotect(base, page, PROT_NONE);
        mprotect(base + (pages + 1) * page, page, PROT_NONE);
    }
    // count zero elements, for tables too large to fill; set the few that matter through at().
    ReadFenced(size_t count, Side side) : ReadFenced(std::vector<T>(), side, count) {}
    T& at(size_t i) { return first[i]; }

    ReadFenced(const ReadFenced&) = delete;
    ReadFenced& operator=(const ReadFenced&) = delete;
    ~ReadFenced() { munmap(base, length); }

    const T* data() const { return first; }

private:
    size_t page = 0, length = 0;
    unsigned char* base = nullptr;
    T* first = nullptr;
};

} // namespace qzv::test
