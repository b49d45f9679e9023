// The biquad, reduction and element-wise operations of every kernel against the scalar model.

#include "vector/tests/ModelArith.h"

namespace qzv::test {
namespace {

template <typename T>
void checkAdd()
{
    Conformance<T, 2, 1> c;
    c.call = [](const QZVSIMD& k, auto in, auto out, unsigned n) { k.vAdd(in[0], in[1], out[0], n); };
    c.model = [](const KernelShape& s, auto in, auto out, unsigned n) { model::add(s, in[0], in[1], out[0], n); };
    c.inPlaceInput = 1;
    Conformance<T, 1, 1> io;
    io.call = [](const QZVSIMD& k, auto in, auto out, unsigned n) { k.vAdd(in[0], out[0], n); };
    io.model = [](const KernelShape& s, auto in, auto out, unsigned n) { model::add(s, in[0], out[0], out[0], n); };
    for (auto& k : liveKernels())
    {
        c.run(k);
        io.run(k);
    }
}

TEST(ConformanceArith, Add)
{
    checkAdd<float>();
    checkAdd<double>();
}

} // namespace
} // namespace qzv::test
