// Convolution, decimation, quadratic interpolation and polynomials of every kernel against the
// scalar model, bit for bit.
//
// The filters read windows that are not n elements long, so they have their own driver: every
// input is sized exactly to what the operation may read (a sanitizer build then catches reads out
// of bounds), outputs sit in guarded buffers (canaries catch writes out of bounds).

#include <algorithm>

#include "vector/tests/ModelFir.h"

namespace qzv::test {
namespace {

const unsigned kTapCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33};

// Output counts: every split into whole groups and trailing outputs up to three groups and one,
// and one long run.
std::vector<unsigned> outputCounts(unsigned group)
{
    std::vector<unsigned> n;
    for (unsigned i = 0; i <= 3 * group + 1; ++i)
        n.push_back(i);
    n.push_back(203);
    return n;
}

// Exactly `count` elements starting `offset` elements into a heap block of their own, nothing after.
template <typename T>
struct Exact
{
    std::vector<T> storage;
    unsigned offset;
    Exact(const std::vector<T>& values, unsigned off) : storage(off + values.size()), offset(off)
    {
        std::copy(values.begin(), values.end(), storage.begin() + off);
    }
    const T* data() const { return storage.data() + offset; }
};

enum class Fir { ConvForward, ConvBackward, ConvOtherStride, Downsample, Downsample2 };

struct FirRun
{
    Fir op;
    unsigned nOut, nF;
    int step; // decimation step, or the filter stride of vConv
    unsigned offset;
    bool edges;
    uint32_t seed;
};

std::string describe(const FirRun& r)
{
    static const char* names[] = {"vConv +1", "vConv -1", "vConv stride", "vDownsample", "vDownsample2"};
    return std::string(names[int(r.op)]) + " nOut=" + std::to_string(r.nOut) + " nF=" + std::to_string(r.nF) +
           " step/stride=" + std::to_string(r.step) + " offset=" + std::to_string(r.offset) +
           (r.edges ? " edges" : "");
}

template <typename T>
void runFir(const LiveKernel& k, const FirRun& r)
{
    const bool conv = r.op == Fir::ConvForward || r.op == Fir::ConvBackward || r.op == Fir::ConvOtherStride;
    const int strideF = r.op == Fir::ConvForward ? 1 : r.op == Fir::ConvBackward ? -1 : r.step;
    const int step = conv ? 1 : r.step;

    // What the operation may read: the signal up to the last output's last tap, the filter over
    // the taps its stride reaches.
    const unsigned signalLength = r.nOut == 0 || r.nF == 0 ? 0 : unsigned(int(r.nOut - 1) * step) + r.nF;
    ptrdiff_t lowTap = 0, highTap = ptrdiff_t(r.nF) - 1;
    if (r.nF == 0)
        highTap = 0; // nothing is read; one element keeps the pointer valid
    else if (r.op == Fir::ConvBackward)
    {
        lowTap = -highTap; // f points at the filter's last element
        highTap = 0;
    }
    else if (conv)
    {
        const ptrdiff_t last = ptrdiff_t(r.nF - 1) * strideF;
        lowTap = std::min<ptrdiff_t>(0, last);
        highTap = std::max<ptrdiff_t>(highTap, last);
    }
    const unsigned filterLength = unsigned(highTap - lowTap + 1);

    const unsigned nSig = r.op == Fir::Downsample2 ? 2 : 1;
    std::vector<Exact<T>> x;
    for (unsigned s = 0; s < nSig; ++s)
        x.emplace_back(makeValues<T>(signalLength, r.seed * 7 + s, r.edges), r.offset);
    const Exact<T> filter(makeValues<T>(filterLength, r.seed * 7 + 5, r.edges), r.offset);
    const T* f = filter.data() - lowTap;

    std::vector<std::vector<T>> expected;
    std::vector<std::unique_ptr<Guarded<T>>> out;
    for (unsigned s = 0; s < nSig; ++s)
    {
        const auto prefill = makeValues<T>(r.nOut, r.seed * 7 + 10 + s, true);
        out.push_back(std::make_unique<Guarded<T>>(prefill, r.offset));
        expected.push_back(prefill);
        if (conv)
            model::conv(k.shape, x[s].data(), f, strideF, expected[s].data(), r.nOut, r.nF);
        else
            model::downsample(k.shape, x[s].data(), step, f, r.nF, expected[s].data(), r.nOut);
    }

    switch (r.op)
    {
    case Fir::ConvForward:
    case Fir::ConvBackward:
    case Fir::ConvOtherStride:
        k.kernel->vConv(x[0].data(), 1, f, strideF, out[0]->data(), 1, r.nOut, r.nF);
        break;
    case Fir::Downsample:
        k.kernel->vDownsample(x[0].data(), step, f, r.nF, out[0]->data(), r.nOut);
        break;
    case Fir::Downsample2:
        k.kernel->vDownsample2(x[0].data(), x[1].data(), step, f, r.nF, out[0]->data(), out[1]->data(), r.nOut);
        break;
    }

    for (unsigned s = 0; s < nSig; ++s)
    {
        EXPECT_TRUE(sameArrays(expected[s], out[s]->values()))
            << k.name << " " << typeName(T{}) << " " << describe(r) << " output " << s;
        EXPECT_TRUE(out[s]->intact()) << k.name << " wrote outside output " << s << ": " << describe(r);
    }
}

template <typename T>
void sweepFir(const std::vector<Fir>& ops, const std::vector<int>& steps)
{
    for (auto& k : liveKernels())
    {
        uint32_t seed = 1;
        for (bool ftz : {false, true})
        {
            FlushToZero mode(ftz);
            for (Fir op : ops)
                for (int step : steps)
                    for (unsigned nF : kTapCounts)
                        for (unsigned nOut : outputCounts(k.shape.wide<T>()))
                            for (unsigned off : testOffsets<T>(k.shape))
                                for (bool edges : {false, true})
                                    runFir<T>(k, {op, nOut, nF, step, off, edges, seed++});
        }
    }
}

TEST(ConformanceFir, ConvForwardAndBackward)
{
    sweepFir<float>({Fir::ConvForward, Fir::ConvBackward}, {1});
    sweepFir<double>({Fir::ConvForward, Fir::ConvBackward}, {1});
}

// Outside the contract, but defined: every tap, in tap vectors and singly, is f[p·strideF].
TEST(ConformanceFir, ConvOtherFilterStrides)
{
    sweepFir<float>({Fir::ConvOtherStride}, {0, 2, -2, 3});
    sweepFir<double>({Fir::ConvOtherStride}, {0, 2, -2, 3});
}

TEST(ConformanceFir, Downsample)
{
    sweepFir<float>({Fir::Downsample, Fir::Downsample2}, {1, 2, 3});
    sweepFir<double>({Fir::Downsample, Fir::Downsample2}, {1, 2, 3});
}

// ---------------------------------------------------------------------------------------------

// Positions over [-range, range] plus the edge values; the largest finite edge position inside
// the table, 123456.75, needs its centre's neighbours.
constexpr unsigned kQuadTableLength = 123460;

template <typename T>
void checkInterpQuad()
{
    for (auto& k : liveKernels())
        for (bool tableEdges : {false, true})
        {
            const auto table = makeValues<T>(kQuadTableLength, tableEdges ? 2 : 1, tableEdges);
            Conformance<T, 1, 1> c;
            c.call = [&](const QZVSIMD& kernel, auto in, auto out, unsigned n) {
                kernel.vInterpQuad(table.data(), in[0], out[0], n);
            };
            c.model = [&](const KernelShape& s, auto in, auto out, unsigned n) {
                model::interpQuad(s, table.data(), in[0], out[0], n);
            };
            c.step = k.shape.interpQuadBlock[KernelShape::ix<T>];
            c.range = T(40);
            c.inPlaceInput = 0;
            c.run(k);
        }
}

TEST(ConformanceFir, InterpQuad)
{
    checkInterpQuad<float>();
    checkInterpQuad<double>();
}

// ---------------------------------------------------------------------------------------------

// Coefficient counts around the broadcast table's 64, and none at all.
const unsigned kCoefficientCounts[] = {0, 1, 2, 3, 4, 5, 8, 17, 63, 64, 65, 100};

template <typename T>
void checkPoly()
{
    for (auto& k : liveKernels())
        for (unsigned nC : kCoefficientCounts)
        {
            const auto coeffs = makeValues<T>(nC, 1000 + nC, false, T(2));
            Conformance<T, 1, 1> c;
            c.call = [&](const QZVSIMD& kernel, auto in, auto out, unsigned n) {
                kernel.vPoly(in[0], coeffs.data(), nC, out[0], n);
            };
            c.model = [&](const KernelShape& s, auto in, auto out, unsigned n) {
                model::poly(s, in[0], coeffs.data(), nC, out[0], n);
            };
            c.step = k.shape.polyBlock[KernelShape::ix<T>];
            c.range = T(1.25);
            c.inPlaceInput = 0;
            c.run(k);
        }
}

TEST(ConformanceFir, Poly)
{
    checkPoly<float>();
    checkPoly<double>();
}

} // namespace
} // namespace qzv::test
